#pragma once
// Band direct solvers: Gaussian elimination without pivoting, in place on the
// caller's band array, split by a mode into a factor call and a solve call.
// Factor once, then solve once per right side; the factors live in C until
// the caller overwrites it.
//
// Both check the band against the extents of C and R, and stop the run on a
// zero or non-finite pivot instead of carrying infinities into the solution.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/array.hpp"

namespace qwm {

// Symmetric matrix in half-band storage: C(i,1) = a(i,i), C(i,k) = a(i,i+k-1)
// for k = 2 ... m.  Mode 2 solves (R: right side in, solution out); every
// other mode factors into a root-free L D L^T (pivots in column 1, multipliers
// in the others).
void BANSOL(int mode, RArr2& C, RArr1& R, int N, int m);

// General matrix in full-band storage with half band width h: C(i,h+1) =
// a(i,i), C(i,k) = a(i,i+k-h-1).  Upper cells whose column exceeds N must hold
// 0.  Mode 1 factors (U in columns h+1 ... 2h+1, negated multipliers in the
// lower cells), mode 2 solves, any other mode does nothing.
void SOLVE(int mode, RArr2& C, RArr1& R, int N, int h);

// Mode 1 with a relative pivot floor: a pivot that is zero, non-finite or
// smaller in magnitude than floor times the largest magnitude of its row as
// given is not divided by; the factorisation ends and the row comes back
// (0 when every pivot passed).  The caller names the row and stops.
int SOLVE_FLOORED(RArr2& C, int N, int h, double floor);

// SOLVE's factors of the last matrix factored, kept with that matrix: a
// process whose matrix repeats (every pass of an inflow iteration, every
// step under steady flow, every variable of one transport system) takes the
// kept factors instead of factoring again.  The whole used band is compared,
// bit for bit, so the factors are exactly those SOLVE would make.  Where the
// matrices do not repeat, the copies are left out after two misses.
class BandFactors {
 public:
  // Most memory the two copies take; a larger band is factored every time.
  static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

  // SOLVE(1, C, R, N, h), or the kept factors of the same matrix into C.
  void factor(RArr2& C, RArr1& R, int N, int h);

 private:
  std::vector<double> matrix_, factors_;
  int N_ = 0, h_ = -1;
  bool held_ = false;
  // Kept matrices in a row that the next call did not repeat; from two on
  // only a fingerprint of each matrix is taken (print_, the last one's)
  // until one repeats.
  int misses_ = 0;
  std::uint64_t print_ = 0;
};

}  // namespace qwm
