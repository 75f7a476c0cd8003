// Heat boundary conditions: side terms of both forms, the Dirichlet step
// and the boundary temperatures of the Lagrangian step.
#include <gtest/gtest.h>

#include <utility>

#include "core/node_matrix.hpp"
#include "heat_fixture.hpp"
#include "solvers/band.hpp"
#include "setup/condition_counts.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {
namespace {

using namespace qwm::testing;


enum class Kind { variable, cauchy, neumann };

// One square element of side L = 2 (nodes 1, 2 at x = 0); one side at x = 0
// with end fluxes q = -(VXZ(1, 1), VXZ(2, 1)) and boundary value V; an empty
// system.  Returns matrix entries (1,1), (2,2), (1,2) and right sides 1, 2.
struct SideResult {
  double a11, a22, a12, r1, r2;
};

SideResult side(Kind kind, bool conservative, double q1, double q2, double V, int iquad, int kss,
                int ipnts = 0, double told1 = 8.0, double told2 = 12.0) {
  HeatFixture f(1, Strip::quads, 0.0, 2.0);
  f.m.opt.IQUAD = iquad;
  f.m.opt.KSS = kss;
  f.m.opt.W = 0.5;
  f.m.opt.IPNTS = ipnts;
  auto& h = f.m.state.heat;
  f.m.state.flow.VXZ(1, 1) = -q1;
  f.m.state.flow.VXZ(2, 1) = -q2;
  h.TRP(1) = told1;
  h.TRP(2) = told2;
  f.variable_side(1, 1, V);
  auto& heat_counts = f.m.heat_condition_counts;
  if (kind != Kind::variable) {
    // The same side moved into the Cauchy or Neumann table.
    IArr1& NP = kind == Kind::cauchy ? h.NPCBT : h.NPNBT;
    IArr1& types = kind == Kind::cauchy ? h.ICTYPT : h.INTYPT;
    IArr1& el = kind == Kind::cauchy ? h.MCEST : h.MNEST;
    IArr2& tab = kind == Kind::cauchy ? h.ISCT : h.ISNT;
    RArr2& dc = kind == Kind::cauchy ? h.DCOSLCT : h.DCOSLNT;
    RArr1& val = kind == Kind::cauchy ? h.TCB : h.TNB;
    for (int r = 1; r <= 2; ++r) NP(r) = h.NPVBT(r);
    for (int r = 1; r <= 4; ++r) tab(r, 1) = h.ISVT(r, 1);
    for (int r = 1; r <= 3; ++r) dc(r, 1) = h.DCOSLVT(r, 1);
    types(1) = 1;
    el(1) = h.MVEST(1);
    val(1) = V;
    (kind == Kind::cauchy ? heat_counts.NCEST : heat_counts.NNEST) = 1;
    heat_counts.NVEST = 0;
  }
  HeatArrays a = f.arrays();
  if (conservative)
    TBC(f.settings(), a);
  else
    TBC_1(f.settings(), a);
  return {f.coefficient(1, 1), f.coefficient(2, 2), f.coefficient(1, 2), f.m.state.mat.RVCTR(1),
          f.m.state.mat.RVCTR(2)};
}

// Side L = 2, q = (-3, -1), incoming T = 10 and the other kinds; end rule
// (IQUAD 11), Gauss rule (0); W = 0.5 with old temperatures (8, 12).
TEST(HeatBoundary, SideTermsOfBothForms) {
  const double t = 1.0 / 3.0;
  const struct {
    const char* what;
    Kind kind;
    bool conservative;
    double q1, q2, V;
    int iquad, kss;
    SideResult want;
  } cases[] = {
      {"inflow, end rule", Kind::variable, false, -3, -1, 10, 11, 0, {3, 1, 0, 30, 10}},
      {"inflow, Gauss", Kind::variable, false, -3, -1, 10, 0, 0, {5 * t, 1, 2 * t, 70 * t, 50 * t}},
      {"inflow, W = 0.5", Kind::variable, false, -3, -1, 10, 11, 1, {1.5, 0.5, 0, 18, 4}},
      {"outflow adds nothing", Kind::variable, false, 3, 1, 10, 0, 0, {0, 0, 0, 0, 0}},
      {"conservative inflow: right side only",
       Kind::variable,
       true,
       -3,
       -1,
       10,
       11,
       0,
       {0, 0, 0, 30, 10}},
      {"conservative outflow: matrix", Kind::variable, true, 3, 1, 10, 11, 0, {3, 1, 0, 0, 0}},
      {"Cauchy with inflow", Kind::cauchy, false, -3, -1, 5, 11, 0, {3, 1, 0, -5, -5}},
      {"Cauchy with outflow", Kind::cauchy, false, 3, 1, 5, 0, 0, {0, 0, 0, -5, -5}},
      {"conservative Cauchy: no matrix", Kind::cauchy, true, -3, -1, 5, 11, 0, {0, 0, 0, -5, -5}},
      {"Neumann: given flux only", Kind::neumann, false, -3, -1, 5, 0, 1, {0, 0, 0, -5, -5}},
      {"conservative Neumann: flow in the matrix",
       Kind::neumann,
       true,
       -3,
       -1,
       5,
       11,
       0,
       {-3, -1, 0, -5, -5}},
  };
  for (const auto& c : cases)
    for (int ipnts : {0, 1}) {
      const SideResult r = side(c.kind, c.conservative, c.q1, c.q2, c.V, c.iquad, c.kss, ipnts);
      EXPECT_NEAR(r.a11, c.want.a11, 1e-14) << c.what << " " << ipnts;
      EXPECT_NEAR(r.a22, c.want.a22, 1e-14) << c.what;
      EXPECT_NEAR(r.a12, c.want.a12, 1e-14) << c.what;
      EXPECT_NEAR(r.r1, c.want.r1, 1e-13) << c.what;
      EXPECT_NEAR(r.r2, c.want.r2, 1e-13) << c.what;
    }
}

// Profile 0 switches a side or a Dirichlet node off; a side node that is a
// Dirichlet node loses its share of the boundary flux only.
TEST(HeatBoundary, ProfileZeroAndDirichletSideNode) {
  HeatFixture f(1, Strip::quads, 0.0, 2.0);
  f.m.opt.IQUAD = 11;
  f.m.state.flow.VXZ(1, 1) = f.m.state.flow.VXZ(2, 1) = 3.0;
  f.variable_side(1, 1, 10.0);
  f.dirichlet(2, 1, 4.0);
  f.m.state.heat.IVTYPT(1) = 0;
  f.m.state.heat.IDTYPT(1) = f.m.state.heat.IDTYPT(2) = 0;
  HeatArrays a = f.arrays();
  TBC_1(f.settings(), a);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(f.m.state.mat.RVCTR(i), 0.0);
    for (int k = 1; k <= f.m.setup_values.IBAND; ++k) EXPECT_EQ(f.m.state.mat.CMATRX(i, k), 0.0);
  }
  f.m.state.heat.IVTYPT(1) = 1;
  f.m.state.mesh.IBT(1) = 1;
  TBC_1(f.settings(), a);
  EXPECT_EQ(f.m.state.mat.RVCTR(1), 0.0);
  EXPECT_EQ(f.m.state.mat.RVCTR(2), 30.0);
  EXPECT_EQ(f.coefficient(1, 1), 3.0);
}

// Band Dirichlet step on the tridiagonal (-1, 2, -1) of three nodes, value 5
// at node 1: right sides (-10, 5, 0), diagonal -1, nodes 2 and 3 then 10/3
// and 5/3; value 0 keeps row 1 and its right side.  Node-neighbour storage:
// the column is moved the same way and the node's row keeps its diagonal
// with the value on its right side.
TEST(HeatBoundary, DirichletStep) {
  for (double T : {5.0, 0.0})
    for (int ipnts : {0, 1}) {
      HeatFixture f(1, Strip::quads);
      f.m.opt.IPNTS = ipnts;
      HeatSettings s = f.settings();
      s.NNP = 3;
      s.IHALFB = 1;
      s.IHBP = 2;
      s.NJBD = 3;
      auto& LRN = f.m.state.mesh.LRN;
      const int lists[3][3] = {{1, 2, 0}, {2, 1, 3}, {3, 2, 0}};
      for (int i = 1; i <= 3; ++i)
        for (int k = 1; k <= 3; ++k) LRN(k, i) = lists[i - 1][k - 1];
      NodeRows C = node_rows(f.m.state.mat.CMATRX, 3);
      auto set = [&](int i, int j, double v) {
        if (ipnts == 0) {
          f.m.state.mat.CMATRX(i, j - i + 2) = v;
          return;
        }
        for (int k = 1; k <= 3; ++k)
          if (LRN(k, i) == j) C(i, k) = v;
      };
      for (int i = 1; i <= 3; ++i) {
        set(i, i, 2.0);
        if (i > 1) set(i, i - 1, -1.0);
        if (i < 3) set(i, i + 1, -1.0);
      }
      auto& h = f.m.state.heat;
      h.NPDBT(1) = 1;
      h.IDTYPT(1) = 1;
      h.TDB(1) = T;
      s.NDNPT = 1;
      HeatArrays a = f.arrays();
      TBC_1(s, a);
      auto& R = f.m.state.mat.RVCTR;
      if (ipnts == 0) {
        EXPECT_EQ(R(1), T == 0.0 ? 0.0 : -10.0);
        EXPECT_EQ(f.m.state.mat.CMATRX(1, 2), T == 0.0 ? 2.0 : -1.0);
        EXPECT_EQ(f.m.state.mat.CMATRX(1, 3), -1.0);  // the rest of row 1 stays
      } else {
        EXPECT_EQ(R(1), 2.0 * T);
        EXPECT_EQ(C(1, 1), 2.0);
        EXPECT_EQ(C(1, 2), 0.0);
      }
      EXPECT_EQ(R(2), T);
      EXPECT_EQ(R(3), 0.0);
      if (ipnts == 0) {
        EXPECT_EQ(f.m.state.mat.CMATRX(2, 1), 0.0);
        SOLVE(1, f.m.state.mat.CMATRX, R, 3, 1);
        SOLVE(2, f.m.state.mat.CMATRX, R, 3, 1);
        EXPECT_NEAR(R(2), 2.0 * T / 3.0, 1e-15);
        EXPECT_NEAR(R(3), T / 3.0, 1e-15);
      } else {
        EXPECT_EQ(C(2, 2), 0.0);  // column of node 1 in row 2
        EXPECT_EQ(C(2, 1), 2.0);
      }
    }
}

// Boundary temperatures of the Lagrangian step on hand-made tables: node 1
// is a corner of two inflowing variable sides (L = 1, q = -2, T = 10;
// L = 3, q = -1, T = 20) and gets its own old temperature TRP (a variable
// side is a flux condition: its inflow enters through the side term alone);
// node 2 a Cauchy node (q = -2, given flux -6) gets 3; node 3 has outflow
// only and keeps its value; node 4 is a variable and a Dirichlet node and
// gets TR.  A second call changes nothing; profile 0 skips a side.
TEST(HeatBoundary, LagrangianBoundaryTemperatures) {
  HeatFixture f(2, Strip::quads);
  auto& h = f.m.state.heat;
  auto& v = f.m.state.flow;
  auto& heat_counts = f.m.heat_condition_counts;
  // node velocities: VXZ and VXZP average to (2, 1) at node 1
  v.VXZ(1, 1) = 3.0;
  v.VXZP(1, 1) = 1.0;
  v.VXZ(1, 2) = v.VXZP(1, 2) = 1.0;
  v.VXZ(2, 1) = v.VXZP(2, 1) = 2.0;
  v.VXZ(3, 1) = v.VXZP(3, 1) = 1.0;
  v.VXZ(4, 1) = v.VXZP(4, 1) = -1.0;
  for (int i = 5; i <= f.m.gen.NNP; ++i) v.VXZ(i, 1) = v.VXZP(i, 1) = 0.0;
  heat_counts.NVNPT = 5;
  for (int i = 1; i <= 5; ++i) h.NPVBT(i) = i;
  // side 1: nodes 1, 5, normal (-1, 0), L = 1, T = 10
  // side 2: nodes 1, 5, normal (0, -1), L = 3, T = 20 (node 5 has no flow)
  // side 3: nodes 3, 4, normal (1, 0), L = 1, T = 30: outflow at node 3,
  // inflow at node 4
  const int sides[3][2] = {{1, 5}, {1, 5}, {3, 4}};
  const double normals[3][3] = {{-1, 0, 1}, {0, -1, 3}, {1, 0, 1}};
  heat_counts.NVEST = 3;
  for (int s = 1; s <= 3; ++s) {
    h.ISVT(1, s) = sides[s - 1][0];
    h.ISVT(2, s) = sides[s - 1][1];
    for (int r = 1; r <= 3; ++r) h.DCOSLVT(r, s) = normals[s - 1][r - 1];
    h.IVTYPT(s) = s;
  }
  h.TVB(1) = 10.0;
  h.TVB(2) = 20.0;
  h.TVB(3) = 30.0;
  // Cauchy node 2 with one side of normal (-1, 0): q = -2
  heat_counts.NCEST = 1;
  heat_counts.NCNPT = 2;
  h.NPCBT(1) = 2;
  h.NPCBT(2) = 5;
  h.ISCT(1, 1) = 1;
  h.ISCT(2, 1) = 2;
  h.DCOSLCT(1, 1) = -1.0;
  h.DCOSLCT(3, 1) = 2.0;
  h.ICTYPT(1) = 1;
  h.TCB(1) = -6.0;
  // Dirichlet node 4
  heat_counts.NDNPT = 1;
  h.NPDBT(1) = 4;
  h.IDTYPT(1) = 1;
  h.TR(4) = 7.5;
  for (int i = 1; i <= f.m.gen.NNP; ++i) {
    h.TRS(i) = -1.0;
    h.TRP(i) = 100.0 + i;
  }
  HeatArrays a = f.arrays();
  HeatSettings s = f.settings();
  TADVBC(s, a, 1);
  EXPECT_EQ(h.TRS(1), 101.0);
  EXPECT_DOUBLE_EQ(h.TRS(2), 3.0);
  EXPECT_EQ(h.TRS(3), -1.0);
  EXPECT_EQ(h.TRS(4), 7.5);
  EXPECT_EQ(h.TRS(5), -1.0);  // Cauchy node with no flow: weight 0
  RArr1 first = h.TRS;
  TADVBC(s, a, 1);
  for (int i = 1; i <= f.m.gen.NNP; ++i) EXPECT_EQ(h.TRS(i), first(i)) << i;
  // Side 2 off: node 1 still has inflow through side 1; the Dirichlet node 4
  // off is an inflow node of side 3 and takes its own old temperature.
  h.IVTYPT(2) = 0;
  h.IDTYPT(1) = 0;
  TADVBC(s, a, 1);
  EXPECT_EQ(h.TRS(1), 101.0);
  EXPECT_EQ(h.TRS(4), 104.0);
  // A side with no inflow anywhere leaves its nodes alone.
  h.IVTYPT(1) = 0;
  h.IVTYPT(3) = 0;
  for (int i = 1; i <= f.m.gen.NNP; ++i) h.TRS(i) = -1.0;
  TADVBC(s, a, 1);
  EXPECT_EQ(h.TRS(1), -1.0);
  EXPECT_EQ(h.TRS(4), -1.0);
}

// In an axisymmetric run a side carries its mean radius (per radian, as the
// element integrals).  One square of side L = 2 on x in [3, 5]; an inflow
// side (q = -3 at both nodes, incoming T = 10) at either end: the inflow it
// brings is q T r L = 60 r (60 in a plane run, 300 at r = 5, 180 at r = 3,
// where the plain length gave 60), and the side matrix of the advective form
// has row sums q r L / 2 = 3 r, whichever rule.
TEST(HeatBoundary, AxisymmetricSidesCarryTheirMeanRadius) {
  const struct {
    const char* what;
    double CYLIND;
    int column;
    double r;
  } cases[] = {
      {"plane", 0.0, 2, 1.0},
      {"outer end at r = 5", 1.0, 2, 5.0},
      {"inner end at r = 3", 1.0, 1, 3.0},
  };
  for (const auto& c : cases)
    for (bool conservative : {true, false})
      for (int iquad : {11, 0})
        for (int ipnts : {0, 1}) {
          HeatFixture f(1, Strip::quads, 3.0, 2.0);
          f.m.tilt.CYLIND = c.CYLIND;
          f.m.opt.IQUAD = iquad;
          f.m.opt.IPNTS = ipnts;
          const double nx = c.column == 1 ? -1.0 : 1.0;
          const int a = f.bottom(c.column), b = f.top(c.column);
          for (int n : {a, b}) f.m.state.flow.VXZ(n, 1) = -3.0 * nx;
          f.variable_side(c.column, 1, 10.0);
          HeatArrays arr = f.arrays();
          if (conservative)
            TBC(f.settings(), arr);
          else
            TBC_1(f.settings(), arr);
          const auto& R = f.m.state.mat.RVCTR;
          EXPECT_DOUBLE_EQ(R(a) + R(b), 60.0 * c.r) << c.what << " " << iquad << " " << ipnts;
          const double row = conservative ? 0.0 : 3.0 * c.r;
          EXPECT_DOUBLE_EQ(f.coefficient(a, a) + f.coefficient(a, b), row) << c.what;
          EXPECT_DOUBLE_EQ(f.coefficient(b, b) + f.coefficient(b, a), row) << c.what;
        }
}

// The boundary temperatures of the Lagrangian step weigh a side by its
// length times its mean radius in an axisymmetric run: Cauchy bottom sides
// 1-3 (x 0..2, mean radius 1, given flux 10) and 3-5 (x 2..4, mean radius
// 3, given flux 20), outward flux q = 1, give their shared node 3
// (1 10 + 3 20) / 4 = 17.5 against the plane mean 15.
TEST(HeatBoundary, AxisymmetricBoundaryTemperaturesWeighByTheMeanRadius) {
  for (const auto& [CYLIND, shared] : {std::pair{0.0, 15.0}, std::pair{1.0, 17.5}}) {
    HeatFixture f(2, Strip::quads, 0.0, 4.0);
    f.m.tilt.CYLIND = CYLIND;
    auto& h = f.m.state.heat;
    auto& heat_counts = f.m.heat_condition_counts;
    heat_counts.NCNPT = 3;
    h.NPCBT(1) = 1;
    h.NPCBT(2) = 3;
    h.NPCBT(3) = 5;
    heat_counts.NCEST = 2;
    for (int s = 1; s <= 2; ++s) {
      h.ISCT(1, s) = s;
      h.ISCT(2, s) = s + 1;
      h.DCOSLCT(1, s) = 0.0;
      h.DCOSLCT(2, s) = -1.0;
      h.DCOSLCT(3, s) = 2.0;
      h.ICTYPT(s) = s;
    }
    h.TCB(1) = 10.0;
    h.TCB(2) = 20.0;
    for (int i = 1; i <= f.m.gen.NNP; ++i) {
      f.m.state.flow.VXZ(i, 2) = f.m.state.flow.VXZP(i, 2) = -1.0;
      h.TRS(i) = -1.0;
    }
    HeatArrays a = f.arrays();
    TADVBC(f.settings(), a, 1);
    EXPECT_DOUBLE_EQ(h.TRS(3), shared) << CYLIND;
    EXPECT_DOUBLE_EQ(h.TRS(1), 10.0) << CYLIND;
    EXPECT_DOUBLE_EQ(h.TRS(5), 20.0) << CYLIND;
    EXPECT_EQ(h.TRS(2), -1.0) << CYLIND;  // on no side
  }
}

#ifndef NDEBUG
// Nodes off the mesh in the boundary tables are refused by the condition
// readers; the checked build asserts it where the tables are applied.
TEST(HeatBoundaryDeathTest, NodesOffTheMeshAbort) {
  for (bool side : {true, false}) {
    HeatFixture f(1, Strip::quads);
    if (side) {
      f.variable_side(1, 1, 10.0);
      f.m.state.heat.NPVBT(1) = f.m.gen.NNP + 1;
    } else {
      f.dirichlet(1, 1, 5.0);
      f.m.state.heat.NPDBT(2) = f.m.gen.NNP + 1;
    }
    HeatArrays a = f.arrays();
    EXPECT_DEATH(TBC_1(f.settings(), a), "NNP") << side;
  }
}
#endif

}  // namespace
}  // namespace qwm
