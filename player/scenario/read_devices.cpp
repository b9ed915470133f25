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

// What a character asks of Shift: held, up, or either (its key gives it
// both ways, as Space, Tab and Enter do).
enum class ShiftNeed { Up, Down, Either };

struct Typed {
  uint32_t code = 0;
  ShiftNeed shift = ShiftNeed::Either;
};

// The key and Shift that type a character on a US keyboard, found by asking
// the engine's own character table, so typing and reading agree.
std::optional<Typed> KeyForCharacter(char c) {
  if (c == '\n') return Typed{KEY_ENTER, ShiftNeed::Either};
  if (c == '\t') return Typed{KEY_TAB, ShiftNeed::Either};
  if (c == '\b') return Typed{KEY_BACKSPACE, ShiftNeed::Either};
  static const std::map<char, Typed> table = [] {
    std::map<char, Typed> t;
    std::array<unsigned char, 256> up{}, down{};
    down[KEY_LEFT_SHIFT] = 0x80;
    for (int shifted = 0; shifted < 2; ++shifted) {
      for (uint32_t code = 0; code < 0x80; ++code) {
        const char plain = LuScanCodeToAscii(code, up.data());
        const char ch = shifted ? LuScanCodeToAscii(code, down.data()) : plain;
        if (ch == 0 || t.contains(ch)) continue;
        t[ch] = Typed{code, !shifted
                                ? (plain == LuScanCodeToAscii(code, down.data()) ? ShiftNeed::Either
                                                                                 : ShiftNeed::Up)
                                : ShiftNeed::Down};
      }
    }
    return t;
  }();
  auto it = table.find(c);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

std::string CharacterText(char c) {
  switch (c) {
    case '\n':
      return "'\\n'";
    case '\t':
      return "'\\t'";
    case '\b':
      return "'\\b'";
    default:
      return std::string("'") + c + "'";
  }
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

void KeyReader::Begin(const YamlNode& node, int frame) {
  if (frame > typedFrom_ && frame <= typedUntil_) {
    Fail(node, "expected keys after frame " + std::to_string(typedUntil_) +
                   ": the text typed at line " + std::to_string(typedLine_) + " takes frames " +
                   std::to_string(typedFrom_) + " to " + std::to_string(typedUntil_));
  }
  first_ = frame;
  frame_ = 0;
  pressedInFrame_ = false;
}

void KeyReader::Press(const YamlNode& node, std::vector<KeyStroke>& out) {
  ReleaseTypedShift(out);
  for (const auto& item : KeyList(node)) Stroke(Key(item), true, out);
}

void KeyReader::Release(const YamlNode& node, std::vector<KeyStroke>& out) {
  ReleaseTypedShift(out);
  for (const auto& item : KeyList(node)) Stroke(Key(item), false, out);
}

// The text as written: under a Shift the scenario holds, only characters
// that Shift gives; otherwise in runs of one Shift state, a frame each, since
// a block reads Shift from the frame's last key state.
void KeyReader::Type(const YamlNode& node, std::vector<KeyStroke>& out) {
  const std::string text = Scalar(node, "a text to type");
  const bool held =
      held_.contains(KEY_RIGHT_SHIFT) || (held_.contains(KEY_LEFT_SHIFT) && !typedShift_);
  for (char c : text) {
    auto typed = KeyForCharacter(c);
    if (!typed) {
      Fail(node, std::string("no key types the character '") + c + "' (code " +
                     std::to_string(static_cast<unsigned char>(c)) + ")");
    }
    if (held && typed->shift == ShiftNeed::Up) {
      std::array<unsigned char, 256> state{};
      state[KEY_LEFT_SHIFT] = 0x80;
      const std::string shifted = CharacterText(LuScanCodeToAscii(typed->code, state.data()));
      Fail(node, CharacterText(c) + " would come out as " + shifted +
                     " under the Shift the scenario holds; write " + shifted +
                     ", or release Shift before the text");
    }
    const bool down = typed->shift == ShiftNeed::Down;
    if (!held && typed->shift != ShiftNeed::Either && down != typedShift_) {
      if (pressedInFrame_) NextFrame();
      Stroke(KEY_LEFT_SHIFT, down, out);
      typedShift_ = down;
    }
    Stroke(typed->code, true, out);
    Stroke(typed->code, false, out);
  }
  const int last = first_ + frame_ + (typedShift_ ? 1 : 0);
  if (last > kMaxFrame) {
    Fail(node, "expected a text typed by frame " + std::to_string(kMaxFrame) +
                   ", the last frame there is; it takes frames " + std::to_string(first_) + " to " +
                   std::to_string(last));
  }
  if (!text.empty()) {
    typedFrom_ = first_;
    typedUntil_ = first_ + frame_;
    typedLine_ = LineOf(node);
  }
}

void KeyReader::End(std::vector<KeyStroke>& out) { ReleaseTypedShift(out); }

// A Shift that typing pressed goes up at the start of the next frame, before
// anything else: the frame of the last shifted characters keeps it held.
void KeyReader::ReleaseTypedShift(std::vector<KeyStroke>& out) {
  if (!typedShift_) return;
  NextFrame();
  Stroke(KEY_LEFT_SHIFT, false, out);
  typedShift_ = false;
}

void KeyReader::NextFrame() {
  ++frame_;
  pressedInFrame_ = false;
}

void KeyReader::Stroke(uint32_t code, bool press, std::vector<KeyStroke>& out) {
  if (press) {
    held_.insert(code);
    pressedInFrame_ = true;
  } else {
    held_.erase(code);
  }
  out.push_back({code, press, frame_});
}

std::vector<KeyStroke> ReadKeys(const YamlNode& node, int frame, KeyReader& reader) {
  RequireMap(node, "keys");
  reader.Begin(node, frame);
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
    reader.End(strokes);
    return strokes;
  }
  if (fields["press"]) reader.Press(fields["press"], strokes);
  if (fields["release"]) reader.Release(fields["release"], strokes);
  if (fields["type"]) reader.Type(fields["type"], strokes);
  reader.End(strokes);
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
