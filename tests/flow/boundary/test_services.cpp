// The entries the flow drivers reach: the registered routines act on the
// model's system in its storage form, and the Lagrangian step notes the
// missing side properties instead of inventing heads.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bc_fixture.hpp"
#include "setup/condition_counts.hpp"
#include "setup/services.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/matrix.hpp"

namespace qwm {
namespace {

using testing::BcFixture;

TEST(FlowBoundaryServices, EntriesActOnTheModelSystem) {
  for (StorageForm form : {StorageForm::node_neighbour, StorageForm::half_band}) {
    BcFixture F(2, 2, 2.0, 1.0);
    register_flow_boundary_services(F.m.setup_services, F.m.executive_services);
    F.cauchy(1, 2, 1);
    F.m.state.flow.boundary.QCB(1) = 0.3;
    F.m.flow_condition_counts.KSTSC = 1;
    F.dirichlet(3, 1);
    F.m.state.flow.boundary.HDB(1) = 2.0;
    FlowSystem s = F.system(form);
    F.assemble(s, 1.0, 0.1, false);
    auto& a = F.m.state.mat;
    const double c23 = s.entry(2, 3);
    F.m.executive_services.FBCMTRX(F.m, a.CMATRX, a.RVCTR);
    EXPECT_EQ(a.BCMTRX(1, 1), s.in_slot(1, 1));
    F.m.executive_services.FBC(F.m, a.CMATRX, a.RVCTR, F.m.state.flow.HP, 1.0);
    EXPECT_EQ(a.RVCTR(3), 1.0);  // total head 2 at z = 1
    EXPECT_EQ(s.entry(3, 3), 1.0);
    EXPECT_NEAR(a.RVCTR(2), -0.3 - c23 * 1.0, 1e-15);
    EXPECT_EQ(F.m.seam_log, std::vector<std::string>{});  // no stand-in reached
  }
}

TEST(FlowBoundaryServices, LagrangianStepUsesTheDriversSideProperties) {
  // The registered step reaches the drivers' side properties (no stand-in)
  // and, whatever the soil, writes a finite head at a Newton node.
  BcFixture F(2, 2, 2.0, 1.0);
  register_flow_boundary_services(F.m.setup_services, F.m.executive_services);
  F.m.opt.IQUARF = 11;
  F.cauchy(4, 3, 1);
  F.m.state.flow.boundary.QCB(1) = -0.25;
  F.m.flow_condition_counts.KSTSC = 1;
  F.m.state.flow.HSTAR(3) = 5.0;
  F.m.executive_services.ADVBC_H(F.m);
  EXPECT_TRUE(std::isfinite(F.m.state.flow.HSTAR(3)));
  EXPECT_EQ(F.m.seam_log, std::vector<std::string>{});  // no stand-in reached
}

}  // namespace
}  // namespace qwm
