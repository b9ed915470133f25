// Trace lines and the frame record (see trace.h).
#include "player/output/trace.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "player/scenario/names.h"

using nlohmann::json;

namespace {

// Appends text with each byte that needs it replaced by escape(c); runs of
// plain bytes go in whole, and a text without any goes in at once.
template <typename Needs, typename Escape>
void AppendWithEscapes(std::string& out, std::string_view text, Needs needs, Escape escape) {
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!needs(c)) continue;
    out.append(text.data() + plain, i - plain);
    escape(out, c);
    plain = i + 1;
  }
  out.append(text.data() + plain, text.size() - plain);
}

// "#N", the label of what has no name, made in scratch.
std::string_view Numbered(long long number, std::string& scratch) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
  scratch.assign(1, '#');
  scratch.append(digits, end);
  return scratch;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

void AppendControl(std::string& out, unsigned char c) {
  if (c == '\n') {
    out += "\\n";
  } else if (c == '\t') {
    out += "\\t";
  } else {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
  }
}

void AppendQuotedByte(std::string& out, unsigned char c) {
  if (c == '"' || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
  } else {
    AppendControl(out, c);
  }
}

}  // namespace

// In quotes: '"' and '\\' escaped too; 0x7F is left as it is.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  AppendWithEscapes(
      out, text, [](unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; },
      AppendQuotedByte);
  out += '"';
}

std::string Quote(const std::string& text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  AppendQuoted(quoted, text);
  return quoted;
}

void AppendEscaped(std::string& out, std::string_view text) {
  AppendWithEscapes(
      out, text, [](unsigned char c) { return IsControl(c); }, AppendControl);
}

std::string EscapeControls(const std::string& text) {
  std::string escaped;
  AppendEscaped(escaped, text);
  return escaped;
}

std::string ObjectLabel(const TQObject* object) {
  std::string scratch;
  return std::string(LabelOf(object, scratch));
}

std::string_view LabelOf(const TQObject* object, std::string& scratch) {
  if (!object) return "(none)";
  if (const char* name = object->GetName()) return name;
  return Numbered(object->GetID(), scratch);
}

void TraceWriter::Event(int frame, const std::string& instance, const std::string& event,
                        const json& fields, const std::string& text) {
  Event(
      frame, instance, event, [&](TraceText& tail) { tail << text; },
      [&](json& line) {
        for (const auto& [key, value] : fields.items()) line[key] = value;
      });
}

json TraceWriter::JsonHead(int frame, std::string_view instance, std::string_view event) {
  json line = {{"frame", frame}};
  if (!instance.empty()) line["instance"] = instance;
  line["event"] = event;
  return line;
}

void TraceWriter::WriteJson(const json& line) {
  Flush();
  // Texts written by blocks are 8-bit; replace what is not UTF-8 rather than
  // stop the trace.
  out_ << line.dump(-1, ' ', false, json::error_handler_t::replace);
  EndLine();
}

void TraceLine::Grow(size_t n) {
  const size_t capacity = std::max({size_t{256}, 2 * capacity_, size_ + n});
  auto data = std::make_unique<char[]>(capacity);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

// The head is laid out at once: one extension of the line, then copies.
void TraceWriter::BeginText(int frame, std::string_view instance, std::string_view event) {
  constexpr std::string_view kFrame = "frame ", kGap = "  ";
  if (frame != headFrame_) {
    headFrame_ = frame;
    std::memcpy(head_, kFrame.data(), kFrame.size());
    char* end = std::to_chars(head_ + kFrame.size(), head_ + sizeof head_, frame).ptr;
    std::memcpy(end, kGap.data(), kGap.size());
    headSize_ = static_cast<size_t>(end - head_) + kGap.size();
  }
  const size_t named = instance.empty() ? 0 : instance.size() + kGap.size();
  char* at = line_.Extend(headSize_ + named + event.size() + 1);
  const auto put = [&at](const char* data, size_t size) {
    CopyShort(at, data, size);
    at += size;
  };
  put(head_, headSize_);
  if (named) {
    put(instance.data(), instance.size());
    put(kGap.data(), kGap.size());
  }
  put(event.data(), event.size());
  *at = ' ';
}

// The lines go to the stream buffer in one call, with the stream's own rules
// kept: nothing is written to a failed stream, a short write fails it, and a
// unit-buffered stream is flushed.
void TraceWriter::Flush() {
  if (line_.Size() == 0) return;
  if (out_.good()) {
    const auto size = static_cast<std::streamsize>(line_.Size());
    if (out_.rdbuf()->sputn(line_.Data(), size) != size) out_.setstate(std::ios::badbit);
  }
  line_.Clear();
}

void TraceWriter::EndText() {
  Flush();
  if (flush_ || (out_.flags() & std::ios::unitbuf)) out_.flush();
}

// One event, one line: control characters in values (a multiline text, the
// caret marker) are written as escapes.
TraceText& TraceText::Escaped(std::string_view plain) {
  std::string escaped;
  AppendEscaped(escaped, plain);
  line_.Append(escaped);
  return *this;
}

// Quote's escapes, and 0x7F as a line's other parts have it.
TraceText& TraceText::QuotedEscaped(std::string_view text) {
  std::string escaped;
  AppendWithEscapes(
      escaped, text, [](unsigned char c) { return IsControl(c) || c == '"' || c == '\\'; },
      AppendQuotedByte);
  line_.Append('"');
  line_.Append(escaped);
  line_.Append('"');
  return *this;
}

void TraceWriter::EndLine() {
  out_ << "\n";
  if (flush_) out_.flush();
}

void TraceWriter::Summary(int passed, int failed) {
  if (listener_) listener_->OnSummary(passed, failed);
  if (format_ == TraceFormat::Silent) return;
  Flush();
  if (format_ == TraceFormat::Json) {
    out_ << json{{"event", "summary"}, {"passed", passed}, {"failed", failed}}.dump() << "\n";
  } else {
    out_ << "expectations: " << passed << " passed, " << failed << " failed\n";
  }
  out_.flush();
}

void FrameRecord::Clear() {
  fired.clear();
  activatedByLink.clear();
  activatedByHost.clear();
  written.clear();
  messages.clear();
  console.clear();
  results.clear();
  exceptions.clear();
}

bool FrameRecord::Ran(TQBehavior* b) const {
  return std::any_of(results.begin(), results.end(), [b](const auto& r) { return r.first == b; });
}

int FrameRecord::LastResult(TQBehavior* b) const {
  for (auto it = results.rbegin(); it != results.rend(); ++it) {
    if (it->first == b) return it->second;
  }
  return BR_DONE;
}

namespace {

// A part of a text line as TraceText makes it, quoted or plain, kept to be
// written again as it is.
std::string LineText(std::string_view text, bool quoted) {
  TraceLine line;
  TraceText tail(line);
  quoted ? tail.Quoted(text) : tail << text;
  return line.Size() ? std::string(line.Data(), line.Size()) : std::string();
}

// The message types kept by number: one past them is made for its event alone.
constexpr int kKeptTypes = 4096;

TraceObserver::NameShown& At(std::vector<TraceObserver::NameShown>& names, int index) {
  const auto at = static_cast<size_t>(index);
  if (at >= names.size()) names.resize(at + 1);
  return names[at];
}

// The name shown for name, kept in shown unless it is the one kept already.
// made: the name as given (or its stand-in, when it has none).
template <typename Make>
const TraceObserver::NameShown& Kept(TraceObserver::NameShown& shown, const char* name, bool quoted,
                                     Make made) {
  if (!shown.made || shown.name != name) {
    shown.made = true;
    shown.name = name;
    shown.raw = made();
    shown.text = LineText(shown.raw, quoted);
  }
  return shown;
}

// The pin's name, or "#index" (made in scratch) when it has none.
std::string_view PinName(const TQObject* pin, int index, std::string& scratch) {
  if (const char* name = pin ? pin->GetName() : nullptr) return name;
  return Numbered(index, scratch);
}

}  // namespace

void TraceObserver::HostActivated(int frame, TQBehavior* behavior, int input) {
  record_.activatedByHost.push_back({behavior, input});
  ShowActivation(frame, behavior, input, "host");
}

void TraceObserver::ShowActivation(int frame, TQBehavior* behavior, int input, const char* by) {
  if (writer_.Silent()) return;
  std::string scratch;
  const std::string_view name = PinName(behavior->GetInput(input), input, scratch);
  writer_.Event(
      frame, Label(behavior), "activated",
      [&](TraceText& tail) { tail.Quoted(name).Made(" by ").Made(by); },
      [&](json& line) {
        line["input"] = name;
        line["by"] = by;
      });
}

void TraceObserver::OnFrameStart(int frame) { frame_ = frame; }

void TraceObserver::OnInputActivated(TQBehavior* behavior, int input, bool byLink) {
  if (!byLink) return;  // host activations are traced when the host makes them
  record_.activatedByLink.push_back({behavior, input});
  ShowActivation(frame_, behavior, input, "link");
}

void TraceObserver::OnOutputFired(TQBehavior* behavior, int output) {
  record_.fired.push_back({behavior, output});
  if (writer_.Silent()) return;
  const size_t instance = InstanceSlot(behavior);
  std::string scratch;
  const std::string_view name = OutputName(behavior, instance, output, scratch);
  writer_.Event(
      frame_, Label(instances_[instance], behavior), "fired",
      [&](TraceText& tail) { tail.Quoted(name); }, [&](json& line) { line["output"] = name; });
}

// Found through its pin object the first time and whenever a layout of the
// context has changed since.
std::string_view TraceObserver::OutputName(TQBehavior* behavior, size_t instance, int output,
                                           std::string& scratch) {
  const uint32_t changes = context_.GetLayoutChanges();
  const size_t at = outputNames_.Known(instance, output, changes);
  const char* name = nullptr;
  if (at != SIZE_MAX) {
    name = outputNames_.entries[at].name;
  } else if (const TQBehaviorIO* pin = behavior->GetOutput(output)) {
    name = pin->GetName();
    outputNames_.Found(instance, output, static_cast<uint32_t>(behavior->GetOutputCount()), changes)
        .name = name;
  }
  return name ? std::string_view(name) : Numbered(output, scratch);
}

size_t TraceObserver::NewSlot(std::vector<int32_t>& slots, size_t id, size_t next) {
  if (id >= slots.size()) slots.resize(id + 1, -1);
  if (slots[id] < 0) slots[id] = static_cast<int32_t>(next);
  return static_cast<size_t>(slots[id]);
}

void TraceObserver::AddInstance() {
  results_.emplace_back();
  instances_.emplace_back();
  written_.runs.emplace_back();
  outputNames_.runs.emplace_back();
}

const std::string& TraceObserver::Label(InstanceShown& shown, const TQBehavior* behavior) {
  const char* name = behavior->GetName();
  if (shown.label.empty() || shown.name != name) {
    shown.name = name;
    shown.label = ObjectLabel(behavior);
  }
  return shown.label;
}

// The parameter of behavior's output index and the slot of its value, found
// through the engine the first time and whenever a layout of the context has
// changed since; null when the instance has no such output.
TraceObserver::KnownSlot* TraceObserver::FindValueSlot(TQBehavior* behavior, size_t instance,
                                                       int index) {
  TQParameterOut* p = behavior->GetOutputParameter(index);
  if (!p) return nullptr;
  const size_t slot = SlotOf(slotOf_, p, shownBytes_.size());
  if (slot == shownBytes_.size()) {
    shownBytes_.emplace_back();
    shownTexts_.emplace_back();
  }
  KnownSlot& known =
      written_.Found(instance, index, static_cast<uint32_t>(behavior->GetOutputParameterCount()),
                     context_.GetLayoutChanges());
  known.object = p;
  known.slot = static_cast<uint32_t>(slot);
  return &known;
}

// A write that leaves the bytes the trace last showed is not shown, and costs
// a compare; a write of new bytes is shown when its text differs too. A value
// of a fixed-size type is read by the instance's inline copy, a fixed move for
// the usual sizes, and compared whole (the bytes past its size are zero on
// both sides); any other takes the parameter's own bytes.
const std::string* TraceObserver::ChangedValueText(TQBehavior* behavior, int index,
                                                   const ValueAt& value) {
  TQParameterOut* p = value.known->object;
  const size_t slot = value.known->slot;
  ShownBytes& shown = shownBytes_[slot];
  // The type changes only with the instance's layout: when the object was
  // not just found, it is the type of the value shown.
  if (!shown.fixed || (value.found && shown.type != p->GetGUID()))
    return NewValueText(p, slot, nullptr);
  uint8_t now[kInlineBytes] = {};
  int read = 0;
  switch (shown.size) {
    case 4:
      read = behavior->ReadOutputParameterBytes(index, now, 4);
      break;
    case 8:
      read = behavior->ReadOutputParameterBytes(index, now, 8);
      break;
    case 12:
      read = behavior->ReadOutputParameterBytes(index, now, 12);
      break;
    default:
      read = behavior->ReadOutputParameterBytes(index, now, static_cast<int>(shown.size));
  }
  if (read != static_cast<int>(shown.size)) return NewValueText(p, slot, nullptr);
  if (std::memcmp(now, shown.bytes, kInlineBytes) == 0) return nullptr;
  return NewValueText(p, slot, now);
}

// now: the value's bytes as read inline, when they are known to be all of it.
const std::string* TraceObserver::NewValueText(TQParameterOut* p, size_t slot, const uint8_t* now) {
  ShownBytes& shown = shownBytes_[slot];
  ShownText& cold = shownTexts_[slot];
  const TQGUID type = p->GetGUID();
  const size_t size = now ? shown.size : static_cast<size_t>(std::max(0, p->GetDataSize()));
  const auto* data = now ? now : static_cast<const uint8_t*>(p->GetReadDataPtr());
  const bool known = shown.size != UINT32_MAX;
  const uint8_t* before = size <= kInlineBytes ? shown.bytes : cold.bytes.data();
  if (known && shown.size == size && (size == 0 || std::memcmp(before, data, size) == 0)) {
    return nullptr;
  }
  TQParameterManager* types = context_.GetParameterManager();
  if (!now) {
    // Whether the type is of a fixed size, and the value of that size.
    const TQParameterTypeDesc* desc = types->GetParameterTypeDescription(type);
    shown.fixed =
        size > 0 && size <= kInlineBytes && desc && static_cast<size_t>(desc->DefaultSize) == size;
  }
  shown.size = static_cast<uint32_t>(size);
  shown.type = type;
  if (size <= kInlineBytes) {
    std::memset(shown.bytes, 0, kInlineBytes);
    if (size > 0) std::memcpy(shown.bytes, data, size);
  } else {
    cold.bytes.assign(data, data + size);
  }
  // The text from the bytes in hand, as GetValueText would make it.
  std::string text = types->ValueToText(type, data, static_cast<int>(size));
  if (known && cold.text == text) return nullptr;
  cold.text.swap(text);
  return &cold.text;
}

void TraceObserver::OnOutputParameterWritten(TQBehavior* behavior, int index) {
  record_.written.push_back({behavior, index});
  if (writer_.Silent()) return;
  if (writer_.EveryWrite()) {
    if (TQParameterOut* p = behavior->GetOutputParameter(index))
      ShowWrite(Label(behavior), index, p, p->GetValueText());
    return;
  }
  const ValueAt value = FindValue(behavior, index);
  if (!value.known) return;
  const std::string* text = ChangedValueText(behavior, index, value);
  // Written only when it changes, so that a frame of unchanged values
  // leaves the entries' lines clean.
  if (value.known->shown != (text != nullptr)) value.known->shown = text != nullptr;
  if (text)
    ShowWrite(Label(instances_[value.instance], behavior), index, value.known->object, *text);
}

void TraceObserver::ShowWrite(const std::string& label, int index, TQParameterOut* p,
                              const std::string& value) {
  std::string scratch;
  const std::string_view name = PinName(p, index, scratch);
  writer_.Event(
      frame_, label, "wrote", [&](TraceText& tail) { tail.Quoted(name).Made(" = ") << value; },
      [&](json& line) {
        line["parameter"] = name;
        line["value"] = value;
      });
}

void TraceObserver::OnMessage(const TQMessage& message) {
  record_.messages.push_back(message);
  if (writer_.Silent()) return;
  // Named objects and types are shown in place; only a missing name is made.
  const char* type = context_.GetMessageManager()->GetMessageTypeName(message.type);
  const auto typeName = [&] {
    std::string scratch;
    return std::string(type ? std::string_view(type) : Numbered(message.type, scratch));
  };
  NameShown& slot =
      message.type >= 0 && message.type < kKeptTypes ? At(types_, message.type) : (once_ = {});
  const NameShown& typeShown = Kept(slot, type, true, typeName);
  const NameShown& to = End(message.receiver);
  const NameShown& from = End(message.sender);
  writer_.Event(
      frame_, "", "message",
      [&](TraceText& tail) {
        tail.Made(typeShown.text).Made(" to ").Made(to.text).Made(" from ").Made(from.text);
      },
      [&](json& line) {
        line["type"] = typeShown.raw;
        line["to"] = to.raw;
        line["from"] = from.raw;
      });
}

const TraceObserver::NameShown& TraceObserver::End(const TQObject* object) {
  static const NameShown kNone{true, nullptr, "(none)", "(none)"};
  if (!object) return kNone;
  const size_t slot = SlotOf(endSlotOf_, object, ends_.size());
  if (slot == ends_.size()) ends_.emplace_back();
  return Kept(ends_[slot], object->GetName(), false, [object] { return ObjectLabel(object); });
}

std::string_view TraceObserver::BehaviorWithId(int id) {
  if (id == 0) return "";
  // A line comes from the instance being called, almost always: no search.
  if (const TQBehavior* current = context_.GetCurrentBehavior();
      current && current->GetID() == id) {
    return Label(current);
  }
  for (TQBehavior* b : context_.GetBehaviors()) {
    if (b->GetID() == id) return Label(b);
  }
  Numbered(id, scratch_);
  return scratch_;
}

void TraceObserver::OnConsoleLine(const TQConsoleLine& line) {
  record_.console.push_back(line);
  if (writer_.Silent()) return;
  writer_.Event(
      frame_ ? frame_ : line.frame, BehaviorWithId(line.behaviorId), "console",
      [&](TraceText& tail) { tail.Quoted(line.text); },
      [&](json& fields) { fields["text"] = line.text; });
}

void TraceObserver::OnResult(TQBehavior* behavior, int result) {
  record_.results.emplace_back(behavior, result);
  const size_t slot = InstanceSlot(behavior);
  ResultShown& shown = results_[slot];
  const bool known = shown.known;
  const int previous = shown.result;
  shown = {true, result};
  const bool isError = result != BR_DONE && result != BR_AGAIN;
  if (isError || !known || previous != result) {
    const std::string text = ResultText(result);
    writer_.Event(
        frame_, Label(instances_[slot], behavior), "result", [&](TraceText& tail) { tail << text; },
        [&](json& line) {
          line["result"] = result;
          line["name"] = text;
        });
  }
}

void TraceObserver::OnException(TQBehavior* behavior, const char* what) {
  const std::string text = what ? what : "";
  record_.exceptions.push_back({behavior, text});
  writer_.Event(
      frame_, Label(behavior), "exception", [&](TraceText& tail) { tail.Quoted(text); },
      [&](json& line) { line["text"] = text; });
}
