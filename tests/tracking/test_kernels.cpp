// The small routines of the tracking: work arrays and mesh queries, point
// location, the exit from a sub-element and the local coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "track_fixture.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/track.hpp"

namespace qwm {
namespace {

using namespace tracking;
using testing::TrackFixture;

View1<const double> v1(const R4& a) { return View1<const double>(a.data() + 1, 4); }

TEST(Queries, WorkArraysRotate) {
  IArr2 IE(2, 5);
  const int quad[4] = {5, 6, 7, 8}, tri[3] = {1, 2, 3};
  for (int j = 0; j < 4; ++j) IE(1, j + 1) = quad[j];
  for (int j = 0; j < 3; ++j) IE(2, j + 1) = tri[j];
  RArr1 X(8), Y(8), VX(8), VY(8);
  for (int n = 1; n <= 8; ++n) {
    X(n) = n;
    Y(n) = 10 * n;
    VX(n) = 100 * n;
    VY(n) = 1000 * n;
  }
  struct Case {
    int M, NEN, IROT, KROT;
    std::vector<int> nodes;
  };
  const std::vector<Case> cases = {{2, 3, 2, 1, {2, 3, 1}},
                                   {2, 3, 2, 3, {1, 2, 3}},
                                   {2, 3, 2, 0, {1, 2, 3}},
                                   {1, 4, 3, 3, {7, 8, 5, 6}},
                                   {1, 4, 1, 3, {5, 6, 7, 8}}};
  for (const auto& c : cases) {
    Work4 w;
    w.IME[4] = -9;
    WRKARY(c.KROT, table(IE), view(X), view(Y), view(VX), view(VY), c.M, c.NEN, c.IROT, w);
    for (int i = 1; i <= c.NEN; ++i) {
      const int g = c.nodes[i - 1];
      EXPECT_EQ(w.IME[i], g);
      EXPECT_EQ(w.XX[i], g);
      EXPECT_EQ(w.YY[i], 10 * g);
      EXPECT_EQ(w.VXX[i], 100 * g);
      EXPECT_EQ(w.VYY[i], 1000 * g);
    }
    if (c.NEN == 3) {
      EXPECT_EQ(w.IME[4], -9);
    }
  }
  EXPECT_EQ(ELENOD(0), 3);
  EXPECT_EQ(ELENOD(7), 4);
}

TEST(Queries, CoincidenceAndNeighbours) {
  TrackFixture f(2, 1);  // elements 1 (nodes 1 2 5 4) and 2 (2 3 6 5)
  const auto X = column(std::as_const(f.m.geometry.XZ), 1),
             Y = column(std::as_const(f.m.geometry.XZ), 2);
  const auto NLRL = view(std::as_const(f.m.state.mesh.NLRL));
  struct Case {
    double x, z;
    int coin;
  };
  // node 2 is (1, 0), node 5 is (1, 1)
  for (const Case c : {Case{1 + 9e-8, 9e-8, 2}, Case{1 + 1.1e-7, 0, 0}, Case{1, -1.1e-7, 0},
                       Case{1, 0.5, 0}, Case{1 - 5e-8, 1 + 5e-8, 5}}) {
    int NCOIN = -1, NCON = -1;
    CKCOIN(X, Y, c.x, c.z, NLRL, 2, 5, kTolTrack, NCOIN, NCON);
    EXPECT_EQ(NCOIN, c.coin) << c.x << " " << c.z;
    EXPECT_EQ(NCON, c.coin == 0 ? -1 : 2);
  }
  // Within range of both nodes: the first wins.
  {
    RArr1 xs(2), zs(2);
    IArr1 nl(2);
    xs(2) = 5e-8;
    int NCOIN = 0, NCON = 0;
    CKCOIN(view(std::as_const(xs)), view(std::as_const(zs)), 0.0, 0.0, view(std::as_const(nl)), 2,
           1, kTolTrack, NCOIN, NCON);
    EXPECT_EQ(NCOIN, 2);
  }
  int MNEW = -1, ICNEL = 0;
  const auto LRL = table(std::as_const(f.m.state.mesh.LRL));
  CKCNEL(2, 5, 1, NLRL, LRL, MNEW, ICNEL);
  EXPECT_EQ(MNEW, 2);
  EXPECT_EQ(ICNEL, 2);
  CKCNEL(1, 2, 1, NLRL, LRL, MNEW, ICNEL);
  EXPECT_EQ(MNEW, 0);
  EXPECT_EQ(ICNEL, 1);
}

TEST(Queries, OnlineKeepsTheDistanceFromTheFirstNode) {
  R4 x{0, 0, 2, 0, 0}, y{0, 0, 0, 0, 0};
  struct Case {
    double px, py, ex, ey;
  };
  for (const Case c :
       {Case{3, 1, 2, 0}, Case{0, 0, 0, 0}, Case{0, 1, 1, 0}, Case{1, 0.5, std::sqrt(1.25), 0}}) {
    double px = c.px, py = c.py;
    ONLINE(v1(x), v1(y), 1, 2, px, py);
    EXPECT_DOUBLE_EQ(px, c.ex);
    EXPECT_DOUBLE_EQ(py, c.ey);
  }
}

TEST(Queries, SideOfTheElementFromPositionCodes) {
  // sub-nodes 1..8 carry the codes below
  IArr1 codes(8);
  const int c[8] = {11, 1, 12, 2, 13, 3, 14, 4};
  for (int i = 0; i < 8; ++i) codes(i + 1) = c[i];
  const I4 quad{0, 21, 22, 23, 24}, tri{0, 31, 32, 33, 0};
  const auto IBW = view(std::as_const(codes));
  auto at_node = [&](int nen, const I4& ime, int node) {
    int a = 0, b = 0;
    IBWCHK(node, nen, ime, IBW, a, b);
    return std::pair(a, b);
  };
  auto at_side = [&](int nen, const I4& ime, int p, int q) {
    int a = p, b = q;
    IBWCHK(0, nen, ime, IBW, a, b);
    return std::pair(a, b);
  };
  using P = std::pair<int, int>;
  EXPECT_EQ(at_node(4, quad, 1), P(21, 22));
  EXPECT_EQ(at_node(4, quad, 2), P(21, 22));
  EXPECT_EQ(at_node(4, quad, 3), P(22, 23));
  EXPECT_EQ(at_node(4, quad, 4), P(22, 23));
  EXPECT_EQ(at_node(4, quad, 5), P(23, 24));
  EXPECT_EQ(at_node(4, quad, 6), P(23, 24));
  EXPECT_EQ(at_node(4, quad, 7), P(24, 21));
  EXPECT_EQ(at_node(4, quad, 8), P(24, 21));
  EXPECT_EQ(at_side(4, quad, 1, 3), P(21, 22));  // (11, 12)
  EXPECT_EQ(at_side(4, quad, 7, 1), P(24, 21));  // (14, 11)
  EXPECT_EQ(at_side(4, quad, 3, 4), P(22, 23));  // (12, 2)
  EXPECT_EQ(at_side(4, quad, 2, 3), P(21, 22));  // (1, 12)
  EXPECT_EQ(at_node(3, tri, 5), P(33, 31));      // 13
  EXPECT_EQ(at_side(3, tri, 3, 5), P(32, 33));   // (12, 13)
  EXPECT_EQ(at_side(3, tri, 5, 1), P(33, 31));   // (13, 11)
}

// The 2 x 2 sub-mesh of the square [0, 2]^2: sub-node (i, j) at (i, j).
struct Located {
  TrackFixture f{1, 1};
  RArr1 XW{40}, YW{40};
  RArr2 VELW{40, 2};
  Located() {
    f.submesh(2, 2, 2, 2);
    for (int j = 0; j <= 2; ++j)
      for (int i = 0; i <= 2; ++i) {
        const int s = 3 * j + i + 1;
        XW(s) = i;
        YW(s) = j;
        VELW(s, 1) = 10 * s;
        VELW(s, 2) = -s;
      }
  }
  struct Out {
    double x, y, vx = -1, vy = -1;
    I4 KSIDE{};
    int MSUB = -3, NODEW = -3, NCONW = -3, KLOC = -3;
  };
  Out locate(double x, double y) {
    Out o{x, y};
    MMLOC(f.m, view(std::as_const(XW)), view(std::as_const(YW)), table(std::as_const(VELW)),
          slab(std::as_const(f.m.state.track.transport.IEW), 1),
          column(std::as_const(f.m.state.track.transport.NLRLW), 1), 4, kTolTrack, 4, o.x, o.y,
          o.vx, o.vy, o.KSIDE, o.MSUB, o.NODEW, o.NCONW, o.KLOC);
    return o;
  }
};

TEST(Locate, SubNodeSideInsideAndOutside) {
  Located l;
  auto o = l.locate(1 + 0.5e-8, 1 - 0.5e-8);
  EXPECT_EQ(o.KLOC, 0);
  EXPECT_EQ(o.NODEW, 5);
  EXPECT_EQ(o.NCONW, 4);
  EXPECT_EQ(o.MSUB, 1);
  EXPECT_EQ(o.x, 1.0);
  EXPECT_EQ(o.y, 1.0);
  EXPECT_EQ(o.vx, 50.0);
  EXPECT_EQ(o.vy, -5.0);

  o = l.locate(1 + 0.5e-8, 0.4);  // on the sub-side 2-5 shared by 1 and 2
  EXPECT_EQ(o.KLOC, -1);
  EXPECT_EQ(o.MSUB, 1);
  EXPECT_EQ(o.KSIDE, (I4{0, 2, 1, 2, 2}));
  EXPECT_EQ(o.x, 1.0);
  EXPECT_NEAR(o.y, 0.4, 1e-15);
  EXPECT_EQ(o.vx, -1.0);  // velocity set only on a sub-node

  o = l.locate(1.5, -0.5e-8);  // just outside the element's side 1
  EXPECT_EQ(o.MSUB, 2);
  EXPECT_EQ(o.KSIDE[1], 1);
  EXPECT_EQ(o.y, 0.0);
  EXPECT_NEAR(o.x, 1.5, 1e-15);

  o = l.locate(1.5, 1.25);
  EXPECT_EQ(o.MSUB, 4);
  EXPECT_EQ(o.KSIDE, (I4{0, 2, 2, 2, 2}));
  EXPECT_EQ(o.x, 1.5);
  EXPECT_EQ(o.y, 1.25);

  o = l.locate(2.5, 1.0);  // outside: nothing found, MSUB untouched
  EXPECT_EQ(o.KLOC, -1);
  EXPECT_EQ(o.MSUB, -3);
}

TEST(Locate, ZeroLengthSubSideStops) {
  Located l;
  l.XW(2) = 0.0;  // sub-node 2 on sub-node 1
  l.YW(2) = 0.0;
  testing::stop_of([&] { l.locate(0.5, 0.5); });
  EXPECT_NE(l.f.printout().find("ERROR OCCURRED AT MMLOC, AA=0.0D0 --- STOP"), std::string::npos);
}

// The unit square as a sub-element, nodes counter-clockwise from (0, 0).
Work4 square(double vx, double vy) {
  Work4 w;
  w.XX = {0, 0, 1, 1, 0};
  w.YY = {0, 0, 0, 1, 1};
  w.VXX = {0, vx, vx, vx, vx};
  w.VYY = {0, vy, vy, vy, vy};
  return w;
}

struct Exit {
  double XE = 0, YE = 0, VXE = 0, VYE = 0, DTLEFT = -1;
};

Exit locq(Model& m, const Work4& w, double x, double y, double vx, double vy, int N1, int N2,
          double dt, int back, int ivel) {
  Exit e;
  LOCQ2D(m, w, x, y, vx, vy, N1, N2, dt, back, ivel, kTolTrack, e.XE, e.YE, e.VXE, e.VYE, e.DTLEFT);
  return e;
}

TEST(SubElementExit, ConstantAndAveragedVelocity) {
  TrackFixture f(1, 1);
  // Constant velocity, crossing time exactly the time left: stops inside.
  Work4 w = square(2.0, 0.0);
  Exit e = locq(f.m, w, 0.5, 0.5, 2.0, 0.0, 2, 3, 0.25, 0, 2);
  EXPECT_EQ(e.DTLEFT, 0.0);
  EXPECT_EQ(e.XE, 1.0);
  EXPECT_EQ(e.VXE, 2.0);
  // Uniform field, both options: the straight crossing with the time left.
  for (int ivel : {1, 2}) {
    w = square(1.0, 0.5);
    e = locq(f.m, w, 0.5, 0.5, 1.0, 0.5, 2, 3, 1.0, 0, ivel);
    EXPECT_NEAR(e.XE, 1.0, 1e-12);
    EXPECT_NEAR(e.YE, 0.75, 1e-12);
    EXPECT_NEAR(e.DTLEFT, 0.5, 1e-12);
    EXPECT_NEAR(e.VXE, 1.0, 1e-12);
    // Backward: against the velocity, through the left side; the exit
    // velocity keeps the sign of the field.
    e = locq(f.m, w, 0.5, 0.5, 1.0, 0.5, 4, 1, 1.0, 1, ivel);
    EXPECT_NEAR(e.XE, 0.0, 1e-12);
    EXPECT_NEAR(e.YE, 0.25, 1e-12);
    EXPECT_NEAR(e.DTLEFT, 0.5, 1e-12);
    EXPECT_NEAR(e.VXE, 1.0, 1e-12);
    EXPECT_NEAR(e.VYE, 0.5, 1e-12);
  }
  // The start velocity and the side's cancel: no exit.
  w = square(-1.0, 0.0);
  e = locq(f.m, w, 0.5, 0.5, 1.0, 0.0, 2, 3, 1.0, 0, 1);
  EXPECT_EQ(e.DTLEFT, 1.0);
  // A remaining displacement within the tolerance: no time left.
  w = square(1.0e-9, 0.0);
  e = locq(f.m, w, 0.5, 0.5, 1.0e-9, 0.0, 2, 3, 5.0e8 + 1.0, 0, 1);
  EXPECT_EQ(e.DTLEFT, 0.0);
  EXPECT_NEAR(e.XE, 1.0, 1e-9);
  // A non-finite velocity never passes as an exit.
  w = square(1.0, 0.0);
  e = locq(f.m, w, 0.5, 0.5, std::numeric_limits<double>::quiet_NaN(), 0.0, 2, 3, 1.0, 0, 1);
  EXPECT_EQ(e.DTLEFT, 1.0);
}

// The memo of searches gives every search the bits it computes: a table of
// searches each differing from the first in one input (the start point and
// velocity, each value of the side's two nodes, the time, the direction),
// through the memo twice in a row and once in reverse, against each
// searched on its own.
TEST(SubElementExit, MemoGivesTheSearchedBits) {
  struct Search {
    Work4 w;
    double x, y, vx, vy, dt;
    int N1, N2, back;
  };
  Search base{square(1.0, 0.5), 0.5, 0.5, 1.0, 0.5, 1.0, 2, 3, 0};
  base.w.VXX[3] = 1.7;  // a side whose velocity turns along it
  base.w.VYY[3] = 0.25;
  std::vector<Search> table(1, base);
  const auto vary = [&](auto field, double to) {
    Search c = base;
    field(c) = to;
    table.push_back(c);
  };
  vary([](Search& c) -> double& { return c.x; }, 0.625);
  vary([](Search& c) -> double& { return c.y; }, 0.25);
  vary([](Search& c) -> double& { return c.vx; }, 1.25);
  vary([](Search& c) -> double& { return c.vy; }, 0.5078125);
  vary([](Search& c) -> double& { return c.dt; }, 0.125);
  for (int n : {2, 3}) {
    vary([n](Search& c) -> double& { return c.w.XX[n]; }, base.w.XX[n] + 0.0625);
    vary([n](Search& c) -> double& { return c.w.YY[n]; }, base.w.YY[n] + 0.0625);
    vary([n](Search& c) -> double& { return c.w.VXX[n]; }, 1.5 * base.w.VXX[n]);
    vary([n](Search& c) -> double& { return c.w.VYY[n]; }, 0.375 + base.w.VYY[n]);
  }
  table.push_back(base);
  table.back().back = 1;  // backward, towards the other side
  auto same = [](const Exit& a, const Exit& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  std::vector<Exit> alone;
  for (const Search& c : table) {
    TrackFixture f(1, 1);
    alone.push_back(locq(f.m, c.w, c.x, c.y, c.vx, c.vy, c.N1, c.N2, c.dt, c.back, 1));
  }
  for (std::size_t i = 1; i < table.size(); ++i)
    EXPECT_FALSE(same(alone[i], alone[0])) << "search " << i << " does not test its input";
  TrackFixture f(1, 1);
  prepare_search_memos(f.m);
  for (int pass = 0; pass < 3; ++pass)
    for (std::size_t k = 0; k < table.size(); ++k) {
      const std::size_t i = pass == 2 ? table.size() - 1 - k : k;
      const Search& c = table[i];
      const Exit e = locq(f.m, c.w, c.x, c.y, c.vx, c.vy, c.N1, c.N2, c.dt, c.back, 1);
      EXPECT_TRUE(same(e, alone[i])) << "pass " << pass << ", search " << i;
    }
}

TEST(SubElementExit, ParallelPathStops) {
  TrackFixture f(1, 1);
  const Work4 w = square(0.0, 1.0);
  testing::stop_of([&] { locq(f.m, w, 0.5, 0.5, 0.0, 1.0, 2, 3, 1.0, 0, 2); });
  const std::string p = f.printout();
  for (const char* s : {"DENO=0 IN 2DSURE", "SOMETHING WRONG WITH THE DATA:", "XP,YP,VXP,VYP=",
                        "      0.5000      0.5000      0.0000      1.0000",
                        "XX(N1),YY(N1),XX(N2),YY(N2)=", "STOP SIMULATION"})
    EXPECT_NE(p.find(s), std::string::npos) << s << "\n" << p;
}

TEST(SubElementExit, SideOfTheMotion) {
  const Work4 w = square(1.0, 0.0);
  // path along x through (0.5, 0.5): nodes 1, 2 below (right of the motion)
  EXPECT_GT(FCOS(w, 0.5, 0.5, 1.0, 0.0, 1, 2), 0.0);
  EXPECT_LT(FCOS(w, 0.5, 0.5, 1.0, 0.0, 4, 2), 0.0);
  EXPECT_EQ(FCOS(w, 0.0, 1.0, 1.0, 0.0, 3, 2), 0.0);  // node 3 on the line
}

// The memo of local coordinates gives every point the bits its search
// finds: points differing from the first in one corner coordinate or in the
// point itself, through the memo twice and once in reverse, against each
// found on its own.
TEST(LocalCoordinates, MemoGivesTheSearchedBits) {
  struct Point {
    R4 X, Y;
    double x, y;
  };
  const Point base{{0, -1.0, 1.125, 0.875, -1.25}, {0, -1.0, -0.75, 1.0, 1.125}, 0.3, -0.2};
  std::vector<Point> table(1, base);
  for (int i = 1; i <= 4; ++i) {
    table.push_back(base);
    table.back().X[i] += 0.0625;
    table.push_back(base);
    table.back().Y[i] -= 0.0625;
  }
  table.push_back(base);
  table.back().x = 0.3125;
  table.push_back(base);
  table.back().y = -0.1875;
  struct Found {
    double xi, eta;
    bool operator==(const Found& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
  };
  std::vector<Found> alone;
  for (const Point& p : table) {
    TrackFixture f(1, 1);
    Found r{9, 9};
    XSI2D(f.m, p.X, p.Y, p.x, p.y, 1, r.xi, r.eta);
    alone.push_back(r);
  }
  for (std::size_t i = 1; i < table.size(); ++i)
    EXPECT_FALSE(alone[i] == alone[0]) << "point " << i << " does not test its input";
  TrackFixture f(1, 1);
  prepare_search_memos(f.m);
  for (int pass = 0; pass < 3; ++pass)
    for (std::size_t k = 0; k < table.size(); ++k) {
      const std::size_t i = pass == 2 ? table.size() - 1 - k : k;
      const Point& p = table[i];
      Found r{9, 9};
      XSI2D(f.m, p.X, p.Y, p.x, p.y, 1, r.xi, r.eta);
      EXPECT_TRUE(r == alone[i]) << "pass " << pass << ", point " << i;
    }
}

TEST(LocalCoordinates, RoundTripAndCases) {
  TrackFixture f(1, 1);
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-0.3, 0.3), s(-0.95, 0.95);
  for (int k = 0; k < 200; ++k) {
    // a convex quadrilateral: the unit square's corners moved a little
    R4 X{0, -1 + u(gen), 1 + u(gen), 1 + u(gen), -1 + u(gen)};
    R4 Y{0, -1 + u(gen), -1 + u(gen), 1 + u(gen), 1 + u(gen)};
    const double xi = s(gen), eta = s(gen);
    const double N[5] = {0, (1 - xi) * (1 - eta) / 4, (1 + xi) * (1 - eta) / 4,
                         (1 + xi) * (1 + eta) / 4, (1 - xi) * (1 + eta) / 4};
    double xp = 0, yp = 0;
    for (int i = 1; i <= 4; ++i) {
      xp += N[i] * X[i];
      yp += N[i] * Y[i];
    }
    double a = 9, b = 9;
    XSI2D(f.m, X, Y, xp, yp, 1, a, b);
    EXPECT_NEAR(a, xi, 1e-10);
    EXPECT_NEAR(b, eta, 1e-10);
  }
  const R4 X{0, 0, 2, 3, 1}, Y{0, 0, 0, 1, 1};  // a parallelogram
  double a, b;
  XSI2D(f.m, X, Y, 1.5, 0.5, 1, a, b);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 0.0);
  XSI2D(f.m, X, Y, 3.0, 1.0, 1, a, b);
  EXPECT_NEAR(a, 1.0, 1e-6);
  EXPECT_NEAR(b, 1.0, 1e-6);
  const R4 RX{0, 0, 4, 4, 0}, RY{0, 0, 0, 2, 2};  // an axis-aligned rectangle
  XSI2D(f.m, RX, RY, 1.0, 1.5, 1, a, b);
  EXPECT_EQ(a, -0.5);
  EXPECT_EQ(b, 0.5);
  XSI2D(f.m, X, Y, 2.0 + 1e-9, 0.0, 1, a, b);  // outside by less than the tolerance
  EXPECT_EQ(a, 1.0);
  EXPECT_EQ(b, -1.0);
  EXPECT_EQ(f.printout().find("FAIL"), std::string::npos);
}

// Points on an element's axis (half-way between two nodes, as arrival
// points of a column tracked at Courant number 0.5 lie): the coordinate that
// should be 0 comes out of round-off at 1e-17 to 1e-31, where its relative
// change need never get small.  The search converges quietly and returns the
// axis within round-off.
TEST(LocalCoordinates, PointsOnAnAxisConverge) {
  TrackFixture f(1, 1);
  struct Case {
    double x0, y0, w, h, xp_at, yp_at;  // element [x0, x0 + w] x [y0, y0 + h]; point in local units
  };
  std::vector<Case> cases;
  for (int k = 0; k < 40; ++k) {
    const double x0 = 0.025 * k;
    cases.push_back({x0, 0.0, 0.025, 0.025, 0.0, -1.0});  // on the bottom side, xi = 0
    cases.push_back({x0, 0.0, 0.025, 0.025, 0.0, 1.0});   // on the top side
    cases.push_back({0.0, x0, 0.025, 0.025, 1.0, 0.0});   // on a vertical side, eta = 0
  }
  cases.push_back({1.0e3 + 0.1, -7.3, 0.1, 0.3, 0.0, 0.0});  // the centre, far from the origin
  for (const auto& c : cases) {
    const R4 X{0, c.x0, c.x0 + c.w, c.x0 + c.w, c.x0}, Y{0, c.y0, c.y0, c.y0 + c.h, c.y0 + c.h};
    const double xp = c.x0 + 0.5 * c.w * (1.0 + c.xp_at), yp = c.y0 + 0.5 * c.h * (1.0 + c.yp_at);
    double a = 9, b = 9;
    XSI2D(f.m, X, Y, xp, yp, 1, a, b);
    EXPECT_NEAR(a, c.xp_at, 1e-12) << c.x0 << " " << c.y0;
    EXPECT_NEAR(b, c.yp_at, 1e-12) << c.x0 << " " << c.y0;
  }
  // Arrival points of the heat column at Courant number 0.5 (bits as the
  // tracking left them): mid-way in x, 3.3e-11 above the bottom side.  The
  // iterate of xi creeps at 1e-30 and its relative change stays near 1e-2.
  const struct {
    double x1, x2, xp;
  } column[] = {{0x1.7333333333333p-1, 0x1.8p-1, 0x1.799999999999ap-1},
                {0x1.b333333333333p-1, 0x1.cp-1, 0x1.b99999999999ap-1}};
  for (const auto& c : column) {
    const R4 X{0, c.x1, c.x2, c.x2, c.x1},
        Y{0, 0.0, 0.0, 0x1.999999999999ap-6, 0x1.999999999999ap-6};
    const double yp = 0x1.1ed5d545773c3p-35;
    double a = 9, b = 9;
    XSI2D(f.m, X, Y, c.xp, yp, 30, a, b);
    EXPECT_NEAR(a, 0.0, 1e-12);
    EXPECT_NEAR(b, -1.0 + 2.0 * yp / 0x1.999999999999ap-6, 1e-12);
  }
  EXPECT_EQ(f.printout().find("FAIL"), std::string::npos) << f.printout();
}

TEST(LocalCoordinates, NoConvergenceStops) {
  struct Case {
    R4 X, Y;
    double xp, yp;
  };
  const std::vector<Case> cases = {
      {{0, 0, 2, 3, 1}, {0, 0, 0, 1, 1}, 4.0, 0.5},   // far outside
      {{0, 1, 1, 1, 1}, {0, 0, 0, 1, 1}, 1.0, 0.5}};  // no width: no finite iterate
  for (const auto& c : cases) {
    TrackFixture f(1, 1);
    double a, b;
    testing::stop_of([&] { XSI2D(f.m, c.X, c.Y, c.xp, c.yp, 17, a, b); });
    const std::string p = f.printout();
    EXPECT_NE(p.find("1* FAIL TO CONVERGE IN COMPUTING XSI, ETA, AND ZTA:"), std::string::npos)
        << p;
    EXPECT_NE(p.find(",   M =  17"), std::string::npos) << p;
    EXPECT_NE(p.find("IT CAN NOT REACH CONVERGENCE ----- WARNING AT XSI2D"), std::string::npos);
    EXPECT_NE(p.find("XX(I),YY(I) ARE AS THE FOLLOWING:"), std::string::npos);
  }
}

TEST(LocalCoordinates, TriangleWeights) {
  TrackFixture f(1, 1);
  for (bool reversed : {false, true}) {
    R4 X{0, 0, 2, 0.5, 0}, Y{0, 0, 0, 1.5, 0};
    if (reversed) {
      std::swap(X[2], X[3]);
      std::swap(Y[2], Y[3]);
    }
    R4 DL{0, 0, 0, 0, 42};
    BASE1(f.m, X, Y, 0.7, 0.4, 1, 3, DL);
    EXPECT_NEAR(DL[1] + DL[2] + DL[3], 1.0, 1e-15);
    EXPECT_NEAR(DL[1] * X[1] + DL[2] * X[2] + DL[3] * X[3], 0.7, 1e-15);
    EXPECT_NEAR(DL[1] * Y[1] + DL[2] * Y[2] + DL[3] * Y[3], 0.4, 1e-15);
    EXPECT_EQ(DL[4], 42);
    R4 untouched{0, 5, 5, 5, 5};
    BASE1(f.m, X, Y, 0.7, 0.4, 1, 5, untouched);
    EXPECT_EQ(untouched, (R4{0, 5, 5, 5, 5}));
  }
}

}  // namespace
}  // namespace qwm
