#include "quadrature/projection_q3.hpp"

#include <cmath>

#include "quadrature/point_coefficients.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/shape_q3.hpp"

namespace qwm {

namespace {

constexpr int kNodes = 3;

// Point loop of the nodal averaging under the flow rule: area coordinates and
// point factor of each point; add(p, N, C) adds the member's terms.  No
// derivatives are formed.
template <class Add>
void nodal_average_points(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, Add add) {
  const double A = 0.5 * triangle_twice_area(XQ, ZQ);
  Vec4 N;
  for (int p = 1; p <= kNodes; ++p) {
    triangle_point(opt.IQUARF, p, N);
    add(p, N, triangle_point_factor(A, kTriWeight, opt.CYLIND, N, XQ));
  }
}

}  // namespace

void Q3D(const QuadOptions& opt, const FluxProjectionInput& in, FluxProjection& out) {
  out.QB.zero();
  out.QRX.zero();
  out.QRZ.zero();
  TriangleGeometry g;
  triangle_geometry(in.XQ, in.ZQ, g);
  Vec4 N;
  for (int p = 1; p <= kNodes; ++p) {
    triangle_point(opt.IQUAD, p, N);
    const double C = triangle_point_factor(g.A, kTriWeight, opt.CYLIND, N, in.XQ);
    const double kxx = in.AKXQ(p), kzz = in.AKZQ(p), kxz = in.AKXZQ(p);
    for (int i = 1; i <= kNodes; ++i) {
      for (int j = 1; j <= kNodes; ++j) {
        out.QB(i, j) += (N(i) * N(j)) * C;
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
  row_sum_lump(QA, kNodes);
}

void Q3ND2(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const MoisturePointValues& in,
           MoistureIntegrals& out) {
  out = MoistureIntegrals{};
  nodal_average_points(opt, XQ, ZQ, [&](int p, const Vec4& N, double C) {
    for (int k = 1; k <= kNodes; ++k) {
      out.RQ_THG(k) += N(k) * (in.THNG(p) * C);
      out.RQ_THRG(k) += N(k) * (in.THNRG(p) * C);
      out.RQ_DTHG(k) += N(k) * (in.DTHNG(p) * C);
      out.RQ_DLTHG(k) += N(k) * (in.DLTHDG(p) * C);
      out.RQ_THPG(k) += N(k) * (in.THNPG(p) * C);
    }
  });
}

void Q3ND4(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const Vec4& RHOG, Vec4& RQ) {
  RQ.zero();
  nodal_average_points(opt, XQ, ZQ, [&](int p, const Vec4& N, double C) {
    for (int k = 1; k <= kNodes; ++k) RQ(k) += N(k) * (RHOG(p) * C);
  });
}

void Q3ND6(const QuadOptions& opt, const GravityFluxInput& in, Mat24& RQ_VTRK) {
  RQ_VTRK.zero();
  nodal_average_points(opt, in.XQ, in.ZQ, [&](int p, const Vec4& N, double C) {
    const double h = interpolate(N, in.HWQ, kNodes);
    const double S = flow_storage(in.ALP, in.BETA, in.POR, in.FRACTN, in.THG(p), in.DTHG(p),
                                  in.EPORG(p), h, in.RHOG(p));
    if (!(std::fabs(S) > 0.0)) return;
    for (int k = 1; k <= kNodes; ++k) {
      const double G = ((N(k) * in.AKRHPG(p)) * C) / S;
      RQ_VTRK(1, k) -= G * in.AKHCE(1);
      RQ_VTRK(2, k) -= G * in.AKHCE(2);
    }
  });
}

void Q3ND7(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const Vec4& RHOG,
           const Vec4& AMUMIG, const Vec2& AKHCE, Mat24& RQ) {
  RQ.zero();
  nodal_average_points(opt, XQ, ZQ, [&](int p, const Vec4& N, double C) {
    const double W[2] = {AKHCE(1) * C, AKHCE(2) * C};
    for (int k = 1; k <= kNodes; ++k)
      for (int l = 1; l <= 2; ++l)
        RQ(l, k) += (((N(k) * RHOG(p)) * RHOG(p)) * AMUMIG(p)) * W[l - 1];
  });
}

void Q3ND8(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const Vec4& RHOG,
           const Vec4& AMUMG, Vec4& RQRHO, Vec4& RQAMUM) {
  RQRHO.zero();
  RQAMUM.zero();
  nodal_average_points(opt, XQ, ZQ, [&](int p, const Vec4& N, double C) {
    for (int k = 1; k <= kNodes; ++k) {
      RQRHO(k) += N(k) * (RHOG(p) * C);
      RQAMUM(k) += N(k) * (AMUMG(p) * C);
    }
  });
}

}  // namespace qwm
