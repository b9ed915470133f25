// The HTML report without a browser: its data is the trace's events (one
// source: every event of --json is on the page, where the page says it is,
// and the page counts no event the trace does not have), the page is one
// file that names nothing outside itself, and the report never overwrites an
// input.
#include "player/report/report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/player_process.h"

namespace {

using nlohmann::json;

// Runs the player with --json and --report together, then holds the JSON embedded in the page
// against the event lines of that same run. RunWithReport gathers the page, its parsed data and
// the events; the parameterized test walks the events and looks them up among the page's marks,
// values and failures. The other tests pin down narrower rules, such as escaping, gaps for NaN and
// refusing to overwrite the scenario. The data is packed: rows and labels are indices, a mark's
// frames are runs, and a series' frames are differences, so the lookups have to decode these
// first.
std::string Source(const std::string& path) { return std::string(TQ_SOURCE_DIR) + "/" + path; }

// Binary mode keeps the bytes as they are. A file that can't be opened gives an empty string and
// no error, so a report that was not written shows up later as a page without data.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The data the page embeds for its script.
json PageData(const std::string& page) {
  // This must equal the page's opening tag character for character; otherwise the result is null,
  // which callers can test with is_object().
  const std::string open = "<script type=\"application/json\" id=\"report-data\">";
  const size_t start = page.find(open);
  if (start == std::string::npos) return nullptr;
  // The data ends at the first closing tag after the start, as it does for a browser. A name
  // holding that tag unescaped would cut the JSON short and make the parse throw.
  const size_t end = page.find("</script>", start);
  return json::parse(page.substr(start + open.size(), end - start - open.size()));
}

// Lines that don't begin with a brace are passed over, so other output may stand between the
// events. A line that does begin with one must be valid JSON, or the parse throws.
std::vector<json> JsonLines(const std::string& text) {
  std::vector<json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.front() == '{') lines.push_back(json::parse(line));
  }
  return lines;
}

// The runs are a flat list of pairs, first frame and length. For example [2, 3, 8, 1] holds frames
// 2, 3, 4 and 8, but not 5, because the end of a run is exclusive.
bool RunsHold(const json& runs, int frame) {
  for (size_t i = 0; i + 1 < runs.size(); i += 2) {
    if (frame >= runs[i].get<int>() && frame < runs[i].get<int>() + runs[i + 1].get<int>()) {
      return true;
    }
  }
  return false;
}

// The report of a run and the --json trace of the same run.
struct ReportRun {
  PlayerRun run;
  std::string page;
  json data;
  std::vector<json> events;
};

// One run gives both the trace and the page, so a difference between them can't come from running
// twice. The caller's options go first; the plugin and the scenario close the argument list.
ReportRun RunWithReport(const std::string& scenario, std::vector<std::string> options = {}) {
  TempFile report("", ".html");
  options.insert(options.end(), {"--json", "--report", report.Path(), TQ_PLUGIN_PATH, scenario});
  ReportRun r;
  r.run = RunPlayer(options, false);
  r.page = ReadFile(report.Path());
  r.data = PageData(r.page);
  r.events = JsonLines(r.run.output);
  return r;
}

// The parameter is a scenario's path relative to the source directory.
class ReportOfScenario : public testing::TestWithParam<const char*> {};

TEST_P(ReportOfScenario, ShowsEveryEventOfTheJsonTraceWhereTheTraceSaysAndNoOther) {
  const ReportRun r = RunWithReport(Source(GetParam()));
  // Stops here because reading a key from a null const json throws, which would hide the real
  // cause.
  ASSERT_TRUE(r.data.is_object()) << "no report data in the page";
  const json& strings = r.data["strings"];
  std::map<std::string, int> counts;
  auto rowName = [&](int row) { return r.data["rows"][size_t(row)]["name"].get<std::string>(); };
  // A mark stores its row and label as indices, so both are turned back into names before
  // comparing. Several marks may share row, kind and label; it is enough that one of them covers
  // the frame.
  auto markHolds = [&](const std::string& row, const std::string& kind, const std::string& label,
                       int frame) {
    for (const json& m : r.data["marks"]) {
      if (rowName(m["r"]) == row && m["k"] == kind && strings[m["l"].get<size_t>()] == label &&
          RunsHold(m["f"], frame)) {
        return true;
      }
    }
    return false;
  };
  // The value a series holds at the end of a frame.
  auto valueAt = [&](const std::string& row, const std::string& parameter, int frame) {
    for (const json& v : r.data["values"]) {
      if (rowName(v["r"]) != row || v["p"] != parameter) continue;
      int f = 0;
      json value;
      for (size_t i = 0; i < v["f"].size(); ++i) {
        // The stored frames are differences: [2, 0, 0, 0, 3] stands for 2, 2, 2, 2, 5. Asked for
        // frame 2, the loop overwrites the value four times and stops at the fifth entry, which
        // leaves the last write of that frame.
        f += v["f"][i].get<int>();
        if (f > frame) break;
        if (v.contains("t")) {
          value = v["t"][i];
        } else {
          // A numeric series keeps one array per component, so entry i is gathered across them:
          // [[100, 400], [200, 205]] at i = 1 gives [400, 205].
          json components = json::array();
          for (const json& c : v["v"]) components.push_back(c[i]);
          value = components;
        }
      }
      return value;
    }
    return json();
  };
  // Keyed by instance and parameter, and overwritten by each later write, so after the loop it
  // holds the final write of the run with its frame. The values are compared afterwards, since a
  // series is asked for its value at the end of a frame.
  std::map<std::pair<std::string, std::string>, std::pair<int, std::string>> lastWrite;
  for (const json& e : r.events) {
    const std::string event = e["event"];
    // The summary is compared with the header's facts and left before the counting below, so the
    // page's eventCounts must not include it.
    if (event == "summary") {
      EXPECT_EQ(r.data["facts"]["passed"], e["passed"]);
      EXPECT_EQ(r.data["facts"]["failed"], e["failed"]);
      continue;
    }
    ++counts[event];
    const int frame = e["frame"];
    const std::string instance = e.value("instance", "");
    SCOPED_TRACE(e.dump());
    if (event == "fired") {
      EXPECT_TRUE(markHolds(instance, "fired", e["output"], frame));
    } else if (event == "activated") {
      EXPECT_TRUE(markHolds(instance, e["by"] == "host" ? "activated-host" : "activated-link",
                            e["input"], frame));
    } else if (event == "console" || event == "exception") {
      // Engine output that belongs to no instance has a row of its own; failures without an
      // instance go to "(scenario)" in the same way.
      EXPECT_TRUE(markHolds(instance.empty() ? "(engine)" : instance, event, e["text"], frame));
    } else if (event == "message") {
      EXPECT_TRUE(markHolds("messages from " + e["from"].get<std::string>(), "message",
                            e["type"].get<std::string>() + " to " + e["to"].get<std::string>(),
                            frame));
    } else if (event == "result" && e["result"] != 0 && e["result"] != 1) {
      // Results 0 and 1 need no error mark, but they have already been counted above.
      EXPECT_TRUE(markHolds(instance, "error", e["name"], frame));
    } else if (event == "wrote") {
      lastWrite[{instance, e["parameter"]}] = {frame, e["value"]};
    } else if (event == "FAILED") {
      bool found = false;
      for (const json& f : r.data["failed"]) {
        // A failure is an array by position: frame, row, expectation, line, expected, came. The
        // row is an index into the rows, and the three texts are indices into the strings table.
        found |= f[0] == frame && rowName(f[1]) == (instance.empty() ? "(scenario)" : instance) &&
                 strings[f[2].get<size_t>()] == e["expectation"] && f[3] == e["line"] &&
                 strings[f[4].get<size_t>()] == e["expected"] &&
                 strings[f[5].get<size_t>()] == e["came"];
      }
      EXPECT_TRUE(found);
    }
  }
  for (const auto& [key, write] : lastWrite) {
    SCOPED_TRACE(key.first + "." + key.second + " at frame " + std::to_string(write.first));
    const json value = valueAt(key.first, key.second, write.first);
    if (value.is_string()) {
      EXPECT_EQ(value, write.second);
      continue;
    }
    ASSERT_TRUE(value.is_array());
    // The plot's numbers are the written text read as numbers.
    std::vector<double> written;
    // Booleans are plotted as 1 and 0, while the trace spells them out.
    if (write.second == "TRUE" || write.second == "FALSE") {
      written.push_back(write.second == "TRUE" ? 1 : 0);
    } else {
      // A written "320,240" becomes [320, 240], one number per component, the shape valueAt
      // returns. The comparison is exact, so the page must not round what the trace wrote.
      std::istringstream parts(write.second);
      for (std::string part; std::getline(parts, part, ',');) written.push_back(std::stod(part));
    }
    EXPECT_EQ(value.get<std::vector<double>>(), written) << write.second;
  }
  // This is the "no other" half of the test: the lookups above can't notice an extra event, but
  // the total of its kind would differ. A kind that never occurred must be absent from the page's
  // counts, not zero.
  EXPECT_EQ(r.data["eventCounts"], json(counts)) << "the page counts what the trace has";
}

INSTANTIATE_TEST_SUITE_P(
    ExamplesAndTheSmallCase, ReportOfScenario,
    testing::Values("tests/report/small_run.yaml", "tests/report/chat_box.yaml",
                    "examples/key_event.yaml", "examples/joystick_gamepad.yaml",
                    "examples/input_string.yaml", "examples/mouse_click_position.yaml",
                    "examples/route_by_key.yaml", "tests/scenarios/switch_on_key_mismatch.yaml"),
    [](const testing::TestParamInfo<const char*>& info) {
      std::string name = info.param;
      name = name.substr(name.rfind('/') + 1);
      name = name.substr(0, name.find('.'));
      // GoogleTest allows only letters, digits and underscores in these names. The cast is needed
      // because isalnum is undefined for negative char values.
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// The collector alone, fed the events of a trace: each write of a frame is
// kept, in its order, and a value's series says which frame each fell in.
struct WritesCase {
  const char* name;
  std::vector<std::pair<int, std::string>> writes;  // frame, value of chat.Key
  json frames;                                      // the series' frames, as differences
  json texts;
};

void PrintTo(const WritesCase& c, std::ostream* os) { *os << c.name; }

// The first difference is the frame itself and a 0 means another write in the same frame, so
// writes in frames 1, 1 and 2 give [1, 0, 1].
const WritesCase kWrites[] = {
    {"OneWordTypedInOneFrame",
     {{2, "H"}, {2, "E"}, {2, "L"}, {2, "O"}, {5, "Enter"}},
     json::parse("[2, 0, 0, 0, 3]"),
     json::parse(R"(["H", "E", "L", "O", "Enter"])")},
    {"TheSameValueWrittenAgainIsAWriteToo",  // as --all-writes shows it
     {{1, "A"}, {1, "A"}, {2, "A"}},
     json::parse("[1, 0, 1]"),
     json::parse(R"(["A", "A", "A"])")},
    {"AWriteAFrame", {{1, "A"}, {3, "B"}}, json::parse("[1, 2]"), json::parse(R"(["A", "B"])")},
};

class CollectorWrites : public testing::TestWithParam<WritesCase> {};

TEST_P(CollectorWrites, KeepEveryWriteOfAFrameInItsOrder) {
  const WritesCase& c = GetParam();
  // Default facts are enough, since only the values are read back.
  ReportCollector collector(ReportFacts{});
  for (const auto& [frame, value] : c.writes) {
    collector.OnEvent(frame, "chat", "wrote",
                      {{"frame", frame},
                       {"instance", "chat"},
                       {"event", "wrote"},
                       {"parameter", "Key"},
                       {"value", value}});
  }
  const json values = collector.Data()["values"];
  // All writes to one parameter of one instance must share a single series; the lines below rely
  // on there being an entry 0.
  ASSERT_EQ(values.size(), 1u) << values.dump();
  EXPECT_EQ(values[0]["f"], c.frames);
  EXPECT_EQ(values[0]["t"], c.texts) << "a key's name is a text";
}

INSTANTIATE_TEST_SUITE_P(Frames, CollectorWrites, testing::ValuesIn(kWrites),
                         [](const testing::TestParamInfo<WritesCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Report, HoldsTheCompositionAsBuilt) {
  const ReportRun r = RunWithReport(Source("tests/report/small_run.yaml"));
  const json& composition = r.data["composition"];
  ASSERT_EQ(composition["instances"].size(), 4u);
  EXPECT_EQ(composition["instances"][0]["name"], "jump");
  EXPECT_EQ(composition["instances"][0]["block"], "Key Event");
  EXPECT_EQ(composition["instances"][0]["owner"], "Player");
  EXPECT_EQ(composition["instances"][0]["inputParameters"][0]["value"], "Space");
  // jump.Pressed -> follow.On; line.Key -> follow.Key Waited.
  EXPECT_EQ(composition["links"], json::parse(R"([{"from": [0, 0], "to": [1, 0]}])"));
  // A parameter link also names the side its source is on: instance 2, its outputs, the second of
  // them.
  EXPECT_EQ(composition["parameterLinks"],
            json::parse(R"([{"from": [2, "out", 1], "to": [1, 0]}])"));
  // Drawn by the player: a box per instance, a path per link.
  EXPECT_NE(r.page.find("<g class=\"instance\" data-instance=\"follow\" data-block=\"Key Event\""),
            std::string::npos);
  EXPECT_NE(r.page.find("class=\"link pin\" data-from=\"jump.Pressed\" data-to=\"follow.On\""),
            std::string::npos);
  EXPECT_NE(r.page.find("class=\"link parameter\" data-from=\"line.Key\" "
                        "data-to=\"follow.Key Waited\""),
            std::string::npos);
}

TEST(Report, HeaderFactsAreTheRunsOwn) {
  const ReportRun r = RunWithReport(Source("tests/report/small_run.yaml"));
  const json& facts = r.data["facts"];
  EXPECT_EQ(facts["scenario"], Source("tests/report/small_run.yaml"));
  EXPECT_EQ(facts["module"], TQ_PLUGIN_PATH);
  EXPECT_EQ(facts["frames"], 6);
  EXPECT_EQ(facts["frameMs"], 16);
  EXPECT_EQ(facts["passed"], 2);
  EXPECT_EQ(facts["failed"], 1);
  const PlayerRun version = RunPlayer({"--version"});
  EXPECT_NE(version.output.find(facts["version"].get<std::string>()), std::string::npos)
      << version.output;
  // The scenario's one failed expectation accounts for the 1.
  EXPECT_EQ(r.run.exitCode, 1) << "the report changes nothing of the run's exit code";
}

TEST(Report, PageNeedsNothingOutsideItself) {
  const ReportRun r = RunWithReport(Source("examples/joystick_gamepad.yaml"));
  // These are the usual ways for a page to load something from elsewhere, searched for in the
  // whole text, scripts and styles included.
  for (const char* outside : {"src=", "href=", "@import", "url(http", "fetch(", "XMLHttpRequest"}) {
    EXPECT_EQ(r.page.find(outside), std::string::npos) << outside;
  }
  // The one "http" in it is the SVG namespace, which is a name, not a place.
  size_t at = 0, found = 0;
  while ((at = r.page.find("http", at)) != std::string::npos) {
    // The namespace is 26 characters long, so each "http" found must begin exactly that name.
    EXPECT_EQ(r.page.compare(at, 26, "http://www.w3.org/2000/svg"), 0) << r.page.substr(at, 40);
    // Steps past this match; without it find would return the same position forever.
    ++at;
    ++found;
  }
  EXPECT_GE(found, 1u);
}

TEST(Report, TextThatLooksLikeMarkupStaysText) {
  // Names and texts may hold "</script>" or tags: they must neither end the
  // page's data early nor become markup.
  TempFile scenario(
      "instances:\n  - {name: \"</script><b>k\", block: Key Event}\n"
      "frames:\n  - frame: 1\n    do:\n      - activate: \"</script><b>k.On\"\n");
  const ReportRun r = RunWithReport(scenario.Path());
  ASSERT_TRUE(r.data.is_object()) << r.run.output;
  // The parsed data must give the name back unchanged, so the escaping inside the JSON has to be
  // undone by parsing.
  EXPECT_EQ(r.data["rows"][0]["name"], "</script><b>k");
  EXPECT_NE(r.page.find("data-instance=\"&lt;/script&gt;&lt;b&gt;k\""), std::string::npos);
  // The search covers the embedded data as well as the drawn markup, so neither may hold the tag
  // in its raw form.
  EXPECT_EQ(r.page.find("<b>k"), std::string::npos);
}

TEST(Report, KeysAndTextsAreTextsEvenWhenTheyReadAsNumbers) {
  // Typing "12": the key written is "1", then "2", and the text "12"; none
  // of them is a value to plot.
  TempFile scenario(
      "instances:\n  - {name: line, block: Input String}\n"
      "frames:\n  - frame: 1\n    do:\n      - activate: line.On\n"
      "  - frame: 2\n    keys: {type: \"1\"}\n  - frame: 3\n    keys: {type: \"2\"}\n");
  const ReportRun r = RunWithReport(scenario.Path());
  std::map<std::string, json> byParameter;
  // Keying by parameter alone is enough here because the scenario has a single instance.
  for (const json& v : r.data["values"]) byParameter[v["p"]] = v;
  ASSERT_TRUE(byParameter.contains("Key") && byParameter.contains("String"))
      << r.data["values"].dump();
  EXPECT_EQ(byParameter["Key"]["t"], json::parse(R"(["1", "2"])"));
  // The first entry is the empty text from before any typing, so String has one entry more than
  // Key.
  EXPECT_EQ(byParameter["String"]["t"], json::parse(R"(["", "1", "12"])"));
  EXPECT_FALSE(byParameter["Key"].contains("v"));
}

TEST(Report, NotFiniteValuesAreGapsInTheirPlotNotTexts) {
  // A joystick axis at NaN for one frame: its plot (and the waiter's
  // position) keeps its numbers, with the NaN left out as null.
  TempFile scenario(
      "objects: [P]\ninstances:\n  - {name: stick, block: Joystick Waiter, owner: P}\n"
      "frames:\n  - frame: 1\n    do:\n      - activate: stick.On\n"
      "    joysticks: {0: {attached: true}}\n"
      "  - frame: 2\n    joysticks: {0: {position: [.nan, 0, 0]}}\n"
      "  - frame: 3\n    joysticks: {0: {position: [0.5, 0, 0]}}\n");
  const ReportRun r = RunWithReport(scenario.Path());
  json axis;
  for (const json& d : r.data["devices"]) {
    if (d["p"] == "joystick 0 x") axis = d;
  }
  ASSERT_TRUE(axis.is_object()) << r.data["devices"].dump();
  // Differences again: the axis has a value in each of frames 1, 2 and 3, so the NaN frame keeps
  // its place in the series.
  EXPECT_EQ(axis["f"], json::parse("[1, 1, 1]"));
  // JSON has no NaN, so null stands for the gap. The outer array has one element because an axis
  // has one component.
  EXPECT_EQ(axis["v"], json::parse("[[0, null, 0.5]]"));
  json position;
  for (const json& v : r.data["values"]) {
    if (v["p"] == "Analog Position") position = v;
  }
  ASSERT_TRUE(position.is_object()) << r.data["values"].dump();
  // Component 0 is x, the only one given a NaN.
  EXPECT_EQ(position["v"][0], json::parse("[0, null, 0.5]")) << position.dump();
}

TEST(Report, NeverOverwritesTheScenario) {
  // Works on a copy, so if the player did write over its input, the example in the source tree
  // would stay intact for the comparison at the end.
  TempFile scenario(ReadFile(Source("examples/key_event.yaml")));
  const PlayerRun run = RunPlayer({"--report", scenario.Path(), TQ_PLUGIN_PATH, scenario.Path()});
  // Exit code 2 tells a refused command line from the 1 of a run whose expectations failed.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.output.find("tqplayer: --report '" + scenario.Path() +
                            "': the same file as the scenario '" + scenario.Path() +
                            "'; nothing was run"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(ReadFile(scenario.Path()), ReadFile(Source("examples/key_event.yaml")));
}

TEST(Report, WithExpectTraceShowsWhatTheComparisonSaid) {
  TempFile report("", ".html");
  const std::string stored = Source("tests/golden/key_event.trace");
  const PlayerRun run = RunPlayer({"--expect-trace", stored, "--report", report.Path(),
                                   TQ_PLUGIN_PATH, Source("examples/key_event.yaml")});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The text repeats the path as it was given and the stored trace's line count, so a change in
  // that trace's length has to be followed here.
  EXPECT_EQ(PageData(ReadFile(report.Path()))["facts"]["traceCheck"],
            "trace matches " + stored + " (8 lines)");
}

}  // namespace
