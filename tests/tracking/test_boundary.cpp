// The walk along the boundary, the arrival records it leads to, and the
// arrival values formed from the records.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "track_fixture.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/track.hpp"

namespace qwm {
namespace {

using namespace tracking;
using testing::TrackFixture;

constexpr double h = 1.0 / 3.0;

struct Walk {
  double XP, YP, VXP, VYP;
  int N1, N2, IEL = 0;
  double XN = -9, YN = -9, VXN = -9, VYN = -9, FRAC = -9, TOUT = -9;
  WalkExit exit{};
};

// 3 x 3 squares of side 1/3, velocity v at every node.
struct BoundaryFixture {
  TrackFixture f;
  RArr2 v;
  explicit BoundaryFixture(double vx, double vz, bool tri = false)
      : f(3, 3, tri, h, h), v(f.uniform(vx, vz)) {}
  int node(int i, int j) const { return f.node(i, j); }
  BoundaryArgs args() const {
    return {column(std::as_const(f.m.geometry.XZ), 1),
            column(std::as_const(f.m.geometry.XZ), 2),
            view(std::as_const(f.m.state.mesh.NLRL)),
            table(std::as_const(f.m.state.mesh.LRL)),
            view(std::as_const(f.m.state.mesh.IB)),
            column(std::as_const(v), 1),
            column(std::as_const(v), 2)};
  }
  // From node n (KPOS 1) for time trem.
  Walk from_node(int n, double trem) {
    Walk w{f.m.geometry.XZ(n, 1), f.m.geometry.XZ(n, 2), v(n, 1), v(n, 2), n, 0};
    w.exit = ALGBDY(f.m, w.XP, w.YP, args(), 1, w.IEL, w.VXP, w.VYP, trem, 1, w.N1, w.N2, w.XN,
                    w.YN, w.VXN, w.VYN, w.FRAC, w.TOUT);
    return w;
  }
  Walk from_side(double x, double z, int a, int b, int iel, double trem) {
    Walk w{x, z, v(a, 1), v(a, 2), a, b, iel};
    w.exit = ALGBDY(f.m, w.XP, w.YP, args(), 0, w.IEL, w.VXP, w.VYP, trem, 1, w.N1, w.N2, w.XN,
                    w.YN, w.VXN, w.VYN, w.FRAC, w.TOUT);
    return w;
  }
};

TEST(BoundaryWalk, Exits) {
  // Down the left side from node (0, 1), ending on the segment.
  {
    BoundaryFixture b(0.0, 1.0);
    const Walk w = b.from_node(b.node(0, 1), 0.2);
    EXPECT_EQ(w.exit, WalkExit::partial_first);
    EXPECT_EQ(w.N1, b.node(0, 1));
    EXPECT_EQ(w.N2, b.node(0, 0));
    EXPECT_NEAR(w.FRAC, 0.6, 1e-15);
    EXPECT_EQ(w.XN, 0.0);
    EXPECT_NEAR(w.YN, h - 0.2, 1e-15);
    EXPECT_EQ(w.TOUT, 0.0);
  }
  // Reaching a node of code 1 keeps the time left.
  {
    BoundaryFixture b(0.0, 1.0);
    b.f.m.state.mesh.IB(b.node(0, 0)) = 1;
    const Walk w = b.from_node(b.node(0, 1), 0.5);
    EXPECT_EQ(w.exit, WalkExit::fixed_node);
    EXPECT_EQ(w.N1, b.node(0, 0));
    EXPECT_NEAR(w.TOUT, 0.5 - h, 1e-15);
    EXPECT_EQ(w.XP, 0.0);
    EXPECT_EQ(w.YP, 0.0);
  }
  // Round the corner, where the velocity has no component along the
  // bottom: the travel time 1.0E38 moves the particle by a vanishing part.
  {
    BoundaryFixture b(0.0, 1.0);
    const Walk w = b.from_node(b.node(0, 1), 0.5);
    EXPECT_EQ(w.exit, WalkExit::partial_walk);
    EXPECT_EQ(w.N1, b.node(0, 0));
    EXPECT_EQ(w.N2, b.node(1, 0));
    EXPECT_NEAR(w.FRAC, (0.5 - h) / 1.0E38, 1e-50);
  }
  // Both neighbours downstream: no move.
  {
    BoundaryFixture b(1.0, 1.0);
    const Walk w = b.from_node(b.node(0, 0), 0.5);
    EXPECT_EQ(w.exit, WalkExit::no_move_first);
    EXPECT_EQ(w.XN, 0.0);
    EXPECT_EQ(w.YN, 0.0);
    EXPECT_EQ(w.TOUT, 0.0);
  }
  // From a point on a side, measured from the side's far end.
  {
    BoundaryFixture b(0.0, 1.0);
    const Walk w = b.from_side(0.0, 0.25, b.node(0, 1), b.node(0, 0), 1, 0.05);
    EXPECT_EQ(w.exit, WalkExit::partial_first);
    EXPECT_EQ(w.N1, b.node(0, 1));
    EXPECT_EQ(w.N2, b.node(0, 0));
    EXPECT_NEAR(w.YN, 0.2, 1e-15);
    EXPECT_NEAR(w.FRAC, (h - 0.2) / h, 1e-14);
  }
}

// A particle exactly on an end of its side starts from that node.
TEST(BoundaryWalk, SideEndStartsFromTheNode) {
  BoundaryFixture b(0.0, 1.0);
  const Walk w = b.from_side(0.0, h, b.node(0, 1), b.node(0, 0), 1, 0.2);
  EXPECT_EQ(w.exit, WalkExit::partial_first);
  EXPECT_EQ(w.N1, b.node(0, 1));
  EXPECT_EQ(w.N2, b.node(0, 0));
  EXPECT_NEAR(w.FRAC, 0.6, 1e-15);
  EXPECT_NEAR(w.YN, h - 0.2, 1e-15);
}

// Only boundary sides are walked: on the triangulated square whose corner
// element (2, 0)-(3, 1)-(2, 1) comes first at node (3, 1), the diagonal
// (3, 1)-(2, 0) joins two boundary nodes but lies inside.
TEST(BoundaryWalk, InnerSideBetweenBoundaryNodesIsNotTaken) {
  BoundaryFixture b(0.0, 1.0, true);
  auto& IE = b.f.m.geometry.IE;
  for (int j = 1; j <= 5; ++j) std::swap(IE(5, j), IE(6, j));
  b.f.lists();
  const Walk w = b.from_node(b.node(3, 3), 0.8);
  EXPECT_EQ(w.exit, WalkExit::partial_walk);
  EXPECT_EQ(w.N1, b.node(3, 1));
  EXPECT_EQ(w.N2, b.node(3, 0));
  EXPECT_NEAR(w.XN, 1.0, 1e-15);
  EXPECT_NEAR(w.YN, 0.2, 1e-14);
}

TEST(BoundaryWalk, StartWithoutTwoBoundarySidesStops) {
  BoundaryFixture b(0.0, 1.0);
  b.f.m.state.mesh.IB(b.node(1, 1)) = 5;  // an inner node marked as boundary
  const Stop s = testing::stop_of([&] { b.from_node(b.node(1, 1), 0.2); });
  EXPECT_NE(s.message().find("BOUNDARY SIDES AT NODE"), std::string::npos) << s.message();
  EXPECT_NE(s.message().find(std::to_string(b.node(1, 1))), std::string::npos);
  EXPECT_NE(b.f.out.str().find("ERROR OCCURRED AT ALGBDY"), std::string::npos);
}

// The arrival records: situation x fixed or walked, with the variable
// filter (column 2 is of type 0 and never written).
TEST(BoundaryArrival, Records) {
  struct Case {
    const char* name;
    int IFIX, NREACH, N1, N2;
    double x, z, vx, vz, TREM, TOUT;
    std::vector<std::pair<int, int>> codes;  // (node, code)
    int NODEM, M1, M2;
    double DTRAK;
    double value;  // expected CS(NODE, 1); NaN: unchanged
    double DTI;
  };
  BoundaryFixture b(0.0, 1.0);
  const int n01 = b.node(0, 1), n00 = b.node(0, 0), n10 = b.node(1, 0);
  // old values: node number; end-of-step values: 100 + node number
  auto COLD = [](int n) { return static_cast<double>(n); };
  auto CSN = [](int n) { return 100.0 + n; };
  const double nan = std::nan("");
  // clang-format off
  const std::vector<Case> cases = {
      {"fixed node, own path", 1, n01, 0, 0, 0, h, 0, 1, 0.5, 0.5, {{n01, 1}}, 0, -7, -7, -7,
       nan, 1.0E30},
      {"fixed node reached", 2, n01, 0, 0, 0, h, 0, 1, 0.25, 0.25, {{n01, 2}}, -2, n01, -7,
       0.25, COLD(n01) + (CSN(n01) - COLD(n01)) * 0.25, 1.0 / 0.75},
      {"fixed side", 3, 0, n01, n00, 0, 0.1, 0, 1, 0.5, 0.5, {{n01, 3}, {n00, 3}}, -3, n01, n00,
       0.5,
       (COLD(n01) + (CSN(n01) - COLD(n01)) * 0.5) * (0.1 / h) +
           (COLD(n00) + (CSN(n00) - COLD(n00)) * 0.5) * (1 - 0.1 / h),
       1.0 / 0.5},
      {"walk from the own node", 1, n01, 0, 0, 0, h, 0, 1, 0.2, 0.2, {}, -4, n01, n00, 0.6,
       COLD(n01) * 0.4 + COLD(n00) * 0.6, 1.0},
      {"walk to a fixed node with time left", 2, n01, 0, 0, 0, h, 0, 1, 0.5, 0.5, {{n00, 1}},
       -2, n00, -7, 0.5 - h, COLD(n00) + (CSN(n00) - COLD(n00)) * (0.5 - h), 0.5},
      {"walk to a fixed node with no time left", 1, n01, 0, 0, 0, h, 0, 1, h, h, {{n00, 1}},
       -2, n00, -7, 0.0, COLD(n00), 1.0},
      {"walk that cannot move from a reached node", 2, n00, 0, 0, 0, 0, 1, 1, 0.5, 0.5, {}, -2,
       n00, -7, 0.0, COLD(n00), 0.5},
      {"walk that cannot move from the own node", 1, n00, 0, 0, 0, 0, 1, 1, 0.5, 0.5, {}, 0, -7,
       -7, -7, nan, 1.0},
      {"walk that cannot move from a side", 3, 0, n01, n00, 0, 0, 1, 1, 0.5, 0.5, {}, -4, n01,
       n00, 1.0, COLD(n00), 0.5},
      {"walk round the corner", 3, 0, n01, n00, 0, 0.1, 0, 1, 0.5, 0.5, {}, -4, n00, n10,
       0.4 / 1.0E38, COLD(n00) * (1 - 0.4 / 1.0E38) + COLD(n10) * (0.4 / 1.0E38), 0.5},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoundaryFixture b2(c.vx, c.vz);
    auto& m = b2.f.m;
    for (auto [n, code] : c.codes) m.state.mesh.IB(n) = code;
    RArr2 cold(m.maxima.MAXNP, 2), cs(m.maxima.MAXNP, 2);
    RArr1 dti(m.maxima.MAXNP);
    IArr1 indtc(2);
    indtc(1) = 3;
    for (int n = 1; n <= m.gen.NNP; ++n) {
      cold(n, 1) = COLD(n);
      cs(n, 1) = CSN(n);
      cold(n, 2) = -1;
      cs(n, 2) = -5;
      dti(n) = 0.5;
      m.state.track.MTRAK(n, 1) = m.state.track.MTRAK(n, 2) = -7;
      m.state.track.DTRAK(n) = -7;
    }
    const int NODE = 5;  // the node tracked
    const double before = cs(NODE, 1);
    const ValueSet v{table(std::as_const(cold)), table(cs), view(std::as_const(indtc)), 2};
    int IEL = 1, N1 = c.N1, N2 = c.N2, IERR = 9;
    double x = c.x, z = c.z, vx = c.vx, vz = c.vz, TOUT = c.TOUT;
    FIXCHK(m, c.IFIX, NODE, c.NREACH, IEL, N1, N2, 1, x, z, vx, vz, 1.0, c.TREM, TOUT,
           view(std::as_const(m.state.mesh.IB)), table(std::as_const(b2.v)), v, view(dti), IERR);
    EXPECT_EQ(IERR, 0);
    const auto& tr = m.state.track;
    EXPECT_EQ(tr.NODEM(NODE), c.NODEM);
    EXPECT_EQ(tr.MTRAK(NODE, 1), c.M1);
    EXPECT_EQ(tr.MTRAK(NODE, 2), c.M2);
    EXPECT_NEAR(tr.DTRAK(NODE), c.DTRAK, 1e-14);
    if (std::isnan(c.value)) {
      EXPECT_EQ(cs(NODE, 1), before);
    } else {
      EXPECT_NEAR(cs(NODE, 1), c.value, 1e-12);
    }
    EXPECT_EQ(cs(NODE, 2), -5);
    EXPECT_NEAR(dti(NODE), c.DTI, 1e-12 * c.DTI);
  }
}

TEST(BoundaryArrival, UnhandledCasesStop) {
  for (int IFIX : {1, 2, 4}) {
    BoundaryFixture b(0.0, 1.0);
    auto& m = b.f.m;
    RArr1 hp(m.maxima.MAXNP), hstar(m.maxima.MAXNP), dti(m.maxima.MAXNP);
    int IEL = 1, N1 = 1, N2 = 2, IERR = 0;
    double x = h, z = h, vx = 0, vz = 1, TOUT = 0.1;
    const int inner = b.node(1, 1);
    testing::stop_of([&] {
      FIXCHK_H(m, IFIX, inner, inner, IEL, N1, N2, 1, x, z, vx, vz, 1.0, 0.1, TOUT,
               view(std::as_const(m.state.mesh.IB)), table(std::as_const(b.v)),
               view(std::as_const(hp)), view(hstar), view(dti), IERR);
    });
    EXPECT_NE(b.f.printout().find(list_format({"ERROR OCCURRED AT FIXCHK, IFIX,NODE=", IFIX,
                                               inner})),
              std::string::npos);
  }
}

// INTPK_H: one node per arrival code on the 1 x 1 square and its nodes.
TEST(ArrivalValues, EveryCode) {
  TrackFixture f(1, 1);  // nodes (0,0) (1,0) (0,1) (1,1); element 1 = 1 2 4 3
  auto& m = f.m;
  auto& tr = m.state.track;
  RArr1 P(m.maxima.MAXNP), R(m.maxima.MAXNP);
  for (int n = 1; n <= 4; ++n) P(n) = 10.0 * n;
  // node 1: -2 at node 3 (later: the caller's copy) with half the step
  // node 2: -1
  // node 3: -4 between nodes 1 and 2 at 0.25
  // node 4: -2 at node 3 (written earlier in this call) with the whole step
  tr.NODEM(1) = -2;
  tr.MTRAK(1, 1) = 3;
  tr.DTRAK(1) = 1.0;
  tr.NODEM(2) = -1;
  tr.NODEM(3) = -4;
  tr.MTRAK(3, 1) = 1;
  tr.MTRAK(3, 2) = 2;
  tr.DTRAK(3) = 0.25;
  tr.NODEM(4) = -2;
  tr.MTRAK(4, 1) = 3;
  tr.DTRAK(4) = 2.0;
  for (int n = 1; n <= 4; ++n) R(n) = P(n) + 1.0;  // the caller's copy, changed a little
  const double DELT = 2.0;
  INTPK_H(m, 4, DELT, kTolTrack, view(std::as_const(P)), view(R));
  EXPECT_EQ(R(1), 30.0 + (31.0 - 30.0) * 1.0 / DELT);
  EXPECT_EQ(R(2), 20.0);
  EXPECT_EQ(R(3), 10.0 * 0.75 + 20.0 * 0.25);
  EXPECT_EQ(R(4), 30.0 + (R(3) - 30.0) * 2.0 / DELT);

  // -3 at the middle of side 1-2; positive at a node and at the centre; 0.
  tr.NODEM(1) = -3;
  tr.MTRAK(1, 1) = 1;
  tr.MTRAK(1, 2) = 2;
  tr.DTRAK(1) = 0.0;
  tr.XYNODE(1, 1) = 0.5;
  tr.XYNODE(1, 2) = 0.0;
  tr.NODEM(2) = 1;
  tr.XYNODE(2, 1) = 1.0 + 5e-9;
  tr.XYNODE(2, 2) = 1.0;
  tr.NODEM(3) = 1;
  tr.XYNODE(3, 1) = 0.5;
  tr.XYNODE(3, 2) = 0.5;
  tr.NODEM(4) = 0;
  for (int n = 1; n <= 4; ++n) R(n) = -1.0;
  INTPK_H(m, 4, DELT, kTolTrack, view(std::as_const(P)), view(R));
  EXPECT_DOUBLE_EQ(R(1), 15.0);
  EXPECT_EQ(R(2), 40.0);
  EXPECT_DOUBLE_EQ(R(3), 25.0);
  EXPECT_EQ(R(4), -1.0);
  // N = 0 changes nothing.
  INTPK_H(m, 0, DELT, kTolTrack, view(std::as_const(P)), view(R));
  EXPECT_EQ(R(4), -1.0);
}

TEST(ArrivalValues, LinearFieldIsExact) {
  for (bool tri : {false, true}) {
    TrackFixture f(2, 2, tri, 0.7, 0.4);
    // distort the inner node: the quadrilaterals stop being parallelograms
    f.m.geometry.XZ(f.node(1, 1), 1) += 0.13;
    f.m.geometry.XZ(f.node(1, 1), 2) -= 0.05;
    RArr1 C(f.m.maxima.MAXNP);
    for (int n = 1; n <= f.m.gen.NNP; ++n)
      C(n) = 3.0 - f.m.geometry.XZ(n, 1) + 2.0 * f.m.geometry.XZ(n, 2);
    for (int e = 1; e <= f.m.gen.NEL; ++e) {
      const int nn = f.m.geometry.IE(e, 4) == 0 ? 3 : 4;
      double x = 0, z = 0;
      for (int j = 1; j <= nn; ++j) {
        x += f.m.geometry.XZ(f.m.geometry.IE(e, j), 1) / nn;
        z += f.m.geometry.XZ(f.m.geometry.IE(e, j), 2) / nn;
      }
      const double value = INTPK(f.m, nn, e, x, z, kTolTrack, view(std::as_const(C)));
      EXPECT_NEAR(value, 3.0 - x + 2.0 * z, 1e-12) << e;
    }
  }
}

}  // namespace
}  // namespace qwm
