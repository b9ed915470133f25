// The live window's key caps: each key by its engine name, short where the
// full name does not fit, and its code where there is room; and the trace
// panel's toggles, which fit their rows and are found where they are drawn.
#if TQ_HAVE_SDL

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/sdl/sdl_view.h"
#include "engine/key_codes.h"
#include "support/case_table.h"

namespace {

struct CapCase {
  const char* name;
  uint32_t code;
  int columns, lines;
  std::vector<std::string> label;
};

void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

const CapCase kCaps[] = {
    {"LetterAndCodeOnTwoLines", KEY_A, 4, 2, {"A", "1E"}},
    {"ShortNameCutToANarrowCap", KEY_LEFT_SHIFT, 4, 2, {"Shif", "2A"}},
    {"ShortNameWhereItFits", KEY_LEFT_SHIFT, 5, 2, {"Shift", "2A"}},
    {"FullNameOnAWideCap", KEY_LEFT_SHIFT, 9, 2, {"LeftShift", "2A"}},
    {"KeypadDigit", KEY_NUMPAD_8, 4, 2, {"8", "48"}},
    {"KeypadSign", KEY_NUMPAD_STAR, 4, 2, {"*", "37"}},
    {"PunctuationByItsSign", KEY_SEMICOLON, 4, 2, {";", "27"}},
    {"ExtendedKeyCode", KEY_PAGE_UP, 4, 2, {"PgUp", "C9"}},
    {"OneLineWithRoomForBoth", KEY_SPACE, 30, 1, {"Space 39"}},
    {"OneLineWithoutRoomForTheCode", KEY_ESCAPE, 4, 1, {"Esc"}},
    {"ACodeWithoutAName", 0x54, 4, 2, {"54"}},
};

class KeyCap : public testing::TestWithParam<CapCase> {};

TEST_P(KeyCap, IsLabelledByName) {
  const CapCase& c = GetParam();
  EXPECT_EQ(TQKeyCapLabel(c.code, c.columns, c.lines), c.label);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyCap, testing::ValuesIn(kCaps), CaseName());

TEST(KeyCap, EveryKeyOfTheWindowHasALabelThatFits) {
  // The design's caps hold four characters of the key font on two lines.
  const TQLiveLayout layout = TQLiveViewLayout(640, 480);
  for (uint32_t code = 0; code < 256; ++code) {
    if (layout.keys[code].Empty()) continue;
    const std::vector<std::string> label = TQKeyCapLabel(code, 4, 2);
    ASSERT_FALSE(label.empty()) << code;
    for (const std::string& line : label) EXPECT_LE(line.size(), 4u) << code << " " << line;
  }
}

TEST(TraceToggles, FitTheirRowsAndAreFoundWhereTheyAre) {
  const TQLiveLayout layout = TQLiveViewLayout(640, 480);
  const std::vector<std::string> events = {"activated", "fired", "wrote"};
  const std::vector<std::string> instances = {"a", "stick"};
  const std::vector<TQTraceToggle> toggles = TQTraceToggles(layout, events, instances);
  ASSERT_EQ(toggles.size(), 5u);
  for (size_t i = 0; i < toggles.size(); ++i) {
    const TQTraceToggle& t = toggles[i];
    const TQViewRect& row = layout.traceToggles[t.instance ? 1 : 0];
    EXPECT_GE(t.rect.x, row.x);
    EXPECT_LE(t.rect.x + t.rect.w, row.x + row.w);
    EXPECT_EQ(t.rect.y, row.y);
    EXPECT_FALSE(t.rect.Overlaps(layout.traceText)) << "toggles stand above the lines";
    EXPECT_EQ(TQTraceToggleAt(toggles, t.rect.x + t.rect.w / 2, t.rect.y + t.rect.h / 2),
              static_cast<int>(i));
    if (i > 0 && toggles[i - 1].instance == t.instance) {
      EXPECT_FALSE(t.rect.Overlaps(toggles[i - 1].rect));
    }
  }
  EXPECT_EQ(toggles[3].name, "a");
  EXPECT_TRUE(toggles[3].instance);
  EXPECT_EQ(TQTraceToggleAt(toggles, layout.traceText.x + 5, layout.traceText.y + 5), -1);
  // Far more instances than fit: the row takes what fits, and no more.
  const std::vector<std::string> many(200, "instance");
  for (const TQTraceToggle& t : TQTraceToggles(layout, events, many)) {
    EXPECT_LE(t.rect.x + t.rect.w, layout.traceToggles[1].x + layout.traceToggles[1].w);
  }
}

TEST(TraceToggles, ALineIsFoundByItsRow) {
  const TQLiveLayout layout = TQLiveViewLayout(640, 480);
  const int x = layout.traceText.x + 10;
  const int second = layout.traceText.y + layout.traceLineHeight + 2;
  EXPECT_EQ(TQTraceLineAt(layout, 5, x, second), 1);
  EXPECT_EQ(TQTraceLineAt(layout, 1, x, second), -1) << "only one line drawn";
  EXPECT_EQ(TQTraceLineAt(layout, 5, x, layout.traceToggles[0].y), -1);
}

}  // namespace

#endif  // TQ_HAVE_SDL
