/*
 * Sums products of two 1-based vectors front to back; with N below 1 both results are 0.
 */
#include "solvers/dot.hpp"

namespace qwm {

void INNERP(const RArr1& R, const RArr1& RO, int N, double& s) {
  s = 0.0;
  for (int i = 1; i <= N; ++i) s += R(i) * RO(i);
}

double DOTPRD(const RArr1& VECTR1, const RArr1& VECTR2, int N) {
  double s = 0.0;
  for (int i = 1; i <= N; ++i) s += VECTR1(i) * VECTR2(i);
  return s;
}

}  // namespace qwm
