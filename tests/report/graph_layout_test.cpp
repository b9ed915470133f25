// The composition's layered layout: columns by longest path, cycles that
// still lay out, orderings that undo crossings, boxes that never overlap.
#include "player/report/graph_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(GraphLayout, ColumnIsTheLongestPathFromASource) {
  // 0 -> 1 -> 2, and 0 -> 2 directly: 2 still goes after 1.
  EXPECT_EQ(LongestPathColumns(4, {{0, 1}, {1, 2}, {0, 2}}), (std::vector<int>{0, 1, 2, 0}));
}

TEST(GraphLayout, CycleIsBrokenNotLoopedForever) {
  // 0 -> 1 -> 2 -> 0: the edge that closes the cycle is turned for the layering.
  EXPECT_EQ(LongestPathColumns(3, {{0, 1}, {1, 2}, {2, 0}}), (std::vector<int>{0, 1, 2}));
  // A link from an output to its own instance's input is no column step.
  EXPECT_EQ(LongestPathColumns(2, {{0, 0}, {0, 1}, {5, 1}}), (std::vector<int>{0, 1}));
}

TEST(GraphLayout, OrderingUndoesACrossing) {
  // 0 -> 3 and 1 -> 2: in creation order the two links cross.
  const std::vector<GraphEdge> edges = {{0, 3}, {1, 2}};
  const GraphLayout layout = LayOutGraph(std::vector<GraphBox>(4, {100, 40}), edges);
  EXPECT_EQ(layout.column, (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(CountCrossings(layout, edges), 0);
}

TEST(GraphLayout, BoxesOfAColumnAreStackedAndColumnsApart) {
  const std::vector<GraphBox> boxes = {{120, 50}, {80, 30}, {200, 60}, {90, 20}};
  const GraphSpacing spacing;
  const GraphLayout layout = LayOutGraph(boxes, {{0, 2}, {1, 2}, {2, 3}}, spacing);
  // Columns: {0, 1}, {2}, {3}; the second starts after the widest of the first.
  EXPECT_DOUBLE_EQ(layout.x[2], spacing.margin + 120 + spacing.columnGap);
  EXPECT_DOUBLE_EQ(layout.x[3], layout.x[2] + 200 + spacing.columnGap);
  const int upper = layout.rank[0] < layout.rank[1] ? 0 : 1;
  const int lower = 1 - upper;
  EXPECT_GE(layout.y[size_t(lower)], layout.y[size_t(upper)] + boxes[size_t(upper)].height);
  EXPECT_DOUBLE_EQ(layout.width, layout.x[3] + 90 + spacing.margin);
  EXPECT_DOUBLE_EQ(layout.height, 50 + 30 + spacing.rowGap + 2 * spacing.margin);
}

TEST(GraphLayout, NoNodesGiveAnEmptyDrawing) {
  const GraphLayout layout = LayOutGraph({}, {});
  EXPECT_TRUE(layout.x.empty());
  EXPECT_GT(layout.width, 0);
}

}  // namespace

namespace {

TEST(GraphLayout, LooseNodesStandInRowsBeneathTheColumns) {
  // 0 -> 1 are linked; 2, 3 and 4 are not (4 only to itself).
  const std::vector<GraphBox> boxes = {{100, 40}, {100, 40}, {300, 50}, {300, 60}, {300, 30}};
  GraphSpacing spacing;
  spacing.wrapWidth = 700;
  const GraphLayout layout = LayOutGraph(boxes, {{0, 1}, {4, 4}}, spacing);
  EXPECT_EQ(layout.column, (std::vector<int>{0, 1, -1, -1, -1}));
  EXPECT_DOUBLE_EQ(layout.linkedHeight, 40 + 2 * spacing.margin);
  // Two of 300 fit in 700 with the margins and the gap; the third wraps.
  EXPECT_DOUBLE_EQ(layout.y[2], layout.linkedHeight);
  EXPECT_DOUBLE_EQ(layout.y[3], layout.linkedHeight);
  EXPECT_DOUBLE_EQ(layout.x[2], spacing.margin);
  EXPECT_DOUBLE_EQ(layout.x[3], spacing.margin + 300 + spacing.looseGap);
  EXPECT_DOUBLE_EQ(layout.x[4], spacing.margin);
  EXPECT_DOUBLE_EQ(layout.y[4], layout.linkedHeight + 60 + spacing.rowGap);
  EXPECT_DOUBLE_EQ(layout.height, layout.y[4] + 30 + spacing.margin);
  EXPECT_DOUBLE_EQ(layout.width, layout.x[3] + 300 + spacing.margin);
}

TEST(GraphLayout, OnlyLooseNodesStartAtTheTop) {
  const GraphSpacing spacing;
  const GraphLayout layout = LayOutGraph({{100, 40}, {100, 40}}, {}, spacing);
  EXPECT_DOUBLE_EQ(layout.linkedHeight, 0);
  EXPECT_DOUBLE_EQ(layout.y[0], spacing.margin);
  EXPECT_DOUBLE_EQ(layout.y[1], spacing.margin) << "side by side, not one column";
  EXPECT_DOUBLE_EQ(layout.x[1], spacing.margin + 100 + spacing.looseGap);
}

}  // namespace
