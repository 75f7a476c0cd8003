// Node-local kernels of the transient reactive step: the backward-Euler
// updates of the immobile variables, the kinetic-term linearisation and the
// area-weighted smoothing of the reaction time scale.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chemistry/drivers/drivers.hpp"
#include "core/stop.hpp"
#include "flow/velocity/velocity.hpp"
#include "setup/model.hpp"

namespace qwm {
namespace {

// Arrays of the immobile updates: 3 node slots (2 live), 2 components and
// 2 kinetic variables.
struct Immobile {
  RArr2 T{3, 4}, TW{3, 4}, TP{3, 4}, RHS{3, 2}, ALHS{3, 2};
  RArr1 THN{3}, DTHN{3}, CNSLDA{3}, AFAN{3};
  IArr1 INDTC{4};
  Immobile() {
    T.fill(-1.0);
    TW.fill(-2.0);
    TP.fill(3.0);
    THN.fill(0.4);
  }
};

// One node, every term: T solves THN (T - TP) / DELT = THN (RHS - ALHS T)
// - (DTHN + AFAN THN CNSLDA) T; the special forms are exact.
TEST(ImmobileUpdates, ImplicitStepOfTheBalance) {
  struct Case {
    const char* name;
    double THN, DTHN, AFAN, CNSLDA, DELT, RHS, ALHS, TP;
    double expected;  // < -1e30: check the balance instead
  } cases[] = {
      {"no moisture change: source only", 0.3, 0.0, 2.0, 0.0, 0.5, 0.4, 1.0, 2.0,
       (2.0 + 0.5 * 0.4) / (1.0 + 0.5 * 1.0)},
      {"zero step: TP", 0.3, 0.7, 2.0, 1.5, 0.0, 0.4, 1.0, 2.0, 2.0},
      {"no source, no change: TP", 0.3, 0.0, 0.0, 0.0, 0.5, 0.0, 0.0, 2.0, 2.0},
      {"wetting and consolidation", 0.25, 0.1, 0.02, 3.0, 0.5, 0.4, 1.0, 2.0, -1e31},
      {"drying", 0.25, -0.2, 0.0, 0.0, 0.5, -0.1, 0.3, 2.0, -1e31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Immobile a;
    a.INDTC(3) = 3;
    a.THN(1) = c.THN;
    a.DTHN(1) = c.DTHN;
    a.AFAN(1) = c.AFAN;
    a.CNSLDA(1) = c.CNSLDA;
    a.RHS(1, 1) = c.RHS;
    a.ALHS(1, 1) = c.ALHS;
    a.TP(1, 3) = c.TP;
    TACKINIM(a.T, a.TW, a.TP, a.INDTC, a.THN, a.DTHN, c.DELT, 1, 2, 2, a.CNSLDA, a.AFAN, a.RHS,
             a.ALHS);
    const double t = a.T(1, 3);
    EXPECT_EQ(a.TW(1, 3), t);
    if (c.expected > -1e30) {
      EXPECT_DOUBLE_EQ(t, c.expected);
    } else {
      const double lhs = c.THN * (t - c.TP) / c.DELT;
      const double rhs = c.THN * (c.RHS - c.ALHS * t) - (c.DTHN + c.AFAN * c.THN * c.CNSLDA) * t;
      EXPECT_NEAR(lhs, rhs, 1e-14);
    }
  }
}

// Which entries each update writes: TACADZ the immobile components, TACKINIM
// the immobile kinetic variables, nodes 1..NNP only; without a source the two
// give the same bits.
TEST(ImmobileUpdates, TypesNodesAndOneKernel) {
  Immobile a;
  for (int K = 1; K <= 4; ++K) a.INDTC(K) = 0;  // components and kinetic variables of type 0
  a.INDTC(2) = 1;
  for (int NP = 1; NP <= 3; ++NP) {
    a.DTHN(NP) = 0.05 * NP;
    a.AFAN(NP) = 0.01;
    a.CNSLDA(NP) = 2.0;
    a.TP(NP, 1) = a.TP(NP, 4) = 1.0 + NP;
  }
  TACADZ(a.T, a.TW, a.TP, a.INDTC, a.THN, a.DTHN, 0.5, 2, 2, a.CNSLDA, a.AFAN);
  for (int NP = 1; NP <= 2; ++NP) {
    EXPECT_LT(a.T(NP, 1), a.TP(NP, 1));  // diluted by wetting
    EXPECT_EQ(a.TW(NP, 1), a.T(NP, 1));
  }
  EXPECT_EQ(a.T(3, 1), -1.0);  // beyond NNP
  EXPECT_EQ(a.T(1, 2), -1.0);  // mobile component
  EXPECT_EQ(a.T(1, 3), -1.0);  // kinetic variable of type 0
  EXPECT_EQ(a.T(1, 4), -1.0);
  TACKINIM(a.T, a.TW, a.TP, a.INDTC, a.THN, a.DTHN, 0.5, 2, 2, 2, a.CNSLDA, a.AFAN, a.RHS, a.ALHS);
  EXPECT_EQ(a.T(1, 4), -1.0);  // type 0: not an immobile kinetic variable
  a.INDTC(4) = 3;              // same data as component 1, no source
  TACKINIM(a.T, a.TW, a.TP, a.INDTC, a.THN, a.DTHN, 0.5, 2, 2, 2, a.CNSLDA, a.AFAN, a.RHS, a.ALHS);
  for (int NP = 1; NP <= 2; ++NP) EXPECT_EQ(a.T(NP, 4), a.T(NP, 1));
  EXPECT_EQ(a.T(1, 3), -1.0);
}

// A denominator that is not positive (a dry node, or drying faster than the
// water holds) stops, naming the node, the variable and DELT.
TEST(ImmobileUpdates, DenominatorNotPositiveStops) {
  struct Case {
    double THN, DTHN;
    bool kinetic;
    const char* text;
  } cases[] = {
      {0.0, 0.0, false,
       "TACADZ: DENOMINATOR  0.00000E+00 NOT POSITIVE AT NODE 2, VARIABLE 1, "
       "DELT =  5.00000E-01"},
      {0.1, -0.5, true,
       "TACKINIM: DENOMINATOR -1.50000E-01 NOT POSITIVE AT NODE 2, VARIABLE 4, "
       "DELT =  5.00000E-01"},
  };
  for (const auto& c : cases) {
    Immobile a;
    a.INDTC(1) = 0;
    a.INDTC(4) = 3;
    a.THN(2) = c.THN;
    a.DTHN(2) = c.DTHN;
    try {
      if (c.kinetic)
        TACKINIM(a.T, a.TW, a.TP, a.INDTC, a.THN, a.DTHN, 0.5, 2, 2, 2, a.CNSLDA, a.AFAN, a.RHS,
                 a.ALHS);
      else
        TACADZ(a.T, a.TW, a.TP, a.INDTC, a.THN, a.DTHN, 0.5, 2, 2, a.CNSLDA, a.AFAN);
      ADD_FAILURE() << "no stop";
    } catch (const Stop& e) {
      EXPECT_EQ(e.message(), c.text);
    }
  }
}

// Linearisation at one node: 2 components (the second immobile), 3 kinetic
// variables of types (1, 0, 1).  Row m of RTE holds the derivatives of a
// rate that is linear in the totals; the linearised source must give that
// rate exactly at any value X of the variable's own new total.
struct Linear {
  static constexpr int NOCM = 2, NOKIV = 3;
  RArr2 TW{2, 5}, T{2, 5}, TRKIV{2, 3}, RHS{2, 3}, ALHS{2, 3};
  RArr3 RTE{3, 6, 2};
  IArr1 NKRKV{3}, INDTC{5}, MOB{2};
  Linear() {
    const int types[5] = {1, 0, 1, 0, 1};
    for (int K = 1; K <= 5; ++K) {
      INDTC(K) = types[K - 1];
      TW(2, K) = 1.0 + 0.5 * K;
      T(2, K) = 2.0 - 0.25 * K;
    }
    NKRKV.fill(1);
    RHS.fill(7.0);
    ALHS.fill(8.0);
  }
};

TEST(KineticLinearisation, ReproducesALinearRate) {
  // Rate of kinetic variable KV: r0 + sum over variables of non-zero type of
  // g(K) Y(K).  Columns: component 1, then kinetic variables 1 and 3 (the
  // second has type 0 and no column).
  for (int KV : {1, 3}) {
    SCOPED_TRACE(KV);
    Linear a;
    const int own = a.NOCM + (KV == 1 ? 1 : 2);
    const double g1 = 0.3, gk1 = -0.7, gk3 = 0.45, r0 = 0.125;
    auto rate = [&](const double Y[6]) { return r0 + g1 * Y[1] + gk1 * Y[3] + gk3 * Y[5]; };
    double tw[6], y[6];
    for (int K = 1; K <= 5; ++K) tw[K] = a.TW(2, K);
    a.TRKIV(2, KV) = rate(tw);
    a.MOB(2) = 1;  // one row used before
    a.RTE(2, 1, 2) = g1;
    a.RTE(2, 2, 2) = 99.0;  // immobile component: never read
    a.RTE(2, 3, 2) = gk1;   // kinetic variable 1
    a.RTE(2, 4, 2) = gk3;   // kinetic variable 3
    PRTYLR(KV, 2, a.TW, a.T, a.RTE, a.TRKIV, a.NKRKV, a.INDTC, a.NOCM, a.NOKIV, 1, a.MOB, a.RHS,
           a.ALHS);
    EXPECT_EQ(a.MOB(2), 2);
    EXPECT_EQ(a.ALHS(2, KV), -a.RTE(2, own, 2));
    for (double X : {0.0, 1.0, -3.5}) {
      for (int K = 1; K <= 5; ++K) y[K] = a.T(2, K);
      y[a.NOCM + KV] = X;
      EXPECT_NEAR(a.RHS(2, KV) - a.ALHS(2, KV) * X, rate(y), 1e-14) << X;
    }
    EXPECT_EQ(a.RHS(1, KV), 7.0);  // other nodes untouched
  }
}

// Picard coupling takes the rate as it is and still uses a row; a variable
// of type 0 or changed by no reaction is passed over.
TEST(KineticLinearisation, PicardAndSkippedVariables) {
  Linear a;
  a.TRKIV(2, 1) = -0.5;
  a.RTE(1, 3, 2) = 5.0;
  PRTYLR(1, 2, a.TW, a.T, a.RTE, a.TRKIV, a.NKRKV, a.INDTC, a.NOCM, a.NOKIV, 0, a.MOB, a.RHS,
         a.ALHS);
  EXPECT_EQ(a.RHS(2, 1), -0.5);
  EXPECT_EQ(a.ALHS(2, 1), 0.0);
  EXPECT_EQ(a.MOB(2), 1);
  a.NKRKV(3) = 0;
  for (int KV : {2, 3}) {
    PRTYLR(KV, 2, a.TW, a.T, a.RTE, a.TRKIV, a.NKRKV, a.INDTC, a.NOCM, a.NOKIV, 1, a.MOB, a.RHS,
           a.ALHS);
    EXPECT_EQ(a.RHS(2, KV), 7.0);
    EXPECT_EQ(a.ALHS(2, KV), 8.0);
  }
  EXPECT_EQ(a.MOB(2), 1);
}

// -- smoothing of the reaction time scale

struct Mesh {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  RArr1 AUNIT, WWRK;
  RArr2 DTI;
  // nodes (x, z); elements of 3 or 4 nodes
  Mesh(const std::vector<std::pair<double, double>>& xz, const std::vector<std::vector<int>>& el,
       int IQUARF = 0, double CYLIND = 0.0) {
    const int n = static_cast<int>(xz.size()), ne = static_cast<int>(el.size());
    m.gen.NNP = n;
    m.gen.NEL = ne;
    m.opt.IQUARF = IQUARF;
    m.tilt.CYLIND = CYLIND;
    m.geometry.XZ.allocate(n, 2);
    m.geometry.IE.allocate(ne, 5);
    for (int i = 1; i <= n; ++i) {
      m.geometry.XZ(i, 1) = xz[i - 1].first;
      m.geometry.XZ(i, 2) = xz[i - 1].second;
    }
    for (int e = 1; e <= ne; ++e) {
      for (size_t j = 0; j < el[e - 1].size(); ++j) m.geometry.IE(e, j + 1) = el[e - 1][j];
      m.geometry.IE(e, 5) = 1;
    }
    AUNIT.allocate(n + 1);
    WWRK.allocate(n + 1);
    DTI.allocate(n + 1, 2);
    NODVA5(m, AUNIT);
    DTI.fill(1.0);
    WWRK.fill(-9.0);
    DTI(n + 1, 1) = DTI(n + 1, 2) = 7.0;  // beyond NNP
  }
  void smooth(const std::vector<double>& v) {
    for (size_t i = 0; i < v.size(); ++i) DTI(i + 1, 1) = v[i];
    ACRD_DT(m, WWRK, AUNIT, column(DTI, 1));
  }
};

const std::vector<std::pair<double, double>> kSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

TEST(TimeScaleSmoothing, HarmonicMeanOfOneElement) {
  Mesh q(kSquare, {{1, 2, 3, 4}});
  q.smooth({1.0, 1.0, 1.0, 0.5});
  const double eq[] = {9.0 / 11.0, 0.9, 9.0 / 11.0, 9.0 / 13.0};
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(q.DTI(i, 1), eq[i - 1], 1e-14) << i;
  EXPECT_EQ(q.DTI(5, 1), 7.0);  // beyond NNP
  EXPECT_EQ(q.WWRK(5), -9.0);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(q.DTI(i, 2), i <= 4 ? 1.0 : 7.0);  // other column

  Mesh t({{0, 0}, {1, 0}, {0, 1}}, {{1, 2, 3, 0}});
  t.smooth({1.0, 1.0, 0.5});
  const double et[] = {0.8, 0.8, 2.0 / 3.0};
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(t.DTI(i, 1), et[i - 1], 1e-14) << i;
}

// A uniform column comes back unchanged on every element kind; the nodal
// rule leaves any column unchanged, also on the axis of an axisymmetric
// section (the frame's axis rule, not 0 / 0).
TEST(TimeScaleSmoothing, UniformAndNodalRuleUnchanged) {
  const std::vector<std::pair<double, double>> mixed = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0.5}};
  struct Case {
    const char* name;
    std::vector<std::vector<int>> el;
    int IQUARF;
    double CYLIND;
    std::vector<double> dti;
  } cases[] = {
      {"quadrilateral, uniform", {{1, 2, 3, 4}}, 0, 0.0, {2.5, 2.5, 2.5, 2.5}},
      {"triangles, uniform", {{1, 2, 3, 0}, {1, 3, 4, 0}}, 0, 0.0, {2.5, 2.5, 2.5, 2.5}},
      {"mixed, uniform, axisymmetric",
       {{1, 2, 3, 4}, {2, 5, 3, 0}},
       0,
       1.0,
       {2.5, 2.5, 2.5, 2.5, 2.5}},
      {"nodal rule", {{1, 2, 3, 4}, {2, 5, 3, 0}}, 11, 0.0, {1.0, 2.0, 0.5, 4.0, 3.0}},
      {"nodal rule on the axis", {{1, 2, 3, 4}, {2, 5, 3, 0}}, 21, 1.0, {1.0, 2.0, 0.5, 4.0, 3.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<double, double>> xz(mixed.begin(), mixed.begin() + c.dti.size());
    Mesh a(xz, c.el, c.IQUARF, c.CYLIND);
    a.smooth(c.dti);
    for (size_t i = 0; i < c.dti.size(); ++i)
      EXPECT_NEAR(a.DTI(i + 1, 1), c.dti[i], 1e-14 * c.dti[i]) << i + 1;
  }
}

// A node of no element has neither weight nor sum: it keeps its value
// instead of 0 / 0.
TEST(TimeScaleSmoothing, NodeOfNoElementKeepsItsValue) {
  Mesh q(kSquare, {{1, 2, 3, 4}});
  q.m.gen.NNP = 5;
  q.AUNIT(5) = 0.0;
  q.smooth({1.0, 1.0, 1.0, 0.5, 3.0});
  EXPECT_EQ(q.DTI(5, 1), 3.0);
  EXPECT_NEAR(q.DTI(4, 1), 9.0 / 13.0, 1e-14);
}

}  // namespace
}  // namespace qwm
