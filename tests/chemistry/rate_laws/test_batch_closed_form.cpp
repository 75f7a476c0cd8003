// A batch of ten backward Euler steps (dt = 1) solved by Newton with
// finite-difference derivatives as the node chemistry forms them, in
// concentrations and in their logarithms:
//   A = D  user mass action -4 over (A, D), P1 = 1
//   A -> B user rate law 20, k = 0.1
//   C -> E user rate law 29, (k, L, H) = (0.2, 2, 4)
// from A + D = 1, C = 1.  Then A_n = 0.5 / 1.05^n, D = A, B = 1 - 2 A, and
// C_n is the product of 1 / (1 + 0.2 U(t_j)) over the new-level times.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "chemistry/rate_laws/law_fixture.hpp"

namespace qwm::testing {
namespace {

enum { A = 1, D, B, C, E };

struct Batch : LawFixture {
  bool log;
  explicit Batch(bool in_logs) : log(in_logs) {
    law(1, 20, {}, {0.1});
    NSPLAW(1) = 1;
    IGSLAW(1, 1) = A;
    law(2, 29, {}, {0.2, 2.0, 4.0});
    NSPLAW(2) = 1;
    IGSLAW(1, 2) = C;
    mass_action(1, {A, D}, {1.0});
    CW(A) = CW(D) = 0.5;
    CW(C) = 1.0;
    logs();
  }
  // The unknown of species s and the concentration it stands for.
  double unknown(int s) const { return log ? CWLOG(s) : CW(s); }
  void set(int s, double u) {
    CW(s) = log ? std::pow(10.0, u) : u;
    CWLOG(s) = u;
  }
  double rate_at(int r, double t) {
    const int flag = log ? 2 : 0;
    if (log)
      m.chemistry_services.RUSRLW_LOG(m, {r, CWLOG, KRTYP, NSPLAW, IGSLAW, PARLAW, t, EKMQR, ISCN,
                                          NSPQR, MGSQR, STCQR, flag, RRATE});
    else
      m.chemistry_services.RUSRLW(m, {r, CW, KRTYP, NSPLAW, IGSLAW, PARLAW, t, EKMQR, ISCN, NSPQR,
                                      MGSQR, STCQR, flag, RRATE});
    return RRATE(r);
  }
  double law_residual() {
    double R = 0.0;
    if (log)
      m.chemistry_services.USERMA_LOG(m, {1, NSPUS, MGSUS, PARUS, CWLOG, -4, EKMQR, ISCN, NSPQR,
                                          MGSQR, STCQR, 2, R});
    else
      m.chemistry_services.USERMA(m, {1, NSPUS, MGSUS, PARUS, CW, -4, EKMQR, ISCN, NSPQR, MGSQR,
                                      STCQR, 0, R});
    return R;
  }

  // Residuals of one step: the balance of A + D and the mass action; and
  // of C alone.
  std::array<double, 2> residual_AD(double total, double dt, double t) {
    return {CW(A) + CW(D) - total + dt * rate_at(1, t), law_residual()};
  }
  double residual_C(double c_old, double dt, double t) {
    return CW(C) - c_old + dt * rate_at(2, t);
  }

  // The perturbation of the derivative routines: x (1 + 0.01f) + 1e-8.
  static double perturbed(double x) { return x * (1.0 + static_cast<double>(0.01f)) + 1.0e-8; }

  void step(double dt, double t) {
    const double total = CW(A) + CW(D);
    for (int it = 0; it < 30; ++it) {
      const auto F = residual_AD(total, dt, t);
      double J[2][2];
      const int sp[2] = {A, D};
      for (int j = 0; j < 2; ++j) {
        const double x = unknown(sp[j]), xp = perturbed(x);
        set(sp[j], xp);
        const auto Fp = residual_AD(total, dt, t);
        set(sp[j], x);
        for (int i = 0; i < 2; ++i) J[i][j] = (Fp[i] - F[i]) / (xp - x);
      }
      const double det = J[0][0] * J[1][1] - J[0][1] * J[1][0];
      const double d0 = -(F[0] * J[1][1] - J[0][1] * F[1]) / det;
      const double d1 = -(J[0][0] * F[1] - F[0] * J[1][0]) / det;
      const double u0 = unknown(A), u1 = unknown(D);
      set(A, u0 + d0);
      set(D, u1 + d1);
      if (std::fabs(d0) <= 1e-15 * std::fabs(u0) && std::fabs(d1) <= 1e-15 * std::fabs(u1)) break;
    }
    CW(B) += dt * rate_at(1, t);
    const double c_old = CW(C);
    for (int it = 0; it < 30; ++it) {
      const double F = residual_C(c_old, dt, t);
      const double x = unknown(C), xp = perturbed(x);
      set(C, xp);
      const double Fp = residual_C(c_old, dt, t);
      set(C, x);
      const double d = -F * (xp - x) / (Fp - F);
      set(C, x + d);
      if (std::fabs(d) <= 1e-15 * std::fabs(x)) break;
    }
    CW(E) = 1.0 - CW(C);
  }
};

TEST(UserLawBatch, BackwardEulerFollowsTheClosedForm) {
  for (bool in_logs : {false, true}) {
    Batch b(in_logs);
    double c = 1.0;
    for (int n = 1; n <= 10; ++n) {
      const double t = n * 1.0;
      b.step(1.0, t);
      const double a = 0.5 / std::pow(1.05, n);
      EXPECT_TRUE(close_rel(b.CW(A), a, 1e-12)) << in_logs << " step " << n << ": " << b.CW(A);
      EXPECT_TRUE(close_rel(b.CW(D), b.CW(A), 1e-12)) << in_logs << " step " << n;
      EXPECT_TRUE(close_rel(b.CW(B), 1.0 - 2.0 * b.CW(A), 1e-12)) << in_logs << " step " << n;
      const double U = t <= 2.0 ? 0.0 : t > 4.0 ? 1.0 : (t - 2.0) / 2.0;
      c /= 1.0 + 0.2 * U;
      EXPECT_TRUE(close_rel(b.CW(C), c, 1e-12)) << in_logs << " step " << n << ": " << b.CW(C);
    }
    EXPECT_TRUE(close_rel(b.CW(A), 0.3069566268, 1e-9)) << b.CW(A);
    EXPECT_TRUE(close_rel(b.CW(C), 0.2537105884, 1e-9)) << b.CW(C);
    // the step error against the ODE value 0.5 e^-0.5
    EXPECT_GT(b.CW(A) - 0.5 * std::exp(-0.5), 0.003);
  }
}

}  // namespace
}  // namespace qwm::testing
