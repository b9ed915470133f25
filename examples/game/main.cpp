// tqgame: the blocks in a 3D scene. Irrlicht draws a ship on a ground; the
// composition of game.yaml (the player's scenario format) turns the
// keyboard, the mouse and the joysticks into the ship's moves, the camera,
// a chat line, a colour and a jump. docs/game.md has the whole picture.
//
//   tqgame [SCENARIO]                      play; Escape or closing the window ends it
//   tqgame --timeline FILE --screenshot shot.png [SCENARIO]
//                                          replay FILE's device timeline instead
//                                          of the window's events, then write the picture
//
// Exit codes as the player's: 0 done (every expectation of a timeline held),
// 1 an expectation failed, 2 bad input or no window, 3 the screenshot could
// not be written.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "examples/game/game_loop.h"
#include "player/output/trace.h"
#include "player/run/plugin_module.h"
#include "player/run/runner.h"
#include "player/scenario/scenario.h"
#include "player/scenario/scenario_error.h"

namespace {

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitWriteFailed = 3;

struct Command {
  std::string module = TQ_GAME_MODULE;
  std::string scenario = TQ_GAME_SCENARIO;
  std::string timeline;
  bool trace = false;
  GameOptions game;
};

// Runs work that reads or checks path; false, with every problem shown,
// when it finds bad input.
template <typename Work>
bool Reported(const std::string& path, Work&& work) {
  try {
    work();
    return true;
  } catch (const ScenarioError& e) {
    std::cerr << FormatScenarioError(path, e) << "\n";
    return false;
  }
}

bool Read(const std::string& path, Scenario& out) {
  return Reported(path, [&] { out = ReadScenarioFile(path); });
}

// The check, as the player makes it: a silent scripted run of the whole
// timeline that reports every bad name before anything is shown.
bool Check(const PluginModule& module, const std::string& path, const Scenario& scenario) {
  return Reported(path, [&] {
    TraceWriter silent(std::cout, TraceFormat::Silent);
    ScenarioRunner check(module, scenario, silent);
    check.CollectProblems();
    check.Run();
  });
}

// The timeline's frames after the game's own (which start the blocks): it
// must begin after them.
bool AddTimeline(Scenario& game, const Scenario& timeline, const std::string& path) {
  const int gameLast = game.frames.empty() ? 0 : game.frames.back().last;
  if (!timeline.frames.empty() && timeline.frames.front().first <= gameLast) {
    std::cerr << path << ":" << timeline.frames.front().line << ": the timeline starts at frame "
              << timeline.frames.front().first << ", but the game's own frames run to frame "
              << gameLast << ": start it at frame " << gameLast + 1 << " or later\n";
    return false;
  }
  game.frames.insert(game.frames.end(), timeline.frames.begin(), timeline.frames.end());
  game.runFrames = std::max(game.runFrames, timeline.runFrames);
  if (timeline.frameMsGiven) {
    game.frameMs = timeline.frameMs;
    game.frameMsGiven = true;
  }
  return true;
}

void PrintFigures(const GameLoop& loop) {
  const GameFigures& f = loop.Figures();
  const GameWorld& world = loop.World();
  std::printf("tqgame: %d frames in %.2f s: %.1f frames per second\n", f.frames, f.seconds,
              f.seconds > 0 ? f.frames / f.seconds : 0.0);
  std::printf(
      "tqgame: our frame %.1f us (at most %.1f us) beside the render's %.2f ms; the "
      "player's trace observer %.1f us more\n",
      f.engineUs, f.engineMaxUs, f.renderMs, f.observerUs);
  std::printf(
      "tqgame: allocations in our frames after warm-up: %llu in %d frames (%d frames "
      "allocating); the player's trace observer: %llu\n",
      static_cast<unsigned long long>(f.allocations), f.countedFrames, f.framesAllocating,
      static_cast<unsigned long long>(f.observerAllocations));
  const ShipState& ship = world.Ship();
  const CameraState& camera = world.Camera();
  std::printf("tqgame: ship at %.3f, %.3f, %.3f, %s, %d jumps; on the screen at ", ship.x, ship.y,
              ship.z, GameWorld::ColourName(ship.colour), ship.jumps);
  if (f.shipVisible) {
    std::printf("%d, %d\n", f.shipX, f.shipY);
  } else {
    std::printf("none\n");
  }
  std::printf("tqgame: camera yaw %.2f, pitch %.2f, distance %.2f\n", camera.yaw, camera.pitch,
              camera.distance);
  std::printf("tqgame: chat \"%s\"%s\n", world.ChatText().c_str(),
              world.ChatOpen() ? " (open)" : "");
}

int Play(const Command& command) {
  Scenario scenario;
  if (!Read(command.scenario, scenario)) return kExitBadInput;
  PluginModule module(command.module);
  if (!Check(module, command.scenario, scenario)) return kExitBadInput;
  if (!command.timeline.empty()) {
    Scenario timeline;
    if (!Read(command.timeline, timeline)) return kExitBadInput;
    if (!AddTimeline(scenario, timeline, command.timeline)) return kExitBadInput;
    // The timeline's names are the game's: checked against its composition.
    if (!Check(module, command.timeline, scenario)) return kExitBadInput;
  }
  GameOptions options = command.game;
  options.scripted = !command.timeline.empty();
  if (scenario.frameMsGiven && !options.scripted) options.frameMs = scenario.frameMs;
  GameLoop loop(scenario, options);
  std::string error;
  if (!loop.Open(error)) {
    std::cerr << "tqgame: " << error << "\n";
    return kExitBadInput;
  }
  TraceWriter writer(std::cout, command.trace ? TraceFormat::Text : TraceFormat::Silent);
  RunOutcome outcome;
  const bool ran = Reported(command.scenario, [&] {
    ScenarioRunner runner(module, scenario, writer, &loop);
    loop.Attach(runner);
    outcome = runner.Run();
  });
  if (!ran) return kExitBadInput;
  if (!loop.Problem().empty()) {
    std::cerr << "tqgame: " << command.scenario << ": " << loop.Problem() << "\n";
    return kExitBadInput;
  }
  PrintFigures(loop);
  if (!options.screenshot.empty()) {
    if (!loop.Figures().screenshotWritten) {
      std::cerr << "tqgame: the screenshot could not be written to '" << options.screenshot
                << "'\n";
      return kExitWriteFailed;
    }
    std::printf("tqgame: screenshot %s\n", options.screenshot.c_str());
  }
  return outcome.failed > 0 ? kExitFailed : kExitPassed;
}

int Main(int argc, char** argv) {
  Command command;
  CLI::App app{"The controller blocks in a 3D scene (Irrlicht)", "tqgame"};
  app.add_option("scenario", command.scenario, "the game's composition (default: game.yaml)");
  app.add_option("--module", command.module, "the plug-in module");
  app.add_option("--timeline", command.timeline,
                 "replay this scenario's device timeline instead of the window's events");
  app.add_option("--frames", command.game.frames,
                 "frames to run (default: until Escape; with --timeline, its run_frames)")
      ->check(CLI::Range(1, kMaxFrame));
  app.add_option("--screenshot", command.game.screenshot,
                 "write the last frame's picture to this file (.png, .bmp, .ppm)");
  app.add_option("--warm-up", command.game.warmUpFrames, "frames left out of the allocation count")
      ->check(CLI::Range(0, kMaxFrame));
  app.add_option("--title", command.game.title, "the window's title");
  app.add_flag("--trace", command.trace, "print the run's trace, as tqplayer does");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kExitPassed : kExitBadInput;
  }
  try {
    return Play(command);
  } catch (const ModuleError& e) {
    std::cerr << "tqgame: " << e.what() << "\n";
    return kExitBadInput;
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "tqgame: " << e.what() << "\n";
    return kExitBadInput;
  }
}
