#pragma once
// A Newton iteration for the tests: the residual vector of one formulation,
// a central-difference Jacobian on its unknowns (values, or their logarithms),
// mass-action species recomputed from their laws after each update in the
// plain and logarithmic formulations, held rows as identity rows.
#include <Eigen/Dense>

#include <cmath>
#include <vector>

#include "chemistry/reaction_fixture.hpp"

namespace qwm::testing {

// The species that own the rows of the formulation, in row order.
inline std::vector<int> unknowns(const ReactionFixture& f, int form) {
  const auto& c = f.m.state.chem;
  const auto& counts = f.m.chem_counts;
  std::vector<int> u;
  for (int i = 1; i <= counts.NOCM; ++i) u.push_back(c.ISCMI(i));
  for (int i = 1; i <= counts.NOKIV; ++i) u.push_back(c.ISKISI(i));
  for (int i = 1; i <= counts.exchange_species; ++i) u.push_back(c.ISEQXI(i));
  for (int i = 1; i <= counts.user_law_species; ++i) u.push_back(c.ISEQSI(i));
  if (form == 1)
    for (int i = 1; i <= counts.equilibrium_species; ++i) u.push_back(c.ISEQVI(i));
  for (int i = 1; i <= counts.mineral_species; ++i)
    if (c.INDPS(i) != 0) u.push_back(c.ISEQMI(i));
  return u;
}

// Values of the mass-action species from their laws (a solid counts 1); a
// held one keeps its value.
inline void recompute_mass_action(ReactionFixture& f) {
  const auto& c = f.m.state.chem;
  for (int I = 1; I <= f.m.chem_counts.equilibrium_species; ++I) {
    if (f.ISCN(c.ISEQVI(I), 3) == 1 || f.ISCN(c.ISEQVI(I), 3) == 3) continue;
    double P = c.EKMQR(I);
    for (int l = 1; l <= c.NSPQR(I); ++l) {
      const int j = c.MGSQR(l, I);
      if (f.ISCN(j, 1) != 4) P *= std::pow(f.CW(j), c.STCQR(l, I));
    }
    f.CW(c.ISEQVI(I)) = P;
  }
}

inline void evaluate(ReactionFixture& f, int form) {
  if (form == 2) f.logs();
  if (form == 0)
    RESIDU(f.m, f.n);
  else if (form == 1)
    RESIDU_FUL(f.m, f.n);
  else
    RESIDU_LOG(f.m, f.n);
}

inline Eigen::VectorXd residual(ReactionFixture& f, int form) {
  f.m.batch.ISOLVR = form;
  evaluate(f, form);
  const int nr = f.rows(form);
  Eigen::VectorXd r(nr);
  for (int i = 1; i <= nr; ++i) r(i - 1) = f.m.state.chem.RE(i);
  return r;
}

// Sets the unknown of species s (value or logarithm) and the dependent values.
inline void set_unknown(ReactionFixture& f, int form, int s, double v) {
  f.CW(s) = form == 2 ? std::pow(10.0, v) : v;
  if (form != 1) recompute_mass_action(f);
}
inline double get_unknown(const ReactionFixture& f, int form, int s) {
  return form == 2 ? std::log10(f.CW(s)) : f.CW(s);
}

// Central-difference Jacobian of the residual rows on the formulation's
// unknowns (values, or their logarithms), mass-action species following.
inline Eigen::MatrixXd cd_jacobian(ReactionFixture& f, int form, double rel = 1e-6) {
  const std::vector<int> u = unknowns(f, form);
  const int n = static_cast<int>(u.size());
  Eigen::MatrixXd J(f.rows(form), n);
  for (int j = 0; j < n; ++j) {
    const int s = u[static_cast<std::size_t>(j)];
    const double x = get_unknown(f, form, s);
    const double h = form == 2 ? rel : rel * std::fabs(x);
    set_unknown(f, form, s, x + h);
    const Eigen::VectorXd rp = residual(f, form);
    set_unknown(f, form, s, x - h);
    const Eigen::VectorXd rm = residual(f, form);
    set_unknown(f, form, s, x);
    J.col(j) = (rp - rm) / (2 * h);
  }
  return J;
}

// Newton iterations until the largest relative step is below tol; returns
// the iterations taken (or -1).
inline int newton(ReactionFixture& f, int form, double tol = 1e-12, int max_it = 60) {
  const std::vector<int> u = unknowns(f, form);
  const int n = static_cast<int>(u.size());
  for (int it = 1; it <= max_it; ++it) {
    const Eigen::VectorXd r0 = residual(f, form);
    Eigen::MatrixXd J = cd_jacobian(f, form, 1e-7);
    for (int i = 0; i < n; ++i)
      if (f.ISCN(u[static_cast<std::size_t>(i)], 3) == 1 ||
          f.ISCN(u[static_cast<std::size_t>(i)], 3) == 3) {
        J.row(i).setZero();
        J(i, i) = 1.0;
      }
    const Eigen::VectorXd dx = J.fullPivLu().solve(r0);
    double big = 0.0;
    for (int j = 0; j < n; ++j) {
      const int s = u[static_cast<std::size_t>(j)];
      const double x = get_unknown(f, form, s);
      const double xn = x - dx(j);
      set_unknown(f, form, s, xn);
      big = std::max(big, form == 2 ? std::fabs(dx(j)) : std::fabs(dx(j)) / std::fabs(xn));
    }
    if (big < tol) return it;
  }
  return -1;
}

}  // namespace qwm::testing
