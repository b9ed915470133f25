// Layouts and the storage of instances: where an instance keeps its pins'
// flags and its values, how an edit moves it to another layout, and the pin
// and parameter objects made on demand.
//
// Invariants kept here:
// - An instance's storage holds exactly its layout's items: a flags word per
//   pin, the type's size of bytes per fixed-size value, a TQVarValue per
//   variable-size one; a fixed-size value always holds its type's size.
// - A layout never changes once an instance uses it. An edit finds the
//   layout it leads to among the transitions of the current one, else the
//   store's layout of that content by its hash, else builds it; then it
//   carries every pin flag, value and object that stays into new storage.
// - A store holds at most one layout of each content. A layout's users are
//   the instances on it, plus one while it is a root of its context; the
//   last to leave frees it, and every transition to or from it goes with it.
//   An instance leaves its old layout only when it is done with it (at the
//   end of an edit, when its storage is freed), and nothing the engine does
//   after calling out (a block, a callback, the observer) reads a layout it
//   read before the call.
// - A pin or parameter object, once made, lives as long as its item: its index
//   and its place in the storage are brought up to date by every edit.
#include <algorithm>
#include <cstring>
#include <new>

#include "engine/block_storage.h"
#include "engine/engine_internal.h"

namespace {

// The shared empty string: read-only, never freed.
uint8_t kEmptyString[1] = {0};

uint32_t AlignUp(uint32_t n, uint32_t to) { return (n + to - 1) / to * to; }

bool IsPin(int kind) { return kind == kInputPin || kind == kOutputPin; }

// The value is changed through the reference given back, so storage is not
// const whatever the body alone would allow.
// NOLINTNEXTLINE(readability-non-const-parameter)
TQVarValue& Var(unsigned char* storage, const TQValueAccess& a) {
  return *reinterpret_cast<TQVarValue*>(storage + a.offset);
}

// Item i of a layout, i counted from its first pin.
const TQLayout::Item& ItemAt(const TQLayout& layout, int i) {
  return layout.items[static_cast<size_t>(i)];
}

void VarFree(TQVarValue& v) {
  if (v.capacity) delete[] v.data;
  v = TQVarValue{};
}

// Resizes to n bytes, keeping the first ones and zeroing new ones; the
// capacity only grows, so a value no larger than an earlier one allocates
// nothing.
void VarResize(TQVarValue& v, size_t n) {
  if (n <= v.capacity) {
    if (n > v.size) std::memset(v.data + v.size, 0, n - v.size);
    v.size = static_cast<uint32_t>(n);
    return;
  }
  size_t capacity = std::max<size_t>(n, static_cast<size_t>(v.capacity) * 2);
  auto* data = new uint8_t[capacity];
  size_t kept = std::min<size_t>(v.size, n);
  if (kept) std::memcpy(data, v.data, kept);
  std::memset(data + kept, 0, capacity - kept);
  if (v.capacity) delete[] v.data;
  v.data = data;
  v.size = static_cast<uint32_t>(n);
  v.capacity = static_cast<uint32_t>(capacity);
}

// The type's zero of a variable-size value: the empty string, shared, or no
// bytes.
void VarZero(TQVarValue& v, TQGUID type) {
  VarFree(v);
  if (type == PTYPE_STRING) {
    v.data = kEmptyString;
    v.size = 1;
  }
}

void VarAssign(TQVarValue& v, TQGUID type, const uint8_t* data, size_t n) {
  if (type == PTYPE_STRING && n == 1 && data[0] == 0) {
    VarZero(v, type);
    return;
  }
  if (v.capacity == 0) v = TQVarValue{};
  VarResize(v, n);
  if (n) std::memcpy(v.data, data, n);
}

// Owned bytes, so that they may be written in place.
void VarUnshare(TQVarValue& v) {
  if (v.capacity || v.size == 0) return;
  uint8_t byte = v.data[0];
  size_t n = v.size;
  v = TQVarValue{};
  VarResize(v, n);
  v.data[0] = byte;
}

// The index an item of kind at index had before edit, or -1 for a new one.
int OldIndex(const TQLayoutEdit& edit, int kind, int index, int oldCount) {
  if (edit.kind != kind) return index;
  switch (edit.op) {
    case TQLayoutEdit::Append:
      return index < oldCount ? index : -1;
    case TQLayoutEdit::Remove:
      return index < edit.index ? index : index + 1;
    case TQLayoutEdit::Replace:
      return index == edit.index ? -1 : index;
    default:
      return index;
  }
}

int DeclaredSize(const TQLayout& layout, int kind, int index) {
  const std::vector<int>& declared = layout.declared[kind];
  return index < static_cast<int>(declared.size()) ? declared[static_cast<size_t>(index)] : 0;
}

uint8_t SmallSize(int size) { return size > 0 && size <= 255 ? static_cast<uint8_t>(size) : 0; }

// Offsets and access of a layout whose items are set.
void Finish(TQLayout& layout) {
  const int pins = layout.counts[kInputPin] + layout.counts[kOutputPin];
  const int values = static_cast<int>(layout.items.size()) - pins;
  layout.access.assign(static_cast<size_t>(values), TQValueAccess{});
  uint32_t offset = AlignUp(static_cast<uint32_t>(pins) * 4, 8);
  layout.varBegin = offset;
  for (int v = 0; v < values; ++v) {
    if (ItemAt(layout, pins + v).typeSize == 0) {
      layout.access[static_cast<size_t>(v)].offset = offset;
      offset += sizeof(TQVarValue);
    }
  }
  layout.varEnd = offset;
  int v = 0;
  for (int kind = kInParam; kind <= kLocalParam; ++kind) {
    for (int i = 0; i < layout.counts[kind]; ++i, ++v) {
      const TQLayout::Item& item = ItemAt(layout, pins + v);
      TQValueAccess& a = layout.access[static_cast<size_t>(v)];
      if (item.typeSize == 0) {
        a.heldBuffer = item.linked ? 0 : 1;
        continue;
      }
      a.offset = offset;
      offset += AlignUp(static_cast<uint32_t>(item.typeSize), 4);
      const int declared = DeclaredSize(layout, kind, i);
      if (!item.linked && declared > 0 && item.typeSize >= declared)
        a.readSize = SmallSize(declared);
      if (declared > 0 && item.typeSize == declared) a.writeSize = SmallSize(declared);
      if (!item.linked) a.ownSize = SmallSize(item.typeSize);
    }
  }
  layout.size = AlignUp(std::max<uint32_t>(offset, 8), 8);
  constexpr int kSlots = static_cast<int>(TQBehavior::kFastSlots);
  layout.fast.assign(size_t{3} * TQBehavior::kFastSlots, TQValueAccess{});
  int first = 0;
  for (int kind = kInParam; kind <= kLocalParam; ++kind) {
    for (int i = 0; i < layout.counts[kind] && i < kSlots; ++i) {
      const int fast = (kind - kInParam) * kSlots + i;
      const int value = first + i;
      layout.fast[static_cast<size_t>(fast)] = layout.access[static_cast<size_t>(value)];
    }
    first += layout.counts[kind];
  }
}

// A layout's content, as a store tells layouts apart: everything an edit or
// a load may make differ. What Finish computes follows from it.
void Mix(size_t& hash, uint64_t value) {
  hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
}

size_t HashOf(const TQLayout& layout) {
  size_t hash = 0;
  for (const TQLayout::Item& item : layout.items) {
    Mix(hash, std::hash<std::string>{}(item.name));
    Mix(hash, (uint64_t{item.type.d1} << 32) | item.type.d2);
    Mix(hash, (static_cast<uint64_t>(static_cast<uint32_t>(item.typeSize)) << 3) |
                  (item.hasName ? 1u : 0u) | (item.isSetting ? 2u : 0u) | (item.linked ? 4u : 0u));
  }
  for (int k = 0; k < 5; ++k) {
    Mix(hash, static_cast<uint64_t>(layout.counts[k]));
    Mix(hash, layout.declared[k].size());
    for (int size : layout.declared[k]) Mix(hash, static_cast<uint64_t>(size));
  }
  Mix(hash, reinterpret_cast<uintptr_t>(layout.prototype));
  Mix(hash, reinterpret_cast<uintptr_t>(layout.declaration));
  Mix(hash, layout.serial);
  Mix(hash, layout.room);
  return hash;
}

bool SameContent(const TQLayout& a, const TQLayout& b) {
  return a.items == b.items && std::equal(std::begin(a.counts), std::end(a.counts), b.counts) &&
         std::equal(std::begin(a.declared), std::end(a.declared), b.declared) &&
         a.prototype == b.prototype && a.declaration == b.declaration && a.serial == b.serial &&
         a.room == b.room;
}

TQLayoutStore& Unowned() {
  // Kept for the process: an instance made without a context may outlive
  // everything else.
  static auto* store = new TQLayoutStore;
  return *store;
}

TQLayout::Item PinItem(const std::string& name, bool hasName) {
  TQLayout::Item item;
  item.name = name;
  item.hasName = hasName;
  return item;
}

TQLayout::Item ValueItem(TQContext* context, const std::string& name, bool hasName, TQGUID type,
                         bool isSetting) {
  TQLayout::Item item;
  item.name = name;
  item.hasName = hasName;
  item.type = type;
  item.typeSize = TQTypeSize(context, type);
  item.isSetting = isSetting;
  return item;
}

// The layout a prototype declares, with a new instance's storage: every
// default text parsed (one that does not parse leaves the type's zero, and
// each instance made says so on the console).
TQLayout* BuildRoot(TQContext* context, TQObjectDeclaration* declaration,
                    const TQBehaviorPrototype* prototype) {
  auto layout = std::make_unique<TQLayout>();
  layout->prototype = prototype;
  layout->declaration = declaration;
  layout->serial = TQEngineAccess::Serial(*prototype);
  for (const std::string& name : prototype->GetInputs())
    layout->items.push_back(PinItem(name, true));
  for (const std::string& name : prototype->GetOutputs())
    layout->items.push_back(PinItem(name, true));
  layout->counts[kInputPin] = static_cast<int>(prototype->GetInputs().size());
  layout->counts[kOutputPin] = static_cast<int>(prototype->GetOutputs().size());
  const std::vector<TQBehaviorPrototype::Parameter>* lists[3] = {&prototype->GetInParameters(),
                                                                 &prototype->GetOutParameters(),
                                                                 &prototype->GetLocalParameters()};
  for (int k = 0; k < 3; ++k) {
    for (const auto& p : *lists[k]) {
      layout->items.push_back(ValueItem(context, p.name, p.hasName, p.type, p.isSetting));
      layout->declared[kInParam + k].push_back(layout->items.back().typeSize);
    }
    layout->counts[kInParam + k] = static_cast<int>(lists[k]->size());
  }
  Finish(*layout);
  layout->room = layout->size;

  const int pins = layout->counts[kInputPin] + layout->counts[kOutputPin];
  const size_t values = layout->access.size();
  layout->image.assign(layout->size, 0);
  layout->varDefaults.resize(values);
  layout->defaultErrors.resize(values);
  TQParameterManager* types = context ? context->GetParameterManager() : nullptr;
  size_t v = 0;
  for (const auto* list : lists) {
    for (const auto& p : *list) {
      const TQLayout::Item& item = layout->items[static_cast<size_t>(pins) + v];
      std::vector<uint8_t> bytes;
      if (item.typeSize == 0 && item.type == PTYPE_STRING) bytes.assign(1, 0);
      std::string error;
      if (p.hasDefault) {
        std::vector<uint8_t> parsed;
        if (!types) {
          layout->defaultErrors[v] = "a parameter without a context has no text form";
        } else if (types->TextToValue(p.type, p.defaultText.c_str(), parsed, error)) {
          bytes = std::move(parsed);
        } else {
          layout->defaultErrors[v] = error;
        }
      }
      if (item.typeSize > 0) {
        const size_t n = std::min(bytes.size(), static_cast<size_t>(item.typeSize));
        if (n) std::memcpy(layout->image.data() + layout->access[v].offset, bytes.data(), n);
      } else {
        layout->varDefaults[v] = std::move(bytes);
      }
      ++v;
    }
  }
  return TQEngineAccess::Layouts(context).Keep(std::move(layout));
}

// The layout edit leads to from layout: the store's one of that content, or
// a new one.
TQLayout* Derive(TQContext* context, const TQLayout& from, const TQLayoutEdit& edit) {
  auto layout = std::make_unique<TQLayout>();
  layout->items = from.items;
  std::copy(std::begin(from.counts), std::end(from.counts), layout->counts);
  for (int k = 0; k < 5; ++k) layout->declared[k] = from.declared[k];
  layout->prototype = from.prototype;
  layout->declaration = from.declaration;
  layout->serial = from.serial;
  layout->room = from.room;
  const int first = from.First(edit.kind) + edit.index;
  const auto at = static_cast<size_t>(first);
  TQLayout::Item made = IsPin(edit.kind)
                            ? PinItem(edit.name, edit.hasName)
                            : ValueItem(context, edit.name, edit.hasName, edit.type, edit.flag);
  switch (edit.op) {
    case TQLayoutEdit::Append:
      layout->items.insert(layout->items.begin() + from.First(edit.kind) + from.counts[edit.kind],
                           made);
      ++layout->counts[edit.kind];
      break;
    case TQLayoutEdit::Remove:
      layout->items.erase(layout->items.begin() + static_cast<std::ptrdiff_t>(at));
      --layout->counts[edit.kind];
      break;
    case TQLayoutEdit::Rename:
      layout->items[at].name = edit.name;
      layout->items[at].hasName = edit.hasName;
      break;
    case TQLayoutEdit::Retype:
      layout->items[at].type = edit.type;
      layout->items[at].typeSize = TQTypeSize(context, edit.type);
      break;
    case TQLayoutEdit::Link:
      layout->items[at].linked = edit.flag;
      break;
    case TQLayoutEdit::Replace:
      layout->items[at] = made;
      break;
  }
  TQLayoutStore& store = TQEngineAccess::Layouts(context);
  if (TQLayout* found = store.Find(*layout)) return found;
  Finish(*layout);
  return store.Insert(std::move(layout));
}

// Carries one value from the old storage into the new: fixed to fixed keeps
// the first bytes, a variable-size value moves, a change between the two
// converts as a retype does.
void CarryValue(const TQLayout& from, int ov, unsigned char* oldStorage, const TQLayout& to, int nv,
                unsigned char* newStorage) {
  const int fromPins = from.counts[kInputPin] + from.counts[kOutputPin];
  const int toPins = to.counts[kInputPin] + to.counts[kOutputPin];
  const TQLayout::Item& target = ItemAt(to, toPins + nv);
  const TQValueAccess& na = to.access[static_cast<size_t>(nv)];
  if (ov < 0) {
    if (target.typeSize == 0) VarZero(Var(newStorage, na), target.type);
    return;
  }
  const TQLayout::Item& source = ItemAt(from, fromPins + ov);
  const TQValueAccess& oa = from.access[static_cast<size_t>(ov)];
  if (source.typeSize > 0 && target.typeSize > 0) {
    std::memcpy(newStorage + na.offset, oldStorage + oa.offset,
                static_cast<size_t>(std::min(source.typeSize, target.typeSize)));
  } else if (source.typeSize == 0 && target.typeSize == 0) {
    Var(newStorage, na) = Var(oldStorage, oa);
    Var(oldStorage, oa) = TQVarValue{};
  } else if (source.typeSize == 0) {
    TQVarValue& old = Var(oldStorage, oa);
    const size_t n = std::min<size_t>(old.size, static_cast<size_t>(target.typeSize));
    if (n) std::memcpy(newStorage + na.offset, old.data, n);
    VarFree(old);
  } else {
    TQVarValue& made = Var(newStorage, na);
    made = TQVarValue{};
    VarResize(made, static_cast<size_t>(source.typeSize));
    std::memcpy(made.data, oldStorage + oa.offset, static_cast<size_t>(source.typeSize));
  }
}

}  // namespace

namespace {

// Every pin and value of layout as shape places them, and nothing else.
bool IsShape(const TQLayout& layout, const TQBlockShape& shape) {
  if (layout.counts[kInputPin] != shape.inputs || layout.counts[kOutputPin] != shape.outputs ||
      layout.size != shape.size)
    return false;
  for (int k = 0; k < 3; ++k) {
    const auto kind = static_cast<TQItemKind>(kInParam + k);
    if (layout.counts[kind] != shape.counts[k]) return false;
    for (int i = 0; i < shape.counts[k]; ++i) {
      const TQLayout::Item& item = layout.At(kind, i);
      const TQValueAccess& a =
          layout.access[static_cast<size_t>(layout.ValueFirst(kind)) + static_cast<size_t>(i)];
      const uint32_t size = shape.sizes[k][i];
      if (item.linked || static_cast<uint32_t>(item.typeSize) != size ||
          a.offset != shape.offsets[k][i])
        return false;
      if (size == TQBlockShape::kHeld) {
        if (a.heldBuffer != 1) return false;
        continue;
      }
      // A value the prototype does not declare (one the block's callback
      // adds) has no inline copies; their general path moves the whole value,
      // as the direct view does.
      const bool declared = DeclaredSize(layout, kind, i) != 0;
      if (a.ownSize != size || (declared && (a.readSize != size || a.writeSize != size)))
        return false;
    }
  }
  return true;
}

}  // namespace

static_assert(sizeof(TQVarValue) == TQBlockShape::kHeldBytes,
              "a held value is where a shape places it");

bool TQAdoptBlockShape(TQBehavior* behavior, const TQBlockShape* shape) {
  if (!behavior || !shape) return false;
  // A layout is marked only while calls on it may go direct: the built-in
  // input manager of its context answers and the host has not asked for
  // checked calls. The mark is the heard one while
  // the context's observer hears what calls write. Whatever changes either
  // clears every mark of the context (ForgetDirectShapes), so a call need
  // only look at its mark.
  TQContext* context = behavior->GetContext();
  if (!context || !TQDirectAccess::InputBase(*context) ||
      TQEngineAccess::State(*context).checkedCalls)
    return false;
  TQLayout& layout = *TQEngineAccess::Layout(*behavior);
  const void*& mark = layout.Mark(TQEngineAccess::HearsCalls(*context));
  if (mark == shape) return true;
  if (layout.refusedShape == shape) return false;
  if (!IsShape(layout, *shape)) {
    layout.refusedShape = shape;
    return false;
  }
  mark = shape;
  return true;
}

int TQTypeSize(TQContext* context, TQGUID type) {
  if (!context) return 0;
  const TQParameterTypeDesc* desc =
      context->GetParameterManager()->GetParameterTypeDescription(type);
  return desc ? desc->DefaultSize : 0;
}

int TQLayout::First(TQItemKind kind) const {
  int first = 0;
  for (int k = 0; k < kind; ++k) first += counts[k];
  return first;
}

int TQLayout::ValueFirst(TQItemKind kind) const {
  int first = 0;
  for (int k = kInParam; k < kind; ++k) first += counts[k];
  return first;
}

// --- Layout store

TQLayout* TQLayoutStore::Find(TQLayout& candidate) const {
  candidate.hash = HashOf(candidate);
  auto [begin, end] = layouts_.equal_range(candidate.hash);
  for (auto it = begin; it != end; ++it) {
    if (SameContent(*it->second, candidate)) return it->second.get();
  }
  return nullptr;
}

TQLayout* TQLayoutStore::Insert(std::unique_ptr<TQLayout> layout) {
  TQLayout* kept = layout.get();
  layouts_.emplace(kept->hash, std::move(layout));
  return kept;
}

// A root built where an edit already led to its content gives the layout
// found its new instances' storage (the offsets follow from the content).
TQLayout* TQLayoutStore::Keep(std::unique_ptr<TQLayout> layout) {
  TQLayout* found = Find(*layout);
  if (!found) return Insert(std::move(layout));
  if (found->image.empty()) {
    found->image = std::move(layout->image);
    found->varDefaults = std::move(layout->varDefaults);
    found->defaultErrors = std::move(layout->defaultErrors);
  }
  return found;
}

void TQLayoutStore::Link(TQLayout* from, const TQLayoutEdit& edit, TQLayout* to) {
  std::vector<TQLayout::Transition>& transitions = from->transitions;
  if (transitions.size() == TQLayout::kTransitions) {
    Unsource(from, 0);
    transitions.erase(transitions.begin());
  }
  transitions.push_back({edit, to, to->sources.size()});
  to->sources.push_back(from);
}

// The last source takes the place left, and its transition is told.
void TQLayoutStore::Unsource(TQLayout* from, size_t i) {
  TQLayout* to = from->transitions[i].to;
  const size_t at = from->transitions[i].source;
  const size_t last = to->sources.size() - 1;
  if (at != last) {
    TQLayout* moved = to->sources[last];
    to->sources[at] = moved;
    for (TQLayout::Transition& t : moved->transitions) {
      if (t.to == to && t.source == last) t.source = at;
    }
  }
  to->sources.pop_back();
}

void TQLayoutStore::Free(TQLayout* layout) {
  for (size_t i = 0; i < layout->transitions.size(); ++i) {
    if (layout->transitions[i].to != layout) Unsource(layout, i);
  }
  for (TQLayout* source : layout->sources) {
    if (source == layout) continue;
    std::erase_if(source->transitions,
                  [layout](const TQLayout::Transition& t) { return t.to == layout; });
  }
  auto [begin, end] = layouts_.equal_range(layout->hash);
  for (auto it = begin; it != end; ++it) {
    if (it->second.get() == layout) {
      layouts_.erase(it);
      return;
    }
  }
}

// --- Object set

namespace {

// p's word and bit within its page.
size_t WordOf(const void* p, unsigned pageShift) {
  return (reinterpret_cast<uintptr_t>(p) & ((uintptr_t{1} << pageShift) - 1)) >> 9;
}
uint64_t BitOf(const void* p) {
  return uint64_t{1} << ((reinterpret_cast<uintptr_t>(p) >> 3) & 63);
}

}  // namespace

// The region of p's table, or where it would go, in regions (const or not).
template <typename Regions>
auto TQObjectSet::RegionOf(Regions& regions, const void* p) {
  const uintptr_t key = reinterpret_cast<uintptr_t>(p) >> (kPageShift + kTableShift);
  return std::lower_bound(regions.begin(), regions.end(), key,
                          [](const Region& r, uintptr_t k) { return r.key < k; });
}

bool TQObjectSet::Holds(std::vector<Region>::const_iterator region, const void* p) const {
  return region != regions_.end() &&
         region->key == reinterpret_cast<uintptr_t>(p) >> (kPageShift + kTableShift);
}

size_t TQObjectSet::PageIndex(const void* p) {
  return (reinterpret_cast<uintptr_t>(p) >> kPageShift) & ((size_t{1} << kTableShift) - 1);
}

bool TQObjectSet::Contains(const void* p) const {
  if (reinterpret_cast<uintptr_t>(p) & 7) return false;  // no object sits there
  auto region = RegionOf(regions_, p);
  if (!Holds(region, p)) return false;
  const Page* page = region->table->pages[PageIndex(p)].get();
  return page && (page->bits[WordOf(p, kPageShift)] & BitOf(p));
}

void TQObjectSet::Insert(const void* p) {
  auto region = RegionOf(regions_, p);
  if (!Holds(region, p)) {
    const uintptr_t key = reinterpret_cast<uintptr_t>(p) >> (kPageShift + kTableShift);
    region = regions_.insert(region, Region{key, std::make_unique<Table>()});
  }
  std::unique_ptr<Page>& page = region->table->pages[PageIndex(p)];
  if (!page) {
    page = std::make_unique<Page>();
    ++region->table->count;
  }
  uint64_t& word = page->bits[WordOf(p, kPageShift)];
  if (word & BitOf(p)) return;
  word |= BitOf(p);
  ++page->count;
}

void TQObjectSet::Erase(const void* p) {
  if (reinterpret_cast<uintptr_t>(p) & 7) return;
  auto region = RegionOf(regions_, p);
  if (!Holds(region, p)) return;
  std::unique_ptr<Page>& page = region->table->pages[PageIndex(p)];
  if (!page) return;
  uint64_t& word = page->bits[WordOf(p, kPageShift)];
  if (!(word & BitOf(p))) return;
  word &= ~BitOf(p);
  if (--page->count > 0) return;
  page.reset();
  if (--region->table->count == 0) regions_.erase(region);
}

// --- Storage of a behavior

uint8_t* TQEngineAccess::ValueData(const TQBehavior& b, int value) {
  const TQValueAccess& a = b.layout_->access[static_cast<size_t>(value)];
  if (a.offset >= b.layout_->varBegin && a.offset < b.layout_->varEnd)
    return Var(b.storage_, a).data;
  return b.storage_ + a.offset;
}

int TQEngineAccess::ValueSize(const TQBehavior& b, int value) {
  const TQValueAccess& a = b.layout_->access[static_cast<size_t>(value)];
  if (a.offset >= b.layout_->varBegin && a.offset < b.layout_->varEnd)
    return static_cast<int>(Var(b.storage_, a).size);
  const int pins = b.nIn_ + b.nOut_;
  return ItemAt(*b.layout_, pins + value).typeSize;
}

void TQEngineAccess::SetValueSize(TQBehavior& b, int value, int size) {
  const TQValueAccess& a = b.layout_->access[static_cast<size_t>(value)];
  if (a.offset < b.layout_->varBegin || a.offset >= b.layout_->varEnd) return;
  TQVarValue& v = Var(b.storage_, a);
  VarUnshare(v);
  VarResize(v, static_cast<size_t>(size));
}

namespace {

// The storage an edit leaves, the new one built apart: storage in the room
// beside the object stays there while it fits, so the new one moves in; the
// old one goes.
unsigned char* Settle(const unsigned char* old, unsigned char* built, unsigned char* room,
                      const TQLayout& to) {
  if (old != room) {
    delete[] old;
    return built;
  }
  if (to.size > to.room) return built;
  std::memcpy(room, built, to.size);
  delete[] built;
  return room;
}

}  // namespace

void TQEngineAccess::Edit(TQBehavior& b, const TQLayoutEdit& edit) {
  TQLayout* from = b.layout_;
  TQLayout* to = nullptr;
  for (const TQLayout::Transition& t : from->transitions) {
    if (t.edit == edit) {
      to = t.to;
      break;
    }
  }
  if (!to) {
    to = Derive(b.GetContext(), *from, edit);
    TQLayoutStore::Link(from, edit, to);
  }

  auto* storage = new unsigned char[to->size]();
  const int items = static_cast<int>(to->items.size());
  TQObject** members = b.members_ ? new TQObject*[static_cast<size_t>(items)]() : nullptr;
  auto* newPins = reinterpret_cast<uint32_t*>(storage);
  const uint32_t* oldPins = b.Pins();
  const int fromPins = from->counts[kInputPin] + from->counts[kOutputPin];
  const int toPins = to->counts[kInputPin] + to->counts[kOutputPin];
  for (int kind = kInputPin; kind <= kLocalParam; ++kind) {
    const auto k = static_cast<TQItemKind>(kind);
    for (int i = 0; i < to->counts[kind]; ++i) {
      const int old = OldIndex(edit, kind, i, from->counts[kind]);
      const int item = to->First(k) + i;
      const int oldItem = old >= 0 ? from->First(k) + old : -1;
      if (IsPin(kind)) {
        newPins[item] = old >= 0 ? oldPins[oldItem] : 0;
      } else {
        CarryValue(*from, old >= 0 ? oldItem - fromPins : -1, b.storage_, *to, item - toPins,
                   storage);
      }
      TQObject* member = members && oldItem >= 0 ? b.members_[oldItem] : nullptr;
      if (!member) continue;
      members[item] = member;
      if (IsPin(kind)) {
        auto* pin = static_cast<TQBehaviorIO*>(member);
        pin->index_ = i;
      } else {
        auto* p = static_cast<TQParameter*>(member);
        p->index_ = i;
        p->type_ = to->items[static_cast<size_t>(item)].type;
        p->typeSize_ = to->items[static_cast<size_t>(item)].typeSize;
        if (kind == kLocalParam)
          static_cast<TQParameterLocal*>(p)->isSetting_ =
              to->items[static_cast<size_t>(item)].isSetting;
      }
    }
  }
  // Variable-size values that were not carried (a removed or replaced one).
  for (int v = 0; v < static_cast<int>(from->access.size()); ++v) {
    const TQValueAccess& a = from->access[static_cast<size_t>(v)];
    if (a.offset >= from->varBegin && a.offset < from->varEnd) VarFree(Var(b.storage_, a));
  }
  b.storage_ = Settle(b.storage_, storage, Room(b), *to);
  if (b.members_) LinksChanged(b.GetContext());  // pins renumbered
  delete[] b.members_;
  b.members_ = members;
  b.layout_ = to;
  NoteLayoutChanged(b);
  TQLayoutStore::Use(to);
  b.fast_ = to->fast.data();
  b.nIn_ = static_cast<uint16_t>(to->counts[kInputPin]);
  b.nOut_ = static_cast<uint16_t>(to->counts[kOutputPin]);
  b.nInP_ = static_cast<uint16_t>(to->counts[kInParam]);
  b.nOutP_ = static_cast<uint16_t>(to->counts[kOutParam]);
  b.nLoc_ = static_cast<uint16_t>(to->counts[kLocalParam]);
  // Outputs that fired and moved keep their place on the frame's list.
  if (edit.kind == kOutputPin && edit.op == TQLayoutEdit::Remove) {
    for (int i = 0; i < b.nOut_; ++i) {
      if (b.IsOutputActive(i)) b.NoteOutputFired(i);
    }
  }
  Layouts(b.GetContext()).Leave(from);
}

TQObject* TQEngineAccess::Member(const TQBehavior& b, int item) {
  return b.members_ ? b.members_[item] : nullptr;
}

// The object of an item, made the first time it is asked for.
TQObject* TQEngineAccess::MakeMember(const TQBehavior& cb, int kind, int index) {
  auto& b = const_cast<TQBehavior&>(cb);
  const auto k = static_cast<TQItemKind>(kind);
  const int item = b.layout_->First(k) + index;
  if (!b.members_) b.members_ = new TQObject*[b.layout_->items.size()]();
  if (TQObject* made = b.members_[item]) return made;
  TQObject* made = nullptr;
  if (IsPin(kind)) {
    auto* pin = new TQBehaviorIO(&b, index, kind == kOutputPin);
    made = pin;
  } else {
    const TQLayout::Item& it = b.layout_->items[static_cast<size_t>(item)];
    TQContext* context = b.GetContext();
    TQParameter* p = nullptr;
    if (kind == kInParam) p = new TQParameterIn(context, nullptr, it.type);
    if (kind == kOutParam) p = new TQParameterOut(context, nullptr, it.type);
    if (kind == kLocalParam) p = new TQParameterLocal(context, nullptr, it.type, it.isSetting);
    std::vector<uint8_t>().swap(p->data_);  // the value stays in the storage
    p->owner_ = &b;
    p->index_ = index;
    p->typeSize_ = it.typeSize;
    made = p;
  }
  b.members_[item] = made;
  return made;
}

void TQEngineAccess::FreeStorage(TQBehavior& b) {
  if (!b.layout_) return;
  for (size_t v = 0; v < b.layout_->access.size(); ++v) {
    const TQValueAccess& a = b.layout_->access[v];
    if (a.offset >= b.layout_->varBegin && a.offset < b.layout_->varEnd)
      VarFree(Var(b.storage_, a));
  }
  if (b.storage_ != Room(b)) delete[] b.storage_;
  b.storage_ = nullptr;
  TQLayout* left = b.layout_;
  b.layout_ = nullptr;
  NoteLayoutChanged(b);
  Layouts(b.GetContext()).Leave(left);
}

// Without a context, an instance's root is the layout of its prototype's
// content that instances made without one share, freed with the last.
TQLayout* TQEngineAccess::RootLayout(TQContext* context, TQObjectDeclaration* declaration,
                                     const TQBehaviorPrototype* prototype) {
  if (!context) return BuildRoot(nullptr, declaration, prototype);
  TQLayoutStore& store = State(*context).layouts;
  auto it = store.roots.find(prototype);
  if (it != store.roots.end()) {
    if (it->second->serial == Serial(*prototype)) return it->second;
    // A prototype made where a freed one was is another prototype: the freed
    // one's root goes with its last instance.
    TQLayout* stale = it->second;
    store.roots.erase(it);
    store.Leave(stale);
  }
  TQLayout* made = BuildRoot(context, declaration, prototype);
  TQLayoutStore::Use(made);
  store.roots[prototype] = made;
  return made;
}

TQLayoutStore& TQEngineAccess::Layouts(TQContext* context) {
  return context ? State(*context).layouts : Unowned();
}

// The room starts right after the object, aligned as every storage is.
static_assert(sizeof(TQBehavior) % 8 == 0);

TQBehavior* TQEngineAccess::NewBehavior(TQContext* context, const char* name, uint32_t roomSize) {
  void* block = ::operator new(sizeof(TQBehavior) + roomSize);
  try {
    return new (block) TQBehavior(context, name);
  } catch (...) {
    ::operator delete(block);
    throw;
  }
}

TQLayout* TQEngineAccess::EmptyLayout(TQContext* context) {
  TQLayoutStore& store = Layouts(context);
  if (!store.empty) {
    auto layout = std::make_unique<TQLayout>();
    Finish(*layout);
    layout->image.assign(layout->size, 0);
    store.empty = store.Keep(std::move(layout));
    TQLayoutStore::Use(store.empty);
  }
  return store.empty;
}

// Storage for a new instance of layout: its image, variable-size defaults copied.
void TQEngineAccess::UseLayout(TQBehavior& b, TQLayout* layout, unsigned char* room) {
  b.layout_ = layout;
  NoteLayoutChanged(b);
  TQLayoutStore::Use(layout);
  b.storage_ = room ? room : new unsigned char[layout->size];
  std::memcpy(b.storage_, layout->image.data(), layout->size);
  const int pins = layout->counts[kInputPin] + layout->counts[kOutputPin];
  for (size_t v = 0; v < layout->access.size(); ++v) {
    const TQValueAccess& a = layout->access[v];
    if (a.offset < layout->varBegin || a.offset >= layout->varEnd) continue;
    TQVarValue& var = Var(b.storage_, a);
    var = TQVarValue{};
    const std::vector<uint8_t>& bytes = layout->varDefaults[v];
    VarAssign(var, layout->items[static_cast<size_t>(pins) + v].type, bytes.data(), bytes.size());
  }
  b.fast_ = layout->fast.data();
  b.nIn_ = static_cast<uint16_t>(layout->counts[kInputPin]);
  b.nOut_ = static_cast<uint16_t>(layout->counts[kOutputPin]);
  b.nInP_ = static_cast<uint16_t>(layout->counts[kInParam]);
  b.nOutP_ = static_cast<uint16_t>(layout->counts[kOutParam]);
  b.nLoc_ = static_cast<uint16_t>(layout->counts[kLocalParam]);
}

uint8_t* TQEngineAccess::WritableValueData(TQBehavior& b, int value) {
  const TQValueAccess& a = b.layout_->access[static_cast<size_t>(value)];
  if (a.offset >= b.layout_->varBegin && a.offset < b.layout_->varEnd) {
    TQVarValue& v = Var(b.storage_, a);
    VarUnshare(v);
    return v.data;
  }
  return b.storage_ + a.offset;
}
