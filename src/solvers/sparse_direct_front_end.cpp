// Band and dense front end of the sparse direct solver.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "solvers/sparse_direct.hpp"

namespace qwm {
namespace {

// Caller's matrix: entry (j,k) of a column-order array with leading extent ld.
class Matrix {
 public:
  Matrix(std::span<const double> a, int ld, int rows, int cols) : a_(a), ld_(ld) {
    if (rows < 0 || cols < 0 || (rows > 0 && cols > 0 && ld < rows) ||
        (rows > 0 && cols > 0 &&
         static_cast<std::int64_t>(a.size()) < static_cast<std::int64_t>(cols - 1) * ld + rows))
      throw Stop(fortran_format("(1X,A,I10,A,I10,A,I10)",
                                {"ERROR! SPARSE DIRECT FRONT END: MATRIX OF", rows, " ROWS AND",
                                 cols, " COLUMNS DOES NOT FIT ITS ARRAY, LEADING EXTENT", ld}));
  }
  double operator()(int j, int k) const {
    return a_[static_cast<std::size_t>(static_cast<std::int64_t>(k - 1) * ld_ + (j - 1))];
  }

 private:
  std::span<const double> a_;
  int ld_;
};

// An entry takes part when its magnitude reaches the threshold; zeros and
// entries that are not a number never do.
bool counts(double a, double threshold) {
  const double m = std::fabs(a);
  return m >= threshold && m > 0.0;
}

// The threshold: EPSM times the largest magnitude of the matrix as entered.
template <class Entry>
double threshold_of(int rows, int cols, Entry a, double EPSM) {
  double largest = 0.0;
  for (int k = 1; k <= cols; ++k)
    for (int j = 1; j <= rows; ++j) {
      const double m = std::fabs(a(j, k));
      if (m > largest) largest = m;
    }
  return EPSM * largest;
}

// Relative residual |b - A x| / (|A| |x| + |b|) in the largest-magnitude
// norm, over the caller's matrix (entries that are not a number are zeros,
// as in the solve); cell (j,k) of the caller's array is entry (j, col(j,k)).
template <class Entry, class Col>
double relative_residual(int N, int cols, Entry a, Col col, std::span<const double> b,
                         const RArr1& x) {
  double r = 0.0, anorm = 0.0, xnorm = 0.0, bnorm = 0.0;
  for (int j = 1; j <= N; ++j) {
    double s = b[j - 1], row = 0.0;
    for (int k = 1; k <= cols; ++k) {
      const double v = a(j, k);
      if (v == 0.0 || std::isnan(v)) continue;
      s -= v * x(col(j, k));
      row += std::fabs(v);
    }
    r = std::max(r, std::fabs(s));
    if (std::isnan(s)) r = s;
    anorm = std::max(anorm, row);
    xnorm = std::max(xnorm, std::fabs(x(j)));
    if (std::isnan(x(j))) xnorm = x(j);
    bnorm = std::max(bnorm, std::fabs(b[j - 1]));
  }
  if (r == 0.0) return 0.0;
  return r / (anorm * xnorm + bnorm);
}

[[noreturn]] void stop_failure(int ifail) {
  throw Stop(fortran_format("(1X,A,I3,2A)", {"ERROR! SPARSE DIRECT SOLVER FAILED, IFAIL =", ifail,
                                             ": ", sparse_direct_failure_text(ifail)}));
}

void set_count(Y12MEasyWork& w, int N, std::int64_t z) {
  // Three times the count must still be a 32-bit extent.
  if (z > INT_MAX / 3)
    throw Stop(fortran_format("(1X,A,I10,A)", {"ERROR! SPARSE DIRECT FRONT END: ORDER", N,
                                               " HAS TOO MANY NON-ZEROS FOR ITS LISTS"}));
  w.N = N;
  w.Z = static_cast<int>(z);
}

// The lists are filled from the same threshold as the count; a fill that
// would outgrow them is refused rather than written.
void put(Y12MEasyWork& w, int& p, double a, int row, int col) {
  if (p >= w.Z || p >= w.AAV.size() || p >= w.SNR.size() || p >= w.RNR.size())
    throw Stop(" ERROR! SPARSE DIRECT FRONT END: MORE NON-ZEROS THAN COUNTED");
  ++p;
  w.AAV(p) = a;
  w.SNR(p) = col;
  w.RNR(p) = row;
}

void check_rhs(Y12MEasyWork& w, std::span<const double> BB) {
  if (static_cast<std::int64_t>(BB.size()) < w.N || w.XXC.size() < w.N)
    throw Stop(" ERROR! SPARSE DIRECT FRONT END: RIGHT SIDE SHORTER THAN THE ORDER");
}

// Doubles the list extent that ran out.  N*N + N + 1 slots hold any
// factorisation of order N, so growth stops there.
bool grow(int& extent, int N) {
  const std::int64_t enough = static_cast<std::int64_t>(N) * N + N + 1;
  const std::int64_t want =
      std::min<std::int64_t>({2 * static_cast<std::int64_t>(std::max(extent, 1)), enough, INT_MAX});
  if (want <= extent) return false;
  extent = static_cast<int>(want);
  return true;
}

// Fills the lists and runs one attempt (attempt()) until the factorisation
// has room; on IFAIL 5 or 6 it starts over with the exhausted extent doubled.
// Any other failure releases the lists and stops the run.
template <class Fill, class Attempt>
void factor_with_room(Y12MEasyWork& w, Fill fill, Attempt attempt, Y12MListLengths* lengths) {
  Y12M_SET_PARAMETER(w);
  if (lengths != nullptr) {
    w.NN = std::max(w.NN, lengths->NN);
    w.NN1 = std::max(w.NN1, lengths->NN1);
  }
  for (;;) {
    if (lengths != nullptr && lengths->AAV.size() == w.NN && lengths->SNR.size() == w.NN &&
        lengths->RNR.size() == w.NN1) {
      // The lists of the last call: every slot the fill or the solver reads
      // is written first.
      w.AAV = std::exchange(lengths->AAV, RArr1());
      w.SNR = std::exchange(lengths->SNR, IArr1());
      w.RNR = std::exchange(lengths->RNR, IArr1());
      w.PIVOT.allocate(w.N);
      w.XXC.allocate(w.N);
      w.HA.allocate(static_cast<std::int64_t>(w.IHA) * 11);
    } else {
      if (lengths != nullptr) {
        lengths->AAV = RArr1();
        lengths->SNR = IArr1();
        lengths->RNR = IArr1();
      }
      Y12M_ALLOC(w);
    }
    fill();
    attempt();
    if (w.IFAIL != 5 && w.IFAIL != 6) break;
    if (!grow(w.IFAIL == 5 ? w.NN : w.NN1, w.N)) break;
    ++w.retries;
    w.IFAIL = 0;
    w.IFLAG.fill(0);
    w.AFLAG.fill(0.0);
  }
  if (w.IFAIL != 0) {
    Y12M_DELOC(w);
    stop_failure(w.IFAIL);
  }
  if (lengths != nullptr) {
    lengths->NN = w.NN;
    lengths->NN1 = w.NN1;
  }
}

// rescue(): called when the solution fails its check; it solves the system
// again in a way that can be refined (and stops when that fails too), leaves
// the solution in X and returns its residual and the refinement steps.
template <class Fill, class Residual, class Rescue>
Y12MEasyRecord solve(Y12MEasyWork& w, std::span<double> X, Fill fill, Residual residual,
                     Rescue rescue, Y12MListLengths* lengths) {
  if (static_cast<std::int64_t>(X.size()) < w.N)
    throw Stop(" ERROR! SPARSE DIRECT FRONT END: SOLUTION SHORTER THAN THE ORDER");
  factor_with_room(
      w, fill,
      [&] {
        Y12MAF(w.N, w.Z, w.AAV, w.SNR, w.NN, w.RNR, w.NN1, w.PIVOT, w.XXC, w.HA, w.IHA, w.AFLAG,
               w.IFLAG, w.IFAIL);
      },
      lengths);
  w.RESIDUAL = residual();
  const bool passed = w.RESIDUAL <= kSparseDirectResidualBound;
  if (passed) {
    for (int i = 1; i <= w.N; ++i) X[i - 1] = w.XXC(i);
    if (lengths != nullptr) {  // kept for the next call
      lengths->AAV = std::exchange(w.AAV, RArr1());
      lengths->SNR = std::exchange(w.SNR, IArr1());
      lengths->RNR = std::exchange(w.RNR, IArr1());
    }
  }
  Y12M_DELOC(w);  // the lists are freed before a rescue builds its own
  if (!passed) {
    const Y12MEasyRecord r = rescue();
    w.RESIDUAL = r.RESIDUAL;
    w.refinements = r.refinements;
    w.refactored = true;
  }
  return static_cast<const Y12MEasyRecord&>(w);
}

}  // namespace

void check_sparse_direct_residual(std::string_view process, double residual) {
  if (residual <= kSparseDirectResidualBound) return;
  const std::string what = process.empty() ? std::string("THE SYSTEM") : std::string(process);
  throw Stop(fortran_format("(1X,3A,1P,E13.6,A,E8.1)",
                            {"ERROR! SPARSE DIRECT SOLUTION OF ", what,
                             " FAILS ITS CHECK: RELATIVE RESIDUAL", residual, " ABOVE",
                             kSparseDirectResidualBound}));
}

void Y12M_SET_NNZ_BANDMATRIX(Y12MEasyWork& w, int N, int NB, std::span<const double> AA, int LDAA,
                             double EPSM) {
  const Matrix a(AA, LDAA, N, NB);
  const double t = threshold_of(N, NB, a, EPSM);
  std::int64_t z = 0;
  for (int j = 1; j <= N; ++j)
    for (int k = 1; k <= NB; ++k)
      if (counts(a(j, k), t)) ++z;
  set_count(w, N, z);
  w.THRESHOLD = t;
}

void Y12M_SET_NNZ_FULLMATRIX(Y12MEasyWork& w, int N, std::span<const double> AA, int LDAA,
                             double EPSM) {
  const Matrix a(AA, LDAA, N, N);
  const double t = threshold_of(N, N, a, EPSM);
  std::int64_t z = 0;
  for (int j = 1; j <= N; ++j)
    for (int k = 1; k <= N; ++k)
      if (counts(a(j, k), t)) ++z;
  set_count(w, N, z);
  w.THRESHOLD = t;
}

void Y12M_SET_PARAMETER(Y12MEasyWork& w) {
  w.NN = 3 * w.Z;
  w.NN1 = 3 * w.Z;
  w.IHA = w.N + 1;
  w.IFAIL = 0;
  w.IFLAG.fill(0);
  w.AFLAG.fill(0.0);
}

void Y12M_ALLOC(Y12MEasyWork& w) {
  w.AAV.allocate(w.NN);
  w.SNR.allocate(w.NN);
  w.RNR.allocate(w.NN1);
  w.PIVOT.allocate(w.N);
  w.XXC.allocate(w.N);
  w.HA.allocate(static_cast<std::int64_t>(w.IHA) * 11);
}

void Y12M_SET_VECTOR_BANDMATRIX(Y12MEasyWork& w, int NB, int ICD, std::span<const double> AA,
                                int LDAA, std::span<const double> BB) {
  const Matrix a(AA, LDAA, w.N, NB);
  check_rhs(w, BB);
  int p = 0;
  for (int j = 1; j <= w.N; ++j) {
    for (int k = 1; k <= NB; ++k)
      if (counts(a(j, k), w.THRESHOLD)) put(w, p, a(j, k), j, j + k - ICD);
    w.XXC(j) = BB[j - 1];
  }
}

void Y12M_SET_VECTOR_FULLMATRIX(Y12MEasyWork& w, std::span<const double> AA, int LDAA,
                                std::span<const double> BB) {
  const Matrix a(AA, LDAA, w.N, w.N);
  check_rhs(w, BB);
  int p = 0;
  for (int j = 1; j <= w.N; ++j) {
    for (int k = 1; k <= w.N; ++k)
      if (counts(a(j, k), w.THRESHOLD)) put(w, p, a(j, k), j, k);
    w.XXC(j) = BB[j - 1];
  }
}

void Y12M_DELOC(Y12MEasyWork& w) {
  w.AAV = RArr1();
  w.SNR = IArr1();
  w.RNR = IArr1();
  w.PIVOT = RArr1();
  w.XXC = RArr1();
  w.HA = IArr1();
}

Y12MEasyRecord Y12M_EASY2USE_BANDMATRIX(int N, int NB, int ICD, std::span<const double> AA,
                                        int LDAA, std::span<const double> BB, std::span<double> X,
                                        double EPSM, Y12MListLengths* lengths,
                                        std::string_view process) {
  Y12MEasyWork w;
  Y12M_SET_NNZ_BANDMATRIX(w, N, NB, AA, LDAA, EPSM);
  const Matrix a(AA, LDAA, N, NB);
  return solve(
      w, X, [&] { Y12M_SET_VECTOR_BANDMATRIX(w, NB, ICD, AA, LDAA, BB); },
      [&] {
        // Band cells outside the matrix hold values below the threshold.
        auto inside = [&](int j, int k) {
          const int c = j + k - ICD;
          return c >= 1 && c <= N ? a(j, k) : 0.0;
        };
        auto col = [&](int j, int k) { return std::clamp(j + k - ICD, 1, N); };
        return relative_residual(N, NB, inside, col, BB, w.XXC);
      },
      [&] {
        // The factors of this call are gone with their multipliers: factor
        // again keeping them, and refine.
        Y12MBandFactors kept;
        kept.factor(N, NB, ICD, AA, LDAA, EPSM, process);
        kept.solve(BB, X);
        return kept.record();
      },
      lengths);
}

void Y12MBandFactors::factor(int N, int NB, int ICD, std::span<const double> AA, int LDAA,
                             double EPSM, std::string_view process) {
  factored_ = false;
  w_ = Y12MEasyWork();
  process_ = std::string(process);
  Y12M_SET_NNZ_BANDMATRIX(w_, N, NB, AA, LDAA, EPSM);
  // The entries that take part, row by row, for the residual of every solve.
  const Matrix a(AA, LDAA, N, NB);
  value_.allocate(w_.Z);
  col_.allocate(w_.Z);
  start_.allocate(N + 1);
  row_sum_ = 0.0;
  int p = 0;
  for (int j = 1; j <= N; ++j) {
    start_(j) = p + 1;
    double row = 0.0;
    for (int k = 1; k <= NB; ++k)
      if (counts(a(j, k), w_.THRESHOLD)) {
        ++p;
        value_(p) = a(j, k);
        col_(p) = j + k - ICD;
        row += std::fabs(a(j, k));
      }
    row_sum_ = std::max(row_sum_, row);
  }
  start_(N + 1) = p + 1;
  const std::vector<double> zeros(static_cast<std::size_t>(std::max(N, 0)), 0.0);
  factor_with_room(
      w_, [&] { Y12M_SET_VECTOR_BANDMATRIX(w_, NB, ICD, AA, LDAA, zeros); },
      [&] {
        factorise_as_driver(w_.N, w_.Z, w_.AAV, w_.SNR, w_.NN, w_.RNR, w_.NN1, w_.PIVOT, w_.XXC,
                            w_.HA, w_.IHA, w_.AFLAG, w_.IFLAG, 2, w_.IFAIL);
      },
      nullptr);
  w_.IFLAG[4] = 3;  // later right sides use the stored multipliers
  factored_ = true;
}

void Y12MBandFactors::solve(std::span<const double> BB, std::span<double> X) {
  if (!factored_)
    throw Stop(" ERROR! SPARSE DIRECT FRONT END: SUBSTITUTION WITHOUT A FACTORISATION");
  const int N = w_.N;
  if (static_cast<std::int64_t>(BB.size()) < N)
    throw Stop(" ERROR! SPARSE DIRECT FRONT END: RIGHT SIDE SHORTER THAN THE ORDER");
  if (static_cast<std::int64_t>(X.size()) < N)
    throw Stop(" ERROR! SPARSE DIRECT FRONT END: SOLUTION SHORTER THAN THE ORDER");
  for (int i = 1; i <= N; ++i) w_.XXC(i) = BB[i - 1];
  Y12MDF(N, w_.AAV, w_.NN, w_.XXC, w_.PIVOT, w_.SNR, w_.HA, w_.IHA, w_.IFLAG, w_.IFAIL);
  if (w_.IFAIL != 0) stop_failure(w_.IFAIL);
  w_.refinements = 0;
  w_.RESIDUAL = residual(BB, w_.XXC, nullptr);
  // A solution that fails its check is refined with the same factors: the
  // pivots a threshold search admits may let the factors' elements grow far
  // beyond the matrix's (up to 1e10 on large advection meshes), so the
  // substitution loses that many digits, while the factors still solve for
  // a correction accurately enough.  A solution within the bound is left as
  // it is.
  if (w_.RESIDUAL > kSparseDirectResidualBound) refine(BB);
  check_sparse_direct_residual(process_, w_.RESIDUAL);
  for (int i = 1; i <= N; ++i) X[i - 1] = w_.XXC(i);
}

// Relative residual as the one-call entry forms it, over the kept entries;
// r (when given) receives b - A x.
double Y12MBandFactors::residual(std::span<const double> BB, const RArr1& x, RArr1* r) const {
  const int N = w_.N;
  double rmax = 0.0, xnorm = 0.0, bnorm = 0.0;
  for (int j = 1; j <= N; ++j) {
    double s = BB[j - 1];
    for (int p = start_(j); p < start_(j + 1); ++p) s -= value_(p) * x(col_(p));
    if (r != nullptr) (*r)(j) = s;
    rmax = std::max(rmax, std::fabs(s));
    if (std::isnan(s)) rmax = s;
    xnorm = std::max(xnorm, std::fabs(x(j)));
    if (std::isnan(x(j))) xnorm = x(j);
    bnorm = std::max(bnorm, std::fabs(BB[j - 1]));
  }
  return rmax == 0.0 ? 0.0 : rmax / (row_sum_ * xnorm + bnorm);
}

// Corrections x += A^-1 (b - A x) with the kept factors while the residual
// is above the bound and still falls, at most kRefinements of them; the best
// solution is kept in XXC with its residual.
void Y12MBandFactors::refine(std::span<const double> BB) {
  constexpr int kRefinements = 5;
  const int N = w_.N;
  RArr1 x(N), d(N);
  for (int i = 1; i <= N; ++i) x(i) = w_.XXC(i);
  double best = w_.RESIDUAL;
  for (int step = 1; step <= kRefinements && !(best <= kSparseDirectResidualBound); ++step) {
    residual(BB, x, &d);
    int ifail = 0;
    Y12MDF(N, w_.AAV, w_.NN, d, w_.PIVOT, w_.SNR, w_.HA, w_.IHA, w_.IFLAG, ifail);
    if (ifail != 0) stop_failure(ifail);
    for (int i = 1; i <= N; ++i) x(i) += d(i);
    const double r = residual(BB, x, nullptr);
    if (!(r < best) && !std::isnan(best)) break;
    best = r;
    w_.refinements = step;
    for (int i = 1; i <= N; ++i) w_.XXC(i) = x(i);
  }
  w_.RESIDUAL = best;
}

Y12MEasyRecord Y12M_EASY2USE_FULLMATRIX(int N, std::span<const double> AA, int LDAA,
                                        std::span<const double> BB, std::span<double> X,
                                        double EPSM, Y12MListLengths* lengths,
                                        std::string_view process) {
  Y12MEasyWork w;
  Y12M_SET_NNZ_FULLMATRIX(w, N, AA, LDAA, EPSM);
  const Matrix a(AA, LDAA, N, N);
  return solve(
      w, X, [&] { Y12M_SET_VECTOR_FULLMATRIX(w, AA, LDAA, BB); },
      [&] {
        return relative_residual(
            N, N, a, [](int, int k) { return k; }, BB, w.XXC);
      },
      [&]() -> Y12MEasyRecord {
        // Nothing calls the dense entry; it keeps the plain check.
        check_sparse_direct_residual(process, w.RESIDUAL);
        return w;
      },
      lengths);
}

}  // namespace qwm
