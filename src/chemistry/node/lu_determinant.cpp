// Dense Crout factorisation with the determinant, for Cramer's rule on the
// node Jacobian.
#include <cmath>

#include "chemistry/node/node_chemistry.hpp"

namespace qwm {

LuOutcome lu_determinant(double* A, int NA, int NPA, double* VV, int* INDX, double& DETA) {
  LuOutcome out;
  auto a = [A, NPA](int i, int j) -> double& {
    return A[(i - 1) + static_cast<std::ptrdiff_t>(j - 1) * NPA];
  };
  DETA = 1.0;
  for (int i = 1; i <= NA; ++i) {
    double big = 0.0;
    for (int j = 1; j <= NA; ++j) {
      const double t = std::fabs(a(i, j));
      if (t > big) big = t;  // a NaN never counts
    }
    if (big == 0.0) {
      DETA = 0.0;
      out.det = {0.0, 0};
      out.zero_row = true;
      return out;
    }
    VV[i - 1] = 1.0 / big;
  }
  for (int j = 1; j <= NA; ++j) {
    // Column j of the factors: entry (i, j) loses a(i, k) a(k, j) for k = 1
    // .. min(i, j) - 1 in ascending k, as in the row-by-row form, but the
    // updates run down the column (a(k, j) is final when its turn comes).
    double* cj = &a(1, j);
    for (int k = 1; k < j; ++k) {
      const double akj = cj[k - 1];
      const double* ck = &a(1, k);
      for (int i = k + 1; i <= NA; ++i) cj[i - 1] -= ck[i - 1] * akj;
    }
    double big = 0.0;
    int imax = j;  // a column with no comparable figure keeps its diagonal row
    for (int i = j; i <= NA; ++i) {
      const double dum = VV[i - 1] * std::fabs(cj[i - 1]);
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    if (imax != j) {
      for (int k = 1; k <= NA; ++k) {
        const double t = a(imax, k);
        a(imax, k) = a(j, k);
        a(j, k) = t;
      }
      DETA = -DETA;
      VV[imax - 1] = VV[j - 1];
    }
    INDX[j - 1] = imax;
    if (j < NA) {
      if (a(j, j) == 0.0) {
        a(j, j) = kPivotFloor;
        out.floored = true;
      }
      const double r = 1.0 / a(j, j);
      for (int i = j + 1; i <= NA; ++i) a(i, j) *= r;
    }
  }
  if (a(NA, NA) == 0.0) {
    a(NA, NA) = kPivotFloor;
    out.floored = true;
  }
  // The plain product, and the same product with the power of two split off
  // after every factor: identical roundings while the plain one stays normal.
  double mant = DETA;
  int exp2 = 0;
  for (int k = 1; k <= NA; ++k) {
    DETA *= a(k, k);
    int e = 0;
    mant = std::frexp(mant * a(k, k), &e);
    exp2 += e;
  }
  out.det = {mant, exp2};
  return out;
}

void LUDCMP(RArr2& A, int NA, int NPA, double& DETA, RArr1& VV, IArr1& INDX) {
  bounds_check(1, NA, A.extent(1));
  bounds_check(2, NA, A.extent(2));
  bounds_check(1, NA, VV.extent(1));
  bounds_check(1, NA, INDX.extent(1));
  lu_determinant(A.data(), NA, NPA, VV.data(), INDX.data(), DETA);
}

double det_ratio(const ScaledDet& n, const ScaledDet& d) {
  return std::ldexp(n.mant / d.mant, n.exp2 - d.exp2);
}

}  // namespace qwm
