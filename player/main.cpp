// tqplayer: the project's main program. It loads plug-in modules as an
// engine does, lists what they offer, or runs a scenario against them and
// prints the trace.
//
//   tqplayer --version
//   tqplayer --list [--json] MODULE...
//   tqplayer --list --block NAME MODULE...
//   tqplayer [--json] [--write-trace FILE | --expect-trace FILE] MODULE... SCENARIO
//   tqplayer --live [--frames N] [--record FILE] [--json] MODULE... SCENARIO
//
// The last file of a run is the scenario and every one before it a module;
// with --list every file is a module. The modules' blocks all go into one
// context, and a block name (or declaration identifier) that two modules
// offer is bad input (plugin_module.h).
//
// Exit codes: 0 ran and every expectation held; 1 an expectation failed;
// 2 bad input (unusable module, bad scenario, bad command line, an output
// that would replace an input or another output or cannot be made where it
// is asked); 3 an output (the trace or listing on standard output, a
// recording, a stored trace, a report) could not be written, named with the
// system's reason. Bad input is always found before anything runs: every
// file of the run is checked first (output_paths.h), the scenario is read
// once and whole, then checked by a silent run in its own engine context,
// and only then run for real.
//
// A live run (live_session.h) reports expectations like any run but exits 0
// whatever they say, since its input is whatever the hands did; only bad
// input, or no display, gives 2.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "player/listing.h"
#include "player/live/live_session.h"
#include "player/markdown_text.h"
#include "player/output/checked_io.h"
#include "player/output/output_paths.h"
#include "player/output/recorder.h"
#include "player/output/run_outputs.h"
#include "player/run/plugin_module.h"
#include "player/run/runner.h"
#include "player/scenario/scenario.h"
#include "player/scenario/scenario_error.h"

namespace {

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitWriteFailed = 3;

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
         "  1  an expectation failed; each failure is named (with --expect-trace: the trace\n"
         "     differs from the stored one, and the lines that differ are shown)\n"
         "  2  bad input: bad command line, unusable module, two modules offering a block of\n"
         "     one name, or a bad scenario (file, line and what was expected are shown;\n"
         "     nothing is run); an output (--write-trace, --report, --record) that is the\n"
         "     same file as an input or another output, or that cannot be made where it is\n"
         "     asked (a missing or read-only directory, a read-only file), or a stored trace\n"
         "     that is no regular file or is over the limit (checked before anything runs);\n"
         "     with --live, also no display (SDL_VIDEODRIVER=dummy runs without a window,\n"
         "     by choice)\n"
         "  3  an output (the trace, a listing, a recording, a stored trace, a report) could\n"
         "     not be written; the path and the system's reason are shown, and a file that\n"
         "     was there is left as it was\n"
         "\n"
         "Modules:\n"
         "  Every file before the scenario is a plug-in module (with --list, every file).\n"
         "  Their start-ups run in the order given and their blocks go into one context,\n"
         "  so a block's name is unique across them; a name that two modules offer is\n"
         "  bad input (2). A block of your own beside the twelve:\n"
         "    tqplayer libcontroller_blocks.so libmy_blocks.so my_scenario.yaml\n"
         "\n"
         "Examples:\n"
         "  tqplayer build/debug/libcontroller_blocks.so examples/key_event.yaml\n"
         "  tqplayer --list --block \"Key Event\" build/debug/libcontroller_blocks.so\n"
         "\n"
         "The scenario format: " +
         ScenarioFormatDocument();
}

// A file that starts as a shared library does. Only a regular file is
// looked into: reading a pipe would take what the scenario reader needs.
bool IsElfFile(const std::string& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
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
// a module and a scenario given the wrong way round, or one module given
// twice, get a message that says so rather than what dlopen or the YAML
// reader make of them. Empty when they look right. scenarioPath is empty
// with --list.
std::string CheckFileArguments(const std::vector<std::string>& modulePaths,
                               const std::string& scenarioPath) {
  std::error_code error;
  for (const std::string& modulePath : modulePaths) {
    if (fs::is_directory(modulePath, error)) {
      return "'" + modulePath + "' is a directory; MODULE is the plug-in's shared library file";
    }
  }
  if (!scenarioPath.empty() && fs::is_directory(scenarioPath, error)) {
    return "'" + scenarioPath + "' is a directory; SCENARIO is a scenario file (YAML)";
  }
  const std::string usage =
      scenarioPath.empty() ? " (tqplayer --list MODULE...)" : " (tqplayer MODULE... SCENARIO)";
  const bool scenarioIsModule = !scenarioPath.empty() && IsElfFile(scenarioPath);
  for (size_t i = 0; i < modulePaths.size(); ++i) {
    const std::string& modulePath = modulePaths[i];
    if (!HasScenarioExtension(modulePath) || IsElfFile(modulePath)) continue;
    if (modulePaths.size() == 1 && scenarioIsModule) {
      return "the arguments are swapped: the module comes first, then the scenario "
             "(tqplayer MODULE SCENARIO)";
    }
    const std::string where = i == 0                 ? "MODULE comes first"
                              : scenarioPath.empty() ? "--list takes modules only"
                                                     : "the scenario comes last";
    return "'" + modulePath + "' is a scenario, not a plug-in module; " + where + usage;
  }
  if (scenarioIsModule) {
    return "'" + scenarioPath + "' is a shared library, not a scenario file; the scenario comes " +
           "last" + usage;
  }
  for (size_t i = 0; i < modulePaths.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (fs::equivalent(modulePaths[i], modulePaths[j], error)) {
        return "the module '" + modulePaths[i] + "' is given twice" +
               (modulePaths[i] == modulePaths[j] ? "" : " (as '" + modulePaths[j] + "')");
      }
    }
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

// The modules as the report names them: the path, or the paths one after
// another.
std::string ModuleFact(const std::vector<std::string>& modulePaths) {
  std::string text;
  for (const std::string& path : modulePaths) text += (text.empty() ? "" : ", ") + path;
  return text;
}

int List(const std::vector<std::string>& modulePaths, bool json, const std::string& block) {
  const LoadedModules modules(modulePaths);
  PluginSession session(modules.List());
  if (!block.empty()) {
    std::string error;
    if (!PrintBlockReference(session, block, OutputTextWidth(STDOUT_FILENO), std::cout, error)) {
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

// The scenario file as it was read: read once and whole, so that nothing
// written later (a recording, a stored trace) can change what the run is
// made of, and a pipe serves as well as a file.
struct ScenarioSource {
  std::string path;
  size_t limitBytes = kDefaultScenarioLimitMb << 20;
  std::string text;
  Scenario scenario;
};

// False, with the error shown, for bad input.
// Bad input on standard error: one line per problem, JSON objects with --json.
void ShowError(const std::string& file, const ScenarioError& e, bool json) {
  std::cerr << (json ? FormatScenarioErrorJson(file, e) : FormatScenarioError(file, e)) << "\n";
}

bool Check(const ModuleList& modules, const std::string& scenarioPath, const Scenario& scenario,
           bool json);

// A scenario whose shape has problems is checked against the module all the
// same, so that its bad names come in the same run (a module that cannot be
// loaded leaves the reader's problems alone).
bool Read(ScenarioSource& source, const std::vector<std::string>& modulePaths, bool json) {
  try {
    source.text = ReadWholeFile(source.path, source.limitBytes, "the scenario file");
  } catch (const ReadError& e) {
    const std::string hint = e.TooLarge() ? " (--max-scenario-mb raises it)" : "";
    ShowError(source.path, ScenarioError(0, e.what() + hint), json);
    return false;
  }
  try {
    source.scenario = ReadScenarioKeepingProblems(source.text, source.path, source.limitBytes);
  } catch (const ScenarioError& e) {
    ShowError(source.path, e, json);
    return false;
  }
  if (source.scenario.problems.empty()) return true;
  try {
    Check(LoadedModules(modulePaths).List(), source.path, source.scenario, json);
  } catch (const ModuleError&) {
    ShowError(source.path, ScenarioError(source.scenario.problems), json);
  }
  return false;
}

// The check: a silent scripted run of the whole timeline.
bool Check(const ModuleList& modules, const std::string& scenarioPath, const Scenario& scenario,
           bool json) {
  try {
    TraceWriter silent(std::cout, TraceFormat::Silent);
    ScenarioRunner check(modules, scenario, silent);
    check.CollectProblems();
    check.Run();
    return true;
  } catch (const ScenarioError& e) {
    ShowError(scenarioPath, e, json);
    return false;
  }
}

// False, with the reason shown, when the stored trace cannot be read.
bool OpenOutputs(RunOutputs& outputs, const ScenarioSource& source) {
  std::string error;
  if (outputs.Open(source.limitBytes, error)) return true;
  std::cerr << "tqplayer: " << error << "\n";
  return false;
}

int RunScenario(const std::vector<std::string>& modulePaths, ScenarioSource& source, bool json,
                bool everyWrite, const RunOutputOptions& outputOptions) {
  if (!Read(source, modulePaths, json)) return kExitBadInput;
  const std::string& scenarioPath = source.path;
  const Scenario& scenario = source.scenario;
  RunOutputs outputs(outputOptions, std::cout);
  if (!OpenOutputs(outputs, source)) return kExitBadInput;
  const LoadedModules modules(modulePaths);
  if (!Check(modules.List(), scenarioPath, scenario, json)) return kExitBadInput;
  TraceWriter writer(outputs.Stream(), json ? TraceFormat::Json : TraceFormat::Text);
  writer.ShowEveryWrite(everyWrite);
  outputs.Attach(writer, {scenarioPath, ModuleFact(modulePaths), TQ_PROJECT_VERSION,
                          scenario.frameMs, false, ""});
  try {
    const RunOutcome outcome = ScenarioRunner(modules.List(), scenario, writer).Run();
    return outputs.Finish(outcome.failed > 0 ? kExitFailed : kExitPassed);
  } catch (const ScenarioError& e) {
    std::cout.flush();
    ShowError(scenarioPath, e, json);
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
  std::vector<std::string> hiddenInstances, hiddenEvents;
};

#if TQ_HAVE_SDL
int RunLive(const std::vector<std::string>& modulePaths, ScenarioSource& source, bool json,
            const LiveCommand& command, const RunOutputOptions& outputOptions) {
  if (!Read(source, modulePaths, json)) return kExitBadInput;
  const std::string& scenarioPath = source.path;
  const Scenario& scenario = source.scenario;
  RunOutputs outputs(outputOptions, std::cout);
  if (!OpenOutputs(outputs, source)) return kExitBadInput;
  const LoadedModules modules(modulePaths);
  if (!Check(modules.List(), scenarioPath, scenario, json)) return kExitBadInput;
  LiveOptions options;
  options.frames = command.frames;
  options.virtualJoysticks = command.virtualJoysticks;
  options.hiddenInstances = command.hiddenInstances;
  options.hiddenEvents = command.hiddenEvents;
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
  OutputFile file(command.record);
  std::unique_ptr<SessionRecorder> recorder;
  if (!command.record.empty()) {
    if (!file.Open()) {
      std::cerr << "tqplayer: " << file.Error() << "\n";
      return kExitWriteFailed;
    }
    recorder = std::make_unique<SessionRecorder>(file, scenario, source.text, options.frameMs);
    recorder->Begin(live.Window());
    live.SetRecorder(recorder.get());
  }
  TraceWriter writer(live.TraceStream(outputs.Stream()),
                     json ? TraceFormat::Json : TraceFormat::Text);
  outputs.Attach(writer, {scenarioPath, ModuleFact(modulePaths), TQ_PROJECT_VERSION,
                          options.frameMs, true, ""});
  writer.FlushEachLine(true);
  writer.ShowEveryWrite(command.everyWrite);
  int code = kExitPassed;
  try {
    ScenarioRunner(modules.List(), scenario, writer, &live).Run();
  } catch (const ScenarioError& e) {
    std::cout.flush();
    ShowError(scenarioPath, e, json);
    code = kExitBadInput;
  }
  // The recording of what ran, also when the run stopped on an error: it
  // replays to the same point.
  if (recorder) {
    recorder->Finish(live.FramesRun());
    if (!file.Commit()) {
      std::cerr << "tqplayer: the recording failed, and the session stopped: " << file.Error()
                << "\n";
      return kExitWriteFailed;
    }
  }
  return code == kExitPassed ? outputs.Finish(kExitPassed) : code;
}
#else
int RunLive(const std::vector<std::string>&, ScenarioSource&, bool, const LiveCommand&,
            const RunOutputOptions&) {
  std::cerr << "tqplayer: --live needs live devices, and this tqplayer was built without SDL2\n";
  return kExitBadInput;
}
#endif

// Every file the run reads and writes, checked before anything is loaded or
// read (output_paths.h): empty when the run may go on.
std::string CheckRunPaths(const CLI::App& app, const std::vector<std::string>& modulePaths,
                          const ScenarioSource& source) {
  std::vector<RunInput> inputs = {{"the scenario", source.path}};
  for (const std::string& modulePath : modulePaths) inputs.push_back({"the module", modulePath});
  const CLI::Option* expect = app.get_option("--expect-trace");
  if (expect->count() > 0) {
    const auto stored = expect->as<std::string>();
    if (std::string refused = CheckStoredTrace("--expect-trace", stored, source.limitBytes);
        !refused.empty()) {
      return refused;
    }
    inputs.push_back({"the stored trace", stored});
  }
  std::vector<RunOutput> outputs;
  for (const char* option : {"--write-trace", "--report", "--record"}) {
    const CLI::Option* given = app.get_option(option);
    if (given->count() > 0) outputs.push_back({option, given->as<std::string>()});
  }
  return CheckRunFiles(inputs, outputs);
}

int Main(int argc, char** argv) {
  CLI::App app{"tqplayer " TQ_PROJECT_VERSION
               ": lists plug-in modules, or runs a scenario against them"};
  app.set_version_flag("--version", "tqplayer " TQ_PROJECT_VERSION, "print the version and exit");
  app.footer(HelpFooter);
  bool list = false;
  bool json = false;
  std::string block;
  std::vector<std::string> files;  // the modules, then (without --list) the scenario
  std::vector<std::string> modulePaths;
  ScenarioSource source;
  std::string& scenarioPath = source.path;
  size_t limitMb = kDefaultScenarioLimitMb;
  app.add_flag("--list", list,
               "print each module's plug-in info and every declaration with its prototype");
  auto* blockOption = app.add_option(
      "--block", block, "with --list: print one block's reference (its declaration and rules)");
  app.add_flag("--json", json, "print JSON (one object for --list, JSON Lines for a trace)");
  LiveCommand live;
  app.add_flag("--all-writes", live.everyWrite,
               "show every write of an output parameter, not only those that change its value");
  app.add_flag("--live", live.on,
               "run on live devices in a window, until it closes, Ctrl+C, or --frames");
  auto* frames = app.add_option("--frames", live.frames, "with --live: stop after N frames")
                     ->check(CLI::Range(1, kMaxFrame));
  auto* record = app.add_option("--record", live.record,
                                "with --live: write the session as a scenario that replays it");
  auto* title = app.add_option("--title", live.title, "with --live: the window's title");
  auto* hideInstance =
      app.add_option(
             "--hide-instance", live.hiddenInstances,
             "with --live: leave an instance's lines out of the window's trace (the printed trace "
             "keeps them); may be given again")
          ->expected(1)
          ->allow_extra_args(false)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  auto* hideEvent = app.add_option("--hide-event", live.hiddenEvents,
                                   "with --live: leave an event kind's lines out of the window's "
                                   "trace (fired, activated, wrote, ...); may be given again")
                        ->expected(1)
                        ->allow_extra_args(false)
                        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                        ->check(CLI::IsMember(TraceEventKinds()));
  // Test mode: the timeline's joysticks drive SDL's virtual joysticks.
  auto* virtualJoysticks = app.add_flag("--virtual-joysticks", live.virtualJoysticks)->group("");
  RunOutputOptions outputs;
  outputs.AddTo(app);
  // One list takes every file; the last is the scenario unless --list. The
  // SCENARIO positional is there for the help alone: MODULE leaves it nothing.
  app.add_option("MODULE", files, "the plug-in modules (shared libraries), one or more")
      ->required()
      ->type_name("");
  app.add_option("SCENARIO", scenarioPath, "the scenario file to run (YAML), after the modules");
  app.add_option("--max-scenario-mb", limitMb,
                 "refuse scenario files larger than this many MiB (default " +
                     std::to_string(kDefaultScenarioLimitMb) + ")")
      ->check(CLI::Range(size_t{1}, size_t{1} << 20));
  try {
    app.parse(argc, argv);
    if (!list && files.size() < 2) throw CLI::RequiredError("SCENARIO (or --list)");
    if (!list) {
      scenarioPath = files.back();
      files.pop_back();
    }
    modulePaths = files;
    if (list && live.on) throw CLI::ValidationError("--list and --live do not go together");
    if (blockOption->count() > 0 && !list) throw CLI::ValidationError("--block goes with --list");
    if (blockOption->count() > 0 && json) {
      throw CLI::ValidationError("--block prints text; --list --json gives every block");
    }
    if (list && outputs.Any()) throw CLI::ValidationError("--list writes no trace");
    for (const CLI::Option* option :
         {frames, record, title, virtualJoysticks, hideInstance, hideEvent}) {
      if (option->count() > 0 && !live.on) {
        throw CLI::ValidationError(option->get_name() + " goes with --live only");
      }
    }
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : kExitBadInput;
  }
  if (const std::string wrong = CheckFileArguments(modulePaths, scenarioPath); !wrong.empty()) {
    std::cerr << "tqplayer: " << wrong << "\n";
    return kExitBadInput;
  }
  source.limitBytes = limitMb << 20;
  if (!list) {
    if (const std::string refused = CheckRunPaths(app, modulePaths, source); !refused.empty()) {
      std::cerr << "tqplayer: " << refused << "; nothing was run\n";
      return kExitBadInput;
    }
  }
  for (std::string& modulePath : modulePaths) modulePath = ModuleFilePath(modulePath);
  try {
    if (list) return List(modulePaths, json, block);
    return live.on ? RunLive(modulePaths, source, json, live, outputs)
                   : RunScenario(modulePaths, source, json, live.everyWrite, outputs);
  } catch (const ModuleError& e) {
    std::cerr << e.what() << "\n";
    return kExitBadInput;
  } catch (const std::exception& e) {
    // Never a silent success: anything unforeseen stops with its reason.
    std::cerr << "tqplayer: " << e.what() << "\n";
    return kExitBadInput;
  }
}

}  // namespace

// Every output of the player goes through the checked standard output: a
// write that failed anywhere is reported here, whatever the run said. An
// exception that no part of the run caught ends the program, with its text,
// as the runtime's terminate does.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  CheckedStandardOutput out;
  const int code = Main(argc, argv);
  if (!out.Finish()) {
    std::cerr << "tqplayer: " << out.Error() << "\n";
    return kExitWriteFailed;
  }
  return code;
}
