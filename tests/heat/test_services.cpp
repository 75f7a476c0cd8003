// The heat routines as the executive reaches them through its table.
#include <gtest/gtest.h>

#include "heat_fixture.hpp"
#include "setup/state/heat.hpp"

namespace qwm {
namespace {

using namespace qwm::testing;

// TPRINT and PRINTT write to the main printout; the initial chemistry
// printout (step -1) shows the previous-level totals TP.
TEST(HeatServices, PrintoutsReachTheMainPrintout) {
  HeatFixture f(1, Strip::quads);
  register_heat_services(f.m.setup_services, f.m.executive_services);
  f.m.gen.NOCM = 1;
  f.m.state.chem.ISCMI(1) = 1;
  f.m.state.chem.SPECN(1) = "TRACER";
  f.m.state.chem.TP(1, 1) = 7.0;
  f.m.state.chem.T(1, 1) = 9.0;
  f.m.state.heat.TR(1) = 12.5;
  int tables = 0, blocks = -2;
  f.m.executive_services.PRINTT(
      f.m, {.TIME = 0.0, .KPRNT = 1, .NTABLE = tables, .ITIME = -1, .ITER = -1});
  for (int flag : {1, 0})
    f.m.executive_services.TPRINT(
        f.m, {.TIME = 0.0, .KPRNT = flag, .NTABLE = tables, .own_tables = &blocks, .ITIME = -1});
  EXPECT_EQ(tables, 2);
  f.m.unit(1095).flush();
  const std::string text = read_file(f.t / "heat.out");
  EXPECT_NE(text.find("    1  0.700D+01"), std::string::npos) << text;
  EXPECT_EQ(text.find("0.900D+01"), std::string::npos);
  EXPECT_NE(text.find("     1   12.5000"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
}

// After a transient step the Dirichlet nodes with a profile hold TRP (the
// prescribed temperature the executive put there); a node whose profile is
// 0 keeps its solved temperature.
TEST(HeatServices, TransientStepRestoresPrescribedNodesOnly) {
  HeatFixture f(4, Strip::quads, 0.0, 1.0, 0.0, 0.1);
  f.m.opt.KSS = 1;
  f.m.opt.W = 0.5;
  f.m.opt.DELT = 0.1;
  f.dirichlet(1, 1, 3.0);
  f.dirichlet(f.ncol, 2, 5.0);
  auto& h = f.m.state.heat;
  h.IDTYPT(4) = 0;  // the top node of the last column is switched off
  for (int i = 1; i <= f.m.gen.NNP; ++i) h.TR(i) = h.TRP(i) = 1.0;
  h.TRP(1) = h.TRP(2) = 3.0;
  h.TRP(f.top(f.ncol)) = 8.0;
  h.TRP(f.bottom(f.ncol)) = 5.0;
  register_heat_services(f.m.setup_services, f.m.executive_services);
  f.m.executive_services.DISPT(f.m);
  f.m.executive_services.HEATT(f.m, 1e-12, 1, 0);
  EXPECT_EQ(h.TR(1), 3.0);
  EXPECT_EQ(h.TR(2), 3.0);
  EXPECT_EQ(h.TR(f.bottom(f.ncol)), 5.0);
  EXPECT_NE(h.TR(f.top(f.ncol)), 8.0);
  EXPECT_LT(h.TR(f.top(f.ncol)), 5.0);
}

}  // namespace
}  // namespace qwm
