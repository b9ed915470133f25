// The live window's layout, as a pure function of the window's size: every
// key that the live keyboard can give has its place, nothing overlaps, and
// everything stays inside the window at the sizes that scenarios ask for.
// The frame rate is checked by its table. What the picture shows in a real
// window is checked by a screenshot in tests/live/live_player_test.cpp.
#if TQ_HAVE_SDL

#include "devices/sdl/sdl_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/sdl/sdl_keys.h"

namespace {

struct Named {
  std::string name;
  TQViewRect rect;
};

// Every box of the picture that must stand alone.
std::vector<Named> Boxes(const TQLiveLayout& l) {
  std::vector<Named> boxes = {{"status", l.status}, {"focus", l.focus}, {"trace", l.trace}};
  for (size_t code = 0; code < l.keys.size(); ++code) {
    if (!l.keys[code].Empty()) boxes.push_back({"key " + std::to_string(code), l.keys[code]});
  }
  for (int b = 0; b < 3; ++b) boxes.push_back({"button " + std::to_string(b), l.buttons[b]});
  boxes.push_back({"wheel", l.wheel});
  for (int s = 0; s < TQ_VIEW_JOYSTICKS; ++s) {
    const TQJoystickView& j = l.joysticks[s];
    const std::string stick = "joystick " + std::to_string(s) + " ";
    boxes.push_back({stick + "label", j.label});
    boxes.push_back({stick + "hat", j.hat});
    for (int a = 0; a < TQ_VIEW_AXES; ++a)
      boxes.push_back({stick + "axis " + std::to_string(a), j.axes[a]});
    for (int b = 0; b < 32; ++b)
      boxes.push_back({stick + "button " + std::to_string(b), j.buttons[b]});
  }
  return boxes;
}

class LiveViewLayout : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(LiveViewLayout, EveryLiveKeyHasAPlace) {
  const auto [width, height] = GetParam();
  const TQLiveLayout layout = TQLiveViewLayout(width, height);
  for (const TQSdlKeyBinding& binding : TQSdlKeyTable()) {
    EXPECT_FALSE(layout.keys[binding.key].Empty()) << "no place for key code " << binding.key;
  }
}

TEST_P(LiveViewLayout, BoxesStayInsideAndApart) {
  const auto [width, height] = GetParam();
  const TQLiveLayout layout = TQLiveViewLayout(width, height);
  const std::vector<Named> boxes = Boxes(layout);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const TQViewRect& r = boxes[i].rect;
    ASSERT_FALSE(r.Empty()) << boxes[i].name;
    EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= width && r.y + r.h <= height)
        << boxes[i].name << " at " << r.x << "," << r.y << " " << r.w << "x" << r.h
        << " leaves the window " << width << "x" << height;
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      EXPECT_FALSE(r.Overlaps(boxes[j].rect)) << boxes[i].name << " overlaps " << boxes[j].name;
    }
  }
  EXPECT_GE(layout.traceLines, 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LiveViewLayout,
                         ::testing::Values(std::pair{640, 480}, std::pair{400, 300},
                                           std::pair{1280, 720}, std::pair{320, 480}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

TEST(LiveFrameRate, IsFramesPerSecondOverTheLastFrames) {
  TQFrameRate rate;
  EXPECT_EQ(rate.Hz(), 0) << "before any frame";
  rate.Add(20);
  EXPECT_FLOAT_EQ(rate.Hz(), 50);
  rate.Add(30);
  EXPECT_FLOAT_EQ(rate.Hz(), 40) << "two frames in 50 ms";
  rate.Add(0);
  rate.Add(-5);
  EXPECT_FLOAT_EQ(rate.Hz(), 40) << "frames without a length are not counted";
  for (int i = 0; i < 100; ++i) rate.Add(10);
  EXPECT_FLOAT_EQ(rate.Hz(), 100) << "old frames drop out";
}

}  // namespace

#endif  // TQ_HAVE_SDL
