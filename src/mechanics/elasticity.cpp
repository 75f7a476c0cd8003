/*
 * Computes the isotropic stiffness tensor and reorders its indices; AK_LINR comes first, since
 * SWITCH_AK_LINR permutes a finished AK.
 */
#include "mechanics/elasticity.hpp"

namespace qwm {

void AK_LINR(double E, double nu, Tensor2222& AK) {
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k)
        for (int l = 1; l <= 2; ++l) {
          double c = (i == k && j == l) ? 0.5 : 0.0;
          if (i == l && j == k) c = c + 0.5;
          // Needs nu other than 0.5; nu = 0.25 adds 0.5 here, so AK(1, 1, 1, 1) = 1.2 E.
          if (i == j && k == l) c = c + nu / (1.0 - 2.0 * nu);
          AK(i, j, k, l) = (c * E) / (nu + 1.0);
        }
}

void SWITCH_AK_LINR(const Tensor2222& AK, Tensor2222& AKMT) {
  AKMT.v.fill(0.0);
  for (int I = 1; I <= 2; ++I)
    for (int J = 1; J <= 2; ++J)
      for (int K = 1; K <= 2; ++K)
        for (int L = 1; L <= 2; ++L) AKMT(K, I, J, L) = AK(L, K, J, I);
}

}  // namespace qwm
