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

// What a character asks of Shift: held, up, or either (its key gives it
// both ways, as Space, Tab and Enter do).
enum class ShiftNeed { Up, Down, Either };

// One character's key and the Shift it needs, as KeyForCharacter finds them and KeyReader::Type
// plays them.
struct Typed {
  uint32_t code = 0;
  ShiftNeed shift = ShiftNeed::Either;
};

// The key and Shift that type a character on a US keyboard, found by asking
// the engine's own character table, so typing and reading agree.
std::optional<Typed> KeyForCharacter(char c) {
  // Enter, Tab and Backspace are settled before the table, so its own entries for these characters
  // are not used.
  if (c == '\n') return Typed{KEY_ENTER, ShiftNeed::Either};
  if (c == '\t') return Typed{KEY_TAB, ShiftNeed::Either};
  if (c == '\b') return Typed{KEY_BACKSPACE, ShiftNeed::Either};
  // Built on the first call and kept, since filling it asks the engine about every code twice or
  // more.
  static const std::map<char, Typed> table = [] {
    std::map<char, Typed> t;
    std::array<unsigned char, 256> up{}, down{};
    // The high bit marks a key as down in the state array; up has all keys released.
    down[KEY_LEFT_SHIFT] = 0x80;
    for (int shifted = 0; shifted < 2; ++shifted) {
      for (uint32_t code = 0; code < 0x80; ++code) {
        const char plain = LuScanCodeToAscii(code, up.data());
        const char ch = shifted ? LuScanCodeToAscii(code, down.data()) : plain;
        // The first key found for a character stays. The pass without Shift runs first, so a
        // character that needs no Shift is not entered as needing it, and within a pass the lowest
        // code wins.
        if (ch == 0 || t.contains(ch)) continue;
        // A key that gives 'a' alone and 'A' under Shift enters 'a' as Up in the first pass and
        // 'A' as Down in the second; one that gives the same character both times is entered as
        // Either.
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
  // Fail must not return: the next line reads code without another check.
  if (!code) Fail(node, UnknownNameMessage("key name", text, KnownKeyNames()));
  return *code;
}

// One key or a list of keys, as the nodes that name them.
std::vector<YamlNode> KeyList(const YamlNode& node) {
  // A single key becomes a list of one, so callers have one loop for both forms.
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
  // The range leaves out the frame the text began in: with a text on frames 10 to 12, an entry at
  // 11 or 12 is refused and one at 13 is accepted.
  if (frame > typedFrom_ && frame <= typedUntil_) {
    Fail(node, "expected keys after frame " + std::to_string(typedUntil_) +
                   ": the text typed at line " + std::to_string(typedLine_) + " takes frames " +
                   std::to_string(typedFrom_) + " to " + std::to_string(typedUntil_));
  }
  // Frames of strokes count from this entry's frame. held_ is not cleared, since keys held by one
  // entry stay held in the next.
  first_ = frame;
  frame_ = 0;
  pressedInFrame_ = false;
}

void KeyReader::Press(const YamlNode& node, std::vector<KeyStroke>& out) {
  // Must come before the strokes, or a Shift left down by typing would still be held for these
  // keys.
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
  // Typing presses the left Shift itself, so that key counts as the scenario's own just when
  // typedShift_ is false. The right one is not pressed by typing.
  const bool held =
      held_.contains(KEY_RIGHT_SHIFT) || (held_.contains(KEY_LEFT_SHIFT) && !typedShift_);
  for (char c : text) {
    auto typed = KeyForCharacter(c);
    if (!typed) {
      Fail(node, std::string("no key types the character '") + c + "' (code " +
                     std::to_string(static_cast<unsigned char>(c)) + ")");
    }
    if (held && typed->shift == ShiftNeed::Up) {
      // Asks the engine what the key gives with Shift down, so the message can name the character
      // that would come out.
      std::array<unsigned char, 256> state{};
      state[KEY_LEFT_SHIFT] = 0x80;
      const std::string shifted = CharacterText(LuScanCodeToAscii(typed->code, state.data()));
      Fail(node, CharacterText(c) + " would come out as " + shifted +
                     " under the Shift the scenario holds; write " + shifted +
                     ", or release Shift before the text");
    }
    const bool down = typed->shift == ShiftNeed::Down;
    // "aB c" takes three frames: 'a' in the first, Shift down and 'B' in the second, Shift up and
    // 'c' in the third. The space is typed in the second, as Either keeps whatever Shift state
    // there is.
    if (!held && typed->shift != ShiftNeed::Either && down != typedShift_) {
      // A frame with a press in it already has its Shift state settled; without one, Shift can
      // change in the same frame.
      if (pressedInFrame_) NextFrame();
      Stroke(KEY_LEFT_SHIFT, down, out);
      typedShift_ = down;
    }
    // Both strokes fall in one frame, so a repeated letter needs no frame of its own.
    Stroke(typed->code, true, out);
    Stroke(typed->code, false, out);
  }
  // A typed Shift still down needs one more frame for its release, which counts towards the limit.
  const int last = first_ + frame_ + (typedShift_ ? 1 : 0);
  if (last > kMaxFrame) {
    Fail(node, "expected a text typed by frame " + std::to_string(kMaxFrame) +
                   ", the last frame there is; it takes frames " + std::to_string(first_) + " to " +
                   std::to_string(last));
  }
  // An empty text takes no frames, so the range of an earlier text stays in force for Begin.
  if (!text.empty()) {
    typedFrom_ = first_;
    // The frame that releases Shift is not part of the range, so an entry may start on it.
    typedUntil_ = first_ + frame_;
    typedLine_ = LineOf(node);
  }
}

// Call it after the last stroke of an entry: it keeps a typed Shift from staying held into the
// next one.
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

// Press, Release, Type and the Shift changes all pass through here, which keeps held_ in step with
// the strokes given out. A release does not mark the frame as pressed in, so typing may still
// change Shift there.
void KeyReader::Stroke(uint32_t code, bool press, std::vector<KeyStroke>& out) {
  if (press) {
    held_.insert(code);
    pressedInFrame_ = true;
  } else {
    held_.erase(code);
  }
  out.push_back({code, press, frame_});
}

namespace {

// A text to type has a key for each of its characters: the first that has
// none is named whole (a UTF-8 character as itself, with its code point),
// before any of the text is typed.
void CheckTypeable(const YamlNode& node) {
  if (!node.IsScalar()) return;  // Type says what it expects
  const std::string& text = node.Scalar();
  // ShownCharacter sets length to the whole character, so that a character of several bytes is
  // named once and not byte by byte.
  for (size_t at = 0, length = 1; at < text.size(); at += length) {
    length = 1;
    // A byte from 0x80 up goes straight to the message: it is part of a longer character, or not
    // UTF-8 at all, and is not looked up as a key.
    if (static_cast<unsigned char>(text[at]) < 0x80 && KeyForCharacter(text[at])) continue;
    Fail(node, "no key types the character " + ShownCharacter(text, at, &length));
  }
}

}  // namespace

std::vector<KeyStroke> ReadKeys(const YamlNode& node, int frame, KeyReader& reader,
                                ErrorCollector& errors) {
  RequireMap(node, "keys");
  // Comes before any stroke is read: it checks the frame against earlier typing and starts the
  // frame count again.
  reader.Begin(node, frame);
  const Fields fields = CheckKeys(node, {"press", "release", "type", "events"}, "keys", errors);
  std::vector<KeyStroke> strokes;
  // Key by key, so that each unknown one is reported.
  const auto keyByKey = [&](const YamlNode& keys, bool down) {
    for (const YamlNode& key : KeyList(keys)) {
      ReadPart(errors, LineOf(key), [&] {
        // Press and Release accept lists themselves, so without this check a list inside the list
        // would pass as keys.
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
    // Checked first, so that a text with an untypeable character adds no strokes at all.
    CheckTypeable(text);
    reader.Type(text, strokes);
  };
  // Reported as a part of its own, so that errors inside either form can be reported as well.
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
      // One action per event makes the order of the list the order of the strokes.
      if (event.size() != 1) Fail(event, "expected one of press, release, type per event");
      eventFields.Read("press", press);
      eventFields.Read("release", release);
      eventFields.Read("type", type);
    });
  });
  // Without events the order is fixed as press, release, type, however the map is written. A key
  // pressed here and released here therefore goes down before it goes up.
  fields.Read("press", press);
  fields.Read("release", release);
  fields.Read("type", type);
  reader.End(strokes);
  return strokes;
}

// --- devices ----------------------------------------------------------------

static bool ButtonState(const YamlNode& node) {
  // The two words are tried first; any other value goes to Boolean, where true means down.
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
  // The position in this list is the index in m.buttons: 0 left, 1 right, 2 middle.
  const char* buttons[] = {"left", "right", "middle"};
  for (size_t i = 0; i < 3; ++i) {
    fields.Read(buttons[i], [&](const YamlNode& n) { m.buttons[i] = ButtonState(n); });
  }
  return m;
}

JoystickStep ReadJoystick(const YamlNode& key, const YamlNode& node, std::set<int>& numbers,
                          ErrorCollector& errors) {
  JoystickStep j;
  // The number is read as a part of its own, so that a bad or repeated one does not keep the
  // fields below from being checked.
  ReadPart(errors, LineOf(key), [&] {
    j.number = static_cast<int>(Integer(key, "a joystick number", 0, TQ_MAX_JOYSTICKS - 1));
    // The caller's set carries the numbers from one joystick to the next; insert reports false for
    // one already there.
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
      // Button 1 is bit 0, so buttons 1 and 3 give 1 + 4 = 5. The shift is made on an unsigned 1,
      // as button 32 reaches bit 31; a button listed twice changes nothing.
      mask |= 1u << (button - 1);
    });
    // Assigned after the loop, so an empty list gives a mask of 0: all buttons up.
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
  // The check applies when the field was given; a missing interval keeps the default of
  // RepetitionTiming.
  if (fields.Read("interval_ms",
                  [&](const YamlNode& n) { r.intervalMs = Duration(n, "an interval in ms"); }) &&
      r.intervalMs <= 0) {
    Fail(node, "expected an interval_ms above 0");
  }
  return r;
}
