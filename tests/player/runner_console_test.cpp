// The runner takes the engine's console lines out after its host actions and
// after each frame: however many lines a run writes, the engine keeps none
// and drops none, and the trace has every one from the observer.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "player/output/trace.h"
#include "player/run/plugin_module.h"
#include "player/run/runner.h"
#include "player/scenario/scenario.h"

namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(RunnerConsole, TheEnginesConsoleStaysEmptyOverARunThatWritesEveryFrame) {
  constexpr int kFrames = 3000;  // the default bound of 1024 lines, thrice over
  const PluginModule module(TQ_PLUGIN_PATH);
  const Scenario scenario = ReadScenarioText(
      "objects: [Pad]\n"
      "instances: [{name: lost, block: Joystick Controller, owner: Pad, target: Pad}]\n"
      "run_frames: " +
          std::to_string(kFrames) +
          "\n"
          "frames:\n  - frame: 1\n    do: [activate: lost.On]\n",
      "lost_joystick.yaml");
  std::ostringstream trace;
  TraceWriter writer(trace, TraceFormat::Text);
  ScenarioRunner runner(module, scenario, writer);
  runner.Run();
  EXPECT_EQ(Count(trace.str(), "console \"Joystick not attached\""), static_cast<size_t>(kFrames));
  const TQContext& ctx = runner.Context();
  EXPECT_EQ(ctx.GetFrameNumber(), kFrames);
  EXPECT_TRUE(ctx.GetConsole().empty()) << ctx.GetConsole().size() << " lines kept";
  EXPECT_EQ(ctx.GetConsoleDropped(), 0u);
}

}  // namespace
