#include "quadrature/projection_q4.hpp"

#include <cmath>

#include "quadrature/point_coefficients.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/shape.hpp"

namespace qwm {

namespace {

// Point loop of the nodal averaging: shape functions and point factor of each
// point under the flow rule; add(k, N, f) adds the member's terms.
template <class Add>
void nodal_average_points(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, Add add) {
  const RuleBasis& b = rule_basis(opt.IQUARF);
  for (int k = 1; k <= 4; ++k) {
    const Vec4& N = b.N[k - 1];
    const Vec4& DNSS = b.DNSS[k - 1];
    const Vec4& DNTT = b.DNTT[k - 1];
    double xs = 0.0, zs = 0.0, xt = 0.0, zt = 0.0;
    for (int l = 1; l <= 4; ++l) {
      xs += DNSS(l) * XQ(l);
      zs += DNSS(l) * ZQ(l);
      xt += DNTT(l) * XQ(l);
      zt += DNTT(l) * ZQ(l);
    }
    const double detj = xs * zt - zs * xt;
    const double f = point_factor(detj, opt.CYLIND, N, XQ);
    add(k, N, f);
  }
}

}  // namespace

void Q4D(const QuadOptions& opt, const FluxProjectionInput& in, FluxProjection& out) {
  out.QB.zero();
  out.QRX.zero();
  out.QRZ.zero();
  const RuleBasis& b = rule_basis(opt.IQUAD);
  for (int k = 1; k <= 4; ++k) {
    const Vec4& N = b.N[k - 1];
    const Vec4& DNSS = b.DNSS[k - 1];
    const Vec4& DNTT = b.DNTT[k - 1];
    double xs = 0.0, xt = 0.0, zs = 0.0, zt = 0.0;
    for (int i = 1; i <= 4; ++i) {
      xs += in.XQ(i) * DNSS(i);
      xt += in.XQ(i) * DNTT(i);
      zs += in.ZQ(i) * DNSS(i);
      zt += in.ZQ(i) * DNTT(i);
    }
    double p11 = zt, p12 = -zs, p21 = -xt, p22 = xs;
    const double detj = p11 * p22 - p12 * p21;
    const double r = 1.0 / detj;
    p11 *= r;
    p12 *= r;
    p21 *= r;
    p22 *= r;
    Vec4 DNX, DNZ;
    for (int j = 1; j <= 4; ++j) {
      DNX(j) = p11 * DNSS(j) + p12 * DNTT(j);
      DNZ(j) = p21 * DNSS(j) + p22 * DNTT(j);
    }
    const double f = point_factor(detj, opt.CYLIND, N, in.XQ);
    const double kxx = in.AKXQ(k), kzz = in.AKZQ(k), kxz = in.AKXZQ(k);
    for (int i = 1; i <= 4; ++i) {
      for (int j = 1; j <= 4; ++j) {
        out.QB(i, j) += (N(i) * N(j)) * f;
        out.QRX(i) -= ((N(i) * in.RQ(j)) * (kxx * DNX(j) + kxz * DNZ(j))) * f;
        out.QRZ(i) -= ((N(i) * in.RQ(j)) * (kxz * DNX(j) + kzz * DNZ(j))) * f;
      }
    }
  }
}

void Q4ND(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, Mat4& QA) {
  QA.zero();
  nodal_average_points(opt, XQ, ZQ, [&](int, const Vec4& N, double f) {
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) QA(i, j) += (N(i) * N(j)) * f;
  });
  row_sum_lump(QA);
}

void Q4ND2(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const MoisturePointValues& in,
           MoistureIntegrals& out) {
  out = MoistureIntegrals{};
  nodal_average_points(opt, XQ, ZQ, [&](int k, const Vec4& N, double f) {
    for (int i = 1; i <= 4; ++i) {
      out.RQ_THG(i) += N(i) * (in.THNG(k) * f);
      out.RQ_THRG(i) += N(i) * (in.THNRG(k) * f);
      out.RQ_DTHG(i) += N(i) * (in.DTHNG(k) * f);
      out.RQ_DLTHG(i) += N(i) * (in.DLTHDG(k) * f);
      out.RQ_THPG(i) += N(i) * (in.THNPG(k) * f);
    }
  });
}

void Q4ND4(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const Vec4& RHOG, Vec4& RQ) {
  RQ.zero();
  nodal_average_points(opt, XQ, ZQ, [&](int k, const Vec4& N, double f) {
    for (int i = 1; i <= 4; ++i) RQ(i) += N(i) * (RHOG(k) * f);
  });
}

void Q4ND6(const QuadOptions& opt, const GravityFluxInput& in, Mat24& RQ_VTRK) {
  RQ_VTRK.zero();
  nodal_average_points(opt, in.XQ, in.ZQ, [&](int k, const Vec4& N, double f) {
    const double h = interpolate(N, in.HWQ);
    const double th = in.THG(k), dth = in.DTHG(k);
    const double F =
        flow_storage(in.ALP, in.BETA, in.POR, in.FRACTN, th, dth, in.EPORG(k), h, in.RHOG(k));
    if (!(std::fabs(F) > 0.0)) return;
    for (int i = 1; i <= 4; ++i) {
      const double c = ((N(i) * in.AKRHPG(k)) * f) / F;
      RQ_VTRK(1, i) -= c * in.AKHCE(1);
      RQ_VTRK(2, i) -= c * in.AKHCE(2);
    }
  });
}

void Q4ND7(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const Vec4& RHOG,
           const Vec4& AMUMIG, const Vec2& AKHCE, Mat24& RQ) {
  RQ.zero();
  nodal_average_points(opt, XQ, ZQ, [&](int k, const Vec4& N, double f) {
    const double akhck[2] = {AKHCE(1) * f, AKHCE(2) * f};
    for (int c = 1; c <= 2; ++c)
      for (int i = 1; i <= 4; ++i)
        RQ(c, i) += (((N(i) * RHOG(k)) * RHOG(k)) * AMUMIG(k)) * akhck[c - 1];
  });
}

void Q4ND8(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const Vec4& RHOG,
           const Vec4& AMUMG, Vec4& RQRHO, Vec4& RQAMUM) {
  RQRHO.zero();
  RQAMUM.zero();
  nodal_average_points(opt, XQ, ZQ, [&](int k, const Vec4& N, double f) {
    for (int i = 1; i <= 4; ++i) {
      RQRHO(i) += N(i) * (RHOG(k) * f);
      RQAMUM(i) += N(i) * (AMUMG(k) * f);
    }
  });
}

}  // namespace qwm
