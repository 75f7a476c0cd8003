// Replacement values of non-positive Newton updates: the secant of each
// routine, the trial values, restored state and the kinetic-variable form
// table of RESIDU_KIS.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chemistry/kinetic_trial.hpp"
#include "chemistry/reaction_fixture.hpp"

namespace qwm::testing {
namespace {

TEST(ReplacementValues, ExchangeSecantOfLinearResidualIsExact) {
  // p is no exchanger and not in its law: RIES = C(p) - T, slope 1
  ReactionFixture f;
  const int NaX = f.species(601, 2.0);
  const int A = f.species(1, 3.0);
  const int p = f.species(1, 0.4);
  f.site({NaX});
  f.component(NaX, {{NaX, 1.0}});
  f.component(A, {{A, 1.0}});
  f.exchange(p, 0.25, {{NaX, 1.0}, {A, 2.0}});
  f.finish();
  const double C = f.CW(p), D = 1.5, B = -0.2;
  const double T = 0.25 * 1.0 * 9.0;
  double U = 0.0;
  EMIN_INEX(f.m, f.n, {1, p, D, B, U});
  const double R1 = 0.001 * C - T;
  EXPECT_NEAR(U, (B - R1 - D * C + 0.001 * R1 * C) / (1.0 - D), 1e-11 * std::fabs(U));
  EXPECT_EQ(f.CW(p), C);
}

TEST(ReplacementValues, UserLawSecantDividesByLowerTrialOnly) {
  ReactionFixture f;
  const int A = f.species(1, 2.0);
  const int p = f.species(1, 0.8);
  f.component(A, {{A, 1.0}});
  f.user(p, -4, {p, A}, 3.0);
  f.finish();
  std::vector<double> seen;
  f.m.chemistry_services.USERMA = [&](Model&, const MassActionCall& c) {
    seen.push_back(c.CW(p));
    c.R = 3.0 * c.CW(p) - c.CW(A);
  };
  double U = 0.0;
  const double D = 2.0, B = 0.1;
  EMIN_EQS(f.m, f.n, {1, p, D, B, U});
  ASSERT_EQ(seen.size(), 2u);
  const double x1 = 0.001 * 0.8, x2 = 0.00001 * x1;
  EXPECT_EQ(seen[0], x1);
  EXPECT_EQ(seen[1], x2);
  const double R1 = 3.0 * x1 - 2.0, R2 = 3.0 * x2 - 2.0;
  EXPECT_EQ(U, x1 - (B - R1) / ((R2 - R1) / x2 - D));
  EXPECT_EQ(f.CW(p), 0.8);
}

TEST(ReplacementValues, KineticSecantFollowsTrialsAndRestoresRates) {
  for (const int indtc : {0, 1}) {
    for (const int ialt : {0, 1}) {
      KineticTrial f(indtc);
      f.m.opt.IALT = ialt;
      RKRXNS(f.m, f.n);
      f.m.state.chem.RRATE(1) = 0.777;  // stale rate: kept by the total and rate forms
      const double D = -3.0, B = 0.05, C = f.CW(f.A);
      double U = 0.0;
      EMIN_KIS(f.m, f.n, {1, f.A, D, B, U});
      EXPECT_EQ(f.CW(f.A), C);
      EXPECT_EQ(f.m.state.chem.RRATE(1), 0.777);
      // the same residuals formed by hand: trial A = x, Y = 2 x
      auto row = [&](double x) {
        const double rate = indtc == 0 ? 0.3 * x : 0.777;
        const double dti = 0.5;
        if (indtc == 0) return (x - 0.4) * dti + (2 * x - 0.8) * dti + rate;  // change form
        const double start = -2.0 * dti;
        return start + x * dti + 2 * x * dti + (ialt == 1 ? rate : 0.0);
      };
      const double x1 = 0.001 * C, x2 = 0.00001 * x1;
      const double R1 = row(x1), R2 = row(x2);
      const double m = (R2 - R1) / (x2 - x1);
      EXPECT_NEAR(U, (B - R1 - D * C + 0.001 * R1 * C) / (m - D), 1e-12) << indtc << " " << ialt;
    }
  }
}

TEST(ReplacementValues, KineticResidualFormTable) {
  // values 0.5 (previous 0.4), CKIV 2, DTI 0.5, rate 0.15
  struct Case {
    int indtc, ialt;
    double want;
  };
  const double change = (0.5 - 0.4) * 0.5 + 0.15, rate = -1.0 + 0.25 + 0.15, total = -1.0 + 0.25;
  for (const Case k : {Case{0, 0, change}, Case{0, 1, change}, Case{1, 1, rate}, Case{3, 1, rate},
                       Case{1, 0, total}, Case{0, 2, total}, Case{2, 5, total}}) {
    KineticTrial f(k.indtc);
    f.m.state.chem.SPCKV(2, 1) = 0.0;  // A alone
    f.m.opt.IALT = k.ialt;
    RKRXNS(f.m, f.n);
    RArr1 cw(4), cp(4);
    cw(1) = 0.5;
    cp(1) = 0.4;
    double R = 0.0;
    RESIDU_KIS(f.m, f.n, {1, cw, cp, R});
    EXPECT_DOUBLE_EQ(R, k.want) << k.indtc << " " << k.ialt;
  }
}

}  // namespace
}  // namespace qwm::testing
