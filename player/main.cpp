// tqplayer: the project's main program. It loads a plug-in module as an
// engine does, lists what it offers, or runs a scenario against it and
// prints the trace.
//
//   tqplayer --list [--json] MODULE
//   tqplayer [--json] MODULE SCENARIO
//   tqplayer --live [--frames N] [--record FILE] [--json] MODULE SCENARIO
//
// Exit codes: 0 ran and every expectation held; 1 an expectation failed;
// 2 bad input (unusable module, bad scenario, bad command line). Bad input is
// always found before anything runs: the scenario is read, then checked by a
// silent run in its own engine context, and only then run for real.
//
// A live run (live_session.h) reports expectations like any run but exits 0
// whatever they say, since its input is whatever the hands did; only bad
// input, or no display, gives 2.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "player/listing.h"
#include "player/live_session.h"
#include "player/plugin_module.h"
#include "player/recorder.h"
#include "player/runner.h"
#include "player/scenario.h"
#include "player/scenario_error.h"

namespace {

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;

int List(const std::string& modulePath, bool json) {
  PluginModule module(modulePath);
  PluginSession session(module);
  if (json) {
    // Texts from a module are 8-bit; what is not UTF-8 is replaced, not fatal.
    std::cout << ListingJson(session).dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
              << "\n";
  } else {
    PrintListingText(session, std::cout);
  }
  return kExitPassed;
}

// False, with the error shown, for bad input.
bool Read(const std::string& scenarioPath, Scenario& scenario) {
  try {
    scenario = ReadScenarioFile(scenarioPath);
    return true;
  } catch (const ScenarioError& e) {
    std::cerr << FormatScenarioError(scenarioPath, e) << "\n";
    return false;
  }
}

// The check: a silent scripted run of the whole timeline.
bool Check(const PluginModule& module, const std::string& scenarioPath, const Scenario& scenario) {
  try {
    TraceWriter silent(std::cout, TraceFormat::Silent);
    ScenarioRunner(module, scenario, silent).Run();
    return true;
  } catch (const ScenarioError& e) {
    std::cerr << FormatScenarioError(scenarioPath, e) << "\n";
    return false;
  }
}

int RunScenario(const std::string& modulePath, const std::string& scenarioPath, bool json,
                bool everyWrite) {
  Scenario scenario;
  if (!Read(scenarioPath, scenario)) return kExitBadInput;
  PluginModule module(modulePath);
  if (!Check(module, scenarioPath, scenario)) return kExitBadInput;
  TraceWriter writer(std::cout, json ? TraceFormat::Json : TraceFormat::Text);
  writer.ShowEveryWrite(everyWrite);
  try {
    const RunOutcome outcome = ScenarioRunner(module, scenario, writer).Run();
    return outcome.failed > 0 ? kExitFailed : kExitPassed;
  } catch (const ScenarioError& e) {
    std::cout.flush();
    std::cerr << FormatScenarioError(scenarioPath, e) << "\n";
    return kExitBadInput;
  }
}

struct LiveCommand {
  bool on = false;
  int frames = 0;
  std::string record;
  std::string title;
  bool virtualJoysticks = false;
  bool everyWrite = false;
};

#if TQ_HAVE_SDL
int RunLive(const std::string& modulePath, const std::string& scenarioPath, bool json,
            const LiveCommand& command) {
  Scenario scenario;
  if (!Read(scenarioPath, scenario)) return kExitBadInput;
  PluginModule module(modulePath);
  if (!Check(module, scenarioPath, scenario)) return kExitBadInput;
  LiveOptions options;
  options.frames = command.frames;
  options.virtualJoysticks = command.virtualJoysticks;
  options.frameMs = scenario.frameMsGiven ? scenario.frameMs : 1000.0f / 60.0f;
  options.title = command.title.empty()
                      ? "tqplayer: " + std::filesystem::path(scenarioPath).filename().string()
                      : command.title;
  LiveSession live(scenario, options);
  std::string error;
  if (!live.Open(error)) {
    std::cerr << "tqplayer: " << error << "\n";
    return kExitBadInput;
  }
  std::ofstream file;
  std::unique_ptr<SessionRecorder> recorder;
  if (!command.record.empty()) {
    file.open(command.record, std::ios::binary | std::ios::trunc);
    if (!file) {
      std::cerr << "tqplayer: cannot write the recording " << command.record << "\n";
      return kExitBadInput;
    }
    recorder = std::make_unique<SessionRecorder>(file, scenario, options.frameMs);
    recorder->Begin(live.Window());
    live.SetRecorder(recorder.get());
  }
  TraceWriter writer(std::cout, json ? TraceFormat::Json : TraceFormat::Text);
  writer.FlushEachLine(true);
  writer.ShowEveryWrite(command.everyWrite);
  try {
    ScenarioRunner(module, scenario, writer, &live).Run();
  } catch (const ScenarioError& e) {
    std::cout.flush();
    std::cerr << FormatScenarioError(scenarioPath, e) << "\n";
    return kExitBadInput;
  }
  if (recorder) recorder->Finish(live.FramesRun());
  return kExitPassed;
}
#else
int RunLive(const std::string&, const std::string&, bool, const LiveCommand&) {
  std::cerr << "tqplayer: --live needs live devices, and this tqplayer was built without SDL2\n";
  return kExitBadInput;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"tqplayer: lists a plug-in module, or runs a scenario against it"};
  bool list = false;
  bool json = false;
  std::string modulePath, scenarioPath;
  app.add_flag("--list", list, "print the plug-in info and every declaration with its prototype");
  app.add_flag("--json", json, "print JSON (one object for --list, JSON Lines for a trace)");
  LiveCommand live;
  app.add_flag("--all-writes", live.everyWrite,
               "show every write of an output parameter, not only those that change its value");
  app.add_flag("--live", live.on,
               "run on live devices in a window, until it closes, Ctrl+C, or --frames");
  auto* frames = app.add_option("--frames", live.frames, "with --live: stop after N frames")
                     ->check(CLI::Range(1, 10000000));
  auto* record = app.add_option("--record", live.record,
                                "with --live: write the session as a scenario that replays it");
  auto* title = app.add_option("--title", live.title, "with --live: the window's title");
  // Test mode: the timeline's joysticks drive SDL's virtual joysticks.
  auto* virtualJoysticks = app.add_flag("--virtual-joysticks", live.virtualJoysticks)->group("");
  app.add_option("MODULE", modulePath, "the plug-in module (a shared library)")->required();
  app.add_option("SCENARIO", scenarioPath, "the scenario file to run (YAML)");
  try {
    app.parse(argc, argv);
    if (!list && scenarioPath.empty()) throw CLI::RequiredError("SCENARIO (or --list)");
    if (list && !scenarioPath.empty()) {
      throw CLI::ValidationError("--list takes the module only, not a scenario");
    }
    if (list && live.on) throw CLI::ValidationError("--list and --live do not go together");
    for (const CLI::Option* option : {frames, record, title, virtualJoysticks}) {
      if (option->count() > 0 && !live.on) {
        throw CLI::ValidationError(option->get_name() + " goes with --live only");
      }
    }
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : kExitBadInput;
  }
  try {
    if (list) return List(modulePath, json);
    return live.on ? RunLive(modulePath, scenarioPath, json, live)
                   : RunScenario(modulePath, scenarioPath, json, live.everyWrite);
  } catch (const ModuleError& e) {
    std::cerr << e.what() << "\n";
    return kExitBadInput;
  } catch (const std::exception& e) {
    // Never a silent success: anything unforeseen stops with its reason.
    std::cerr << "tqplayer: " << e.what() << "\n";
    return kExitBadInput;
  }
}
