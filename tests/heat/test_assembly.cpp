// Global heat assembly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/node_matrix.hpp"
#include "heat_fixture.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/track.hpp"
#include "setup/state/work.hpp"

namespace qwm {
namespace {

using namespace qwm::testing;

// A transient strip with flow, conduction and varied old temperatures.
void transient(HeatFixture& f, int lgrnt) {
  f.m.opt.KSS = 1;
  f.m.opt.W = 0.5;
  f.m.opt.DELT = 0.2;
  f.m.opt.LGRNT = lgrnt;
  auto& fl = f.m.state.flow;
  for (int i = 1; i <= f.m.gen.NNP; ++i) {
    f.m.state.heat.TRP(i) = 1.0 + 0.1 * i * i;
    f.m.state.chem.DTI(i, 1) = 1.0 / 0.2;
    fl.VXZ(i, 2) = 0.3;
  }
  auto& fl2 = f.m.state.flow;
  for (int e = 1; e <= f.m.gen.NEL; ++e)
    for (int p = 1; p <= 4; ++p) fl2.WETAB(p, e) = 0.2 * p;
  auto& x = fl;
  DISPT(x.VXZ, x.VXZP, x.TH, x.THP, f.m.state.chem.PROP, f.m.state.heat.PROPT, 0.5, 1, x.RHON,
        f.m.state.heat.AKTC, f.m.geometry.IE, f.m.gen.NEL, 0, 1.0);
}


// Band and node-neighbour storage hold the same system.
TEST(HeatAssembly, BothStoragesAgree) {
  for (int lgrnt : {-1, 0})
    for (int iwet : {0, 1}) {
      HeatFixture band(3, Strip::mixed, 0.0, 1.0, 1.0, 0.1),
          node(3, Strip::mixed, 0.0, 1.0, 1.0, 0.1);
      for (HeatFixture* f : {&band, &node}) {
        transient(*f, lgrnt);
        f->m.opt.IWET = iwet;
        f->m.opt.IPNTS = f == &band ? 0 : 3;
        HeatArrays a = f->arrays();
        TASEMB(f->settings(), a);
      }
      for (int i = 1; i <= band.m.gen.NNP; ++i) {
        EXPECT_EQ(band.m.state.mat.RVCTR(i), node.m.state.mat.RVCTR(i));
        for (int k = 1; k <= band.m.geometry.NJBD; ++k) {
          const int j = band.m.state.mesh.LRN(k, i);
          if (j == 0) continue;
          EXPECT_EQ(band.coefficient(i, j), node.coefficient(i, j)) << i << " " << j;
          EXPECT_NE(band.coefficient(i, j), 0.0);
        }
      }
    }
}

// Steady: CMATRX = SMDVK + SMDVK1, RVCTR = RLD, DTI = 0.
TEST(HeatAssembly, SteadySystemIsItsParts) {
  for (int lgrnt : {-1, 0}) {
    HeatFixture f(3, Strip::mixed, 0.0, 1.0, 1.0, 0.1);
    transient(f, lgrnt);
    f.m.opt.KSS = 0;
    f.m.opt.IPNTS = 1;
    for (int i = 1; i <= f.m.gen.NNP; ++i) f.m.addon.rtenthp.RTENTHP(i) = 0.1 * i;
    HeatArrays a = f.arrays();
    TASEMB(f.settings(), a);
    const auto& mat = f.m.state.mat;
    for (int i = 1; i <= f.m.gen.NNP; ++i) {
      EXPECT_EQ(f.m.state.chem.DTI(i, 1), 0.0);
      EXPECT_EQ(mat.RVCTR(i), mat.RLD(i, 1));
      EXPECT_NE(mat.RLD(i, 1), 0.0);
      for (int k = 1; k <= f.m.geometry.NJBD; ++k) {
        const int j = f.m.state.mesh.LRN(k, i);
        if (j == 0) continue;
        EXPECT_EQ(f.coefficient(i, j), mat.SMDVK(k, i) + mat.SMDVK1(k, i)) << lgrnt;
        EXPECT_EQ(mat.MMTRX(k, i), 0.0);
      }
    }
  }
}

// A deck without time steps (DELT = 0, steady only): the change of the
// water's heat capacity over the step is 0, not a division by 0.
TEST(HeatAssembly, NoStepLengthGivesNoCapacityChange) {
  RArr2 C[2];
  for (int changed = 0; changed < 2; ++changed) {
    HeatFixture f(3, Strip::mixed, 0.0, 1.0, 1.0, 0.1);
    transient(f, -1);
    f.m.opt.KSS = 0;
    f.m.opt.DELT = 0.0;
    for (int i = 1; i <= f.m.gen.NNP; ++i) f.m.state.flow.RHONP(i) = changed ? 0.9 : 1.0;
    HeatArrays a = f.arrays();
    TASEMB(f.settings(), a);
    C[changed] = f.m.state.mat.CMATRX;
  }
  for (int i = 1; i <= C[0].extent(1); ++i)
    for (int k = 1; k <= C[0].extent(2); ++k) EXPECT_EQ(C[1](i, k), C[0](i, k)) << i << " " << k;
}

// The conservative form's heat balance of every node away from the inflow
// and outflow ends closes when the water is compressed: a strip (theta 0.3,
// rho_b c_m 0.7, conduction 0.1) whose water density rises from 1 to 1.05
// over a step of 0.2 everywhere, the Darcy flux falling along x as the mass
// balance asks, rho dq/dx = -theta (rho - rho_p) / DELT, all at 20 degrees.
// Water and medium stay at 20: the heat the water brings into a node's
// volume is what its larger mass stores there, so T = 20 solves every row
// not on the ends, to round-off, with either point rule.  (Taken with the
// opposite sign, the change of the water's capacity theta Cw (rho - rho_p)
// / DELT makes the rows miss by twice the heat a node's share (h^2 / 2)
// stores, 2 x 20 x 0.075 x 0.02 = 0.06 here.)  The moisture content is held:
// the form carries the change of the water's capacity through its density
// only, so where theta changes too (0.28 to 0.3 over the step) the rows
// miss by T rho_p (theta - theta_p) / DELT times the share, 0.04.
TEST(HeatAssembly, ConservativeHeatBalanceClosesWhereTheWaterIsCompressed) {
  const double theta = 0.3, rho_p = 1.0, rho = 1.05, delt = 0.2, T0 = 20.0;
  for (int iquad : {0, 11}) {
    SCOPED_TRACE(iquad);
    const int n = 5;
    HeatFixture f(n, Strip::quads, 0.0, 1.0, 0.0, 0.1);
    auto& o = f.m.opt;
    o.KSS = 1;
    o.W = 1.0;
    o.DELT = delt;
    o.LGRNT = -1;
    o.IQUAD = iquad;
    auto& fl = f.m.state.flow;
    for (int e = 1; e <= f.m.gen.NEL; ++e)
      for (int p = 1; p <= 4; ++p) fl.RHO(p, e) = rho;
    for (int i = 1; i <= f.m.gen.NNP; ++i) {
      const double x = f.m.geometry.XZ(i, 1);
      fl.RHON(i) = rho;
      fl.RHONP(i) = rho_p;
      fl.VXZ(i, 1) = fl.VXZP(i, 1) = 1.0 - theta * (rho - rho_p) / (rho * delt) * x;
      f.m.state.heat.TRP(i) = T0;
      f.m.state.chem.DTI(i, 1) = 1.0 / delt;
    }
    DISPT(fl.VXZ, fl.VXZP, fl.TH, fl.THP, f.m.state.chem.PROP, f.m.state.heat.PROPT, 1.0, 1,
          fl.RHON, f.m.state.heat.AKTC, f.m.geometry.IE, f.m.gen.NEL, iquad, 1.0);
    HeatArrays a = f.arrays();
    TASEMB(f.settings(), a);
    // The heat a node's share (h^2 / 2) stores over the step.
    const double stored = theta * (rho - rho_p) / delt * 0.5 * f.h * f.h * T0;
    double worst = 0.0;
    for (int i = 1; i <= f.m.gen.NNP; ++i) {
      const int column = (i - 1) / 2 + 1;
      if (column == 1 || column == f.ncol) continue;
      double r = -f.m.state.mat.RVCTR(i);
      for (int k = 1; k <= f.m.geometry.NJBD; ++k)
        if (const int j = f.m.state.mesh.LRN(k, i); j != 0) r += f.coefficient(i, j) * T0;
      worst = std::max(worst, std::abs(r));
    }
    EXPECT_LT(worst, 1e-12 * T0) << "against a stored heat of " << stored;
  }
}

// Wells: per heat-well record at the chemistry well's node, rate over 2 pi
// when axisymmetric; injection brings Tw, withdrawal of the conservative
// form enters the diagonal; the advective form takes the old level's share
// out again.
TEST(HeatAssembly, WellsPerHeatRecord) {
  const double q = 6.283185307 * 0.4, rho = 1.25, Tw = 7.0, Told = 3.0;
  const double qe = 0.4, Cw = 1.0;
  const struct {
    int lgrnt;
    double sign, rld, diag;
  } cases[] = {
      {0, 1.0, 2 * (qe * Tw * Cw * rho - 0.5 * rho * Cw * qe * Told), 2 * rho * Cw * qe},
      {0, -1.0, 0.0, 0.0},
      {-1, 1.0, 2 * qe * Tw * Cw * rho, 0.0},
      {-1, -1.0, 0.0, 2 * Cw * qe},  // density of the node (1) when withdrawing
  };
  for (const auto& c : cases) {
    double rld[2], diag[2];
    for (int with = 0; with < 2; ++with) {
      HeatFixture f(2, Strip::quads, 0.0, 1.0, 0.0, 0.1);
      transient(f, c.lgrnt);
      f.m.tilt.CYLIND = 1.0;
      f.m.state.heat.TRP(3) = Told;
      auto& ch = f.m.state.chem;
      ch.NPW(1) = 3;
      ch.IWTYP(1, 2) = 1;
      ch.WSS(1, 2) = c.sign * q;
      ch.WSS(1, 3) = rho;
      auto& h = f.m.state.heat;
      h.NPWT(1) = h.NPWT(2) = 3;
      h.NPWT(3) = 4;
      h.IWTYPT(1) = h.IWTYPT(2) = h.IWTYPT(3) = 1;
      h.WSST(1) = Tw;
      HeatSettings s = f.settings();
      s.NWNPC = with;
      s.NWNPT = 3;
      HeatArrays a = f.arrays();
      TASEMB(s, a);
      rld[with] = f.m.state.mat.RLD(3, 1);
      diag[with] = f.m.state.mat.SMDVK(f.m.state.mesh.ND(3), 3);
    }
    EXPECT_NEAR(rld[1] - rld[0], c.rld, 1e-14) << c.lgrnt << " " << c.sign;
    EXPECT_NEAR(diag[1] - diag[0], c.diag, 1e-14) << c.lgrnt << " " << c.sign;
  }
}

// The Lagrangian form with ILEBF = 1: heat boundary nodes (codes 1 to 4)
// take the Eulerian advective rows with TRP, the others (0, 5) the
// Lagrangian rows with TRS and RLGRNR(., 2).
TEST(HeatAssembly, LagrangianRowsAndEulerianBoundaryRows) {
  HeatFixture e(2, Strip::quads, 0.0, 1.0, 1.0, 0.1), l(2, Strip::quads, 0.0, 1.0, 1.0, 0.1);
  transient(e, 0);
  transient(l, 1);
  l.m.opt.ILEBF = 1;
  for (HeatFixture* f : {&e, &l}) f->m.opt.IPNTS = 1;
  l.m.state.mesh.IBT(1) = 1;  // a Dirichlet node
  l.m.state.mesh.IBT(3) = 0;  // an interior node
  for (int i = 1; i <= l.m.gen.NNP; ++i) {
    l.m.state.heat.TRS(i) = 10.0 + i;
    l.m.state.track.RLGRNR(i, 2, 1) = 0.5 * i;
  }
  for (HeatFixture* f : {&e, &l}) {
    HeatArrays a = f->arrays();
    TASEMB(f->settings(), a);
  }
  // Node 1 is assembled as in the advective form.
  EXPECT_DOUBLE_EQ(l.m.state.mat.RVCTR(1), e.m.state.mat.RVCTR(1));
  for (int k = 1; k <= l.m.geometry.NJBD; ++k)
    EXPECT_DOUBLE_EQ(l.m.state.mat.SMDVK1(k, 1), e.m.state.mat.SMDVK1(k, 1));
  // Node 3: no advection; mass QAT on TRS, explicit part (1 - W) QAA RLGRNR.
  double want = 0.0;
  for (int k = 1; k <= l.m.geometry.NJBD; ++k) {
    EXPECT_EQ(l.m.state.mat.SMDVK1(k, 3), 0.0);
    const int j = l.m.state.mesh.LRN(k, 3);
    if (j == 0) continue;
    // unit squares of side 0.5, capacity 1, tau = 0.2: QAT = QAA / 0.2
    const double qaa = l.m.state.mat.MMTRX(k, 3) * 0.2;
    want += l.m.state.mat.MMTRX(k, 3) * l.m.state.heat.TRS(j) + 0.5 * qaa * 0.5 * j;
  }
  EXPECT_NEAR(l.m.state.mat.RVCTR(3), want, 1e-13);
}

// Fatal input: the Lagrangian form in a steady solve, and a node missing
// from a neighbour list.
// A stopped assembly leaves nothing of an earlier system nor half of its
// own in the arrays it fills: CMATRX in its storage, RVCTR, RLD and the
// parts MMTRX, SMDVK, SMDVK1.
void expect_cleared(HeatFixture& f) {
  const auto& C = f.m.state.mat.CMATRX;
  const auto& mat = f.m.state.mat;
  const int width = f.m.opt.IPNTS <= 0 ? f.m.setup_values.IBAND : f.m.geometry.NJBD;
  for (int i = 1; i <= f.m.gen.NNP; ++i) {
    for (int k = 1; k <= width; ++k) {
      const double c = f.m.opt.IPNTS <= 0 ? C(i, k) : node_rows(C, f.m.geometry.NJBD)(i, k);
      EXPECT_EQ(c, 0.0) << i << " " << k;
    }
    EXPECT_EQ(mat.RVCTR(i), 0.0) << i;
    EXPECT_EQ(mat.RLD(i, 1), 0.0) << i;
    for (int k = 1; k <= f.m.geometry.NJBD; ++k)
      EXPECT_EQ(mat.MMTRX(k, i) + mat.SMDVK(k, i) + mat.SMDVK1(k, i), 0.0) << i << " " << k;
  }
}

// Every array the assembly fills := 7 (an earlier system).
void stale(HeatFixture& f) {
  for (auto* A : {&f.m.state.mat.CMATRX, &f.m.state.mat.MMTRX, &f.m.state.mat.SMDVK,
                  &f.m.state.mat.SMDVK1, &f.m.state.mat.RLD})
    A->fill(7.0);
  f.m.state.mat.RVCTR.fill(7.0);
}

TEST(HeatAssembly, FatalMessages) {
  {
    HeatFixture f(2, Strip::quads);
    stale(f);
    f.m.opt.LGRNT = 1;
    f.m.opt.KSS = 0;
    HeatSettings s = f.settings();
    s.printout = &f.m.unit(1095);
    s.console = &f.m.con();
    HeatArrays a = f.arrays();
    const Stop st = stop_of([&] { TASEMB(s, a); });
    EXPECT_NE(st.code(), 0);
    f.m.unit(1095).flush();
    EXPECT_EQ(read_file(f.t / "heat.out"), " LGRNT SHOULD BE ZERO WHEN KSS.LE.0,STOP\n");
    EXPECT_EQ(f.out.str(), " LGRNT SHOULD BE ZERO WHEN KSS.LE.0,STOP\n");
    expect_cleared(f);
  }
  {
    HeatFixture f(2, Strip::quads);
    auto& LRN = f.m.state.mesh.LRN;
    for (int k = 1; k <= f.m.geometry.NJBD; ++k)
      if (LRN(k, 4) == 5) LRN(k, 4) = 0;
    stale(f);
    f.m.opt.IPNTS = 1;
    HeatSettings s = f.settings();
    s.printout = &f.m.unit(1095);
    HeatArrays a = f.arrays();
    EXPECT_NE(stop_of([&] { TASEMB(s, a); }).code(), 0);
    f.m.unit(1095).flush();
    EXPECT_EQ(read_file(f.t / "heat.out"),
              "1\n     *** WARNING: NONE OF THE CONNECTING NODE IN EQUATION  4\n"
              "     ***  IS CORRESPONDING TO     2-TH ELEMENT-S 2-TH NODE; STOP AT ASEMBL ****\n");
    expect_cleared(f);
  }
  // A well at a node in no element whose list lacks the node itself: the
  // stop comes after the element loop, in the well loop.
  for (int ipnts : {0, 1}) {
    HeatFixture f(2, Strip::quads);
    transient(f, 0);
    f.m.gen.NEL = 1;  // nodes 5 and 6 in no element
    auto& LRN = f.m.state.mesh.LRN;
    for (int k = 1; k <= f.m.geometry.NJBD; ++k)
      if (LRN(k, 5) == 5) LRN(k, 5) = 0;
    f.m.state.chem.NPW(1) = 5;
    f.m.state.chem.IWTYP(1, 2) = 1;
    f.m.state.chem.WSS(1, 2) = 0.4;
    f.m.state.heat.NPWT(1) = 5;
    f.m.state.heat.IWTYPT(1) = 1;
    stale(f);
    f.m.opt.IPNTS = ipnts;
    HeatSettings s = f.settings();
    s.NWNPC = s.NWNPT = 1;
    s.printout = &f.m.unit(1095);
    HeatArrays a = f.arrays();
    EXPECT_NE(stop_of([&] { TASEMB(s, a); }).code(), 0);
    f.m.unit(1095).flush();
    EXPECT_EQ(read_file(f.t / "heat.out"),
              "1\n     *** WARNING: NONE OF THE CONNECTING NODE IN EQUATION  5\n"
              "     ***  IS CORRESPONDING TO     0-TH ELEMENT-S 0-TH NODE; STOP AT ASEMBL ****\n");
    expect_cleared(f);
  }
}

// A second call on stale arrays (junk, then an earlier call in the other
// storage on the mesh with every element) gives the clean first call's
// system bit for bit; the nodes of the dropped elements lie in no element
// and one carries a well.
TEST(HeatAssembly, StaleArraysGiveTheCleanSystem) {
  struct Case {
    int lgrnt, ipnts, kss;
  };
  std::vector<Case> cases;
  for (int lgrnt : {-1, 0, 1})
    for (int ipnts : {0, 1})
      for (int kss : {0, 1}) cases.push_back({lgrnt, ipnts, kss});
  for (const Case& c : cases) {
    HeatFixture clean(3, Strip::mixed, 0.0, 1.0, 1.0, 0.1),
        used(3, Strip::mixed, 0.0, 1.0, 1.0, 0.1);
    const int nel = clean.m.gen.NEL;
    auto run = [&](HeatFixture& f, int ipnts, int n_el) {
      transient(f, c.lgrnt);
      f.m.opt.KSS = c.kss;
      f.m.opt.IPNTS = ipnts;
      f.m.gen.NEL = n_el;
      for (int i = 1; i <= f.m.gen.NNP; ++i) {
        f.m.state.heat.TRS(i) = 2.0 + 0.3 * i;
        f.m.state.track.RLGRNR(i, 2, 1) = 0.1 * i;
      }
      f.m.state.chem.NPW(1) = 7;  // in no element once the last column is dropped
      f.m.state.chem.IWTYP(1, 2) = 1;
      f.m.state.chem.WSS(1, 2) = 0.4;
      f.m.state.chem.WSS(1, 3) = 1.0;
      f.m.state.heat.NPWT(1) = 7;
      f.m.state.heat.IWTYPT(1) = 1;
      f.m.state.heat.WSST(1) = 5.0;
      HeatSettings s = f.settings();
      s.NWNPC = s.NWNPT = 1;
      HeatArrays a = f.arrays();
      const bool stops = c.lgrnt == 1 && c.kss == 0;
      if (stops) {
        EXPECT_NE(stop_of([&] { TASEMB(s, a); }).code(), 0);
      } else {
        TASEMB(s, a);
      }
      if (c.lgrnt == 1 && c.kss == 1) TASEMB_LGRN(s, a);
    };
    run(clean, c.ipnts, nel - 2);
    stale(used);
    used.m.state.chem.RLGRNP.fill(7.0);
    run(used, 1 - c.ipnts, nel);
    run(used, c.ipnts, nel - 2);
    const auto& mat = clean.m.state.mat;
    const auto& y = used.m.state.mat;
    const std::string at =
        std::to_string(c.lgrnt) + " " + std::to_string(c.ipnts) + " " + std::to_string(c.kss);
    const int width = c.ipnts <= 0 ? clean.m.setup_values.IBAND : clean.m.geometry.NJBD;
    for (int i = 1; i <= clean.m.gen.NNP; ++i) {
      EXPECT_EQ(y.RVCTR(i), mat.RVCTR(i)) << at << " " << i;
      EXPECT_EQ(y.RLD(i, 1), mat.RLD(i, 1)) << at << " " << i;
      for (int k = 1; k <= width; ++k) {
        const double cx = c.ipnts <= 0 ? mat.CMATRX(i, k) : node_rows(mat.CMATRX, width)(i, k);
        const double cy = c.ipnts <= 0 ? y.CMATRX(i, k) : node_rows(y.CMATRX, width)(i, k);
        EXPECT_EQ(cy, cx) << at << " " << i << " " << k;
      }
      for (int k = 1; k <= clean.m.geometry.NJBD; ++k) {
        EXPECT_EQ(y.MMTRX(k, i), mat.MMTRX(k, i)) << at << " " << i << " " << k;
        EXPECT_EQ(y.SMDVK(k, i), mat.SMDVK(k, i)) << at << " " << i << " " << k;
        EXPECT_EQ(y.SMDVK1(k, i), mat.SMDVK1(k, i)) << at << " " << i << " " << k;
      }
      if (c.lgrnt == 1 && c.kss == 1) {
        for (int col = 1; col <= 2; ++col)
          EXPECT_EQ(used.m.state.chem.RLGRNP(i, col, 1), clean.m.state.chem.RLGRNP(i, col, 1))
              << at;
      }
    }
    // the well node, in no element, has its well term
    if (c.lgrnt != 1) {
      EXPECT_NE(mat.RLD(7, 1), 0.0) << at;
    }
  }
}

// Varied nodal inputs of every kind the element gather reads (step `v`
// gives another set).
void vary_nodes(HeatFixture& f, int v) {
  auto& fl = f.m.state.flow;
  for (int i = 1; i <= f.m.gen.NNP; ++i) {
    const double t = 0.01 * (i + 3 * v);
    fl.RHON(i) = 1.0 + t;
    fl.RHONP(i) = 1.0 - 0.5 * t;
    fl.THN(i) = 0.3 + t;
    fl.HW(i) = 2.0 - t;
    fl.DHDT(i) = 0.1 * t;
    fl.VXZ(i, 1) = 1.0 + t;
    f.m.state.work.CNSLDA(i) = 1e-2 * (1.0 + t);
    f.m.addon.rtenthp.RTENTHP(i) = 0.5 * t;
    f.m.state.chem.DTI(i, 1) = 5.0 + 10.0 * t;
    f.m.state.heat.TRP(i) = 1.0 + 5.0 * t;
    f.m.state.heat.TRS(i) = 2.0 - t;
    f.m.geometry.XZ(i, 2) = ((i - 1) % 2) * f.h + 0.01 * t;  // skewed elements
  }
  f.m.state.chem.PROP(5, 1) = 1e-2 * (1 + v);  // compressibility (consolidation)
}

// The system of `used` is that of `clean`: right side, matrix, its parts
// and the Lagrangian values.
void expect_same_system(HeatFixture& used, HeatFixture& clean, const std::string& at) {
  const auto& mat = clean.m.state.mat;
  const auto& y = used.m.state.mat;
  for (int i = 1; i <= clean.m.gen.NNP; ++i) {
    EXPECT_EQ(y.RVCTR(i), mat.RVCTR(i)) << at << " " << i;
    for (int k = 1; k <= clean.m.geometry.NJBD; ++k) {
      const int j = clean.m.state.mesh.LRN(k, i);
      if (j == 0) continue;
      EXPECT_EQ(used.coefficient(i, j), clean.coefficient(i, j)) << at << " " << i;
      EXPECT_EQ(y.SMDVK(k, i), mat.SMDVK(k, i)) << at << " " << i;
      EXPECT_EQ(y.MMTRX(k, i), mat.MMTRX(k, i)) << at << " " << i;
    }
    for (int col = 1; col <= 2; ++col)
      EXPECT_EQ(used.m.state.chem.RLGRNP(i, col, 1), clean.m.state.chem.RLGRNP(i, col, 1))
          << at << " " << i;
  }
}

// What the element gather reads of the nodes belongs to the call: a call
// after the nodal inputs changed gives what a fresh model gives, in every
// form, storage and step kind, and in the Lagrangian values.
TEST(HeatAssembly, NodeInputsAreReadAfreshByEveryCall) {
  for (int lgrnt : {-1, 0, 1})
    for (int ipnts : {0, 1})
      for (int kss : {0, 1}) {
        if (lgrnt == 1 && kss == 0) continue;  // stops
        HeatFixture clean(3, Strip::mixed, 0.0, 1.0, 1.0, 0.1),
            used(3, Strip::mixed, 0.0, 1.0, 1.0, 0.1);
        auto run = [&](HeatFixture& f) {
          transient(f, lgrnt);
          f.m.opt.KSS = kss;
          f.m.opt.IPNTS = ipnts;
          HeatSettings s = f.settings();
          HeatArrays a = f.arrays();
          TASEMB(s, a);
          if (lgrnt == 1) TASEMB_LGRN(s, a);
        };
        vary_nodes(used, 1);
        run(used);
        vary_nodes(used, 2);
        run(used);
        vary_nodes(clean, 2);
        run(clean);
        const std::string at =
            std::to_string(lgrnt) + " " + std::to_string(ipnts) + " " + std::to_string(kss);
        expect_same_system(used, clean, at);
      }
}

// The same for what the gather reads of the elements and their material
// (the element matrices of one call are kept for the next while their
// inputs stay the same bits): moisture, density, dispersion, porosity, side
// weights and the solid's heat capacity, in every form and both storages, on
// quadrilaterals and triangles.
TEST(HeatAssembly, ElementInputsAreReadAfreshByEveryCall) {
  // One kind of input at a time, each seen to change the system in at least
  // one form and storage (upstream weighting on, so that the side weights
  // act; the rules changed between the calls are part of the inputs too).
  using Vary = void (*)(HeatFixture&, int, double);
  const std::pair<const char*, Vary> kinds[] = {
      {"moisture", [](HeatFixture& f, int p, double t) { f.m.state.flow.TH(p, 1) = 0.3 + t; }},
      {"density", [](HeatFixture& f, int p, double t) { f.m.state.flow.RHO(p, 2) = 1.0 + t; }},
      {"porosity", [](HeatFixture& f, int p, double t) { f.m.state.flow.EFFPOR(p, 3) = 0.35 + t; }},
      {"side weights",
       [](HeatFixture& f, int p, double t) { f.m.state.flow.WETAB(p, 2) = 0.2 * p + t; }},
      {"dispersion",
       [](HeatFixture& f, int p, double t) {
         for (int c = 1; c <= 3; ++c) f.m.state.heat.AKTC(c, p, 3) = 0.5 + c * t;
       }},
      {"solid", [](HeatFixture& f, int, double t) { f.m.state.heat.PROPT(4, 1) = 0.7 + t; }},
      {"rule",
       [](HeatFixture& f, int p, double t) {
         if (p == 1) f.m.opt.IQUAD = t > 0.05 ? 11 : 2;  // Gauss points, then the nodal rule
       }},
  };
  for (const auto& [what, vary] : kinds) {
    bool reached = false;
    for (int lgrnt : {-1, 0, 1})
      for (int ipnts : {0, 1}) {
        HeatFixture clean(3, Strip::mixed, 0.0, 1.0, 1.0, 0.1),
            used(3, Strip::mixed, 0.0, 1.0, 1.0, 0.1), first(3, Strip::mixed, 0.0, 1.0, 1.0, 0.1);
        auto run = [&](HeatFixture& f, int v) {
          transient(f, lgrnt);
          // (a head, its rate and a compressible medium, so that porosity
          // acts)
          for (int i = 1; i <= f.m.gen.NNP; ++i) {
            f.m.state.flow.DHDT(i) = 0.05 * i;
            f.m.state.flow.HW(i) = 1.0 + 0.1 * i;
          }
          f.m.state.chem.PROP(5, 1) = 1e-2;
          f.m.opt.IWET = 1;
          for (int p = 1; p <= 4; ++p) vary(f, p, 0.01 * (p + 3 * v));
          f.m.opt.IPNTS = ipnts;
          HeatSettings s = f.settings();
          HeatArrays a = f.arrays();
          TASEMB(s, a);
          if (lgrnt == 1) TASEMB_LGRN(s, a);
        };
        run(used, 1);
        run(used, 2);
        run(clean, 2);
        run(first, 1);
        const std::string at =
            std::string(what) + " " + std::to_string(lgrnt) + " " + std::to_string(ipnts);
        expect_same_system(used, clean, at);
        for (int i = 1; i <= clean.m.gen.NNP; ++i) {
          reached = reached || first.m.state.mat.RVCTR(i) != clean.m.state.mat.RVCTR(i);
          for (int col = 1; col <= 2; ++col)
            reached = reached ||
                      first.m.state.chem.RLGRNP(i, col, 1) != clean.m.state.chem.RLGRNP(i, col, 1);
          for (int k = 1; k <= clean.m.geometry.NJBD; ++k) {
            const int j = clean.m.state.mesh.LRN(k, i);
            if (j != 0) reached = reached || first.coefficient(i, j) != clean.coefficient(i, j);
          }
        }
      }
    EXPECT_TRUE(reached) << what << ": the change never reached the system";
  }
}

// An element's consolidation takes its own material's compressibility at
// each of its nodes, also at the nodes it shares with an element of another
// material: the rows of the nodes of the last element alone do not change
// when the element before it changes its material.
TEST(HeatAssembly, ConsolidationTakesEachElementsOwnMaterial) {
  double rows[2][2][9];
  for (int other = 0; other < 2; ++other) {
    HeatFixture f(2, Strip::quads, 0.0, 1.0, 1.0, 0.1);
    transient(f, 0);
    vary_nodes(f, 0);
    auto& P = f.m.state.chem.PROP;
    for (int r = 1; r <= P.extent(1); ++r) P(r, 2) = P(r, 1);
    f.m.state.heat.PROPT(4, 2) = f.m.state.heat.PROPT(4, 1);
    P(5, 1) = 3e-2;
    P(5, 2) = 7e-2;
    f.m.geometry.IE(2, 5) = 2;
    f.m.geometry.IE(1, 5) = other == 0 ? 1 : 2;
    HeatArrays a = f.arrays();
    TASEMB(f.settings(), a);
    // nodes 5 and 6 lie in element 2 alone
    for (int n = 0; n < 2; ++n)
      for (int k = 1; k <= 9; ++k) rows[other][n][k - 1] = f.m.state.mat.SMDVK(k, 5 + n);
  }
  for (int n = 0; n < 2; ++n)
    for (int k = 0; k < 9; ++k) EXPECT_EQ(rows[1][n][k], rows[0][n][k]) << n << " " << k;
}

// The slots found by one call serve the next only while the mesh and its
// neighbour lists stay what they were: after an element's nodes are listed
// from another corner, a row's list is reordered, or the lists shortened,
// a call gives what a fresh model gives (both storages, both assemblies);
// a pair dropped from a list stops the next call.
TEST(HeatAssembly, KeptSlotsFollowTheMeshAndItsLists) {
  // The changes, each applied to the used model and to the fresh one.
  const std::vector<std::pair<std::string, std::function<void(HeatFixture&)>>> changes = {
      {"corners turned",
       [](HeatFixture& f) {
         auto& IE = f.m.geometry.IE;
         const int first = IE(2, 1);
         for (int p = 1; p <= 3; ++p) IE(2, p) = IE(2, p + 1);
         IE(2, 4) = first;
       }},
      {"list reordered",
       [](HeatFixture& f) {
         auto& LRN = f.m.state.mesh.LRN;
         std::swap(LRN(1, 4), LRN(f.m.state.mesh.NT(4), 4));
       }},
      {"lists longer than needed",
       [](HeatFixture& f) {
         // an unused slot at the end of every row: same matrix, other slots
         auto& LRN = f.m.state.mesh.LRN;
         for (int i = 1; i <= f.m.gen.NNP; ++i)
           for (int k = f.m.state.mesh.NT(i); k >= 1; --k) {
             LRN(k + 1, i) = LRN(k, i);
             LRN(k, i) = k == 1 ? 0 : LRN(k, i);
           }
         ++f.m.geometry.NJBD;
       }},
  };
  for (const auto& [what, change] : changes)
    for (int ipnts : {0, 1}) {
      HeatFixture clean(3, Strip::mixed, 0.0, 1.0, 1.0, 0.1),
          used(3, Strip::mixed, 0.0, 1.0, 1.0, 0.1);
      for (HeatFixture* f : {&clean, &used}) {
        transient(*f, 1);
        vary_nodes(*f, 0);
        f->m.opt.IPNTS = ipnts;
      }
      const auto run = [](HeatFixture& f) {
        HeatSettings s = f.settings();
        HeatArrays a = f.arrays();
        TASEMB(s, a);
        TASEMB_LGRN(s, a);
      };
      run(used);
      change(used);
      run(used);
      change(clean);
      run(clean);
      const std::string at = what + " " + std::to_string(ipnts);
      for (int i = 1; i <= clean.m.gen.NNP; ++i) {
        EXPECT_EQ(used.m.state.mat.RVCTR(i), clean.m.state.mat.RVCTR(i)) << at << " " << i;
        for (int k = 1; k <= clean.m.geometry.NJBD; ++k) {
          EXPECT_EQ(used.m.state.mat.SMDVK(k, i), clean.m.state.mat.SMDVK(k, i)) << at << " " << i;
          EXPECT_EQ(used.m.state.mat.MMTRX(k, i), clean.m.state.mat.MMTRX(k, i)) << at << " " << i;
          const int j = clean.m.state.mesh.LRN(k, i);
          if (j > 0) {
            EXPECT_EQ(used.coefficient(i, j), clean.coefficient(i, j)) << at << " " << i;
          }
        }
        for (int col = 1; col <= 2; ++col)
          EXPECT_EQ(used.m.state.chem.RLGRNP(i, col, 1), clean.m.state.chem.RLGRNP(i, col, 1))
              << at;
      }
    }
  for (bool lagrangian : {false, true}) {
    HeatFixture f(3, Strip::mixed, 0.0, 1.0, 1.0, 0.1);
    transient(f, 1);
    HeatSettings s = f.settings();
    HeatArrays a = f.arrays();
    TASEMB(s, a);
    TASEMB_LGRN(s, a);
    auto& LRN = f.m.state.mesh.LRN;
    for (int k = 1; k <= f.m.geometry.NJBD; ++k)
      if (LRN(k, 3) == 4) LRN(k, 3) = 0;
    const Stop st = stop_of([&] { lagrangian ? TASEMB_LGRN(s, a) : TASEMB(s, a); });
    EXPECT_NE(st.code(), 0) << lagrangian;
  }
}

// Lists longer than 255 slots are searched afresh by every call (kept slots
// are single bytes): with 260 empty slots ahead of every row's entries, a
// second call gives the matrix of lists without them, node by node.
TEST(HeatAssembly, ListsBeyond255SlotsAreSearchedByEveryCall) {
  constexpr int pad = 260;
  for (int ipnts : {0, 1}) {
    HeatFixture plain(3, Strip::mixed, 0.0, 1.0, 1.0, 0.1),
        padded(3, Strip::mixed, 0.0, 1.0, 1.0, 0.1, 1, 9 + pad, 9 + pad);
    for (HeatFixture* f : {&plain, &padded}) {
      transient(*f, 1);
      vary_nodes(*f, 0);
      f->m.opt.IPNTS = ipnts;
    }
    auto& LRN = padded.m.state.mesh.LRN;
    const int njbd = padded.m.geometry.NJBD;
    for (int i = 1; i <= padded.m.gen.NNP; ++i)
      for (int k = njbd; k >= 1; --k) {
        LRN(k + pad, i) = LRN(k, i);
        LRN(k, i) = 0;
      }
    padded.m.geometry.NJBD = njbd + pad;
    for (HeatFixture* f : {&plain, &padded})
      for (int call = 0; call < 2; ++call) {
        HeatSettings s = f->settings();
        HeatArrays a = f->arrays();
        TASEMB(s, a);
      }
    for (int i = 1; i <= plain.m.gen.NNP; ++i) {
      EXPECT_EQ(padded.m.state.mat.RVCTR(i), plain.m.state.mat.RVCTR(i)) << ipnts << " " << i;
      for (int k = 1; k <= njbd; ++k) {
        const int j = plain.m.state.mesh.LRN(k, i);
        if (j > 0) {
          EXPECT_EQ(padded.coefficient(i, j), plain.coefficient(i, j)) << ipnts << " " << i;
        }
      }
    }
  }
}

#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
// Rows are walked through raw pointers; the checked build still refuses a
// row longer than the arrays hold.
TEST(HeatAssemblyDeathTest, RowBeyondTheNeighbourArraysAborts) {
  HeatFixture f(2, Strip::quads);
  HeatSettings s = f.settings();
  s.NJBD = static_cast<int>(f.m.state.mesh.LRN.extent(1)) + 1;
  s.IPNTS = 0;
  HeatArrays a = f.arrays();
  EXPECT_DEATH(TASEMB(s, a), "outside 1\\.\\.");
}
#endif

}  // namespace
}  // namespace qwm
