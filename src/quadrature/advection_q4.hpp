#pragma once
// Nine-point (3x3 Gauss) upstream advection matrix of a quadrilateral with
// cubic weighting functions, and its point evaluator.
#include "quadrature/element_types.hpp"

namespace qwm {

// Stored 3-point Gauss abscissa and weights (15/16-digit literals, not
// computed).
inline constexpr double kGauss3Abscissa = 0.774596669241483;
inline constexpr double kGauss3Outer = 0.5555555555555556;
inline constexpr double kGauss3Middle = 0.888888888888889;

struct CubicWeights {
  Vec4 N, DNSS, DNTT;     // bilinear shape functions and local derivatives
  Vec4 W, DWSS, DWTT;     // cubic weighting functions with the side factors
  Vec4 OW, DOWSS, DOWTT;  // cubic weighting functions with every side factor 0
};

// Point evaluator at (SS, TT).  With IWET = 0, W equals OW whatever the side
// factors; any other IWET applies them.
void WBASE(int IWET, const SideWeights& wsd, CubicWeights& out, double SS, double TT);

// QV(i, j) = sum over the nine points of weight * factor * W_i (v . grad N_j),
// v interpolated bilinearly from the nodal velocities; factor is DETJ, times
// the radius when CYLIND is not 0.0, as in every other element matrix.
// Advective form; fully overwrites QV.
void Q4VH(const QuadOptions& opt, const SideWeights& wsd, const Vec4& XQ, const Vec4& ZQ,
          const Vec4& VXQ, const Vec4& VZQ, Mat4& QV);

// Whether the transport assembly replaces Q4's advection matrix by Q4VH's:
// with full upstream weighting (IWET = 1) in the advective forms only
// (LGRN >= 0).  The conservative form keeps Q4's matrix, and so does
// LGRN < -1, which forms no advection.
inline bool nine_point_advection(const QuadOptions& opt) { return opt.IWET == 1 && opt.LGRN >= 0; }

}  // namespace qwm
