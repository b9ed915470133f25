// Reading a scenario file into its parsed form (see scenario.h and
// docs/scenario-format.md): the top level, the composition and the frame
// entries here; each frame entry's devices, host actions and expectations in
// their own parts (reader_parts.h), on the field helpers of yaml_fields.h.
// Every error names the line and what was expected; unknown keys are errors
// with a near-name suggestion, so that a misspelt key never passes silently.
#include <cctype>
#include <fstream>
#include <sstream>

#include "player/reader_parts.h"
#include "player/scenario.h"
#include "player/scenario_error.h"
#include "player/yaml_fields.h"

namespace {

// --- frames -----------------------------------------------------------------

void ReadFrameRange(const YAML::Node& node, FrameStep& step) {
  // Both spellings end up as an inclusive first and last. Giving both is an error, since neither
  // has precedence.
  if (node["frame"] && node["frames"]) Fail(node, "expected frame or frames, not both");
  if (node["frame"]) {
    step.first = step.last = static_cast<int>(Integer(node["frame"], "a frame number"));
  } else if (node["frames"]) {
    const std::string text = Scalar(node["frames"], "a frame range FIRST-LAST");
    // Splits at the first dash: "10-20" gives 10 and 20. Without a dash the whole text is parsed
    // once and used for both ends, so "7" means frame 7 alone.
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
    // A range already fixes its own length, so a repeat count beside it would state the length
    // twice.
    if (node["frames"]) Fail(node["repeat"], "expected repeat with frame: N, not with a range");
    const long long repeat = Integer(node["repeat"], "a repeat count");
    if (repeat < 1 || repeat > 1000000)
      Fail(node["repeat"], "expected a repeat count of at least 1");
    // The count includes the first frame, hence the minus one: frame 5 with repeat 3 covers 5, 6
    // and 7.
    step.last = step.first + static_cast<int>(repeat) - 1;
  }
  // Applied after all forms have been resolved, so one test covers them: frame 0 fails on the
  // first condition and "10-5" on the second. The upper limit matches the one ReadRoot sets for
  // run_frames.
  if (step.first < 1 || step.last < step.first || step.last > 10000000) {
    Fail(node, "expected frames numbered from 1, first <= last");
  }
}

// Keys are checked before any field is looked up, because each lookup below treats an absent key
// as simply not given. Apart from the frame numbers the fields are optional, and one that is
// missing leaves the step's default in place. The KeyReader belongs to ReadRoot and is the same
// object for each entry.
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
    // Both keys are needed, and testing them together lets the message show the whole expected
    // shape instead of failing on a missing value.
    if (!item["name"] || !item["type"]) Fail(item, "expected {name, type}");
    list.push_back(
        {Scalar(item["name"], "a name"), Scalar(item["type"], "a type name"), LineOf(item)});
  }
  return list;
}

// Uses NamedText for its name and line only; the text part is left empty.
std::vector<NamedText> PinNames(const YAML::Node& node, const std::string& what) {
  RequireList(node, what);
  std::vector<NamedText> list;
  for (const auto& item : node) list.push_back({Scalar(item, "a pin name"), "", LineOf(item)});
  return list;
}

// Each key is optional and on its own: an absent one leaves its member of SavedOverride untouched.
SavedOverride ReadSaved(const YAML::Node& node) {
  RequireMap(node, "saved");
  CheckKeys(node, {"version", "drop_locals_from", "drop_locals", "outputs", "inputs"}, "saved");
  SavedOverride s;
  s.line = LineOf(node);
  if (node["version"]) {
    const long long v = Integer(node["version"], "a version number");
    // Checked while still a long long, because the cast would wrap: 4294967296 would become
    // version 0. The largest value accepted is 4294967295.
    if (v < 0 || v > 0xFFFFFFFFLL) Fail(node["version"], "expected a 32-bit version number");
    s.version = static_cast<uint32_t>(v);
  }
  if (node["drop_locals_from"]) {
    const long long from = Integer(node["drop_locals_from"], "a local index");
    if (from < 0 || from > 100000) Fail(node["drop_locals_from"], "expected a local index >= 0");
    s.dropLocalsFrom = static_cast<int>(from);
  }
  if (node["drop_locals"]) s.dropLocals = Names(node["drop_locals"], "locals to drop");
  // An explicit empty list assigns an empty vector, which differs from leaving the key out, where
  // nothing is assigned. Returning early keeps that case from depending on what Names does with an
  // empty list.
  auto pinList = [](const YAML::Node& n) {
    if (n.IsSequence() && n.size() == 0) return std::vector<std::string>{};
    return Names(n, "a list of pin names");
  };
  if (node["outputs"]) s.outputs = pinList(node["outputs"]);
  if (node["inputs"]) s.inputs = pinList(node["inputs"]);
  return s;
}

// Reads its keys from the instance's own map, not from a nested one, so a key added here must also
// go into the CheckKeys list of ReadInstance. The three parts are independent, and an instance may
// have none of them.
void ReadMapperTable(const YAML::Node& node, InstanceEntry& entry) {
  if (node["bindings"]) {
    RequireList(node["bindings"], "bindings");
    for (const auto& item : node["bindings"]) {
      RequireMap(item, "a binding {command, message}");
      CheckKeys(item, {"command", "message"}, "a binding");
      if (!item["command"] || !item["message"]) Fail(item, "expected a binding {command, message}");
      Binding b{Scalar(item["command"], "a command"), Scalar(item["message"], "a message name"),
                LineOf(item)};
      // The length is counted in bytes: 31 pass and 32 fail, and a non-ASCII letter in UTF-8 takes
      // more than one.
      if (b.message.empty() || b.message.size() > 31) {
        Fail(item["message"], "expected a message name of 1 to 31 characters");
      }
      entry.bindings.push_back(b);
    }
  }
  if (node["table_hex"]) {
    std::string hex;
    // Whitespace is dropped so that a table can be grouped or spread over several lines: "0A 1b
    // 2C" becomes "0A1b2C", with the case of the digits kept.
    for (char c : Scalar(node["table_hex"], "table bytes in hex")) {
      if (std::isspace(static_cast<unsigned char>(c))) continue;
      if (!std::isxdigit(static_cast<unsigned char>(c))) {
        Fail(node["table_hex"], "expected hex digits in table_hex");
      }
      hex += c;
    }
    // Counted after the whitespace is gone, so "0A 1" has three digits and fails. Text without
    // digits passes and gives an empty table.
    if (hex.size() % 2 != 0)
      Fail(node["table_hex"], "expected whole bytes (an even count of digits)");
    entry.tableHex = NamedText{"table_hex", hex, LineOf(node["table_hex"])};
  }
  if (node["count"]) {
    const long long count = Integer(node["count"], "an entry count");
    // Negative counts are accepted; the value only has to fit a signed 32-bit integer.
    if (count < INT32_MIN || count > INT32_MAX)
      Fail(node["count"], "expected a 32-bit entry count");
    entry.count = count;
  }
}

// Only the name and the block are required, and both are tested before anything is read, so an
// entry lacking one fails at the instance's line. The remaining keys fill in their members when
// present.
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
  // The dot separates the instance from the member in references of the form instance.Name, so a
  // name containing one could not be told apart from such a reference.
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
  // Both maps go into the one settings list, with settings ahead of locals whatever their order in
  // the file.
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

// Splits at the first arrow. In "a.Out -> b.In" it is found at index 6, so the source is cut from
// the first six characters and the destination from index 8 on, past the two characters of the
// arrow; trimming then gives "a.Out" and "b.In".
LinkEntry ReadLink(const YAML::Node& node) {
  const std::string text = Scalar(node, "a link 'a.Out -> b.In'");
  const size_t arrow = text.find("->");
  if (arrow == std::string::npos) Fail(node, "expected a link 'a.Out -> b.In', got '" + text + "'");
  auto trim = [](std::string s) {
    const size_t a = s.find_first_not_of(' ');
    const size_t b = s.find_last_not_of(' ');
    // Text of spaces only has no first character to keep, and passing npos to substr would throw
    // std::out_of_range, so it becomes the empty string.
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  };
  LinkEntry link;
  link.line = LineOf(node);
  link.from = MemberText(node, trim(text.substr(0, arrow)), "the link's source");
  link.to = MemberText(node, trim(text.substr(arrow + 2)), "the link's destination");
  return link;
}

// Needs the complete frame list and run_frames, and may fill in the latter, which is why the
// scenario is not const. Gaps between entries are fine, overlaps are not: after frames 1 to 10, an
// entry starting at 10 fails and one starting at 11 or 20 passes.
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
  // Zero stands for "not given", since ReadRoot refuses a run_frames below 1. The default has to
  // be set before the comparison below, which would otherwise reject a scenario that just leaves
  // the key out.
  if (s.runFrames == 0) s.runFrames = last;
  if (s.runFrames < last) {
    throw ScenarioError(
        0, "expected run_frames of at least " + std::to_string(last) + ", the last frame named");
  }
}

// Reads the sections in the fixed order below, not in file order. A problem leaves by exception,
// so the caller gets either a complete Scenario or none.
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
    // Lets later code tell a frame time written in the file from the default, even when the two
    // are equal.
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
    // If objects is not a list, the loop runs over an empty node and does nothing, and the test
    // after it reports the problem.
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
    // Both sections share one syntax and differ only in their destination. The reference matters,
    // since a copy would lose the links; the key is made a std::string so that its text is
    // compared, not its address.
    auto& list = std::string(key) == "links" ? s.links : s.parameterLinks;
    for (const auto& item : root[key]) list.push_back(ReadLink(item));
  }
  if (root["frames"]) {
    RequireList(root["frames"], "frames");
    // Lives outside the loop so that the frame entries share one reader, passed to them in file
    // order.
    KeyReader keys;
    for (const auto& item : root["frames"]) s.frames.push_back(ReadFrame(item, keys));
  }
  CheckFrameOrder(s);
  return s;
}

}  // namespace

// Puts errors of the YAML library into the player's own error type. The first try covers the
// syntax, the second covers library errors raised while nodes are read. A ScenarioError thrown by
// the readers is not a YAML::Exception and passes through unchanged.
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

// Opened as binary so the text reaches the parser without newline translation. The path also
// serves as the scenario's file name.
Scenario ReadScenarioFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScenarioError(0, "cannot read the scenario file");
  std::ostringstream text;
  text << in.rdbuf();
  return ReadScenarioText(text.str(), path);
}
