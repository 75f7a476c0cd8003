// Boundary residual fluxes, the water budget and the flow printout.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "flow/drivers/budget.hpp"
#include "flow/drivers/flow_fixture.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"

namespace qwm::testing {
namespace {

// The strip of two quadrilaterals with four boundary nodes 1..4 and unit
// water content and density at every point.
struct BudgetFixture : FlowFixture {
  BudgetFixture() {
    m.gen.NBNP = 4;
    for (int i = 1; i <= 4; ++i) m.state.mesh.NPBB(i) = i;
    auto& f = m.state.flow;
    for (int e = 1; e <= m.gen.NEL; ++e)
      for (int k = 1; k <= 4; ++k) {
        f.RHOM(k, e) = 1.0;
        f.TH(k, e) = 0.25;
        f.EFFPOR(k, e) = 0.5;
      }
    m.opt.DELT = 2.0;
  }
  void fluxes(std::initializer_list<double> v) {
    int i = 0;
    for (double x : v) m.state.flow.BFLXWF(++i) = x;
  }
};

// Fluxes that overflow (a head of 1e308 somewhere) used to print "-Infinity"
// in the budget of a run that ended with exit 0: the budget stops, naming
// its row, column and step.
TEST(FlowBudget, NonFiniteBudgetStops) {
  const struct {
    int phase;
    double flux;
    const char* message;
  } cases[] = {
      {0, -HUGE_VAL, " ERROR! WATER BUDGET OF THE STEADY STATE, ROW 1, RATE (FRATE): -Infinity"},
      {-1, 0.0, ""},  // the initial state's fluxes come from the velocities: finite here
      {1, std::nan(""),
       " ERROR! WATER BUDGET OF STEP 3 (TIME =  7.50000E+00), ROW 1, RATE "
       "(FRATE): NaN"},
  };
  for (const auto& c : cases) {
    BudgetFixture f;
    f.m.flow_condition_counts.NDNP = 1;
    f.m.state.flow.boundary.NPDBF(1) = 1;
    f.m.gen.ITIMEG = 3;
    f.m.gen.TIMEG = 7.5;
    f.fluxes({c.flux, 0.0, 0.0, 0.0});
    if (*c.message == 0) {
      FSFLOW(f.m, c.phase);
      continue;
    }
    EXPECT_EQ(stop_of([&] { FSFLOW(f.m, c.phase); }).message(), c.message);
  }
}

TEST(FlowBudget, RowsByBoundaryKind) {
  BudgetFixture f;
  auto& fl = f.m.state.flow;
  auto& b = f.m.flow_budget;
  f.m.flow_condition_counts.NDNP = 2;
  fl.boundary.NPDBF(1) = 1;
  fl.boundary.NPDBF(2) = 9;  // not a boundary node: adds nothing
  f.m.gen.NVNPF = 2;
  fl.boundary.NPVBF(1) = 3;
  fl.boundary.NPVBF(2) = 4;
  f.fluxes({-1.5, 0.25, 0.0, 2.0});
  FSFLOW(f.m, 0);
  EXPECT_EQ(b.FRATE(1), -1.5);
  EXPECT_EQ(b.FRATE(4), 2.0);  // a zero flux counts as seepage
  EXPECT_EQ(b.FRATE(5), 0.0);
  EXPECT_EQ(b.FRATE(7), 0.75);
  EXPECT_EQ(b.FRATE(6), 0.25);       // 7 - (1..5, 10)
  EXPECT_EQ(b.FRATE(8), 0.0);        // no sources or wells
  EXPECT_EQ(b.FRATE(9), -0.75);      // a steady table's closing rate, not W / DELT
  EXPECT_EQ(b.FLOW(9), 0.25 * 2.0);  // stored water of the two unit cells
  EXPECT_EQ(b.TFLOW(9), 0.5);
  EXPECT_EQ(b.FLOW(7), 0.75 * 2.0);
  // the executive clears the totals but 9 and increments after a steady budget
  for (int k = 1; k <= 10; ++k) b.FLOW(k) = 0.0;
  // node 4 turns to inflow: it moves to row 5, whose increment is the
  // step's own rate times DELT (none of its earlier outflow)
  f.fluxes({-1.5, 0.25, 0.0, -1.0});
  fl.H(1) = 1.0;  // head change at node 1 only
  FSFLOW(f.m, 1);
  EXPECT_EQ(b.FRATE(4), 0.0);
  EXPECT_EQ(b.FRATE(5), -1.0);
  EXPECT_EQ(b.FLOW(5), -1.0 * 2.0);
  EXPECT_EQ(b.FLOW(11), (1.5 + 1.0) * 2.0);  // entered over the step: nodes 1 and 4
  EXPECT_EQ(b.TFLOW(11), 0.25 * 2.0);        // left: node 2
  EXPECT_EQ(b.FLOW(4), 0.0);
  EXPECT_EQ(b.FLOW(1), -1.5 * 2.0);
  EXPECT_EQ(b.FRATE(6), b.FRATE(7) - (b.FRATE(1) + b.FRATE(2) + b.FRATE(3) + b.FRATE(4) +
                                      b.FRATE(5) + b.FRATE(10)));
  // storage of a transient step: (DTH + 0 + 0) x dH; DTH 0 here gives 0
  EXPECT_EQ(b.FLOW(9), 0.0);
  EXPECT_EQ(b.TFLOW(9), 0.5);
}

TEST(FlowBudget, ResidualFluxesPairSavedRowsWithNeighbourLists) {
  BudgetFixture f;
  auto& a = f.m.state.mat;
  auto& ms = f.m.state.mesh;
  f.m.geometry.NJBD = 3;
  for (int n = 1; n <= 4; ++n) {
    ms.LRN(1, n) = n;
    ms.LRN(2, n) = n == 1 ? 2 : 1;
    ms.LRN(3, n) = 0;  // a shorter list ends at the first 0
    a.BCMTRX(n, 1) = 2.0;
    a.BCMTRX(n, 2) = -1.0;
    a.BCMTRX(n, 3) = 100.0;
    a.BCRLD(n) = 1.0;
    f.m.state.flow.H(n) = n;
  }
  ms.IBF(3) = 6;
  FSFLOWPRE(f.m);
  EXPECT_EQ(f.m.state.flow.BFLXWF(1), 1.0 - (2.0 * 1 - 1.0 * 2));
  EXPECT_EQ(f.m.state.flow.BFLXWF(2), 1.0 - (2.0 * 2 - 1.0 * 1));
  EXPECT_EQ(f.m.state.flow.BFLXWF(3), 0.0);  // code 6: no condition, no flux
}

TEST(FlowBudget, InitialFluxesFromSidesAndAxisymmetricWells) {
  BudgetFixture f;
  auto& fl = f.m.state.flow;
  auto& ms = f.m.state.mesh;
  auto& b = f.m.flow_budget;
  // bottom side of element 1: nodes 1 (x 0) and 3 (x 1), outward normal -z
  f.m.gen.NBES = 1;
  f.m.state.mesh.NPBB(3) = 3;
  ms.ISB(1, 1) = 1;
  ms.ISB(2, 1) = 3;
  ms.ISB(3, 1) = 1;
  ms.ISB(4, 1) = 2;
  ms.MBES(1) = 1;
  ms.DCOSLB(1, 1) = 0.0;
  ms.DCOSLB(2, 1) = -1.0;
  ms.DCOSLB(3, 1) = 1.0;
  fl.VXZ(1, 2) = -2.0;
  fl.VXZ(3, 2) = -2.0;
  f.m.flow_condition_counts.NWNP = 1;
  fl.IWTYP(1) = 1;
  fl.WSS(1) = 6.283185307;
  fl.RHSTRN(1) = 1.0;
  for (double CYLIND : {0.0, 1.0}) {
    f.m.tilt.CYLIND = CYLIND;
    FSFLOW(f.m, -1);
    const double R = CYLIND != 0.0 ? 0.5 : 1.0;  // mean x of the side
    EXPECT_EQ(fl.BFLXF(1, 2), R);                // (2/3 + 2/6) of the flux 1 x L x R
    EXPECT_EQ(fl.BFLXF(3, 2), R);
    EXPECT_EQ(b.FRATE(8), CYLIND != 0.0 ? -1.0 : -6.283185307);
    // the initial table's closing rate: the side flux 2 R out, the well in
    EXPECT_EQ(b.FRATE(9), -(2.0 * R + (CYLIND != 0.0 ? -1.0 : -6.283185307)));
  }
}

// Stored water of a transient step: per point rho (theta' + alpha theta / n
// + beta theta) times the head change, integrated.  Two unit cells of two
// materials share nodes 3 (head change 1) and 4 (0.5), so each holds
// 0.25 + 0.125 of its coefficient; worked by hand:
//   cell 1: 0.1 + 0.02 x 0.25 / 0.5 + 0.004 x 0.25 = 0.111, rho 1
//   cell 2: 0.3 + 0.1 x 0.2 / 0.4 + 0.2 x 0.2 = 0.39, rho 1.5
//   W = 0.375 (0.111 + 1.5 x 0.39) = 0.261
// Dropping a term, or alpha theta without the division by n, moves W.
TEST(FlowBudget, TransientStorageCarriesCapacityAndBothCompressibilities) {
  BudgetFixture f;
  auto& fl = f.m.state.flow;
  f.m.geometry.IE(2, 5) = 2;
  fl.PROPF(1, 1) = 0.02;
  fl.PROPF(2, 1) = 0.004;
  fl.PROPF(1, 2) = 0.1;
  fl.PROPF(2, 2) = 0.2;
  for (int k = 1; k <= 4; ++k) {
    fl.DTH(k, 1) = 0.1;
    fl.DTH(k, 2) = 0.3;
    fl.TH(k, 2) = 0.2;
    fl.EFFPOR(k, 2) = 0.4;
    fl.RHOM(k, 2) = 1.5;
  }
  for (int n = 1; n <= f.m.gen.NNP; ++n) fl.H(n) = fl.HP(n) = 2.0;
  fl.H(3) = 3.0;
  fl.H(4) = 2.5;
  FSFLOW(f.m, 1);
  EXPECT_NEAR(f.m.flow_budget.FLOW(9), 0.261, 1e-15);
  EXPECT_NEAR(f.m.flow_budget.FRATE(9), 0.261 / 2.0, 1e-15);  // DELT 2
  EXPECT_NEAR(f.m.flow_budget.TFLOW(9), 0.261, 1e-15);
}

TEST(FlowPrintout, LevelsAndCounts) {
  BudgetFixture f;
  int NTABLE = 0, NFTABLE = 0;
  FPRINT(f.m, "INPUT INITIAL CONDITIONS        ",
         {.TIME = 1.5, .KPRNT = 0, .NTABLE = NTABLE, .own_tables = &NFTABLE, .ITIME = -1});
  EXPECT_EQ(f.printout(), "");
  EXPECT_EQ(NFTABLE, 0);
  f.m.opt.DELT = 1.0;
  f.m.flow_budget.FRATE(7) = 2.0;
  FPRINT(f.m, "INPUT INITIAL CONDITIONS        ",
         {.TIME = 1.5, .KPRNT = 1, .NTABLE = NTABLE, .own_tables = &NFTABLE, .ITIME = -1});
  EXPECT_EQ(NFTABLE, 1);
  EXPECT_EQ(NTABLE, 0);
  const std::string head =
      "  TABLE OF SYSTEM-FLOW PARAMETERS  TABLE:    0.. AT TIME =  1.5000D+00\n"
      "  (DELT =  1.0000D+00) ITIM=  -1\n"
      "\n"
      "      TYPE OF FLOW  RATE(L**3/T/L)   INC. FLOW(L**3/L)    TOTAL FLOW(L**3/L)\n"
      "       1. FLOW THROUGH DIRICHLET NODES .. . .  0.00E+00   0.00E+00   0.00E+00\n";
  const std::string p = f.printout();
  EXPECT_EQ(p.substr(0, head.size()), head) << p;
  EXPECT_NE(p.find("       7. NET FLOW THROUGH ENTIRE BOUNDARY  .  2.00E+00   0.00E+00   0.00E+00\n"
                   "       8. ARTIFICIAL SOURCES/SINKS . . . .     0.00E+00"),
            std::string::npos)
      << p;
  EXPECT_NE(p.find("      *** NOTE: (+) = OUT FROM, (-) = INTO THE REGION. \n\n\n"),
            std::string::npos);
  FPRINT(f.m, "                                ",
         {.TIME = 1.5, .KPRNT = 5, .NTABLE = NTABLE, .own_tables = &NFTABLE, .ITIME = 3});
  EXPECT_EQ(NTABLE, 4);
  const std::string q = f.printout();
  EXPECT_NE(q.find(" OUTPUT TABLE   4.. DARCY VELOCITIES (L/T) AT TIME =  1.5000D+00\n"
                   "  (DELT =  1.0000D+00),(BAND WIDTH =   3)  IT =    3\n"),
            std::string::npos)
      << q;
  // six nodes: pressure heads 1..5 and 6; two elements on one line
  EXPECT_NE(q.find("\n      6    0.0000D+00\n"), std::string::npos) << q;
  EXPECT_NE(q.find("\n     1 0.25000 0.25000 0.25000 0.25000      2 0.25000"), std::string::npos)
      << q;
}

TEST(FlowPrintout, LongTablesRepeatTheirHeaderAndSeepageBlock) {
  BudgetFixture f;
  auto& fl = f.m.state.flow;
  f.m.gen.NNP = 260;
  fl.H.allocate(260);
  f.m.gen.NVNPF = 12;
  fl.boundary.NPVBF.allocate(12);
  fl.boundary.RSVAB.allocate(12, 4);
  fl.boundary.INDRS.allocate(12, 3);
  for (int j = 1; j <= 12; ++j) fl.boundary.INDRS(j, 3) = j;
  fl.boundary.NPVBF(1) = 2;
  fl.BFLXWF(2) = 0.5;
  fl.BFLXF(2, 2) = 0.5;
  int NTABLE = 7, NFTABLE = 0;
  FPRINT(f.m, "                                ",
         {.TIME = 0.0, .KPRNT = 2, .NTABLE = NTABLE, .own_tables = &NFTABLE, .ITIME = 1});
  EXPECT_EQ(NTABLE, 8);
  const std::string p = f.printout();
  size_t heads = 0;
  for (size_t at = p.find(" OUTPUT TABLE   8"); at != std::string::npos;
       at = p.find(" OUTPUT TABLE   8", at + 1))
    ++heads;
  EXPECT_EQ(heads, 2u);
  EXPECT_NE(p.find("    256"), std::string::npos);
  EXPECT_EQ(fl.boundary.RSVAB(1, 4), 0.5);
  EXPECT_NE(p.find(" RAINFALL-SEEPAGE NODAL FLOWS (((L**3/T)/L**2).L).\n"
                   "     0.50000D+00    0.00000D+00"),
            std::string::npos)
      << p;
  EXPECT_NE(
      p.find("  VALUES OF NPFLX\n    1    2    3    4    5    6    7    8    9   10\n   11   12\n"),
      std::string::npos)
      << p;
}

}  // namespace
}  // namespace qwm::testing
