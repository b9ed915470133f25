// What a scenario run shows: one line per event, as text or JSON Lines, and
// the record of one frame that expectations are checked against.
//
// The engine reports a frame through TQObserver; TraceObserver turns each
// report into a trace line at once (so the trace keeps the engine's order) and
// keeps it in the FrameRecord until the frame's expectations are checked.
// Each report costs the same however many instances the context holds: what
// is kept across frames per instance is found by hashing, never by a search.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine_interface.h"

enum class TraceFormat { Text, Json, Silent };

// Hears what the trace is made of: every event as --json shows it (whether
// shown as text, JSON or not at all), and beside them what the trace leaves
// out: the composition as built, the end of each frame, the expectations
// that held. The HTML report is one; so the page and the trace share one
// source.
class TraceListener {
 public:
  virtual ~TraceListener() = default;
  virtual void OnBuilt(TQContext& /*context*/) {}
  // line: the event as --json prints it (frame, instance, event, fields).
  virtual void OnEvent(int frame, std::string_view instance, std::string_view event,
                       const nlohmann::json& line) = 0;
  virtual void OnFrameEnd(int /*frame*/, TQContext& /*context*/) {}
  virtual void OnPassed(int /*frame*/, const std::string& /*instance*/,
                        const std::string& /*expectation*/, int /*line*/) {}
  virtual void OnSummary(int /*passed*/, int /*failed*/) {}
};

// n bytes copied by moves of 8 or 4 bytes (overlapping) when n is short, as
// the parts of a trace line are: the library's copy is a call, and costs more
// than such a part.
inline void CopyShort(char* to, const char* from, size_t n) {
  if (n >= 8 && n <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0 && n < 4) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  } else if (n > 16) {
    std::memcpy(to, from, n);
  }
}

// A text trace line as it is made: a buffer that only grows, kept across
// lines for its capacity, and written by inline copies (a std::string's
// appends are calls into the library, several per line).
class TraceLine {
 public:
  size_t Size() const { return size_; }
  const char* Data() const { return data_.get(); }
  void Clear() { size_ = 0; }
  // n more bytes at the end, to be written by the caller.
  char* Extend(size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    char* at = data_.get() + size_;
    size_ += n;
    return at;
  }
  void Append(std::string_view text) { CopyShort(Extend(text.size()), text.data(), text.size()); }
  void Append(char c) { *Extend(1) = c; }
  // Gives back the last n bytes.
  void Drop(size_t n) { size_ -= n; }

 private:
  void Grow(size_t n);

  std::unique_ptr<char[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

// The tail of a text trace line as it is made, in place in the line: plain
// parts have their control characters escaped, quoted parts are quoted and
// escaped, so that one event is always one line. A part without a byte to
// escape (the usual pin, type and value names) goes in at once, inline; one
// with any is escaped as Quote and EscapeControls do.
class TraceText {
 public:
  explicit TraceText(TraceLine& line) : line_(line) {}
  TraceText& operator<<(std::string_view plain) {
    if (AnyEscape(plain, false)) return Escaped(plain);
    line_.Append(plain);
    return *this;
  }
  TraceText& Quoted(std::string_view text) {
    if (AnyEscape(text, true)) return QuotedEscaped(text);
    char* at = line_.Extend(text.size() + 2);
    at[0] = '"';
    CopyShort(at + 1, text.data(), text.size());
    at[text.size() + 1] = '"';
    return *this;
  }
  // A part made beforehand by the two above (a name kept quoted), or one
  // without a byte to escape (the words between parts), as it is.
  TraceText& Made(std::string_view text) {
    line_.Append(text);
    return *this;
  }

  // Whether a byte of text needs an escape, eight bytes at a time: a word
  // has a control byte when a byte is below 0x20 or is 0x7F, and, in quotes,
  // a quote or a backslash when a byte is '"' or '\\'. A text of eight
  // bytes or more ends with its last eight, which may overlap the word
  // before.
  static bool AnyEscape(std::string_view text, bool inQuotes) {
    const size_t size = text.size();
    if (size < 8) {
      for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || (inQuotes && (c == '"' || c == '\\'))) return true;
      }
      return false;
    }
    for (size_t i = 0; i + 8 < size; i += 8) {
      if (WordEscapes(text.data() + i, inQuotes)) return true;
    }
    return WordEscapes(text.data() + size - 8, inQuotes);
  }

 private:
  static bool WordEscapes(const char* at, bool inQuotes) {
    constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
    const auto zeroByte = [](uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    uint64_t x;
    std::memcpy(&x, at, 8);
    uint64_t any = ((x - 0x20 * kOnes) & ~x & kHighs) | zeroByte(x ^ (0x7F * kOnes));
    if (inQuotes) any |= zeroByte(x ^ ('"' * kOnes)) | zeroByte(x ^ ('\\' * kOnes));
    return any != 0;
  }
  TraceText& Escaped(std::string_view plain);
  TraceText& QuotedEscaped(std::string_view text);

  TraceLine& line_;
};

// Formats trace lines. Silent writes nothing (the check pass).
//
// An event's text and JSON fields are made only for the format shown: the
// lazy form of Event takes them as functions, so that a silent run, or a
// text trace, never builds what it does not write.
//
// Text lines are kept together and go to the stream buffer in one call at
// the end of each frame (Flush), or once kChunk bytes of them wait, rather
// than in one call per line; a live run (FlushEachLine) and a unit-buffered
// stream have each line written, and flushed, as it is made. Whatever else
// the writer writes to the stream goes after the lines kept.
class TraceWriter {
 public:
  static constexpr size_t kChunk = size_t{32} * 1024;

  TraceWriter(std::ostream& out, TraceFormat format) : out_(out), format_(format) {}
  ~TraceWriter() { Flush(); }
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  // One event. instance may be empty (messages, engine console lines).
  // text(TraceText&): writes the text form's tail after the event word;
  // fields(json&): adds the JSON fields after frame, instance and event.
  template <typename TextFn, typename FieldsFn>
  void Event(int frame, std::string_view instance, std::string_view event, TextFn&& text,
             FieldsFn&& fields) {
    if (format_ == TraceFormat::Silent && !listener_) return;
    if (format_ == TraceFormat::Json || listener_) {
      // A listener hears the JSON form, whatever is shown.
      nlohmann::json line = JsonHead(frame, instance, event);
      fields(line);
      if (listener_) listener_->OnEvent(frame, instance, event, line);
      if (format_ == TraceFormat::Json) WriteJson(line);
    }
    if (format_ == TraceFormat::Text) {
      BeginText(frame, instance, event);
      const size_t head = line_.Size();
      TraceText tail(line_);
      text(tail);
      // Without a tail, the line ends after the event, without the space.
      if (line_.Size() == head) line_.Drop(1);
      line_.Append('\n');
      if (line_.Size() >= kChunk || flush_ || (out_.flags() & std::ios::unitbuf)) EndText();
    }
  }
  // The lines kept, to the stream buffer.
  void Flush();
  // The same with the fields and text made beforehand.
  void Event(int frame, const std::string& instance, const std::string& event,
             const nlohmann::json& fields, const std::string& text);
  void Summary(int passed, int failed);
  bool Silent() const { return format_ == TraceFormat::Silent; }
  // A live run shows each event as it happens, whatever reads the output.
  void FlushEachLine(bool on) { flush_ = on; }
  // By default a write of an output parameter is shown when it changes the
  // value the trace last showed for it; on, every write is shown.
  void ShowEveryWrite(bool on) { everyWrite_ = on; }
  bool EveryWrite() const { return everyWrite_; }
  // Not owned; null for none.
  void SetListener(TraceListener* listener) { listener_ = listener; }
  TraceListener* Listener() const { return listener_; }
  // An expectation that held: not shown, only heard.
  void Passed(int frame, const std::string& instance, const std::string& expectation, int line) {
    if (listener_) listener_->OnPassed(frame, instance, expectation, line);
  }

 private:
  static nlohmann::json JsonHead(int frame, std::string_view instance, std::string_view event);
  void WriteJson(const nlohmann::json& line);
  // The line's head ("frame N  instance  event "), after the lines kept.
  void BeginText(int frame, std::string_view instance, std::string_view event);
  // The lines kept written, the stream flushed when each line is.
  void EndText();
  void EndLine();

  std::ostream& out_;
  TraceFormat format_;
  bool flush_ = false;
  bool everyWrite_ = false;
  TraceLine line_;  // the lines kept, then the line being made
  // "frame N  " for the frame of the last line.
  int headFrame_ = -1;
  size_t headSize_ = 0;
  char head_[24] = {};
  TraceListener* listener_ = nullptr;
};

// Everything one frame showed, in the engine's order.
struct FrameRecord {
  struct Pin {
    TQBehavior* behavior;
    int index;
  };
  struct Exception {
    TQBehavior* behavior;
    std::string text;
  };
  std::vector<Pin> fired, activatedByLink, activatedByHost;
  std::vector<Pin> written;  // output parameters, by index
  std::vector<TQMessage> messages;
  std::vector<TQConsoleLine> console;
  std::vector<std::pair<TQBehavior*, int>> results;  // every call, in order
  std::vector<Exception> exceptions;

  void Clear();
  bool Ran(TQBehavior* b) const;
  int LastResult(TQBehavior* b) const;  // only when Ran
};

// The name a trace shows for an object: its name, or "#id" when it has none.
std::string ObjectLabel(const TQObject* object);
// The same without a copy: the object's own name, or the label made in
// scratch; valid while both are.
std::string_view LabelOf(const TQObject* object, std::string& scratch);
std::string Quote(const std::string& text);                   // in quotes, escaped
std::string EscapeControls(const std::string& text);          // "\n", "\t", "\xNN"
void AppendEscaped(std::string& out, std::string_view text);  // the same, appended

class TraceObserver : public TQObserver {
 public:
  TraceObserver(TQContext& context, TraceWriter& writer) : context_(context), writer_(writer) {}

  FrameRecord& Record() { return record_; }
  // Host actions of a frame happen before the engine starts it; what they
  // cause is shown under that frame's number. Before frame 1 (building) it is 0.
  void BeginHostStep(int frame) { frame_ = frame; }
  // A host activation, made before the frame runs.
  void HostActivated(int frame, TQBehavior* behavior, int input);
  // The composition is built; frame 1 is next.
  void Built() {
    if (writer_.Listener()) writer_.Listener()->OnBuilt(context_);
  }

  void OnFrameStart(int frame) override;
  void OnInputActivated(TQBehavior* behavior, int input, bool byLink) override;
  void OnOutputFired(TQBehavior* behavior, int output) override;
  void OnOutputParameterWritten(TQBehavior* behavior, int index) override;
  void OnMessage(const TQMessage& message) override;
  void OnConsoleLine(const TQConsoleLine& line) override;
  void OnResult(TQBehavior* behavior, int result) override;
  void OnException(TQBehavior* behavior, const char* what) override;
  // The frame's lines go out as it ends.
  void OnFrameEnd(int frame) override {
    writer_.Flush();
    if (writer_.Listener()) writer_.Listener()->OnFrameEnd(frame, context_);
  }

  // A name as the trace shows it, kept while the name is the same buffer (a
  // new name is a new buffer): as given (the JSON field) and as the text
  // line has it, quoted or escaped; so that an event neither scans nor
  // quotes a name it has shown before.
  struct NameShown {
    bool made = false;
    const char* name = nullptr;
    std::string raw, text;
  };

 private:
  void ShowActivation(int frame, TQBehavior* behavior, int input, const char* by);
  // What the trace keeps for each index of one kind of an instance's pins or
  // parameters (entries from first, count of them), each entry as found
  // through the engine when the context's layouts had changed `changes`
  // times. While they have changed no more, the index is the same object,
  // alive, of the same name and type, and an event finds what is kept for it
  // without asking the engine.
  template <typename Entry>
  struct ByIndex {
    struct Run {
      uint32_t first = 0;
      uint32_t count = 0;
    };
    std::vector<Run> runs;  // by instance slot
    std::vector<Entry> entries;
    // The place of instance's entry of index, when found at changes; else
    // SIZE_MAX.
    size_t Known(size_t instance, int index, uint32_t changes) const {
      const Run& run = runs[instance];
      if (static_cast<uint32_t>(index) >= run.count) return SIZE_MAX;
      const size_t at = run.first + static_cast<uint32_t>(index);
      return entries[at].found && entries[at].changes == changes ? at : SIZE_MAX;
    }
    // Instance's entry of index, found now, of an instance with count of
    // the kind (more than it had: its entries move to the end).
    Entry& Found(size_t instance, int index, uint32_t count, uint32_t changes) {
      Run& run = runs[instance];
      if (static_cast<uint32_t>(index) >= run.count) {
        const size_t first = entries.size();
        entries.resize(first + count);
        std::copy_n(entries.begin() + run.first, run.count, entries.begin() + first);
        run.first = static_cast<uint32_t>(first);
        run.count = count;
      }
      Entry& entry = entries[run.first + static_cast<uint32_t>(index)];
      entry.found = true;
      entry.changes = changes;
      return entry;
    }
  };
  // A written parameter: its object and the slot of its value (shownBytes_).
  struct KnownSlot {
    TQParameterOut* object = nullptr;
    uint32_t slot = 0;
    uint32_t changes = 0;
    bool found = false;
    bool shown = false;  // its last write showed a line
  };
  // An output's name (null: unnamed).
  struct KnownName {
    const char* name = nullptr;
    uint32_t changes = 0;
    bool found = false;
  };
  // Where a write of behavior's output parameter index finds the value last
  // shown: its entry, null when the instance has no such output, and whether
  // the entry was just found through the engine (the parameter's type may
  // then be another than the value shown).
  struct ValueAt {
    KnownSlot* known = nullptr;
    bool found = false;
    size_t instance = 0;  // the instance's slot
  };
  // The text a write shows when it changes the value last shown, else null.
  const std::string* ChangedValueText(TQBehavior* behavior, int index, const ValueAt& value);
  ValueAt FindValue(TQBehavior* behavior, int index) {
    const size_t instance = InstanceSlot(behavior);
    const size_t at = written_.Known(instance, index, context_.GetLayoutChanges());
    if (at == SIZE_MAX) return ValueAt{FindValueSlot(behavior, instance, index), true, instance};
    // The objects and texts of values shown lately, a few writes on, fetched
    // while this one is compared: over many instances they are out of the
    // cache by the time the instance writes again. (Only fetched: an object
    // gone since is not read.)
    if (at + kWritesAhead < written_.entries.size()) {
      const KnownSlot& ahead = written_.entries[at + kWritesAhead];
      if (ahead.shown) {
        __builtin_prefetch(ahead.object);
        __builtin_prefetch(reinterpret_cast<const char*>(ahead.object) + 64);
        __builtin_prefetch(&shownTexts_[ahead.slot]);
      }
    }
    return ValueAt{&written_.entries[at], false, instance};
  }
  [[gnu::noinline]] KnownSlot* FindValueSlot(TQBehavior* behavior, size_t instance, int index);
  // The name an output of the instance in slot instance shows (its number
  // when it has none).
  std::string_view OutputName(TQBehavior* behavior, size_t instance, int output,
                              std::string& scratch);
  static constexpr size_t kWritesAhead = 16;
  [[gnu::noinline]] const std::string* NewValueText(TQParameterOut* p, size_t slot,
                                                    const uint8_t* now);
  [[gnu::noinline]] void ShowWrite(const std::string& label, int index, TQParameterOut* p,
                                   const std::string& value);
  std::string_view BehaviorWithId(int id);

  // The label a message shows for one of its ends, escaped.
  const NameShown& End(const TQObject* object);
  // What the trace keeps of each instance across frames, in the order of
  // their ids (dense, and the order in which a frame calls them): the result
  // it last gave, and its label, remade only when its name changes, so that
  // an event reads no name off the heap. The result is read every call, the
  // label only when an event shows: they sit apart, so that the results of
  // many instances share cache lines. (Pin names are read where the engine
  // keeps them, once for all the instances of a block.)
  struct ResultShown {
    bool known = false;
    int result = 0;
  };
  struct InstanceShown {
    const char* name = nullptr;
    std::string label;
  };
  size_t InstanceSlot(const TQBehavior* behavior) {
    const size_t slot = SlotOf(slotOf_, behavior, results_.size());
    if (slot == results_.size()) AddInstance();
    return slot;
  }
  // The records of an instance seen for the first time.
  void AddInstance();
  // The instance's label, remade only when its name changes.
  const std::string& Label(InstanceShown& shown, const TQBehavior* behavior);
  const std::string& Label(const TQBehavior* behavior) {
    return Label(instances_[InstanceSlot(behavior)], behavior);
  }
  // Slots by object id, instances and output parameters alike (ids are
  // unique in a context); -1: none yet.
  static size_t SlotOf(std::vector<int32_t>& slots, const TQObject* object, size_t next) {
    const auto id = static_cast<size_t>(object->GetID());
    if (id >= slots.size() || slots[id] < 0) return NewSlot(slots, id, next);
    return static_cast<size_t>(slots[id]);
  }
  static size_t NewSlot(std::vector<int32_t>& slots, size_t id, size_t next);

  TQContext& context_;
  TraceWriter& writer_;
  FrameRecord record_;
  int frame_ = 0;
  std::vector<int32_t> slotOf_;
  std::vector<ResultShown> results_;
  std::vector<InstanceShown> instances_;
  ByIndex<KnownSlot> written_;
  ByIndex<KnownName> outputNames_;
  // The ends of messages (any object) by their own slots, and message types
  // by number. An end made stays where it is (a deque), so that a message's
  // first end is still there once its second is made.
  std::vector<int32_t> endSlotOf_;
  std::deque<NameShown> ends_;
  std::vector<NameShown> types_;
  NameShown once_;       // a message type past the bound kept, for one event
  std::string scratch_;  // the label of an instance not found
  // The value last shown for each output parameter: its bytes, to see at
  // once that a write changed nothing, and its text. A parameter's slot is
  // found by its id (slotOf_), then kept by its instance and index
  // (written_); the bytes a write compares with sit together,
  // up to kInlineBytes of them in the slot itself, so that a frame of many
  // instances reads them in order rather than chasing a pointer each. A
  // value of a fixed-size type (whose size is then its type's) is read
  // again by the instance's own inline copy, with no call into the engine,
  // as long as the parameter keeps that type.
  static constexpr size_t kInlineBytes = 12;
  struct ShownBytes {
    uint32_t size = UINT32_MAX;  // none shown yet
    bool fixed = false;          // of the fixed size of type
    TQGUID type;
    uint8_t bytes[kInlineBytes] = {};  // zero past size
  };
  struct ShownText {
    std::vector<uint8_t> bytes;  // values longer than kInlineBytes
    std::string text;
  };
  std::vector<ShownBytes> shownBytes_;
  std::vector<ShownText> shownTexts_;
};
