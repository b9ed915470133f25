// The expectation kinds (see expectations.h), and reading an expectation
// item: its keyword picks the table entry, whose read fills the rest.
//
// Each kind's functions sit together, in table order: read, holds, show.
// Names (instances, pins, parameters) are looked up when the check runs,
// against the composition as it is in that frame.
#include "player/expectations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/lookup.h"
#include "player/reader_parts.h"
#include "player/scenario_error.h"
#include "player/trace.h"
#include "player/yaml_fields.h"

namespace {

// Used for faults found while a check runs, when the YAML node is gone and the expectation's
// stored line is all that is left to point at. The read functions report through Fail with the
// node itself.
[[noreturn]] void FailAt(int line, const std::string& message) {
  throw ScenarioError(line, message);
}

// An empty list gives "[]". The separator goes before each name but the first, so two names give
// one comma and none trails.
std::string JoinNames(const std::vector<std::string>& names) {
  std::string text = "[";
  for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + Quote(names[i]);
  return text + "]";
}

// --- pins: fired, not_fired, activated --------------------------------------

void ReadPin(const YamlNode& body, const std::string&, Expectation& e) {
  // The index and even the existence of the pin stay open here. ObservePin resolves them when the
  // check runs.
  e.ref = Member(body, "an output or input");
}

// A pin is matched by its behavior and index, never by its name, so two pins of one block that
// share a name stay distinct.
bool Seen(const std::vector<FrameRecord::Pin>& pins, TQBehavior* b, int index) {
  return std::any_of(pins.begin(), pins.end(), [&](const FrameRecord::Pin& p) {
    return p.behavior == b && p.index == index;
  });
}

struct PinState {
  std::string name;  // as shown
  bool seen = false;
};

// HoldsPin and ShowPin both go through here, so the failure text describes the same observation
// that decided the check. With withName false, name stays empty and no string is built.
PinState ObservePin(const Expectation& e, const CheckScope& s, bool withName) {
  TQBehavior* b = s.names.Instance(e.ref.instance, e.line);
  PinState state;
  // The kind alone decides which side of the block the reference means: activated looks among the
  // inputs, fired and not_fired among the outputs. The same name may exist on both sides.
  if (e.kind == ExpectKind::Activated) {
    const int input = s.names.InputIndex(b, e.ref, e.line);
    // An input counts as activated whether a link or the host did it. The record keeps the two
    // lists apart, so both have to be searched.
    state.seen =
        Seen(s.record.activatedByLink, b, input) || Seen(s.record.activatedByHost, b, input);
    if (withName) state.name = Quote(Label(b->GetInput(input)->GetName(), input));
  } else {
    const int output = s.names.OutputIndex(b, e.ref, e.line);
    state.seen = Seen(s.record.fired, b, output);
    if (withName) state.name = Quote(Label(b->GetOutput(output)->GetName(), output));
  }
  return state;
}

bool HoldsPin(const Expectation& e, const CheckScope& s) {
  // For fired and activated the right side is true, so the pin must have been seen. For not_fired
  // it is false, so a seen pin gives true == false and the check fails.
  return ObservePin(e, s, false).seen == (e.kind != ExpectKind::NotFired);
}

Shown ShowPin(const Expectation& e, const CheckScope& s) {
  const PinState state = ObservePin(e, s, true);
  if (e.kind == ExpectKind::Activated) {
    return {"activated " + state.name, state.seen ? "activated" : "not activated"};
  }
  return {(e.kind == ExpectKind::Fired ? "fired " : "not fired ") + state.name,
          state.seen ? "fired" : "not fired"};
}

// --- value ------------------------------------------------------------------

// {instance.Name: text}, for value, output and parameter_type.
void ReadMemberText(const YamlNode& body, const std::string& word, Expectation& e) {
  // The body must be a map with one entry. The word only goes into the hint of the error text, so
  // that it names the keyword the scenario used.
  auto [key, value] = SingleEntry(body, word + " {instance.Name: text}");
  e.ref = Member(key, "a parameter or pin");
  e.text = ValueText(value, "a value text");
}

// These types are compared float by float with a tolerance in HoldsValue. Every other type is
// compared through its text form, which demands an exact match.
bool IsFloatType(TQGUID type) {
  return type == PTYPE_FLOAT || type == PTYPE_ANGLE || type == PTYPE_VECTOR ||
         type == PTYPE_2DVECTOR;
}

// The division drops trailing bytes that do not fill a float: 10 bytes give 2 values. The copy
// avoids reading floats through a pointer that may not be aligned, and is skipped for no values,
// where data may be null.
std::vector<float> Floats(const void* data, size_t size) {
  std::vector<float> values(size / sizeof(float));
  if (!values.empty()) std::memcpy(values.data(), data, values.size() * sizeof(float));
  return values;
}

bool NearlyEqual(float a, float b) {
  // NaN compares unequal to everything, itself included, so it needs its own rule: an expected NaN
  // is met by a NaN and by nothing else.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // The tolerance is absolute for small values and relative above 1. So 1000 and 1000.05 match, as
  // about 0.1 is allowed, while 0 and 0.0002 do not, as only 0.0001 is.
  return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
}

// The expected value, through the parameter's type's text form.
std::vector<uint8_t> WantedValue(const Expectation& e, TQParameter* p, TQContext& context) {
  std::vector<uint8_t> want;
  std::string error;
  TQParameterManager& types = *context.GetParameterManager();
  // The parameter's own type decides how the text is parsed, so this can't be done when the
  // scenario is read: the parameter is only known once the instance has been looked up.
  if (!types.TextToValue(p->GetGUID(), e.text.c_str(), want, error)) {
    FailAt(e.line, "bad expected value '" + e.text + "' for " + e.ref.Text() + " (" +
                       types.TypeName(p->GetGUID()) + "): " + error);
  }
  return want;
}

bool HoldsValue(const Expectation& e, const CheckScope& s) {
  TQParameter* p = s.names.Parameter(s.names.Instance(e.ref.instance, e.line), e.ref, e.line);
  const std::vector<uint8_t> want = WantedValue(e, p, s.context);
  TQParameterManager& types = *s.context.GetParameterManager();
  // The expected text has been parsed to bytes and is now printed back, so both sides are in the
  // engine's own spelling. Comparing e.text directly would fail on a mere difference in notation.
  if (!IsFloatType(p->GetGUID())) {
    return p->GetValueText() ==
           types.ValueToText(p->GetGUID(), want.data(), static_cast<int>(want.size()));
  }
  // A negative size is raised to 0 before the cast. Cast as it is, it would become a huge unsigned
  // number and the allocation would fail.
  std::vector<uint8_t> data(static_cast<size_t>(std::max(0, p->GetDataSize())));
  if (!data.empty()) p->GetValue(data.data());
  const auto a = Floats(want.data(), want.size());
  const auto c = Floats(data.data(), data.size());
  // This has to come before the loop, which runs over the expected values and uses the same index
  // into the actual ones.
  if (a.size() != c.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!NearlyEqual(a[i], c[i])) return false;
  }
  return true;
}

// The lookups of HoldsValue are repeated because show gets only the expectation and the scope. The
// expected value is shown as the engine prints it, not as the scenario wrote it, so that the two
// texts can be compared by eye.
Shown ShowValue(const Expectation& e, const CheckScope& s) {
  TQParameter* p = s.names.Parameter(s.names.Instance(e.ref.instance, e.line), e.ref, e.line);
  const std::vector<uint8_t> want = WantedValue(e, p, s.context);
  TQParameterManager& types = *s.context.GetParameterManager();
  return {e.ref.Text() + " = " +
              types.ValueToText(p->GetGUID(), want.data(), static_cast<int>(want.size())),
          p->GetValueText()};
}

// --- message, no_message ----------------------------------------------------

void ReadMessage(const YamlNode& body, const std::string&, Expectation& e) {
  // Three forms are accepted: a plain scalar is the type name, an empty body is for no_message
  // alone, and a map adds the receiver and sender.
  if (body.IsScalar()) {
    e.text = body.Scalar();
    return;
  }
  if (body.IsNull() && e.kind == ExpectKind::NoMessage) {
    // With hasText false the type is not compared, so a bare no_message demands a frame without
    // any message at all.
    e.hasText = false;
    return;
  }
  RequireMap(body, "a message {type, to, from}");
  const Fields fields = CheckKeys(body, {"type", "to", "from"}, "a message");
  // The type may be left out only for no_message. There {to: X} means that X gets no message of
  // whatever type, while message always needs a type to look for.
  if (fields["type"]) {
    e.text = Scalar(fields["type"], "a message type name");
  } else if (e.kind == ExpectKind::Message) {
    Fail(body, "expected the message's type");
  } else {
    e.hasText = false;
  }
  if (fields["to"]) e.to = Scalar(fields["to"], "a receiver name");
  if (fields["from"]) e.from = Scalar(fields["from"], "a sender name");
}

// A type without a name becomes its number, such as "#7". HoldsMessage compares against this same
// text, so a scenario can expect such a message by writing "#7".
std::string MessageTypeName(TQContext& context, int type) {
  const char* name = context.GetMessageManager()->GetMessageTypeName(type);
  return name ? name : "#" + std::to_string(type);
}

bool HoldsMessage(const Expectation& e, const CheckScope& s) {
  // Both names are resolved before the loop, so a wrong name is reported even in a frame that has
  // no messages. A null pointer from here on means that the scenario set no condition.
  const TQObject* to = e.to ? s.names.Object(*e.to, e.line) : nullptr;
  const TQObject* from = e.from ? s.names.Object(*e.from, e.line) : nullptr;
  bool found = false;
  for (const TQMessage& m : s.record.messages) {
    // Each condition passes when it was not given, and all that were given must hold for the same
    // message. A right type in one message and a right receiver in another do not add up to a
    // match.
    if ((!e.hasText || MessageTypeName(s.context, m.type) == e.text) && (!to || m.receiver == to) &&
        (!from || m.sender == from)) {
      found = true;
    }
  }
  // A match satisfies message and breaks no_message. Without a match it is the other way round.
  return found == (e.kind == ExpectKind::Message);
}

Shown ShowMessage(const Expectation& e, const CheckScope& s) {
  Shown shown;
  shown.expected = e.kind == ExpectKind::Message ? "message" : "no message";
  if (e.hasText) shown.expected += " " + Quote(e.text);
  if (e.to) shown.expected += " to " + *e.to;
  if (e.from) shown.expected += " from " + *e.from;
  std::vector<std::string> seen;
  // Every message of the frame is listed, not just near matches, so the reader can see whether the
  // type, the receiver or the sender was off.
  for (const TQMessage& m : s.record.messages) {
    seen.push_back(MessageTypeName(s.context, m.type) + " to " + ObjectLabel(m.receiver) +
                   " from " + ObjectLabel(m.sender));
  }
  shown.came = seen.empty() ? "no messages" : JoinNames(seen);
  return shown;
}

// --- console, no_console ----------------------------------------------------

void ReadConsole(const YamlNode& body, const std::string&, Expectation& e) {
  // An empty body is taken for no_console alone, and then any line at all breaks the expectation.
  // For console it falls through to the map form.
  if (body.IsNull() && e.kind == ExpectKind::NoConsole) {
    e.hasText = false;
  } else if (body.IsScalar()) {
    e.text = body.Scalar();
  } else {
    RequireMap(body, "a console line {text, instance}");
    const Fields fields = CheckKeys(body, {"text", "instance"}, "a console line");
    // Unlike the type in no_message, the text is required in the map form for both kinds, so
    // no_console can't be limited to an instance without naming a text.
    if (!fields["text"]) Fail(body, "expected the console line's text");
    e.text = Scalar(fields["text"], "a console text");
    if (fields["instance"]) e.instance = Scalar(fields["instance"], "an instance name");
  }
}

bool HoldsConsole(const Expectation& e, const CheckScope& s) {
  // An empty instance means that any writer will do. A given one is looked up before the loop, so
  // a wrong name is reported even when the console stayed silent.
  const TQBehavior* writer = e.instance.empty() ? nullptr : s.names.Instance(e.instance, e.line);
  bool found = false;
  for (const TQConsoleLine& line : s.record.console) {
    // The whole line must equal the text, whereas an exception needs only a part. The writer is
    // compared by id because that is what a console line stores.
    if ((!e.hasText || line.text == e.text) && (!writer || line.behaviorId == writer->GetID())) {
      found = true;
    }
  }
  return found == (e.kind == ExpectKind::Console);
}

Shown ShowConsole(const Expectation& e, const CheckScope& s) {
  Shown shown;
  shown.expected = e.kind == ExpectKind::Console ? "console line" : "no console line";
  if (e.hasText) shown.expected += " " + Quote(e.text);
  if (!e.instance.empty()) shown.expected += " from " + e.instance;
  std::vector<std::string> seen;
  // The lines are shown without their writers. When the text looks right and the check still
  // failed, the instance condition is the one to look at.
  for (const TQConsoleLine& line : s.record.console) seen.push_back(line.text);
  shown.came = seen.empty() ? "no console lines" : JoinNames(seen);
  return shown;
}

// --- result, ran, not_run, exception ----------------------------------------

// {instance: text}, for result and exception.
void ReadInstanceText(const YamlNode& body, const std::string& word, Expectation& e) {
  auto [key, value] = SingleEntry(body, word + " {instance: text}");
  e.instance = Scalar(key, "an instance name");
  e.text = Scalar(value, word == "result" ? "a behavior result" : "an exception text");
  // A result is parsed here only to reject a bad one at its node. HoldsResult and ShowResult
  // dereference ParseResult's answer without a test and depend on this check.
  if (e.kind == ExpectKind::Result && !ParseResult(e.text)) {
    Fail(value,
         "expected a behavior result (BR_DONE, BR_AGAIN, BR_GENERIC_ERROR, "
         "BR_OWNER_ERROR or a number), got '" +
             e.text + "'");
  }
}

void ReadInstance(const YamlNode& body, const std::string&, Expectation& e) {
  e.instance = Scalar(body, "an instance name");
}

bool HoldsResult(const Expectation& e, const CheckScope& s) {
  TQBehavior* b = s.names.Instance(e.instance, e.line);
  // Ran is asked first, so a block that did not run fails whatever result is expected. The parsed
  // values are compared, so a result may be written by name or by number.
  return s.record.Ran(b) && s.record.LastResult(b) == *ParseResult(e.text);
}

Shown ShowResult(const Expectation& e, const CheckScope& s) {
  TQBehavior* b = s.names.Instance(e.instance, e.line);
  return {"result " + ResultText(*ParseResult(e.text)),
          s.record.Ran(b) ? "result " + ResultText(s.record.LastResult(b)) : "not run"};
}

bool HoldsRan(const Expectation& e, const CheckScope& s) {
  // One lookup serves both kinds: for not_run the right side is false, so the check holds just
  // when the block did not run.
  return s.record.Ran(s.names.Instance(e.instance, e.line)) == (e.kind == ExpectKind::Ran);
}

Shown ShowRan(const Expectation& e, const CheckScope& s) {
  const bool ran = s.record.Ran(s.names.Instance(e.instance, e.line));
  return {e.kind == ExpectKind::Ran ? "ran" : "not run", ran ? "ran" : "not run"};
}

bool HoldsException(const Expectation& e, const CheckScope& s) {
  TQBehavior* b = s.names.Instance(e.instance, e.line);
  return std::any_of(s.record.exceptions.begin(), s.record.exceptions.end(),
                     [&](const FrameRecord::Exception& x) {
                       // A part of the exception's text is enough, so a scenario can leave out
                       // details that vary. One matching exception of this instance suffices,
                       // however many others there are.
                       return x.behavior == b && x.text.find(e.text) != std::string::npos;
                     });
}

Shown ShowException(const Expectation& e, const CheckScope& s) {
  TQBehavior* b = s.names.Instance(e.instance, e.line);
  Shown shown{"exception " + Quote(e.text), "no exception"};
  for (const auto& x : s.record.exceptions) {
    // Each hit overwrites the one before, so the last exception of this instance is shown. Those
    // of other instances are passed over, and "no exception" stays if there was none.
    if (x.behavior == b) shown.came = "exception " + Quote(x.text);
  }
  return shown;
}

// --- layout: outputs, inputs, output, input_parameters, counts, types -------

void ReadNameList(const YamlNode& body, const std::string& word, Expectation& e) {
  auto [key, value] = SingleEntry(body, word + " {instance: [names]}");
  e.instance = Scalar(key, "an instance name");
  // An empty list is a valid expectation: it says that the instance has no such members. It is
  // handled here and does not go through Names.
  e.names = value.IsSequence() && value.size() == 0 ? std::vector<std::string>{}
                                                    : Names(value, "a list of names");
}

// The last branch stands for input_parameters, so a further kind that uses these functions needs a
// branch of its own, or it would list the input parameters.
std::vector<std::string> MemberNames(const Expectation& e, const CheckScope& s) {
  TQBehavior* b = s.names.Instance(e.instance, e.line);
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

bool HoldsNameList(const Expectation& e, const CheckScope& s) {
  // Length and order count as well as the names: expecting [A, B] fails against [B, A] and against
  // [A, B, C].
  return MemberNames(e, s) == e.names;
}

Shown ShowNameList(const Expectation& e, const CheckScope& s) {
  return {JoinNames(e.names), JoinNames(MemberNames(e, s))};
}

TQBehaviorIO* IndexedOutput(const Expectation& e, const CheckScope& s) {
  TQBehavior* b = s.names.Instance(e.ref.instance, e.line);
  // The name is what this kind checks, so the pin has to be picked by index. ReadMemberText also
  // serves kinds that accept names, which is why the form is refused only here.
  if (!e.ref.name.empty()) FailAt(e.line, "expected an output by index (instance.#N) for output");
  return b->GetOutput(e.ref.index);
}

bool HoldsOutputName(const Expectation& e, const CheckScope& s) {
  TQBehaviorIO* pin = IndexedOutput(e, s);
  // A missing output or one without a name fails the check instead of throwing. The null test on
  // the name must precede the comparison, as a std::string can't be compared with a null pointer.
  return pin && pin->GetName() && e.text == pin->GetName();
}

Shown ShowOutputName(const Expectation& e, const CheckScope& s) {
  TQBehaviorIO* pin = IndexedOutput(e, s);
  // The count serves the case of an index past the end, as in "no output #5 (2 outputs)".
  const int count = s.names.Instance(e.ref.instance, e.line)->GetOutputCount();
  return {"output #" + std::to_string(e.ref.index) + " named " + Quote(e.text),
          pin ? "named " + Quote(Label(pin->GetName(), e.ref.index))
              : "no output #" + std::to_string(e.ref.index) + " (" + std::to_string(count) +
                    " outputs)"};
}

void ReadCount(const YamlNode& body, const std::string& word, Expectation& e) {
  auto [key, value] = SingleEntry(body, word + " {instance: count}");
  e.instance = Scalar(key, "an instance name");
  e.count = Integer(value, "a count");
}

// Any kind but the first two named gets the local count, so a new kind that shares these functions
// must be added to the chain.
int MemberCount(const Expectation& e, const CheckScope& s) {
  TQBehavior* b = s.names.Instance(e.instance, e.line);
  return e.kind == ExpectKind::InputParameterCount    ? b->GetInputParameterCount()
         : e.kind == ExpectKind::OutputParameterCount ? b->GetOutputParameterCount()
                                                      : b->GetLocalParameterCount();
}

bool HoldsCount(const Expectation& e, const CheckScope& s) { return MemberCount(e, s) == e.count; }

Shown ShowCount(const Expectation& e, const CheckScope& s) {
  return {std::to_string(e.count), std::to_string(MemberCount(e, s))};
}

// The expected type comes first and the parameter's own second. Both callers unpack the pair in
// that order.
std::pair<TQGUID, TQGUID> Types(const Expectation& e, const CheckScope& s) {
  TQParameter* p = s.names.Parameter(s.names.Instance(e.ref.instance, e.line), e.ref, e.line);
  return {s.names.Type(e.text, e.line), p->GetGUID()};
}

bool HoldsType(const Expectation& e, const CheckScope& s) {
  const auto [want, have] = Types(e, s);
  // The guids decide, not the type names, which only appear in the failure text.
  return want == have;
}

Shown ShowType(const Expectation& e, const CheckScope& s) {
  const auto [want, have] = Types(e, s);
  TQParameterManager& types = *s.context.GetParameterManager();
  return {"type " + types.TypeName(want), "type " + types.TypeName(have)};
}

// --- scratch_out ------------------------------------------------------------

void ReadScratch(const YamlNode& body, const std::string&, Expectation& e) {
  e.count = Integer(body, "a count of scratch buffers");
}

bool HoldsScratch(const Expectation& e, const CheckScope&) {
  // This count comes from the process-wide allocator and not from the frame's record, so it is the
  // number at the moment of the check and belongs to no instance.
  return LuAllocator::Instance().ScratchBuffersOut() == e.count;
}

Shown ShowScratch(const Expectation& e, const CheckScope&) {
  return {std::to_string(e.count) + " scratch buffers out",
          std::to_string(LuAllocator::Instance().ScratchBuffersOut())};
}

// --- the table --------------------------------------------------------------

// In the order of ExpectKind, so that KindEntry is an index.
constexpr ExpectationKind kKinds[] = {
    {"fired", ExpectKind::Fired, ReadPin, HoldsPin, ShowPin},
    {"not_fired", ExpectKind::NotFired, ReadPin, HoldsPin, ShowPin},
    {"activated", ExpectKind::Activated, ReadPin, HoldsPin, ShowPin},
    {"value", ExpectKind::Value, ReadMemberText, HoldsValue, ShowValue},
    {"message", ExpectKind::Message, ReadMessage, HoldsMessage, ShowMessage},
    {"no_message", ExpectKind::NoMessage, ReadMessage, HoldsMessage, ShowMessage},
    {"console", ExpectKind::Console, ReadConsole, HoldsConsole, ShowConsole},
    {"no_console", ExpectKind::NoConsole, ReadConsole, HoldsConsole, ShowConsole},
    {"result", ExpectKind::Result, ReadInstanceText, HoldsResult, ShowResult},
    {"ran", ExpectKind::Ran, ReadInstance, HoldsRan, ShowRan},
    {"not_run", ExpectKind::NotRun, ReadInstance, HoldsRan, ShowRan},
    {"exception", ExpectKind::Exception, ReadInstanceText, HoldsException, ShowException},
    {"outputs", ExpectKind::Outputs, ReadNameList, HoldsNameList, ShowNameList},
    {"inputs", ExpectKind::Inputs, ReadNameList, HoldsNameList, ShowNameList},
    {"output", ExpectKind::Output, ReadMemberText, HoldsOutputName, ShowOutputName},
    {"input_parameters", ExpectKind::InputParameters, ReadNameList, HoldsNameList, ShowNameList},
    {"input_parameter_count", ExpectKind::InputParameterCount, ReadCount, HoldsCount, ShowCount},
    {"output_parameter_count", ExpectKind::OutputParameterCount, ReadCount, HoldsCount, ShowCount},
    {"local_parameter_count", ExpectKind::LocalParameterCount, ReadCount, HoldsCount, ShowCount},
    {"parameter_type", ExpectKind::ParameterType, ReadMemberText, HoldsType, ShowType},
    {"scratch_out", ExpectKind::ScratchOut, ReadScratch, HoldsScratch, ShowScratch},
};

constexpr bool InKindOrder() {
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    // KindEntry uses the enum value as the index, so each entry must stand at its own value. Ran
    // is 9 and is the tenth entry; swapped with not_run, KindEntry would return the opposite
    // check.
    if (static_cast<size_t>(kKinds[i].kind) != i) return false;
  }
  return true;
}
// Checked while compiling, so an entry put in the wrong place stops the build and never reaches a
// scenario.
static_assert(InKindOrder(), "kKinds must list the kinds in the order of ExpectKind");

// The item as written, in flow style without its braces: the name a failure
// shows when the scenario gives none.
std::string DefaultName(const std::string& word, const YamlNode& body) {
  return word + ": " + FlowText(body);
}

}  // namespace

// There is no range check: the kind must be one that has an entry in the table, as those set by
// ReadExpectation do.
const ExpectationKind& KindEntry(ExpectKind kind) { return kKinds[static_cast<size_t>(kind)]; }

// The result refers into e and must not outlive it. It is empty for an expectation without an
// instance, such as a message or scratch_out.
const std::string& Subject(const Expectation& e) {
  return e.ref.instance.empty() ? e.instance : e.ref.instance;
}

Expectation ReadExpectation(const YamlNode& item) {
  // The table entry is found before the loop. Name and line are passed as keys that may stand
  // beside the keyword without being one.
  const ExpectationKind& kind = EntryOf(item, kKinds, "expectation", {"name", "line"});
  Expectation e;
  e.kind = kind.kind;
  e.line = LineOf(item);
  std::string word;
  YamlNode body;
  for (const auto& entry : item) {
    const std::string& key = entry.first.Scalar();
    if (key == "name") {
      e.name = Scalar(entry.second, "an expectation name");
    } else if (key == "line") {
      const long long line = Integer(entry.second, "a line number");
      // The range is tested on the wide integer, before the cast below, which could otherwise turn
      // a too large number into a different line.
      if (line < 1 || line > INT32_MAX) Fail(entry.second, "expected a line number of 1 or more");
      // The given number is stored apart from e.line, which stays the item's real place in the
      // file and is what lookup errors report.
      e.shownLine = static_cast<int>(line);
    } else {
      // Whatever is neither name nor line is the keyword. It may stand before or after them, so
      // its body is only remembered here and read after the loop.
      word = key;
      body = entry.second;
    }
  }
  // Done after the loop because the keyword may come after the name or without one. A name given
  // as an empty string gets the default too.
  if (e.name.empty()) e.name = DefaultName(word, body);
  // This must come last: e.kind decides which forms ReadMessage, ReadConsole and ReadInstanceText
  // accept, so it has to be set by now.
  kind.read(body, word, e);
  return e;
}
