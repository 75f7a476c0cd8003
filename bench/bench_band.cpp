// The band direct solvers beside LAPACK's banded factorisations on the same
// band: BANSOL (symmetric half band) beside dpbtrf, SOLVE (full band,
// without pivoting) beside dgbtrf (partial pivoting; the matrices are
// diagonally dominant, so it never swaps), and both beside the row-by-row
// elimination they replaced (the same operations, the band read across its
// columns), whose factors they must equal bit for bit (checked here too).
//
//   bench_band [--reps R] [--along] [N ...]        (default: 10000 100000)
//
// The band is that of a structured grid of a 40 m x 15 m section numbered
// across its short side: half band columns m = ny + 2 (BANSOL), half width
// h = ny + 1 (SOLVE), ny the nodes across; --along: numbered along its long
// side, as bench/grid-case numbers it (ny then the nodes along, m about 515
// at 10^5 nodes).  Times are the medians of R rounds of CPU time of this
// single-threaded process, the codes taking turns within each round; the
// factorisation alone is timed (copy of the band outside the timing), then
// one solve.  LAPACK (reference or whatever the system links) is built only
// into this benchmark; without it the LAPACK columns are left out.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cpu_timing.hpp"
#include "solvers/band.hpp"
#include "solvers/band_reference.hpp"

#ifdef QWM_BENCH_LAPACK
extern "C" {
void dpbtrf_(const char* uplo, const int* n, const int* kd, double* ab, const int* ldab, int* info,
             std::size_t);
void dgbtrf_(const int* m, const int* n, const int* kl, const int* ku, double* ab, const int* ldab,
             int* ipiv, int* info);
}
#endif

namespace {

using namespace qwm;

using qwm::testing::bansol_rows;
using qwm::testing::solve_rows;

// Off-diagonal cells small enough that every matrix is diagonally dominant.
double value(int i, int k) { return std::sin(0.37 * i + 1.3 * k) / k; }

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void copy(const RArr2& from, RArr2& to) {
  std::memcpy(to.data(), from.data(), sizeof(double) * static_cast<std::size_t>(from.size()));
}

void run(int N, int reps, bool along) {
  const double ratio = along ? 40.0 / 15.0 : 15.0 / 40.0;
  const int ny = static_cast<int>(std::lround(std::sqrt(N * ratio)));
  const int m = ny + 2, h = ny + 1;
  std::printf("N = %d (grid %d %s): BANSOL half band %d, SOLVE half width %d\n", N, ny,
              along ? "along" : "across", m, h);
  {
    RArr2 A(N, m), W(N, m), ref(N, m);
    for (int i = 1; i <= N; ++i)
      for (int k = 1; k <= m; ++k) A(i, k) = k == 1 ? 3.0 * m + value(i, k) : value(i, k);
    RArr1 R(N);
    std::vector<double> ab(static_cast<std::size_t>(m) * N);
    auto ours = [&] { BANSOL(1, W, R, N, m); };
    auto rows = [&] { bansol_rows(ref, N, m); };
#ifdef QWM_BENCH_LAPACK
    auto lapack = [&] {
      const int kd = m - 1, ld = m;
      int info = 0;
      dpbtrf_("L", &N, &kd, ab.data(), &ld, &info, 1);
      if (info != 0) std::printf("  dpbtrf info %d\n", info);
    };
#endif
    std::vector<double> t_ours, t_rows, t_lapack;
    for (int k = 0; k < reps; ++k) {
      copy(A, W);
      double t0 = bench::thread_seconds();
      ours();
      t_ours.push_back(bench::thread_seconds() - t0);
      copy(A, ref);
      t0 = bench::thread_seconds();
      rows();
      t_rows.push_back(bench::thread_seconds() - t0);
      if (std::memcmp(W.data(), ref.data(), sizeof(double) * W.size()) != 0)
        std::printf("  BANSOL FACTORS DIFFER from the row-by-row elimination\n");
#ifdef QWM_BENCH_LAPACK
      // Lower storage: column j holds a(j ... j + m - 1, j) = row j of the half band.
      for (int j = 1; j <= N; ++j)
        for (int q = 1; q <= m; ++q) ab[static_cast<std::size_t>(j - 1) * m + q - 1] = A(j, q);
      t0 = bench::thread_seconds();
      lapack();
      t_lapack.push_back(bench::thread_seconds() - t0);
#endif
    }
    for (int i = 1; i <= N; ++i) R(i) = std::cos(0.9 * i);
    const double t0 = bench::thread_seconds();
    BANSOL(2, W, R, N, m);
    const double ts = bench::thread_seconds() - t0;
    std::printf("  BANSOL factor %.3f s, row by row %.3f s (%.2fx), dpbtrf %.3f s: BANSOL / dpbtrf "
                "%.2f (target <= 1.2); solve %.4f s\n",
                median(t_ours), median(t_rows), median(t_rows) / median(t_ours), median(t_lapack),
                t_lapack.empty() ? 0.0 : median(t_ours) / median(t_lapack), ts);
  }
  {
    const int cols = 2 * h + 1;
    RArr2 A(N, cols), W(N, cols), ref(N, cols);
    for (int i = 1; i <= N; ++i)
      for (int k = 1; k <= cols; ++k) {
        const int col = i + k - h - 1;
        A(i, k) = col < 1 || col > N ? 0.0 : k == h + 1 ? 4.0 * (h + 1) + value(i, k) : value(i, k);
      }
    RArr1 R(N);
    const int ld = 3 * h + 1;
    std::vector<double> ab(static_cast<std::size_t>(ld) * N);
    std::vector<int> ipiv(N);
    std::vector<double> t_ours, t_rows, t_lapack;
    for (int k = 0; k < reps; ++k) {
      copy(A, W);
      double t0 = bench::thread_seconds();
      SOLVE(1, W, R, N, h);
      t_ours.push_back(bench::thread_seconds() - t0);
      copy(A, ref);
      t0 = bench::thread_seconds();
      solve_rows(ref, N, h);
      t_rows.push_back(bench::thread_seconds() - t0);
      if (std::memcmp(W.data(), ref.data(), sizeof(double) * W.size()) != 0)
        std::printf("  SOLVE FACTORS DIFFER from the row-by-row elimination\n");
#ifdef QWM_BENCH_LAPACK
      // AB(kl + ku + 1 + i - j, j) = a(i, j); a(i, j) = C(i, j - i + h + 1).
      std::fill(ab.begin(), ab.end(), 0.0);
      for (int i = 1; i <= N; ++i)
        for (int kk = 1; kk <= cols; ++kk) {
          const int j = i + kk - h - 1;
          if (j < 1 || j > N) continue;
          ab[static_cast<std::size_t>(j - 1) * ld + (2 * h + i - j)] = A(i, kk);
        }
      t0 = bench::thread_seconds();
      int info = 0;
      dgbtrf_(&N, &N, &h, &h, ab.data(), &ld, ipiv.data(), &info);
      t_lapack.push_back(bench::thread_seconds() - t0);
      if (info != 0) std::printf("  dgbtrf info %d\n", info);
#endif
    }
    for (int i = 1; i <= N; ++i) R(i) = std::cos(0.9 * i);
    const double t0 = bench::thread_seconds();
    SOLVE(2, W, R, N, h);
    const double ts = bench::thread_seconds() - t0;
    std::printf("  SOLVE factor %.3f s, row by row %.3f s (%.2fx), dgbtrf %.3f s: SOLVE / dgbtrf "
                "%.2f (target <= 1.2); solve %.4f s\n",
                median(t_ours), median(t_rows), median(t_rows) / median(t_ours), median(t_lapack),
                t_lapack.empty() ? 0.0 : median(t_ours) / median(t_lapack), ts);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 3;
  bool along = false;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc)
      reps = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--along") == 0)
      along = true;
    else
      sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) sizes = {10000, 100000};
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("CPU times, medians of %d rounds\n", reps);
  for (int n : sizes) run(n, reps, along);
}
