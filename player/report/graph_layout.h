// A layered drawing of a directed graph, for the report's composition: the
// instances as boxes, in columns by the links between them, left to right.
//
// The classic steps, each a small function of its own:
// 1. cycles are broken by turning the edges that close one (found by a depth
//    first search from each node in order) for the layering only;
// 2. each node goes to the column of its longest path from a node without
//    incoming edges, so every edge that is not turned points right;
// 3. within a column, nodes are ordered by the mean position of their
//    neighbours in the column before (sweeping right) and after (sweeping
//    left), a few times over, which removes most crossings;
// 4. columns are as wide as their widest node, nodes stacked in each column
//    and centred on the tallest one;
// 5. nodes without a link to another node (alone, or linked only to
//    themselves) take no column: they stand in rows beneath the columns,
//    left to right, a row as wide as the page allows (the columns' width, or
//    wrapWidth when that is more), so that a composition of many loose
//    instances is not one tall column.
// Cost: O((nodes + edges) * sweeps) plus the sorts; for the tens of instances
// of a composition, nothing.
#pragma once

#include <vector>

struct GraphEdge {
  int from = 0;
  int to = 0;
};

struct GraphBox {
  double width = 0;
  double height = 0;
};

struct GraphLayout {
  std::vector<int> column;       // by node; -1 for a loose node (step 5)
  std::vector<int> rank;         // order within its column, by node
  std::vector<double> x, y;      // top-left corner, by node
  double width = 0, height = 0;  // of the whole drawing, margins included
  double linkedHeight = 0;       // of the columns alone; the loose rows start beneath
};

struct GraphSpacing {
  double columnGap = 90;  // room for the links between columns
  double rowGap = 24;
  double margin = 16;
  double looseGap = 40;     // between loose nodes in a row
  double wrapWidth = 1320;  // the loose rows' width, at least
};

// Edges out of range or from a node to itself are ignored.
GraphLayout LayOutGraph(const std::vector<GraphBox>& boxes, const std::vector<GraphEdge>& edges,
                        const GraphSpacing& spacing = {});

// Step 2 alone (with step 1): the column of each node.
std::vector<int> LongestPathColumns(int nodes, const std::vector<GraphEdge>& edges);

// How many pairs of edges between adjacent columns cross, for a layout.
int CountCrossings(const GraphLayout& layout, const std::vector<GraphEdge>& edges);
