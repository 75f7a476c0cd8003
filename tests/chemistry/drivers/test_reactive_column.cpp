// The reactive drivers on the transport column (tests/cases/transport_column/
// sorbing: the step-input strip of 150 squares, pore velocity 1, D = 0.01,
// the reactive edition: one component of a mobile species A and an immobile
// B) run in process with the real assembly, boundary step and solve, and a
// node step that splits every total evenly into a mobile and a sorbed half
// (C = T / 2, S = C: Kd 1, R = 2).  The iterative scheme then solves the
// retarded equation itself; the split scheme lags the sorbed part by one
// step and approaches it at first order in the time step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/services.hpp"
#include "closed_forms.hpp"
#include "executive/executive.hpp"
#include "setup/model.hpp"
#include "setup/setup_driver.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

namespace fs = std::filesystem;

struct ColumnRun {
  TempDir dir;
  std::ostringstream console;
  std::istringstream keyboard;
  std::unique_ptr<Model> m;
  int node_steps = 0;

  // IALT and the time step (steps of it up to t = 1).
  ColumnRun(int IALT, double DELT) {
    const fs::path src = QWM_SOURCE_DIR;
    fs::copy(src / "tests/cases/transport_column/common", dir.path(), fs::copy_options::recursive);
    fs::copy(src / "tests/cases/transport_column/sorbing/input", dir.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const fs::path deck = dir / "general.inp";
    const int steps = static_cast<int>(std::lround(1.0 / DELT));
    replace_in(deck, "0 0 0 0 0 0 0 2 0 0 0 0\n",
               "0 0 0 0 0 0 0 2 0 " + std::to_string(IALT) + " 0 0\n");
    char control[96];
    std::snprintf(control, sizeof control, "0 %d %.17g 0.0 %.17g 0.0\n1\n%d 1\n", steps, DELT, DELT,
                  steps);
    replace_in(deck, "0 200 0.005 0.0 0.005 0.0\n1\n200 1\n", control);
    m = std::make_unique<Model>(console, keyboard);
    m->args.push_back(dir.path().string());
    install_services(*m);
    m->chemistry_services.OCSPIT = [this](Model& mm, const OcspitCall&) {
      ++node_steps;
      auto& c = mm.state.chem;
      for (int NP = 1; NP <= mm.gen.NNP; ++NP) {
        const double total = c.TW(NP, 1);
        c.C(NP, 1) = 0.5 * total;
        c.S(NP, 1) = 0.5 * total;
        c.P(NP, 1) = 0.0;
        c.TWK(NP, 1) = total;
        c.T(NP, 1) = total;
      }
    };
    QWM_0_Setup(*m);
    QWM43(*m);
    // The run goes to its end; some of these decks end solver, Picard or
    // transport iterations at their limits (status 4, the last iterate
    // kept), which these checks of the results allow.
    const int rc = finish_run(*m);
    EXPECT_TRUE(rc == 0 || rc == kExitNotConverged) << rc << console.str();
    m->io.units.close_all();
  }

  // Largest error of the mobile concentration, relative to its value at the
  // inflow node, against the retarded closed form at t = 1.
  double error() const {
    const auto& c = m->state.chem;
    const double inflow = c.C(1, 1);
    double e = 0.0;
    for (int NP = 1; NP <= m->gen.NNP; ++NP) {
      const double x = m->geometry.XZ(NP, 1);
      e = std::max(e, std::abs(c.C(NP, 1) / inflow - step_input(x, 1.0, 2.0)));
    }
    return e;
  }
};

// Largest difference of the mobile concentrations of two runs.
double difference(const ColumnRun& a, const ColumnRun& b) {
  double d = 0.0;
  for (int NP = 1; NP <= a.m->gen.NNP; ++NP)
    d = std::max(d, std::abs(a.m->state.chem.C(NP, 1) - b.m->state.chem.C(NP, 1)));
  return d;
}

TEST(ReactiveColumn, IterativeSchemeMeetsTheRetardedClosedForm) {
  ColumnRun run(0, 0.005);
  ASSERT_EQ(run.m->gen.NNP, 302);
  ASSERT_EQ(run.m->state.chem.INDTC(1), 1);  // B immobile: the total is transported every iteration
  // The coupling converged in the last step (a change is measured: DIFMAX
  // is not the -1 of nothing measured), after many iterations per step.
  EXPECT_GE(run.m->reactive_driver.DIFMAX, 0.0);
  EXPECT_LT(run.m->reactive_driver.DIFMAX, 1e-10);
  EXPECT_GT(run.node_steps, 200 * 10);
  // The inflow node holds the boundary's total, half of it mobile.
  EXPECT_NEAR(run.m->state.chem.C(1, 1), 1.0, 1e-12);
  EXPECT_LT(run.error(), 6e-3);  // 5.4e-3; the non-reactive retarded column gives 4.6e-3
}

// The split scheme's error, and its distance from the iterative scheme at
// the same step, halve with the time step (e: 3.4e-2, 1.7e-2, 8.2e-3;
// distance: 3.0e-2, 1.6e-2, 8.3e-3 at 0.01, 0.005, 0.0025).
TEST(ReactiveColumn, SplitSchemeApproachesItAtFirstOrder) {
  const double steps[] = {0.01, 0.005, 0.0025};
  std::vector<double> error, distance;
  for (double DELT : steps) {
    SCOPED_TRACE(DELT);
    ColumnRun split(1, DELT), iterative(0, DELT);
    EXPECT_NEAR(split.m->state.chem.C(1, 1), 1.0, 1e-12);
    error.push_back(split.error());
    distance.push_back(difference(split, iterative));
    EXPECT_GT(error.back(), 6e-3);
  }
  for (std::size_t i = 0; i + 1 < error.size(); ++i) {
    EXPECT_GT(error[i] / error[i + 1], 1.7) << i;
    EXPECT_LT(error[i] / error[i + 1], 2.3) << i;
    EXPECT_GT(distance[i] / distance[i + 1], 1.7) << i;
    EXPECT_LT(distance[i] / distance[i + 1], 2.3) << i;
  }
}

}  // namespace
}  // namespace qwm::testing
