// The session recorder (see recorder.h). Each frame is compared with what
// the replay's scripted device would hold at that point, and only the
// differences are written, as the scenario format's own items.
#include "player/output/recorder.h"

#include <bit>
#include <cstdio>

#include "player/scenario/scenario_error.h"

namespace {

constexpr const char* kCopiedTopLevel[] = {"format_version", "repetition", "objects",
                                           "instances",      "links",      "parameter_links"};
constexpr const char* kButtonNames[] = {"left", "right", "middle"};

// Nine significant digits read back to the same float.
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

bool Same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

bool Same(const LuVector2& a, const LuVector2& b) { return Same(a.x, b.x) && Same(a.y, b.y); }

bool Same(const LuVector3& a, const LuVector3& b) {
  return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z);
}

bool Same(const LuRect& a, const LuRect& b) {
  return Same(a.left, b.left) && Same(a.top, b.top) && Same(a.right, b.right) &&
         Same(a.bottom, b.bottom);
}

YAML::Node Numbers(std::initializer_list<float> values) {
  YAML::Node list(YAML::NodeType::Sequence);
  for (float v : values) list.push_back(Number(v));
  list.SetStyle(YAML::EmitterStyle::Flow);
  return list;
}

YAML::Node Rect(const LuRect& r) { return Numbers({r.left, r.top, r.right, r.bottom}); }

// The engine's key name when it reads back to the same code, else the code.
std::string KeyText(uint32_t code) {
  uint32_t back = 0;
  const char* name = TQKeyName(code);
  if (name && TQKeyFromName(name, &back) && back == code) return name;
  return TQHexText(code, 2);
}

YAML::Node LoadRoot(const std::string& source) {
  try {
    return YAML::Load(source);
  } catch (const YAML::Exception& e) {
    throw ScenarioError(0, "cannot read the scenario's text for the recording: " + e.msg);
  }
}

}  // namespace

SessionRecorder::SessionRecorder(OutputFile& out, const Scenario& scenario,
                                 const std::string& source, float frameMs)
    : out_(out), scenario_(scenario), root_(LoadRoot(source)), frameMs_(frameMs) {}

void SessionRecorder::Begin(const LuRect& window) {
  std::string source = scenario_.file;
  for (char& c : source) c = (c == '\n' || c == '\r') ? ' ' : c;
  std::string head = "# A live session recorded by tqplayer from " + source + ".\n" +
                     "# Replay it with: tqplayer MODULE THIS_FILE\n";
  YAML::Node top(YAML::NodeType::Map);
  for (const char* key : kCopiedTopLevel) {
    if (root_[key]) top[key] = root_[key];
  }
  top["frame_ms"] = Number(frameMs_);
  top["window"] = Rect(window);
  window_ = window;
  YAML::Emitter emitter;
  emitter << top;
  out_.WriteWhole(head + emitter.c_str() + "\n");
}

void SessionRecorder::Capture(const TQInputManager& input, float ms, const LuRect& window) {
  const TQDeviceSnapshot& snapshot = input.Snapshot();
  now_.ms = ms;
  now_.window = window;
  now_.keys.assign(input.DeviceKeyEvents().begin(), input.DeviceKeyEvents().end());
  now_.mouse = snapshot.mouse;
  now_.joysticks = snapshot.joysticks;
}

void SessionRecorder::EndFrame(int frame, const FrameStep* step) {
  YAML::Node entry(YAML::NodeType::Map);
  entry["frame"] = frame;
  if (!Same(now_.ms, frameMs_)) entry["ms"] = Number(now_.ms);
  if (!Same(now_.window, window_)) {
    entry["window"] = Rect(now_.window);
    window_ = now_.window;
  }
  if (step) AddTimeline(entry, frame, *step);
  AddKeys(entry);
  AddMouse(entry);
  AddJoysticks(entry);
  // The scripted device keeps the pointer and buttons, and every joystick;
  // motion and wheel were this frame's only.
  replayed_.mouse = now_.mouse;
  replayed_.mouse.relative = LuVector3{};
  replayed_.joysticks = now_.joysticks;
  now_.keys.clear();
  if (entry.size() > 1) Write(entry);
}

void SessionRecorder::Finish(int frames) {
  std::string tail = wroteFrames_ ? "" : "frames: []\n";
  if (frames > 0) tail += "run_frames: " + std::to_string(frames) + "\n";
  out_.WriteWhole(tail);
}

// The list's key goes out with its first entry: "frames:" alone would read
// as no list at all.
void SessionRecorder::Write(const YAML::Node& entry) {
  YAML::Node list(YAML::NodeType::Sequence);
  list.push_back(entry);
  YAML::Emitter emitter;
  emitter << list;
  out_.WriteWhole((wroteFrames_ ? "" : "frames:\n") + std::string(emitter.c_str()) + "\n");
  wroteFrames_ = true;
}

// What the scenario's own entry does in this frame: host actions and
// repetition timing in its first frame, expectations in every frame of it.
// Its device changes and window are not copied: the live devices ruled.
// An item judged over the entry's range (at_least_once, never) names that
// range in each copy (judged_over), so that the replay judges it once over
// the range as the live run did, and not frame by frame.
void SessionRecorder::AddTimeline(YAML::Node& entry, int frame, const FrameStep& step) const {
  const auto index = static_cast<size_t>(&step - scenario_.frames.data());
  const YAML::Node source = root_["frames"][index];
  if (step.first == frame) {
    if (source["repetition"]) entry["repetition"] = YAML::Clone(source["repetition"]);
    if (source["do"]) entry["do"] = YAML::Clone(source["do"]);
  }
  if (!source["expect"] || step.expectations.empty()) return;
  YAML::Node expect(YAML::NodeType::Sequence);
  size_t i = 0;
  for (const auto& item : source["expect"]) {
    YAML::Node copy = YAML::Clone(item);
    const Expectation& parsed = step.expectations[i++];
    copy["name"] = parsed.name;
    copy["line"] = parsed.ReportedLine();
    if (parsed.over != OverFrames::Every && !parsed.judgedOver && step.first != step.last) {
      copy["judged_over"] = std::to_string(step.first) + "-" + std::to_string(step.last);
    }
    expect.push_back(copy);
  }
  entry["expect"] = expect;
}

void SessionRecorder::AddKeys(YAML::Node& entry) const {
  if (now_.keys.empty()) return;
  YAML::Node events(YAML::NodeType::Sequence);
  for (const TQKeyEvent& key : now_.keys) {
    YAML::Node event(YAML::NodeType::Map);
    event[key.pressed ? "press" : "release"] = KeyText(key.code);
    events.push_back(event);
  }
  events.SetStyle(YAML::EmitterStyle::Flow);
  entry["keys"]["events"] = events;
}

void SessionRecorder::AddMouse(YAML::Node& entry) const {
  const TQMouseSnapshot& now = now_.mouse;
  const TQMouseSnapshot& before = replayed_.mouse;
  YAML::Node mouse(YAML::NodeType::Map);
  if (!Same(now.screen, before.screen)) mouse["position"] = Numbers({now.screen.x, now.screen.y});
  if (!Same(now.relative.x, 0) || !Same(now.relative.y, 0)) {
    mouse["motion"] = Numbers({now.relative.x, now.relative.y});
  }
  if (!Same(now.relative.z, 0)) mouse["wheel"] = Number(now.relative.z);
  for (size_t b = 0; b < now.buttons.size(); ++b) {
    if (now.buttons[b] != before.buttons[b])
      mouse[kButtonNames[b]] = now.buttons[b] ? "down" : "up";
  }
  if (mouse.size() > 0) {
    mouse.SetStyle(YAML::EmitterStyle::Flow);
    entry["mouse"] = mouse;
  }
}

void SessionRecorder::AddJoysticks(YAML::Node& entry) const {
  YAML::Node joysticks(YAML::NodeType::Map);
  for (size_t n = 0; n < now_.joysticks.size(); ++n) {
    const TQJoystickSnapshot& now = now_.joysticks[n];
    const TQJoystickSnapshot& before = replayed_.joysticks[n];
    YAML::Node stick(YAML::NodeType::Map);
    if (now.attached != before.attached) stick["attached"] = now.attached ? "true" : "false";
    if (!Same(now.position, before.position)) {
      stick["position"] = Numbers({now.position.x, now.position.y, now.position.z});
    }
    if (!Same(now.rotation, before.rotation)) {
      stick["rotation"] = Numbers({now.rotation.x, now.rotation.y, now.rotation.z});
    }
    if (!Same(now.sliders, before.sliders)) {
      stick["sliders"] = Numbers({now.sliders.x, now.sliders.y});
    }
    if (!Same(now.pointOfView, before.pointOfView)) stick["pov"] = Number(now.pointOfView);
    if (now.buttons != before.buttons) stick["buttons_mask"] = TQHexText(now.buttons, 1);
    if (stick.size() == 0) continue;
    stick.SetStyle(YAML::EmitterStyle::Flow);
    joysticks[static_cast<int>(n)] = stick;
  }
  if (joysticks.size() > 0) entry["joysticks"] = joysticks;
}
