// Equilibrium-reaction rates: the mobile row from its transport residual,
// the immobile row from its storage change, the kinetic part taken away,
// the divisor of the row's equilibrium reaction, the heat of reaction, and
// the rate-law form against the form that takes the node chemistry's rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include <limits>

#include "chemistry/totals/totals.hpp"
#include "chemistry/transport/transport_fixture.hpp"
#include "core/stop.hpp"
#include "chemistry/assembly/assembly.hpp"
#include "flow/velocity/velocity.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"

namespace qwm::testing {
namespace {

// Species: 1 aqueous (mobile), 2 mineral, 3 sorbed.  Reactions 1, 2
// equilibrium, 3, 4 kinetic (kinetic indices 1, 2; rate laws 2 and 5); the
// input had three equilibrium reactions (NGEQR 3), so the kinetic
// enthalpies sit at IEQKR(4), IEQKR(5).
// Row 1 (mobile): species 1 (1), 2 (2); reactions 1 (2), 3 (0.5).
// Row 2 (immobile): species 2 (1); reactions 4 (3), 2 (-1).
struct Rates : TransportStrip {
  EqRateCallees f;
  int assemblies = 0;
  Rates() : TransportStrip(2, 2.0) {
    auto& c = m.state.chem;
    m.chem_counts.NOSP = 3;
    m.chem_counts.NOEQR = 2;
    m.chem_counts.NGEQR = 3;
    m.chem_counts.NOKIR = 2;
    const int types[3][2] = {{1, 1}, {4, 0}, {501, 0}};
    for (int s = 1; s <= 3; ++s) {
      c.ISCN(s, 1) = types[s - 1][0];
      c.ISCN(s, 2) = types[s - 1][1];
    }
    const int classes[4][2] = {{0, 1}, {0, 2}, {1, 1}, {1, 2}};
    for (int r = 1; r <= 4; ++r) {
      c.IRXN(r, 1) = classes[r - 1][0];
      c.IRXN(r, 2) = classes[r - 1][1];
    }
    c.KRTYP(1) = 2;
    c.KRTYP(2) = 5;
    const int ieqkr[5] = {1, 2, 4, 3, 4};
    for (int i = 1; i <= 5; ++i) c.IEQKR(i) = ieqkr[i - 1];
    const double enthalpy[4][2] = {{10, 1}, {20, 2}, {30, 3}, {40, 4}};
    for (int r = 1; r <= 4; ++r)
      for (int k = 1; k <= 2; ++k) c.ENTHP(r, k) = enthalpy[r - 1][k - 1];
    auto& e = m.addon.eqx;
    e.allocate(2, 2, m.maxima.MAXNP, 2, m.maxima.MXNSCM, m.maxima.MXNSKV);
    e.NSPEV(1) = 2;
    e.MGSEV(1, 1) = 1;
    e.SPCEV(1, 1) = 1.0;
    e.MGSEV(2, 1) = 2;
    e.SPCEV(2, 1) = 2.0;
    e.NKREV(1) = 2;
    e.MGREV(1, 1) = 1;
    e.RXCEV(1, 1) = 2.0;
    e.MGREV(2, 1) = 3;
    e.RXCEV(2, 1) = 0.5;
    e.IMEV(1) = 0;
    e.NSPEV(2) = 1;
    e.MGSEV(1, 2) = 2;
    e.SPCEV(1, 2) = 1.0;
    e.NKREV(2) = 2;
    e.MGREV(1, 2) = 4;
    e.RXCEV(1, 2) = 3.0;
    e.MGREV(2, 2) = 2;
    e.RXCEV(2, 2) = -1.0;
    e.IMEV(2) = 1;
    m.opt.DELT = 0.5;
    auto& fl = m.state.flow;
    for (int n = 1; n <= m.gen.NNP; ++n) {
      fl.THNR(n) = 0.3;
      fl.DTHN(n) = 0.01;
      c.CW(n, 1) = 2.0;
      c.CP(n, 1) = 1.5;
      c.CW(n, 2) = 4.0;
      c.CP(n, 2) = 5.0;
      c.CW(n, 3) = 7.0;
      c.CP(n, 3) = 7.0;
      e.RATE_K(n, 1) = 0.7;
      e.RATE_K(n, 2) = -0.2;
    }
    // The operator of uniform fields: a mass matrix whose rows sum to
    // THN x AUNIT, a dispersion matrix whose rows sum to 0, and the load
    // -THN x AUNIT x DKRTER.
    f.ASEMBL_EQR = [this](Model& mm) {
      ++assemblies;
      auto& mat = mm.state.mat;
      const auto& ms = mm.state.mesh;
      for (int i = 1; i <= mm.gen.NNP; ++i) {
        const double share = 0.3 * ms.AUNIT(i) / ms.NT(i);
        for (int p = 1; p <= ms.NT(i); ++p) {
          mat.MMTRX(p, i) = share;
          mat.DMTRX(p, i) = ms.LRN(p, i) == i ? ms.NT(i) - 1.0 : -1.0;
        }
        for (int l = 1; l <= 2; ++l)
          mat.RLDR(i, l) = -0.3 * ms.AUNIT(i) * mm.state.chem.DKRTER(i, l);
      }
    };
    f.EQNGEN_R = [](Model& mm, int l, RArr1& RVCTR) {
      const auto& mat = mm.state.mat;
      const auto& e = mm.addon.eqx;
      const auto& LRN = mm.state.mesh.LRN;
      for (int i = 1; i <= mm.gen.NNP; ++i) {
        double r = mat.RLDR(i, l);
        for (int p = 1; p <= mm.geometry.NJBD; ++p) {
          const int j = LRN(p, i);
          if (j <= 0) continue;
          r += mat.MMTRX(p, i) * (e.CEQ(j) - e.CEQP(j)) / mm.opt.DELT +
               mat.DMTRX(p, i) * 0.5 * (e.CEQ(j) + e.CEQP(j));
        }
        RVCTR(i) = r;
      }
    };
    f.TOTAL2RS = [](Model&, int, const RArr2&, const IArr2&, int, RArr1&) {
      ADD_FAILURE() << "no sides";
    };
    // The rate laws give the node chemistry's rates from species 1.
    f.RKRXNS = [](Model& mm, int node, RArr1& CWX) {
      EXPECT_EQ(CWX(1), mm.state.chem.CW(node, 1)) << node;
      mm.state.chem.RRATE(1) = 0.35 * CWX(1);
      mm.state.chem.RRATE(2) = -0.1 * CWX(1);
    };
  }
  void run_x() {
    EQ_RATE_X(m, f, m.state.flow.THNR, m.state.flow.DTHN, m.state.chem.CW, m.state.chem.CP);
  }
};

TEST(EquilibriumRates, MobileAndImmobileRows) {
  Rates r;
  r.m.gen.KMODT = 1;
  r.run_x();
  EXPECT_EQ(r.assemblies, 1);
  const auto& E = r.m.addon.eqx.EQRAT;
  // row 1: ((CEQ - CEQP) / dt - DKRTER) / 2, CEQ = 2 + 8, CEQP = 1.5 + 10
  const double row1 = ((10.0 - 11.5) / 0.5 - 0.5 * 0.7) / 2.0;
  // row 2: (THN dC/dt + DTHN C) / (-1 x THN): the kinetic part stays in
  const double row2 = (0.3 * (4.0 - 5.0) / 0.5 + 0.01 * 4.0) / (-1.0 * 0.3);
  for (int n = 1; n <= r.m.gen.NNP; ++n) {
    EXPECT_NEAR(E(n, 1), row1, 1e-12) << n;
    EXPECT_NEAR(E(n, 2), row2, 1e-14) << n;
    // heat: rows by their reactions' first column, the elementary law by
    // the difference of its columns, the user law by its first
    const double h = E(n, 1) * 10.0 + E(n, 2) * 20.0 + 0.7 * (30.0 - 3.0) + -0.2 * 40.0;
    EXPECT_NEAR(r.m.addon.rtenthp.RTENTHP(n), h, 1e-12) << n;
  }
  // Without heat the heat of reaction is cleared.
  r.m.gen.KMODT = 0;
  r.run_x();
  EXPECT_EQ(r.m.addon.rtenthp.RTENTHP(1), 0.0);
}

TEST(EquilibriumRates, NoWaterNoRate) {
  Rates r;
  r.m.state.flow.THNR(3) = 0.0;
  r.run_x();
  EXPECT_EQ(r.m.addon.eqx.EQRAT(3, 1), 0.0);
  EXPECT_EQ(r.m.addon.eqx.EQRAT(3, 2), 0.0);
  EXPECT_TRUE(std::isfinite(r.m.addon.eqx.EQRAT(2, 1)));
}

TEST(EquilibriumRates, MobileRatesNodeByNodeAndOnVectorsAgreeBitForBit) {
  // 11 nodes (vectors of 2 and 4 leave nodes over): water positive, 0,
  // negative, NaN, below the smallest normal; residuals of both signs and
  // zeros, a residual and a measure that give an infinite or NaN quotient.
  const double inf = std::numeric_limits<double>::infinity(),
               nan = std::numeric_limits<double>::quiet_NaN();
  const double R[11] = {1.5, -0.0, 0.0, 2.0, -3.0, 7.0, 1e-300, inf, 0.0, 5.0, -2.5};
  const double AU[11] = {0.5, 2.0, 1.0, 0.0, 4.0, 3.0, 1e-10, 1.0, 0.0, 0.25, 8.0};
  const double TH[11] = {0.3, 0.3, 0.0, 0.4, -0.1, nan, 1e-310, 0.2, 0.5, 1.0, 0.3};
  const double coefficient = -1.5;
  const auto bits = [](const double* x) {
    std::vector<std::uint64_t> b(11);
    std::memcpy(b.data(), x, sizeof(double) * 11);
    return b;
  };
  double expected[11];
  for (int n = 0; n < 11; ++n)
    expected[n] = TH[n] > 0.0 ? (0.0 + R[n] / AU[n]) / (coefficient * TH[n]) : 0.0;
  for (int lanes : {2, 0}) {
    SCOPED_TRACE(lanes);
    double out[11];
    std::fill(out, out + 11, nan);
    mobile_rates(R, AU, TH, coefficient, 11, out, lanes);
    EXPECT_EQ(bits(out), bits(expected));
  }
  EXPECT_EQ(expected[2], 0.0);  // no water
  EXPECT_FALSE(std::signbit(expected[4]));
  EXPECT_TRUE(std::signbit(expected[1]));  // -0 kept where there is water
}

TEST(EquilibriumRates, NoStaleRateSurvivesACallOrAStop) {
  // EQRAT with a column and rows more than the rows and nodes, full of NaN
  // (stale values): a call leaves 0 outside its rows and nodes; a call that
  // stops at row 2 leaves row 1's rates and 0 everywhere else.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Rates good;
  good.run_x();
  const int NNP = good.m.gen.NNP;
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop);
    Rates r;
    auto& e = r.m.addon.eqx;
    e.EQRAT.allocate(r.m.maxima.MAXNP + 3, 3);
    e.EQRAT.fill(nan);
    if (stop) {
      e.RXCEV(2, 2) = 0.0;  // row 2's equilibrium reaction
      EXPECT_THROW(r.run_x(), Stop);
    } else {
      r.run_x();
    }
    for (int l = 1; l <= 3; ++l)
      for (int n = 1; n <= e.EQRAT.extent(1); ++n) {
        const bool rate = n <= NNP && (l == 1 || (l == 2 && !stop));
        if (rate) {
          EXPECT_EQ(e.EQRAT(n, l), good.m.addon.eqx.EQRAT(n, l)) << n << " " << l;
        } else {
          EXPECT_EQ(e.EQRAT(n, l), 0.0) << n << " " << l;
        }
      }
  }
}

TEST(EquilibriumRates, KineticPartsAreFormedAfreshOverStaleValues) {
  // The kinetic part of each row is a sum from 0 of its kinetic reactions
  // (row 1: 0.5 x rate 1, row 2: 3 x rate 2), whatever the table held
  // before; entries beyond the nodes and rows in use end at 0.  Rates and
  // parts equal those of a call on a cleared table bit for bit.
  Rates fresh, stale;
  for (Rates* r : {&fresh, &stale})
    for (int n = 1; n <= r->m.gen.NNP; ++n) {
      r->m.addon.eqx.RATE_K(n, 1) = 0.35 * (1.0 + n);
      r->m.addon.eqx.RATE_K(n, 2) = -0.1 * (1.0 + n);
    }
  stale.m.state.chem.DKRTER.fill(std::numeric_limits<double>::quiet_NaN());
  fresh.run_x();
  stale.run_x();
  const RArr2& D = stale.m.state.chem.DKRTER;
  for (std::int64_t l = 1; l <= D.extent(2); ++l)
    for (std::int64_t n = 1; n <= D.extent(1); ++n) {
      const bool used = n <= stale.m.gen.NNP && l <= 2;
      const double want = !used    ? 0.0
                          : l == 1 ? 0.0 + 0.5 * (0.35 * (1.0 + n))
                                   : 0.0 + 3.0 * (-0.1 * (1.0 + n));
      EXPECT_EQ(D(n, l), want) << n << " " << l;
      EXPECT_EQ(D(n, l), fresh.m.state.chem.DKRTER(n, l)) << n << " " << l;
    }
  for (int n = 1; n <= stale.m.gen.NNP; ++n)
    for (int l = 1; l <= 2; ++l)
      EXPECT_EQ(stale.m.addon.eqx.EQRAT(n, l), fresh.m.addon.eqx.EQRAT(n, l)) << n << " " << l;
}

TEST(EquilibriumRates, RowWithoutUsableEquilibriumReactionStops) {
  struct Case {
    const char* what;
    int reaction;
    double coefficient;
  } cases[] = {{"only kinetic reactions", 3, 2.0}, {"coefficient 0", 1, 0.0}};
  for (const Case& k : cases) {
    Rates r;
    r.m.addon.eqx.MGREV(1, 1) = k.reaction;
    r.m.addon.eqx.RXCEV(1, 1) = k.coefficient;
    EXPECT_THROW(r.run_x(), Stop) << k.what;
  }
}

TEST(EquilibriumRates, RateLawsEqualTheNodeChemistryRates) {
  Rates x, laws;
  for (Rates* r : {&x, &laws})
    for (int n = 1; n <= r->m.gen.NNP; ++n) {
      r->m.state.chem.CW(n, 1) = 1.0 + n;
      r->m.addon.eqx.RATE_K(n, 1) = 0.35 * (1.0 + n);
      r->m.addon.eqx.RATE_K(n, 2) = -0.1 * (1.0 + n);
    }
  x.run_x();
  EQ_RATE(laws.m, laws.f, laws.m.state.flow.THNR, laws.m.state.flow.DTHN, laws.m.state.chem.CW,
          laws.m.state.chem.CP);
  for (int n = 1; n <= x.m.gen.NNP; ++n)
    for (int l = 1; l <= 2; ++l)
      EXPECT_EQ(laws.m.addon.eqx.EQRAT(n, l), x.m.addon.eqx.EQRAT(n, l)) << n << " " << l;
  // no heat of reaction in the rate-law form
  EXPECT_EQ(laws.m.addon.rtenthp.RTENTHP(1), 0.0);
}

// The fixture's rows on the element assembly itself: an axisymmetric strip
// whose first column lies on the axis (x = 0), uniform fields, v = 0, no
// dispersion, theta 0.3, the nodal rule for flow and transport.  Every node
// has the rate of the uniform formula, the axis nodes (whose radius-weighted
// rows vanish and whose measure AUNIT is their plane weight) included;
// after the call the shared operator is the section's again.
TEST(EquilibriumRates, AxisNodesOfAnAxisymmetricSectionTakeThePlaneRows) {
  for (int rule : {11, 22}) {
    SCOPED_TRACE(rule);
    Rates r;
    Model& m = r.m;
    m.gen.NOEQR = m.chem_counts.NOEQR;
    m.gen.NOSP = m.chem_counts.NOSP;
    m.tilt.CYLIND = 1.0;
    m.opt.IQUAD = m.opt.IQUARF = rule;
    m.state.chem.PROP(7, 1) = 0.3;
    m.state.chem.PROP(8, 1) = 1.0;
    m.state.chem.PROP(9, 1) = 1.0;
    for (int e = 1; e <= m.gen.NEL; ++e)
      for (int p = 1; p <= 4; ++p) {
        m.state.flow.TH(p, e) = 0.3;
        m.state.flow.EFFPOR(p, e) = 0.3;
        m.state.flow.RHOM(p, e) = 1.0;
      }
    NODVA5(m, m.state.mesh.AUNIT);
    register_transport_assembly_services(m.chemistry_services);
    r.f.ASEMBL_EQR = [&r](Model& mm) {
      ++r.assemblies;
      mm.chemistry_services.ASEMBL_EQR(mm);
    };
    r.f.EQNGEN_R = [](Model& mm, int l, RArr1&) {
      mm.chemistry_services.EQNGEN_R(mm, l, mm.opt.KSS);
    };
    r.f.EQNGEN_R_AXIS = [](Model& mm, int l, RArr1& R) -> const std::vector<int>& {
      const AxisRows& a = assembly_work(mm).axis_extent;
      const auto& e = mm.addon.eqx;
      EQNGEN_R_AXIS(row_settings(mm), mm.state.mesh.LRN, a, l, e.CEQ, e.CEQP, e.CEQA, e.CEQAP, R);
      return a.nodes;
    };
    r.run_x();
    const double row1 = ((10.0 - 11.5) / 0.5 - 0.5 * 0.7) / 2.0;
    for (int n = 1; n <= m.gen.NNP; ++n) EXPECT_NEAR(m.addon.eqx.EQRAT(n, 1), row1, 1e-12) << n;
    // The plane rows of the axis nodes come with the section's operator:
    // one assembly under either rule, and axis rows only under the nodal one.
    EXPECT_EQ(r.assemblies, 1);
    EXPECT_EQ(assembly_work(m).axis_extent.nodes.empty(), rule != 11);
    EXPECT_EQ(m.tilt.CYLIND, 1.0);
    const RArr2 mass = m.state.mat.MMTRX;
    m.chemistry_services.ASEMBL_EQR(m);
    for (int I = 1; I <= m.gen.NNP; ++I)
      for (int k = 1; k <= m.geometry.NJBD; ++k) EXPECT_EQ(m.state.mat.MMTRX(k, I), mass(k, I));
  }
}

}  // namespace
}  // namespace qwm::testing
