// The registered transport routines reach the generators of the chemistry
// table with the columns of the variable in hand, by coupling form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chemistry/transport/transport_fixture.hpp"
#include "setup/reaction_node.hpp"
#include "setup/state/matrix.hpp"

namespace qwm::testing {
namespace {

TEST(TransportServices, SolveReachesTheGeneratorOfItsForm) {
  for (int IALT : {0, 1}) {
    TransportStrip s(2);
    auto& m = s.m;
    m.opt.IALT = IALT;
    m.chem_counts.NOCM = 2;
    m.state.chem.INDTC(2) = 1;
    register_transport_services(m);
    std::vector<std::string> calls;
    // Identity in band storage, right side K: the solution is K everywhere.
    auto fake = [&calls, &m](const char* name) {
      return [&calls, &m, name](Model& mm, const ChemistryServices::GeneratorCall& g) {
        const auto& columns = g.columns;
        int K = 0;
        for (int k = 1; k <= 2; ++k)
          if (columns.CSTAR.data() == &mm.state.chem.CSTAR(1, k) &&
              columns.RLD.data() == &mm.state.mat.RLD(1, k))
            K = k;
        calls.push_back(std::string(name) + " " + std::to_string(K));
        EXPECT_EQ(g.KSS, m.opt.KSS);
        EXPECT_EQ(g.W, m.opt.W);
        EXPECT_EQ(g.WV, m.opt.WV);
        auto& mat = mm.state.mat;
        for (int i = 1; i <= mm.gen.NNP; ++i) {
          for (int col = 1; col <= mm.setup_values.IBAND; ++col) mat.CMATRX(i, col) = 0.0;
          mat.CMATRX(i, mm.setup_values.IHBP) = 1.0;
          mat.RVCTR(i) = K;
        }
      };
    };
    m.chemistry_services.EQNGEN_F = fake("EQNGEN_F");
    m.chemistry_services.EQNGEN_P = fake("EQNGEN_P");
    m.chemistry_services.EQNGEN_S = fake("EQNGEN_S");
    m.chemistry_services.TRANSP(m, 1e-12, 0, 0, 1);
    m.chemistry_services.TRANSP_S(m, 2, 1e-12, 0, 0);
    const std::string form = IALT == 0 ? "EQNGEN_F" : "EQNGEN_P";
    EXPECT_EQ(calls, (std::vector<std::string>{form + " 1", form + " 2", "EQNGEN_S 2"}));
    EXPECT_EQ(m.state.chem.T(3, 1), 1.0);
    EXPECT_EQ(m.state.chem.T(3, 2), 2.0);
  }
}

TEST(TransportServices, RatesReachTheRateOperator) {
  TransportStrip s(1);
  auto& m = s.m;
  register_transport_services(m);
  int assembled = 0;
  m.chemistry_services.ASEMBL_EQR = [&assembled](Model&) { ++assembled; };
  m.addon.rtenthp.RTENTHP.fill(5.0);
  m.executive_services.EQ_RATE_X(m);
  EXPECT_EQ(assembled, 1);
  EXPECT_EQ(m.addon.rtenthp.RTENTHP(1), 0.0);  // heat is off
}

// The rate-law form hands the residual stage's RKRXNS the node it
// evaluates, that node's row of the time scales and the stage time.
TEST(TransportServices, NodeRatesCarryTheNodeItsTimeScalesAndTheTime) {
  TransportStrip s(3);
  auto& m = s.m;
  m.gen.TIMEG = 250.0;
  RArr1 CWX(4);
  CWX(1) = 0.5;
  int calls = 0;
  m.chemistry_services.RKRXNS = [&](Model& mm, ReactionNode& n) {
    ++calls;
    EXPECT_EQ(n.node, 2);
    EXPECT_EQ(n.TIME, 250.0);
    EXPECT_EQ(n.CW, &CWX);
    EXPECT_EQ(n.DTI, &mm.state.chem.DTI);
    EXPECT_EQ(n.ISCN, &mm.state.chem.ISCN);
    EXPECT_EQ(n.GAMA, &mm.state.chem.GAMA);
  };
  node_rates(m, 2, CWX);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace qwm::testing
