/*
 * Integrates upstream advection over a quadrilateral with weights that are products of one cubic
 * along s and one along t. At each of the nine Gauss points Q4VH has WBASE supply shape functions
 * and weights, then turns the local derivatives into x and z derivatives through the inverse
 * Jacobian. The bilinear functions carry geometry, velocity and unknown, while the cubic ones
 * weight the rows.
 */
#include "quadrature/advection_q4.hpp"

#include "quadrature/point_rules.hpp"
#include "quadrature/shape.hpp"

namespace qwm {

namespace {

// Cubic factor of a side's node at x = -1 (Cm) and at x = +1 (Cp).
inline double Cm(double a, double x) {
  // Whatever a is, Cm is 1 at x = -1 and 0 at x = +1, and Cp the reverse; a acts in between. At x
  // = 0 they are (2 - 3a)/4 and (2 + 3a)/4, so a = 0.5 gives 0.125 and 0.875.
  return 0.25 * ((((2.0 - 3.0 * a) + (15.0 * a - 12.0) * x) + (3.0 * a) * (x * x)) +
                 (10.0 - 15.0 * a) * ((x * x) * x));
}
// Term-by-term derivative of Cm, as dCp is of Cp: a changed coefficient has to be changed in both.
inline double dCm(double a, double x) {
  return 0.25 * (((15.0 * a - 12.0) + (6.0 * a) * x) + (30.0 - 45.0 * a) * (x * x));
}
inline double Cp(double a, double x) {
  return 0.25 * ((((2.0 + 3.0 * a) + (12.0 + 15.0 * a) * x) - (3.0 * a) * (x * x)) -
                 (10.0 + 15.0 * a) * ((x * x) * x));
}
inline double dCp(double a, double x) {
  return 0.25 * (((12.0 + 15.0 * a) - (6.0 * a) * x) - (30.0 + 45.0 * a) * (x * x));
}

// Products of the node table: node i takes the side along s (1 for nodes 1, 2;
// 3 for nodes 3, 4) and the side along t (4 for nodes 1, 4; 2 for nodes 2, 3).
void cubic_products(double a1, double a2, double a3, double a4, double s, double t, Vec4& W,
                    Vec4& DWSS, Vec4& DWTT) {
  const double sf[4] = {Cm(a1, s), Cp(a1, s), Cp(a3, s), Cm(a3, s)};
  const double tf[4] = {Cm(a4, t), Cm(a2, t), Cp(a2, t), Cp(a4, t)};
  const double dsf[4] = {dCm(a1, s), dCp(a1, s), dCp(a3, s), dCm(a3, s)};
  const double dtf[4] = {dCm(a4, t), dCm(a2, t), dCp(a2, t), dCp(a4, t)};
  for (int i = 0; i < 4; ++i) {
    W.v[i] = sf[i] * tf[i];
    DWSS.v[i] = dsf[i] * tf[i];
    DWTT.v[i] = sf[i] * dtf[i];
  }
}

}  // namespace

void WBASE(int IWET, const SideWeights& wsd, CubicWeights& out, double SS, double TT) {
  BASE(out.N, out.DNSS, out.DNTT, SS, TT);
  // Needed for every IWET, because W is copied from OW when IWET is 0.
  cubic_products(0.0, 0.0, 0.0, 0.0, SS, TT, out.OW, out.DOWSS, out.DOWTT);
  if (IWET != 0) {
    cubic_products(wsd(1), wsd(2), wsd(3), wsd(4), SS, TT, out.W, out.DWSS, out.DWTT);
  } else {
    out.W = out.OW;
    out.DWSS = out.DOWSS;
    out.DWTT = out.DOWTT;
  }
}

void Q4VH(const QuadOptions& opt, const SideWeights& wsd, const Vec4& XQ, const Vec4& ZQ,
          const Vec4& VXQ, const Vec4& VZQ, Mat4& QV) {
  static constexpr double ST[3] = {-kGauss3Abscissa, 0.0, kGauss3Abscissa};
  static constexpr double CG[3] = {kGauss3Outer, kGauss3Middle, kGauss3Outer};
  QV.zero();
  CubicWeights b;
  for (int k = 0; k < 3; ++k) {
    for (int l = 0; l < 3; ++l) {
      const double w = CG[k] * CG[l];
      WBASE(opt.IWET, wsd, b, ST[k], ST[l]);
      double xs = 0.0, xt = 0.0, zs = 0.0, zt = 0.0;
      for (int i = 1; i <= 4; ++i) {
        xs += XQ(i) * b.DNSS(i);
        xt += XQ(i) * b.DNTT(i);
        zs += ZQ(i) * b.DNSS(i);
        zt += ZQ(i) * b.DNTT(i);
      }
      // Inverse Jacobian before its division by detj, which must not be zero. An upright rectangle
      // 4 wide and 2 high has xs = 2, zt = 1 and detj = 2, so DNX is DNSS / 2.
      double p11 = zt, p12 = -zs, p21 = -xt, p22 = xs;
      const double detj = p11 * p22 - p12 * p21;
      const double r = 1.0 / detj;
      p11 *= r;
      p12 *= r;
      p21 *= r;
      p22 *= r;
      Vec4 DNX, DNZ;
      for (int j = 1; j <= 4; ++j) {
        DNX(j) = p11 * b.DNSS(j) + p12 * b.DNTT(j);
        DNZ(j) = p21 * b.DNSS(j) + p22 * b.DNTT(j);
      }
      const double fac = point_factor(detj, opt.CYLIND, b.N, XQ);
      double vx = interpolate(b.N, VXQ);
      double vz = interpolate(b.N, VZQ);
      vx = (vx * fac) * w;
      vz = (vz * fac) * w;
      for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
          QV(i, j) = (QV(i, j) + vx * (b.W(i) * DNX(j))) + vz * (b.W(i) * DNZ(j));
    }
  }
}

}  // namespace qwm
