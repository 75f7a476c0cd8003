// Element areas and volumes, profile interpolation and scalar transforms of
// the nonlinear library.
#include <cassert>
#include <cmath>

#include "mechanics/nonlinear/nonlinear.hpp"
#include "mechanics/nonlinear/points.hpp"
#include "mechanics/profiles.hpp"

namespace qwm {

using namespace nonlinear;

void AREA_4D(const Vec4& ZQ, const Vec4& XQ, const Vec4& DNTT, const Vec4& DNSS, double& area) {
  // Adjugate of the Jacobian at the point of the derivatives.
  double P11 = 0.0, P12 = 0.0, P21 = 0.0, P22 = 0.0;
  for (int i = 1; i <= 4; ++i) {
    P11 += ZQ(i) * DNTT(i);
    P12 -= ZQ(i) * DNSS(i);
    P21 -= XQ(i) * DNTT(i);
    P22 += XQ(i) * DNSS(i);
  }
  // With derivatives at the centre, the determinant there times 4, the area of the reference
  // square, is the area. Corners at -1 and 1 give P11 = P22 = 1, P12 = P21 = 0 and area 4. The
  // absolute value makes the node direction irrelevant.
  area = 4.0 * std::fabs(P11 * P22 - P12 * P21);
}

namespace {
// Arguments arrive z first, but triangle_derivatives takes x first; the fourth entries are
// ignored.
TriangleDerivatives triangle_of(const Vec4& ZQ, const Vec4& XQ) {
  const double x[3] = {XQ(1), XQ(2), XQ(3)};
  const double z[3] = {ZQ(1), ZQ(2), ZQ(3)};
  return triangle_derivatives(x, z);
}
}  // namespace

void AREA_3D(const Vec4& ZQ, const Vec4& XQ, double& area) { area = 0.5 * triangle_of(ZQ, XQ).D; }

// Only the first three entries of B and C are written; the fourth keeps the caller's value.
void CORTRFRM_3D(const Vec4& ZQ, const Vec4& XQ, Vec4& B, Vec4& C, double& area) {
  const TriangleDerivatives d = triangle_of(ZQ, XQ);
  area = 0.5 * d.D;
  for (int i = 1; i <= 3; ++i) {
    B(i) = d.B[i - 1];
    C(i) = d.C[i - 1];
  }
}

void VOL_3D(int NNODE, const std::array<int, 8>& nodes, ArrayView<const double, 2> XYZ, Vec4& XQ,
            Vec4& YQ, Vec4& ZQ, double& volume) {
  // Tetrahedra by element node positions (node i + 3 of a prism over node
  // i; nodes 5..8 of a hexahedron over 1..4).
  static constexpr int tet4[1][4] = {{1, 2, 3, 4}};
  // Each row is one tetrahedron; the rows together fill the solid without overlap, so their
  // volumes can simply be added.
  static constexpr int tet6[3][4] = {{4, 1, 2, 3}, {5, 4, 2, 3}, {6, 4, 5, 3}};
  static constexpr int tet8[6][4] = {{5, 1, 2, 4}, {6, 5, 2, 4}, {8, 5, 6, 4},
                                     {7, 2, 3, 4}, {8, 6, 7, 4}, {6, 7, 4, 2}};
  assert(NNODE == 4 || NNODE == 6 || NNODE == 8);
  // With assertions disabled, a count other than 8 or 6 is handled as a single tetrahedron.
  const int(*tets)[4] = NNODE == 8 ? tet8 : NNODE == 6 ? tet6 : tet4;
  const int count = NNODE == 8 ? 6 : NNODE == 6 ? 3 : 1;
  volume = 0.0;
  for (int t = 0; t < count; ++t) {
    double x[4], y[4], z[4];
    for (int j = 1; j <= 4; ++j) {
      // Two lookups: the table gives a 1-based position in the element, and nodes turns that into
      // a global node number.
      const int JV = nodes[tets[t][j - 1] - 1];
      XQ(j) = XYZ(JV, 1);
      YQ(j) = XYZ(JV, 2);
      ZQ(j) = XYZ(JV, 3);
      x[j - 1] = XQ(j);
      y[j - 1] = YQ(j);
      z[j - 1] = ZQ(j);
    }
    double a[4], b[4], c[4], d[4];
    tetra_cofactors(x, y, z, a, b, c, d);
    const double D = a[0] + a[1] + a[2] + a[3];
    // D is six times the signed volume. Taking the absolute value per tetrahedron keeps oppositely
    // oriented ones from cancelling.
    volume += std::fabs(D) / 6.0;
  }
}

void INTERPG(ArrayView<const double, 2> RF, ArrayView<const double, 2> TRF,
             ArrayView<double, 1> FALL, double time, int MXPR, int MXDP, int NPR, int NDP) {
  // MXPR and MXDP serve only this check; the interpolation uses the views and the counts in use.
  assert(RF.extent(1) == MXDP && RF.extent(2) == MXPR && TRF.extent(1) == MXDP &&
         TRF.extent(2) == MXPR && NPR <= MXPR && NDP <= MXDP);
  (void)MXPR, (void)MXDP;
  interpolate_profiles(RF, TRF, FALL, time, NPR, NDP);
}

namespace {
constexpr double kPi = 3.141592653589793;
}

// H reduces to pi / 2, so u * u equals v = pi * x + 1 and the result is v - 0.9 - 0.1 / v. At x =
// 0 this is 1 - 0.9 - 0.1 = 0. x must stay above -1 / pi, or the root or the division fails.
double FUNC(double x) {
  const double H = (kPi * 3.0 * 0.5) / 3.0;
  const double r = std::sqrt(2.0 * x / H + 1.0 / (H * H));
  const double u = H * r;
  return -0.9 + 1.0 * (u * u) + (-0.1) / (u * u);
}

// Here v = 3 * pi * x / (n - 1) + 1, and 1 / v takes the place v has in FUNC. n = 1 would divide
// by zero; x = 0 again gives 0.
double FUNC1(int n, double x) {
  assert(n != 1);
  const double H = ((kPi * 3.0 * 0.5) / static_cast<double>(static_cast<float>(n - 1))) * x / 3.0;
  const double v = 2.0 * H * 3.0 + 1.0;
  return -0.9 + 1.0 / v + (-0.1) * v;
}

}  // namespace qwm
