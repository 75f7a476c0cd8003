#pragma once
// The band eliminations and substitutions written row by row: the order of
// operations every cell and every unknown must see (tests and the band
// benchmark compare the solvers with them bit for bit).
#include <algorithm>

#include "core/array.hpp"

namespace qwm::testing {

// BANSOL's factorisation and solve.
inline void bansol_rows(RArr2& C, int N, int m) {
  for (int j = 1; j <= N - 1; ++j) {
    const double p = C(j, 1);
    const int w = std::min(m, N - j + 1);
    for (int k = 2; k <= w; ++k) {
      const double c = C(j, k) * (1.0 / p);
      for (int n = k; n <= w; ++n) C(j + k - 1, n - k + 1) -= c * C(j, n);
      C(j, k) = c;
    }
  }
}
inline void bansol_rows_solve(const RArr2& C, RArr1& R, int N, int m) {
  for (int j = 1; j <= N - 1; ++j) {
    const double b = R(j);
    R(j) = b / C(j, 1);
    const int w = std::min(m, N - j + 1);
    for (int k = 2; k <= w; ++k) R(j + k - 1) -= C(j, k) * b;
  }
  R(N) = R(N) / C(N, 1);
  for (int i = N - 1; i >= 1; --i) {
    const int w = std::min(m, N - i + 1);
    for (int k = 2; k <= w; ++k) R(i) -= C(i, k) * R(i + k - 1);
  }
}

// SOLVE's factorisation and solve.
inline void solve_rows(RArr2& C, int N, int h) {
  const int hp = h + 1;
  for (int i = 1; i <= N - 1; ++i) {
    const double q = 1.0 / C(i, hp);
    for (int s = 1; s <= std::min(h, N - i); ++s) {
      const int r = i + s;
      const double d = 0.0 - C(r, hp - s) * q;
      C(r, hp - s) = d;
      for (int n = h + 2; n <= 2 * h + 1; ++n) C(r, n - s) += d * C(i, n);
    }
  }
}
inline void solve_rows_solve(const RArr2& C, RArr1& R, int N, int h) {
  const int hp = h + 1;
  for (int i = 2; i <= N; ++i) {
    double t = 0.0;
    for (int k = std::max(1, h + 2 - i); k <= h; ++k) t += C(i, k) * R(i + k - h - 1);
    R(i) += t;
  }
  R(N) = R(N) / C(N, hp);
  for (int i = N - 1; i >= 1; --i) {
    double t = 0.0;
    for (int k = h + 2; k <= std::min(2 * h + 1, N - i + h + 1); ++k)
      t += C(i, k) * R(i + k - h - 1);
    R(i) = (R(i) - t) / C(i, hp);
  }
}

}  // namespace qwm::testing
