// Assembly and generator together against exact solutions of the discrete
// or continuous problem: a decaying sine mode, closed boxes with decay,
// sorption and decay chains, and a steady decay chain in a column.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "assembly_fixture.hpp"
#include "core/node_matrix.hpp"
#include "flow/velocity/velocity.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

using test::AssemblyMesh;

// Nodal columns of one variable and the system of the generators.
struct Step {
  AssemblyMesh& g;
  RArr1 COLD, CSTAR, P, POLD, S, SOLD, TP, DTI, RVCTR;
  RArr2 RM, CMATRX, RLGRNR;
  IArr1 INFVBC;
  RowSettings rs;

  explicit Step(AssemblyMesh& mesh) : g(mesh) {
    for (auto* x : {&COLD, &CSTAR, &P, &POLD, &S, &SOLD, &TP, &DTI, &RVCTR}) x->allocate(g.MAXNP);
    RM.allocate(g.MXJBD, g.MAXNP);
    CMATRX.allocate(g.MAXNP, g.NJBD);
    RLGRNR.allocate(g.MAXNP, 2);
    INFVBC.allocate(g.MAXNP);
    rs.NNP = g.NNP;
    rs.NJBD = g.NJBD;
    rs.IPNTS = 1;
    rs.LGRN = g.s.quad.LGRN;
    rs.DELT = g.s.DELT;
  }
  TransportColumns columns(int v) const {
    return {view(COLD), view(CSTAR), view(P),  view(POLD), column(g.RLD, v),
            view(S),    view(SOLD),  view(TP), table(RM),  table(RLGRNR)};
  }
  RowMatrices matrices() const {
    return {g.LRN, g.IB, g.MMTRX, g.MMTRXT, g.DMTRX, g.SMTRX, g.VMTRX, g.AMTRX};
  }
  // Generates with `gen` for variable v and solves with the nodes `fixed`
  // held at their values; returns the nodal solution.
  template <class Gen>
  RArr1 solve(Gen gen, int v, int KSS, double W,
              const std::vector<std::pair<int, double>>& fixed = {}) {
    RowSystem out{view(DTI), CMATRX, RVCTR};
    gen(rs, matrices(), columns(v), KSS, W, W, INFVBC, out);
    const int n = g.NNP;
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(n, n);
    Eigen::VectorXd b(n);
    const ConstNodeRows C = node_rows(std::as_const(CMATRX), g.NJBD);
    for (int I = 1; I <= n; ++I) {
      b(I - 1) = RVCTR(I);
      for (int k = 1; k <= g.NJBD; ++k)
        if (g.LRN(k, I) > 0) A(I - 1, g.LRN(k, I) - 1) += C(I, k);
    }
    for (const auto& [node, value] : fixed) {
      A.row(node - 1).setZero();
      A(node - 1, node - 1) = 1.0;
      b(node - 1) = value;
    }
    const Eigen::VectorXd x = A.partialPivLu().solve(b);
    RArr1 r(g.MAXNP);
    for (int I = 1; I <= n; ++I) r(I) = x(I - 1);
    return r;
  }
};

// Nodes of the column at x = 0 (first and last row of a one-element-high strip).
std::vector<std::pair<int, double>> inlet(const AssemblyMesh& g, double value) {
  return {{1, value}, {g.nx + 2, value}};
}

TEST(TransportStep, SineModeDecaysByTheDiscreteGrowthFactor) {
  // 20 quadrilaterals on [0, 1], v = 0, D = 0.01, theta = 1, ends at 0: the
  // mode sin(pi x) is an eigenvector of the discrete operator, and each step
  // multiplies it by g = (1 - (1 - W) dt l) / (1 + W dt l).
  const int n = 20, steps = 10;
  const double h = 1.0 / n, D = 0.01, dt = 0.5, pi = std::numbers::pi;
  for (int iquad : {22, 11})
    for (double W : {1.0, 0.5}) {
      AssemblyMesh g(n, 1, h, h);
      g.s.quad.IQUAD = iquad;
      g.s.NOCM = 1;
      g.s.DELT = dt;
      g.moisture(1.0);
      g.dispersion(D, D);
      for (int I = 1; I <= g.NNP; ++I) g.DTI(I) = 1.0 / dt;
      g.asembl();
      Step st(g);
      for (int I = 1; I <= g.NNP; ++I) {
        st.COLD(I) = std::sin(pi * g.XZ(I, 1));
        st.DTI(I) = 1.0 / dt;
      }
      const double c = std::cos(pi * h);
      const double lh =
          iquad == 22 ? 6.0 * D * (1.0 - c) / (h * h * (2.0 + c)) : 2.0 * D * (1.0 - c) / (h * h);
      const double gf = (1.0 - (1.0 - W) * dt * lh) / (1.0 + W * dt * lh);
      std::vector<std::pair<int, double>> ends = {
          {1, 0.0}, {n + 2, 0.0}, {n + 1, 0.0}, {2 * n + 2, 0.0}};
      for (int k = 1; k <= steps; ++k) {
        st.CSTAR = st.COLD;
        st.TP = st.COLD;
        st.COLD = st.solve(EQNGEN_F, 1, 1, W, ends);
      }
      const int mid = n / 2 + 1;  // x = 0.5
      EXPECT_NEAR(st.COLD(mid), std::pow(gf, steps), 1e-12) << iquad << " W " << W;
      EXPECT_NEAR(st.COLD(mid + n + 1), std::pow(gf, steps), 1e-12);
    }
}

// One closed element (no flow, no dispersion), W = 1, one step of dt with
// the non-reactive path.
struct Box {
  AssemblyMesh g;
  Step st;
  RArr1 zero;
  Box(bool tri, int form, double dt, double theta, double rate)
      : g(1, 1, 1.0, 1.0, tri), st(g), zero(g.MAXNP) {
    g.s.quad.IOPSFM = form;
    g.s.quad.IOPSRB = 1;
    g.s.DELT = dt;
    st.rs.DELT = dt;
    g.moisture(theta, rate);
    for (int I = 1; I <= g.NNP; ++I) st.DTI(I) = 1.0 / dt;
  }
  // One step of variable IV from the uniform value c with parent values p.
  double step(int IV, double c, const RArr1& parent) {
    RArr1 cv(g.MAXNP);
    for (int I = 1; I <= g.NNP; ++I) cv(I) = c;
    g.asembl_s(IV, cv, parent);
    st.COLD = st.CSTAR = st.TP = cv;
    const RArr1 r = st.solve(EQNGEN_S, IV, 1, 1.0);
    for (int I = 2; I <= g.NNP; ++I) EXPECT_NEAR(r(I), r(1), 1e-14);
    return r(1);
  }
};

TEST(ASEMBL_S, ClosedBoxesDecayAndKeepTheirMassAsTheEquationSays) {
  const double dt = 0.1;
  for (bool tri : {false, true})
    for (int form : {1, 2})
      for (double K : {0.0, 0.5}) {
        SCOPED_TRACE(::testing::Message() << "tri " << tri << " IOPSFM " << form << " K " << K);
        // Decay of the total (1) or of the dissolved phase (2).
        Box b(tri, form, dt, 0.3, 0.0);
        b.g.PROPKD(1, 1, 1) = K;
        b.g.PROPKD(2, 1, 1) = 1.0;
        const double R = 1.0 + K;
        const double want = form == 1 ? 1.0 / (1.0 + dt) : 1.0 / (1.0 + dt / R);
        EXPECT_NEAR(b.step(1, 1.0, b.zero), want, 1e-12);

        // A chain without sorption: the daughter takes the parent's decay.
        Box c(tri, form, dt, 0.3, 0.0);
        c.g.PROPKD(2, 1, 1) = 1.0;
        c.g.PROPKD(2, 2, 1) = 0.5;
        const double p = c.step(1, 1.0, c.zero);
        EXPECT_NEAR(p, 1.0 / (1.0 + dt), 1e-12);
        RArr1 pv(c.g.MAXNP);
        for (int I = 1; I <= c.g.NNP; ++I) pv(I) = p;
        EXPECT_NEAR(c.step(2, 0.2, pv), (0.2 + dt * 1.0 * p) / (1.0 + 0.5 * dt), 1e-12);
      }
  // A non-sorbing, non-decaying tracer keeps its value while theta changes.
  for (bool tri : {false, true})
    for (int form : {1, 2}) {
      Box b(tri, form, dt, 0.3, 0.01);
      EXPECT_NEAR(b.step(1, 1.0, b.zero), 1.0, 1e-14) << tri << form;
    }
}

TEST(ASEMBL_S, SorbedPhaseDecayLosesTheSorbedAmountOnBothElementKinds) {
  // A sorbing daughter (K 1) whose sorbed phase decays (k4 0.5) next to a
  // parent at 1 that produces nothing: theta R dc/dt = -theta k4 K c, one
  // implicit step c' = c / (1 + k4 K dt / R), whatever the parent holds.
  const double dt = 0.1, K = 1.0, k4 = 0.5, R = 1.0 + K;
  for (bool tri : {false, true})
    for (int form : {1, 2}) {
      Box b(tri, form, dt, 0.3, 0.0);
      b.g.PROPKD(1, 2, 1) = K;
      b.g.PROPKD(4, 2, 1) = k4;
      RArr1 parent(b.g.MAXNP);
      for (int I = 1; I <= b.g.NNP; ++I) parent(I) = 1.0;
      EXPECT_NEAR(b.step(2, 1.0, parent), 1.0 / (1.0 + k4 * K * dt / R), 1e-12)
          << tri << " " << form;
    }
}

// Steady decay in a column: v c' - D c'' + l c = 0, c(0) = 1, no dispersive
// flux at the outlet.
double chain_parent(double x, double v, double D, double l, double L) {
  const double s = std::sqrt(v * v + 4.0 * D * l);
  const double a1 = (v - s) / (2.0 * D), a2 = (v + s) / (2.0 * D);
  return (std::exp(a1 * x) - (a1 / a2) * std::exp(a1 * L + a2 * (x - L))) /
         (1.0 - (a1 / a2) * std::exp((a1 - a2) * L));
}

TEST(ASEMBL_S, SteadyDecayChainInAColumnFollowsTheExactProfiles) {
  // 150 elements on [0, 1.5], q = theta = 0.3 (pore velocity 1), D = 0.01,
  // chemical 1 decaying at 1 into 2 decaying at 0.5.
  const int n = 150;
  const double len = 1.5, h = len / n, v = 1.0, D = 0.01, lp = 1.0, ld = 0.5;
  for (bool tri : {false, true})
    for (int form : {1, 2}) {
      AssemblyMesh g(n, 1, h, h, tri);
      g.s.quad.IOPSFM = form;
      g.s.quad.IOPSRB = 1;
      g.moisture(0.3);
      g.velocity(0.3, 0.0);
      g.dispersion(0.3 * D, 0.3 * D);
      g.PROPKD(2, 1, 1) = lp;
      g.PROPKD(2, 2, 1) = ld;
      Step st(g);
      RArr1 zero(g.MAXNP);
      g.asembl_s(1, zero, zero);
      const RArr1 p = st.solve(EQNGEN_S, 1, 0, 1.0, inlet(g, 1.0));
      g.asembl_s(2, zero, p);
      const RArr1 d = st.solve(EQNGEN_S, 2, 0, 1.0, inlet(g, 0.0));
      double ep = 0.0, ed = 0.0;
      for (int I = 1; I <= g.NNP; ++I) {
        const double x = g.XZ(I, 1);
        const double cp = chain_parent(x, v, D, lp, len), cd = chain_parent(x, v, D, ld, len);
        ep = std::max(ep, std::fabs(p(I) - cp));
        ed = std::max(ed, std::fabs(d(I) - lp * (cp - cd) / (ld - lp)));
      }
      EXPECT_LT(ep, 3e-4) << tri << " " << form;
      EXPECT_LT(ed, 3e-4) << tri << " " << form;
      RecordProperty(tri ? "triangles" : "quadrilaterals", std::to_string(ep));
    }
}


// The element matrices are kept between calls while their inputs stay the
// same bits; with a linear isotherm the iterate is not among them.  So a call
// after the iterate, the parent or the moisture changed gives the bits of a
// fresh mesh's call, for every isotherm, decay form and element kind; and
// under a linear isotherm the iterate itself changes none of them.
TEST(ASEMBL_S, ACallAfterItsInputsChangedGivesTheBitsOfAFreshCall) {
  struct Inputs {
    double u, parent, theta, weight = 0.1;  // weight: the upstream weights of the sides
    int lump = 0;
  };
  const auto call = [](test::AssemblyMesh& g, const Inputs& in) {
    g.moisture(in.theta, 0.01);
    g.s.quad.IWET = 1;
    g.s.quad.ILUMP = in.lump;
    for (int M = 1; M <= g.NEL; ++M)
      for (int k = 1; k <= 4; ++k) g.WETAB(k, M) = in.weight * k;
    RArr1 u(g.MAXNP), p(g.MAXNP);
    for (int I = 1; I <= g.NNP; ++I) {
      u(I) = in.u * (1.0 + 0.1 * I);
      p(I) = in.parent * (2.0 - 0.05 * I);
    }
    g.asembl_s(2, u, p);
  };
  const auto outputs = [](const test::AssemblyMesh& g) {
    std::vector<double> v;
    for (const RArr2* x : {&g.DMTRX, &g.MMTRX, &g.SMTRX, &g.VMTRX, &g.RLD})
      v.insert(v.end(), x->data(), x->data() + x->size());
    return v;
  };
  const auto mesh = [](bool tri, int iso, int form) {
    test::AssemblyMesh g(3, 2, 0.5, 0.4, tri);
    g.s.quad.IOPSRB = iso;
    g.s.quad.IOPSFM = form;
    g.velocity(0.3, 0.1);
    g.dispersion(0.01, 0.02);
    g.PROPKD(1, 2, 1) = 0.7;  // sorption of the daughter
    g.PROPKD(5, 2, 1) = 0.8;  // its second isotherm parameter
    g.PROPKD(2, 1, 1) = 0.4;  // decay of the parent
    g.PROPKD(2, 2, 1) = 0.3;  // and of the daughter
    g.PROPKD(4, 2, 1) = 0.2;  // of its sorbed phase
    return g;
  };
  const Inputs first{0.5, 1.0, 0.3}, later[] = {{0.6, 1.0, 0.3},
                                                {0.5, 1.2, 0.3},
                                                {0.5, 1.0, 0.35},
                                                {0.5, 1.0, 0.3, 0.2},
                                                {0.5, 1.0, 0.3, 0.1, 1}};
  for (bool tri : {false, true})
    for (int iso : {1, 2, 3})
      for (int form : {1, 2})
        for (const Inputs& next : later) {
          SCOPED_TRACE(::testing::Message()
                       << "tri " << tri << " IOPSRB " << iso << " IOPSFM " << form << " u "
                       << next.u << " parent " << next.parent << " theta " << next.theta
                       << " weight " << next.weight << " lump " << next.lump);
          test::AssemblyMesh used = mesh(tri, iso, form), clean = mesh(tri, iso, form);
          call(used, first);
          const std::vector<double> before = outputs(used);
          call(used, next);
          call(clean, next);
          EXPECT_EQ(outputs(used), outputs(clean));
          if (iso == 1 && next.u != first.u) {
            EXPECT_EQ(outputs(clean), before) << "a linear isotherm reads no iterate";
          } else {
            EXPECT_NE(outputs(clean), before) << "the change reaches the call";
          }
        }
}

TEST(ASEMBL_S, AnIsothermOutsideItsDomainStops) {
  // Freundlich exponent 0.5 at u = 0 (infinite retardation), a non-integer
  // exponent at u < 0, Langmuir at 1 + K u = 0.
  struct Case {
    int IOPSRB;
    double K, p, u;
  };
  for (const Case c : {Case{2, 1.0, 0.5, 0.0}, Case{2, 1.0, 1.5, -1.0}, Case{3, 1.0, 2.0, -1.0}}) {
    AssemblyMesh g(2, 1, 1.0, 1.0);
    g.s.quad.IOPSRB = c.IOPSRB;
    g.s.quad.IQUAD = 11;
    g.PROPKD(1, 1, 1) = c.K;
    g.PROPKD(5, 1, 1) = c.p;
    RArr1 u(g.MAXNP), zero(g.MAXNP);
    for (int I = 1; I <= g.NNP; ++I) u(I) = 0.5;
    u(g.IE(2, 3)) = c.u;  // a node of element 2 only
    const Stop st = testing::stop_of([&] { g.asembl_s(1, u, zero); });
    EXPECT_NE(st.code(), 0);
    EXPECT_NE(st.message().find("VARIABLE 1 IN ELEMENT 2"), std::string::npos) << st.message();
  }
}

TEST(ASEMBL_EQR, UniformKineticProductionBalancesTheStorageChange) {
  // v = 0, DKRTER = r, CEQ - CEQP = r dt, theta-dot = 0, no sources,
  // ILUMP 0: every row of the balance is 0, on both element kinds.
  const double r = 0.7, dt = 0.2;
  for (bool tri : {false, true}) {
    AssemblyMesh g(3, 2, 0.5, 0.25, tri);
    g.s.NOEQR = 2;
    g.s.DELT = dt;
    g.dispersion(0.3, 0.1, 0.05);
    for (int I = 1; I <= g.NNP; ++I) g.DKRTER(I, 1) = g.DKRTER(I, 2) = r;
    g.asembl_eqr();
    RowSettings rs;
    rs.NNP = g.NNP;
    rs.NJBD = g.NJBD;
    rs.DELT = dt;
    const RowMatrices a{g.LRN, g.IB, g.MMTRX, g.MMTRXT, g.DMTRX, g.SMTRX, g.VMTRX, g.AMTRX};
    RArr1 CEQ(g.MAXNP), CEQP(g.MAXNP), CEQA(g.MAXNP), CEQAP(g.MAXNP), RVCTR(g.MAXNP);
    for (int I = 1; I <= g.NNP; ++I) {
      CEQP(I) = 2.0;
      CEQ(I) = 2.0 + r * dt;
      CEQA(I) = 1.5;
      CEQAP(I) = 1.0;
    }
    for (int l = 1; l <= 2; ++l) {
      EQNGEN_R(rs, a, column(std::as_const(g.RLDR), l), CEQ, CEQP, CEQA, CEQAP, RVCTR);
      for (int I = 1; I <= g.NNP; ++I) EXPECT_NEAR(RVCTR(I), 0.0, 1e-15) << tri << " " << I;
    }
  }
}


// One step of the reactive path at v = 0 in the Lagrangian-Eulerian form
// (every departure point is its node, so the tracked values are the nodal
// ones) or the Eulerian advective form, from the uniform-in-z profile c0.
struct LagrangianColumn {
  AssemblyMesh g;
  Step st;
  RArr1 AUNIT;
  LagrangianColumn(double scale, bool tri)
      : g(3, 2, 0.5 * scale, 0.25 * scale, tri), st(g), AUNIT(g.MAXNP) {
    g.s.quad.IQUAD = 11;
    g.s.NOCM = 1;
    g.s.NOKIV = 1;
    g.s.DELT = 0.4;
    st.rs.DELT = 0.4;
    g.dispersion(0.02 * scale * scale, 0.01 * scale * scale);
    // a well injecting water of value 2 at node 6
    g.s.NWNPC = 1;
    g.NPW(1) = 6;
    g.IWTYP(1, 2) = 1;
    g.WSS(1, 2) = 0.05 * scale * scale;
    g.WCOLD(1, 1) = g.WCOLD(1, 2) = 2.0;
    for (int M = 1; M <= g.NEL; ++M) {
      const int nen = g.IE(M, 4) ? 4 : 3;
      double area = 0.0;
      for (int p = 1; p <= nen; ++p) {
        const int a = g.IE(M, p), b = g.IE(M, p % nen + 1);
        area += 0.5 * (g.XZ(a, 1) * g.XZ(b, 2) - g.XZ(b, 1) * g.XZ(a, 2));
      }
      for (int p = 1; p <= nen; ++p) AUNIT(g.IE(M, p)) += area / nen;
    }
    for (int I = 1; I <= g.NNP; ++I) {
      g.DTI(I) = st.DTI(I) = 1.0 / 0.4;
      st.COLD(I) = st.CSTAR(I) = st.TP(I) = 1.0 + 0.3 * g.XZ(I, 1) / scale;
    }
  }
  RArr1 step(bool lagrangian, int v, double W) {
    const int LGRN = lagrangian ? 1 : 0;
    g.s.quad.LGRN = st.rs.LGRN = LGRN;
    if (lagrangian) {
      g.asembl_lgrn();
      EQNGENL(false, st.rs, st.matrices(), st.columns(v), view(std::as_const(st.DTI)), AUNIT,
              table(st.RLGRNR), g.work.axis);
    }
    g.asembl();
    return st.solve(EQNGEN_F, v, 1, W);
  }
};

// One transported component in an axisymmetric section, the nodal rule,
// the Lagrangian form and a step of 0.4.
void axisymmetric_lagrangian(AssemblyMesh& g, Step& st) {
  g.s.quad.IQUAD = g.s.quad.IQUARF = 11;
  g.s.quad.CYLIND = 1.0;
  g.s.quad.LGRN = st.rs.LGRN = 1;
  g.s.NOCM = 1;
  g.s.NOKIV = 0;
  g.s.DELT = st.rs.DELT = 0.4;
}

// An axisymmetric section whose first column lies on the axis, the nodal
// rule for flow and transport, uniform fields at rest with a uniform
// moisture change: the old-time values are intensities (row sums over the
// nodal measure), the same at every node, the axis nodes included, where
// the radius-weighted rows vanish and the measure is the plane weight.  In
// the split and the coupled form; a plane section keeps no axis rows.
TEST(EQNGENL, AxisNodesTakeTheirPlaneRows) {
  for (bool tri : {false, true}) {
    SCOPED_TRACE(tri);
    AssemblyMesh g(3, 2, 0.5, 0.25, tri);
    Step st(g);
    axisymmetric_lagrangian(g, st);
    g.dispersion(0.02, 0.01);
    g.moisture(0.3, 0.05);
    for (int M = 1; M <= g.NEL; ++M)
      for (int p = 1; p <= 4; ++p) g.DTH(p, M) = 0.02;
    // The nodal measure of the rule: radius-weighted point weights, the
    // plane ones on the axis.
    RArr1 AUNIT(g.MAXNP);
    for (int M = 1; M <= g.NEL; ++M) {
      const int nen = g.IE(M, 4) ? 4 : 3;
      Vec4 XQ, ZQ, W;
      for (int p = 1; p <= nen; ++p) {
        XQ(p) = g.XZ(g.IE(M, p), 1);
        ZQ(p) = g.XZ(g.IE(M, p), 2);
      }
      QuadOptions q = g.s.quad, plane = g.s.quad;
      plane.CYLIND = 0.0;
      Vec4 W0;
      element_nodal_weights(q, nen, XQ, ZQ, W);
      element_nodal_weights(plane, nen, XQ, ZQ, W0);
      for (int p = 1; p <= nen; ++p) AUNIT(g.IE(M, p)) += XQ(p) == 0.0 ? W0(p) : W(p);
    }
    for (int I = 1; I <= g.NNP; ++I) {
      g.DTI(I) = st.DTI(I) = 1.0 / 0.4;
      st.COLD(I) = st.TP(I) = 2.0;
      st.SOLD(I) = 0.5;
    }
    g.asembl_lgrn();
    ASSERT_EQ(g.work.axis.nodes.size(), 3u);  // x = 0 at heights 0, 0.25, 0.5
    for (bool split : {false, true}) {
      SCOPED_TRACE(split);
      EQNGENL(split, st.rs, st.matrices(), st.columns(1), view(std::as_const(st.DTI)), AUNIT,
              table(st.RLGRNR), g.work.axis);
      for (int c = 1; c <= 2; ++c) {
        const double first = st.RLGRNR(g.NNP, c);
        EXPECT_NE(first, 0.0);
        for (int I = 1; I <= g.NNP; ++I)
          EXPECT_NEAR(st.RLGRNR(I, c), first, 1e-12) << I << " " << c;
      }
    }
    g.s.quad.CYLIND = 0.0;
    g.asembl_lgrn();
    EXPECT_TRUE(g.work.axis.nodes.empty());
  }
}

// A column of two 1 x 0.5 rectangles in an axisymmetric section (x = 0 the
// axis), the nodal rule, at rest without dispersion or moisture change, and
// a well of rate 2 pi x 0.5 (the ten-digit 2 pi) injecting at the middle axis
// node 3.  Worked by hand: the well's rate per radian is 0.5 in the section
// and in the plane rows of the axis node alike; with the tracked time
// 1/DTI = 0.5 its sink is 0.25, so the old-time operator term there is
// 0.25 x COLD / AUNIT = 0.25 x 4 / 0.25 = 4 (AUNIT: the plane weight
// 2 x (0.5 / 4)); the rate operator's plane row takes the load
// -0.5 x WCOLD = -1 and the sink 0.5, so its residual at a mobile total of
// 3 is -1 + 0.5 x 3 = 0.5.
TEST(AxisRows, AWellOnTheAxisEntersThePlaneRowsPerRadian) {
  AssemblyMesh g(1, 2, 1.0, 0.5, false, 0.0, 1);
  Step st(g);
  axisymmetric_lagrangian(g, st);
  g.s.NOEQR = 1;
  g.s.NWNPC = 1;
  g.NPW(1) = 3;
  g.IWTYP(1, 2) = 1;
  g.WSS(1, 2) = 6.283185307 * 0.5;
  g.WCOLD(1, 1) = 2.0;
  for (int I = 1; I <= g.NNP; ++I) {
    g.DTI(I) = st.DTI(I) = 2.0;
    st.COLD(I) = st.TP(I) = 4.0;
  }
  RArr1 AUNIT(g.MAXNP);
  for (int I = 1; I <= g.NNP; ++I) AUNIT(I) = g.XZ(I, 1) == 0.0 ? (I == 3 ? 0.25 : 0.125) : 1.0;
  g.asembl_lgrn();
  const AxisRows& a = g.work.axis;
  ASSERT_EQ(a.nodes, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(a.SMTRX(1, 2), 0.25);
  EXPECT_EQ(g.SMTRX(1, 3), 0.25);  // the section's row: the element terms vanish on the axis
  EXPECT_EQ(g.RLD(3, 1), 0.5 * 0.5 * 2.0);
  for (bool split : {false, true}) {
    EQNGENL(split, st.rs, st.matrices(), st.columns(1), view(std::as_const(st.DTI)), AUNIT,
            table(st.RLGRNR), a);
    EXPECT_EQ(st.RLGRNR(3, 2), 4.0) << split;
    EXPECT_EQ(st.RLGRNR(1, 2), 0.0) << split;
  }

  g.asembl_eqr();
  const AxisRows& x = g.work.axis_extent;
  ASSERT_EQ(x.nodes, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(x.RLD(2, 1), -1.0);
  EXPECT_EQ(x.SMTRX(1, 2), 0.5);
  RArr1 CEQ(g.MAXNP), CEQA(g.MAXNP), R(g.MAXNP);
  for (int I = 1; I <= g.NNP; ++I) {
    CEQ(I) = 5.0;
    CEQA(I) = 3.0;
  }
  EQNGEN_R_AXIS(st.rs, g.LRN, x, 1, CEQ, CEQ, CEQA, CEQA, R);
  EXPECT_EQ(R(3), 0.5);
  EXPECT_EQ(R(1), 0.0);
  EXPECT_EQ(R(2), 0.0);  // not an axis node: left alone
}

TEST(ASEMBL_LGRN, AtRestTheLagrangianStepIsTheEulerianStepInAnyUnits) {
  // Rectangles (and triangles), nodal rule, DTI = 1/DELT, W = 0.5, a well:
  // the tracked rows give the Eulerian concentrations; lengths x 10 with
  // dispersion and well rate x 100 change nothing.
  for (bool tri : {false, true}) {
    LagrangianColumn e(1.0, tri), l(1.0, tri), l10(10.0, tri);
    const RArr1 ce = e.step(false, 1, 0.5), cl = l.step(true, 1, 0.5), c10 = l10.step(true, 1, 0.5);
    double dl = 0.0, d10 = 0.0;
    for (int I = 1; I <= e.g.NNP; ++I) {
      dl = std::max(dl, std::fabs(cl(I) - ce(I)));
      d10 = std::max(d10, std::fabs(c10(I) - cl(I)));
    }
    EXPECT_LT(dl, 1e-13) << tri;
    EXPECT_LT(d10, 1e-13) << tri;
  }
}

TEST(ASEMBL_LGRN, AUniformKineticRateAddsItsProductPerStep) {
  // Variable 2 a kinetic variable with RHS r and nothing else: c' = c + r dt.
  for (double W : {1.0, 0.5}) {
    LagrangianColumn l(1.0, false);
    l.g.s.NWNPC = 0;
    l.g.dispersion(0.0, 0.0);
    for (int I = 1; I <= l.g.NNP; ++I) l.g.RHS(I, 1) = 0.3;
    const RArr1 c = l.step(true, 2, W);
    for (int I = 1; I <= l.g.NNP; ++I) EXPECT_NEAR(c(I), l.st.COLD(I) + 0.3 * 0.4, 1e-13) << W;
  }
}

TEST(ASEMBL_LGRN, TrackedTimeScalesTheTermsAndTheOldTimeOperator) {
  // Doubling DTI halves the element and well terms, keeps the plain mass
  // MMTRXT and doubles AMTRX (the old-time operator per unit time).
  for (bool tri : {false, true}) {
    LagrangianColumn a(1.0, tri), b(1.0, tri);
    a.g.s.quad.LGRN = b.g.s.quad.LGRN = 1;
    a.g.s.quad.IQUAD = b.g.s.quad.IQUAD = 22;
    for (int I = 1; I <= b.g.NNP; ++I) b.g.DTI(I) *= 2.0;
    a.g.asembl_lgrn();
    b.g.asembl_lgrn();
    for (int I = 1; I <= a.g.NNP; ++I) {
      EXPECT_NEAR(b.g.RLD(I, 1), 0.5 * a.g.RLD(I, 1), 1e-15);
      for (int k = 1; k <= a.g.NJBD; ++k) {
        EXPECT_NEAR(b.g.MMTRX(k, I), 0.5 * a.g.MMTRX(k, I), 1e-15);
        EXPECT_NEAR(b.g.SMTRX(k, I), 0.5 * a.g.SMTRX(k, I), 1e-15);
        EXPECT_NEAR(b.g.MMTRXT(k, I), a.g.MMTRXT(k, I), 1e-15);
        EXPECT_NEAR(b.g.AMTRX(k, I), 2.0 * a.g.AMTRX(k, I), 1e-14);
      }
    }
  }
}

}  // namespace
}  // namespace qwm
