// The timeline's clock, one of the two behind the player's one frame loop:
// frames 1 to run_frames, each as long as its entry says or frame_ms, and
// the window that the timeline last gave, from the frame whose entry gives it.
#include "player/run/frame_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Tick {
  bool runs;
  float ms;
  float windowLeft;
};

TEST(TimelineClock, FollowsTheScenariosFramesTimesAndWindows) {
  Scenario scenario;
  scenario.frameMs = 10;
  scenario.runFrames = 4;
  scenario.window = LuRect{0, 0, 640, 480};
  FrameStep second;
  second.first = 2;
  second.last = 3;
  second.ms = 25;
  second.window = LuRect{100, 0, 740, 480};
  scenario.frames = {second};
  TimelineClock clock(scenario);
  EXPECT_FLOAT_EQ(clock.Window().left, 0) << "the window before frame 1";

  // The entry covering each frame, as the runner finds it.
  const FrameStep* covering[] = {nullptr, (scenario.frames).data(), (scenario.frames).data(),
                                 nullptr, nullptr};
  const Tick expected[] = {
      {true, 10, 0}, {true, 25, 100}, {true, 25, 100}, {true, 10, 100}, {false, 0, 100}};
  for (int frame = 1; frame <= 5; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const Tick& want = expected[frame - 1];
    float ms = 0;
    EXPECT_EQ(clock.BeginFrame(frame, covering[frame - 1], ms), want.runs);
    if (!want.runs) continue;
    EXPECT_FLOAT_EQ(ms, want.ms);
    EXPECT_FLOAT_EQ(clock.Window().left, want.windowLeft);
  }
}

}  // namespace
