// Reading a scenario file into its parsed form (see scenario.h and
// docs/scenario-format.md): the top level, the composition and the frame
// entries here; each frame entry's devices, host actions and expectations in
// their own parts (reader_parts.h), on the field helpers of yaml_fields.h.
// Every error names the line and what was expected; unknown keys are errors
// with a near-name suggestion, so that a misspelt key never passes silently.
#include <cctype>
#include <fstream>
#include <sstream>

#include "player/scenario/reader_parts.h"
#include "player/scenario/scenario.h"
#include "player/scenario/scenario_error.h"
#include "player/scenario/yaml_fields.h"

namespace {

// --- frames -----------------------------------------------------------------

// frame_ms and a frame's ms: from 0 to kMaxFrameMs.
float FrameTime(const YamlNode& node, const std::string& what) {
  const float ms = Duration(node, what);
  if (ms > kMaxFrameMs) {
    Fail(node, "expected " + what + " from 0 to " + std::to_string(static_cast<int>(kMaxFrameMs)) +
                   " (an hour), got " + QuotedText(node.Scalar()));
  }
  return ms;
}

}  // namespace

// "FIRST-LAST" (or one number), each from 1 to kMaxFrame, first <= last.
FrameRange ReadFrameRangeText(const YamlNode& node) {
  const std::string text = Scalar(node, "a frame range FIRST-LAST");
  const size_t dash = text.find('-', 1);
  const std::string firstText = dash == std::string::npos ? text : text.substr(0, dash);
  const std::string lastText = dash == std::string::npos ? text : text.substr(dash + 1);
  bool firstTooLarge = false, lastTooLarge = false;
  const auto first = ParseInteger(firstText, &firstTooLarge);
  const auto last = ParseInteger(lastText, &lastTooLarge);
  if ((!first && !firstTooLarge) || (!last && !lastTooLarge)) {
    Fail(node, "expected a frame range FIRST-LAST, got " + QuotedText(text));
  }
  const auto inRange = [](const std::optional<long long>& n) {
    return n && *n >= 1 && *n <= kMaxFrame;
  };
  if (!inRange(first) || !inRange(last)) {
    Fail(node, "expected a frame range FIRST-LAST of frames from 1 to " +
                   std::to_string(kMaxFrame) + ", got " + QuotedText(text));
  }
  if (*last < *first)
    Fail(node, "expected a frame range with FIRST <= LAST, got " + QuotedText(text));
  return {static_cast<int>(*first), static_cast<int>(*last)};
}

namespace {

void ReadFrameRange(const YamlNode& node, const Fields& fields, FrameStep& step) {
  if (fields["frame"] && fields["frames"]) Fail(node, "expected frame or frames, not both");
  // Every number is checked in its full width, before it becomes an int.
  if (fields["frame"]) {
    step.first = step.last =
        static_cast<int>(Integer(fields["frame"], "a frame number", 1, kMaxFrame));
  } else if (fields["frames"]) {
    const FrameRange range = ReadFrameRangeText(fields["frames"]);
    step.first = range.first;
    step.last = range.last;
  } else {
    Fail(node, "expected frame: N or frames: FIRST-LAST in a frame entry");
  }
  if (fields["repeat"]) {
    if (fields["frames"]) Fail(fields["repeat"], "expected repeat with frame: N, not with a range");
    const long long repeat = Integer(fields["repeat"], "a repeat count", 1, kMaxFrame);
    const long long last = step.first + repeat - 1;
    if (last > kMaxFrame) {
      Fail(fields["repeat"], "expected frames up to " + std::to_string(kMaxFrame) + ": frame " +
                                 std::to_string(step.first) + " repeated " +
                                 std::to_string(repeat) + " times ends at frame " +
                                 std::to_string(last));
    }
    step.last = static_cast<int>(last);
  }
}

// An entry's items are read one by one, so that one bad item does not hide
// the problems of the next.
FrameStep ReadFrame(const YamlNode& node, KeyReader& keys, ErrorCollector& errors) {
  RequireMap(node, "a frame entry");
  const Fields fields = CheckKeys(node,
                                  {"frame", "frames", "repeat", "ms", "window", "repetition", "do",
                                   "keys", "mouse", "joysticks", "expect"},
                                  "a frame entry", &errors);
  FrameStep step;
  step.line = LineOf(node);
  ReadFrameRange(node, fields, step);
  errors.Try([&] {
    if (fields["ms"]) step.ms = FrameTime(fields["ms"], "a frame time in ms");
  });
  errors.Try([&] {
    if (fields["window"]) step.window = Rect(fields["window"]);
  });
  errors.Try([&] {
    if (fields["repetition"]) step.repetition = ReadRepetition(fields["repetition"]);
  });
  if (fields["do"] && errors.Try([&] { RequireList(fields["do"], "host actions"); })) {
    for (const auto& item : fields["do"]) {
      errors.Try([&] { step.actions.push_back(ReadAction(item)); });
    }
  }
  errors.Try([&] {
    if (fields["keys"]) step.keys = ReadKeys(fields["keys"], step.first, keys);
  });
  errors.Try([&] {
    if (fields["mouse"]) step.mouse = ReadMouse(fields["mouse"]);
  });
  if (fields["joysticks"] &&
      errors.Try([&] { RequireMap(fields["joysticks"], "joysticks by number"); })) {
    for (const auto& entry : fields["joysticks"]) {
      errors.Try([&] { step.joysticks.push_back(ReadJoystick(entry.first, entry.second)); });
    }
  }
  if (fields["expect"] && errors.Try([&] { RequireList(fields["expect"], "expectations"); })) {
    for (const auto& item : fields["expect"]) {
      errors.Try([&] { step.expectations.push_back(ReadExpectation(item)); });
    }
  }
  return step;
}

// --- composition ------------------------------------------------------------

std::vector<TypedName> TypedNames(const YamlNode& node, const std::string& what) {
  RequireList(node, what);
  std::vector<TypedName> list;
  for (const auto& item : node) {
    RequireMap(item, "{name, type}");
    const Fields fields = CheckKeys(item, {"name", "type"}, what);
    if (!fields["name"] || !fields["type"]) Fail(item, "expected {name, type}");
    list.push_back(
        {Scalar(fields["name"], "a name"), Scalar(fields["type"], "a type name"), LineOf(item)});
  }
  return list;
}

std::vector<NamedText> PinNames(const YamlNode& node, const std::string& what) {
  RequireList(node, what);
  std::vector<NamedText> list;
  for (const auto& item : node) list.push_back({Scalar(item, "a pin name"), "", LineOf(item)});
  return list;
}

SavedOverride ReadSaved(const YamlNode& node) {
  RequireMap(node, "saved");
  const Fields fields =
      CheckKeys(node, {"version", "drop_locals_from", "drop_locals", "outputs", "inputs"}, "saved");
  SavedOverride s;
  s.line = LineOf(node);
  if (fields["version"]) {
    s.version =
        static_cast<uint32_t>(Integer(fields["version"], "a version number", 0, UINT32_MAX));
  }
  if (fields["drop_locals_from"]) {
    s.dropLocalsFrom =
        static_cast<int>(Integer(fields["drop_locals_from"], "a local index", 0, 100000));
  }
  if (fields["drop_locals"]) s.dropLocals = Names(fields["drop_locals"], "locals to drop");
  auto pinList = [](const YamlNode& n) {
    if (n.IsSequence() && n.size() == 0) return std::vector<std::string>{};
    return Names(n, "a list of pin names");
  };
  if (fields["outputs"]) s.outputs = pinList(fields["outputs"]);
  if (fields["inputs"]) s.inputs = pinList(fields["inputs"]);
  return s;
}

void ReadMapperTable(const Fields& fields, InstanceEntry& entry) {
  if (fields["bindings"]) {
    RequireList(fields["bindings"], "bindings");
    for (const auto& item : fields["bindings"]) {
      RequireMap(item, "a binding {command, message}");
      const Fields binding = CheckKeys(item, {"command", "message"}, "a binding");
      if (!binding["command"] || !binding["message"])
        Fail(item, "expected a binding {command, message}");
      Binding b{Scalar(binding["command"], "a command"),
                Scalar(binding["message"], "a message name"), LineOf(item)};
      if (b.message.empty() || b.message.size() > 31) {
        Fail(binding["message"], "expected a message name of 1 to 31 characters");
      }
      entry.bindings.push_back(b);
    }
  }
  if (fields["table_hex"]) {
    std::string hex;
    for (char c : Scalar(fields["table_hex"], "table bytes in hex")) {
      if (std::isspace(static_cast<unsigned char>(c))) continue;
      if (!std::isxdigit(static_cast<unsigned char>(c))) {
        Fail(fields["table_hex"], "expected hex digits in table_hex");
      }
      hex += c;
    }
    if (hex.size() % 2 != 0)
      Fail(fields["table_hex"], "expected whole bytes (an even count of digits)");
    entry.tableHex = NamedText{"table_hex", hex, LineOf(fields["table_hex"])};
  }
  if (fields["count"]) {
    entry.count = Integer(fields["count"], "an entry count", INT32_MIN, INT32_MAX);
  }
}

InstanceEntry ReadInstance(const YamlNode& node) {
  RequireMap(node, "an instance");
  const Fields fields = CheckKeys(
      node,
      {"name", "block", "owner", "target", "add_inputs", "add_outputs", "add_input_parameters",
       "add_output_parameters", "input_parameters", "output_parameters", "settings", "locals",
       "edited", "bindings", "table_hex", "count", "saved"},
      "an instance");
  InstanceEntry entry;
  entry.line = LineOf(node);
  if (!fields["name"]) Fail(node, "expected the instance's name");
  if (!fields["block"]) Fail(node, "expected the instance's block (a declaration name)");
  entry.name = Scalar(fields["name"], "an instance name");
  if (entry.name.empty() || entry.name.find('.') != std::string::npos) {
    Fail(fields["name"], "expected an instance name without a dot");
  }
  entry.block = Scalar(fields["block"], "a block name");
  entry.blockLine = LineOf(fields["block"]);
  if (fields["owner"])
    entry.owner = NamedText{Scalar(fields["owner"], "an object"), "", LineOf(fields["owner"])};
  if (fields["target"]) {
    entry.target = NamedText{Scalar(fields["target"], "an object"), "", LineOf(fields["target"])};
  }
  if (fields["add_inputs"]) entry.addInputs = PinNames(fields["add_inputs"], "add_inputs");
  if (fields["add_outputs"]) entry.addOutputs = PinNames(fields["add_outputs"], "add_outputs");
  if (fields["add_input_parameters"]) {
    entry.addInParams = TypedNames(fields["add_input_parameters"], "add_input_parameters");
  }
  if (fields["add_output_parameters"]) {
    entry.addOutParams = TypedNames(fields["add_output_parameters"], "add_output_parameters");
  }
  if (fields["input_parameters"]) {
    entry.inputParams = NamedTexts(fields["input_parameters"], "input_parameters");
  }
  if (fields["output_parameters"]) {
    entry.outputParams = NamedTexts(fields["output_parameters"], "output_parameters");
  }
  for (const char* key : {"settings", "locals"}) {
    if (!fields[key]) continue;
    auto more = NamedTexts(fields[key], key);
    entry.settings.insert(entry.settings.end(), more.begin(), more.end());
  }
  if (fields["edited"]) entry.edited = Boolean(fields["edited"], "edited");
  ReadMapperTable(fields, entry);
  if (fields["saved"]) entry.saved = ReadSaved(fields["saved"]);
  return entry;
}

LinkEntry ReadLink(const YamlNode& node) {
  const std::string text = Scalar(node, "a link 'a.Out -> b.In'");
  const size_t arrow = text.find("->");
  if (arrow == std::string::npos)
    Fail(node, "expected a link 'a.Out -> b.In', got " + QuotedText(text));
  auto trim = [](const std::string& s) {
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
  int last = 0, typed = 0;
  for (const FrameStep& step : s.frames) {
    if (step.first <= last) {
      throw ScenarioError(step.line,
                          "expected frame entries in increasing order without overlap "
                          "(frame " +
                              std::to_string(step.first) + " after frame " + std::to_string(last) +
                              ")");
    }
    last = step.last;
    typed = std::max(typed, step.LastKeyFrame());
  }
  last = std::max(last, typed);
  if (s.runFrames == 0) s.runFrames = last;
  if (s.runFrames < last) {
    throw ScenarioError(0, "expected run_frames of at least " + std::to_string(last) +
                               ", the last frame named or typed into");
  }
}

bool operator==(FrameRange a, FrameRange b) { return a.first == b.first && a.last == b.last; }

std::string RangeText(FrameRange r) {
  return std::to_string(r.first) + "-" + std::to_string(r.last);
}

// An entry's items judged over the range, in its order: the n-th of one
// entry and the n-th of the next are one expectation.
std::vector<const Expectation*> JudgedOver(const FrameStep& step, FrameRange range) {
  std::vector<const Expectation*> items;
  for (const Expectation& e : step.expectations) {
    if (e.judgedOver && *e.judgedOver == range) items.push_back(&e);
  }
  return items;
}

bool SameItems(const std::vector<const Expectation*>& a, const std::vector<const Expectation*>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i]->item != b[i]->item || a[i]->name != b[i]->name || a[i]->over != b[i]->over ||
        a[i]->shownLine != b[i]->shownLine) {
      return false;
    }
  }
  return true;
}

// Items judged over a range are one expectation only where that is
// unambiguous: the range holds their entry, and the entries from the range's
// first frame on follow each other without a gap, each with the same items
// over it, up to the range's last frame or the last frame the run has.
void CheckJudgedRanges(const Scenario& s) {
  for (size_t n = 0; n < s.frames.size(); ++n) {
    const FrameStep& step = s.frames[n];
    for (const Expectation& e : step.expectations) {
      if (!e.judgedOver) continue;
      const FrameRange range = *e.judgedOver;
      const std::string what = "judged_over " + RangeText(range);
      if (range.first > step.first || range.last < step.last) {
        throw ScenarioError(e.line, "expected " + what + " to hold its entry's frames " +
                                        RangeText({step.first, step.last}));
      }
      const auto items = JudgedOver(step, range);
      if (step.first > range.first && (n == 0 || s.frames[n - 1].last != step.first - 1 ||
                                       !SameItems(JudgedOver(s.frames[n - 1], range), items))) {
        throw ScenarioError(e.line, "expected the entry for frame " +
                                        std::to_string(step.first - 1) +
                                        " to carry the same items " + what);
      }
      const bool runEnds = n + 1 == s.frames.size() && s.runFrames == step.last;
      if (step.last < range.last && !runEnds &&
          (n + 1 == s.frames.size() || s.frames[n + 1].first != step.last + 1 ||
           !SameItems(JudgedOver(s.frames[n + 1], range), items))) {
        throw ScenarioError(
            e.line, "expected the entry for frame " + std::to_string(step.last + 1) +
                        " to carry the same items " + what + " (or the run to end at frame " +
                        std::to_string(step.last) + ")");
      }
    }
  }
}

// Every problem of the file, in file order (up to kMaxScenarioProblems):
// each field and each item is read on its own.
Scenario ReadRoot(const YamlNode& root, const std::string& name) {
  Scenario s;
  s.file = name;
  if (!root.IsMap()) Fail(root, "expected a scenario (a map with instances and frames)");
  ErrorCollector errors;
  const Fields fields =
      CheckKeys(root,
                {"format_version", "frame_ms", "run_frames", "window", "repetition", "objects",
                 "instances", "links", "parameter_links", "frames"},
                "the scenario", &errors);
  errors.Try([&] {
    if (!fields["format_version"]) return;
    const long long version = Integer(fields["format_version"], "a format version", 1, INT32_MAX);
    if (version != kScenarioFormatVersion) {
      Fail(fields["format_version"], "expected format_version " +
                                         std::to_string(kScenarioFormatVersion) +
                                         " (the one this player reads), got " +
                                         QuotedText(fields["format_version"].Scalar()));
    }
  });
  errors.Try([&] {
    if (!fields["frame_ms"]) return;
    s.frameMs = FrameTime(fields["frame_ms"], "a frame time in ms");
    s.frameMsGiven = true;
  });
  errors.Try([&] {
    if (!fields["run_frames"]) return;
    s.runFrames = static_cast<int>(Integer(fields["run_frames"], "a frame count", 1, kMaxFrame));
  });
  errors.Try([&] {
    if (fields["window"]) s.window = Rect(fields["window"]);
  });
  errors.Try([&] {
    if (fields["repetition"]) s.repetition = ReadRepetition(fields["repetition"]);
  });
  if (fields["objects"] && errors.Try([&] {
        if (!fields["objects"].IsSequence()) {
          Fail(fields["objects"], "expected objects (a list of names)");
        }
      })) {
    for (const auto& item : fields["objects"]) {
      errors.Try([&] { s.objects.push_back({Scalar(item, "an object name"), "", LineOf(item)}); });
    }
  }
  if (fields["instances"] && errors.Try([&] { RequireList(fields["instances"], "instances"); })) {
    for (const auto& item : fields["instances"]) {
      errors.Try([&] { s.instances.push_back(ReadInstance(item)); });
    }
  }
  for (const char* key : {"links", "parameter_links"}) {
    if (!fields[key] || !errors.Try([&] { RequireList(fields[key], key); })) continue;
    auto& list = std::string(key) == "links" ? s.links : s.parameterLinks;
    for (const auto& item : fields[key]) {
      errors.Try([&] { list.push_back(ReadLink(item)); });
    }
  }
  if (fields["frames"] && errors.Try([&] { RequireList(fields["frames"], "frames"); })) {
    KeyReader keys;
    for (const auto& item : fields["frames"]) {
      errors.Try([&] { s.frames.push_back(ReadFrame(item, keys, errors)); });
    }
  }
  if (!errors.Any()) errors.Try([&] { CheckFrameOrder(s); });
  if (!errors.Any()) errors.Try([&] { CheckJudgedRanges(s); });
  errors.ThrowIfAny();
  return s;
}

}  // namespace

Scenario ReadScenarioText(const std::string& text, const std::string& name) {
  const YamlDocument document(text);
  return ReadRoot(document.Root(), name);
}

Scenario ReadScenarioFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScenarioError(0, "cannot read the scenario file");
  std::ostringstream text;
  text << in.rdbuf();
  return ReadScenarioText(text.str(), path);
}
