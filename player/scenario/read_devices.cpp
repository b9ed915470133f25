// Reading the device timeline of a frame entry: keys, mouse, joysticks and
// repetition timing (see reader_parts.h). Device readings are taken as
// written, NaN and infinities included: blocks are tested on bad readings too.
#include <array>
#include <map>
#include <optional>

#include "engine/input_manager.h"
#include "engine/key_codes.h"
#include "player/scenario/reader_parts.h"
#include "player/scenario/yaml_fields.h"

namespace {

struct Typed {
  uint32_t code = 0;
  bool shift = false;
};

// The key and Shift that type a character on a US keyboard, found by asking
// the engine's own character table, so typing and reading agree.
std::optional<Typed> KeyForCharacter(char c) {
  if (c == '\n') return Typed{KEY_ENTER, false};
  if (c == '\t') return Typed{KEY_TAB, false};
  if (c == '\b') return Typed{KEY_BACKSPACE, false};
  static const std::map<char, Typed> table = [] {
    std::map<char, Typed> t;
    std::array<unsigned char, 256> state{};
    for (int shifted = 0; shifted < 2; ++shifted) {
      state[KEY_LEFT_SHIFT] = shifted ? 0x80 : 0;
      for (uint32_t code = 0; code < 0x80; ++code) {
        const char ch = LuScanCodeToAscii(code, state.data());
        if (ch != 0 && !t.contains(ch)) t[ch] = Typed{code, shifted != 0};
      }
    }
    return t;
  }();
  auto it = table.find(c);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

uint32_t Key(const YamlNode& node) {
  const std::string text = Scalar(node, "a key name or number");
  auto code = ParseKey(text);
  if (!code) Fail(node, UnknownNameMessage("key name", text, KnownKeyNames()));
  return *code;
}

// One key or a list of keys, as the nodes that name them.
std::vector<YamlNode> KeyList(const YamlNode& node) {
  std::vector<YamlNode> list;
  if (node.IsSequence()) {
    for (const auto& item : node) list.push_back(item);
  } else {
    list.push_back(node);
  }
  return list;
}

}  // namespace

void KeyReader::Press(const YamlNode& node, std::vector<KeyStroke>& out) {
  for (const auto& item : KeyList(node)) Stroke(Key(item), true, out);
}

void KeyReader::Release(const YamlNode& node, std::vector<KeyStroke>& out) {
  for (const auto& item : KeyList(node)) Stroke(Key(item), false, out);
}

void KeyReader::Type(const YamlNode& node, std::vector<KeyStroke>& out) {
  const std::string text = Scalar(node, "a text to type");
  for (char c : text) {
    auto typed = KeyForCharacter(c);
    if (!typed) {
      Fail(node, std::string("no key types the character '") + c + "' (code " +
                     std::to_string(static_cast<unsigned char>(c)) + ")");
    }
    const bool addShift =
        typed->shift && !held_.contains(KEY_LEFT_SHIFT) && !held_.contains(KEY_RIGHT_SHIFT);
    if (addShift) Stroke(KEY_LEFT_SHIFT, true, out);
    Stroke(typed->code, true, out);
    Stroke(typed->code, false, out);
    if (addShift) Stroke(KEY_LEFT_SHIFT, false, out);
  }
}

void KeyReader::Stroke(uint32_t code, bool press, std::vector<KeyStroke>& out) {
  if (press) {
    held_.insert(code);
  } else {
    held_.erase(code);
  }
  out.push_back({code, press});
}

std::vector<KeyStroke> ReadKeys(const YamlNode& node, KeyReader& reader) {
  RequireMap(node, "keys");
  const Fields fields = CheckKeys(node, {"press", "release", "type", "events"}, "keys");
  std::vector<KeyStroke> strokes;
  if (fields["events"]) {
    if (fields["press"] || fields["release"] || fields["type"]) {
      Fail(node, "expected either events or press/release/type in keys, not both");
    }
    RequireList(fields["events"], "key events");
    for (const auto& event : fields["events"]) {
      RequireMap(event, "a key event (press, release or type)");
      const Fields eventFields = CheckKeys(event, {"press", "release", "type"}, "a key event");
      if (event.size() != 1) Fail(event, "expected one of press, release, type per event");
      if (eventFields["press"]) reader.Press(eventFields["press"], strokes);
      if (eventFields["release"]) reader.Release(eventFields["release"], strokes);
      if (eventFields["type"]) reader.Type(eventFields["type"], strokes);
    }
    return strokes;
  }
  if (fields["press"]) reader.Press(fields["press"], strokes);
  if (fields["release"]) reader.Release(fields["release"], strokes);
  if (fields["type"]) reader.Type(fields["type"], strokes);
  return strokes;
}

// --- devices ----------------------------------------------------------------

static bool ButtonState(const YamlNode& node) {
  if (node.IsScalar() && (node.Scalar() == "down" || node.Scalar() == "up")) {
    return node.Scalar() == "down";
  }
  return Boolean(node, "a button state (down or up)");
}

MouseStep ReadMouse(const YamlNode& node) {
  RequireMap(node, "mouse");
  const Fields fields =
      CheckKeys(node, {"position", "move", "motion", "wheel", "left", "right", "middle"}, "mouse");
  MouseStep m;
  if (fields["position"]) m.position = Vector2(fields["position"], "a mouse position [x, y]");
  if (fields["move"]) m.move = Vector2(fields["move"], "a mouse move [dx, dy]");
  if (fields["motion"]) m.motion = Vector2(fields["motion"], "a mouse motion [dx, dy]");
  if (fields["wheel"]) m.wheel = Number(fields["wheel"], "a wheel amount");
  const char* buttons[] = {"left", "right", "middle"};
  for (int i = 0; i < 3; ++i) {
    if (fields[buttons[i]]) m.buttons[i] = ButtonState(fields[buttons[i]]);
  }
  return m;
}

static uint32_t ButtonList(const YamlNode& node) {
  uint32_t mask = 0;
  for (const auto& item : node) {
    const long long button = Integer(item, "a button number", 1, 32);
    mask |= 1u << (button - 1);
  }
  return mask;
}

JoystickStep ReadJoystick(const YamlNode& key, const YamlNode& node) {
  JoystickStep j;
  j.number = static_cast<int>(Integer(key, "a joystick number", 0, TQ_MAX_JOYSTICKS - 1));
  RequireMap(node, "a joystick");
  const Fields fields = CheckKeys(
      node, {"attached", "position", "rotation", "sliders", "pov", "buttons", "buttons_mask"},
      "a joystick");
  if (fields["attached"]) j.attached = Boolean(fields["attached"], "attached");
  if (fields["position"]) j.position = Vector3(fields["position"], "a joystick position [x, y, z]");
  if (fields["rotation"]) j.rotation = Vector3(fields["rotation"], "a joystick rotation [x, y, z]");
  if (fields["sliders"]) j.sliders = Vector2(fields["sliders"], "joystick sliders [a, b]");
  if (fields["pov"]) j.pov = Number(fields["pov"], "a point-of-view angle (centered: -1)");
  if (fields["buttons"] && fields["buttons_mask"]) {
    Fail(node, "expected buttons or buttons_mask, not both");
  }
  if (fields["buttons"]) {
    if (!fields["buttons"].IsSequence())
      Fail(fields["buttons"], "expected a list of button numbers");
    j.buttons = ButtonList(fields["buttons"]);
  }
  if (fields["buttons_mask"]) {
    j.buttons =
        static_cast<uint32_t>(Integer(fields["buttons_mask"], "a button mask", 0, UINT32_MAX));
  }
  return j;
}

RepetitionTiming ReadRepetition(const YamlNode& node) {
  RequireMap(node, "repetition timing");
  const Fields fields = CheckKeys(node, {"delay_ms", "interval_ms"}, "repetition");
  RepetitionTiming r;
  if (fields["delay_ms"]) r.delayMs = Duration(fields["delay_ms"], "a delay in ms");
  if (fields["interval_ms"]) r.intervalMs = Duration(fields["interval_ms"], "an interval in ms");
  if (r.intervalMs <= 0) Fail(node, "expected an interval_ms above 0");
  return r;
}
