// One transport step of a tracer through the model's tables, with the real
// assemblies and generators: the iteratively coupled and the split reactive
// forms and the non-reactive path give the same concentrations when nothing
// sorbs, precipitates or reacts; and the equilibrium rate of a row that is
// the tracer alone is then 0 at every node, the boundary nodes of the
// variable sides included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "chemistry/assembly/assembly.hpp"
#include "chemistry/batch/batch.hpp"
#include "chemistry/transport/transport_fixture.hpp"

namespace qwm::testing {
namespace {

// Ten squares of 0.1 on [0, 1], steady Darcy flux 0.3 along x, theta 0.3,
// dispersion 0.003, variable sides at both ends (incoming value 1), the
// tracer 0.2 + 0.5 x before the step, Crank-Nicolson step of 0.05, band
// solver (code 0).
struct TracerStrip : TransportStrip {
  TracerStrip() : TransportStrip(10, 1.0) {
    m.gen.NOCM = m.chem_counts.NOCM = 1;
    m.gen.NOSP = m.chem_counts.NOSP = 1;
    m.opt.DELT = 0.05;
    m.opt.IOPSRB = 1;
    m.opt.IOPSFM = 2;
    auto& c = m.state.chem;
    auto& f = m.state.flow;
    c.PROP(7, 1) = 0.3;
    c.PROP(8, 1) = 1.0;
    c.PROP(9, 1) = 1.0;
    for (int e = 1; e <= m.gen.NEL; ++e)
      for (int p = 1; p <= 4; ++p) {
        f.TH(p, e) = 0.3;
        f.EFFPOR(p, e) = 0.3;
        f.RHOM(p, e) = 1.0;
        c.AKDC(1, p, e) = c.AKDC(2, p, e) = 0.003;
      }
    for (int n = 1; n <= m.gen.NNP; ++n) {
      f.VXZ(n, 1) = f.VXZP(n, 1) = 0.3;
      f.THNR(n) = 0.3;
      const double v = 0.2 + 0.5 * m.geometry.XZ(n, 1);
      c.COLD(n, 1) = c.CSTAR(n, 1) = c.TP(n, 1) = c.TW(n, 1) = c.T(n, 1) = v;
      c.DTI(n, 1) = 1.0 / m.opt.DELT;
    }
    side(Kind::variable, 1, bottom(1), top(1), -1.0, 0.0, h);
    side(Kind::variable, m.gen.NEL, bottom(ncol), top(ncol), 1.0, 0.0, h);
    for (int s = 1; s <= 2; ++s) c.CVBV(s, 1) = 1.0;
    register_transport_assembly_services(m.chemistry_services);
    register_transport_services(m);
  }

  // One step of the reactive path in form IALT, or of the non-reactive path.
  std::vector<double> step(int IALT, bool nonreactive) {
    m.opt.IALT = IALT;
    if (nonreactive) {
      m.chemistry_services.ASEMBL_S(m, 1);
      m.chemistry_services.TRANSP_S(m, 1, 1e-12, 0, 0);
    } else {
      m.chemistry_services.ASEMBL(m);
      m.chemistry_services.TRANSP(m, 1e-12, 0, 0, 1);
    }
    std::vector<double> out;
    for (int n = 1; n <= m.gen.NNP; ++n) out.push_back(m.state.chem.T(n, 1));
    return out;
  }
};

TEST(TransportForms, CoupledSplitAndNonReactiveStepsAgree) {
  TracerStrip coupled, split, plain;
  const auto a = coupled.step(0, false);
  const auto b = split.step(1, false);
  const auto c = plain.step(0, true);
  double moved = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(b[i], a[i], 1e-12) << i;
    EXPECT_NEAR(c[i], a[i], 1e-12) << i;
    moved = std::max(moved, std::abs(a[i] - coupled.m.state.chem.COLD(static_cast<int>(i) + 1, 1)));
  }
  EXPECT_GT(moved, 1e-3);  // the step did change the profile
}

TEST(TransportForms, ATracerRowHasNoEquilibriumRate) {
  TracerStrip s;
  const auto c = s.step(0, false);
  Model& m = s.m;
  // Row 1: the tracer (aqueous) alone, by equilibrium reaction 1.
  auto& ch = m.state.chem;
  m.gen.NOEQR = m.chem_counts.NOEQR = 1;
  ch.ISCN(1, 1) = 1;
  ch.ISCN(1, 2) = 1;
  ch.IRXN(1, 1) = 0;
  auto& e = m.addon.eqx;
  e.allocate(1, 1, m.maxima.MAXNP, 1, m.maxima.MXNSCM, m.maxima.MXNSKV);
  e.NSPEV(1) = 1;
  e.MGSEV(1, 1) = 1;
  e.SPCEV(1, 1) = 1.0;
  e.NKREV(1) = 1;
  e.MGREV(1, 1) = 1;
  e.RXCEV(1, 1) = 1.0;
  e.IMEV(1) = 0;
  for (int n = 1; n <= m.gen.NNP; ++n) {
    ch.CW(n, 1) = c[static_cast<std::size_t>(n - 1)];
    ch.CP(n, 1) = ch.COLD(n, 1);
  }
  // The row's value on each variable side is the tracer's incoming value.
  m.chemistry_services.TOTAL2RS = [](Model&, const RowTotalsCall& c) {
    for (int i = 1; i <= c.nsides; ++i) c.C(i) = 1.0;
  };
  m.executive_services.EQ_RATE_X(m);
  // Scale: the storage rate of the step per unit water.
  double scale = 0.0;
  for (int n = 1; n <= m.gen.NNP; ++n)
    scale = std::max(scale, std::abs(ch.CW(n, 1) - ch.CP(n, 1)) / m.opt.DELT);
  ASSERT_GT(scale, 0.0);
  for (int n = 1; n <= m.gen.NNP; ++n) EXPECT_NEAR(e.EQRAT(n, 1), 0.0, 1e-10 * scale) << n;
}

}  // namespace
}  // namespace qwm::testing
