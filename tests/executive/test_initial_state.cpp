// Flow and heat boundary values at the start and at the steps, and the
// initial flow and heat state.
#include <gtest/gtest.h>

#include <algorithm>

#include "exec_fixture.hpp"
#include "setup/condition_counts.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/heat.hpp"

namespace qwm {
namespace {

using testing::ExecFixture;

// Dirichlet profile 1: head 5 from time 0 to 10; profile 2 starts at 1.
void dirichlet(Model& m) {
  auto& f = m.state.flow;
  auto& flow_counts = m.flow_condition_counts;
  flow_counts.NDNP = 2;
  flow_counts.NDPR = 2;
  flow_counts.NDDP = 2;
  f.boundary.THDBF(1, 1) = 0;
  f.boundary.HDBF(1, 1) = 5;
  f.boundary.THDBF(2, 1) = 10;
  f.boundary.HDBF(2, 1) = 5;
  f.boundary.THDBF(1, 2) = 1;
  f.boundary.HDBF(1, 2) = 3;
  f.boundary.THDBF(2, 2) = 10;
  f.boundary.HDBF(2, 2) = 3;
  f.boundary.NPDBF(1) = 4;
  f.boundary.IDTYPF(1) = 1;  // node 4 at (1, 1)
  f.boundary.NPDBF(2) = 6;
  f.boundary.IDTYPF(2) = 2;  // node 6 at (2, 1)
}

TEST(InitialState, DirichletHeadsAtTheStart) {
  struct Case {
    int kgrav;
    double cs, sn;
    double h4, h6;
  };
  const Case cases[] = {{1, 1.0, 0.0, 5.0 - 1.0, -1.0},
                        {0, 1.0, 0.0, 5.0, 0.0},
                        {1, 0.6, 0.8, 5.0 - (1.0 * 0.6 + 1.0 * 0.8), -(1.0 * 0.6 + 2.0 * 0.8)}};
  for (const auto& c : cases) {
    ExecFixture f;
    f.m.gen.KMODF = 1;
    f.m.opt.KGRAV = c.kgrav;
    f.m.tilt.CSFE = c.cs;
    f.m.tilt.SNFE = c.sn;
    dirichlet(f.m);
    QWM43(f.m);
    EXPECT_DOUBLE_EQ(f.m.state.flow.H(4), c.h4);
    EXPECT_DOUBLE_EQ(f.m.state.flow.H(6), c.h6);  // the profile starts after 0
    EXPECT_EQ(f.m.state.flow.HP(4), f.m.state.flow.H(4));
  }
}

TEST(InitialState, GatesOfTheFlowKinds) {
  // Cauchy: sides but no nodes, evaluated at the start only; Neumann: nodes
  // but no sides, at the steps only.  Values: 1 + t.
  ExecFixture f;
  auto& m = f.m;
  auto& fl = m.state.flow;
  m.gen.KMODF = 1;
  m.opt.KSSF = 1;
  m.opt.NTIF = 2;
  m.opt.DELMAX = 10;
  m.flow_condition_counts.NCES = 1;
  m.flow_condition_counts.NCPR = m.flow_condition_counts.NNPR = 1;
  m.flow_condition_counts.NCDP = m.flow_condition_counts.NNDP = 2;
  m.flow_condition_counts.NNNP = 1;
  for (auto* t : {&fl.boundary.TQCBF, &fl.boundary.TQNBF}) {
    (*t)(1, 1) = 0;
    (*t)(2, 1) = 100;
  }
  for (auto* v : {&fl.boundary.QCBF, &fl.boundary.QNBF}) {
    (*v)(1, 1) = 1;
    (*v)(2, 1) = 101;
  }
  std::vector<double> qcb, qnb;
  m.executive_services.HYDROT = [&](Model& mm, int, double, int, int&) {
    qcb.push_back(mm.state.flow.boundary.QCB(1));
    qnb.push_back(mm.state.flow.boundary.QNB(1));
  };
  QWM43(m);
  EXPECT_EQ(qcb, (std::vector<double>{1.0, 1.0}));
  EXPECT_EQ(qnb, (std::vector<double>{2.0, 3.0}));
}

TEST(InitialState, ConstantFluidPropertiesOutsideTheCoupledMode) {
  ExecFixture f;
  auto& m = f.m;
  m.gen.KMODF = m.gen.KMODC = 1;
  m.opt.KSS = 1;  // flow steady, chemistry transient: not coupled
  m.state.flow.RHOM.fill(7.0);
  m.state.flow.GRHOVM.fill(7.0);
  QWM43(m);
  for (int e = 1; e <= m.gen.NEL; ++e)
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(m.state.flow.RHOM(k, e), 1.0);
      EXPECT_EQ(m.state.flow.AMUM(k, e), 1.0);
      EXPECT_EQ(m.state.flow.GRHOVM(k, e), 0.0);
    }
  EXPECT_TRUE(f.calls({"RHOMU0", "SROSTR"}).empty() ||
              f.calls({"RHOMU0", "SROSTR"})[0].rfind("RHOMU0 0", 0) == 0);
  // The initial phase calls neither: the first call comes from the steady loop.
  const auto all = f.m.seam_log;
  const auto first_rhomu0 =
      std::find_if(all.begin(), all.end(), [](const auto& s) { return s.rfind("RHOMU0", 0) == 0; });
  const auto std_beg = std::find(all.begin(), all.end(), "GET_RUNTIME_RECORD 101  STD_BEG");
  EXPECT_TRUE(first_rhomu0 > std_beg);
}

TEST(InitialState, HeatValuesAtTheStartAndAtSteps) {
  ExecFixture f;
  auto& m = f.m;
  auto& h = m.state.heat;
  m.gen.KMODC = m.gen.KMODT = 1;
  m.opt.KSS = 1;
  m.opt.NTI = 1;
  auto& heat_counts = m.heat_condition_counts;
  heat_counts.NDNPT = 2;
  heat_counts.NDPRT = 1;
  heat_counts.NDDPT = 2;
  h.TTDBF(1, 1) = 0;
  h.TDBF(1, 1) = 10;
  h.TTDBF(2, 1) = 10;
  h.TDBF(2, 1) = 20;
  h.NPDBT(1) = 3;
  h.IDTYPT(1) = 1;
  h.NPDBT(2) = 5;
  h.IDTYPT(2) = 0;  // no profile: skipped
  for (int i = 1; i <= m.gen.NNP; ++i) h.TRP(i) = 25.0;
  std::vector<double> seen;
  m.executive_services.HEATT = [&](Model& mm, double, int, int) {
    seen = {mm.state.heat.TRP(3), mm.state.heat.TRP(5), mm.state.heat.TRP(1), mm.state.heat.TR(3)};
  };
  QWM43(m);
  // At the step (t = 1): only the Dirichlet entry of TRP changes; TR keeps
  // the start value.
  EXPECT_EQ(seen, (std::vector<double>{11.0, 25.0, 25.0, 10.0}));
  EXPECT_EQ(h.TRS(3), 10.0);
  EXPECT_EQ(h.TRS(1), 25.0);
}

TEST(InitialState, ReferenceMoistureWithoutChemistry) {
  ExecFixture f;
  f.m.gen.KMODF = 1;
  for (int i = 1; i <= f.m.gen.NNP; ++i) f.m.state.flow.THNR(i) = 0.1 * i;
  QWM43(f.m);
  EXPECT_EQ(f.m.state.flow.THNRO(3), 0.1 * 3);
}

}  // namespace
}  // namespace qwm
