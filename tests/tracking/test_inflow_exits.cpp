// The exits through variable inflow sides: which arrival records are exits,
// their values from the inflow nodes' new and old values, and the fixed
// point in those values on affine maps (the solution of a step is affine in
// them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/array.hpp"
#include "setup/state.hpp"
#include "setup/state/track.hpp"
#include "tracking/inflow_exits.hpp"
#include "track_fixture.hpp"

namespace qwm {
namespace {

// Six nodes on a line x = 0..5 (z 0), no elements needed: node 1 and 2 are
// inflow nodes (code 2), node 3 a Dirichlet node.  Records: node 4 crossed
// the side 1-2 at x = 0.25 with a quarter of the step left, node 5 reached
// node 3 (no exit), node 6 reached node 2 with half the step left.
struct Line {
  TrackState tr;
  RArr2 XZ{6, 2};
  IArr2 IE{1, 5};
  IArr1 IB{6};
  RArr1 COLD{6}, CS{6};
  Line() {
    tr.NODEM.allocate(6);
    tr.MTRAK.allocate(6, 2);
    tr.DTRAK.allocate(6);
    tr.XYNODE.allocate(6, 2);
    for (int n = 1; n <= 6; ++n) XZ(n, 1) = n - 1;
    IB(1) = IB(2) = 2;
    IB(3) = 1;
    tr.NODEM(4) = -3;
    tr.MTRAK(4, 1) = 1;
    tr.MTRAK(4, 2) = 2;
    tr.XYNODE(4, 1) = 0.25;
    tr.DTRAK(4) = 0.25;
    tr.NODEM(5) = -2;
    tr.MTRAK(5, 1) = 3;
    tr.NODEM(6) = -2;
    tr.MTRAK(6, 1) = 2;
    tr.DTRAK(6) = 0.5;
    for (int n = 1; n <= 6; ++n) COLD(n) = CS(n) = 10.0 * n;
  }
};

TEST(InflowExits, ExitValuesFromTheInflowNodesNewValues) {
  Line l;
  InflowExits x;
  x.find(l.tr, table(std::as_const(l.XZ)), table(std::as_const(l.IE)), 6, view(std::as_const(l.IB)),
         view(std::as_const(l.COLD)), view(std::as_const(l.CS)), 1.0, 1e-8);
  EXPECT_EQ(x.exits(), 2);
  EXPECT_EQ(x.inlets(), 2);
  // New values 100 at node 1, 200 at node 2 (old 10, 20).
  RArr1 fresh{6}, CS{6};
  fresh(1) = 100.0;
  fresh(2) = 200.0;
  const auto at = [&](int n) { return fresh(n); };
  for (const double omega : {1.0, 0.5}) {
    x.start(view(std::as_const(l.COLD)), omega);
    x.apply_from(at, view(CS));
    // Node 4: weight 0.75 on node 1, 0.25 on node 2.
    const double v1 = omega * 100.0 + (1 - omega) * 10.0, v2 = omega * 200.0 + (1 - omega) * 20.0;
    EXPECT_NEAR(CS(4), 0.75 * v1 + 0.25 * v2, 1e-12) << omega;
    EXPECT_NEAR(CS(6), v2, 1e-12) << omega;
    EXPECT_EQ(CS(5), 0.0) << "not an exit";
  }
  // Tracked times kept: the exits' values are the same (the weights are the
  // side term's), and only the exits' nodes (4 and 6, tracked over 3/4 and
  // 1/2 of the step) measure their change over the whole step.
  RArr1 DTI{6};
  for (int n = 1; n <= 6; ++n) DTI(n) = 1.0 / (0.1 * n);
  x.whole_step(view(DTI), 2.0);
  for (int n = 1; n <= 6; ++n)
    EXPECT_EQ(DTI(n), n == 4 || n == 6 ? 0.5 : 1.0 / (0.1 * n)) << "node " << n;
}

// The sides of the line: node 1 takes in 3, node 2 1 (mass 2), and the
// sides lead from node 1 to node 2 (weight 1) and to node 5 (weight 3).
InflowSides line_sides() {
  InflowSides sides;
  sides.inflow.assign(7, 0.0);
  sides.mass.assign(7, 1.0);
  sides.inflow[1] = 3.0;
  sides.inflow[2] = 1.0;
  sides.mass[2] = 2.0;
  sides.edges = {{1, 2, 1.0}, {1, 5, 3.0}};
  return sides;
}

// What an inflow node's exits do not carry of its inflow moves downstream
// along the sides: node 1 takes in 3 and its exit (node 4, weight 0.75,
// mass 1) carries 0.75 on, so 2.25 leaves it, shared by the sides' weights
// between node 2 (1 of 4) and node 5 (3 of 4); those take it in at node 1's
// value and pass as much of their own on (CS = old + in (v1 - v) / mass).
// Node 2's exits carry more than its own inflow (0.25 + 1 against 1): what
// it passes on is what came in less that, and it ends the sides.  Node 1
// takes nothing in and keeps its value; without sides nothing is routed.
TEST(InflowExits, WaterTheExitsLeaveMovesDownstreamAlongTheSides) {
  Line l;
  const InflowSides sides = line_sides();
  RArr1 fresh{6}, CS{6};
  fresh(1) = 100.0;
  fresh(2) = 200.0;
  fresh(5) = 500.0;
  const auto at = [&](int n) { return fresh(n); };
  for (const bool routed : {true, false}) {
    InflowExits x;
    x.find(l.tr, table(std::as_const(l.XZ)), table(std::as_const(l.IE)), 6,
           view(std::as_const(l.IB)), view(std::as_const(l.COLD)), view(std::as_const(l.CS)), 1.0,
           1e-8, 3, 0, nullptr, routed ? &sides : nullptr);
    EXPECT_EQ(x.inlets(), routed ? 3 : 2);
    for (int n = 1; n <= 6; ++n) CS(n) = l.CS(n);
    x.start(view(std::as_const(l.COLD)), 1.0);
    x.apply_from(at, view(CS));
    EXPECT_NEAR(CS(4), 0.75 * 100.0 + 0.25 * 200.0, 1e-12);
    EXPECT_NEAR(CS(6), 200.0, 1e-12);
    EXPECT_EQ(CS(1), 10.0);
    EXPECT_NEAR(CS(2), routed ? 20.0 + 0.5625 * (100.0 - 200.0) / 2.0 : 20.0, 1e-12);
    EXPECT_NEAR(CS(5), routed ? 50.0 + 1.6875 * (100.0 - 500.0) : 50.0, 1e-12);
    EXPECT_FALSE(x.routed(1));
    EXPECT_EQ(x.routed(2), routed);
    EXPECT_EQ(x.routed(5), routed);
    // At equal values the moved water changes nothing.
    for (int n : {1, 2, 5}) fresh(n) = 7.0;
    x.apply_from(at, view(CS));
    EXPECT_NEAR(CS(2), 20.0, 1e-12);
    EXPECT_NEAR(CS(5), 50.0, 1e-12);
    fresh(1) = 100.0;
    fresh(2) = 200.0;
    fresh(5) = 500.0;
  }
}

// A chain of inflow nodes along the sides, 1 -> 2 -> 5, node 5 the last
// (no side downstream) with an inflow of its own (1.5): node 1 passes on the
// 2.25 its exit leaves of its inflow, node 2 what came in and what its exits
// leave of its own (2.25 + 1 - 1.25 = 2), and node 5 takes that 2 in at
// node 2's value and passes as much of its own on; what it cannot pass on
// (2 + 1.5) is the water that leaves through the boundary beyond within the
// step, at its own value, and moves nothing into its cell or elsewhere.  A
// uniform field stays uniform.
TEST(InflowExits, TheLastInflowNodeOfTheSidesKeepsNoneOfWhatItCannotPassOn) {
  Line l;
  InflowSides sides = line_sides();
  sides.inflow[5] = 1.5;
  sides.edges = {{1, 2, 1.0}, {2, 5, 1.0}};
  RArr1 fresh{6}, CS{6};
  fresh(1) = 100.0;
  fresh(2) = 200.0;
  fresh(5) = 500.0;
  const auto at = [&](int n) { return fresh(n); };
  InflowExits x;
  x.find(l.tr, table(std::as_const(l.XZ)), table(std::as_const(l.IE)), 6, view(std::as_const(l.IB)),
         view(std::as_const(l.COLD)), view(std::as_const(l.CS)), 1.0, 1e-8, 3, 0, nullptr, &sides);
  for (int n = 1; n <= 6; ++n) CS(n) = l.CS(n);
  x.start(view(std::as_const(l.COLD)), 1.0);
  x.apply_from(at, view(CS));
  EXPECT_EQ(CS(1), 10.0);
  EXPECT_NEAR(CS(2), 20.0 + 2.25 * (100.0 - 200.0) / 2.0, 1e-12);
  EXPECT_NEAR(CS(5), 50.0 + 2.0 * (200.0 - 500.0), 1e-12);
  EXPECT_EQ(CS(3), l.CS(3));
  for (int n : {1, 2, 5}) fresh(n) = 7.0;
  x.apply_from(at, view(CS));
  EXPECT_NEAR(CS(2), 20.0, 1e-12);
  EXPECT_NEAR(CS(5), 50.0, 1e-12);
}

// The same sides with Eulerian inflow rows, which do not read their tracked
// values: the moved water enters the downstream nodes' rows instead (node
// 2 takes 0.5625 at node 1's value and passes as much on at its own, node
// 5 1.6875), at the level the exits read (omega new + (1 - omega) old, the
// old values 10, 20, 50), and CS is left as the tracking made it.  At
// equal values nothing moves (a uniform field stays uniform); without exits
// nothing is fed.
TEST(InflowExits, WaterTheExitsLeaveEntersEulerianInflowRows) {
  Line l;
  const InflowSides sides = line_sides();
  RArr1 fresh{6}, CS{6};
  const auto at = [&](int n) { return fresh(n); };
  InflowExits x;
  x.find(l.tr, table(std::as_const(l.XZ)), table(std::as_const(l.IE)), 6, view(std::as_const(l.IB)),
         view(std::as_const(l.COLD)), view(std::as_const(l.CS)), 1.0, 1e-8, 3, 0, nullptr, &sides,
         true);
  EXPECT_EQ(x.inlets(), 3);
  for (const double omega : {1.0, 0.5}) {
    fresh(1) = 100.0;
    fresh(2) = 200.0;
    fresh(5) = 500.0;
    for (int n = 1; n <= 6; ++n) CS(n) = l.CS(n);
    x.start(view(std::as_const(l.COLD)), omega);
    x.apply_from(at, view(CS));
    const auto level = [&](int n) { return omega * fresh(n) + (1.0 - omega) * l.COLD(n); };
    EXPECT_NEAR(CS(4), 0.75 * level(1) + 0.25 * level(2), 1e-12);
    for (int n : {1, 2, 3, 5}) EXPECT_EQ(CS(n), l.CS(n)) << "node " << n;
    for (int n : {1, 2, 5}) EXPECT_FALSE(x.routed(n)) << "node " << n;
    double fed[7] = {};
    int calls = 0;
    x.each_feed([&](int n, double a) {
      fed[n] += a;
      ++calls;
    });
    EXPECT_EQ(calls, 2) << omega;
    EXPECT_NEAR(fed[2], 0.5625 * (level(1) - level(2)), 1e-12) << omega;
    EXPECT_NEAR(fed[5], 1.6875 * (level(1) - level(5)), 1e-12) << omega;
    for (int n : {1, 2, 5}) fresh(n) = l.COLD(n) = 7.0;
    x.start(view(std::as_const(l.COLD)), omega);
    x.apply_from(at, view(CS));
    x.each_feed([&](int n, double a) { EXPECT_EQ(a, 0.0) << "node " << n; });
    for (int n = 1; n <= 6; ++n) l.COLD(n) = 10.0 * n;
  }
  // No exits: nothing to carry, nothing fed.
  Line none;
  for (int n = 4; n <= 6; ++n) none.tr.NODEM(n) = 0;
  x.find(none.tr, table(std::as_const(none.XZ)), table(std::as_const(none.IE)), 6,
         view(std::as_const(none.IB)), view(std::as_const(none.COLD)), view(std::as_const(none.CS)),
         1.0, 1e-8, 3, 0, nullptr, &sides, true);
  EXPECT_TRUE(x.empty());
  x.each_feed([&](int n, double) { ADD_FAILURE() << "fed node " << n; });
}

// Feeds partly in the rows (feed_rows): the inflow nodes' own values join
// the fixed point, starting at the iterate; at the fixed point (a pass has
// set them to the result) the rest each_feed leaves plus the links at the
// new values is the whole feed (node 2 takes 0.5625 at node 1's level, node
// 5 1.6875), and the links couple each fed node to itself and to the nodes
// upstream.  Without feed_rows there are no links.
TEST(InflowExits, FeedsInTheRowsGiveTheWholeFeedAtTheFixedPoint) {
  Line l;
  const InflowSides sides = line_sides();
  RArr1 fresh{6}, CS{6};
  fresh(1) = 100.0;
  fresh(2) = 200.0;
  fresh(3) = 300.0;
  fresh(5) = 500.0;
  for (const double omega : {1.0, 0.5}) {
    InflowExits x, whole;
    for (InflowExits* e : {&x, &whole})
      e->find(l.tr, table(std::as_const(l.XZ)), table(std::as_const(l.IE)), 6,
              view(std::as_const(l.IB)), view(std::as_const(l.COLD)), view(std::as_const(l.CS)),
              1.0, 1e-8, 3, 0, nullptr, &sides, true);
    x.feed_rows(true);
    x.start(view(std::as_const(l.COLD)), omega);
    whole.start(view(std::as_const(l.COLD)), omega);
    whole.apply_from([&](int n) { return fresh(n); }, view(CS));
    whole.each_feed_link([&](int i, int j, double) { ADD_FAILURE() << i << " " << j; });
    double expected[7] = {};
    whole.each_feed([&](int n, double a) { expected[n] += a; });
    const auto level = [&](int n) { return omega * fresh(n) + (1.0 - omega) * l.COLD(n); };
    EXPECT_NEAR(expected[2], 0.5625 * (level(1) - level(2)), 1e-12);
    EXPECT_NEAR(expected[5], 1.6875 * (level(1) - level(5)), 1e-12);

    EXPECT_GT(x.pass(view(fresh), false, 1e-12), 0.0);
    x.apply(view(CS));
    double fed[7] = {};
    x.each_feed([&](int n, double a) { fed[n] += a; });
    int links[7][7] = {};
    x.each_feed_link([&](int i, int j, double a) {
      fed[i] += a * fresh(j);
      ++links[i][j];
    });
    for (int n : {2, 5}) {
      EXPECT_NEAR(fed[n], expected[n], 1e-12) << "node " << n << ", omega " << omega;
      EXPECT_EQ(links[n][n], 1) << "node " << n;
      EXPECT_EQ(links[n][1], 1) << "node " << n;
    }
    EXPECT_EQ(fed[1], 0.0);
    // The own values settled with the inflow values: the next pass at the
    // same result has nothing left to change.
    EXPECT_EQ(x.pass(view(fresh), false, 1e-12), 0.0);
  }
}

// Eulerian inflow rows: the exits read what the rows pass on (node 1: the
// mean of nodes 1 and 3, from terms per unit inflow rate 4; node 2 without
// an inflow rate keeps its own value), the old part from the old values;
// the inflow node's tracked value carried from its neighbour's (base +
// weight CS(4)) is set after the exits.  A new search drops all of it.
TEST(InflowExits, ExitsReadWhatEulerianInflowRowsPassOn) {
  Line l;
  InflowExits x;
  const auto find = [&] {
    x.find(l.tr, table(std::as_const(l.XZ)), table(std::as_const(l.IE)), 6,
           view(std::as_const(l.IB)), view(std::as_const(l.COLD)), view(std::as_const(l.CS)), 1.0,
           1e-8);
  };
  find();
  x.begin_faces();
  EXPECT_TRUE(x.inlet(1));
  EXPECT_TRUE(x.inlet(2));
  EXPECT_FALSE(x.inlet(3));
  x.add_face(1, 1, 1.5);
  x.add_face(1, 3, 2.0);
  x.add_face(1, 1, 0.5);
  x.add_inflow(1, 4.0);
  x.add_face(2, 5, 7.0);  // no rate: ignored
  x.add_carried(1, 3.0);
  x.add_carried_term(4, 0.5);
  x.end_faces();
  ASSERT_TRUE(x.faces());
  RArr1 fresh{6}, CS{6};
  fresh(1) = 100.0;
  fresh(2) = 200.0;
  fresh(3) = 300.0;
  x.start(view(std::as_const(l.COLD)), 0.5, view(std::as_const(l.COLD)));
  x.apply_from([&](int n) { return fresh(n); }, view(CS));
  // Node 1 passes on (100 + 300) / 2 new, (10 + 30) / 2 old; node 2 its own.
  const double v1 = 0.5 * 200.0 + 0.5 * 20.0, v2 = 0.5 * 200.0 + 0.5 * 20.0;
  EXPECT_NEAR(CS(4), 0.75 * v1 + 0.25 * v2, 1e-12);
  EXPECT_NEAR(CS(6), v2, 1e-12);
  EXPECT_NEAR(CS(1), 3.0 + 0.5 * CS(4), 1e-12);
  EXPECT_EQ(CS(2), 0.0) << "no carried value";
  // The first pass reads the old values passed on: a result equal to the
  // old values has not changed them.
  RArr1 result{6};
  for (int n = 1; n <= 6; ++n) result(n) = l.COLD(n);
  EXPECT_EQ(x.pass(view(result), false, 1e-12), 0.0);
  find();
  EXPECT_FALSE(x.faces());
  RArr1 again{6};
  x.start(view(std::as_const(l.COLD)), 1.0, view(std::as_const(l.COLD)));
  x.apply_from([&](int n) { return fresh(n); }, view(again));
  EXPECT_NEAR(again(6), 200.0, 1e-12) << "the node's own value again";
  EXPECT_EQ(again(1), 0.0);
}

// One element of four node slots (NN of them its nodes) at the corners xy:
// the arrival records, connectivity and codes a test fills, and the old and
// tracked values 10 n; find() looks for its exits with a step of 1.
struct OneElement {
  TrackState tr;
  RArr2 XZ{4, 2};
  IArr2 IE{1, 4};
  IArr1 IB{4};
  RArr1 COLD{4}, CS{4};
  OneElement(const double (&xy)[4][2], int NN) {
    tr.NODEM.allocate(4);
    tr.MTRAK.allocate(4, 2);
    tr.DTRAK.allocate(4);
    tr.XYNODE.allocate(4, 2);
    for (int n = 1; n <= 4; ++n) {
      XZ(n, 1) = xy[n - 1][0];
      XZ(n, 2) = xy[n - 1][1];
      if (n <= NN) IE(1, n) = n;
      COLD(n) = CS(n) = 10.0 * n;
    }
  }
  void find(InflowExits& x, const ElementWeights* weights) const {
    x.find(tr, table(std::as_const(XZ)), table(std::as_const(IE)), 4, view(std::as_const(IB)),
           view(std::as_const(COLD)), view(std::as_const(CS)), 1.0, 1e-8, 3, 0, weights);
  }
};

// Paths that end inside an element touching the inflow side: one unit
// square, nodes 1 (0, 0), 2 (1, 0), 3 (1, 1), 4 (0, 1); nodes 1 and 4 are
// inflow nodes (code 2, no record: their own paths left at once); node 3 is
// of code 2 too but has a record (an outflow node of a variable side).
// Node 2's path ends at (0.25, 0.5), node 3's on node 2 (no inflow part).
// With the element's weights the inflow nodes' part of node 2's value reads
// their new values; without them nothing is an exit.
TEST(InflowExits, PathsEndingNextToTheInflowSide) {
  const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  OneElement e(xy, 4);
  auto& [tr, XZ, IE, IB, COLD, CS] = e;
  IB(1) = IB(3) = IB(4) = 2;
  IB(2) = 5;
  tr.NODEM(2) = tr.NODEM(3) = 1;
  tr.XYNODE(2, 1) = 0.25;
  tr.XYNODE(2, 2) = 0.5;
  tr.XYNODE(3, 1) = 1.0;
  // Bilinear weights of the unit square.
  int calls = 0;
  const ElementWeights weights = [&calls](int M, int NN, double x, double z, double* DL) {
    ++calls;
    EXPECT_EQ(M, 1);
    EXPECT_EQ(NN, 4);
    DL[1] = (1 - x) * (1 - z);
    DL[2] = x * (1 - z);
    DL[3] = x * z;
    DL[4] = (1 - x) * z;
  };
  for (const bool with : {false, true}) {
    InflowExits x;
    e.find(x, with ? &weights : nullptr);
    EXPECT_EQ(x.exits(), with ? 1 : 0);
    if (!with) continue;
    EXPECT_EQ(calls, 1) << "only node 2's path, inside the element off its nodes";
    EXPECT_EQ(x.inlets(), 2);
    RArr1 fresh{4}, out{4};
    fresh(1) = 100.0;
    fresh(4) = 400.0;
    x.start(view(std::as_const(COLD)), 0.5);
    x.apply_from([&](int n) { return fresh(n); }, view(out));
    // Weights 0.375 (node 1), 0.125 (2), 0.125 (3), 0.375 (4); the inflow
    // nodes at 0.5 new + 0.5 old.
    const double v1 = 0.5 * 100.0 + 0.5 * 10.0, v4 = 0.5 * 400.0 + 0.5 * 40.0;
    EXPECT_NEAR(out(2), 0.375 * v1 + 0.125 * 20.0 + 0.125 * 30.0 + 0.375 * v4, 1e-12);
    EXPECT_EQ(out(3), 0.0) << "not an exit";
    // With the old values the exit's value is the tracking's own.
    x.apply_from([&](int n) { return COLD(n); }, view(out));
    EXPECT_NEAR(out(2), 0.375 * 10.0 + 0.125 * 20.0 + 0.125 * 30.0 + 0.375 * 40.0, 1e-12);
  }
}

// Elements at a corner where two inflow sides meet, with more than two
// inflow nodes (code 2, no record): a unit square whose nodes 1 (0, 0),
// 2 (1, 0) and 4 (0, 1) are inflow nodes, and a triangle 1 (0, 0), 2 (1, 0),
// 3 (0, 1) of inflow nodes alone, a fourth node off it.  A path that ends
// inside is an exit for every inflow node's part: left out, the water that
// entered through the corner was lost (the oblique plane at Courant 0.5 on
// squares: -7.9 % after 5 steps, -5.8 % with it).
TEST(InflowExits, PathsEndingInACornerElement) {
  struct Case {
    const char* name;
    int NN;          // 4: the square, 3: the triangle
    int ends;        // the node whose path ends inside
    double x, z;     // where
    double DL[5];    // the element's weights there
    bool inflow[5];  // code 2 without a record
  };
  const Case cases[] = {
      {"square",
       4,
       3,
       0.5,
       0.25,
       {0, 0.375, 0.375, 0.125, 0.125},
       {false, true, true, false, true}},
      {"triangle", 3, 4, 0.25, 0.25, {0, 0.5, 0.25, 0.25, 0}, {false, true, true, true, false}},
  };
  for (const Case& c : cases) {
    const double xy[4][2] = {
        {0, 0}, {1, 0}, {c.NN == 4 ? 1.0 : 0.0, 1}, {c.NN == 4 ? 0.0 : 1.0, 1}};
    OneElement e(xy, c.NN);
    auto& [tr, XZ, IE, IB, COLD, CS] = e;
    for (int n = 1; n <= 4; ++n) IB(n) = c.inflow[n] ? 2 : 5;
    tr.NODEM(c.ends) = 1;
    tr.XYNODE(c.ends, 1) = c.x;
    tr.XYNODE(c.ends, 2) = c.z;
    const ElementWeights weights = [&c](int M, int NN, double, double, double* DL) {
      EXPECT_EQ(M, 1);
      EXPECT_EQ(NN, c.NN);
      for (int j = 1; j <= NN; ++j) DL[j] = c.DL[j];
    };
    InflowExits x;
    e.find(x, &weights);
    ASSERT_EQ(x.exits(), 1) << c.name;
    EXPECT_EQ(x.inlets(), 3) << c.name;
    RArr1 fresh{4}, out{4};
    for (int n = 1; n <= 4; ++n) fresh(n) = 100.0 * n;
    x.start(view(std::as_const(COLD)), 1.0);
    x.apply_from([&](int n) { return fresh(n); }, view(out));
    double expected = 0.0;
    for (int j = 1; j <= c.NN; ++j) expected += c.DL[j] * (c.inflow[j] ? fresh(j) : COLD(j));
    EXPECT_NEAR(out(c.ends), expected, 1e-12) << c.name;
  }
}

// The fixed point on affine maps of the two inflow values, as the passes of
// a step meet them: g = b + A x.  Where the inflow nodes move together (the
// strip's two inlet nodes: equal values, A symmetric in them) the second
// pass's extrapolation is the fixed point, so the third pass finds no
// change; a general 2 x 2 map takes one pass more.
TEST(InflowExits, AndersonStepReachesTheFixedPointOfAnAffineMap) {
  struct Case {
    double A[2][2];
    double b[2], start;  // start: both inflow nodes' old value
    int passes;
  } cases[] = {{{{0.3, 0.2}, {0.2, 0.3}}, {1.0, 1.0}, 10.0, 3},
               {{{0.6, 0.1}, {-0.2, 0.3}}, {1.0, 2.0}, 10.0, 4}};
  for (const Case& k : cases) {
    Line l;
    InflowExits x;
    x.find(l.tr, table(std::as_const(l.XZ)), table(std::as_const(l.IE)), 6,
           view(std::as_const(l.IB)), view(std::as_const(l.COLD)), view(std::as_const(l.CS)), 1.0,
           1e-8);
    RArr1 iterate{6}, CS{6};
    iterate(1) = iterate(2) = k.start;
    x.start(view(std::as_const(iterate)), 1.0);
    const double* b = k.b;
    double in[2] = {iterate(1), iterate(2)};  // the values the pass's exits read
    int passes = 0;
    double change = 1.0;
    while (change > 1e-13 && passes < 10) {
      ++passes;
      RArr1 result{6};
      for (int i = 0; i < 2; ++i) result(i + 1) = b[i] + k.A[i][0] * in[0] + k.A[i][1] * in[1];
      change = x.pass(view(result), false, 1e-13);
      if (change <= 1e-13) break;
      // What the next pass reads: the exits' values (node 6 reads node 2
      // alone; node 4 three quarters of node 1).
      x.apply(view(CS));
      in[1] = CS(6);
      in[0] = (CS(4) - 0.25 * in[1]) / 0.75;
    }
    // The fixed point of x = b + A x.
    const double d = (1 - k.A[0][0]) * (1 - k.A[1][1]) - k.A[0][1] * k.A[1][0];
    const double x1 = (b[0] * (1 - k.A[1][1]) + k.A[0][1] * b[1]) / d;
    const double x2 = (b[1] * (1 - k.A[0][0]) + k.A[1][0] * b[0]) / d;
    EXPECT_EQ(passes, k.passes) << k.A[0][0];
    EXPECT_NEAR(in[0], x1, 1e-12);
    EXPECT_NEAR(in[1], x2, 1e-12);
  }
}

// Old-time rates at the departure points on a strip of five unit squares
// (x = 0..5, one square high; bottom nodes 1..6, top nodes 7..12), nodes 1
// and 7 the inflow nodes (code 2, no record), the lumped measures as the
// weights a (1/4 at the ends, 1/2 between), nodal rates P alike on both
// lines with none at the far end; every other node's path runs back along
// its line by the Courant number.  The plain reading R, as the
// interpolation of the arrival records (INTPK_H) leaves it, holds the
// inflow nodes' rates more than once: their own rows keep them and the
// paths that end near them read them again, those that left through the
// inflow side too.  Kept, the rows hold the nodes' total; the paths that
// left read none of the inflow nodes' rates; with Eulerian inflow rows the
// paths read none of them at all.
TEST(InflowExits, OldTimeRatesKeepTheNodesTotal) {
  struct Case {
    const char* what;
    double courant;  // 0.5: paths end halfway; 2: node 2 leaves, the others end on nodes
    bool eulerian;
    double plain_excess;  // sum a R - sum a P read plainly, in units of P(1)
    double own;           // R(1) kept, in units of P(1) (Lagrangian inflow row)
    double at3;           // node 3's reading of P(1) kept, in units of P(1)
  };
  const Case cases[] = {{"Courant 0.5", 0.5, false, 0.5, 0.0, 0.0},
                        {"Courant 2", 2.0, false, 2.0, 0.0, 0.5},
                        {"Courant 2, Eulerian inflow rows", 2.0, true, 2.0, 1.0, 0.0}};
  const double rates[7] = {0.0, -3.0, 1.5, 1.5, 0.0, 0.0, 0.0};
  for (const Case& c : cases) {
    testing::TrackFixture f(5, 1);
    Model& m = f.m;
    TrackState& tr = m.state.track;
    const int NNP = m.gen.NNP, top = 6;  // node n's partner on the top line: n + top
    IArr1& IB = m.state.mesh.IB;
    RArr1 a{NNP}, P{NNP}, R{NNP};
    for (int n = 1; n <= NNP; ++n) {
      const int i = (n - 1) % top;  // x
      IB(n) = i == 0 ? 2 : 0;
      P(n) = rates[i + 1];
      a(n) = i == 0 || i == 5 ? 0.25 : 0.5;
      R(n) = P(n);  // an inflow node (no record) keeps its own
      if (i == 0) continue;
      const double x = i - c.courant, z = n > top ? 1.0 : 0.0;
      if (x < 0.0) {  // left through the inflow node of its line at once
        tr.NODEM(n) = -2;
        tr.MTRAK(n, 1) = n > top ? 1 + top : 1;
        tr.DTRAK(n) = 0.0;
        continue;
      }
      tr.NODEM(n) = std::min(static_cast<int>(x) + 1, 5);
      tr.XYNODE(n, 1) = x;
      tr.XYNODE(n, 2) = z;
    }
    INTPK_H(m, NNP, 1.0, 1e-8, view(std::as_const(P)), view(R));
    const auto total = [&](const RArr1& v, bool inflow) {
      double sum = 0.0;
      for (int n = 1; n <= NNP; ++n)
        if (inflow || IB(n) != 2) sum += a(n) * v(n);
      return sum;
    };
    EXPECT_NEAR(total(R, true) - total(P, true), c.plain_excess * P(1), 1e-12) << c.what;
    const double read3 = R(3);
    InflowExits x;
    x.conserve_rates(tr, table(std::as_const(m.geometry.XZ)), table(std::as_const(m.geometry.IE)),
                     NNP, view(std::as_const(IB)), view(std::as_const(a)), view(std::as_const(P)),
                     view(R), 1e-8, element_weights(m), c.eulerian);
    if (c.eulerian) {
      // The inflow rows apply their own rates; the others read none of them.
      EXPECT_NEAR(total(R, false), total(P, false), 1e-12) << c.what;
    } else {
      EXPECT_NEAR(total(R, true), total(P, true), 1e-12) << c.what;
    }
    for (int line : {0, top}) {
      const std::string where = std::string(c.what) + (line ? ", top line" : ", bottom line");
      EXPECT_NEAR(R(1 + line), c.own * P(1), 1e-12) << where;
      if (c.courant == 2.0) {
        EXPECT_EQ(R(2 + line), 0.0) << where << ": left through the inflow side";
        EXPECT_NEAR(R(3 + line), c.at3 * P(1), 1e-12) << where;
        EXPECT_EQ(R(4 + line), P(2)) << where << ": reads no inflow node";
      } else {
        EXPECT_NEAR(R(2 + line), 0.5 * P(1) + 0.5 * P(2), 1e-12) << where << ": read as it was";
        EXPECT_EQ(R(3 + line), read3) << where;
      }
    }
  }
}

}  // namespace
}  // namespace qwm
