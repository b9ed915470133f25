// Reading a scenario file into its parsed form (see scenario.h and
// docs/scenario-format.md): the top level, the composition and the frame
// entries here; each frame entry's devices, host actions and expectations in
// their own parts (reader_parts.h), on the field helpers of yaml_fields.h.
// Every error names the line and what was expected; unknown keys are errors
// with a near-name suggestion, so that a misspelt key never passes silently.
// A bad part is reported and left out, and the rest is still read, so that
// the problems come all at once (ReadScenarioKeepingProblems keeps them for
// the check pass to add its own).
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "player/output/checked_io.h"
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

// The entry's frames: frame: N (with repeat: COUNT) or frames: FIRST-LAST.
// False when they could not be read: the entry cannot be placed then.
bool ReadFrameRange(const YamlNode& node, const Fields& fields, FrameStep& step) {
  ErrorCollector& errors = fields.Errors();
  if (fields["frame"] && fields["frames"]) {
    ReadPart(errors, LineOf(node), [&] { Fail(node, "expected frame or frames, not both"); });
    return false;
  }
  // Every number is checked in its full width, before it becomes an int.
  bool ranged = false;
  if (fields["frames"]) {
    ranged = fields.Read("frames", [&](const YamlNode& n) {
      const FrameRange range = ReadFrameRangeText(n);
      step.first = range.first;
      step.last = range.last;
    });
  } else {
    ranged = fields.Need(
        "frame", "frame: N or frames: FIRST-LAST in a frame entry", [&](const YamlNode& n) {
          step.first = step.last = static_cast<int>(Integer(n, "a frame number", 1, kMaxFrame));
        });
  }
  const bool repeated = fields.Read("repeat", [&](const YamlNode& n) {
    if (fields["frames"]) Fail(n, "expected repeat with frame: N, not with a range");
    const long long repeat = Integer(n, "a repeat count", 1, kMaxFrame);
    if (!ranged) return;
    const long long last = step.first + repeat - 1;
    if (last > kMaxFrame) {
      Fail(n, "expected frames up to " + std::to_string(kMaxFrame) + ": frame " +
                  std::to_string(step.first) + " repeated " + std::to_string(repeat) +
                  " times ends at frame " + std::to_string(last));
    }
    step.last = static_cast<int>(last);
  });
  return ranged && repeated;
}

// A frame entry as read: the entry can be placed in the timeline when its
// frames were read, and its items are judged with their neighbours' when
// every part was read.
struct ReadStep {
  FrameStep step;
  bool ranged = false;
  bool whole = false;
};

// An entry's items are read one by one, so that one bad item does not hide
// the problems of the next.
ReadStep ReadFrame(const YamlNode& node, KeyReader& keys, ErrorCollector& errors) {
  RequireMap(node, "a frame entry");
  const Fields fields = CheckKeys(node,
                                  {"frame", "frames", "repeat", "ms", "window", "repetition", "do",
                                   "keys", "mouse", "joysticks", "expect"},
                                  "a frame entry", errors);
  ReadStep read;
  FrameStep& step = read.step;
  step.line = LineOf(node);
  read.ranged = ReadFrameRange(node, fields, step);
  fields.Read("ms", [&](const YamlNode& n) { step.ms = FrameTime(n, "a frame time in ms"); });
  fields.Read("window", [&](const YamlNode& n) { step.window = Rect(n); });
  fields.Read("repetition",
              [&](const YamlNode& n) { step.repetition = ReadRepetition(n, errors); });
  fields.Read("do", [&](const YamlNode& list) {
    RequireList(list, "host actions");
    for (const YamlEntry& item : list) {
      auto action = WholeItem<HostAction>(errors, LineOf(item),
                                          [&](HostAction& a) { a = ReadAction(item, errors); });
      if (action) {
        step.actions.push_back(std::move(*action));
      } else {
        for (UnreadMembers& m : MembersMadeByUnread(item)) {
          m.beforeAction = step.actions.size();
          step.membersUnread.push_back(std::move(m));
        }
      }
    }
  });
  fields.Read("keys",
              [&](const YamlNode& n) { step.keys = ReadKeys(n, step.first, keys, errors); });
  fields.Read("mouse", [&](const YamlNode& n) { step.mouse = ReadMouse(n, errors); });
  fields.Read("joysticks", [&](const YamlNode& map) {
    RequireMap(map, "joysticks by number");
    std::set<int> numbers;
    for (const auto& entry : map) {
      auto joystick = WholeItem<JoystickStep>(errors, LineOf(entry.first), [&](JoystickStep& j) {
        j = ReadJoystick(entry.first, entry.second, numbers, errors);
      });
      if (joystick) step.joysticks.push_back(*joystick);
    }
  });
  fields.Read("expect", [&](const YamlNode& list) {
    RequireList(list, "expectations");
    for (const YamlEntry& item : list) {
      auto e = WholeItem<Expectation>(errors, LineOf(item),
                                      [&](Expectation& x) { x = ReadExpectation(item, errors); });
      if (e) step.expectations.push_back(std::move(*e));
    }
  });
  read.whole = !fields.AnyFailed();
  return read;
}

// --- composition ------------------------------------------------------------

std::vector<TypedName> TypedNames(const YamlNode& node, const std::string& what,
                                  ErrorCollector& errors) {
  RequireList(node, what);
  std::vector<TypedName> list;
  EachItem(node, errors, [&](const YamlNode& item) {
    RequireMap(item, "{name, type}");
    const Fields fields = CheckKeys(item, {"name", "type"}, what, errors);
    if (!fields.Require({"name", "type"}, "{name, type}")) return;
    TypedName typed{"", "", LineOf(item)};
    fields.Read("name", [&](const YamlNode& n) { typed.name = Scalar(n, "a name"); });
    fields.Read("type", [&](const YamlNode& n) { typed.type = Scalar(n, "a type name"); });
    list.push_back(typed);
  });
  return list;
}

std::vector<NamedText> PinNames(const YamlNode& node, const std::string& what,
                                ErrorCollector& errors) {
  RequireList(node, what);
  std::vector<NamedText> list;
  EachItem(node, errors, [&](const YamlNode& item) {
    list.push_back({Scalar(item, "a pin name"), "", LineOf(item)});
  });
  return list;
}

SavedOverride ReadSaved(const YamlNode& node, ErrorCollector& errors) {
  RequireMap(node, "saved");
  const Fields fields = CheckKeys(
      node, {"version", "drop_locals_from", "drop_locals", "outputs", "inputs"}, "saved", errors);
  SavedOverride s;
  s.line = LineOf(node);
  fields.Read("version", [&](const YamlNode& n) {
    s.version = static_cast<uint32_t>(Integer(n, "a version number", 0, UINT32_MAX));
  });
  fields.Read("drop_locals_from", [&](const YamlNode& n) {
    s.dropLocalsFrom = static_cast<int>(Integer(n, "a local index", 0, 100000));
  });
  fields.Read("drop_locals",
              [&](const YamlNode& n) { s.dropLocals = Names(n, "locals to drop", errors); });
  auto pinList = [&](const YamlNode& n) {
    if (n.IsSequence() && n.size() == 0) return std::vector<std::string>{};
    return Names(n, "a list of pin names", errors);
  };
  fields.Read("outputs", [&](const YamlNode& n) { s.outputs = pinList(n); });
  fields.Read("inputs", [&](const YamlNode& n) { s.inputs = pinList(n); });
  return s;
}

void ReadMapperTable(const Fields& fields, InstanceEntry& entry) {
  ErrorCollector& errors = fields.Errors();
  fields.Read("bindings", [&](const YamlNode& list) {
    RequireList(list, "bindings");
    EachItem(list, errors, [&](const YamlNode& item) {
      RequireMap(item, "a binding {command, message}");
      const Fields binding = CheckKeys(item, {"command", "message"}, "a binding", errors);
      if (!binding.Require({"command", "message"}, "a binding {command, message}")) return;
      Binding b{"", "", LineOf(item)};
      binding.Read("command", [&](const YamlNode& n) { b.command = Scalar(n, "a command"); });
      binding.Read("message", [&](const YamlNode& n) {
        b.message = Scalar(n, "a message name");
        if (b.message.empty() || b.message.size() > 31) {
          Fail(n, "expected a message name of 1 to 31 characters");
        }
      });
      entry.bindings.push_back(b);
    });
  });
  fields.Read("table_hex", [&](const YamlNode& n) {
    std::string hex;
    for (char c : Scalar(n, "table bytes in hex")) {
      if (std::isspace(static_cast<unsigned char>(c))) continue;
      if (!std::isxdigit(static_cast<unsigned char>(c)))
        Fail(n, "expected hex digits in table_hex");
      hex += c;
    }
    if (hex.size() % 2 != 0) Fail(n, "expected whole bytes (an even count of digits)");
    entry.tableHex = NamedText{"table_hex", hex, LineOf(n)};
  });
  fields.Read("count", [&](const YamlNode& n) {
    entry.count = Integer(n, "an entry count", INT32_MIN, INT32_MAX);
  });
}

// An instance with its block and name goes into the composition, also when
// another part of it is bad (the check then finds what is wrong with its
// block and values too); one without its block is only named, as unmade.
void ReadInstance(const YamlNode& node, Scenario& s, ErrorCollector& errors) {
  RequireMap(node, "an instance");
  const Fields fields = CheckKeys(
      node,
      {"name", "block", "owner", "target", "add_inputs", "add_outputs", "add_input_parameters",
       "add_output_parameters", "input_parameters", "output_parameters", "settings", "locals",
       "edited", "bindings", "table_hex", "count", "saved"},
      "an instance", errors);
  InstanceEntry entry;
  entry.line = LineOf(node);
  const bool named = fields.Need("name", "the instance's name", [&](const YamlNode& n) {
    entry.name = Scalar(n, "an instance name");
    if (entry.name.empty() || entry.name.find('.') != std::string::npos) {
      Fail(n, "expected an instance name without a dot");
    }
  });
  const bool typed =
      fields.Need("block", "the instance's block (a declaration name)", [&](const YamlNode& n) {
        entry.block = Scalar(n, "a block name");
        entry.blockLine = LineOf(n);
      });
  fields.Read("owner", [&](const YamlNode& n) {
    entry.owner = NamedText{Scalar(n, "an object"), "", LineOf(n)};
  });
  fields.Read("target", [&](const YamlNode& n) {
    entry.target = NamedText{Scalar(n, "an object"), "", LineOf(n)};
  });
  // What makes the instance's members.
  bool members = true;
  members &= fields.Read("add_inputs", [&](const YamlNode& n) {
    entry.addInputs = PinNames(n, "add_inputs", errors);
  });
  members &= fields.Read("add_outputs", [&](const YamlNode& n) {
    entry.addOutputs = PinNames(n, "add_outputs", errors);
  });
  members &= fields.Read("add_input_parameters", [&](const YamlNode& n) {
    entry.addInParams = TypedNames(n, "add_input_parameters", errors);
  });
  members &= fields.Read("add_output_parameters", [&](const YamlNode& n) {
    entry.addOutParams = TypedNames(n, "add_output_parameters", errors);
  });
  fields.Read("input_parameters", [&](const YamlNode& n) {
    entry.inputParams = NamedTexts(n, "input_parameters", errors);
  });
  fields.Read("output_parameters", [&](const YamlNode& n) {
    entry.outputParams = NamedTexts(n, "output_parameters", errors);
  });
  for (const char* key : {"settings", "locals"}) {
    members &= fields.Read(key, [&](const YamlNode& n) {
      auto more = NamedTexts(n, key, errors);
      entry.settings.insert(entry.settings.end(), more.begin(), more.end());
    });
  }
  fields.Read("edited", [&](const YamlNode& n) { entry.edited = Boolean(n, "edited"); });
  ReadMapperTable(fields, entry);
  members &= fields.Read("saved", [&](const YamlNode& n) { entry.saved = ReadSaved(n, errors); });
  entry.membersUnread = !members || fields.AnyUnknown();
  if (named && typed) {
    s.instances.push_back(std::move(entry));
  } else if (named) {
    s.unmade.push_back(entry.name);
  }
}

LinkEntry ReadLink(const YamlNode& node, ErrorCollector& errors) {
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
  ReadPart(errors, LineOf(node),
           [&] { link.from = MemberText(node, trim(text.substr(0, arrow)), "the link's source"); });
  ReadPart(errors, LineOf(node), [&] {
    link.to = MemberText(node, trim(text.substr(arrow + 2)), "the link's destination");
  });
  return link;
}

// The frame entries in increasing order without overlap: one out of order,
// or one whose frames could not be read, is reported and left out, and what
// its host actions would have changed is carried to the next entry placed.
// Gives, per entry placed, whether it and the entries beside it in the file
// were read whole (what judged_over needs of its neighbours).
std::vector<bool> PlaceFrames(std::vector<ReadStep>& read, Scenario& s, ErrorCollector& errors) {
  std::vector<bool> whole;
  std::vector<UnreadMembers> carried;
  bool leftOut = false;  // since the entry placed last
  int last = 0, typed = 0;
  for (ReadStep& r : read) {
    bool placed = r.ranged;
    if (placed && r.step.first <= last) {
      errors.Add({r.step.line,
                  "expected frame entries in increasing order without overlap (frame " +
                      std::to_string(r.step.first) + " after frame " + std::to_string(last) + ")"});
      placed = false;
    }
    if (!placed) {
      for (const HostAction& a : r.step.actions) {
        for (UnreadMembers& m : MembersMadeBy(a)) carried.push_back(std::move(m));
      }
      for (UnreadMembers& m : r.step.membersUnread) carried.push_back({m.instance, m.member, 0});
      if (!whole.empty()) whole.back() = false;
      leftOut = true;
      continue;
    }
    last = r.step.last;
    typed = std::max(typed, r.step.LastKeyFrame());
    r.step.membersUnread.insert(r.step.membersUnread.begin(), carried.begin(), carried.end());
    carried.clear();
    whole.push_back(r.whole && !leftOut);
    leftOut = false;
    s.frames.push_back(std::move(r.step));
  }
  last = std::max(last, typed);
  if (s.runFrames == 0) s.runFrames = last;
  if (s.runFrames < last) {
    errors.Add({0, "expected run_frames of at least " + std::to_string(last) +
                       ", the last frame named or typed into"});
  }
  return whole;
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
// over it, up to the range's last frame or the last frame the run has. An
// entry beside one not read whole is not judged: what it would be compared
// with is missing.
void CheckJudgedRanges(const Scenario& s, const std::vector<bool>& whole, ErrorCollector& errors) {
  for (size_t n = 0; n < s.frames.size(); ++n) {
    const FrameStep& step = s.frames[n];
    if (!whole[n] || (n > 0 && !whole[n - 1]) || (n + 1 < whole.size() && !whole[n + 1])) continue;
    for (const Expectation& e : step.expectations) {
      if (!e.judgedOver) continue;
      errors.Try(e.line, [&] {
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
      });
    }
  }
}

// Every problem of the file, each field and each item read on its own.
Scenario ReadRoot(const YamlNode& root, ErrorCollector& errors) {
  Scenario s;
  if (!root.IsMap()) Fail(root, "expected a scenario (a map with instances and frames)");
  const Fields fields =
      CheckKeys(root,
                {"format_version", "frame_ms", "run_frames", "window", "repetition", "objects",
                 "instances", "links", "parameter_links", "frames"},
                "the scenario", errors);
  fields.Read("format_version", [&](const YamlNode& n) {
    const long long version = Integer(n, "a format version", 1, INT32_MAX);
    if (version != kScenarioFormatVersion) {
      Fail(n, "expected format_version " + std::to_string(kScenarioFormatVersion) +
                  " (the one this player reads), got " + QuotedText(n.Scalar()));
    }
  });
  fields.Read("frame_ms", [&](const YamlNode& n) {
    s.frameMs = FrameTime(n, "a frame time in ms");
    s.frameMsGiven = true;
  });
  const bool runFramesRead = fields.Read("run_frames", [&](const YamlNode& n) {
    s.runFrames = static_cast<int>(Integer(n, "a frame count", 1, kMaxFrame));
  });
  fields.Read("window", [&](const YamlNode& n) { s.window = Rect(n); });
  fields.Read("repetition", [&](const YamlNode& n) { s.repetition = ReadRepetition(n, errors); });
  fields.Read("objects", [&](const YamlNode& list) {
    if (!list.IsSequence()) Fail(list, "expected objects (a list of names)");
    EachItem(list, errors, [&](const YamlNode& item) {
      s.objects.push_back({Scalar(item, "an object name"), "", LineOf(item)});
    });
  });
  fields.Read("instances", [&](const YamlNode& list) {
    RequireList(list, "instances");
    EachItem(list, errors, [&](const YamlNode& item) { ReadInstance(item, s, errors); });
  });
  for (const char* key : {"links", "parameter_links"}) {
    auto& links = std::string(key) == "links" ? s.links : s.parameterLinks;
    fields.Read(key, [&](const YamlNode& list) {
      RequireList(list, key);
      for (const YamlEntry& item : list) {
        auto link = WholeItem<LinkEntry>(errors, LineOf(item),
                                         [&](LinkEntry& l) { l = ReadLink(item, errors); });
        if (link) links.push_back(*link);
      }
    });
  }
  std::vector<ReadStep> steps;
  fields.Read("frames", [&](const YamlNode& list) {
    RequireList(list, "frames");
    KeyReader keys;
    for (const YamlEntry& item : list) {
      errors.Try(LineOf(item), [&] { steps.push_back(ReadFrame(item, keys, errors)); });
    }
  });
  // A run_frames that could not be read is not compared with the frames.
  if (!runFramesRead) s.runFrames = 0;
  const std::vector<bool> whole = PlaceFrames(steps, s, errors);
  CheckJudgedRanges(s, whole, errors);
  return s;
}

}  // namespace

Scenario ReadScenarioKeepingProblems(const std::string& text, const std::string& name,
                                     size_t limitBytes) {
  const YamlDocument document(text, limitBytes);
  ErrorCollector errors;
  for (const ScenarioProblem& p : document.Problems()) errors.Add(p);
  Scenario s;
  errors.Try([&] { s = ReadRoot(document.Root(), errors); });
  s.file = name;
  s.problems = errors.Problems();
  return s;
}

Scenario ReadScenarioText(const std::string& text, const std::string& name, size_t limitBytes) {
  Scenario s = ReadScenarioKeepingProblems(text, name, limitBytes);
  if (!s.problems.empty()) throw ScenarioError(s.problems);
  return s;
}

Scenario ReadScenarioText(const std::string& text, const std::string& name) {
  return ReadScenarioText(text, name, kDefaultScenarioLimitMb << 20);
}

Scenario ReadScenarioFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScenarioError(0, "cannot read the scenario file");
  std::ostringstream text;
  text << in.rdbuf();
  return ReadScenarioText(text.str(), path);
}
