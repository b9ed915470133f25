// The layered drawing (see graph_layout.h).
#include "player/report/graph_layout.h"

#include <algorithm>
#include <numeric>

namespace {

// An edge counts only when both ends are node numbers and differ. The ends are used as vector
// indices, so this test comes before any such use, and a self-loop could never be given two
// columns.
bool Usable(const GraphEdge& e, int nodes) {
  return e.from >= 0 && e.to >= 0 && e.from < nodes && e.to < nodes && e.from != e.to;
}

// Step 1: the edges, with those that close a cycle turned round.
std::vector<GraphEdge> Acyclic(int nodes, const std::vector<GraphEdge>& edges) {
  // Edge indices rather than target nodes, so that the walk can turn round the matching edge in
  // result, which keeps the order and length of edges.
  std::vector<std::vector<int>> out(static_cast<size_t>(nodes));
  for (size_t i = 0; i < edges.size(); ++i) {
    if (Usable(edges[i], nodes)) out[static_cast<size_t>(edges[i].from)].push_back(int(i));
  }
  enum State { kNew, kOnPath, kDone };
  std::vector<State> state(static_cast<size_t>(nodes), kNew);
  std::vector<GraphEdge> result = edges;
  // An explicit stack of (node, next edge to follow), so a long chain cannot
  // exhaust the call stack.
  std::vector<std::pair<int, size_t>> stack;
  for (int start = 0; start < nodes; ++start) {
    if (state[static_cast<size_t>(start)] != kNew) continue;
    stack.emplace_back(start, 0);
    state[static_cast<size_t>(start)] = kOnPath;
    while (!stack.empty()) {
      // Both names refer into the stack, so neither may be used after emplace_back, which can move
      // its elements. That is why next is advanced before the push.
      auto& [node, next] = stack.back();
      const std::vector<int>& links = out[static_cast<size_t>(node)];
      if (next == links.size()) {
        state[static_cast<size_t>(node)] = kDone;
        stack.pop_back();
        continue;
      }
      GraphEdge& e = result[static_cast<size_t>(links[next++])];
      const State to = state[static_cast<size_t>(e.to)];
      // A target still on the path closes a cycle. With 0->1, 1->2, 2->0 the walk from 0 reaches 2
      // while 0 is on the path, so the last edge becomes 0->2. A finished target closes none, and
      // its edge stays.
      if (to == kOnPath) {
        std::swap(e.from, e.to);
      } else if (to == kNew) {
        state[static_cast<size_t>(e.to)] = kOnPath;
        stack.emplace_back(e.to, 0);
      }
    }
  }
  return result;
}

// Step 3: one sweep, ordering each column by its neighbours in the column
// before it (forward) or after it (backward).
void Sweep(GraphLayout& layout, const std::vector<std::vector<int>>& columns,
           const std::vector<GraphEdge>& edges, bool forward) {
  const int count = static_cast<int>(columns.size());
  // A working copy: the new order leaves this function only through layout.rank, and the caller
  // has to sort its own columns to match.
  std::vector<std::vector<int>> members = columns;
  for (int step = 1; step < count; ++step) {
    const int c = forward ? step : count - 1 - step;
    const int neighbour = forward ? c - 1 : c + 1;
    std::vector<double> sum(layout.column.size(), 0), seen(layout.column.size(), 0);
    for (const GraphEdge& e : edges) {
      const int a = layout.column[static_cast<size_t>(e.from)];
      const int b = layout.column[static_cast<size_t>(e.to)];
      // Both directions are tested because these are the edges as given, and one that closed a
      // cycle runs from a later column to an earlier one. An edge spanning several columns has no
      // say in the order.
      if (a == c && b == neighbour) {
        sum[static_cast<size_t>(e.from)] += layout.rank[static_cast<size_t>(e.to)];
        seen[static_cast<size_t>(e.from)] += 1;
      } else if (b == c && a == neighbour) {
        sum[static_cast<size_t>(e.to)] += layout.rank[static_cast<size_t>(e.from)];
        seen[static_cast<size_t>(e.to)] += 1;
      }
    }
    std::vector<int>& column = members[static_cast<size_t>(c)];
    std::vector<double> key(layout.column.size());
    for (int n : column) {
      const auto i = static_cast<size_t>(n);
      // The key is the mean rank of the neighbours: linked to ranks 0 and 3, a node gets 1.5.
      key[i] = seen[i] > 0 ? sum[i] / seen[i] : layout.rank[i];  // unlinked: stays put
    }
    std::stable_sort(column.begin(), column.end(),
                     [&](int a, int b) { return key[size_t(a)] < key[size_t(b)]; });
    // Ranks are stored at once, since the next step orders its column by these.
    for (size_t r = 0; r < column.size(); ++r) layout.rank[size_t(column[r])] = int(r);
  }
}

}  // namespace

// Puts each node one column after its furthest predecessor. For 0->1, 1->2, 0->2, node 2 first
// gets column 1 from node 0, then 2 from node 1.
std::vector<int> LongestPathColumns(int nodes, const std::vector<GraphEdge>& edges) {
  const std::vector<GraphEdge> dag = Acyclic(nodes, edges);
  std::vector<std::vector<int>> out(static_cast<size_t>(nodes));
  std::vector<int> incoming(static_cast<size_t>(nodes), 0);
  for (const GraphEdge& e : dag) {
    // Acyclic copies unusable edges through unchanged, so they are filtered again here.
    if (!Usable(e, nodes)) continue;
    out[static_cast<size_t>(e.from)].push_back(e.to);
    ++incoming[static_cast<size_t>(e.to)];
  }
  // In topological order (Kahn), each node pushes its column to its targets.
  std::vector<int> column(static_cast<size_t>(nodes), 0), ready;
  for (int n = 0; n < nodes; ++n) {
    if (incoming[static_cast<size_t>(n)] == 0) ready.push_back(n);
  }
  // ready is a queue that grows while it is read. A node enters once its last incoming edge is
  // handled, so its column is final by then. Duplicate edges are counted in both lists and cancel
  // out.
  for (size_t i = 0; i < ready.size(); ++i) {
    const int n = ready[i];
    for (int to : out[static_cast<size_t>(n)]) {
      column[size_t(to)] = std::max(column[size_t(to)], column[size_t(n)] + 1);
      if (--incoming[size_t(to)] == 0) ready.push_back(to);
    }
  }
  return column;
}

GraphLayout LayOutGraph(const std::vector<GraphBox>& boxes, const std::vector<GraphEdge>& edges,
                        const GraphSpacing& spacing) {
  const int nodes = static_cast<int>(boxes.size());
  GraphLayout layout;
  layout.column = LongestPathColumns(nodes, edges);
  std::vector<bool> linked(size_t(nodes), false);
  for (const GraphEdge& e : edges) {
    if (Usable(e, nodes)) linked[size_t(e.from)] = linked[size_t(e.to)] = true;
  }
  // Column -1 marks a node without a usable edge; it would otherwise stand in column 0. Such nodes
  // skip the sweeps and are placed in rows at the end.
  for (int n = 0; n < nodes; ++n) {
    if (!linked[size_t(n)]) layout.column[size_t(n)] = -1;
  }
  // When every node is loose the maximum is -1, which gives 0 columns. An empty graph is handled
  // apart, as there is no element to read.
  const int columns =
      nodes == 0 ? 0 : *std::max_element(layout.column.begin(), layout.column.end()) + 1;
  std::vector<std::vector<int>> members(static_cast<size_t>(columns));
  layout.rank.assign(static_cast<size_t>(nodes), 0);
  for (int n = 0; n < nodes; ++n) {
    if (layout.column[size_t(n)] < 0) continue;
    std::vector<int>& column = members[size_t(layout.column[size_t(n)])];
    layout.rank[size_t(n)] = static_cast<int>(column.size());
    column.push_back(n);
  }
  std::vector<GraphEdge> usable;
  for (const GraphEdge& e : edges) {
    if (Usable(e, nodes)) usable.push_back(e);
  }
  for (int pass = 0; pass < 4; ++pass) {
    Sweep(layout, members, usable, true);
    // Sweep changed only the ranks, so the lists are brought back in line before the next one,
    // whose ties keep list order. Ranks within a column are distinct, so a plain sort is enough.
    for (auto& column : members) {
      std::sort(column.begin(), column.end(),
                [&](int a, int b) { return layout.rank[size_t(a)] < layout.rank[size_t(b)]; });
    }
    Sweep(layout, members, usable, false);
    for (auto& column : members) {
      std::sort(column.begin(), column.end(),
                [&](int a, int b) { return layout.rank[size_t(a)] < layout.rank[size_t(b)]; });
    }
  }
  // Step 4: coordinates.
  layout.x.assign(size_t(nodes), 0);
  layout.y.assign(size_t(nodes), 0);
  std::vector<double> columnHeight(size_t(columns), 0);
  double x = spacing.margin, tallest = 0;
  for (int c = 0; c < columns; ++c) {
    double width = 0, y = 0;
    for (int n : members[size_t(c)]) {
      width = std::max(width, boxes[size_t(n)].width);
      layout.y[size_t(n)] = y;
      y += boxes[size_t(n)].height + spacing.rowGap;
    }
    // Takes off the gap added after the last box. No column is empty: a node in column c > 0 has a
    // predecessor in column c - 1.
    columnHeight[size_t(c)] = y - spacing.rowGap;
    tallest = std::max(tallest, columnHeight[size_t(c)]);
    for (int n : members[size_t(c)]) layout.x[size_t(n)] = x;
    x += width + spacing.columnGap;
  }
  // Centres each column against the tallest. With a margin of 10, a tallest column of 200 and one
  // of 120, the latter moves down by 10 + 40 = 50.
  for (int n = 0; n < nodes; ++n) {
    if (layout.column[size_t(n)] < 0) continue;
    layout.y[size_t(n)] +=
        spacing.margin + (tallest - columnHeight[size_t(layout.column[size_t(n)])]) / 2;
  }
  // x stands one columnGap past the last column, so that gap is exchanged for the right margin.
  layout.width = columns == 0 ? 2 * spacing.margin : x - spacing.columnGap + spacing.margin;
  layout.linkedHeight = columns == 0 ? 0 : tallest + 2 * spacing.margin;
  // Step 5: the loose nodes in rows, in their order.
  const double wrap = std::max(layout.width, spacing.wrapWidth);
  double rowX = spacing.margin, rowY = columns == 0 ? spacing.margin : layout.linkedHeight;
  double rowHeight = 0, bottom = layout.linkedHeight;
  for (int n = 0; n < nodes; ++n) {
    if (layout.column[size_t(n)] >= 0) continue;
    const GraphBox& box = boxes[size_t(n)];
    // The first box of a row is never wrapped, however wide, which avoids empty rows; the layout's
    // width grows to hold it. With margin 10 and wrap 300, a box of 60 at rowX 250 needs 320 and
    // starts a new row.
    if (rowX > spacing.margin && rowX + box.width + spacing.margin > wrap) {
      rowX = spacing.margin;
      rowY += rowHeight + spacing.rowGap;
      rowHeight = 0;
    }
    layout.x[size_t(n)] = rowX;
    layout.y[size_t(n)] = rowY;
    rowX += box.width + spacing.looseGap;
    rowHeight = std::max(rowHeight, box.height);
    bottom = std::max(bottom, rowY + box.height + spacing.margin);
    layout.width = std::max(layout.width, rowX - spacing.looseGap + spacing.margin);
  }
  layout.height = std::max(bottom, 2 * spacing.margin);
  return layout;
}

// Compares every pair of edges, so the cost is quadratic. Only edges running from one column to
// the next count; longer ones and those pointing backwards are left out.
int CountCrossings(const GraphLayout& layout, const std::vector<GraphEdge>& edges) {
  int crossings = 0;
  for (size_t i = 0; i < edges.size(); ++i) {
    for (size_t j = i + 1; j < edges.size(); ++j) {
      const GraphEdge& a = edges[i];
      const GraphEdge& b = edges[j];
      auto col = [&](int n) { return layout.column[size_t(n)]; };
      auto rank = [&](int n) { return layout.rank[size_t(n)]; };
      if (col(a.from) != col(b.from) || col(a.to) != col(b.to)) continue;
      if (col(a.to) != col(a.from) + 1) continue;
      const int top = rank(a.from) - rank(b.from);
      const int bottom = rank(a.to) - rank(b.to);
      // Two edges cross when their ends are in opposite order: from ranks 0 and 1 to ranks 2 and 1
      // gives top -1 and bottom 1. A shared end gives 0 and is no crossing.
      if ((top < 0 && bottom > 0) || (top > 0 && bottom < 0)) ++crossings;
    }
  }
  return crossings;
}
