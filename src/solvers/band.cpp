#include "solvers/band.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "solvers/checks.hpp"

namespace qwm {

using solvers_detail::bad_pivot;
using solvers_detail::require_extent;

namespace {

void check_pivot(const char* routine, int row, double p) {
  if (p == 0.0 || !std::isfinite(p)) bad_pivot(routine, row, p);
}

// Elimination of the full band; a bad pivot stops the run, or with `rowmax`
// (the rows' largest magnitudes) also one below floor times it, and then the
// row is returned instead.
int factor_band(RArr2& C, int N, int h, double floor, const double* rowmax) {
  const int hp = h + 1;  // diagonal column
  auto bad = [&](int i) {
    const double p = C(i, hp);
    if (rowmax == nullptr) {
      check_pivot("SOLVE", i, p);
      return false;
    }
    return p == 0.0 || !std::isfinite(p) || std::abs(p) < floor * rowmax[i - 1];
  };
  for (int i = 1; i <= N - 1; ++i) {
    if (bad(i)) return i;
    const double q = 1.0 / C(i, hp);
    const int smax = std::min(h, N - i);
    for (int s = 1; s <= smax; ++s) {
      const int r = i + s;
      const double d = 0.0 - C(r, hp - s) * q;
      C(r, hp - s) = d;
      for (int n = h + 2; n <= 2 * h + 1; ++n) C(r, n - s) += d * C(i, n);
    }
  }
  return bad(N) ? N : 0;
}

}  // namespace

void BANSOL(int mode, RArr2& C, RArr1& R, int N, int m) {
  if (N < 1) return;
  require_extent("BANSOL", "NUMBER OF EQUATIONS", N, C.extent(1));
  require_extent("BANSOL", "HALF BAND COLUMNS", std::max(m, 1), C.extent(2));
  if (mode != 2) {
    for (int j = 1; j <= N - 1; ++j) {
      const double p = C(j, 1);
      check_pivot("BANSOL", j, p);
      const int w = std::min(m, N - j + 1);
      for (int k = 2; k <= w; ++k) {
        const double c = C(j, k) * (1.0 / p);
        // Row j's cells n >= k still hold reduced coefficients here.
        for (int n = k; n <= w; ++n) C(j + k - 1, n - k + 1) -= c * C(j, n);
        C(j, k) = c;
      }
    }
    check_pivot("BANSOL", N, C(N, 1));
    return;
  }
  require_extent("BANSOL", "NUMBER OF EQUATIONS", N, R.extent(1));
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

void SOLVE(int mode, RArr2& C, RArr1& R, int N, int h) {
  if ((mode != 1 && mode != 2) || N < 1) return;
  require_extent("SOLVE", "NUMBER OF EQUATIONS", N, C.extent(1));
  require_extent("SOLVE", "BAND COLUMNS", 2 * std::max(h, 0) + 1, C.extent(2));
  if (h < 0) solvers_detail::bad_argument("SOLVE", "HALF BAND WIDTH", h);
  const int hp = h + 1;  // diagonal column
  if (mode == 1) {
    factor_band(C, N, h, 0.0, nullptr);
    return;
  }
  require_extent("SOLVE", "NUMBER OF EQUATIONS", N, R.extent(1));
  for (int i = 2; i <= N; ++i) {
    double t = 0.0;
    for (int k = std::max(1, h + 2 - i); k <= h; ++k) t += C(i, k) * R(i + k - h - 1);
    R(i) += t;
  }
  R(N) = R(N) / C(N, hp);
  for (int i = N - 1; i >= 1; --i) {
    double t = 0.0;
    const int kmax = std::min(2 * h + 1, N - i + h + 1);
    for (int k = h + 2; k <= kmax; ++k) t += C(i, k) * R(i + k - h - 1);
    R(i) = (R(i) - t) / C(i, hp);
  }
}

int SOLVE_FLOORED(RArr2& C, int N, int h, double floor) {
  if (N < 1) return 0;
  require_extent("SOLVE", "NUMBER OF EQUATIONS", N, C.extent(1));
  require_extent("SOLVE", "BAND COLUMNS", 2 * std::max(h, 0) + 1, C.extent(2));
  if (h < 0) solvers_detail::bad_argument("SOLVE", "HALF BAND WIDTH", h);
  std::vector<double> rowmax(static_cast<std::size_t>(N), 0.0);
  for (int k = 1; k <= 2 * h + 1; ++k)
    for (int i = 1; i <= N; ++i) rowmax[i - 1] = std::max(rowmax[i - 1], std::abs(C(i, k)));
  return factor_band(C, N, h, floor, rowmax.data());
}

}  // namespace qwm
