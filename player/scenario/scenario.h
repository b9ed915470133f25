// A scenario as the player holds it after reading: a composition, a timeline
// and expectations. docs/scenario-format.md is the file format's reference;
// this is its parsed form.
//
// The reader checks the shape of the file and every text it can check without
// an engine (numbers, key names, frame order). Names that depend on the
// plug-in (blocks, pins, parameters, value texts) are checked by the runner's
// check pass. Every item keeps its line, so any later error still names it.
// A bad item is left out and reported, and the rest is read: the check pass
// runs on what was read, so that the problems of both come in one run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_interface.h"
#include "player/scenario/names.h"
#include "player/scenario/scenario_error.h"

// The scenario format's version; a file may state it as format_version.
constexpr int kScenarioFormatVersion = 1;
// The last frame a scenario can name (a frame number, a range's end, a
// repeat's last frame, run_frames), and the most that --frames can ask.
constexpr int kMaxFrame = 10000000;
// The longest frame time (frame_ms, a frame's ms): an hour. A live run paces
// its frames by it, so it must stay a time that a clock can count.
constexpr float kMaxFrameMs = 3600000;

struct NamedText {
  std::string name;
  std::string text;
  int line = 0;
};

// "instance.Name" with the value text that goes with it.
struct MemberValue {
  MemberRef ref;
  std::string text;
  int line = 0;
};

struct TypedName {
  std::string name;
  std::string type;
  int line = 0;
};

struct Binding {
  std::string command;  // number, key name, or joystick command name
  std::string message;
  int line = 0;
};

struct SavedOverride {
  std::optional<uint32_t> version;
  int dropLocalsFrom = -1;
  std::vector<std::string> dropLocals;  // names, or "#index"
  std::optional<std::vector<std::string>> outputs;
  std::optional<std::vector<std::string>> inputs;
  int line = 0;
};

struct InstanceEntry {
  std::string name;
  std::string block;
  std::optional<NamedText> owner, target;        // name = the object's name
  std::vector<NamedText> addInputs, addOutputs;  // name only
  std::vector<TypedName> addInParams, addOutParams;
  std::vector<NamedText> inputParams, outputParams, settings;
  bool edited = false;
  std::vector<Binding> bindings;
  std::optional<NamedText> tableHex;  // text = the hex digits
  std::optional<long long> count;
  std::optional<SavedOverride> saved;
  int line = 0;
  int blockLine = 0;
  // A part that makes members (added pins and parameters, settings, the
  // saved layout) could not be read, or a key was unknown: a pin or
  // parameter of it that the check cannot find is not reported.
  bool membersUnread = false;
};

struct LinkEntry {
  MemberRef from, to;
  int line = 0;
};

struct KeyStroke {
  uint32_t code = 0;
  bool press = true;
  // The frame it is made in, counted from its entry's first (0): a typed
  // text that changes Shift takes a frame for each run of one Shift state.
  int after = 0;
};

struct MouseStep {
  std::optional<LuVector2> position, move, motion;
  std::optional<float> wheel;
  std::array<std::optional<bool>, 3> buttons;  // left, right, middle
};

struct JoystickStep {
  int number = 0;
  std::optional<bool> attached;
  std::optional<LuVector3> position, rotation;
  std::optional<LuVector2> sliders;
  std::optional<float> pov;
  std::optional<uint32_t> buttons;
};

struct RepetitionTiming {
  float delayMs = 500;
  float intervalMs = 50;
};

enum class ActionKind {
  Activate,
  Deactivate,
  Set,
  EditSettings,
  Edited,
  Callback,
  Reset,
  SaveLoad,
  AddInputParameter,
  RemoveInputParameter,
  AddOutputParameter,
  RemoveOutputParameter,
  AddInput,
  RemoveInput,
  AddOutput,
  RemoveOutput,
  InputManager,
  RenderContext,
  EditorManager,
  Destroy,
};

struct HostAction {
  ActionKind kind = ActionKind::Activate;
  std::string keyword;              // as written, for the trace
  MemberRef ref;                    // pins and parameters
  std::string instance;             // instance-wide actions
  std::vector<MemberValue> values;  // Set, EditSettings
  std::string name, type;           // added pins and parameters; Destroy: the object
  uint32_t code = 0;                // Callback
  bool present = true;              // managers and render context
  int line = 0;
};

enum class ExpectKind {
  Fired,
  NotFired,
  Activated,
  Value,
  Message,
  NoMessage,
  Console,
  NoConsole,
  Result,
  Ran,
  NotRun,
  Exception,
  Outputs,
  Inputs,
  Output,
  InputParameters,
  InputParameterCount,
  OutputParameterCount,
  LocalParameterCount,
  ParameterType,
  ScratchOut,
  Messages,
  FiredInOrder,
  Written,
  NotWritten,
  InputActive,
  InputCleared,
};

// Over the frames of its entry, an expectation holds in every frame (the
// default), in at least one, or in none; the last two are judged once, at
// the entry's last frame, or over the range that judged_over names.
enum class OverFrames { Every, AtLeastOnce, Never };

struct FrameRange {
  int first = 0, last = 0;
};

// One message as an expectation names it: its type, and its receiver and
// sender when given.
struct MessagePattern {
  std::string type;
  bool hasType = true;
  std::optional<std::string> to, from;
};

struct Expectation {
  ExpectKind kind = ExpectKind::Fired;
  std::string name;  // readable, for failure messages
  MemberRef ref;     // pins, parameters
  std::string instance;
  std::string text;  // value text, console text, output name, result, type
  bool hasText = true;
  MessagePattern message;                // message, no_message
  std::vector<MessagePattern> messages;  // messages: the frame's whole list
  std::vector<MemberRef> refs;           // fired_in_order
  std::vector<std::string> names;
  long long count = 0;
  bool hasCount = false;  // message, console, fired: how many, not whether
  OverFrames over = OverFrames::Every;
  // judged_over: the range an at_least_once or never item is judged over,
  // when its entry covers only part of it (recordings write one entry per
  // frame); the entries covering the range each carry the same item.
  std::optional<FrameRange> judgedOver;
  std::string item;  // the item as written, without name, line and judged_over
  int line = 0;
  // The line that failure reports name, when the item gives one (a recording
  // keeps the lines of the scenario it was recorded from); 0: its own line.
  int shownLine = 0;
  int ReportedLine() const { return shownLine > 0 ? shownLine : line; }
};

// A member that a host action may have made, but the action was not read or
// not run (its entry left out): a name of it that the check cannot find is
// not reported, from the action at beforeAction in its entry on. An empty
// member is any member of the instance.
struct UnreadMembers {
  std::string instance;
  std::string member;
  size_t beforeAction = 0;
};

struct FrameStep {
  int first = 1, last = 1;
  std::optional<float> ms;
  std::optional<LuRect> window;
  std::optional<RepetitionTiming> repetition;
  std::vector<HostAction> actions;
  std::vector<KeyStroke> keys;
  std::optional<MouseStep> mouse;
  std::vector<JoystickStep> joysticks;
  std::vector<Expectation> expectations;
  int line = 0;
  // What host actions of this entry that could not be read, or of entries
  // before it that were left out, may have made.
  std::vector<UnreadMembers> membersUnread;

  // The last frame in which the entry makes a key stroke (its first when none).
  int LastKeyFrame() const { return keys.empty() ? first : first + keys.back().after; }
};

struct Scenario {
  std::string file;
  float frameMs = 16;
  bool frameMsGiven = false;  // frame_ms was written (a live run paces at 60 Hz otherwise)
  int runFrames = 0;          // frames run in all
  LuRect window{0, 0, 640, 480};
  std::optional<RepetitionTiming> repetition;
  std::vector<NamedText> objects;
  std::vector<InstanceEntry> instances;
  std::vector<LinkEntry> links, parameterLinks;
  std::vector<FrameStep> frames;
  // What the reader found wrong, in file order (ReadScenarioKeepingProblems):
  // the items it spoils are left out, and the names of instances that could
  // not be made (an entry without its block) are in unmade.
  std::vector<ScenarioProblem> problems;
  std::vector<std::string> unmade;
};

// Reads and checks the file's shape; throws ScenarioError with every problem
// found (with its line). limitBytes bounds the text with its aliases written
// out (by default, the scenario size limit of 256 MiB).
Scenario ReadScenarioFile(const std::string& path);
Scenario ReadScenarioText(const std::string& text, const std::string& name);
Scenario ReadScenarioText(const std::string& text, const std::string& name, size_t limitBytes);
// The same, but the problems of the file's shape are kept in problems rather
// than thrown, so that the check pass can add the problems of its names to
// them and one run report both. What is no YAML scenario at all (malformed,
// aliases past the limit) still throws.
Scenario ReadScenarioKeepingProblems(const std::string& text, const std::string& name,
                                     size_t limitBytes);
