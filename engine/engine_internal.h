// The engine's own members: what engine/ shares between its files and no
// block or host may touch. Nothing outside engine/ includes this header
// (tests of the engine's bookkeeping aside).
//
// Storage of an instance. A layout says, for the instances of one prototype,
// where each pin's flags word and each value sits in one block of memory:
//
//   [input flags][output flags][variable-size values][fixed-size values]
//
// A variable-size value (string, raw buffer) is a TQVarValue there, its bytes
// on the heap. An instance is made in one block of memory with its storage
// right after its object (the room, sized by its prototype's layout), and an
// edit keeps the storage there while it fits. Layouts are shared and never
// change: an edit of an instance (a pin or parameter added, removed, renamed,
// retyped, an input parameter linked or unlinked) moves it to the layout the
// edit leads to, found among the last edits made from the layout it had, else
// by the hash of what the new layout holds (its items, counts, declared sizes,
// prototype, declaration and room), else built. A context holds at most one
// layout of each content, so an edit back lands on the layout it came from (its
// prototype's own among them), and a load in another layout finds the one
// another instance has. A layout lives while an instance uses it: a context
// keeps its prototypes' roots and its empty layout, and frees any other layout
// when the last instance on it leaves, forgetting every transition to or from
// it. What a context holds of its layouts therefore follows what its live
// instances hold, however many edits they made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/console_ring.h"
#include "engine/engine_interface.h"
#include "engine/input_manager.h"

// A variable-size value in an instance's storage. capacity 0: data is not
// owned (null, or the shared empty string).
struct TQVarValue {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t capacity = 0;
};
// The inline reads in place (block_interface.h) take the data pointer and the
// size from these places.
static_assert(offsetof(TQVarValue, data) == 0 && offsetof(TQVarValue, size) == sizeof(void*) &&
              offsetof(TQVarValue, capacity) == sizeof(void*) + sizeof(uint32_t));

// The kinds of items of a layout, in storage order.
enum TQItemKind : uint8_t { kInputPin, kOutputPin, kInParam, kOutParam, kLocalParam };

// One change of an instance's layout.
struct TQLayoutEdit {
  enum Op : uint8_t { Append, Remove, Rename, Retype, Link, Replace };
  Op op;
  TQItemKind kind;
  int index = 0;  // Remove, Rename, Retype, Link, Replace
  std::string name;
  bool hasName = false;
  TQGUID type;        // Append, Retype, Replace (values)
  bool flag = false;  // Append/Replace of a local: a setting; Link: linked
  bool operator==(const TQLayoutEdit&) const = default;
};

// TQLayoutHead first: the inline direct access reads it at the layout's
// address.
class TQLayout : public TQLayoutHead {
 public:
  struct Item {
    std::string name;
    bool hasName = false;
    TQGUID type;       // values only
    int typeSize = 0;  // values: 0 for a variable-size type
    bool isSetting = false;
    bool linked = false;  // input parameters reading through a source
    bool operator==(const Item&) const = default;
  };

  int Count(TQItemKind kind) const { return counts[kind]; }
  int First(TQItemKind kind) const;       // index of the kind's first item in items
  int ValueFirst(TQItemKind kind) const;  // the same within values (access)
  const Item& At(TQItemKind kind, int index) const { return items[First(kind) + index]; }

  std::vector<Item> items;  // pins in, pins out, parameters in, out, locals
  int counts[5] = {0, 0, 0, 0, 0};
  // Sizes of the fixed-size types the prototype declares, by kind and index
  // (0 variable-size or past the prototype): what the value copies are
  // bounded by.
  std::vector<int> declared[5];
  std::vector<TQValueAccess> access;  // by value: parameters in, out, locals
  std::vector<TQValueAccess> fast;    // the first kFastSlots of each kind, padded
  uint32_t varBegin = 0, varEnd = 0;  // the variable-size values' part of the storage
  uint32_t size = 0;                  // bytes of storage
  // Bytes beside the object of an instance made on this layout's root: an
  // instance is made in one block with room for its first storage, and every
  // layout derived from that root carries the room along.
  uint32_t room = 0;
  const TQBehaviorPrototype* prototype = nullptr;
  TQObjectDeclaration* declaration = nullptr;  // whose prototype it is
  // The prototype's: a prototype made where a freed one was is another, and
  // so are the layouts of its instances.
  uint64_t serial = 0;

  // A new instance's storage, defaults parsed (layouts built from a prototype).
  std::vector<uint8_t> image;
  std::vector<std::vector<uint8_t>> varDefaults;  // by value
  std::vector<std::string> defaultErrors;         // by value: why the default did not parse

  // The last edits made from this layout and where they led, at most
  // kTransitions (the oldest forgotten first), so that an edit looks at a
  // few and freeing a layout visits a few.
  struct Transition {
    TQLayoutEdit edit;
    TQLayout* to;
    size_t source;  // its place among to's sources
  };
  static constexpr size_t kTransitions = 8;
  std::vector<Transition> transitions;
  // The layouts with a transition to this one, once for each (in no order),
  // so that their transitions are forgotten when it goes.
  std::vector<TQLayout*> sources;
  // The instances on it, and one more while it is a root of its context (of
  // a prototype, or the empty layout): it is freed when none is left.
  size_t users = 0;
  size_t hash = 0;  // of what the store tells layouts apart by
};

// The layouts of a context, or of the instances made without one: at most
// one of each content, found by its hash, each freed when its last user
// leaves it (engine/layout.cpp).
class TQLayoutStore {
 public:
  // The store's layout of candidate's content, or null; candidate's hash is
  // set.
  TQLayout* Find(TQLayout& candidate) const;
  // A layout Find did not find.
  TQLayout* Insert(std::unique_ptr<TQLayout> layout);
  // layout, or the store's one of its content (given layout's defaults when
  // it has none).
  TQLayout* Keep(std::unique_ptr<TQLayout> layout);
  static void Use(TQLayout* layout) { ++layout->users; }
  void Leave(TQLayout* layout) {
    if (--layout->users == 0) Free(layout);
  }
  // An edit from one layout leads to the other.
  static void Link(TQLayout* from, const TQLayoutEdit& edit, TQLayout* to);
  size_t Count() const { return layouts_.size(); }
  template <typename F>
  void ForEach(F&& f) const {
    for (const auto& [hash, layout] : layouts_) f(*layout);
  }

  // Each prototype's root, and the empty layout of an instance not yet set
  // up from one, kept while the store lives. Only a context keeps roots:
  // without one, a root goes with its last instance.
  std::unordered_map<const TQBehaviorPrototype*, TQLayout*> roots;
  TQLayout* empty = nullptr;

 private:
  // Takes transition i of from off its target's sources.
  static void Unsource(TQLayout* from, size_t i);
  void Free(TQLayout* layout);
  std::unordered_multimap<size_t, std::unique_ptr<TQLayout>> layouts_;  // by hash
};

// A set of object addresses, for telling a live object from a stale pointer
// without touching it. One bit for each 8 bytes of address space (objects
// are 8-byte aligned), in pages of 64 KB of addresses, made where objects are
// and freed when the last object of the page goes: a few bytes per object,
// where a table of pointers takes 16, and never more than the addresses of
// the live objects need, however far the heap has moved them. Pages are found
// through a table for each 64 MB of addresses holding objects (few: they are
// kept sorted, and a table goes with its last page), so asking costs a look
// at the table, where neighbouring pages sit together, and one at the page.
class TQObjectSet {
 public:
  void Insert(const void* p);
  void Erase(const void* p);
  bool Contains(const void* p) const;

 private:
  static constexpr unsigned kPageShift = 16;
  static constexpr unsigned kTableShift = 10;  // pages per table, as a power of 2
  static constexpr size_t kWords = (size_t{1} << kPageShift) / 8 / 64;
  struct Page {
    uint64_t bits[kWords] = {};
    uint32_t count = 0;  // bits set
  };
  struct Table {
    std::unique_ptr<Page> pages[size_t{1} << kTableShift];
    uint32_t count = 0;  // pages held
  };
  struct Region {
    uintptr_t key;  // the addresses >> (kPageShift + kTableShift)
    std::unique_ptr<Table> table;
  };
  template <typename Regions>
  static auto RegionOf(Regions& regions, const void* p);  // where p's region is or goes
  bool Holds(std::vector<Region>::const_iterator region, const void* p) const;
  static size_t PageIndex(const void* p);  // of p's page in its region's table
  std::vector<Region> regions_;            // by key
};

// Slots of a context's list of instances, in the order they were added,
// consecutive slots kept as one run: the instances made one after the other
// that name one object cost two words however many they are. A word without
// kRun is one slot; a run is two words with kRun, its first slot then its
// count (at least 2).
class TQSlotList {
 public:
  void Append(uint32_t first, uint32_t count = 1);
  // f(first, count) for each run in order (a lone slot is a run of 1).
  template <typename F>
  void ForEachRun(F&& f) const {
    for (size_t i = 0; i < words_.size(); ++i) {
      if (!(words_[i] & kRun)) {
        f(words_[i], 1u);
        continue;
      }
      const uint32_t first = words_[i] & ~kRun;
      f(first, words_[++i] & ~kRun);
    }
  }
  template <typename F>
  void ForEach(F&& f) const {
    ForEachRun([&f](uint32_t first, uint32_t count) {
      for (uint32_t slot = first; slot != first + count; ++slot) f(slot);
    });
  }
  // Each run [first, first + count) becomes [map(first), map(first + count)),
  // in place: a map that keeps the order (the compaction's ranks) never needs
  // more words than the list had, so renumbering allocates nothing. Runs left
  // empty are dropped.
  template <typename F>
  void Renumber(F&& map);
  size_t Count() const { return count_; }  // slots it holds, repeats included
  size_t Words() const { return words_.size(); }
  bool Empty() const { return words_.empty(); }
  void Swap(TQSlotList& other) noexcept {
    words_.swap(other.words_);
    std::swap(count_, other.count_);
  }

 private:
  static constexpr uint32_t kRun = 0x80000000u;
  void Put(size_t& end, uint32_t first, uint32_t count);
  std::vector<uint32_t> words_;
  size_t count_ = 0;
};

inline void TQSlotList::Append(uint32_t first, uint32_t count) {
  size_t end = words_.size();
  Put(end, first, count);
}

// Words at end and after it are free to take: the list's own end, or, while
// it is renumbered, words already read.
inline void TQSlotList::Put(size_t& end, uint32_t first, uint32_t count) {
  if (count == 0) return;
  count_ += count;
  auto write = [this, &end](uint32_t word) {
    if (end < words_.size()) {
      words_[end] = word;
    } else {
      words_.push_back(word);
    }
    ++end;
  };
  if (end > 0) {
    uint32_t& back = words_[end - 1];
    if (back & kRun) {
      const uint32_t runFirst = words_[end - 2] & ~kRun;
      const uint32_t runCount = back & ~kRun;
      if (runFirst + runCount == first) {
        back = kRun | (runCount + count);
        return;
      }
    } else if (back + 1 == first) {
      const uint32_t lone = back;
      back = kRun | lone;
      write(kRun | (count + 1));
      return;
    }
  }
  if (count == 1) {
    write(first);
    return;
  }
  write(kRun | first);
  write(kRun | count);
}

template <typename F>
void TQSlotList::Renumber(F&& map) {
  // The list is rebuilt at the front of its own words: each run read gives at
  // most as many words as it took, so writing never overtakes reading.
  const size_t n = words_.size();
  count_ = 0;
  size_t read = 0;
  size_t written = 0;
  while (read < n) {
    uint32_t first = words_[read];
    uint32_t count = 1;
    if (first & kRun) {
      first &= ~kRun;
      count = words_[read + 1] & ~kRun;
      read += 2;
    } else {
      read += 1;
    }
    const uint32_t from = map(first);
    Put(written, from, map(first + count) - from);
  }
  words_.resize(written);
}

// The instances that may name one object as owner or target: each
// instance that came to name it, by slot. An entry goes stale when its
// instance is destroyed (its slot is a hole, dropped when the holes close) or
// names the object no more; stale entries and repeats are dropped when the
// list has doubled since it was last compacted, so it never holds more than
// twice what it held then, and naming stays amortised constant time.
struct TQNamers {
  TQSlotList slots;
  size_t compacted = 0;  // slots held after the last compaction
};

// Where the outputs of the instances lead, by slot, for frames without an
// observer: the inputs (instance slot, input index) each output links to, read
// from the instance's pin objects the first time one of its outputs fires, and
// kept until a link, a pin, an instance's layout or the slots change anywhere
// in the context. Carrying an output along then reads one dense entry in
// place of its pin object, its list and each linked pin.
struct TQLinkCache {
  struct Target {
    int output;
    TQFiredOutput input;
  };
  struct Run {
    uint32_t first = 0;
    uint32_t count = kUnread;
  };
  static constexpr uint32_t kUnread = UINT32_MAX;

  uint64_t epoch = 0;          // of the context's links when these were read
  std::vector<Run> runs;       // by slot: its targets, in output then link order
  std::vector<uint32_t> read;  // slots whose run is read, to forget them
  std::vector<Target> targets;
};

// Everything a context holds.
struct TQContext::State {
  explicit State(TQContext* context) : messages(context) {}

  TQMessageManager messages;
  TQParameterManager parameters;
  TQRenderContext render;
  bool hasRender = true;
  bool checkedCalls = false;  // no layout is marked for direct calls
  TQInputManager input;
  std::vector<TQBaseManager*> managers;
  // Owned: scene objects and parameters taken out of behaviors; null where one
  // was destroyed (each knows its place).
  std::vector<TQObject*> objects;
  size_t objectHoles = 0;
  // Instances in creation order; null where one was destroyed, until the list
  // is compacted. Each knows its place (its slot).
  std::vector<TQBehavior*> behaviors;
  size_t behaviorHoles = 0;
  mutable std::vector<TQBehavior*> listed;  // behaviors without holes, for GetBehaviors
  mutable bool listedValid = true;
  // The schedule, as slots in creation order: instances whose last result was
  // not BR_DONE (to run in the next frame), and this frame's run.
  std::vector<uint32_t> scheduled;
  std::vector<uint32_t> run;
  std::vector<TQFiredOutput> linked;  // inputs to activate when the calls are over (slot, input)
  // While the observer hears activations: the output each of linked comes
  // from, and the activations of a frame to hear, from which output to which
  // input, heard in the order of the outputs when the calls are over.
  struct HeardLink {
    TQFiredOutput from, to;
  };
  std::vector<TQFiredOutput> linkedFrom;
  std::vector<HeardLink> heardLinks;
  size_t linkCount = 0;    // links between pins of the context
  uint64_t linkEpoch = 1;  // counts the changes that may move a link's ends
  TQLinkCache links;
  bool running = false;
  TQObjectSet live;  // every object of the context, for refusing stale pointers
  // Objects named as an owner or target by the instances of this context
  // (those whose named_ is set), so that destroying one visits only the
  // instances that name it.
  std::unordered_map<const TQObject*, TQNamers> namedBy;
  TQLayoutStore layouts;
  TQConsoleRing console;
  std::vector<TQMessage> delivered;
  int frame = 0;
  int nextId = 1;
  bool closing = false;
};

// The engine's calls into its own classes' private members.
struct TQEngineAccess {
  static TQContext::State& State(TQContext& context) { return *context.state_; }
  static void SetCurrentBehavior(TQContext& context, TQBehavior* b) { context.current_ = b; }
  static std::vector<uint32_t>& ActivatedSlots(TQContext& c) { return c.activatedSlots_; }
  static std::vector<TQFiredOutput>& FiredOutputs(TQContext& c) { return c.firedOutputs_; }
  // Objects made in a context take their id from it, and tell it when they go.
  static int RegisterObject(TQContext& context, TQObject* object);
  static void UnregisterObject(TQContext& context, TQObject* object);
  // Owned by the context until destroyed (parameters removed from a behavior).
  static void AdoptObject(TQContext& context, TQObject* object);
  // A line naming the behavior and the exception's text; the observer hears it.
  static void ReportException(TQContext& context, TQBehavior* behavior, const char* what);

  // Objects.
  static int& Slot(TQObject& o) { return o.slot_; }
  // A name the object does not own (an instance named as its declaration).
  static void ShareName(TQObject& o, const char* name);
  static const char* OwnName(const TQObject& o) { return o.name_; }

  // Behaviors.
  static int& Slot(TQBehavior& b) { return b.slot_; }
  // room: roomSize bytes beside b's object, where its storage goes when it fits.
  static void SetupFromPrototype(TQBehavior& b, TQObjectDeclaration* declaration,
                                 TQBehaviorPrototype* prototype, unsigned char* room = nullptr,
                                 uint32_t roomSize = 0);
  // An instance made in one block with room beside it for its storage, and
  // its end (CreateBehavior and the context's destroys).
  static TQBehavior* NewBehavior(TQContext* context, const char* name, uint32_t roomSize);
  static void DeleteBehavior(TQBehavior* b) { delete b; }
  // Where the room of a behavior made by NewBehavior starts.
  static unsigned char* Room(TQBehavior& b) {
    return reinterpret_cast<unsigned char*>(&b) + sizeof(TQBehavior);
  }
  // n links were made (or -n undone) between pins of context: the lists a
  // frame fills with their targets get room for every link here, never in a
  // frame.
  static void CountLinks(TQContext* context, long n);
  // The room those lists need for the context's links, as it hears them.
  static void RoomForLinks(TQContext& context);
  // Whether object is an object of context, asked without touching it.
  static bool IsLive(const TQContext& context, const void* object) {
    return context.state_->live.Contains(object);
  }
  // A link was made or undone, a pin renumbered or destroyed, or slots moved:
  // the context's link cache is read again.
  static void LinksChanged(TQContext* context) {
    if (context) ++State(*context).linkEpoch;
  }
  static void SetScheduled(TQBehavior& b, bool s) { b.scheduled_ = s; }
  static void SetObserved(TQBehavior& b, bool o) { b.observed_ = o; }
  // Whether the context's observer hears what calls write: output values or
  // console lines (its instances are then observed).
  static bool HearsCalls(const TQContext& context) {
    return (context.hearing_ & (TQ_HEAR_OUTPUT_WRITES | TQ_HEAR_CONSOLE)) != 0;
  }
  // Every layout of the context forgets the block shape it was found to be,
  // when its calls may no longer go direct (no built-in input manager) or
  // take the other direct path (the observer starts or stops hearing what
  // calls write); the next checked call on it asks again.
  static void ForgetDirectShapes(TQContext& context);
  // b, scheduled outside a frame's calls, goes on the next frame's run.
  static void Schedule(TQBehavior& b);
  static void Unlist(TQBehavior& b);  // b is going away
  static void NoteOutputFired(TQBehavior& b, int index) { b.NoteOutputFired(index); }
  static void NoteInputActivated(TQBehavior& b) {
    if (!b.activated_) b.NoteInputActivated();
  }
  static void ClearActivated(TQBehavior& b) { b.activated_ = false; }
  static void ForgetObject(TQBehavior& b, TQObject* object);  // an object it names is going away
  static bool Names(const TQBehavior& b, const TQObject* object) {
    return b.owner_ == object || b.target_ == object;
  }
  // b has come to name object, an object of its context, as its owner or
  // target: b forgets it when it goes.
  static void NoteNamed(TQBehavior& b, TQObject* object);
  static void RunInFrame(TQBehavior& b, TQBehaviorContext& call);
  static TQLayout* Layout(const TQBehavior& b) { return b.layout_; }
  static TQObject* Member(const TQBehavior& b, int item);  // null when not made yet
  // b's layout changed (TQContext::GetLayoutChanges).
  static void NoteLayoutChanged(const TQBehavior& b) {
    if (TQContext* context = b.GetContext()) ++context->layoutChanges_;
  }
  // The object of item index of kind, made the first time it is asked for.
  static TQObject* MakeMember(const TQBehavior& b, int kind, int index);
  static TQLayout* RootLayout(TQContext* context, TQObjectDeclaration* declaration,
                              const TQBehaviorPrototype* prototype);
  static TQLayout* EmptyLayout(TQContext* context);
  // The store of the context's layouts, or of the instances made without one.
  static TQLayoutStore& Layouts(TQContext* context);
  // The layouts the context holds (tests).
  static size_t LayoutCount(TQContext& context) { return State(context).layouts.Count(); }
  // A new instance's storage: in room when given. b becomes one of the
  // layout's users.
  static void UseLayout(TQBehavior& b, TQLayout* layout, unsigned char* room = nullptr);
  // b's storage freed and its layout left (freed if b was its last user).
  static void FreeStorage(TQBehavior& b);
  static uint8_t* WritableValueData(TQBehavior& b, int value);
  static unsigned char* Storage(const TQBehavior& b) { return b.storage_; }
  static uint32_t* PinFlags(const TQBehavior& b) { return b.Pins(); }
  // The bytes of value index of kind (own bytes: a linked input's own value).
  static uint8_t* ValueData(const TQBehavior& b, int value);
  static int ValueSize(const TQBehavior& b, int value);
  static void SetValueSize(TQBehavior& b, int value, int size);  // variable-size values
  // Moves b to the layout an edit leads to, carrying what it holds along.
  static void Edit(TQBehavior& b, const TQLayoutEdit& edit);
  // Forgets the object of item (it no longer belongs to b).
  static void ForgetMember(TQBehavior& b, int item) {
    if (b.members_) b.members_[item] = nullptr;
  }
  static int DeclaredSize(const TQBehavior& b, int kind, int index);
  // SetValue of a parameter, on value index of b's own storage.
  static int SetValue(TQBehavior& b, int value, const void* data, int size);
  // Local index replaced by a new one of another kind (its value the type's zero).
  static void ReplaceLocal(TQBehavior& b, int index, const char* name, TQGUID type, bool isSetting);
  // Destroys local parameter index (a load replacing a local by a setting).
  static void DestroyLocal(TQBehavior& b, int index);

  // Parameters.
  static std::vector<TQParameterIn*>& Dependents(TQParameter& p) { return p.dependents_; }
  static int TypeSize(const TQParameter& p) { return p.typeSize_; }
  static uint64_t Serial(const TQBehaviorPrototype& p) { return p.serial_; }
  static void Orphan(TQParameter& p) { p.owner_ = nullptr; }  // its behavior is going
  static int Index(const TQParameter& p) { return p.index_; }
  // Replaces the data with size bytes (fixed-size types: zero-filled, as many
  // as fit).
  static void AssignData(TQParameter& p, const uint8_t* data, int size);
  // A parameter taken out of its behavior: from now on it holds its value and
  // its name itself.
  static void Detach(TQParameter& p, std::vector<uint8_t> data, const char* name);

  // Pins.
  static int Index(const TQBehaviorIO& pin) { return pin.index_; }
};

// The parameter manager's size of a type in a context: 0 for variable-size and
// unknown types.
int TQTypeSize(TQContext* context, TQGUID type);
