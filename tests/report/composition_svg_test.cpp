// The composition's drawing: every link's path, a link from a box to itself
// and one that runs back to a column before included, lies inside the
// drawing (its control points do, and so the curve), so no part of a link is
// cut off at the panel's edge.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "player/report/report_page.h"
#include "support/case_table.h"

namespace {

using nlohmann::json;

json Instance(const std::string& name) {
  return {{"name", name},          {"block", "Key Waiter"},  {"owner", ""},
          {"target", ""},          {"inputs", {"In"}},       {"outputs", {"Out"}},
          {"inputParameters", {}}, {"outputParameters", {}}, {"settings", {}}};
}

struct DrawingCase {
  const char* name;
  int instances;
  std::vector<std::pair<int, int>> links;  // from instance, to instance (Out -> In)
};

void PrintTo(const DrawingCase& c, std::ostream* os) { *os << c.name; }

const DrawingCase kDrawings[] = {
    {"SelfLoopAlone", 1, {{0, 0}}},
    {"SelfLoopBesideOthers", 3, {{0, 0}, {1, 1}, {2, 2}}},
    {"SelfLoopInTheLastColumn", 2, {{0, 1}, {1, 1}}},
    {"SelfLoopInTheFirstColumn", 2, {{0, 1}, {0, 0}}},
    {"BackLinkFromTheLastColumnToTheFirst", 3, {{0, 1}, {1, 2}, {2, 0}}},
};

double Attribute(const std::string& text, const std::string& name) {
  const std::smatch m = [&] {
    std::smatch found;
    std::regex_search(text, found, std::regex(name + "=\"([-0-9.]+)\""));
    return found;
  }();
  return m.empty() ? -1 : std::stod(m[1]);
}

class CompositionDrawing : public testing::TestWithParam<DrawingCase> {};

TEST_P(CompositionDrawing, EveryLinkLiesInsideTheDrawing) {
  const DrawingCase& c = GetParam();
  json composition = {
      {"instances", json::array()}, {"links", json::array()}, {"parameterLinks", json::array()}};
  for (int i = 0; i < c.instances; ++i) {
    composition["instances"].push_back(Instance(std::string(1, char('a' + i))));
  }
  for (const auto& [from, to] : c.links) {
    composition["links"].push_back({{"from", {from, 0}}, {"to", {to, 0}}});
  }
  const std::string svg = CompositionSvg(composition);
  const double width = Attribute(svg, "width"), height = Attribute(svg, "height");
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  // Each group's offset, then each path's points, offset by the group it is in.
  const std::regex part(
      "<g class=\"instance\"[^>]*translate\\(([-0-9.]+),([-0-9.]+)\\)|</g>|"
      "<path class=\"link pin\"[^>]* d=\"([^\"]+)\"");
  double dx = 0, dy = 0;
  size_t paths = 0;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), part); it != std::sregex_iterator();
       ++it) {
    const std::smatch& m = *it;
    if (m[1].matched) {
      dx = std::stod(m[1]);
      dy = std::stod(m[2]);
    } else if (m[0] == "</g>") {
      dx = dy = 0;
    } else {
      ++paths;
      const std::string d = m[3];
      const std::regex point("([-0-9.]+),([-0-9.]+)");
      for (auto p = std::sregex_iterator(d.begin(), d.end(), point); p != std::sregex_iterator();
           ++p) {
        const double x = std::stod((*p)[1]) + dx, y = std::stod((*p)[2]) + dy;
        EXPECT_GE(x, 0) << d;
        EXPECT_LE(x, width) << d;
        EXPECT_GE(y, 0) << d;
        EXPECT_LE(y, height) << d;
      }
    }
  }
  EXPECT_EQ(paths, c.links.size());
}

INSTANTIATE_TEST_SUITE_P(Links, CompositionDrawing, testing::ValuesIn(kDrawings), CaseName());

}  // namespace
