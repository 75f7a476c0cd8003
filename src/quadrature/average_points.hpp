#pragma once
// The points of one element as the nodal-averaging integrals (Q4ND and Q3ND
// families) see them: P points, the shape functions of each point and its
// factor (DETJ of a quadrilateral, the weighted area of a triangle, times the
// radius when axisymmetric).  The factors depend only on the element's nodes
// and the rule, so a caller that averages many fields over a fixed mesh can
// form them once and hand them to the member sums below; the kernels of both
// families are those sums applied to freshly formed points, so the two roads
// give the same bits.
#include <cmath>

#include "quadrature/element_types.hpp"
#include "quadrature/point_coefficients.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/projection_q4.hpp"

namespace qwm {

struct AveragePoints {
  int P = 4;
  const Vec4* N = nullptr;  // N[k - 1]: shape functions at point k (a constant table)
  Vec4 F;                   // F(k): point factor
};

// The shape-function table of a rule for P = 4 (quadrilateral) or 3 (triangle).
const Vec4* average_shape_table(int code, int P);

// Points of a quadrilateral or triangle under opt.IQUARF and opt.CYLIND.
void quad_average_points(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, AveragePoints& ap);
void triangle_average_points(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ,
                             AveragePoints& ap);
inline void element_average_points(const QuadOptions& opt, int P, const Vec4& XQ, const Vec4& ZQ,
                                   AveragePoints& ap) {
  if (P == 4)
    quad_average_points(opt, XQ, ZQ, ap);
  else
    triangle_average_points(opt, XQ, ZQ, ap);
}

// -- the member sums over the points (nodes 1..P written, the rest cleared)

inline void average_moisture(const AveragePoints& ap, const MoisturePointValues& in,
                             MoistureIntegrals& out) {
  out = MoistureIntegrals{};
  for (int k = 1; k <= ap.P; ++k) {
    const Vec4& N = ap.N[k - 1];
    const double f = ap.F(k);
    for (int i = 1; i <= ap.P; ++i) {
      out.RQ_THG(i) += N(i) * (in.THNG(k) * f);
      out.RQ_THRG(i) += N(i) * (in.THNRG(k) * f);
      out.RQ_DTHG(i) += N(i) * (in.DTHNG(k) * f);
      out.RQ_DLTHG(i) += N(i) * (in.DLTHDG(k) * f);
      out.RQ_THPG(i) += N(i) * (in.THNPG(k) * f);
    }
  }
}

inline void average_density(const AveragePoints& ap, const Vec4& RHOG, Vec4& RQ) {
  RQ.zero();
  for (int k = 1; k <= ap.P; ++k) {
    const Vec4& N = ap.N[k - 1];
    const double f = ap.F(k);
    for (int i = 1; i <= ap.P; ++i) RQ(i) += N(i) * (RHOG(k) * f);
  }
}

// A point whose storage coefficient is 0 or NaN adds nothing.
inline void average_gravity_velocity(const AveragePoints& ap, const GravityFluxInput& in,
                                     Mat24& RQ_VTRK) {
  RQ_VTRK.zero();
  for (int k = 1; k <= ap.P; ++k) {
    const Vec4& N = ap.N[k - 1];
    const double f = ap.F(k);
    const double h = interpolate(N, in.HWQ, ap.P);
    const double F = flow_storage(in.ALP, in.BETA, in.POR, in.FRACTN, in.THG(k), in.DTHG(k),
                                  in.EPORG(k), h, in.RHOG(k));
    if (!(std::fabs(F) > 0.0)) continue;
    for (int i = 1; i <= ap.P; ++i) {
      const double c = ((N(i) * in.AKRHPG(k)) * f) / F;
      RQ_VTRK(1, i) -= c * in.AKHCE(1);
      RQ_VTRK(2, i) -= c * in.AKHCE(2);
    }
  }
}

inline void average_conductivity(const AveragePoints& ap, const Vec4& RHOG, const Vec4& AMUMIG,
                                 const Vec2& AKHCE, Mat24& RQ) {
  RQ.zero();
  for (int k = 1; k <= ap.P; ++k) {
    const Vec4& N = ap.N[k - 1];
    const double f = ap.F(k);
    const double akhck[2] = {AKHCE(1) * f, AKHCE(2) * f};
    for (int c = 1; c <= 2; ++c)
      for (int i = 1; i <= ap.P; ++i)
        RQ(c, i) += (((N(i) * RHOG(k)) * RHOG(k)) * AMUMIG(k)) * akhck[c - 1];
  }
}

inline void average_ratios(const AveragePoints& ap, const Vec4& RHOG, const Vec4& AMUMG,
                           Vec4& RQRHO, Vec4& RQAMUM) {
  RQRHO.zero();
  RQAMUM.zero();
  for (int k = 1; k <= ap.P; ++k) {
    const Vec4& N = ap.N[k - 1];
    const double f = ap.F(k);
    for (int i = 1; i <= ap.P; ++i) {
      RQRHO(i) += N(i) * (RHOG(k) * f);
      RQAMUM(i) += N(i) * (AMUMG(k) * f);
    }
  }
}

}  // namespace qwm
