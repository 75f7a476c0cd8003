#include "solvers/band.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "solvers/checks.hpp"

namespace qwm {

using solvers_detail::bad_pivot;
using solvers_detail::require_extent;

namespace {

void check_pivot(const char* routine, int row, double p) {
  if (p == 0.0 || !std::isfinite(p)) bad_pivot(routine, row, p);
}

// Rows of a band (stored column by column: a row's cells lie a column length
// apart) read into a row-ordered copy a block of rows at a time, so that a
// sweep over the rows reads the band down its columns.  row(i)[k] is C(i,k)
// for k = k0 ... k1.
class RowBlocks {
 public:
  static constexpr int kRows = 64;
  RowBlocks(const RArr2& C, int N, int k0, int k1)
      : C_(C), N_(N), k0_(k0), width_(k1 - k0 + 1),
        buf_(static_cast<std::size_t>(kRows) * static_cast<std::size_t>(std::max(width_, 0))) {}
  const double* row(int i) {
    const int first = (i - 1) / kRows * kRows + 1;
    if (first != first_) load(first);
    return buf_.data() + static_cast<std::ptrdiff_t>(i - first) * width_ - k0_;
  }

 private:
  void load(int first) {
    first_ = first;
    const int last = std::min(N_, first + kRows - 1);
    for (int k = 0; k < width_; ++k) {
      const double* col = &C_(first, k0_ + k);
      if (last > first) bounds_check(1, last, C_.extent(1));
      for (int r = 0; r <= last - first; ++r)
        buf_[static_cast<std::size_t>(r * width_ + k)] = col[r];
    }
  }
  const RArr2& C_;
  int N_, k0_, width_;
  std::vector<double> buf_;
  int first_ = 0;
};

// Column k of C from row i on, as a pointer to C(i,k); rows i ... last are
// read or written through it.
double* column_from(RArr2& C, int i, int k, int last) {
  if (last >= i) bounds_check(1, last, C.extent(1));
  return &C(i, k);
}

// Elimination of the full band; a bad pivot stops the run, or with `rowmax`
// (the rows' largest magnitudes) also one below floor times it, and then the
// row is returned instead.  Pivot i scales the cells below it and adds
// multiples of its row to the rows below; those updates go column by column
// (each a contiguous run of rows), every cell receiving the same operation
// from every pivot, in pivot order, as row by row.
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
  // u[n]: C(i,n) of the pivot row; d[s]: the multiplier of row i + s.
  std::vector<double> u(static_cast<std::size_t>(2 * h + 2)), d(static_cast<std::size_t>(h + 1));
  for (int i = 1; i <= N - 1; ++i) {
    if (bad(i)) return i;
    const double q = 1.0 / C(i, hp);
    const int smax = std::min(h, N - i);
    for (int n = h + 2; n <= 2 * h + 1; ++n) u[n] = C(i, n);
    for (int s = 1; s <= smax; ++s) {
      double& c = C(i + s, hp - s);
      c = 0.0 - c * q;
      d[s] = c;
    }
    // Cell (i + s, col) takes d[s] * C(i, col + s) for h + 2 <= col + s <= 2h + 1.
    for (int col = h + 2 - smax; col <= 2 * h; ++col) {
      const int s0 = std::max(1, h + 2 - col), s1 = std::min(smax, 2 * h + 1 - col);
      if (s1 < s0) continue;
      double* x = column_from(C, i + s0, col, i + s1) - s0;
      for (int s = s0; s <= s1; ++s) x[s] += d[s] * u[col + s];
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
    // Pivot j scales its row by the pivot and takes c_k times its row from
    // row j + k - 1; those updates go column by column (each a contiguous
    // run of rows), every cell receiving the same operation from every
    // pivot, in pivot order, as row by row.  a[n]: row j as reduced so far.
    std::vector<double> a(static_cast<std::size_t>(std::max(m, 1) + 1)),
        c(static_cast<std::size_t>(std::max(m, 1) + 1));
    for (int j = 1; j <= N - 1; ++j) {
      const double p = C(j, 1);
      check_pivot("BANSOL", j, p);
      const int w = std::min(m, N - j + 1);
      for (int k = 2; k <= w; ++k) a[k] = C(j, k);
      for (int k = 2; k <= w; ++k) c[k] = a[k] * (1.0 / p);
      // Cell (j + k - 1, q) takes c_k a[q + k - 1] for k = 2 ... w - q + 1.
      for (int q = 1; q <= w - 1; ++q) {
        double* x = column_from(C, j + 1, q, j + w - q) - 2;
        for (int k = 2; k <= w - q + 1; ++k) x[k] -= c[k] * a[q + k - 1];
      }
      for (int k = 2; k <= w; ++k) C(j, k) = c[k];
    }
    check_pivot("BANSOL", N, C(N, 1));
    return;
  }
  require_extent("BANSOL", "NUMBER OF EQUATIONS", N, R.extent(1));
  RowBlocks rows(C, N, 1, std::max(m, 1));
  for (int j = 1; j <= N - 1; ++j) {
    const double* cj = rows.row(j);
    const double b = R(j);
    R(j) = b / cj[1];
    const int w = std::min(m, N - j + 1);
    for (int k = 2; k <= w; ++k) R(j + k - 1) -= cj[k] * b;
  }
  R(N) = R(N) / C(N, 1);
  for (int i = N - 1; i >= 1; --i) {
    const double* ci = rows.row(i);
    const int w = std::min(m, N - i + 1);
    for (int k = 2; k <= w; ++k) R(i) -= ci[k] * R(i + k - 1);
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
  RowBlocks rows(C, N, 1, 2 * h + 1);
  for (int i = 2; i <= N; ++i) {
    const double* ci = rows.row(i);
    double t = 0.0;
    for (int k = std::max(1, h + 2 - i); k <= h; ++k) t += ci[k] * R(i + k - h - 1);
    R(i) += t;
  }
  R(N) = R(N) / C(N, hp);
  for (int i = N - 1; i >= 1; --i) {
    const double* ci = rows.row(i);
    double t = 0.0;
    const int kmax = std::min(2 * h + 1, N - i + h + 1);
    for (int k = h + 2; k <= kmax; ++k) t += ci[k] * R(i + k - h - 1);
    R(i) = (R(i) - t) / ci[hp];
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

void BandFactors::factor(RArr2& C, RArr1& R, int N, int h) {
  const int width = 2 * h + 1;
  // Columns 1 .. 2h + 1 of rows 1 .. N: what SOLVE reads and writes.
  const bool fits = N >= 1 && h >= 0 && C.extent(1) >= N && C.extent(2) >= width &&
                    static_cast<std::size_t>(N) * static_cast<std::size_t>(width) <=
                        kMaxBytes / (2 * sizeof(double));
  if (!fits) {
    held_ = false;
    SOLVE(1, C, R, N, h);
    return;
  }
  const std::size_t rows = static_cast<std::size_t>(N);
  const std::size_t ld = static_cast<std::size_t>(C.extent(1));
  const std::size_t n = rows * static_cast<std::size_t>(width);
  double* const c = C.data();
  const auto each_column = [&](auto&& f) {
    for (int k = 0; k < width; ++k) f(c + static_cast<std::size_t>(k) * ld, rows * k);
  };
  if (misses_ >= 2) {
    // Matrices that do not repeat: only a fingerprint of each, until one
    // repeats (then it is kept again).
    std::uint64_t f = 1469598103934665603ull ^ (static_cast<std::uint64_t>(N) << 32) ^
                      static_cast<std::uint64_t>(h);
    each_column([&](double* col, std::size_t) {
      for (std::size_t i = 0; i < rows; ++i) {
        std::uint64_t b;
        std::memcpy(&b, col + i, sizeof b);
        f = (f ^ b) * 1099511628211ull;
      }
    });
    const bool again = f == print_;
    print_ = f;
    if (!again) {
      SOLVE(1, C, R, N, h);
      return;
    }
    misses_ = 0;
    held_ = false;
  }
  if (held_ && N == N_ && h == h_) {
    bool same = true;
    each_column([&](double* col, std::size_t at) {
      same = same && std::memcmp(col, matrix_.data() + at, rows * sizeof(double)) == 0;
    });
    if (same) {
      each_column([&](double* col, std::size_t at) {
        std::memcpy(col, factors_.data() + at, rows * sizeof(double));
      });
      misses_ = 0;
      return;
    }
    ++misses_;
  }
  held_ = false;
  matrix_.resize(n);
  factors_.resize(n);
  each_column([&](double* col, std::size_t at) {
    std::memcpy(matrix_.data() + at, col, rows * sizeof(double));
  });
  SOLVE(1, C, R, N, h);  // a bad pivot stops here, nothing kept
  each_column([&](double* col, std::size_t at) {
    std::memcpy(factors_.data() + at, col, rows * sizeof(double));
  });
  N_ = N;
  h_ = h;
  held_ = true;
}

}  // namespace qwm
