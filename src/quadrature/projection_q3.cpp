/*
 * Integrates over a three-node triangle with three points and gathers the results per node. Q3D
 * loops over the points of the IQUAD rule itself, because it needs the gradient of the nodal
 * unknown. The averaging routines follow IQUARF and need no derivatives: Q3ND sums its matrix in a
 * local point loop, while the others fill an AveragePoints and pass it to the matching average
 * function.
 */
#include "quadrature/projection_q3.hpp"

#include <cmath>

#include "quadrature/average_points.hpp"

#include "quadrature/point_coefficients.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/shape_q3.hpp"

namespace qwm {

namespace {

// Counts the quadrature points as well as the nodes, so the loops over p and over i, j share it.
constexpr int kNodes = 3;

// Point loop of the nodal averaging under the flow rule: area coordinates and
// point factor of each point; add(p, N, C) adds the member's terms.  No
// derivatives are formed.
template <class Add>
void nodal_average_points(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, Add add) {
  // The area is the same for every point, so it is formed once; only the radius in an axisymmetric
  // section varies from point to point.
  const double A = 0.5 * triangle_twice_area(XQ, ZQ);
  Vec4 N;
  for (int p = 1; p <= kNodes; ++p) {
    triangle_point(opt.IQUARF, p, N);
    add(p, N, triangle_point_factor(A, kTriWeight, opt.CYLIND, N, XQ));
  }
}

}  // namespace

void Q3D(const QuadOptions& opt, const FluxProjectionInput& in, FluxProjection& out, bool matrix) {
  out.QB.zero();
  out.QRX.zero();
  out.QRZ.zero();
  TriangleGeometry g;
  // The derivatives of linear shape functions are constant over a triangle, so one evaluation
  // before the loop serves all three points.
  triangle_geometry(in.XQ, in.ZQ, g);
  Vec4 N;
  for (int p = 1; p <= kNodes; ++p) {
    triangle_point(opt.IQUAD, p, N);
    const double C = triangle_point_factor(g.A, kTriWeight, opt.CYLIND, N, in.XQ);
    const double kxx = in.AKXQ(p), kzz = in.AKZQ(p), kxz = in.AKXZQ(p);
    for (int i = 1; i <= kNodes; ++i) {
      for (int j = 1; j <= kNodes; ++j) {
        if (matrix) out.QB(i, j) += (N(i) * N(j)) * C;
        // Summed over j, RQ(j) times the derivatives gives the gradient of u, so equal nodal
        // values cancel to zero up to rounding. Conductivities are indexed by point p, RQ by node
        // j.
        out.QRX(i) -= ((N(i) * in.RQ(j)) * (kxx * g.DNX(j) + kxz * g.DNZ(j))) * C;
        out.QRZ(i) -= ((N(i) * in.RQ(j)) * (kxz * g.DNX(j) + kzz * g.DNZ(j))) * C;
      }
    }
  }
}

void Q3ND(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, Mat4& QA) {
  for (int i = 1; i <= kNodes; ++i)
    for (int j = 1; j <= kNodes; ++j) QA(i, j) = 0.0;
  nodal_average_points(opt, XQ, ZQ, [&](int, const Vec4& N, double C) {
    for (int i = 1; i <= kNodes; ++i)
      for (int j = 1; j <= kNodes; ++j) QA(i, j) += (N(i) * N(j)) * C;
  });
  // Lumping comes after the last point. As the area coordinates sum to 1, diagonal entry i ends as
  // the sum of N(i) * C over the points.
  row_sum_lump(QA, kNodes);
}

void Q3ND2(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const MoisturePointValues& in,
           MoistureIntegrals& out) {
  AveragePoints ap;
  triangle_average_points(opt, XQ, ZQ, ap);
  average_moisture(ap, in, out);
}

void Q3ND4(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const Vec4& RHOG, Vec4& RQ) {
  AveragePoints ap;
  triangle_average_points(opt, XQ, ZQ, ap);
  average_density(ap, RHOG, RQ);
}

void Q3ND6(const QuadOptions& opt, const GravityFluxInput& in, Mat24& RQ_VTRK) {
  AveragePoints ap;
  triangle_average_points(opt, in.XQ, in.ZQ, ap);
  average_gravity_velocity(ap, in, RQ_VTRK);
}

void Q3ND7(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const Vec4& RHOG,
           const Vec4& AMUMIG, const Vec2& AKHCE, Mat24& RQ) {
  AveragePoints ap;
  triangle_average_points(opt, XQ, ZQ, ap);
  average_conductivity(ap, RHOG, AMUMIG, AKHCE, RQ);
}

void Q3ND8(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const Vec4& RHOG,
           const Vec4& AMUMG, Vec4& RQRHO, Vec4& RQAMUM) {
  // One set of points serves both results, so the geometry is formed once per call.
  AveragePoints ap;
  triangle_average_points(opt, XQ, ZQ, ap);
  average_ratios(ap, RHOG, AMUMG, RQRHO, RQAMUM);
}

}  // namespace qwm
