// tqplayer: the project's main program. It loads a plug-in module as an
// engine does, lists what it offers, or runs a scenario against it and
// prints the trace.
//
//   tqplayer --list [--json] MODULE
//   tqplayer [--json] MODULE SCENARIO
//
// Exit codes: 0 ran and every expectation held; 1 an expectation failed;
// 2 bad input (unusable module, bad scenario, bad command line). Bad input is
// always found before anything runs: the scenario is read, then checked by a
// silent run in its own engine context, and only then run for real.
#include <CLI/CLI.hpp>
#include <iostream>
#include <nlohmann/json.hpp>

#include "player/listing.h"
#include "player/plugin_module.h"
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

int RunScenario(const std::string& modulePath, const std::string& scenarioPath, bool json) {
  Scenario scenario;
  try {
    scenario = ReadScenarioFile(scenarioPath);
  } catch (const ScenarioError& e) {
    std::cerr << FormatScenarioError(scenarioPath, e) << "\n";
    return kExitBadInput;
  }
  PluginModule module(modulePath);
  try {
    TraceWriter silent(std::cout, TraceFormat::Silent);
    ScenarioRunner(module, scenario, silent).Run();
  } catch (const ScenarioError& e) {
    std::cerr << FormatScenarioError(scenarioPath, e) << "\n";
    return kExitBadInput;
  }
  TraceWriter writer(std::cout, json ? TraceFormat::Json : TraceFormat::Text);
  try {
    const RunOutcome outcome = ScenarioRunner(module, scenario, writer).Run();
    return outcome.failed > 0 ? kExitFailed : kExitPassed;
  } catch (const ScenarioError& e) {
    std::cout.flush();
    std::cerr << FormatScenarioError(scenarioPath, e) << "\n";
    return kExitBadInput;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"tqplayer: lists a plug-in module, or runs a scenario against it"};
  bool list = false;
  bool json = false;
  std::string modulePath, scenarioPath;
  app.add_flag("--list", list, "print the plug-in info and every declaration with its prototype");
  app.add_flag("--json", json, "print JSON (one object for --list, JSON Lines for a trace)");
  app.add_option("MODULE", modulePath, "the plug-in module (a shared library)")->required();
  app.add_option("SCENARIO", scenarioPath, "the scenario file to run (YAML)");
  try {
    app.parse(argc, argv);
    if (!list && scenarioPath.empty()) throw CLI::RequiredError("SCENARIO (or --list)");
    if (list && !scenarioPath.empty()) {
      throw CLI::ValidationError("--list takes the module only, not a scenario");
    }
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : kExitBadInput;
  }
  try {
    return list ? List(modulePath, json) : RunScenario(modulePath, scenarioPath, json);
  } catch (const ModuleError& e) {
    std::cerr << e.what() << "\n";
    return kExitBadInput;
  } catch (const std::exception& e) {
    // Never a silent success: anything unforeseen stops with its reason.
    std::cerr << "tqplayer: " << e.what() << "\n";
    return kExitBadInput;
  }
}
