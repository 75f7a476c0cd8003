// The Newton-Raphson driver on known systems: load increments and passes,
// attempts that restart from the pass start, the step-level test, inverted
// elements, the Newton iteration and its bound, the four solvers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/format.hpp"
#include "mechanics/nonlinear/driver_fixture.hpp"
#include "setup/state/mech.hpp"

namespace qwm {
namespace {

using testing::count_of;
using testing::DriverFixture;
using testing::stop_of;

TEST(NlDriver, IncrementsShareTheStepsMotionAndRampFromThePreviousValues) {
  for (int n : {1, 4}) {
    DriverFixture f;
    f.m.finite_strain.NTSTEP1 = f.m.finite_strain.NTSTEP = n;
    f.dirichlet(2, 1, 1, 0.2);
    f.top_traction(0.2);
    f.run(1);
    // Pass 1 of step 1 moves nothing; pass 2 moves the prescribed node by
    // 0.2 in all and the loaded nodes by the constant value's share.
    ASSERT_EQ(f.calls.size(), 2u * n);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(f.calls[i].IPASSG, 1);
      EXPECT_EQ(f.calls[i].xyz[2], 1.0);  // node 2 x
      EXPECT_EQ(f.calls[i].xyz[5], 1.0);  // node 3 z
    }
    EXPECT_NEAR(f.XYZ()(2, 1), 1.2, 1e-15) << n;
    EXPECT_NEAR(f.XYZ()(3, 2), 1.0 + n * 0.1, 1e-15) << n;
    // Step 2: the prescribed node moves 0.2 again; the value grows from 0.2
    // to 0.6 over the increments (0.2 + ITN 0.4 / n).
    const std::size_t before = f.calls.size();
    const double z0 = f.XYZ()(3, 2);
    f.d.QNBG(1, 2) = 0.6;
    f.run(2);
    EXPECT_NEAR(f.XYZ()(2, 1), 1.4, 1e-14) << n;
    ASSERT_EQ(f.calls.size(), before + n);
    for (int i = 1; i <= n; ++i) {
      const double start = f.calls[before + i - 1].xyz[5];
      const double end = i < n ? f.calls[before + i].xyz[5] : f.XYZ()(3, 2);
      EXPECT_NEAR(end - start, 0.5 * (0.2 + i * 0.4 / n), 1e-14) << n << " increment " << i;
    }
    EXPECT_NEAR(f.XYZ()(3, 2) - z0, 0.5 * (0.2 * n + 0.4 * (n + 1) / 2.0), 1e-13);
  }
}

TEST(NlDriver, EveryAttemptRestartsFromThePassStart) {
  DriverFixture f;
  f.m.finite_strain.NTSTEP1 = 2;
  f.m.finite_strain.NTSTEP = 3;
  f.dirichlet(2, 1, 1, 0.3);
  f.m.state.mech.DSPLMT(4, 2) = 0.125;  // displacement left by the previous step
  f.m.finite_strain.TOXEL(1, 1, 1, 1) = 7.0;
  f.run(2);
  ASSERT_EQ(f.calls.size(), 5u);
  const testing::SeenCall& third = f.calls[2];  // first call of attempt 3
  EXPECT_EQ(third.ITN, 1);
  EXPECT_EQ(third.stress, 7.0);  // stresses of the pass start
  EXPECT_EQ(third.xyz[2], 1.0);  // geometry of the pass start
  EXPECT_EQ(third.xyzpi[2], 1.0);
  EXPECT_EQ(third.dsplmtt[7], 0.125);                    // displacement of the pass start
  EXPECT_EQ(f.m.finite_strain.TOXEL(1, 1, 1, 1), 10.0);  // three accepted increments
  EXPECT_NEAR(f.XYZ()(2, 1), 1.3, 1e-15);
  EXPECT_EQ(f.m.finite_strain.XYZPI(2, 1), f.XYZ()(2, 1));
  EXPECT_EQ(f.m.finite_strain.XYZP(2, 1), 1.0);
  EXPECT_EQ(f.d.DSPLMTP(4, 2), 0.125);
  // Without a step-level test every attempt runs and the time factor is 1.
  for (const auto& c : f.calls) EXPECT_EQ(c.DTINC, 1.0);
}

TEST(NlDriver, StepLevelTestEndsTheAttemptsOrWarns) {
  struct Case {
    int IERPTN, NTSTEP;
    double TOLDIF;
    int IDTSUB;
    int attempts;  // attempts run
    bool warned;   // the last attempt failed the test with IDTSUB 0
  };
  const std::vector<Case> cases{
      {1, 40, 1e-3, 0, 2, false},  // attempt 3 repeats attempt 2's geometry
      {2, 40, 1e-3, 0, 2, false}, {1, 3, 0.0, 0, 2, true},  // a difference equal to TOLDIF fails
      {1, 3, 0.0, 1, 2, false},                             // the warning only without sub-steps
      {0, 3, 1e-3, 0, 2, false},                            // no test: every attempt
  };
  for (const Case& k : cases) {
    DriverFixture f;
    f.d.IERPTN = k.IERPTN;
    f.d.TOLDIF = k.TOLDIF;
    f.d.IDTSUB = k.IDTSUB;
    f.m.finite_strain.NTSTEP1 = 2;
    f.m.finite_strain.NTSTEP = k.NTSTEP;
    f.dirichlet(2, 1, 1, 0.3);
    f.run(2, 1.0, 2.0);
    EXPECT_EQ(f.calls.size(), 5u) << k.IERPTN << " " << k.NTSTEP;
    const auto con = f.console();
    const auto log = f.lines("fort.116");
    const int tests = (k.IERPTN == 1 || k.IERPTN == 2) ? 2 : 0;
    EXPECT_EQ(count_of(con, "DIFMAX1="), tests);
    EXPECT_EQ(count_of(con, "DIFMAX2="), tests);
    EXPECT_EQ(count_of(con, "DIFMAX3="), 0);
    EXPECT_EQ(count_of(log, "ACUMURATE ITERATION STEP="), tests);
    if (tests) {
      // First attempt against the undisplaced geometry, the second against
      // the first attempt's result.
      const double first = k.IERPTN == 1 ? 0.3 : std::sqrt(0.09 / 3.0);
      EXPECT_EQ(log[log.size() - 3], " ACUMURATE ITERATION STEP=" + std::string(11, ' ') + "5");
      const std::string want = " DIFMAX1=" + fortran_format("(1PG24.15E3)", {first});
      EXPECT_EQ(count_of(log, want), 1) << want;
    }
    EXPECT_EQ(count_of(con, "NTSTEP IS NOT EFFICIENT TO MAKE PRGRAM GET      CONVERGENCY"),
              k.warned ? 1 : 0);
    const auto sol = f.lines("Solution.dat");
    EXPECT_EQ(count_of(sol, "NTSTEP IS NOT EFFICIENT TO MAKE PRGRAM     GET CONVERGENCY"),
              k.warned ? 1 : 0);
    // Calls 1-2 belong to the attempt of two increments, 3-5 to that of three.
    for (std::size_t i = 0; i < f.calls.size(); ++i)
      EXPECT_EQ(f.calls[i].DTINC, k.IDTSUB ? 2.0 / (i < 2 ? 2 : 3) : 1.0);
  }
}

TEST(NlDriver, AcceptedAttemptLeavesThePlotFilesOpenForTheNextCall) {
  DriverFixture f;
  f.d.IERPTN = 1;
  f.d.TOLDIF = 1.0;  // the first attempt already passes
  f.m.finite_strain.NTSTEP1 = 2;
  f.m.finite_strain.NTSTEP = 40;
  f.dirichlet(2, 1, 1, 0.3);
  f.top_traction(0.2);
  f.run(2);
  const auto first = f.lines("Solution.dat");
  // The next step ramps from the accepted step's value: 0.2 + ITN 0.4 / 2.
  f.d.QNBG(1, 2) = 0.6;
  const double z0 = f.XYZ()(3, 2);
  f.run(3);
  EXPECT_NEAR(f.calls[f.calls.size() - 1].xyz[5] - z0, 0.5 * 0.4, 1e-14);
  const auto both = f.lines("Solution.dat");
  // The accepted attempt wrote a zone after its first increment and left
  // the files open, so the second call appends.
  EXPECT_EQ(count_of(first, "ZONE T="), 1);
  EXPECT_EQ(count_of(both, "ZONE T="), 2);
  EXPECT_EQ(std::vector<std::string>(both.begin(), both.begin() + first.size()), first);
}

// Plot outputs of the last pass: after each attempt's first increment and
// after every tenth increment of the pass, counted across attempts.  Each
// attempt reopens the files from their start, so they end holding the last
// attempt's zones.
TEST(NlDriver, PlotOutputsFollowTheirSchedule) {
  struct Case {
    int KSTEP, first, last, zones;
  };
  const Case cases[] = {
      {2, 4, 5, 1},    // attempts of 4 and 5: increments 1..9 of the pass
      {2, 4, 6, 2},    // the tenth is the first of the attempt of 6: twice
      {2, 4, 7, 2},    // the attempt of 7: its first and the pass's twentieth
      {2, 25, 25, 3},  // increments 1, 10 and 20
      {1, 6, 6, 1},    // the count starts again with pass 2 (no tenth)
      {1, 10, 10, 2},  // pass 1 writes nothing; pass 2 its first and tenth
  };
  for (const Case& k : cases) {
    DriverFixture f;
    f.m.finite_strain.NTSTEP1 = k.first;
    f.m.finite_strain.NTSTEP = k.last;
    f.run(k.KSTEP);
    EXPECT_EQ(count_of(f.lines("Solution.dat"), "ZONE T="), k.zones)
        << k.KSTEP << " " << k.first << " " << k.last;
    EXPECT_EQ(count_of(f.lines("DEFORM.dat"), "ZONE T="), k.zones)
        << k.KSTEP << " " << k.first << " " << k.last;
  }
}

TEST(NlDriver, InvertedElementAbandonsTheAttempt) {
  DriverFixture f;
  f.m.finite_strain.NTSTEP1 = 1;
  f.m.finite_strain.NTSTEP = 2;
  f.dirichlet(2, 1, 1, 0.3);
  f.cracks = {1};
  f.run(2);
  EXPECT_EQ(f.calls.size(), 3u);
  EXPECT_NEAR(f.XYZ()(2, 1), 1.3, 1e-15);
  const auto con = f.console();
  EXPECT_EQ(count_of(con, " CRACK DEFORMATION"), 1);
  EXPECT_EQ(count_of(con, " CRACK ITSTEP=           1"), 1);
  EXPECT_EQ(count_of(f.lines("fort.116"), " CRACK ITSTEP=           1"), 1);
  EXPECT_EQ(f.m.finite_strain.ICRACK, 0);

  // A pass whose last attempt cracks stops naming step and attempt.
  DriverFixture g;
  g.m.finite_strain.NTSTEP1 = 1;
  g.m.finite_strain.NTSTEP = 2;
  g.cracks = {1, 2};
  const std::string msg = stop_of([&] { g.run(4); }).message();
  EXPECT_NE(msg.find("STEP 4"), std::string::npos) << msg;
  EXPECT_NE(msg.find("ATTEMPT (2 INCREMENTS)"), std::string::npos) << msg;
}

// Node 4 z carries a spring K = 1 + 0.5 u (u its motion) under the force 1:
// the iterates u_{k+1} = 1 / (1 + 0.5 u_k) tend to u* = sqrt(3) - 1.
TEST(NlDriver, NewtonIteratesTheGeometryAndEndsAtItsBound) {
  const double ustar = std::sqrt(3.0) - 1.0;
  struct Case {
    int NITERG;
    double WGCG;
    int IERNRG;
    bool converged;
  };
  const std::vector<Case> cases{{100, 1.0, 0, true}, {100, 0.7, 1, true}, {3, 1.0, 0, false}};
  for (const Case& k : cases) {
    DriverFixture f;
    f.m.finite_strain.INEWTG = 1;
    f.m.finite_strain.TOLNRG = 1e-12;
    f.m.finite_strain.NITERG = k.NITERG;
    f.m.finite_strain.WGCG = k.WGCG;
    f.m.finite_strain.IERNRG = k.IERNRG;
    f.system = [&f](const AssemblyCall& a) {
      f.identity();
      f.set(4, 2, 4, 2, 1.0 + 0.5 * (a.XYZ(4, 2) - 1.0));
      f.m.finite_strain.RLD(f.row(4, 2)) = 1.0;
    };
    f.run(2);
    const double u = f.XYZ()(4, 2) - 1.0;
    const auto con = f.console();
    if (k.converged) {
      // Relaxed iterates approach u* in an oscillation: a small change of
      // one iterate bounds the error less tightly.
      EXPECT_NEAR(u, ustar, k.WGCG == 1.0 ? 1e-11 : 1e-9) << k.WGCG;
      EXPECT_EQ(count_of(con, "CAN NOT BE REACHED"), 0);
    } else {
      EXPECT_EQ(f.calls.size(), 3u);
      EXPECT_EQ(count_of(con, " THE CONVERGENCY IN NEWTONRAPLPHSON CAN NOT BE REACHED"), 1);
      EXPECT_EQ(count_of(con, " CHANGING THE PARAMETER WGCG"), 1);
      EXPECT_EQ(count_of(con, " MAXIMUM ITERATION NUMBER=           3"), 1);
      const auto log = f.lines("fort.116");
      EXPECT_EQ(count_of(log, " MAXIMUM ITERATION NUMBER=           3"), 1);
      // The second count no longer fits the line and begins the next one.
      const auto at = std::find(log.begin(), log.end(),
                                " ACUMURATE ITERATION STEP IN NEWTON-RALPHSON,  TOTAL,EACH STEP" +
                                    std::string(11, ' ') + "3");
      ASSERT_NE(at, log.end());
      EXPECT_EQ(*(at + 1), std::string(11, ' ') + "3");
      // The last iterate: the solve at the geometry of the second.
      const double u1 = 1.0, u2 = 1.0 / (1.0 + 0.5 * u1), u3 = 1.0 / (1.0 + 0.5 * u2);
      EXPECT_NEAR(u, u3, 1e-14);
    }
  }
}

TEST(NlDriver, TheFourSolversReachTheSameGeometry) {
  // A symmetric positive definite coupling of all eight unknowns of the
  // quad, written in the numbering of each solver code.
  double A[8][8];
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      double s = 0.0;
      for (int k = 0; k < 8; ++k) s += std::sin(1.0 + i + 3 * k) * std::sin(1.0 + j + 3 * k);
      A[i][j] = s + (i == j ? 4.0 : 0.0);
    }
  std::vector<double> result;
  for (int code = 1; code <= 4; ++code) {
    DriverFixture f;
    f.m.addon.mech.IPNTGG = code;
    f.system = [&f, &A](const AssemblyCall&) {
      for (int n = 1; n <= 4; ++n)
        for (int c = 1; c <= 2; ++c) {
          f.m.finite_strain.RLD(f.row(n, c)) = 0.1 * n - 0.05 * c;
          for (int q = 1; q <= 4; ++q)
            for (int dd = 1; dd <= 2; ++dd)
              f.set(n, c, q, dd, A[2 * (n - 1) + c - 1][2 * (q - 1) + dd - 1]);
        }
    };
    f.d.TOLG = f.m.precision.SQEPSM;
    f.run(2);
    for (int n = 1; n <= 4; ++n)
      for (int c = 1; c <= 2; ++c) {
        const double x = f.XYZ()(n, c);
        if (code == 1)
          result.push_back(x);
        else
          EXPECT_NEAR(x, result[2 * (n - 1) + c - 1], 1e-7 * std::max(1.0, std::abs(x)))
              << "code " << code << " node " << n;
      }
  }
}

TEST(NlDriver, NonFiniteSystemStopsTheStepWithEverySolver) {
  for (int code = 1; code <= 4; ++code) {
    DriverFixture f;
    f.m.addon.mech.IPNTGG = code;
    f.m.finite_strain.INEWTG = 1;
    f.m.finite_strain.TOLNRG = 1e-9;
    f.m.finite_strain.NITERG = 10;
    for (bool in_matrix : {false, true}) {
      f.calls.clear();
      f.system = [&f, in_matrix](const AssemblyCall&) {
        f.identity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        if (in_matrix)
          f.set(3, 2, 4, 1, nan);  // an off-diagonal coefficient
        else
          f.m.finite_strain.RLD(f.row(3, 2)) = nan;
      };
      EXPECT_THROW(f.run(2), Stop) << code << " " << in_matrix;
      EXPECT_EQ(f.calls.size(), 1u);
    }
  }
}

// A finite system whose solution overflows at node 1, component 1: the stop
// names the step, attempt and increment, then the solver's own line.  (The
// Jacobi-preconditioned codes 2 and 4 end such a diagonal system on the
// breakdown of their first product instead; they throw the same stop.)
TEST(NlDriver, NonFiniteSolutionNamesStepAttemptAndIncrement) {
  const struct {
    int code;
    const char* routine;
  } cases[] = {{1, "DIRECT_SVR"}, {3, "BICGSTG"}};
  for (const auto& k : cases) {
    DriverFixture f;
    f.m.addon.mech.IPNTGG = k.code;
    f.system = [&f](const AssemblyCall&) {
      f.identity();
      f.set(1, 1, 1, 1, 1e-300);
      f.m.finite_strain.RLD(f.row(1, 1)) = 1e300;
    };
    const std::string text = testing::stop_of([&] { f.run(2); }).message();
    const std::size_t cut = text.find('\n');
    ASSERT_NE(cut, std::string::npos) << k.code << ": " << text;
    EXPECT_EQ(text.substr(0, cut),
              "ERROR! GMECH STEP 2, ATTEMPT 1, INCREMENT 1: NON-FINITE DISPLACEMENT AT NODE 1, "
              "COMPONENT 1")
        << k.code;
    EXPECT_EQ(text.substr(cut + 1),
              std::string(" ERROR! ") + k.routine +
                  ": NON-FINITE DISPLACEMENT OF NODE       1 COMPONENT 1; ARE THE DISPLACEMENTS "
                  "PRESCRIBED ENOUGH TO HOLD THE BODY?")
        << k.code;
  }
}

TEST(NlDriver, SolverCodeOutsideTheFourSolvesNothing) {
  DriverFixture f;
  f.m.addon.mech.IPNTGG = 5;
  f.m.finite_strain.INEWTG = 1;
  f.m.finite_strain.TOLNRG = 1e-9;
  f.m.finite_strain.NITERG = 10;
  f.m.state.mech.DSPLMT(1, 1) = 0.5;
  f.run(2);
  EXPECT_EQ(f.calls.size(), 1u);  // no change: the Newton test ends at once
  EXPECT_EQ(f.XYZ()(1, 1), 0.5);
}

}  // namespace
}  // namespace qwm
