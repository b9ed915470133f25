// Reading a scenario file into its parsed form (see scenario.h and
// docs/scenario-format.md). Every error names the line and what was
// expected; unknown keys are errors with a near-name suggestion, so that a
// misspelt key never passes silently.
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/input_manager.h"
#include "player/scenario.h"
#include "player/scenario_error.h"

namespace {

constexpr uint32_t kLeftShift = 0x2A;
constexpr uint32_t kRightShift = 0x36;

int LineOf(const YAML::Node& node) {
  const int line = node.Mark().line;
  return line >= 0 ? line + 1 : 0;
}

[[noreturn]] void Fail(const YAML::Node& node, const std::string& message) {
  throw ScenarioError(LineOf(node), message);
}

std::string Scalar(const YAML::Node& node, const std::string& what) {
  if (!node.IsScalar()) Fail(node, "expected " + what);
  return node.Scalar();
}

void RequireMap(const YAML::Node& node, const std::string& what) {
  if (!node.IsMap()) Fail(node, "expected " + what + " (a map)");
}

void RequireList(const YAML::Node& node, const std::string& what) {
  if (!node.IsSequence()) Fail(node, "expected " + what + " (a list)");
}

// Checks that a map has only known keys.
void CheckKeys(const YAML::Node& map, const std::vector<std::string>& known,
               const std::string& where) {
  // A YAML reader keeps the first of two equal keys; a scenario treats the
  // second as the typo it usually is.
  std::set<std::string> seen;
  for (const auto& item : map) {
    const std::string key = Scalar(item.first, "a key");
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      Fail(item.first, UnknownNameMessage("field", key, known) + " in " + where);
    }
    if (!seen.insert(key).second) Fail(item.first, "expected each field once: '" + key + "' again");
  }
}

long long Integer(const YAML::Node& node, const std::string& what) {
  auto value = ParseInteger(Scalar(node, what));
  if (!value) Fail(node, "expected " + what + ", got '" + node.Scalar() + "'");
  return *value;
}

float Number(const YAML::Node& node, const std::string& what) {
  auto value = ParseNumber(Scalar(node, what));
  if (!value) Fail(node, "expected " + what + ", got '" + node.Scalar() + "'");
  return static_cast<float>(*value);
}

// Frame times and repetition timing: finite and not negative. (Device
// readings may be NaN or infinite on purpose, to test blocks on bad readings.)
float Duration(const YAML::Node& node, const std::string& what) {
  const float value = Number(node, what);
  if (!std::isfinite(value) || value < 0) {
    Fail(node, "expected " + what + " (a finite number, 0 or more), got '" + node.Scalar() + "'");
  }
  return value;
}

bool Boolean(const YAML::Node& node, const std::string& what) {
  std::string text = Scalar(node, what);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (text == "true" || text == "yes" || text == "on") return true;
  if (text == "false" || text == "no" || text == "off") return false;
  Fail(node, "expected " + what + " (true or false), got '" + node.Scalar() + "'");
}

std::vector<float> Numbers(const YAML::Node& node, size_t count, const std::string& what) {
  if (!node.IsSequence() || node.size() != count) {
    Fail(node, "expected " + what + " (a list of " + std::to_string(count) + " numbers)");
  }
  std::vector<float> values;
  for (const auto& item : node) values.push_back(Number(item, "a number in " + what));
  return values;
}

LuVector2 Vector2(const YAML::Node& node, const std::string& what) {
  auto v = Numbers(node, 2, what);
  return {v[0], v[1]};
}

LuVector3 Vector3(const YAML::Node& node, const std::string& what) {
  auto v = Numbers(node, 3, what);
  return {v[0], v[1], v[2]};
}

LuRect Rect(const YAML::Node& node) {
  auto v = Numbers(node, 4, "a window rectangle [left, top, right, bottom]");
  return {v[0], v[1], v[2], v[3]};
}

std::vector<std::string> Names(const YAML::Node& node, const std::string& what) {
  std::vector<std::string> names;
  if (node.IsScalar()) {
    names.push_back(node.Scalar());
    return names;
  }
  RequireList(node, what);
  for (const auto& item : node) names.push_back(Scalar(item, "a name in " + what));
  return names;
}

MemberRef Member(const YAML::Node& node, const std::string& what) {
  const std::string text = Scalar(node, what + " as instance.Name");
  auto ref = ParseMemberRef(text);
  if (!ref) Fail(node, "expected " + what + " as instance.Name, got '" + text + "'");
  return *ref;
}

MemberRef MemberText(const YAML::Node& node, const std::string& text, const std::string& what) {
  auto ref = ParseMemberRef(text);
  if (!ref) Fail(node, "expected " + what + " as instance.Name, got '" + text + "'");
  return *ref;
}

std::string ValueText(const YAML::Node& node, const std::string& what) {
  if (node.IsNull()) return "";
  return Scalar(node, what);
}

void FailOnRepeat(std::set<std::string>& seen, const YAML::Node& key) {
  if (!seen.insert(key.Scalar()).second) {
    Fail(key, "expected each name once: '" + key.Scalar() + "' again");
  }
}

std::vector<NamedText> NamedTexts(const YAML::Node& node, const std::string& what) {
  RequireMap(node, what);
  std::vector<NamedText> list;
  std::set<std::string> seen;
  for (const auto& item : node) {
    FailOnRepeat(seen, item.first);
    list.push_back(
        {Scalar(item.first, "a name"), ValueText(item.second, "a value text"), LineOf(item.first)});
  }
  return list;
}

std::vector<MemberValue> MemberValues(const YAML::Node& node, const std::string& what) {
  RequireMap(node, what + " (instance.Name: value)");
  std::vector<MemberValue> list;
  std::set<std::string> seen;
  for (const auto& item : node) {
    const std::string key = Scalar(item.first, "instance.Name");
    FailOnRepeat(seen, item.first);
    list.push_back({MemberText(item.first, key, "a parameter"),
                    ValueText(item.second, "a value text"), LineOf(item.first)});
  }
  return list;
}

// --- keys -------------------------------------------------------------------

struct Typed {
  uint32_t code = 0;
  bool shift = false;
};

// The key and Shift that type a character on a US keyboard, found by asking
// the engine's own character table, so typing and reading agree.
std::optional<Typed> KeyForCharacter(char c) {
  if (c == '\n') return Typed{0x1C, false};
  if (c == '\t') return Typed{0x0F, false};
  if (c == '\b') return Typed{0x0E, false};
  static const std::map<char, Typed> table = [] {
    std::map<char, Typed> t;
    std::array<unsigned char, 256> state{};
    for (int shifted = 0; shifted < 2; ++shifted) {
      state[kLeftShift] = shifted ? 0x80 : 0;
      for (uint32_t code = 0; code < 0x80; ++code) {
        const char ch = LuScanCodeToAscii(code, state.data());
        if (ch != 0 && !t.count(ch)) t[ch] = Typed{code, shifted != 0};
      }
    }
    return t;
  }();
  auto it = table.find(c);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

uint32_t Key(const YAML::Node& node) {
  const std::string text = Scalar(node, "a key name or number");
  auto code = ParseKey(text);
  if (!code) Fail(node, UnknownNameMessage("key name", text, KnownKeyNames()));
  return *code;
}

// Key events keep their order; the held set follows the whole timeline, so
// typing does not press Shift when the scenario already holds it.
class KeyReader {
 public:
  void Press(const YAML::Node& node, std::vector<KeyStroke>& out) {
    for (const auto& item : KeyList(node)) Stroke(Key(item), true, out);
  }
  void Release(const YAML::Node& node, std::vector<KeyStroke>& out) {
    for (const auto& item : KeyList(node)) Stroke(Key(item), false, out);
  }
  void Type(const YAML::Node& node, std::vector<KeyStroke>& out) {
    const std::string text = Scalar(node, "a text to type");
    for (char c : text) {
      auto typed = KeyForCharacter(c);
      if (!typed) {
        Fail(node, std::string("no key types the character '") + c + "' (code " +
                       std::to_string(static_cast<unsigned char>(c)) + ")");
      }
      const bool addShift = typed->shift && !held_.count(kLeftShift) && !held_.count(kRightShift);
      if (addShift) Stroke(kLeftShift, true, out);
      Stroke(typed->code, true, out);
      Stroke(typed->code, false, out);
      if (addShift) Stroke(kLeftShift, false, out);
    }
  }

 private:
  static std::vector<YAML::Node> KeyList(const YAML::Node& node) {
    std::vector<YAML::Node> list;
    if (node.IsSequence()) {
      for (const auto& item : node) list.push_back(item);
    } else {
      list.push_back(node);
    }
    return list;
  }
  void Stroke(uint32_t code, bool press, std::vector<KeyStroke>& out) {
    if (press) {
      held_.insert(code);
    } else {
      held_.erase(code);
    }
    out.push_back({code, press});
  }
  std::set<uint32_t> held_;
};

std::vector<KeyStroke> ReadKeys(const YAML::Node& node, KeyReader& reader) {
  RequireMap(node, "keys");
  CheckKeys(node, {"press", "release", "type", "events"}, "keys");
  std::vector<KeyStroke> strokes;
  if (node["events"]) {
    if (node["press"] || node["release"] || node["type"]) {
      Fail(node, "expected either events or press/release/type in keys, not both");
    }
    RequireList(node["events"], "key events");
    for (const auto& event : node["events"]) {
      RequireMap(event, "a key event (press, release or type)");
      CheckKeys(event, {"press", "release", "type"}, "a key event");
      if (event.size() != 1) Fail(event, "expected one of press, release, type per event");
      if (event["press"]) reader.Press(event["press"], strokes);
      if (event["release"]) reader.Release(event["release"], strokes);
      if (event["type"]) reader.Type(event["type"], strokes);
    }
    return strokes;
  }
  if (node["press"]) reader.Press(node["press"], strokes);
  if (node["release"]) reader.Release(node["release"], strokes);
  if (node["type"]) reader.Type(node["type"], strokes);
  return strokes;
}

// --- devices ----------------------------------------------------------------

bool ButtonState(const YAML::Node& node) {
  if (node.IsScalar() && (node.Scalar() == "down" || node.Scalar() == "up")) {
    return node.Scalar() == "down";
  }
  return Boolean(node, "a button state (down or up)");
}

MouseStep ReadMouse(const YAML::Node& node) {
  RequireMap(node, "mouse");
  CheckKeys(node, {"position", "move", "motion", "wheel", "left", "right", "middle"}, "mouse");
  MouseStep m;
  if (node["position"]) m.position = Vector2(node["position"], "a mouse position [x, y]");
  if (node["move"]) m.move = Vector2(node["move"], "a mouse move [dx, dy]");
  if (node["motion"]) m.motion = Vector2(node["motion"], "a mouse motion [dx, dy]");
  if (node["wheel"]) m.wheel = Number(node["wheel"], "a wheel amount");
  const char* buttons[] = {"left", "right", "middle"};
  for (int i = 0; i < 3; ++i) {
    if (node[buttons[i]]) m.buttons[i] = ButtonState(node[buttons[i]]);
  }
  return m;
}

uint32_t ButtonList(const YAML::Node& node) {
  uint32_t mask = 0;
  for (const auto& item : node.IsSequence() ? node : YAML::Node(YAML::NodeType::Sequence)) {
    const long long button = Integer(item, "a button number 1..32");
    if (button < 1 || button > 32) Fail(item, "expected a button number 1..32");
    mask |= 1u << (button - 1);
  }
  return mask;
}

JoystickStep ReadJoystick(const YAML::Node& key, const YAML::Node& node) {
  JoystickStep j;
  const long long number = Integer(key, "a joystick number");
  if (number < 0 || number >= TQ_MAX_JOYSTICKS) {
    Fail(key, "expected a joystick number 0.." + std::to_string(TQ_MAX_JOYSTICKS - 1));
  }
  j.number = static_cast<int>(number);
  RequireMap(node, "a joystick");
  CheckKeys(node, {"attached", "position", "rotation", "sliders", "pov", "buttons", "buttons_mask"},
            "a joystick");
  if (node["attached"]) j.attached = Boolean(node["attached"], "attached");
  if (node["position"]) j.position = Vector3(node["position"], "a joystick position [x, y, z]");
  if (node["rotation"]) j.rotation = Vector3(node["rotation"], "a joystick rotation [x, y, z]");
  if (node["sliders"]) j.sliders = Vector2(node["sliders"], "joystick sliders [a, b]");
  if (node["pov"]) j.pov = Number(node["pov"], "a point-of-view angle (centered: -1)");
  if (node["buttons"] && node["buttons_mask"]) {
    Fail(node, "expected buttons or buttons_mask, not both");
  }
  if (node["buttons"]) {
    if (!node["buttons"].IsSequence()) Fail(node["buttons"], "expected a list of button numbers");
    j.buttons = ButtonList(node["buttons"]);
  }
  if (node["buttons_mask"]) {
    const long long mask = Integer(node["buttons_mask"], "a 32-bit button mask");
    if (mask < 0 || mask > 0xFFFFFFFFLL)
      Fail(node["buttons_mask"], "expected a 32-bit button mask");
    j.buttons = static_cast<uint32_t>(mask);
  }
  return j;
}

RepetitionTiming ReadRepetition(const YAML::Node& node) {
  RequireMap(node, "repetition timing");
  CheckKeys(node, {"delay_ms", "interval_ms"}, "repetition");
  RepetitionTiming r;
  if (node["delay_ms"]) r.delayMs = Duration(node["delay_ms"], "a delay in ms");
  if (node["interval_ms"]) r.intervalMs = Duration(node["interval_ms"], "an interval in ms");
  if (r.intervalMs <= 0) Fail(node, "expected an interval_ms above 0");
  return r;
}

// --- host actions -----------------------------------------------------------

struct ActionWord {
  const char* word;
  ActionKind kind;
};

constexpr ActionWord kActions[] = {
    {"activate", ActionKind::Activate},
    {"deactivate", ActionKind::Deactivate},
    {"set", ActionKind::Set},
    {"edit_settings", ActionKind::EditSettings},
    {"edited", ActionKind::Edited},
    {"callback", ActionKind::Callback},
    {"reset", ActionKind::Reset},
    {"save_load", ActionKind::SaveLoad},
    {"add_input_parameter", ActionKind::AddInputParameter},
    {"remove_input_parameter", ActionKind::RemoveInputParameter},
    {"add_output_parameter", ActionKind::AddOutputParameter},
    {"remove_output_parameter", ActionKind::RemoveOutputParameter},
    {"add_input", ActionKind::AddInput},
    {"remove_input", ActionKind::RemoveInput},
    {"add_output", ActionKind::AddOutput},
    {"remove_output", ActionKind::RemoveOutput},
    {"input_manager", ActionKind::InputManager},
    {"render_context", ActionKind::RenderContext},
    {"editor_manager", ActionKind::EditorManager},
    {"destroy", ActionKind::Destroy},
};

template <typename Table>
std::vector<std::string> Words(const Table& table) {
  std::vector<std::string> words;
  for (const auto& entry : table) words.emplace_back(entry.word);
  return words;
}

bool Presence(const YAML::Node& node) {
  if (node.IsScalar() && (node.Scalar() == "present" || node.Scalar() == "absent")) {
    return node.Scalar() == "present";
  }
  return Boolean(node, "present or absent");
}

// The one key of a single-key map, among the known words.
template <typename Table>
auto KindOf(const YAML::Node& item, const Table& table, const std::string& what,
            std::vector<std::string> extra = {}) {
  RequireMap(item, what);
  const YAML::Node* found = nullptr;
  decltype(table[0].kind) kind{};
  for (const auto& entry : item) {
    const std::string key = Scalar(entry.first, "a key");
    if (std::find(extra.begin(), extra.end(), key) != extra.end()) continue;
    auto it = std::find_if(std::begin(table), std::end(table),
                           [&](const auto& e) { return key == e.word; });
    if (it == std::end(table)) Fail(entry.first, UnknownNameMessage(what, key, Words(table)));
    if (found) Fail(entry.first, "expected one " + what + " per item");
    found = &entry.first;
    kind = it->kind;
  }
  if (!found) Fail(item, "expected one " + what + " in the item");
  return kind;
}

void ReadNewMember(const YAML::Node& body, HostAction& a, bool typed) {
  RequireMap(body, a.keyword + " {instance, name" + (typed ? ", type}" : "}"));
  CheckKeys(body,
            typed ? std::vector<std::string>{"instance", "name", "type"}
                  : std::vector<std::string>{"instance", "name"},
            a.keyword);
  if (!body["instance"] || !body["name"] || (typed && !body["type"])) {
    Fail(body, "expected " + a.keyword + " {instance, name" + (typed ? ", type}" : "}"));
  }
  a.instance = Scalar(body["instance"], "an instance name");
  a.name = Scalar(body["name"], "a name");
  if (typed) a.type = Scalar(body["type"], "a type name");
}

HostAction ReadAction(const YAML::Node& item) {
  HostAction a;
  a.kind = KindOf(item, kActions, "host action");
  a.line = LineOf(item);
  const YAML::Node body = item.begin()->second;
  a.keyword = item.begin()->first.Scalar();
  switch (a.kind) {
    case ActionKind::Activate:
    case ActionKind::Deactivate:
    case ActionKind::RemoveInputParameter:
    case ActionKind::RemoveOutputParameter:
    case ActionKind::RemoveInput:
    case ActionKind::RemoveOutput:
      a.ref = Member(body, "a pin or parameter");
      break;
    case ActionKind::Set:
    case ActionKind::EditSettings:
      a.values = MemberValues(body, a.keyword);
      break;
    case ActionKind::Edited:
    case ActionKind::Reset:
    case ActionKind::SaveLoad:
      a.instance = Scalar(body, "an instance name");
      break;
    case ActionKind::Callback: {
      RequireMap(body, "callback {instance, code}");
      CheckKeys(body, {"instance", "code"}, "callback");
      if (!body["instance"] || !body["code"]) Fail(body, "expected callback {instance, code}");
      a.instance = Scalar(body["instance"], "an instance name");
      const long long code = Integer(body["code"], "a callback code 0..31");
      if (code < 0 || code > 31) Fail(body["code"], "expected a callback code 0..31");
      a.code = static_cast<uint32_t>(code);
      break;
    }
    case ActionKind::AddInputParameter:
    case ActionKind::AddOutputParameter:
      ReadNewMember(body, a, true);
      break;
    case ActionKind::AddInput:
    case ActionKind::AddOutput:
      ReadNewMember(body, a, false);
      break;
    case ActionKind::InputManager:
    case ActionKind::RenderContext:
    case ActionKind::EditorManager:
      a.present = Presence(body);
      break;
    case ActionKind::Destroy:
      a.name = Scalar(body, "a scene object name");
      break;
  }
  return a;
}

// --- expectations -----------------------------------------------------------

struct ExpectWord {
  const char* word;
  ExpectKind kind;
};

constexpr ExpectWord kExpectations[] = {
    {"fired", ExpectKind::Fired},
    {"not_fired", ExpectKind::NotFired},
    {"activated", ExpectKind::Activated},
    {"value", ExpectKind::Value},
    {"message", ExpectKind::Message},
    {"no_message", ExpectKind::NoMessage},
    {"console", ExpectKind::Console},
    {"no_console", ExpectKind::NoConsole},
    {"result", ExpectKind::Result},
    {"ran", ExpectKind::Ran},
    {"not_run", ExpectKind::NotRun},
    {"exception", ExpectKind::Exception},
    {"outputs", ExpectKind::Outputs},
    {"inputs", ExpectKind::Inputs},
    {"output", ExpectKind::Output},
    {"input_parameters", ExpectKind::InputParameters},
    {"input_parameter_count", ExpectKind::InputParameterCount},
    {"output_parameter_count", ExpectKind::OutputParameterCount},
    {"local_parameter_count", ExpectKind::LocalParameterCount},
    {"parameter_type", ExpectKind::ParameterType},
    {"scratch_out", ExpectKind::ScratchOut},
};

// A one-entry map {key: value}; the key and value nodes.
std::pair<YAML::Node, YAML::Node> SingleEntry(const YAML::Node& node, const std::string& what) {
  RequireMap(node, what);
  if (node.size() != 1) Fail(node, "expected one entry in " + what);
  return {node.begin()->first, node.begin()->second};
}

void ReadMessageExpectation(const YAML::Node& body, Expectation& e) {
  if (body.IsScalar()) {
    e.text = body.Scalar();
    return;
  }
  if (body.IsNull() && e.kind == ExpectKind::NoMessage) {
    e.hasText = false;
    return;
  }
  RequireMap(body, "a message {type, to, from}");
  CheckKeys(body, {"type", "to", "from"}, "a message");
  if (body["type"]) {
    e.text = Scalar(body["type"], "a message type name");
  } else if (e.kind == ExpectKind::Message) {
    Fail(body, "expected the message's type");
  } else {
    e.hasText = false;
  }
  if (body["to"]) e.to = Scalar(body["to"], "a receiver name");
  if (body["from"]) e.from = Scalar(body["from"], "a sender name");
}

void ReadConsoleExpectation(const YAML::Node& body, Expectation& e) {
  if (body.IsNull() && e.kind == ExpectKind::NoConsole) {
    e.hasText = false;
  } else if (body.IsScalar()) {
    e.text = body.Scalar();
  } else {
    RequireMap(body, "a console line {text, instance}");
    CheckKeys(body, {"text", "instance"}, "a console line");
    if (!body["text"]) Fail(body, "expected the console line's text");
    e.text = Scalar(body["text"], "a console text");
    if (body["instance"]) e.instance = Scalar(body["instance"], "an instance name");
  }
}

std::string DefaultName(const YAML::Node& item) {
  YAML::Emitter out;
  out << YAML::Flow << item;
  std::string text = out.c_str();
  if (text.size() > 2 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

Expectation ReadExpectation(const YAML::Node& item) {
  Expectation e;
  e.kind = KindOf(item, kExpectations, "expectation", {"name", "line"});
  e.line = LineOf(item);
  YAML::Node body;
  std::string keyword;
  for (const auto& entry : item) {
    if (entry.first.Scalar() == "name") {
      e.name = Scalar(entry.second, "an expectation name");
    } else if (entry.first.Scalar() == "line") {
      const long long line = Integer(entry.second, "a line number");
      if (line < 1 || line > INT32_MAX) Fail(entry.second, "expected a line number of 1 or more");
      e.shownLine = static_cast<int>(line);
    } else {
      keyword = entry.first.Scalar();
      body = entry.second;
    }
  }
  if (e.name.empty()) {
    YAML::Node plain;
    plain[keyword] = body;
    e.name = DefaultName(plain);
  }
  switch (e.kind) {
    case ExpectKind::Fired:
    case ExpectKind::NotFired:
    case ExpectKind::Activated:
      e.ref = Member(body, "an output or input");
      break;
    case ExpectKind::Value:
    case ExpectKind::Output:
    case ExpectKind::ParameterType: {
      auto [key, value] = SingleEntry(body, keyword + " {instance.Name: text}");
      e.ref = Member(key, "a parameter or pin");
      e.text = ValueText(value, "a value text");
      break;
    }
    case ExpectKind::Message:
    case ExpectKind::NoMessage:
      ReadMessageExpectation(body, e);
      break;
    case ExpectKind::Console:
    case ExpectKind::NoConsole:
      ReadConsoleExpectation(body, e);
      break;
    case ExpectKind::Result:
    case ExpectKind::Exception: {
      auto [key, value] = SingleEntry(body, keyword + " {instance: text}");
      e.instance = Scalar(key, "an instance name");
      e.text = Scalar(value, keyword == "result" ? "a behavior result" : "an exception text");
      if (e.kind == ExpectKind::Result && !ParseResult(e.text)) {
        Fail(value,
             "expected a behavior result (BR_DONE, BR_AGAIN, BR_GENERIC_ERROR, "
             "BR_OWNER_ERROR or a number), got '" +
                 e.text + "'");
      }
      break;
    }
    case ExpectKind::Ran:
    case ExpectKind::NotRun:
      e.instance = Scalar(body, "an instance name");
      break;
    case ExpectKind::Outputs:
    case ExpectKind::Inputs:
    case ExpectKind::InputParameters: {
      auto [key, value] = SingleEntry(body, keyword + " {instance: [names]}");
      e.instance = Scalar(key, "an instance name");
      e.names = value.IsSequence() && value.size() == 0 ? std::vector<std::string>{}
                                                        : Names(value, "a list of names");
      break;
    }
    case ExpectKind::InputParameterCount:
    case ExpectKind::OutputParameterCount:
    case ExpectKind::LocalParameterCount: {
      auto [key, value] = SingleEntry(body, keyword + " {instance: count}");
      e.instance = Scalar(key, "an instance name");
      e.count = Integer(value, "a count");
      break;
    }
    case ExpectKind::ScratchOut:
      e.count = Integer(body, "a count of scratch buffers");
      break;
  }
  return e;
}

// --- frames -----------------------------------------------------------------

void ReadFrameRange(const YAML::Node& node, FrameStep& step) {
  if (node["frame"] && node["frames"]) Fail(node, "expected frame or frames, not both");
  if (node["frame"]) {
    step.first = step.last = static_cast<int>(Integer(node["frame"], "a frame number"));
  } else if (node["frames"]) {
    const std::string text = Scalar(node["frames"], "a frame range FIRST-LAST");
    const size_t dash = text.find('-');
    auto first = ParseInteger(dash == std::string::npos ? text : text.substr(0, dash));
    auto last = dash == std::string::npos ? first : ParseInteger(text.substr(dash + 1));
    if (!first || !last)
      Fail(node["frames"], "expected a frame range FIRST-LAST, got '" + text + "'");
    step.first = static_cast<int>(*first);
    step.last = static_cast<int>(*last);
  } else {
    Fail(node, "expected frame: N or frames: FIRST-LAST in a frame entry");
  }
  if (node["repeat"]) {
    if (node["frames"]) Fail(node["repeat"], "expected repeat with frame: N, not with a range");
    const long long repeat = Integer(node["repeat"], "a repeat count");
    if (repeat < 1 || repeat > 1000000)
      Fail(node["repeat"], "expected a repeat count of at least 1");
    step.last = step.first + static_cast<int>(repeat) - 1;
  }
  if (step.first < 1 || step.last < step.first || step.last > 10000000) {
    Fail(node, "expected frames numbered from 1, first <= last");
  }
}

FrameStep ReadFrame(const YAML::Node& node, KeyReader& keys) {
  RequireMap(node, "a frame entry");
  CheckKeys(node,
            {"frame", "frames", "repeat", "ms", "window", "repetition", "do", "keys", "mouse",
             "joysticks", "expect"},
            "a frame entry");
  FrameStep step;
  step.line = LineOf(node);
  ReadFrameRange(node, step);
  if (node["ms"]) step.ms = Duration(node["ms"], "a frame time in ms");
  if (node["window"]) step.window = Rect(node["window"]);
  if (node["repetition"]) step.repetition = ReadRepetition(node["repetition"]);
  if (node["do"]) {
    RequireList(node["do"], "host actions");
    for (const auto& item : node["do"]) step.actions.push_back(ReadAction(item));
  }
  if (node["keys"]) step.keys = ReadKeys(node["keys"], keys);
  if (node["mouse"]) step.mouse = ReadMouse(node["mouse"]);
  if (node["joysticks"]) {
    RequireMap(node["joysticks"], "joysticks by number");
    for (const auto& entry : node["joysticks"]) {
      step.joysticks.push_back(ReadJoystick(entry.first, entry.second));
    }
  }
  if (node["expect"]) {
    RequireList(node["expect"], "expectations");
    for (const auto& item : node["expect"]) step.expectations.push_back(ReadExpectation(item));
  }
  return step;
}

// --- composition ------------------------------------------------------------

std::vector<TypedName> TypedNames(const YAML::Node& node, const std::string& what) {
  RequireList(node, what);
  std::vector<TypedName> list;
  for (const auto& item : node) {
    RequireMap(item, "{name, type}");
    CheckKeys(item, {"name", "type"}, what);
    if (!item["name"] || !item["type"]) Fail(item, "expected {name, type}");
    list.push_back(
        {Scalar(item["name"], "a name"), Scalar(item["type"], "a type name"), LineOf(item)});
  }
  return list;
}

std::vector<NamedText> PinNames(const YAML::Node& node, const std::string& what) {
  RequireList(node, what);
  std::vector<NamedText> list;
  for (const auto& item : node) list.push_back({Scalar(item, "a pin name"), "", LineOf(item)});
  return list;
}

SavedOverride ReadSaved(const YAML::Node& node) {
  RequireMap(node, "saved");
  CheckKeys(node, {"version", "drop_locals_from", "drop_locals", "outputs", "inputs"}, "saved");
  SavedOverride s;
  s.line = LineOf(node);
  if (node["version"]) {
    const long long v = Integer(node["version"], "a version number");
    if (v < 0 || v > 0xFFFFFFFFLL) Fail(node["version"], "expected a 32-bit version number");
    s.version = static_cast<uint32_t>(v);
  }
  if (node["drop_locals_from"]) {
    const long long from = Integer(node["drop_locals_from"], "a local index");
    if (from < 0 || from > 100000) Fail(node["drop_locals_from"], "expected a local index >= 0");
    s.dropLocalsFrom = static_cast<int>(from);
  }
  if (node["drop_locals"]) s.dropLocals = Names(node["drop_locals"], "locals to drop");
  auto pinList = [](const YAML::Node& n) {
    if (n.IsSequence() && n.size() == 0) return std::vector<std::string>{};
    return Names(n, "a list of pin names");
  };
  if (node["outputs"]) s.outputs = pinList(node["outputs"]);
  if (node["inputs"]) s.inputs = pinList(node["inputs"]);
  return s;
}

void ReadMapperTable(const YAML::Node& node, InstanceEntry& entry) {
  if (node["bindings"]) {
    RequireList(node["bindings"], "bindings");
    for (const auto& item : node["bindings"]) {
      RequireMap(item, "a binding {command, message}");
      CheckKeys(item, {"command", "message"}, "a binding");
      if (!item["command"] || !item["message"]) Fail(item, "expected a binding {command, message}");
      Binding b{Scalar(item["command"], "a command"), Scalar(item["message"], "a message name"),
                LineOf(item)};
      if (b.message.empty() || b.message.size() > 31) {
        Fail(item["message"], "expected a message name of 1 to 31 characters");
      }
      entry.bindings.push_back(b);
    }
  }
  if (node["table_hex"]) {
    std::string hex;
    for (char c : Scalar(node["table_hex"], "table bytes in hex")) {
      if (std::isspace(static_cast<unsigned char>(c))) continue;
      if (!std::isxdigit(static_cast<unsigned char>(c))) {
        Fail(node["table_hex"], "expected hex digits in table_hex");
      }
      hex += c;
    }
    if (hex.size() % 2 != 0)
      Fail(node["table_hex"], "expected whole bytes (an even count of digits)");
    entry.tableHex = NamedText{"table_hex", hex, LineOf(node["table_hex"])};
  }
  if (node["count"]) {
    const long long count = Integer(node["count"], "an entry count");
    if (count < INT32_MIN || count > INT32_MAX)
      Fail(node["count"], "expected a 32-bit entry count");
    entry.count = count;
  }
}

InstanceEntry ReadInstance(const YAML::Node& node) {
  RequireMap(node, "an instance");
  CheckKeys(
      node,
      {"name", "block", "owner", "target", "add_inputs", "add_outputs", "add_input_parameters",
       "add_output_parameters", "input_parameters", "output_parameters", "settings", "locals",
       "edited", "bindings", "table_hex", "count", "saved"},
      "an instance");
  InstanceEntry entry;
  entry.line = LineOf(node);
  if (!node["name"]) Fail(node, "expected the instance's name");
  if (!node["block"]) Fail(node, "expected the instance's block (a declaration name)");
  entry.name = Scalar(node["name"], "an instance name");
  if (entry.name.empty() || entry.name.find('.') != std::string::npos) {
    Fail(node["name"], "expected an instance name without a dot");
  }
  entry.block = Scalar(node["block"], "a block name");
  entry.blockLine = LineOf(node["block"]);
  if (node["owner"])
    entry.owner = NamedText{Scalar(node["owner"], "an object"), "", LineOf(node["owner"])};
  if (node["target"]) {
    entry.target = NamedText{Scalar(node["target"], "an object"), "", LineOf(node["target"])};
  }
  if (node["add_inputs"]) entry.addInputs = PinNames(node["add_inputs"], "add_inputs");
  if (node["add_outputs"]) entry.addOutputs = PinNames(node["add_outputs"], "add_outputs");
  if (node["add_input_parameters"]) {
    entry.addInParams = TypedNames(node["add_input_parameters"], "add_input_parameters");
  }
  if (node["add_output_parameters"]) {
    entry.addOutParams = TypedNames(node["add_output_parameters"], "add_output_parameters");
  }
  if (node["input_parameters"]) {
    entry.inputParams = NamedTexts(node["input_parameters"], "input_parameters");
  }
  if (node["output_parameters"]) {
    entry.outputParams = NamedTexts(node["output_parameters"], "output_parameters");
  }
  for (const char* key : {"settings", "locals"}) {
    if (!node[key]) continue;
    auto more = NamedTexts(node[key], key);
    entry.settings.insert(entry.settings.end(), more.begin(), more.end());
  }
  if (node["edited"]) entry.edited = Boolean(node["edited"], "edited");
  ReadMapperTable(node, entry);
  if (node["saved"]) entry.saved = ReadSaved(node["saved"]);
  return entry;
}

LinkEntry ReadLink(const YAML::Node& node) {
  const std::string text = Scalar(node, "a link 'a.Out -> b.In'");
  const size_t arrow = text.find("->");
  if (arrow == std::string::npos) Fail(node, "expected a link 'a.Out -> b.In', got '" + text + "'");
  auto trim = [](std::string s) {
    const size_t a = s.find_first_not_of(' ');
    const size_t b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  };
  LinkEntry link;
  link.line = LineOf(node);
  link.from = MemberText(node, trim(text.substr(0, arrow)), "the link's source");
  link.to = MemberText(node, trim(text.substr(arrow + 2)), "the link's destination");
  return link;
}

void CheckFrameOrder(Scenario& s) {
  int last = 0;
  for (const FrameStep& step : s.frames) {
    if (step.first <= last) {
      throw ScenarioError(step.line,
                          "expected frame entries in increasing order without overlap "
                          "(frame " +
                              std::to_string(step.first) + " after frame " + std::to_string(last) +
                              ")");
    }
    last = step.last;
  }
  if (s.runFrames == 0) s.runFrames = last;
  if (s.runFrames < last) {
    throw ScenarioError(
        0, "expected run_frames of at least " + std::to_string(last) + ", the last frame named");
  }
}

Scenario ReadRoot(const YAML::Node& root, const std::string& name) {
  Scenario s;
  s.file = name;
  if (!root.IsMap()) Fail(root, "expected a scenario (a map with instances and frames)");
  CheckKeys(root,
            {"frame_ms", "run_frames", "window", "repetition", "objects", "instances", "links",
             "parameter_links", "frames"},
            "the scenario");
  if (root["frame_ms"]) {
    s.frameMs = Duration(root["frame_ms"], "a frame time in ms");
    s.frameMsGiven = true;
  }
  if (root["run_frames"]) {
    const long long n = Integer(root["run_frames"], "a frame count");
    if (n < 1 || n > 10000000) Fail(root["run_frames"], "expected a frame count of at least 1");
    s.runFrames = static_cast<int>(n);
  }
  if (root["window"]) s.window = Rect(root["window"]);
  if (root["repetition"]) s.repetition = ReadRepetition(root["repetition"]);
  if (root["objects"]) {
    for (const auto& item : root["objects"].IsSequence() ? root["objects"] : YAML::Node()) {
      s.objects.push_back({Scalar(item, "an object name"), "", LineOf(item)});
    }
    if (!root["objects"].IsSequence()) Fail(root["objects"], "expected objects (a list of names)");
  }
  if (root["instances"]) {
    RequireList(root["instances"], "instances");
    for (const auto& item : root["instances"]) s.instances.push_back(ReadInstance(item));
  }
  for (const char* key : {"links", "parameter_links"}) {
    if (!root[key]) continue;
    RequireList(root[key], key);
    auto& list = std::string(key) == "links" ? s.links : s.parameterLinks;
    for (const auto& item : root[key]) list.push_back(ReadLink(item));
  }
  if (root["frames"]) {
    RequireList(root["frames"], "frames");
    KeyReader keys;
    for (const auto& item : root["frames"]) s.frames.push_back(ReadFrame(item, keys));
  }
  CheckFrameOrder(s);
  return s;
}

}  // namespace

Scenario ReadScenarioText(const std::string& text, const std::string& name) {
  YAML::Node root;
  try {
    root = YAML::Load(text);
  } catch (const YAML::ParserException& e) {
    throw ScenarioError(e.mark.line >= 0 ? e.mark.line + 1 : 0, "malformed YAML: " + e.msg);
  }
  try {
    return ReadRoot(root, name);
  } catch (const YAML::Exception& e) {
    throw ScenarioError(e.mark.line >= 0 ? e.mark.line + 1 : 0, e.msg);
  }
}

Scenario ReadScenarioFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScenarioError(0, "cannot read the scenario file");
  std::ostringstream text;
  text << in.rdbuf();
  return ReadScenarioText(text.str(), path);
}
