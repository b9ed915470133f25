// tqplayer: the project's main program. It loads a plug-in module as an
// engine does, lists what it offers, or runs a scenario against it and
// prints the trace.
//
//   tqplayer --version
//   tqplayer --list [--json] MODULE
//   tqplayer --list --block NAME MODULE
//   tqplayer [--json] [--write-trace FILE | --expect-trace FILE] MODULE SCENARIO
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
#include "player/run_outputs.h"
#include "player/runner.h"
#include "player/scenario.h"
#include "player/scenario_error.h"

namespace {

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;

namespace fs = std::filesystem;

// Where the scenario format is described: beside an installed tqplayer, its
// documentation directory; otherwise the source tree's docs/.
std::string ScenarioFormatDocument() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path installed =
        self.parent_path().parent_path() / TQ_INSTALL_DOCDIR / "scenario-format.md";
    if (fs::is_regular_file(installed, error)) return installed.lexically_normal().string();
  }
  return "docs/scenario-format.md in the source tree";
}

std::string HelpFooter() {
  return "Exit codes:\n"
         "  0  the scenario ran and every expectation holds (or the listing was printed)\n"
         "  1  an expectation failed; each failure is named\n"
         "  2  bad input: bad command line, unusable module, or a bad scenario (file, line and\n"
         "     what was expected are shown; nothing is run)\n"
         "\n"
         "Examples:\n"
         "  tqplayer build/debug/libcontroller_blocks.so examples/key_event.yaml\n"
         "  tqplayer --list --block \"Key Event\" build/debug/libcontroller_blocks.so\n"
         "\n"
         "The scenario format: " +
         ScenarioFormatDocument();
}

// A file that starts as a shared library does.
bool IsElfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, sizeof magic) && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' &&
         magic[3] == 'F';
}

bool HasScenarioExtension(const std::string& path) {
  const std::string extension = fs::path(path).extension().string();
  return extension == ".yaml" || extension == ".yml";
}

// The command line's files, checked before anything is opened: a directory,
// or a module and a scenario given the wrong way round, get a message that
// says so rather than what dlopen or the YAML reader make of them. Empty when
// they look right.
std::string CheckFileArguments(const std::string& modulePath, const std::string& scenarioPath) {
  std::error_code error;
  if (fs::is_directory(modulePath, error)) {
    return "'" + modulePath + "' is a directory; MODULE is the plug-in's shared library file";
  }
  if (!scenarioPath.empty() && fs::is_directory(scenarioPath, error)) {
    return "'" + scenarioPath + "' is a directory; SCENARIO is a scenario file (YAML)";
  }
  const bool moduleIsScenario = HasScenarioExtension(modulePath) && !IsElfFile(modulePath);
  const bool scenarioIsModule = !scenarioPath.empty() && IsElfFile(scenarioPath);
  if (moduleIsScenario && scenarioIsModule) {
    return "the arguments are swapped: the module comes first, then the scenario "
           "(tqplayer MODULE SCENARIO)";
  }
  if (moduleIsScenario) {
    return "'" + modulePath + "' is a scenario, not a plug-in module; MODULE comes first" +
           (scenarioPath.empty() ? std::string(" (tqplayer --list MODULE)")
                                 : std::string(" (tqplayer MODULE SCENARIO)"));
  }
  if (scenarioIsModule) {
    return "'" + scenarioPath + "' is a shared library, not a scenario file";
  }
  return "";
}

// dlopen searches the library path for a name without a slash; a module
// named on the command line is a file, so a bare name means the one here.
std::string ModuleFilePath(const std::string& path) {
  if (path.find('/') != std::string::npos) return path;
  std::error_code error;
  return fs::exists(path, error) ? "./" + path : path;
}

int List(const std::string& modulePath, bool json, const std::string& block) {
  PluginModule module(modulePath);
  PluginSession session(module);
  if (!block.empty()) {
    std::string error;
    if (!PrintBlockReference(session, block, std::cout, error)) {
      std::cerr << "tqplayer: " << error << "\n";
      return kExitBadInput;
    }
    return kExitPassed;
  }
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

// False, with the reason shown, when the run's outputs cannot be made.
bool OpenOutputs(RunOutputs& outputs, const std::string& modulePath,
                 const std::string& scenarioPath) {
  std::string error;
  if (outputs.Open({modulePath, scenarioPath}, error)) return true;
  std::cerr << "tqplayer: " << error << "\n";
  return false;
}

int RunScenario(const std::string& modulePath, const std::string& scenarioPath, bool json,
                bool everyWrite, const RunOutputOptions& outputOptions) {
  Scenario scenario;
  if (!Read(scenarioPath, scenario)) return kExitBadInput;
  RunOutputs outputs(outputOptions, std::cout);
  if (!OpenOutputs(outputs, modulePath, scenarioPath)) return kExitBadInput;
  PluginModule module(modulePath);
  if (!Check(module, scenarioPath, scenario)) return kExitBadInput;
  TraceWriter writer(outputs.Stream(), json ? TraceFormat::Json : TraceFormat::Text);
  writer.ShowEveryWrite(everyWrite);
  try {
    const RunOutcome outcome = ScenarioRunner(module, scenario, writer).Run();
    return outputs.Finish(outcome.failed > 0 ? kExitFailed : kExitPassed);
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
            const LiveCommand& command, const RunOutputOptions& outputOptions) {
  Scenario scenario;
  if (!Read(scenarioPath, scenario)) return kExitBadInput;
  RunOutputs outputs(outputOptions, std::cout);
  if (!OpenOutputs(outputs, modulePath, scenarioPath)) return kExitBadInput;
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
  TraceWriter writer(outputs.Stream(), json ? TraceFormat::Json : TraceFormat::Text);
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
  return outputs.Finish(kExitPassed);
}
#else
int RunLive(const std::string&, const std::string&, bool, const LiveCommand&,
            const RunOutputOptions&) {
  std::cerr << "tqplayer: --live needs live devices, and this tqplayer was built without SDL2\n";
  return kExitBadInput;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"tqplayer " TQ_PROJECT_VERSION
               ": lists a plug-in module, or runs a scenario against it"};
  app.set_version_flag("--version", "tqplayer " TQ_PROJECT_VERSION, "print the version and exit");
  app.footer(HelpFooter);
  bool list = false;
  bool json = false;
  std::string block;
  std::string modulePath, scenarioPath;
  app.add_flag("--list", list, "print the plug-in info and every declaration with its prototype");
  auto* blockOption = app.add_option(
      "--block", block, "with --list: print one block's reference (its declaration and rules)");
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
  RunOutputOptions outputs;
  outputs.AddTo(app);
  app.add_option("MODULE", modulePath, "the plug-in module (a shared library)")->required();
  app.add_option("SCENARIO", scenarioPath, "the scenario file to run (YAML)");
  try {
    app.parse(argc, argv);
    if (!list && scenarioPath.empty()) throw CLI::RequiredError("SCENARIO (or --list)");
    if (list && !scenarioPath.empty()) {
      throw CLI::ValidationError("--list takes the module only, not a scenario");
    }
    if (list && live.on) throw CLI::ValidationError("--list and --live do not go together");
    if (blockOption->count() > 0 && !list) throw CLI::ValidationError("--block goes with --list");
    if (blockOption->count() > 0 && json) {
      throw CLI::ValidationError("--block prints text; --list --json gives every block");
    }
    if (list && outputs.Any()) throw CLI::ValidationError("--list writes no trace");
    for (const CLI::Option* option : {frames, record, title, virtualJoysticks}) {
      if (option->count() > 0 && !live.on) {
        throw CLI::ValidationError(option->get_name() + " goes with --live only");
      }
    }
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : kExitBadInput;
  }
  if (const std::string wrong = CheckFileArguments(modulePath, scenarioPath); !wrong.empty()) {
    std::cerr << "tqplayer: " << wrong << "\n";
    return kExitBadInput;
  }
  modulePath = ModuleFilePath(modulePath);
  try {
    if (list) return List(modulePath, json, block);
    return live.on ? RunLive(modulePath, scenarioPath, json, live, outputs)
                   : RunScenario(modulePath, scenarioPath, json, live.everyWrite, outputs);
  } catch (const ModuleError& e) {
    std::cerr << e.what() << "\n";
    return kExitBadInput;
  } catch (const std::exception& e) {
    // Never a silent success: anything unforeseen stops with its reason.
    std::cerr << "tqplayer: " << e.what() << "\n";
    return kExitBadInput;
  }
}
