#pragma once
// Inner products of the iterative solvers: one pass, ascending index, the
// sum accumulated from 0.  The order of summation is part of the result.
#include "core/array.hpp"

namespace qwm {

// s := sum of R(i) * RO(i), i = 1 ... N (BICGST's inner product; BICGST forms
// its sums in this order inside its passes).
void INNERP(const RArr1& R, const RArr1& RO, int N, double& s);

// Returns the sum of VECTR1(i) * VECTR2(i), i = 1 ... N (PPCG, SSORCG).
double DOTPRD(const RArr1& VECTR1, const RArr1& VECTR2, int N);

}  // namespace qwm
