// The expectation kinds (see expectations.h), and reading an expectation
// item: its keyword picks the table entry, whose read fills the rest.
//
// Each kind's functions sit together: read, bind, holds, show. Values in
// failure texts are quoted, so that an empty or space-led text shows.
#include "player/run/expectations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <set>

#include "player/output/trace.h"
#include "player/run/lookup.h"
#include "player/scenario/reader_parts.h"
#include "player/scenario/scenario_error.h"
#include "player/scenario/yaml_fields.h"

namespace {

// Every resolution failure that needs a scenario position goes out as a ScenarioError with the
// item's line; callers such as BindValue rely on it not returning.
[[noreturn]] void FailAt(int line, const std::string& message) {
  throw ScenarioError(line, message);
}

// Quotes each name before joining, so a name that holds a comma or starts with a space can still
// be told apart; no names gives "[]".
std::string JoinNames(const std::vector<std::string>& names) {
  std::string text = "[";
  for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + Quote(names[i]);
  return text + "]";
}

// Adds a plain "s" unless the count is exactly 1: 0 gives "0 times", 1 gives "1 time". Pass only
// words that form their plural that way.
std::string Plural(long long count, const std::string& what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// A count, when the item gives one: `count: N`, 0 or more.
void ReadWantedCount(const Fields& fields, Expectation& e) {
  // hasCount is set apart from count because `count: 0` is a real demand, that nothing matches,
  // and must not be mistaken for an item without a count.
  fields.Read("count", [&](const YamlNode& n) {
    e.count = Integer(n, "a count", 0, INT32_MAX);
    e.hasCount = true;
  });
}

// The key of {instance: ...}, read into e.instance.
auto InstanceKey(Expectation& e) {
  // The returned function keeps a reference to e, so it must be used while that Expectation is
  // alive, as the SingleEntryParts calls below do within one read.
  return [&e](const YamlNode& key) { e.instance = Scalar(key, "an instance name"); };
}

// Shared by the kinds that need just the instance. Going through Subject lets it serve both items
// that fill e.instance and `output`, whose instance sits in e.ref.
void BindInstance(const Expectation& e, const CheckScope& s, Bound& b) {
  b.behavior = s.names.Instance(Subject(e), e.line);
}

// Fills the bind slot for a kind with no instance, so that its table entry has a function there
// like the others.
void BindNothing(const Expectation& /*e*/, const CheckScope& /*s*/, Bound& /*b*/) {}

// --- pins: fired, not_fired, activated, fired_in_order ----------------------

// "a.Out", or for fired {output: a.Out, count: N}.
void ReadPin(const YamlNode& body, const std::string& word, Expectation& e,
             ErrorCollector& errors) {
  // Only fired has the map form. For not_fired and activated even a map goes to Member as it is,
  // so these two kinds never get a count from here.
  if (!body.IsMap() || e.kind != ExpectKind::Fired) {
    e.ref = Member(body, "an output or input");
    return;
  }
  const Fields fields = CheckKeys(body, {"output", "count"}, "fired", errors);
  // The keyword is put into the description of the expected form, so the error text shows the item
  // as the writer would have to type it.
  fields.Need("output", word + " {output: instance.Name, count: N}",
              [&](const YamlNode& n) { e.ref = Member(n, "an output"); });
  ReadWantedCount(fields, e);
}

// Turns the names into a behavior and an index once, so that TimesSeen can compare plain pointers
// and numbers. activated looks among the inputs, the other two kinds among the outputs.
void BindPin(const Expectation& e, const CheckScope& s, Bound& b) {
  b.behavior = s.names.Instance(e.ref.instance, e.line);
  b.index = e.kind == ExpectKind::Activated ? s.names.InputIndex(b.behavior, e.ref, e.line)
                                            : s.names.OutputIndex(b.behavior, e.ref, e.line);
}

// Counts each record of the pin, so a pin that fired three times in the frame gives 3. It reads
// b.behavior and b.index, which the kind's bind must have set first; the written kinds use it too.
long long TimesSeen(const std::vector<FrameRecord::Pin>& pins, const Bound& b) {
  return std::count_if(pins.begin(), pins.end(), [&](const FrameRecord::Pin& p) {
    return p.behavior == b.behavior && p.index == b.index;
  });
}

// An input can be activated by a link or by the host, and the record keeps the two in separate
// lists. Their sum makes activated hold whichever way the activation came.
long long PinTimes(const Expectation& e, const CheckScope& s, const Bound& b) {
  if (e.kind == ExpectKind::Activated) {
    return TimesSeen(s.record.activatedByLink, b) + TimesSeen(s.record.activatedByHost, b);
  }
  return TimesSeen(s.record.fired, b);
}

// With a count the number must be exact: `count: 2` fails on 1 and on 3. Without one, fired and
// activated need at least one time and not_fired needs none.
bool HoldsPin(const Expectation& e, const CheckScope& s, const Bound& b) {
  const long long times = PinTimes(e, s, b);
  if (e.hasCount) return times == e.count;
  return (times > 0) == (e.kind != ExpectKind::NotFired);
}

// Looks the pin up on the same side as BindPin did, since an index means nothing without knowing
// whether it counts inputs or outputs. A missing pin or name leaves the index to label it.
std::string PinLabel(const Expectation& e, const Bound& b) {
  TQBehaviorIO* pin = e.kind == ExpectKind::Activated ? b.behavior->GetInput(b.index)
                                                      : b.behavior->GetOutput(b.index);
  return Quote(Label(pin ? pin->GetName() : nullptr, b.index));
}

Shown ShowPin(const Expectation& e, const CheckScope& s, const Bound& b) {
  const long long times = PinTimes(e, s, b);
  const std::string name = PinLabel(e, b);
  // The word "fired" can be fixed here because ReadPin reads a count for the fired kind alone.
  if (e.hasCount) return {"fired " + name + " " + Plural(e.count, "time"), Plural(times, "time")};
  if (e.kind == ExpectKind::Activated) {
    return {"activated " + name, times > 0 ? "activated" : "not activated"};
  }
  return {(e.kind == ExpectKind::Fired ? "fired " : "not fired ") + name,
          times > 0 ? "fired" : "not fired"};
}

// [a.Out, b.Out, a.Out]: the outputs named fire in exactly this order in the
// frame, as often as listed; outputs not named are not looked at.
void ReadPinList(const YamlNode& body, const std::string& word, Expectation& e,
                 ErrorCollector& errors) {
  // The list is checked first, then each item is read on its own and appended, so e.refs keeps the
  // written order and its repeats, both of which HoldsPinList depends on.
  RequireList(body, word + " (a list of instance.Output)");
  EachItem(body, errors,
           [&](const YamlNode& item) { e.refs.push_back(Member(item, "an output")); });
}

// Adds one pin for each reference, in the same order and with repeats kept; b.pins is both the
// wanted sequence and the set of names that Named looks in.
void BindPinList(const Expectation& e, const CheckScope& s, Bound& b) {
  for (const MemberRef& ref : e.refs) {
    TQBehavior* behavior = s.names.Instance(ref.instance, e.line);
    b.pins.emplace_back(behavior, s.names.OutputIndex(behavior, ref, e.line));
  }
}

// Decides whether a fired output takes part in the comparison at all. HoldsPinList and ShowPinList
// both use it, so the failure text lists just the outputs that were judged.
bool Named(const Bound& b, const FrameRecord::Pin& p) {
  return std::find(b.pins.begin(), b.pins.end(), std::make_pair(p.behavior, p.index)) !=
         b.pins.end();
}

// Walks the fired outputs with one position in the wanted list. For [a.Out, b.Out, a.Out] and the
// firings a, b, c, a, the c is skipped and next goes 1, 2, 3, so it holds. One more a would find
// next already at 3 and fail.
bool HoldsPinList(const Expectation& /*e*/, const CheckScope& s, const Bound& b) {
  size_t next = 0;
  for (const FrameRecord::Pin& p : s.record.fired) {
    if (!Named(b, p)) continue;
    // The size test must come first: once the whole list is matched, b.pins[next] would read past
    // its end.
    if (next == b.pins.size() || b.pins[next] != std::make_pair(p.behavior, p.index)) return false;
    ++next;
  }
  // Firings that stop early are caught here: a, b against [a, b, a] leaves next at 2 of 3.
  return next == b.pins.size();
}

// Names the behavior as well as the pin, because one list can mix outputs of several instances.
std::string OutputText(TQBehavior* behavior, int index) {
  TQBehaviorIO* pin = behavior->GetOutput(index);
  return ObjectLabel(behavior) + "." + Label(pin ? pin->GetName() : nullptr, index);
}

// The wanted side is built from the bound pins, not from the scenario's text, so both lists use
// the same labels and can be compared by eye.
Shown ShowPinList(const Expectation& /*e*/, const CheckScope& s, const Bound& b) {
  std::vector<std::string> want, came;
  for (const auto& [behavior, index] : b.pins) want.push_back(OutputText(behavior, index));
  for (const FrameRecord::Pin& p : s.record.fired) {
    if (Named(b, p)) came.push_back(OutputText(p.behavior, p.index));
  }
  return {"fired in order " + JoinNames(want), came.empty() ? "none fired" : JoinNames(came)};
}

// --- value ------------------------------------------------------------------

// {instance.Name: text}, for value, output and parameter_type.
void ReadMemberText(const YamlNode& body, const std::string& word, Expectation& e,
                    ErrorCollector& errors) {
  SingleEntryParts(
      body, word + " {instance.Name: text}", errors,
      [&](const YamlNode& key) {
        e.ref = Member(key, "a parameter or pin");
        // A pin's name is what `output` checks, so the pin itself has to be given by position.
        // `a.#0: Done` is accepted, while `a.Done: Done` is refused.
        if (e.kind == ExpectKind::Output && !e.ref.name.empty()) {
          Fail(key, "expected an output by index (instance.#N) for output");
        }
      },
      [&](const YamlNode& value) { e.text = ValueText(value, "a value text"); });
}

// These types are compared number by number with a tolerance and may hold NaN or infinity in the
// expected text. Types not listed are compared through their text form in HoldsValue.
bool IsFloatType(TQGUID type) {
  return type == PTYPE_FLOAT || type == PTYPE_ANGLE || type == PTYPE_VECTOR ||
         type == PTYPE_2DVECTOR;
}

// Copies the bytes rather than casting the pointer, since a byte buffer need not be aligned for
// float. Bytes beyond the last whole float are dropped: 10 bytes give 2 values. No copy is made
// for an empty vector, whose data pointer may be null.
std::vector<float> Floats(const void* data, size_t size) {
  std::vector<float> values(size / sizeof(float));
  if (!values.empty()) std::memcpy(values.data(), data, values.size() * sizeof(float));
  return values;
}

// The tolerance is 1e-4 up to a magnitude of 1 and grows with the larger value above that. Around
// 1000 it is 0.1, so 1000 and 1000.05 are equal; around 0 it is 0.0001, so 0 and 0.001 are not.
bool NearlyEqual(float a, float b) {
  // NaN never equals itself in a float comparison, so an expected NaN needs this case to match a
  // NaN that came.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // Infinities must be settled before the tolerance is worked out. With one infinite side both the
  // difference and the tolerance would be infinite, and infinity would then pass as equal to 5.
  if (std::isinf(a) || std::isinf(b)) return a == b;
  return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
}

// NaN and the infinities as a value text may write them ("nan", ".nan",
// "inf", "-.inf"...), which a float's own text form does not take.
std::optional<float> NonFinite(std::string text) {
  // Text of spaces only is emptied by this line, as the search gives npos; the next one then works
  // out npos + 1 as 0 and erases nothing more.
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  // The sign is noted before it is cut off, then one leading dot goes, then case is folded. "
  // -.Inf " becomes "-.Inf", ".Inf", "Inf", "inf" and gives minus infinity.
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.erase(0, 1);
  if (!text.empty() && text[0] == '.') text.erase(0, 1);
  // The character is taken as unsigned char because tolower is undefined for negative values,
  // which a plain char can hold for non-ASCII text.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The sign plays no part here: "-nan" gives the same NaN as "nan", which suffices as NearlyEqual
  // does not look at a NaN's sign.
  if (text == "nan") return std::numeric_limits<float>::quiet_NaN();
  if (text == "inf" || text == "infinity") {
    return negative ? -std::numeric_limits<float>::infinity()
                    : std::numeric_limits<float>::infinity();
  }
  return std::nullopt;
}

// A float value's text with NaN or an infinity in it, component by
// component; false when it names none (the type's text form reads it then).
bool ReadNonFiniteFloats(const std::string& text, size_t count, std::vector<uint8_t>& out) {
  // Splits at commas, starting with one empty part, so there is always one part more than there
  // are commas. "1, nan, -inf" gives "1", " nan" and " -inf", and with a count of 3 ends as the
  // twelve bytes of 1, NaN and minus infinity.
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == ',') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  if (std::none_of(parts.begin(), parts.end(), [](const std::string& p) { return NonFinite(p); })) {
    return false;
  }
  // A wrong number of components also answers false, with out untouched, so BindValue hands the
  // text to TextToValue, which then accepts it or supplies the error.
  if (parts.size() != count) return false;
  std::vector<float> values;
  for (const std::string& part : parts) {
    if (auto special = NonFinite(part)) {
      values.push_back(*special);
      continue;
    }
    char* end = nullptr;
    const float v = std::strtof(part.c_str(), &end);
    // strtof leaves end at the start when it finds no number, and otherwise at the first character
    // it did not use. Only spaces may follow, so "1 " is read but "1x" makes the whole text fail.
    if (end == part.c_str() || std::string_view(end).find_first_not_of(' ') != std::string::npos) {
      return false;
    }
    values.push_back(v);
  }
  // out is written only once each component has been read, so a false answer never leaves half a
  // value in it.
  out.resize(values.size() * sizeof(float));
  std::memcpy(out.data(), values.data(), out.size());
  return true;
}

// Turns the expected text into the parameter's own bytes before any comparison, so a text the type
// can't take is reported at the item's line and not as a mismatch. HoldsValue and ShowValue both
// work from b.want.
void BindValue(const Expectation& e, const CheckScope& s, Bound& b) {
  b.behavior = s.names.Instance(e.ref.instance, e.line);
  b.parameter = s.names.Parameter(b.behavior, e.ref, e.line);
  const TQGUID type = b.parameter->GetGUID();
  TQParameterManager& types = *s.context.GetParameterManager();
  if (IsFloatType(type)) {
    // The component count comes from the parameter's size at 4 bytes each: 12 bytes make 3. A size
    // under 4 still counts as one component.
    const size_t count = std::max<size_t>(1, static_cast<size_t>(b.parameter->GetDataSize()) / 4);
    // This has to come before TextToValue, whose float form does not take NaN or infinity. When it
    // succeeds b.want is already complete.
    if (ReadNonFiniteFloats(e.text, count, b.want)) return;
  }
  std::string error;
  if (!types.TextToValue(type, e.text.c_str(), b.want, error)) {
    FailAt(e.line, "bad expected value " + QuotedText(e.text) + " for " + ShownText(e.ref.Text()) +
                       " (" + types.TypeName(type) + "): " + error);
  }
}

// Reads the parameter as it stands at the time of the call, not from the frame record, so it must
// run before later frames change the value.
bool HoldsValue(const Expectation& /*e*/, const CheckScope& s, const Bound& b) {
  TQParameter* p = b.parameter;
  if (!IsFloatType(p->GetGUID())) {
    TQParameterManager& types = *s.context.GetParameterManager();
    // The wanted bytes are turned back into text by the same type, so the comparison is between
    // two texts in that type's form and not with the scenario's own wording.
    return p->GetValueText() ==
           types.ValueToText(p->GetGUID(), b.want.data(), static_cast<int>(b.want.size()));
  }
  // The size is clamped at 0 because a negative int cast to size_t would ask for an enormous
  // buffer.
  std::vector<uint8_t> data(static_cast<size_t>(std::max(0, p->GetDataSize())));
  if (!data.empty()) p->GetValue(data.data());
  const auto a = Floats(b.want.data(), b.want.size());
  const auto c = Floats(data.data(), data.size());
  // The loop below indexes both lists by a's length, so different lengths must be refused first.
  if (a.size() != c.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!NearlyEqual(a[i], c[i])) return false;
  }
  return true;
}

// Shows the wanted value in the type's text form, not as the scenario wrote it, so that it reads
// in the same style as the value that came.
Shown ShowValue(const Expectation& e, const CheckScope& s, const Bound& b) {
  TQParameterManager& types = *s.context.GetParameterManager();
  const std::string want =
      types.ValueToText(b.parameter->GetGUID(), b.want.data(), static_cast<int>(b.want.size()));
  return {e.ref.Text() + " = " + Quote(want), Quote(b.parameter->GetValueText())};
}

// --- message, no_message, messages ------------------------------------------

// "Type", or {type, to, from}; the type may be left out where any will do.
MessagePattern ReadPattern(const YamlNode& body, bool typeRequired, const Fields* fields) {
  MessagePattern m;
  // A lone text is the type, with neither end restricted. This form needs no fields, which is why
  // callers may pass null for it.
  if (body.IsScalar()) {
    m.type = body.Scalar();
    return m;
  }
  // Null fields with a body that is not a scalar means some other shape, such as a list inside a
  // list. Fail does not return, so the dereference below is reached only with fields.
  if (!fields) Fail(body, "expected a message type or {type, to, from}");
  const Fields& f = *fields;
  // When the type is required, Need is called even if the key is absent, so that it reports the
  // gap. Otherwise a missing type widens the pattern: `no_message: {to: Door}` forbids messages of
  // any type to Door.
  if (f["type"] || typeRequired) {
    f.Need("type", "the message's type",
           [&](const YamlNode& n) { m.type = Scalar(n, "a message type name"); });
  } else {
    m.hasType = false;
  }
  f.Read("to", [&](const YamlNode& n) { m.to = Scalar(n, "a receiver name"); });
  f.Read("from", [&](const YamlNode& n) { m.from = Scalar(n, "a sender name"); });
  return m;
}

void ReadMessage(const YamlNode& body, const std::string& /*word*/, Expectation& e,
                 ErrorCollector& errors) {
  const bool positive = e.kind == ExpectKind::Message;
  // `no_message:` with nothing after it forbids every message in the frame. The positive kind
  // falls through instead, so that an empty `message:` is reported by the checks below.
  if (body.IsNull() && !positive) {
    e.message.hasType = false;
    return;
  }
  if (body.IsScalar()) {
    e.message = ReadPattern(body, positive, nullptr);
    return;
  }
  RequireMap(body, "a message {type, to, from" + std::string(positive ? ", count}" : "}"));
  // count is a known key for message alone, so with no_message CheckKeys sees it as a key outside
  // its list.
  const Fields fields = CheckKeys(body,
                                  positive ? std::vector<std::string>{"type", "to", "from", "count"}
                                           : std::vector<std::string>{"type", "to", "from"},
                                  "a message", errors);
  e.message = ReadPattern(body, positive, &fields);
  ReadWantedCount(fields, e);
}

void ReadMessageList(const YamlNode& body, const std::string& word, Expectation& e,
                     ErrorCollector& errors) {
  RequireList(body, word + " (the frame's messages in order)");
  // The type is required for each item, whether a lone text or a map, and count is not among the
  // keys, since a repeated message is simply listed again.
  EachItem(body, errors, [&](const YamlNode& item) {
    if (item.IsMap()) {
      const Fields fields = CheckKeys(item, {"type", "to", "from"}, "a message", errors);
      e.messages.push_back(ReadPattern(item, true, &fields));
    } else {
      e.messages.push_back(ReadPattern(item, true, nullptr));
    }
  });
}

BoundEnds BindEnds(const MessagePattern& m, const CheckScope& s, int line) {
  BoundEnds ends;
  bool gone = false;
  if (m.to) ends.to = s.names.ObjectOrGone(*m.to, line, gone);
  // The answer for the receiver is stored before the sender's lookup, because that lookup gets the
  // same flag and may overwrite it. The two are joined below, so either end being gone marks the
  // pattern.
  ends.gone = gone;
  if (m.from) ends.from = s.names.ObjectOrGone(*m.from, line, gone);
  ends.gone = ends.gone || gone;
  return ends;
}

// Keeps b.ends in step with the patterns: one entry for each item of messages, and exactly one for
// the single kinds. HoldsMessageList indexes it by position and MessageTimes reads entry 0.
void BindMessage(const Expectation& e, const CheckScope& s, Bound& b) {
  if (e.kind == ExpectKind::Messages) {
    for (const MessagePattern& m : e.messages) b.ends.push_back(BindEnds(m, s, e.line));
  } else {
    b.ends.push_back(BindEnds(e.message, s, e.line));
  }
}

// A type without a registered name is shown as its number, such as "#12". Matches compares against
// this same text, so a pattern may name such a type as "#12".
std::string MessageTypeName(TQContext& context, int type) {
  const char* name = context.GetMessageManager()->GetMessageTypeName(type);
  return name ? name : "#" + std::to_string(type);
}

bool Matches(const TQMessage& m, const MessagePattern& want, const BoundEnds& ends,
             TQContext& context) {
  // An end that is gone must stop the match here, since below a null end means that any object
  // will do. As a result message fails for a destroyed receiver, while no_message holds.
  if (ends.gone) return false;
  return (!want.hasType || MessageTypeName(context, m.type) == want.type) &&
         (!ends.to || m.receiver == ends.to) && (!ends.from || m.sender == ends.from);
}

long long MessageTimes(const Expectation& e, const CheckScope& s, const Bound& b) {
  return std::count_if(s.record.messages.begin(), s.record.messages.end(), [&](const TQMessage& m) {
    return Matches(m, e.message, b.ends[0], s.context);
  });
}

// A count must be met exactly and decides alone. Without it message needs at least one match and
// no_message none.
bool HoldsMessage(const Expectation& e, const CheckScope& s, const Bound& b) {
  const long long times = MessageTimes(e, s, b);
  if (e.hasCount) return times == e.count;
  return (times > 0) == (e.kind == ExpectKind::Message);
}

// Compares the frame's whole message list, position by position. Unlike fired_in_order it skips
// nothing, so one extra message of any type makes it fail.
bool HoldsMessageList(const Expectation& e, const CheckScope& s, const Bound& b) {
  const auto& sent = s.record.messages;
  if (sent.size() != e.messages.size()) return false;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (!Matches(sent[i], e.messages[i], b.ends[i], s.context)) return false;
  }
  return true;
}

// Gives one pattern as text, such as a quoted type followed by "to Door from Key", with "any"
// where the type was left out.
std::string PatternText(const MessagePattern& m) {
  std::string text = m.hasType ? Quote(m.type) : "any";
  if (m.to) text += " to " + *m.to;
  if (m.from) text += " from " + *m.from;
  return text;
}

// Lists all of the frame's messages, not just those that match, so that a near miss, such as the
// right type sent to the wrong object, can be seen in the failure.
std::string SentMessages(const CheckScope& s) {
  std::vector<std::string> seen;
  for (const TQMessage& m : s.record.messages) {
    seen.push_back(MessageTypeName(s.context, m.type) + " to " + ObjectLabel(m.receiver) +
                   " from " + ObjectLabel(m.sender));
  }
  return seen.empty() ? "no messages" : JoinNames(seen);
}

Shown ShowMessage(const Expectation& e, const CheckScope& s, const Bound& b) {
  std::string expected = e.kind == ExpectKind::Message ? "message" : "no message";
  if (e.message.hasType) expected += " " + Quote(e.message.type);
  if (e.message.to) expected += " to " + *e.message.to;
  if (e.message.from) expected += " from " + *e.message.from;
  // Explains why a message that seems right did not count: the receiver or sender it names no
  // longer exists, so Matches refused it.
  if (b.ends[0].gone) expected += " (destroyed)";
  if (e.hasCount) expected += ", " + Plural(e.count, "time");
  return {expected, SentMessages(s)};
}

Shown ShowMessageList(const Expectation& e, const CheckScope& s, const Bound& /*b*/) {
  std::string expected = "messages [";
  for (size_t i = 0; i < e.messages.size(); ++i) {
    expected += (i ? ", " : "") + PatternText(e.messages[i]);
  }
  return {expected + "]", SentMessages(s)};
}

// --- console, no_console ----------------------------------------------------

void ReadConsole(const YamlNode& body, const std::string& /*word*/, Expectation& e,
                 ErrorCollector& errors) {
  const bool positive = e.kind == ExpectKind::Console;
  // `no_console:` with nothing after it forbids any line at all, from any writer. An empty
  // `console:` goes on to the map branch and is refused there.
  if (body.IsNull() && !positive) {
    e.hasText = false;
  } else if (body.IsScalar()) {
    e.text = body.Scalar();
  } else {
    RequireMap(body, "a console line {text, instance" + std::string(positive ? ", count}" : "}"));
    const Fields fields = CheckKeys(body,
                                    positive ? std::vector<std::string>{"text", "instance", "count"}
                                             : std::vector<std::string>{"text", "instance"},
                                    "a console line", errors);
    // console must say what it looks for: a text, a count or both. {instance: a, count: 2} counts
    // any two lines from a, while {instance: a} alone makes Need report the missing text.
    // no_console may leave the text out freely.
    if (fields["text"] || (positive && !fields["count"])) {
      fields.Need("text", "the console line's text",
                  [&](const YamlNode& n) { e.text = Scalar(n, "a console text"); });
    } else {
      e.hasText = false;
    }
    fields.Read("instance", [&](const YamlNode& n) { e.instance = Scalar(n, "an instance name"); });
    ReadWantedCount(fields, e);
  }
}

void BindConsole(const Expectation& e, const CheckScope& s, Bound& b) {
  // Without an instance b.behavior stays unset, and FromWriter then takes lines from every writer.
  if (!e.instance.empty()) b.behavior = s.names.Instance(e.instance, e.line);
}

// Console lines carry the writer's id rather than a pointer, so the comparison goes by GetID.
bool FromWriter(const TQConsoleLine& line, const Bound& b) {
  return !b.behavior || line.behaviorId == b.behavior->GetID();
}

long long ConsoleTimes(const Expectation& e, const CheckScope& s, const Bound& b) {
  return std::count_if(s.record.console.begin(), s.record.console.end(),
                       [&](const TQConsoleLine& line) {
                         // The line must equal the expected text as a whole; part of a line is not
                         // enough, unlike the text of an exception.
                         return FromWriter(line, b) && (!e.hasText || line.text == e.text);
                       });
}

// `console: {text: x, count: 0}` holds when x was not written, because a count is compared before
// the kind is looked at.
bool HoldsConsole(const Expectation& e, const CheckScope& s, const Bound& b) {
  const long long times = ConsoleTimes(e, s, b);
  if (e.hasCount) return times == e.count;
  return (times > 0) == (e.kind == ExpectKind::Console);
}

// The lines shown are the named instance's only, when one is named.
Shown ShowConsole(const Expectation& e, const CheckScope& s, const Bound& b) {
  Shown shown;
  shown.expected = e.kind == ExpectKind::Console ? "console line" : "no console line";
  if (e.hasText) shown.expected += " " + Quote(e.text);
  if (!e.instance.empty()) shown.expected += " from " + e.instance;
  if (e.hasCount) shown.expected += ", " + Plural(e.count, "time");
  std::vector<std::string> seen;
  for (const TQConsoleLine& line : s.record.console) {
    // Filters by writer but not by text, so a line that differs only in its wording shows up next
    // to the expected one.
    if (FromWriter(line, b)) seen.push_back(line.text);
  }
  shown.came = seen.empty() ? "no console lines" : JoinNames(seen);
  if (!e.instance.empty()) shown.came += " from " + e.instance;
  return shown;
}

// --- result, ran, not_run, exception ----------------------------------------

// {instance: text}, for result and exception.
void ReadInstanceText(const YamlNode& body, const std::string& word, Expectation& e,
                      ErrorCollector& errors) {
  SingleEntryParts(
      body, word + " {instance: text}", errors, InstanceKey(e), [&](const YamlNode& value) {
        e.text = Scalar(value, word == "result" ? "a behavior result" : "an exception text");
        // The text is parsed here only to refuse it early, at its own line. HoldsResult and
        // ShowResult parse it again and dereference the answer unchecked, relying on this test.
        if (e.kind == ExpectKind::Result && !ParseResult(e.text)) {
          Fail(value,
               "expected a behavior result (BR_DONE, BR_AGAIN, BR_GENERIC_ERROR, "
               "BR_OWNER_ERROR or a number), got " +
                   QuotedText(e.text));
        }
      });
}

void ReadInstance(const YamlNode& body, const std::string& /*word*/, Expectation& e,
                  ErrorCollector& /*errors*/) {
  e.instance = Scalar(body, "an instance name");
}

bool HoldsResult(const Expectation& e, const CheckScope& s, const Bound& b) {
  // Ran is asked first, so a behavior that did not run fails the check without its last result
  // being read. For one that ran several times the last result is the one that counts.
  return s.record.Ran(b.behavior) && s.record.LastResult(b.behavior) == *ParseResult(e.text);
}

Shown ShowResult(const Expectation& e, const CheckScope& s, const Bound& b) {
  return {"result " + ResultText(*ParseResult(e.text)),
          s.record.Ran(b.behavior) ? "result " + ResultText(s.record.LastResult(b.behavior))
                                   : "not run"};
}

bool HoldsRan(const Expectation& e, const CheckScope& s, const Bound& b) {
  // One comparison serves both kinds: the two sides agree when it ran and ran was expected, or
  // when it did not and not_run was.
  return s.record.Ran(b.behavior) == (e.kind == ExpectKind::Ran);
}

Shown ShowRan(const Expectation& e, const CheckScope& s, const Bound& b) {
  return {e.kind == ExpectKind::Ran ? "ran" : "not run",
          s.record.Ran(b.behavior) ? "ran" : "not run"};
}

bool HoldsException(const Expectation& e, const CheckScope& s, const Bound& b) {
  return std::any_of(s.record.exceptions.begin(), s.record.exceptions.end(),
                     [&](const FrameRecord::Exception& x) {
                       // A part of the exception's text is enough, so a scenario can leave out
                       // details that vary. An empty expected text matches any exception of that
                       // instance.
                       return x.behavior == b.behavior && x.text.find(e.text) != std::string::npos;
                     });
}

Shown ShowException(const Expectation& e, const CheckScope& s, const Bound& b) {
  Shown shown{"exception " + Quote(e.text), "no exception"};
  for (const auto& x : s.record.exceptions) {
    // Each later exception replaces the earlier one, so the last of the instance's exceptions is
    // shown, even if several were recorded.
    if (x.behavior == b.behavior) shown.came = "exception " + Quote(x.text);
  }
  return shown;
}

// --- written, not_written, input_active, input_cleared -----------------------

void ReadMember(const YamlNode& body, const std::string& /*word*/, Expectation& e,
                ErrorCollector& /*errors*/) {
  // The kind changes only the wording of the error here. Whether the name exists on that side is
  // found out later, in BindInput or BindWritten.
  const bool input = e.kind == ExpectKind::InputActive || e.kind == ExpectKind::InputCleared;
  e.ref = Member(body, input ? "an input" : "an output parameter");
}

// The index is among the output parameters, the same numbering TimesSeen compares with the
// record's written list.
void BindWritten(const Expectation& e, const CheckScope& s, Bound& b) {
  b.behavior = s.names.Instance(e.ref.instance, e.line);
  b.index = s.names.OutputParameterIndex(b.behavior, e.ref, e.line);
}

bool HoldsWritten(const Expectation& e, const CheckScope& s, const Bound& b) {
  // Any number of writes satisfies written; ShowWritten gives the number only as information.
  return (TimesSeen(s.record.written, b) > 0) == (e.kind == ExpectKind::Written);
}

std::string ParameterLabel(const Bound& b) {
  TQParameterOut* p = b.behavior->GetOutputParameter(b.index);
  return Quote(Label(p ? p->GetName() : nullptr, b.index));
}

Shown ShowWritten(const Expectation& e, const CheckScope& s, const Bound& b) {
  const long long times = TimesSeen(s.record.written, b);
  return {(e.kind == ExpectKind::Written ? "written " : "not written ") + ParameterLabel(b),
          times > 0 ? "written " + Plural(times, "time") : "not written"};
}

void BindInput(const Expectation& e, const CheckScope& s, Bound& b) {
  b.behavior = s.names.Instance(e.ref.instance, e.line);
  b.index = s.names.InputIndex(b.behavior, e.ref, e.line);
}

// The input as the frame left it.
bool HoldsInput(const Expectation& e, const CheckScope& /*s*/, const Bound& b) {
  // Asks the behavior itself and not the frame record, so it must run before a later frame changes
  // the input. The != 0 makes the answer a bool, so that it can be compared with the expected
  // state.
  return (b.behavior->IsInputActive(b.index) != 0) == (e.kind == ExpectKind::InputActive);
}

Shown ShowInput(const Expectation& e, const CheckScope& /*s*/, const Bound& b) {
  TQBehaviorIO* pin = b.behavior->GetInput(b.index);
  const std::string name = Quote(Label(pin ? pin->GetName() : nullptr, b.index));
  return {name + (e.kind == ExpectKind::InputActive ? " still active" : " cleared"),
          b.behavior->IsInputActive(b.index) ? "active" : "cleared"};
}

// --- layout: outputs, inputs, output, input_parameters, counts, types -------

void ReadNameList(const YamlNode& body, const std::string& word, Expectation& e,
                  ErrorCollector& errors) {
  SingleEntryParts(
      body, word + " {instance: [names]}", errors, InstanceKey(e), [&](const YamlNode& value) {
        // An empty list is taken as it is, without calling Names: `outputs: {a: []}` expects a to
        // have no outputs.
        e.names = value.IsSequence() && value.size() == 0 ? std::vector<std::string>{}
                                                          : Names(value, "a list of names", errors);
      });
}

// Collects the labels in index order for the side the kind names; anything but outputs and inputs
// means input parameters. A new kind that uses this needs its own branch.
std::vector<std::string> MemberNames(const Expectation& e, TQBehavior* b) {
  std::vector<std::string> names;
  if (e.kind == ExpectKind::Outputs) {
    for (int i = 0; i < b->GetOutputCount(); ++i)
      names.push_back(Label(b->GetOutput(i)->GetName(), i));
  } else if (e.kind == ExpectKind::Inputs) {
    for (int i = 0; i < b->GetInputCount(); ++i)
      names.push_back(Label(b->GetInput(i)->GetName(), i));
  } else {
    for (int i = 0; i < b->GetInputParameterCount(); ++i) {
      names.push_back(Label(b->GetInputParameter(i)->GetName(), i));
    }
  }
  return names;
}

bool HoldsNameList(const Expectation& e, const CheckScope& /*s*/, const Bound& b) {
  // The lists must agree in length, order and spelling, so a member that was added, moved or
  // renamed is noticed.
  return MemberNames(e, b.behavior) == e.names;
}

Shown ShowNameList(const Expectation& e, const CheckScope& /*s*/, const Bound& b) {
  return {JoinNames(e.names), JoinNames(MemberNames(e, b.behavior))};
}

bool HoldsOutputName(const Expectation& e, const CheckScope& /*s*/, const Bound& b) {
  // The index comes straight from the scenario and is not checked at bind time, so a missing pin
  // is an ordinary failure here. The name is tested for null because a string can't be compared
  // with a null pointer.
  TQBehaviorIO* pin = b.behavior->GetOutput(e.ref.index);
  return pin && pin->GetName() && e.text == pin->GetName();
}

Shown ShowOutputName(const Expectation& e, const CheckScope& /*s*/, const Bound& b) {
  TQBehaviorIO* pin = b.behavior->GetOutput(e.ref.index);
  // Tells a wrong name from a missing pin: asking for #5 where there are three gives "no output #5
  // (3 outputs)".
  return {"output #" + std::to_string(e.ref.index) + " named " + Quote(e.text),
          pin ? "named " + Quote(Label(pin->GetName(), e.ref.index))
              : "no output #" + std::to_string(e.ref.index) + " (" +
                    Plural(b.behavior->GetOutputCount(), "output") + ")"};
}

void ReadCount(const YamlNode& body, const std::string& word, Expectation& e,
               ErrorCollector& errors) {
  SingleEntryParts(
      body, word + " {instance: count}", errors, InstanceKey(e),
      [&](const YamlNode& value) { e.count = Integer(value, "a count", 0, INT32_MAX); });
}

// The last branch takes every remaining kind as the local parameter count, so another count kind
// would need a branch before it.
int MemberCount(const Expectation& e, TQBehavior* b) {
  return e.kind == ExpectKind::InputParameterCount    ? b->GetInputParameterCount()
         : e.kind == ExpectKind::OutputParameterCount ? b->GetOutputParameterCount()
                                                      : b->GetLocalParameterCount();
}

bool HoldsCount(const Expectation& e, const CheckScope& /*s*/, const Bound& b) {
  return MemberCount(e, b.behavior) == e.count;
}

Shown ShowCount(const Expectation& e, const CheckScope& /*s*/, const Bound& b) {
  return {std::to_string(e.count), std::to_string(MemberCount(e, b.behavior))};
}

// The type's name is resolved at bind time, so an unknown one is reported at the item's line and
// HoldsType has only two GUIDs to compare.
void BindType(const Expectation& e, const CheckScope& s, Bound& b) {
  b.behavior = s.names.Instance(e.ref.instance, e.line);
  b.parameter = s.names.Parameter(b.behavior, e.ref, e.line);
  b.type = s.names.Type(e.text, e.line);
}

bool HoldsType(const Expectation& /*e*/, const CheckScope& /*s*/, const Bound& b) {
  return b.parameter->GetGUID() == b.type;
}

Shown ShowType(const Expectation& /*e*/, const CheckScope& s, const Bound& b) {
  TQParameterManager& types = *s.context.GetParameterManager();
  return {"type " + types.TypeName(b.type), "type " + types.TypeName(b.parameter->GetGUID())};
}

// --- scratch_out ------------------------------------------------------------

void ReadScratch(const YamlNode& body, const std::string& /*word*/, Expectation& e,
                 ErrorCollector& /*errors*/) {
  e.count = Integer(body, "a count of scratch buffers", 0, INT32_MAX);
}

bool HoldsScratch(const Expectation& e, const CheckScope& /*s*/, const Bound& /*b*/) {
  // The allocator is a single shared instance, so this counts the buffers out across the whole
  // process at the moment of the check, not those of one behavior. That is why the kind binds
  // nothing.
  return LuAllocator::Instance().ScratchBuffersOut() == e.count;
}

Shown ShowScratch(const Expectation& e, const CheckScope& /*s*/, const Bound& /*b*/) {
  return {std::to_string(e.count) + " scratch buffers out",
          std::to_string(LuAllocator::Instance().ScratchBuffersOut())};
}

// --- the table --------------------------------------------------------------

// In the order of ExpectKind, so that KindEntry is an index.
constexpr ExpectationKind kKinds[] = {
    {"fired", ExpectKind::Fired, ReadPin, BindPin, HoldsPin, ShowPin},
    {"not_fired", ExpectKind::NotFired, ReadPin, BindPin, HoldsPin, ShowPin},
    {"activated", ExpectKind::Activated, ReadPin, BindPin, HoldsPin, ShowPin},
    {"value", ExpectKind::Value, ReadMemberText, BindValue, HoldsValue, ShowValue},
    {"message", ExpectKind::Message, ReadMessage, BindMessage, HoldsMessage, ShowMessage},
    {"no_message", ExpectKind::NoMessage, ReadMessage, BindMessage, HoldsMessage, ShowMessage},
    {"console", ExpectKind::Console, ReadConsole, BindConsole, HoldsConsole, ShowConsole},
    {"no_console", ExpectKind::NoConsole, ReadConsole, BindConsole, HoldsConsole, ShowConsole},
    {"result", ExpectKind::Result, ReadInstanceText, BindInstance, HoldsResult, ShowResult},
    {"ran", ExpectKind::Ran, ReadInstance, BindInstance, HoldsRan, ShowRan},
    {"not_run", ExpectKind::NotRun, ReadInstance, BindInstance, HoldsRan, ShowRan},
    {"exception", ExpectKind::Exception, ReadInstanceText, BindInstance, HoldsException,
     ShowException},
    {"outputs", ExpectKind::Outputs, ReadNameList, BindInstance, HoldsNameList, ShowNameList},
    {"inputs", ExpectKind::Inputs, ReadNameList, BindInstance, HoldsNameList, ShowNameList},
    {"output", ExpectKind::Output, ReadMemberText, BindInstance, HoldsOutputName, ShowOutputName},
    {"input_parameters", ExpectKind::InputParameters, ReadNameList, BindInstance, HoldsNameList,
     ShowNameList},
    {"input_parameter_count", ExpectKind::InputParameterCount, ReadCount, BindInstance, HoldsCount,
     ShowCount},
    {"output_parameter_count", ExpectKind::OutputParameterCount, ReadCount, BindInstance,
     HoldsCount, ShowCount},
    {"local_parameter_count", ExpectKind::LocalParameterCount, ReadCount, BindInstance, HoldsCount,
     ShowCount},
    {"parameter_type", ExpectKind::ParameterType, ReadMemberText, BindType, HoldsType, ShowType},
    {"scratch_out", ExpectKind::ScratchOut, ReadScratch, BindNothing, HoldsScratch, ShowScratch},
    {"messages", ExpectKind::Messages, ReadMessageList, BindMessage, HoldsMessageList,
     ShowMessageList},
    {"fired_in_order", ExpectKind::FiredInOrder, ReadPinList, BindPinList, HoldsPinList,
     ShowPinList},
    {"written", ExpectKind::Written, ReadMember, BindWritten, HoldsWritten, ShowWritten},
    {"not_written", ExpectKind::NotWritten, ReadMember, BindWritten, HoldsWritten, ShowWritten},
    {"input_active", ExpectKind::InputActive, ReadMember, BindInput, HoldsInput, ShowInput},
    {"input_cleared", ExpectKind::InputCleared, ReadMember, BindInput, HoldsInput, ShowInput},
};

// Checks at compile time that entry i has the kind with value i. Without it, swapping two lines of
// the table would quietly give one keyword another kind's functions.
constexpr bool InKindOrder() {
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    if (static_cast<size_t>(kKinds[i].kind) != i) return false;
  }
  return true;
}
// A new kind must go at the same place in the enum and in the table, or the build stops here.
static_assert(InKindOrder(), "kKinds must list the kinds in the order of ExpectKind");

struct OverWord {
  const char* word;
  OverFrames over;
};
// ReadOver takes both the accepted words and the suggestions in its error from this table, so a
// word added here is covered in both.
constexpr OverWord kOver[] = {
    {"every", OverFrames::Every},
    {"at_least_once", OverFrames::AtLeastOnce},
    {"never", OverFrames::Never},
};

OverFrames ReadOver(const YamlNode& node) {
  const std::string text = Scalar(node, "every, at_least_once or never");
  for (const OverWord& w : kOver) {
    if (text == w.word) return w.over;
  }
  Fail(node, UnknownNameMessage("over_frames value", text, Words(kOver)));
}

// The item as written, in flow style without its braces: the name a failure
// shows when the scenario gives none.
std::string DefaultName(const std::string& word, const YamlNode& body) {
  // For an item `fired: a.Out` this gives "fired: a.Out".
  return word + ": " + FlowText(body);
}

}  // namespace

// Uses the kind's value directly as the index, with no search and no range check; the
// static_assert above is what makes this right.
const ExpectationKind& KindEntry(ExpectKind kind) { return kKinds[static_cast<size_t>(kind)]; }

// Items that name a member keep the instance in e.ref, the others in e.instance. The result refers
// into e, so e must outlive it, and it is empty if the item named no instance.
const std::string& Subject(const Expectation& e) {
  return e.ref.instance.empty() ? e.instance : e.ref.instance;
}

// Reads in three steps: pick the table entry, read the fields common to all kinds while finding
// the keyword, then let the entry's read take the keyword's body. Problems are gathered in errors,
// so the Expectation that comes back may be incomplete.
Expectation ReadExpectation(const YamlNode& item, ErrorCollector& errors) {
  // These keys may stand beside the keyword in any order. The loop's last branch takes whatever is
  // left as judged_over, so a further key here needs a branch of its own before it.
  constexpr const char* kOwnFields[] = {"name", "line", "over_frames", "judged_over"};
  const ExpectationKind* kind = nullptr;
  ReadPart(errors, LineOf(item), [&] {
    kind = &EntryOf(item, kKinds, "expectation", {std::begin(kOwnFields), std::end(kOwnFields)});
  });
  Expectation e;
  e.line = LineOf(item);
  std::string word;
  YamlNode body;
  std::set<std::string> own;
  for (const auto& entry : item) {
    const std::string& key = entry.first.Scalar();
    // The key that is not one of the common fields is the keyword. Its body is kept and not read
    // yet, as e.kind is not set at this point.
    if (std::find(std::begin(kOwnFields), std::end(kOwnFields), key) == std::end(kOwnFields)) {
      word = key;
      body = entry.second;
      continue;
    }
    ReadPart(errors, LineOf(entry.first), [&] {
      // insert reports false for a key already seen, and Fail leaves before the value is read, so
      // the first value given stays.
      if (!own.insert(key).second) {
        Fail(entry.first, "expected each field once: " + QuotedText(key) + " again");
      }
      if (key == "name") {
        e.name = Scalar(entry.second, "an expectation name");
      } else if (key == "line") {
        e.shownLine = static_cast<int>(Integer(entry.second, "a line number", 1, INT32_MAX));
      } else if (key == "over_frames") {
        e.over = ReadOver(entry.second);
      } else {
        e.judgedOver = ReadFrameRangeText(entry.second);
      }
    });
  }
  // kind is still null if no table entry was found. The common fields have been read by then, so
  // their errors are reported along with the unknown keyword.
  if (!kind) return e;
  e.kind = kind->kind;
  e.item = DefaultName(word, body);
  // The item's own text stands in only when the scenario gave no name or an empty one; e.item
  // keeps that text in either case.
  if (e.name.empty()) e.name = e.item;
  // Tested after the loop because judged_over may be written before over_frames, and only now are
  // both known.
  if (e.judgedOver && e.over == OverFrames::Every) {
    ReadPart(errors, LineOf(item), [&] {
      Fail(item, "expected judged_over only beside over_frames: at_least_once or never");
    });
  }
  // Must come after e.kind is set, since the shared read functions, such as ReadPin and
  // ReadMessage, choose what to accept by it.
  ReadPart(errors, LineOf(body), [&] { kind->read(body, word, e, errors); });
  return e;
}
