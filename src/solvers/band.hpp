#pragma once
// Band direct solvers: Gaussian elimination without pivoting, in place on the
// caller's band array, split by a mode into a factor call and a solve call.
// Factor once, then solve once per right side; the factors live in C until
// the caller overwrites it.
//
// Both check the band against the extents of C and R, and stop the run on a
// zero or non-finite pivot instead of carrying infinities into the solution.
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

}  // namespace qwm
