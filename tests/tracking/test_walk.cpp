// Backward tracking of every node: paths inside the mesh against the exact
// characteristics of simple fields, boundary arrivals, and the flow twin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "track_fixture.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/track.hpp"

namespace qwm {
namespace {

using testing::TrackFixture;

struct Values {
  RArr2 COLD, CS;
  RArr1 DTI;
  IArr1 INDTC;
};

// Old values a + b x + c z in column 1, and 7 in column 2 (not tracked).
Values linear_values(TrackFixture& f, double a, double b, double c) {
  Values r{RArr2(f.m.maxima.MAXNP, 3), RArr2(f.m.maxima.MAXNP, 3), RArr1(f.m.maxima.MAXNP),
           IArr1(3)};
  for (int n = 1; n <= f.m.gen.NNP; ++n) {
    r.COLD(n, 1) = a + b * f.m.geometry.XZ(n, 1) + c * f.m.geometry.XZ(n, 2);
    r.COLD(n, 2) = 7.0;
    r.CS(n, 1) = -1.0;
    r.CS(n, 2) = -2.0;
  }
  r.INDTC(1) = 1;
  r.INDTC(2) = 0;
  return r;
}

void gntrak(TrackFixture& f, Values& r, const RArr2& v, double DELT) {
  GNTRAK(f.m, 2, 0, 1, DELT, view(f.m.state.mesh.IB), table(r.COLD), table(v), view(r.INDTC),
         table(r.CS), view(r.DTI));
}

// Uniform velocity: every path that ends inside the mesh ends at the node
// moved back by v DELT, within one element or across several, through sides
// and nodes, on quadrilaterals and triangles, every sub-division and both
// velocity options; the arrival value of a linear field is exact.
TEST(NodeWalk, UniformVelocityEndsAtTheExactFoot) {
  struct Vel {
    double vx, vz;
  };
  // within one element; across sides; along a diagonal through nodes;
  // parallel to an axis
  const std::vector<Vel> vels = {{0.1, 0.05}, {0.4, -0.25}, {0.5, 0.5}, {0.0, -0.45}};
  for (bool tri : {false, true})
    for (int sub : {1, 2, 4})
      for (int opt : {1, 2})
        for (std::size_t iv = 0; iv < vels.size(); ++iv) {
          const Vel vel = vels[iv];
          TrackFixture f(3, 3, tri, 1.0 / 3.0, 1.0 / 3.0);
          f.submesh(2, sub, sub, opt);
          const double DELT = 1.0;
          RArr2 v = f.uniform(vel.vx, vel.vz);
          Values r = linear_values(f, 0.5, 2.0, -3.0);
          gntrak(f, r, v, DELT);
          // The averaged option meets a double root when v is parallel to
          // an axis: Newton stops on its relative change, 1e-6 of the way.
          const double tol = (opt == 1 && (vel.vx == 0.0 || vel.vz == 0.0)) ? 1e-6 : 1e-12;
          int inside = 0;
          for (int n = 1; n <= f.m.gen.NNP; ++n) {
            const double x = f.m.geometry.XZ(n, 1) - vel.vx * DELT;
            const double z = f.m.geometry.XZ(n, 2) - vel.vz * DELT;
            if (x < 1e-9 || x > 1.0 - 1e-9 || z < 1e-9 || z > 1.0 - 1e-9) continue;
            ++inside;
            SCOPED_TRACE(::testing::Message() << (tri ? "tri" : "quad") << " sub " << sub << " opt "
                                              << opt << " v " << iv << " node " << n);
            ASSERT_GT(f.m.state.track.NODEM(n), 0);
            EXPECT_NEAR(f.m.state.track.XYNODE(n, 1), x, tol);
            EXPECT_NEAR(f.m.state.track.XYNODE(n, 2), z, tol);
            EXPECT_NEAR(r.CS(n, 1), 0.5 + 2.0 * x - 3.0 * z, 10 * tol);
            EXPECT_EQ(r.CS(n, 2), -2.0);
            EXPECT_EQ(r.DTI(n), 1.0 / DELT);
          }
          EXPECT_GT(inside, 0);
        }
}

// A curved path: velocity (x, 0) on the element [1, 2] x [0, 1], from
// (2, 0.3) back over 0.5 (exact foot 2 exp(-0.5)); the sub-division refines
// the straight steps towards it.
TEST(NodeWalk, CurvedPathRefinesWithTheSubdivision) {
  struct Case {
    int sub, opt;
    double x, R;
  };
  const std::vector<Case> cases = {{1, 1, 1.25, 0.0},         {1, 2, 1.0, 0.0},
                                   {2, 1, 1.2321428571, 0.0}, {2, 2, 1.125, 0.0},
                                   {4, 1, 1.2151223776, 0.0}, {4, 2, 1.1681547619, 0.0}};
  for (const auto& c : cases) {
    TrackFixture f(1, 1);
    for (int n = 1; n <= 4; ++n) f.m.geometry.XZ(n, 1) += 1.0;
    f.submesh(2, c.sub, 1, c.opt);
    tracking::Tracker t(f.m, 2);
    tracking::R4 ex{0, 1, 2, 2, 1}, ez{0, 0, 0, 1, 1}, evx{0, 1, 2, 2, 1}, evz{};
    tracking::I4 ime{0, 1, 2, 4, 3};
    int N1 = 0, N2 = 0;
    double x, z, vx, vz, R;
    t.ELETRK(2.0, 0.3, 2.0, 0.0, ex, ez, evx, evz, 0.5, 1, 4, ime, N1, N2, x, z, vx, vz, R);
    EXPECT_NEAR(x, c.x, 1e-10) << c.sub << " " << c.opt;
    // (x, 0) is parallel to an axis: the averaged search stops near a double
    // root, the cross coordinate within its 1e-6 change test.
    EXPECT_NEAR(z, 0.3, c.opt == 1 ? 1e-6 : 1e-12);
    EXPECT_EQ(R, c.R);
  }
}

// One element, the unit square (nodes 1 2 4 3 counter-clockwise), on a
// 2 x 2 sub-mesh with the constant option; backward motion.
TEST(ElementWalk, EndsAndSides) {
  struct Case {
    const char* name;
    double x, z, vx, vz, DT;
    double ex, ez, R;
    int N1, N2;
  };
  const std::vector<Case> cases = {
      {"corner, path out of the element", 0.0, 0.0, 1.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1, 2},
      {"inside, through side 4", 0.5, 0.5, 1.0, 0.0, 1.0, 0.0, 0.5, 0.5, 3, 1},
      {"inside, through side 1 at a sub-node", 0.6, 0.3, 0.2, 0.6, 1.0, 0.5, 0.0, 0.5, 1, 2},
      {"inside, time used up", 0.7, 0.7, 0.1, 0.2, 1.0, 0.6, 0.5, 0.0, 0, 0},
      {"at rest", 0.3, 0.3, 0.0, 0.0, 1.0, 0.3, 0.3, 0.0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrackFixture f(1, 1);
    f.submesh(2, 2, 2, 2);
    tracking::Tracker t(f.m, 2);
    tracking::R4 ex{0, 0, 1, 1, 0}, ez{0, 0, 0, 1, 1}, evx, evz;
    evx.fill(c.vx);
    evz.fill(c.vz);
    tracking::I4 ime{0, 1, 2, 4, 3};
    int N1 = 0, N2 = 0;
    double x, z, vx, vz, R;
    t.ELETRK(c.x, c.z, c.vx, c.vz, ex, ez, evx, evz, c.DT, 1, 4, ime, N1, N2, x, z, vx, vz, R);
    EXPECT_NEAR(x, c.ex, 1e-12);
    EXPECT_NEAR(z, c.ez, 1e-12);
    EXPECT_NEAR(R, c.R, 1e-12);
    if (c.R != 0.0) {
      EXPECT_EQ(N1, c.N1);
      EXPECT_EQ(N2, c.N2);
    }
  }
}

TEST(ElementWalk, StartOutsideTheElementStops) {
  TrackFixture f(1, 1);
  f.submesh(2, 2, 2, 2);
  tracking::Tracker t(f.m, 2);
  tracking::R4 ex{0, 0, 1, 1, 0}, ez{0, 0, 0, 1, 1}, evx{0, 1, 1, 1, 1}, evz{};
  tracking::I4 ime{0, 1, 2, 4, 3};
  int N1 = 0, N2 = 0;
  double x, z, vx, vz, R;
  testing::stop_of([&] {
    t.ELETRK(1.5, 0.5, 1.0, 0.0, ex, ez, evx, evz, 1.0, 1, 4, ime, N1, N2, x, z, vx, vz, R);
  });
  const std::string p = f.printout();
  EXPECT_NE(p.find("ERROR OCCURRED AT ELETRK---4"), std::string::npos) << p;
  EXPECT_NE(p.find("1.5"), std::string::npos) << p;
}

// A path circling inside one element (averaged option: the polygon stays on
// its circle) crosses its sub-elements turn after turn: the walk is cut
// after 10 steps per sub-element, naming the time left.
TEST(ElementWalk, CirclingPathStops) {
  TrackFixture f(1, 1);
  f.submesh(2, 4, 4, 1);
  tracking::Tracker t(f.m, 2);
  // Rotation about the element centre, exact in the bilinear field.
  tracking::R4 ex{0, 0, 1, 1, 0}, ez{0, 0, 0, 1, 1}, evx{0, 0.5, 0.5, -0.5, -0.5},
      evz{0, -0.5, 0.5, 0.5, -0.5};
  tracking::I4 ime{0, 1, 2, 4, 3};
  int N1 = 0, N2 = 0;
  double x, z, vx, vz, R;
  const Stop s = testing::stop_of([&] {
    t.ELETRK(0.5, 0.3, 0.2, 0.0, ex, ez, evx, evz, 1000.0, 1, 4, ime, N1, N2, x, z, vx, vz, R);
  });
  const std::string p = f.printout();
  EXPECT_NE(p.find("ERROR OCCURRED AT ELETRK---5: NO END OF PATH, NODE, ELEMENT, TIME LEFT="),
            std::string::npos)
      << p;
  EXPECT_NE(s.code(), 0);
}

// The walks kept by the model give every walk the bits it computes: a table
// of walks through a quadrilateral and a triangle on one sub-mesh of both
// kinds (the triangle's 6 sub-nodes within the quadrilateral's 9), walks
// differing in one input, run through one tracker three times (the last in
// reverse) against each walked by a tracker of its own.  The end point and
// velocity, the time left, the side (left alone when not set) and, once the
// tracker ends, the sub-node values: each the last written by a walk of a
// kind that reaches it.
TEST(ElementWalk, KeptWalksGiveTheWalkedBits) {
  using tracking::I4;
  using tracking::R4;
  struct Walk {
    double x, z, vx, vz, DT;
    R4 ex, ez, evx, evz;
    int NEN;
    I4 ime;
  };
  struct Outcome {
    double x, z, vx, vz, R;
    int N1, N2;
    bool operator==(const Outcome& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
  };
  struct Subnodes {
    std::vector<double> XW, YW, VX, VZ;
    bool operator==(const Subnodes&) const = default;
  };
  const R4 qx{0, 0, 1, 1, 0}, qz{0, 0, 0, 1, 1}, tz{0, 0, 0, 1, 0};
  const I4 qn{0, 1, 2, 4, 3}, tn{0, 1, 2, 4, 0};
  const R4 grow{0, 0.5, 1.5, 1.5, 0.5}, none{};
  auto uniform = [](double v) { return R4{0, v, v, v, v}; };
  std::vector<Walk> walks = {
      {0.7, 0.7, 0.1, 0.2, 1.0, qx, qz, uniform(0.1), uniform(0.2), 4, qn},  // time used up
      {0.5, 0.5, 1.0, 0.0, 1.0, qx, qz, uniform(1.0), none, 4, qn},          // through a side
      {0.5, 0.5, 0.3, 0.4, 1.0, qx, qz, uniform(0.3), uniform(0.4), 4, qn},  // from a sub-node
      {1.0, 0.3, 1.5, 0.0, 0.5, qx, qz, grow, none, 4, qn},                  // a curved path
      {0.6, 0.3, 0.2, 0.1, 1.0, qx, tz, uniform(0.2), uniform(0.1), 3, tn},  // triangle, inside
      {0.9, 0.5, 0.5, 0.0, 1.0, qx, tz, grow, none, 3, tn},                  // triangle, a side
  };
  const Walk curved = walks[3];
  for (int change = 0; change < 5; ++change) {
    Walk w = curved;
    if (change == 0) w.DT = 0.25;
    if (change == 1) w.z = 0.375;
    if (change == 2) w.evx[2] = 1.25;
    if (change == 3) w.ex[2] = 1.125;
    if (change == 4) w.x = 0.875;
    walks.push_back(w);
  }
  // Repeats: the triangle after the last quadrilateral, and that
  // quadrilateral again (its sub-node values asked for once more after the
  // triangle's).
  const std::size_t distinct = walks.size();
  walks.push_back(walks[4]);
  walks.push_back(walks[distinct - 1]);

  for (int opt : {1, 2}) {
    SCOPED_TRACE(opt == 1 ? "averaged option" : "constant option");
    auto fixture = [&](TrackFixture& f, int n) {
      f.m.addon.nsexw.NSEXW(1) = n;
      f.m.addon.nsexw.NSEXW(2) = n;
      f.m.opt.TRKPT = opt;
      ADVWRK(f.m.maxima.MXTRK1, f.m.maxima.MXTRK2, n, n, 0, kTolTrack, f.m.state.track.transport);
    };
    auto walk = [](tracking::Tracker& t, const Walk& w) {
      Outcome o{0, 0, 0, 0, 0, -7, -7};
      t.ELETRK(w.x, w.z, w.vx, w.vz, w.ex, w.ez, w.evx, w.evz, w.DT, 1, w.NEN, w.ime, o.N1, o.N2,
               o.x, o.z, o.vx, o.vz, o.R);
      return o;
    };
    auto subnodes = [](TrackFixture& f) {
      Subnodes s;
      for (int i = 1; i <= 9; ++i) {
        s.XW.push_back(f.m.state.track.XW(i));
        s.YW.push_back(f.m.state.track.YW(i));
        s.VX.push_back(f.m.addon.velw.VELW(i, 1));
        s.VZ.push_back(f.m.addon.velw.VELW(i, 2));
      }
      return s;
    };
    std::vector<Outcome> alone;
    std::vector<Subnodes> filled;
    for (const Walk& w : walks) {
      TrackFixture f(1, 1);
      fixture(f, 2);
      {
        tracking::Tracker t(f.m, 2);
        alone.push_back(walk(t, w));
      }
      filled.push_back(subnodes(f));
    }
    for (std::size_t i = 1; i < distinct; ++i)
      for (std::size_t j = 0; j < i; ++j)
        EXPECT_FALSE(alone[i] == alone[j]) << "walks " << j << " and " << i << " end alike";

    TrackFixture f(1, 1);
    fixture(f, 2);
    const Subnodes start = subnodes(f);
    for (int pass = 0; pass < 3; ++pass) {
      Subnodes want = pass == 0 ? start : subnodes(f);
      {
        tracking::Tracker t(f.m, 2);
        for (std::size_t k = 0; k < walks.size(); ++k) {
          const std::size_t i = pass == 2 ? walks.size() - 1 - k : k;
          EXPECT_TRUE(walk(t, walks[i]) == alone[i]) << "pass " << pass << ", walk " << i;
          const std::size_t reach = walks[i].NEN == 4 ? 9 : 6;
          for (std::size_t n = 0; n < reach; ++n) {
            want.XW[n] = filled[i].XW[n];
            want.YW[n] = filled[i].YW[n];
            want.VX[n] = filled[i].VX[n];
            want.VZ[n] = filled[i].VZ[n];
          }
        }
      }
      EXPECT_TRUE(subnodes(f) == want) << "pass " << pass;
    }
    int kept = 0;
    for (const auto& slot : f.m.state.track.transport_walks.slots) kept += slot.used;
    EXPECT_EQ(kept, static_cast<int>(distinct));

    // Other counts, other tables: the kept walks no longer hold.
    TrackFixture g(1, 1);
    fixture(g, 4);
    fixture(f, 4);
    tracking::Tracker tf(f.m, 2), tg(g.m, 2);
    for (const Walk& w : walks) EXPECT_TRUE(walk(tf, w) == walk(tg, w));
    EXPECT_FALSE(walk(tf, curved) == alone[3]);
  }
}

TEST(NodeWalk, ZeroAndTinyVelocity) {
  TrackFixture f(2, 2);
  f.submesh(2, 2, 2, 2);
  Values r = linear_values(f, 1.0, 1.0, 1.0);
  RArr2 v = f.uniform(0.0, 0.0);
  const int mid = f.node(1, 1);
  v(mid, 2) = 1.0E-300;
  gntrak(f, r, v, 2.0);
  EXPECT_EQ(f.m.state.track.NODEM(1), -1);
  EXPECT_EQ(r.CS(1, 1), r.COLD(1, 1));
  EXPECT_EQ(r.CS(1, 2), -2.0);
  EXPECT_EQ(r.DTI(1), 0.5);
  EXPECT_GT(f.m.state.track.NODEM(mid), 0);
  EXPECT_EQ(r.CS(mid, 1), r.COLD(mid, 1));
}

// Boundary arrivals of v = (1, 0) over DELT = 0.5 on the unit square cut in
// 3 x 3: paths from the nodes at x = 1/3 reach the left side after 1/3.
TEST(NodeWalk, BoundaryArrivals) {
  const double h = 1.0 / 3.0, DELT = 0.5;
  // Arrival at a node of code 1: record -2 with the time left.
  {
    TrackFixture f(3, 3, false, h, h);
    f.submesh(2, 2, 2, 2);
    for (int j = 0; j <= 3; ++j) f.m.state.mesh.IB(f.node(0, j)) = 1;
    Values r = linear_values(f, 0.0, 1.0, 1.0);
    for (int j = 0; j <= 3; ++j) r.CS(f.node(0, j), 1) = 10.0;  // end-of-step boundary value
    gntrak(f, r, f.uniform(1.0, 0.0), DELT);
    const int n = f.node(1, 1), b = f.node(0, 1);
    EXPECT_EQ(f.m.state.track.NODEM(n), -2);
    EXPECT_EQ(f.m.state.track.MTRAK(n, 1), b);
    EXPECT_NEAR(f.m.state.track.DTRAK(n), DELT - h, 1e-12);
    const double A = r.COLD(b, 1);
    EXPECT_NEAR(r.CS(n, 1), A + (10.0 - A) * (DELT - h) / DELT, 1e-12);
    EXPECT_NEAR(r.DTI(n), 1.0 / h, 1e-9);
  }
  // Crossing a side of code-1 nodes between them: record -3.
  {
    TrackFixture f(3, 3, false, h, h);
    for (int j = 1; j <= 2; ++j) f.m.geometry.XZ(f.node(0, j), 2) += 0.1;
    f.submesh(2, 2, 2, 2);
    for (int j = 0; j <= 3; ++j) f.m.state.mesh.IB(f.node(0, j)) = 1;
    Values r = linear_values(f, 0.0, 1.0, 1.0);
    gntrak(f, r, f.uniform(1.0, 0.0), DELT);
    const int n = f.node(1, 1);
    const auto& tr = f.m.state.track;
    EXPECT_EQ(tr.NODEM(n), -3);
    const int N1 = tr.MTRAK(n, 1), N2 = tr.MTRAK(n, 2);
    EXPECT_EQ(std::min(N1, N2), f.node(0, 0));
    EXPECT_EQ(std::max(N1, N2), f.node(0, 1));
    EXPECT_NEAR(tr.DTRAK(n), DELT - h, 1e-12);
    EXPECT_NEAR(tr.XYNODE(n, 1), 0.0, 1e-12);
    EXPECT_NEAR(tr.XYNODE(n, 2), h, 1e-12);
    EXPECT_NEAR(r.DTI(n), 1.0 / h, 1e-9);
    const double F = std::abs(f.m.geometry.XZ(N2, 2) - h) / (h + 0.1);
    // CS at the side nodes holds the caller's -1: V = COLD + (-1 - COLD) tau / DELT.
    auto V = [&](int k) { return r.COLD(k, 1) + (-1.0 - r.COLD(k, 1)) * (DELT - h) / DELT; };
    EXPECT_NEAR(r.CS(n, 1), V(N1) * F + V(N2) * (1.0 - F), 1e-12);
  }
  // An oblique path meeting a side of code 5 slides along it for the time
  // left: record -4 at the crossing moved back by that time times the
  // tangential velocity.
  {
    TrackFixture f(3, 3, false, h, h);
    f.submesh(2, 2, 2, 2);
    Values r = linear_values(f, 0.0, 1.0, 1.0);
    gntrak(f, r, f.uniform(1.0, 0.5), DELT);
    const int n = f.node(1, 1);
    const auto& tr = f.m.state.track;
    EXPECT_EQ(tr.NODEM(n), -4);
    EXPECT_EQ(tr.MTRAK(n, 1), f.node(0, 1));
    EXPECT_EQ(tr.MTRAK(n, 2), f.node(0, 0));
    // crossing at z = h/2 with 1/6 left, moved down by 1/12: 3/4 of the way
    EXPECT_NEAR(tr.DTRAK(n), 0.75, 1e-15);
    EXPECT_NEAR(r.CS(n, 1), r.COLD(f.node(0, 1), 1) * 0.25 + r.COLD(f.node(0, 0), 1) * 0.75, 1e-15);
    EXPECT_EQ(r.DTI(n), 1.0 / DELT);
  }
  // A corner whose two boundary neighbours both lie downstream: no move.
  {
    TrackFixture f(3, 3, false, h, h);
    f.submesh(2, 2, 2, 2);
    Values r = linear_values(f, 0.0, 1.0, 1.0);
    gntrak(f, r, f.uniform(1.0, 1.0), DELT);
    EXPECT_EQ(f.m.state.track.NODEM(1), 0);
    EXPECT_EQ(r.CS(1, 1), -1.0);
    EXPECT_EQ(r.DTI(1), 1.0 / DELT);
  }
  // A corner of code 1 whose elements refuse the path: DTI = 1.0E30.
  {
    TrackFixture f(3, 3, false, h, h);
    f.submesh(2, 2, 2, 2);
    f.m.state.mesh.IB(1) = 1;
    Values r = linear_values(f, 0.0, 1.0, 1.0);
    gntrak(f, r, f.uniform(1.0, 1.0), DELT);
    EXPECT_EQ(f.m.state.track.NODEM(1), 0);
    EXPECT_EQ(r.DTI(1), 1.0E30);
  }
}

// The flow twin is the same walk over one column: bit for bit.
TEST(NodeWalk, FlowTwinEqualsOneColumn) {
  for (bool tri : {false, true}) {
    TrackFixture f(3, 3, tri, 1.0 / 3.0, 1.0 / 3.0);
    f.submesh(1, 2, 3, 1);
    f.submesh(2, 2, 3, 1);
    RArr2 v(f.m.maxima.MAXNP, 2);
    for (int n = 1; n <= f.m.gen.NNP; ++n) {  // a rotating field
      v(n, 1) = -(f.m.geometry.XZ(n, 2) - 0.5);
      v(n, 2) = f.m.geometry.XZ(n, 1) - 0.5;
    }
    Values r = linear_values(f, 1.0, 0.3, 0.7);
    IArr1 one(1);
    one(1) = 1;
    GNTRAK(f.m, 1, 0, 1, 0.8, view(f.m.state.mesh.IB), table(r.COLD), table(v), view(one),
           table(r.CS), view(r.DTI));
    const IArr1 nodem = f.m.state.track.NODEM;
    const RArr2 xy = f.m.state.track.XYNODE;
    RArr1 HP(f.m.maxima.MAXNP), HSTAR(f.m.maxima.MAXNP), DTI(f.m.maxima.MAXNP);
    for (int n = 1; n <= f.m.gen.NNP; ++n) {
      HP(n) = r.COLD(n, 1);
      HSTAR(n) = -1.0;
    }
    f.m.state.track.NODEM.fill(0);
    f.m.state.track.XYNODE.fill(0.0);
    GNTRAK_H(f.m, 1, 0.8, view(f.m.state.mesh.IB), view(HP), table(v), view(HSTAR), view(DTI));
    int moved = 0;
    for (int n = 1; n <= f.m.gen.NNP; ++n) {
      EXPECT_EQ(f.m.state.track.NODEM(n), nodem(n)) << n;
      EXPECT_EQ(f.m.state.track.XYNODE(n, 1), xy(n, 1)) << n;
      EXPECT_EQ(f.m.state.track.XYNODE(n, 2), xy(n, 2)) << n;
      EXPECT_EQ(HSTAR(n), r.CS(n, 1)) << n;
      EXPECT_EQ(DTI(n), r.DTI(n)) << n;
      moved += nodem(n) > 0;
    }
    EXPECT_GT(moved, 4);
  }
}

TEST(NodeWalk, InteriorNodeRefusedStops) {
  // Every element around an inner node refuses a path when the velocity
  // field makes the element walk find no exit: the boundary-exit service
  // stops with its message.
  TrackFixture f(2, 2);
  f.submesh(2, 1, 1, 2);
  Values r = linear_values(f, 0.0, 1.0, 1.0);
  tracking::ValueSet vs{table(r.COLD), table(r.CS), view(r.INDTC), 2};
  int IEL = 1, N1 = 0, N2 = 0, IERR = 0;
  double x = 1, z = 1, vx = 1, vz = 0, TOUT = 0.5;
  RArr2 v = f.uniform(1.0, 0.0);
  const Stop s = testing::stop_of([&] {
    tracking::FIXCHK(f.m, 1, f.node(1, 1), f.node(1, 1), IEL, N1, N2, 1, x, z, vx, vz, 1.0, 0.5,
                     TOUT, view(f.m.state.mesh.IB), table(v), vs, view(r.DTI), IERR);
  });
  EXPECT_NE(f.printout().find("ERROR OCCURRED AT FIXCHK, IFIX,NODE="), std::string::npos);
  EXPECT_NE(s.code(), 0);
}

}  // namespace
}  // namespace qwm

namespace qwm {
namespace {

// A path that circles for many turns is cut after 10 NEL + 10 element
// entries, with a stop naming the node, the element and the time left.
TEST(NodeWalk, EndlessPathStops) {
  TrackFixture f(4, 4);
  f.submesh(2, 1, 1, 1);
  RArr2 v(f.m.maxima.MAXNP, 2);
  for (int n = 1; n <= f.m.gen.NNP; ++n) {
    v(n, 1) = -(f.m.geometry.XZ(n, 2) - 2.0);
    v(n, 2) = f.m.geometry.XZ(n, 1) - 2.0;
  }
  Values r = linear_values(f, 0.0, 1.0, 1.0);
  const Stop s = testing::stop_of([&] { gntrak(f, r, v, 1000.0); });
  const std::string p = f.printout();
  EXPECT_NE(p.find("ERROR OCCURRED AT GNTRAK: NO END OF PATH, NODE, ELEMENT, TIME LEFT="),
            std::string::npos)
      << p;
  EXPECT_NE(s.code(), 0);
  // The stop names the node, the step length and the velocity tracked, and
  // what a user can change.
  EXPECT_NE(s.message().find("\n The backward tracking of node 7 over the time step DELT =  "
                             "1.00000E+03 (velocity  1.00000E+00 -1.00000E+00) found no path"),
            std::string::npos)
      << s.message();
  EXPECT_NE(s.message().find("check DELT of the general deck"), std::string::npos) << s.message();
}

}  // namespace
}  // namespace qwm
