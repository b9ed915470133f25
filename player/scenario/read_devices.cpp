// Reading the device timeline of a frame entry: keys, mouse, joysticks and
// repetition timing (see reader_parts.h). Device readings are taken as
// written, NaN and infinities included: blocks are tested on bad readings too.
#include <array>
#include <map>
#include <optional>
#include <set>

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

namespace {

// A text to type has a key for each of its characters: the first that has
// none is named whole (a UTF-8 character as itself, with its code point),
// before any of the text is typed.
void CheckTypeable(const YamlNode& node) {
  if (!node.IsScalar()) return;  // Type says what it expects
  const std::string& text = node.Scalar();
  for (size_t at = 0, length = 1; at < text.size(); at += length) {
    length = 1;
    if (static_cast<unsigned char>(text[at]) < 0x80 && KeyForCharacter(text[at])) continue;
    Fail(node, "no key types the character " + ShownCharacter(text, at, &length));
  }
}

}  // namespace

std::vector<KeyStroke> ReadKeys(const YamlNode& node, KeyReader& reader, ErrorCollector& errors) {
  RequireMap(node, "keys");
  const Fields fields = CheckKeys(node, {"press", "release", "type", "events"}, "keys", errors);
  std::vector<KeyStroke> strokes;
  // Key by key, so that each unknown one is reported.
  const auto keyByKey = [&](const YamlNode& keys, bool down) {
    for (const YamlNode& key : KeyList(keys)) {
      ReadPart(errors, LineOf(key), [&] {
        if (key.IsSequence()) Fail(key, "expected a key name or number");
        if (down) {
          reader.Press(key, strokes);
        } else {
          reader.Release(key, strokes);
        }
      });
    }
  };
  const auto press = [&](const YamlNode& keys) { keyByKey(keys, true); };
  const auto release = [&](const YamlNode& keys) { keyByKey(keys, false); };
  const auto type = [&](const YamlNode& text) {
    CheckTypeable(text);
    reader.Type(text, strokes);
  };
  if (fields["events"] && (fields["press"] || fields["release"] || fields["type"])) {
    ReadPart(errors, LineOf(node),
             [&] { Fail(node, "expected either events or press/release/type in keys, not both"); });
  }
  fields.Read("events", [&](const YamlNode& events) {
    RequireList(events, "key events");
    EachItem(events, errors, [&](const YamlNode& event) {
      RequireMap(event, "a key event (press, release or type)");
      const Fields eventFields =
          CheckKeys(event, {"press", "release", "type"}, "a key event", errors);
      if (event.size() != 1) Fail(event, "expected one of press, release, type per event");
      eventFields.Read("press", press);
      eventFields.Read("release", release);
      eventFields.Read("type", type);
    });
  });
  fields.Read("press", press);
  fields.Read("release", release);
  fields.Read("type", type);
  return strokes;
}

// --- devices ----------------------------------------------------------------

static bool ButtonState(const YamlNode& node) {
  if (node.IsScalar() && (node.Scalar() == "down" || node.Scalar() == "up")) {
    return node.Scalar() == "down";
  }
  return Boolean(node, "a button state (down or up)");
}

MouseStep ReadMouse(const YamlNode& node, ErrorCollector& errors) {
  RequireMap(node, "mouse");
  const Fields fields = CheckKeys(
      node, {"position", "move", "motion", "wheel", "left", "right", "middle"}, "mouse", errors);
  MouseStep m;
  fields.Read("position",
              [&](const YamlNode& n) { m.position = Vector2(n, "a mouse position [x, y]"); });
  fields.Read("move", [&](const YamlNode& n) { m.move = Vector2(n, "a mouse move [dx, dy]"); });
  fields.Read("motion",
              [&](const YamlNode& n) { m.motion = Vector2(n, "a mouse motion [dx, dy]"); });
  fields.Read("wheel", [&](const YamlNode& n) { m.wheel = Number(n, "a wheel amount"); });
  const char* buttons[] = {"left", "right", "middle"};
  for (size_t i = 0; i < 3; ++i) {
    fields.Read(buttons[i], [&](const YamlNode& n) { m.buttons[i] = ButtonState(n); });
  }
  return m;
}

JoystickStep ReadJoystick(const YamlNode& key, const YamlNode& node, std::set<int>& numbers,
                          ErrorCollector& errors) {
  JoystickStep j;
  ReadPart(errors, LineOf(key), [&] {
    j.number = static_cast<int>(Integer(key, "a joystick number", 0, TQ_MAX_JOYSTICKS - 1));
    if (!numbers.insert(j.number).second) {
      const std::string again = "joystick " + std::to_string(j.number) + " again";
      Fail(
          key,
          "expected each joystick once: " + again +
              (key.Scalar() == std::to_string(j.number) ? "" : ", as " + QuotedText(key.Scalar())));
    }
  });
  RequireMap(node, "a joystick");
  const Fields fields = CheckKeys(
      node, {"attached", "position", "rotation", "sliders", "pov", "buttons", "buttons_mask"},
      "a joystick", errors);
  fields.Read("attached", [&](const YamlNode& n) { j.attached = Boolean(n, "attached"); });
  fields.Read("position",
              [&](const YamlNode& n) { j.position = Vector3(n, "a joystick position [x, y, z]"); });
  fields.Read("rotation",
              [&](const YamlNode& n) { j.rotation = Vector3(n, "a joystick rotation [x, y, z]"); });
  fields.Read("sliders",
              [&](const YamlNode& n) { j.sliders = Vector2(n, "joystick sliders [a, b]"); });
  fields.Read(
      "pov", [&](const YamlNode& n) { j.pov = Number(n, "a point-of-view angle (centered: -1)"); });
  if (fields["buttons"] && fields["buttons_mask"]) {
    ReadPart(errors, LineOf(node),
             [&] { Fail(node, "expected buttons or buttons_mask, not both"); });
  }
  fields.Read("buttons", [&](const YamlNode& list) {
    if (!list.IsSequence()) Fail(list, "expected a list of button numbers");
    uint32_t mask = 0;
    EachItem(list, errors, [&](const YamlNode& item) {
      const long long button = Integer(item, "a button number", 1, 32);
      mask |= 1u << (button - 1);
    });
    j.buttons = mask;
  });
  fields.Read("buttons_mask", [&](const YamlNode& n) {
    j.buttons = static_cast<uint32_t>(Integer(n, "a button mask", 0, UINT32_MAX));
  });
  return j;
}

RepetitionTiming ReadRepetition(const YamlNode& node, ErrorCollector& errors) {
  RequireMap(node, "repetition timing");
  const Fields fields = CheckKeys(node, {"delay_ms", "interval_ms"}, "repetition", errors);
  RepetitionTiming r;
  fields.Read("delay_ms", [&](const YamlNode& n) { r.delayMs = Duration(n, "a delay in ms"); });
  if (fields.Read("interval_ms",
                  [&](const YamlNode& n) { r.intervalMs = Duration(n, "an interval in ms"); }) &&
      r.intervalMs <= 0) {
    Fail(node, "expected an interval_ms above 0");
  }
  return r;
}
