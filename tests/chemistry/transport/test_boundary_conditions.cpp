// Transport boundary conditions: the Dirichlet elimination in both storages,
// the side terms with their time weights, the residual form of the same
// sides and the inflow marks.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <vector>

#include "chemistry/transport/transport_fixture.hpp"
#include "setup/condition_counts.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"

namespace qwm::testing {
namespace {

// A chain of five nodes, each listing its neighbours in ascending order,
// with the matrix (-1, 2, -1) and right side 0.
struct Chain {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  explicit Chain(int IPNTS) {
    m.maxima.MAXNP = 5;
    m.maxima.MXJBD = 3;
    m.maxima.MXBW = 3;
    m.maxima.MXDNPC = 4;
    m.maxima.MXCKV = 1;
    m.gen.NDIM = 2;
    m.state.allocate(m.maxima, m.gen);
    m.gen.NNP = 5;
    m.geometry.NJBD = 3;
    m.setup_values.IHALFB = 1;
    m.setup_values.IHBP = 2;
    m.setup_values.IBAND = 3;
    m.opt.IPNTS = IPNTS;
    auto& LRN = m.state.mesh.LRN;
    for (int i = 1; i <= 5; ++i) {
      int k = 0;
      for (int j = i - 1; j <= i + 1; ++j)
        if (j >= 1 && j <= 5) LRN(++k, i) = j;
    }
    for (int i = 1; i <= 5; ++i)
      for (int j = 1; j <= 5; ++j)
        if (std::abs(i - j) <= 1) set(i, j, i == j ? 2.0 : -1.0);
  }
  int slot(int i, int j) {
    for (int k = 1; k <= 3; ++k)
      if (m.state.mesh.LRN(k, i) == j) return k;
    return 0;
  }
  double& at(int i, int j) {
    if (m.opt.IPNTS <= 0) return m.state.mat.CMATRX(i, j - i + 2);
    return node_rows(m.state.mat.CMATRX, 3)(i, slot(i, j));
  }
  void set(int i, int j, double v) { at(i, j) = v; }
  std::vector<double> solve() {
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(5, 5);
    Eigen::VectorXd b(5);
    for (int i = 1; i <= 5; ++i) {
      b(i - 1) = m.state.mat.RVCTR(i);
      for (int j = std::max(1, i - 1); j <= std::min(5, i + 1); ++j) A(i - 1, j - 1) = at(i, j);
    }
    const Eigen::VectorXd x = A.fullPivLu().solve(b);
    return std::vector<double>(x.data(), x.data() + 5);
  }
};

TEST(TransportBC, DirichletNodesInBothStoragesAndOrders) {
  struct Entry {
    int node;
    double value;
  };
  const std::vector<std::vector<Entry>> orders = {
      {{1, 1.0}, {5, 0.0}},
      {{5, 0.0}, {1, 1.0}},
      // a node listed twice is one entry at its last value
      {{1, 2.0}, {5, 0.0}, {1, 1.0}},
  };
  for (int IPNTS : {0, 1})
    for (int IALT : {0, 1})
      for (const auto& order : orders) {
        Chain c(IPNTS);
        c.m.opt.IALT = IALT;
        for (const Entry& e : order) {
          const int i = ++c.m.chem_condition_counts.NDNPC;
          c.m.state.chem.NPDB(i) = e.node;
          // The split form fixes the mobile part, the iterative form the total.
          c.m.state.chem.CDBD(i, 1) = IALT != 0 ? e.value : 99.0;
          c.m.state.chem.TD(i, 1) = IALT != 0 ? 99.0 : e.value;
        }
        BC(c.m, boundary_columns(c.m, 1), c.m.state.mat.CMATRX, c.m.state.mat.RVCTR);
        const std::vector<double> x = c.solve();
        const double want[5] = {1.0, 0.75, 0.5, 0.25, 0.0};
        for (int i = 0; i < 5; ++i)
          EXPECT_NEAR(x[static_cast<std::size_t>(i)], want[i], 1e-14)
              << "IPNTS " << IPNTS << " IALT " << IALT << " entries " << order.size() << " node "
              << i + 1;
        // Each Dirichlet row is a unit row.
        EXPECT_EQ(c.at(1, 1), 1.0);
        EXPECT_EQ(c.at(1, 2), 0.0);
      }
}

// One variable side of length 2 at the left end of a one-element strip,
// inflow q = -3 at both nodes, incoming value 10, old values (8, 12).
struct SideCase {
  const char* name;
  int IQUAD, IALT;
  double sp;  // S + P at both nodes
  double a11, a12, r1, r2;
};

TEST(TransportBC, VariableSideWeightsInTime) {
  const SideCase cases[] = {
      {"Gauss points", 0, 1, 0.0, 1.0, 0.5, 16.0, 14.0},
      {"Gauss points, iterative form with S + P = 1", 0, 0, 1.0, 1.0, 0.5, 17.5, 15.5},
      {"side ends", 11, 1, 0.0, 1.5, 0.0, 18.0, 12.0},
  };
  for (int IPNTS : {0, 1})
    for (const SideCase& k : cases) {
      TransportStrip s(1, 2.0);
      auto& m = s.m;
      m.opt.IPNTS = IPNTS;
      m.opt.IQUAD = k.IQUAD;
      m.opt.IALT = k.IALT;
      s.side(TransportStrip::Kind::variable, 1, 1, 2, -1.0, 0.0, 2.0);
      auto& c = m.state.chem;
      c.CVBV(1, 1) = 10.0;
      c.CSTAR(1, 1) = 8.0;
      c.CSTAR(2, 1) = 12.0;
      for (int n : {1, 2}) {
        m.state.flow.VXZ(n, 1) = 3.0;
        c.S(n, 1) = k.sp;
      }
      BC(m, boundary_columns(m, 1), m.state.mat.CMATRX, m.state.mat.RVCTR);
      EXPECT_DOUBLE_EQ(s.coefficient(1, 1), k.a11) << k.name;
      EXPECT_DOUBLE_EQ(s.coefficient(2, 2), k.a11) << k.name;
      EXPECT_DOUBLE_EQ(s.coefficient(1, 2), k.a12) << k.name;
      EXPECT_DOUBLE_EQ(s.coefficient(2, 1), k.a12) << k.name;
      EXPECT_DOUBLE_EQ(m.state.mat.RVCTR(1), k.r1) << k.name;
      EXPECT_DOUBLE_EQ(m.state.mat.RVCTR(2), k.r2) << k.name;
      // Nothing else of the system moves.
      EXPECT_EQ(s.coefficient(3, 3), 0.0);
      EXPECT_EQ(m.state.mat.RVCTR(3), 0.0);
    }
}

// In an axisymmetric run a side carries its mean radius 0.5 (x1 + x2), as
// the element integrals carry the radius of their points (per radian, no
// 2 pi).  Sides of a two-element strip with h = 2, inflow q = -3 at both
// nodes, value 10, old values (8, 12), Gauss points: the plane terms are
// those of VariableSideWeightsInTime (matrix +[1 .5; .5 1], right sides +16,
// +14); the inflow of the end side at x = 4 is q c 2 pi r L / 2 pi = 240.
TEST(TransportBC, AxisymmetricSidesCarryTheirMeanRadius) {
  struct Case {
    const char* name;
    double CYLIND;
    int a, b;       // side nodes, first and second
    double nx, nz;  // outward normal
    double radius;  // factor expected on every term
  } cases[] = {
      {"end side at x = 4, plane", 0.0, 5, 6, 1.0, 0.0, 1.0},
      {"end side at x = 4", 1.0, 5, 6, 1.0, 0.0, 4.0},
      {"bottom side from x = 2 to x = 4", 1.0, 3, 5, 0.0, -1.0, 3.0},
      {"end side on the axis", 1.0, 1, 2, -1.0, 0.0, 0.0},
  };
  for (int IPNTS : {0, 1})
    for (const Case& k : cases) {
      TransportStrip s(2, 4.0);
      auto& m = s.m;
      m.opt.IPNTS = IPNTS;
      m.opt.IQUAD = 0;
      m.opt.IALT = 1;
      m.tilt.CYLIND = k.CYLIND;
      s.side(TransportStrip::Kind::variable, k.a == 1 ? 1 : 2, k.a, k.b, k.nx, k.nz, 2.0);
      auto& c = m.state.chem;
      c.CVBV(1, 1) = 10.0;
      c.CSTAR(k.a, 1) = 8.0;
      c.CSTAR(k.b, 1) = 12.0;
      for (int n : {k.a, k.b}) {
        m.state.flow.VXZ(n, 1) = -3.0 * k.nx;
        m.state.flow.VXZ(n, 2) = -3.0 * k.nz;
      }
      BC(m, boundary_columns(m, 1), m.state.mat.CMATRX, m.state.mat.RVCTR);
      const double r = k.radius;
      EXPECT_DOUBLE_EQ(s.coefficient(k.a, k.a), r * 1.0) << k.name;
      EXPECT_DOUBLE_EQ(s.coefficient(k.b, k.b), r * 1.0) << k.name;
      EXPECT_DOUBLE_EQ(s.coefficient(k.a, k.b), r * 0.5) << k.name;
      EXPECT_DOUBLE_EQ(s.coefficient(k.b, k.a), r * 0.5) << k.name;
      EXPECT_DOUBLE_EQ(m.state.mat.RVCTR(k.a), r * 16.0) << k.name;
      EXPECT_DOUBLE_EQ(m.state.mat.RVCTR(k.b), r * 14.0) << k.name;
      // The inflow term alone, the old-level part taken off again.
      const double old = 0.5 * r * (3.0 * 8.0 + 3.0 * 12.0);  // W2 times the column sums of BQ
      EXPECT_DOUBLE_EQ(m.state.mat.RVCTR(k.a) + m.state.mat.RVCTR(k.b) + old, r * 60.0) << k.name;
    }
}

// The residual terms of a side equal the system terms applied to the same
// totals: BC_R at Cm = A Cm - b of BC in a steady call of the split form.
TEST(TransportBC, ResidualSidesAreTheSystemSidesAppliedToTotals) {
  using Kind = TransportStrip::Kind;
  for (Kind kind : {Kind::variable, Kind::cauchy, Kind::neumann})
    for (int LGRN : {-1, 0, 1})
      for (int IQUAD : {0, 12}) {
        TransportStrip s(2, 2.0);
        auto& m = s.m;
        m.opt.IPNTS = 1;
        m.opt.KSS = 0;
        m.opt.IALT = 1;
        m.opt.LGRN = LGRN;
        m.opt.IQUAD = IQUAD;
        // both end sides of the strip; the velocity changes sign along
        // them so that a variable side has inflow and outflow points
        s.side(kind, 1, 1, 2, -1.0, 0.0, 1.0);
        s.side(kind, 2, 5, 6, 1.0, 0.0, 1.0);
        const double vx[6] = {2.0, -1.0, 0.5, 0.5, -3.0, 1.5};
        for (int n = 1; n <= 6; ++n) m.state.flow.VXZ(n, 1) = vx[n - 1];
        auto& c = m.state.chem;
        for (int side = 1; side <= 2; ++side)
          c.CVBV(side, 1) = c.CCBD(side, 1) = c.CNBN(side, 1) = 4.0 + side;
        const double Cm[6] = {1.0, 2.0, 0.0, 0.0, 3.0, -1.0};
        BC(m, boundary_columns(m, 1), m.state.mat.CMATRX, m.state.mat.RVCTR);
        RArr1 residual(m.maxima.MAXNP);
        auto& e = m.addon.eqx;
        e.CEQA.allocate(m.maxima.MAXNP);
        e.CEQAP.allocate(m.maxima.MAXNP);
        for (int n = 1; n <= 6; ++n) {
          // split into two levels whose mean is Cm
          e.CEQA(n) = Cm[n - 1] + 0.25;
          e.CEQAP(n) = Cm[n - 1] - 0.25;
        }
        BC_R(m, column(std::as_const(c.CVBV), 1), column(std::as_const(c.CCBD), 1),
             column(std::as_const(c.CNBN), 1), residual);
        for (int i = 1; i <= 6; ++i) {
          double Ax = 0.0;
          for (int j = 1; j <= 6; ++j) Ax += s.coefficient(i, j) * Cm[j - 1];
          EXPECT_NEAR(residual(i), Ax - m.state.mat.RVCTR(i), 1e-13)
              << "kind " << static_cast<int>(kind) << " LGRN " << LGRN << " IQUAD " << IQUAD
              << " node " << i;
        }
      }
}

TEST(TransportBC, InflowMarks) {
  TransportStrip s(2, 2.0);
  auto& m = s.m;
  // Left end side (normal -x) and bottom side of element 1 (normal -z)
  // share node 1; the right end side has no normal flow.
  s.side(TransportStrip::Kind::variable, 1, 1, 2, -1.0, 0.0, 1.0);
  s.side(TransportStrip::Kind::variable, 1, 1, 3, 0.0, -1.0, 1.0);
  s.side(TransportStrip::Kind::variable, 2, 5, 6, 1.0, 0.0, 1.0);
  // Outward normal velocity: -vx on the left side, -vz on the bottom.
  auto& V = m.state.flow.VXZ;
  V(1, 1) = -1.0;  // node 1 leaves through the left side ...
  V(1, 2) = -2.0;  // ... and through the bottom
  V(2, 1) = -1.0;  // node 2 leaves through the left side
  V(3, 2) = -1.0;  // node 3 leaves through the bottom
  V(5, 2) = 1.0;   // node 5 flows along the right side
  IArr1 INFVBC(m.maxima.MAXNP);
  INFVBC.fill(7);
  CHKVBC(m, INFVBC);
  EXPECT_EQ(INFVBC(1), 0);
  EXPECT_EQ(INFVBC(2), 0);
  EXPECT_EQ(INFVBC(3), 0);
  EXPECT_EQ(INFVBC(5), 0);
  V(2, 1) = 1.0;  // node 2 now enters through the left side
  V(1, 2) = 2.0;  // node 1 enters through the bottom, still leaves to the left
  CHKVBC(m, INFVBC);
  EXPECT_EQ(INFVBC(1), 1);
  EXPECT_EQ(INFVBC(2), 1);
  EXPECT_EQ(INFVBC(3), 0);
  // every entry is cleared, also beyond NNP
  EXPECT_EQ(INFVBC(m.maxima.MAXNP), 0);
}

}  // namespace
}  // namespace qwm::testing
