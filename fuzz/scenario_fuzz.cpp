// Fuzz target of the scenario loader: any text read as a scenario file.
//
// A scenario is written by hand, so every text must either read into a
// Scenario, with its problems each naming a line inside the text (or none,
// for the whole file) and saying what was expected, or stop with one
// ScenarioError that does. What is read of a bad text keeps the timeline's
// order, since the check pass runs on it. Any other exception escaping the
// reader, a crash or a hang is a fault.
//
// The reader is the player's own code, compiled into this target; the
// check pass against a loaded plug-in is not reached from here.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "player/scenario/scenario.h"
#include "player/scenario/scenario_error.h"

namespace {

// Lines as YAML counts them: a line ends at "\r\n", "\n", a lone "\r", or
// one of the three other breaks of UTF-8 text (U+0085, U+2028, U+2029).
int CountLines(const std::string& text) {
  int lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest(text.data() + i, text.size() - i);
    if (rest.starts_with("\r\n")) continue;  // counted at its "\n"
    if (rest[0] == '\n' || rest[0] == '\r' || rest.starts_with("\xC2\x85") ||
        rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
      ++lines;
    }
  }
  return lines;
}

[[noreturn]] void Fail(const char* what, const char* detail) {
  std::fprintf(stderr, "scenario reader: %s: %s\n", what, detail);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int lines = CountLines(text);
  try {
    // What the reader keeps of a bad file is what the check pass runs on:
    // it holds to the same rules as a good file's.
    const Scenario scenario = ReadScenarioKeepingProblems(text, "fuzz.yaml", size_t{1} << 20);
    int last = 0;
    for (const FrameStep& step : scenario.frames) {
      if (step.first <= last || step.last < step.first) Fail("a frame range out of order", "");
      last = step.last;
    }
    if (scenario.runFrames < last) Fail("run_frames before the last frame", "");
    if (scenario.problems.size() > kMaxScenarioProblems) Fail("more problems than shown", "");
    for (const ScenarioProblem& p : scenario.problems) {
      if (p.line < 0 || p.line > lines + 1) Fail("a problem names no line", p.message.c_str());
      if (p.message.empty()) Fail("a problem says nothing", "");
    }
  } catch (const ScenarioError& e) {
    if (e.Line() < 0 || e.Line() > lines + 1) Fail("an error names no line", e.what());
    if (std::string(e.what()).empty()) Fail("an error says nothing", "");
  } catch (const std::exception& e) {
    Fail("an exception other than ScenarioError", e.what());
  }
  return 0;
}
