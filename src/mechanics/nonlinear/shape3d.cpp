// Solid elements of the nonlinear library: shape functions with upstream
// weights, element kinds, list look-up, point values and gradients.
#include <cassert>
#include <cmath>

#include "mechanics/nonlinear/nonlinear.hpp"
#include "mechanics/nonlinear/points.hpp"
#include "quadrature/shape.hpp"

namespace qwm {

using namespace nonlinear;

namespace nonlinear {

// Evaluates shape functions, global derivatives, Jacobians and upstream weights of tetrahedra,
// prisms and hexahedra, and forms point values and displacement gradients from them. The node
// count picks the formulas: 8 is a hexahedron, 6 a prism, and the shape routines take anything
// else as a tetrahedron. SHAPE3D gets its values from solid_shape_values, then builds the
// derivatives and, on request, the weights. GETEL_GRDXU3D reaches it point by point through
// solid_point_functions, while GSPN3D needs values only and skips the geometry. Two small helpers
// classify an element from its node list and search an integer list.
void solid_shape_values(int NNODE, const SolidPoint& x, Vec8& N) {
  if (NNODE == 8) {
    for (int i = 1; i <= 8; ++i)
      N(i) =
          ((0.125 * (1.0 + kS[i - 1] * x.s)) * (1.0 + kT[i - 1] * x.t)) * (1.0 + kU[i - 1] * x.u);
  } else if (NNODE == 6) {
    for (int i = 1; i <= 3; ++i) {
      N(i) = (0.5 * (1.0 - x.spr)) * x.al[i - 1];
      N(i + 3) = (0.5 * (1.0 + x.spr)) * x.al[i - 1];
    }
  } else {
    for (int i = 1; i <= 4; ++i) N(i) = x.vl[i - 1];
  }
}

void tetra_cofactors(const double x[4], const double y[4], const double z[4], double a[4],
                     double b[4], double c[4], double d[4]) {
  // The three rows left when row i is struck out, in ascending order; the alternating signs below
  // rely on that order.
  static constexpr int other[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
  for (int i = 0; i < 4; ++i) {
    const int j = other[i][0], k = other[i][1], l = other[i][2];
    // The signs alternate by row and by column, so a and c share one and b and d the other. For
    // nodes (0,0,0), (1,0,0), (0,1,0), (0,0,1), a[0] = 1 and the other a are 0, so the determinant
    // is 1; b[0] = -1 is then dN_1/dx.
    const double odd = std::pow(-1.0, i + 2);   // (-1)^(i+1), i counted from 1
    const double even = std::pow(-1.0, i + 1);  // (-1)^i
    a[i] = odd * sarrus(x[j], y[j], z[j], x[k], y[k], z[k], x[l], y[l], z[l]);
    b[i] = even * sarrus(1.0, y[j], z[j], 1.0, y[k], z[k], 1.0, y[l], z[l]);
    c[i] = odd * sarrus(1.0, x[j], z[j], 1.0, x[k], z[k], 1.0, x[l], z[l]);
    d[i] = even * sarrus(1.0, x[j], y[j], 1.0, x[k], y[k], 1.0, x[l], y[l]);
  }
}

double solid_point_functions(ArrayView<const double, 2> XYZQ, int NNODE, const SolidPoint& x,
                             Vec8& N, ArrayView<double, 2> DXYZ) {
  static const Vec12 no_upstream{};
  Vec8 W;
  double DJAC = 0.0;
  // With IWGT = 0 SHAPE3D returns before it writes W or reads the edge coefficients, so both are
  // mere placeholders here.
  SHAPE3D(XYZQ, x.s, x.t, x.u, x.spr, x.al[0], x.al[1], x.al[2], x.vl[0], x.vl[1], x.vl[2], x.vl[3],
          NNODE, 0, 0, N, DXYZ, W, DJAC, no_upstream);
  if (NNODE == 8) return DJAC;
  // DJAC is half the determinant for a prism, and three points share each of the two layers. A
  // right prism of base area 1/2 and height 2 has determinant 1, DJAC = 1/2 and point weight 1/6;
  // the six weights add up to its volume, 1.
  if (NNODE == 6) return DJAC / 3.0;
  return 0.25 * DJAC;
}

}  // namespace nonlinear

namespace {

// J^-1(k, r) = cofactor of J(r, k) / det; DXYZ(k, i) from the local
// derivatives.  J is (local direction r, global coordinate k).
void global_derivatives(const double J[3][3], double det, int n, const double* dS, const double* dT,
                        const double* dU, ArrayView<double, 2> DXYZ) {
  // C[r][k] already carries the cofactor's sign, so the inverse below only transposes and divides.
  // With J = diag(1, 2, 3), det = 6, C[1][1] = 3 and inv[1][1] = 1/2.
  double C[3][3];
  C[0][0] = J[1][1] * J[2][2] - J[1][2] * J[2][1];
  C[0][1] = J[1][2] * J[2][0] - J[1][0] * J[2][2];
  C[0][2] = J[1][0] * J[2][1] - J[1][1] * J[2][0];
  C[1][0] = J[0][2] * J[2][1] - J[0][1] * J[2][2];
  C[1][1] = J[0][0] * J[2][2] - J[0][2] * J[2][0];
  C[1][2] = J[0][1] * J[2][0] - J[0][0] * J[2][1];
  C[2][0] = J[0][1] * J[1][2] - J[0][2] * J[1][1];
  C[2][1] = J[0][2] * J[1][0] - J[0][0] * J[1][2];
  C[2][2] = J[0][0] * J[1][1] - J[0][1] * J[1][0];
  double inv[3][3];  // inv[k][r]
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < 3; ++r) inv[k][r] = C[r][k] / det;
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= 3; ++k)
      DXYZ(k, i) =
          inv[k - 1][0] * dS[i - 1] + inv[k - 1][1] * dT[i - 1] + inv[k - 1][2] * dU[i - 1];
}

}  // namespace

// Only the local coordinates of the element's own kind matter: SS, TT, UU for 8 nodes, SPR and AL
// for 6, VL for a tetrahedron. N, DXYZ and DJAC are set on each call; W is left untouched when
// IWGT is 0.
void SHAPE3D(ArrayView<const double, 2> XYZQ, double SS, double TT, double UU, double SPR,
             double AL1, double AL2, double AL3, double VL1, double VL2, double VL3, double VL4,
             int NNODE, int IWGT, int IUPW, Vec8& N, ArrayView<double, 2> DXYZ, Vec8& W,
             double& DJAC, const Vec12& AFEDGE) {
  assert(XYZQ.extent(1) >= 3 && DXYZ.extent(1) >= 3);
  assert(NNODE <= kElementCapacity);  // any other count is a tetrahedron
  SolidPoint x;
  x.s = SS;
  x.t = TT;
  x.u = UU;
  x.spr = SPR;
  x.al[0] = AL1;
  x.al[1] = AL2;
  x.al[2] = AL3;
  x.vl[0] = VL1;
  x.vl[1] = VL2;
  x.vl[2] = VL3;
  x.vl[3] = VL4;
  solid_shape_values(NNODE, x, N);

  if (NNODE == 8 || NNODE == 6) {
    double dS[8], dT[8], dU[8];
    double J[3][3];
    if (NNODE == 8) {
      for (int i = 0; i < 8; ++i) {
        const double fs = 1.0 + kS[i] * SS, ft = 1.0 + kT[i] * TT, fu = 1.0 + kU[i] * UU;
        dS[i] = ((0.125 * kS[i]) * ft) * fu;
        dT[i] = ((0.125 * kT[i]) * fs) * fu;
        dU[i] = ((0.125 * kU[i]) * fs) * ft;
      }
      for (int k = 1; k <= 3; ++k) {
        double js = 0.0, jt = 0.0, ju = 0.0;
        for (int i = 1; i <= 8; ++i) {
          js += dS[i - 1] * XYZQ(k, i);
          jt += dT[i - 1] * XYZQ(k, i);
          ju += dU[i - 1] * XYZQ(k, i);
        }
        J[0][k - 1] = js;
        J[1][k - 1] = jt;
        J[2][k - 1] = ju;
      }
      const double det = J[0][0] * (J[1][1] * J[2][2] - J[1][2] * J[2][1]) +
                         J[0][1] * (J[1][2] * J[2][0] - J[1][0] * J[2][2]) +
                         J[0][2] * (J[1][0] * J[2][1] - J[1][1] * J[2][0]);
      assert(det != 0.0);
      global_derivatives(J, det, 8, dS, dT, dU, DXYZ);
      // The hexahedron keeps the determinant's sign, whereas the prism and the tetrahedron return
      // a magnitude.
      DJAC = det;
    } else {
      // The prism's local directions are SPR, AL1 and AL2. AL3 stands for 1 - AL1 - AL2, which is
      // why nodes 3 and 6 get -g and -f in both area directions.
      const double g = 0.5 * (1.0 - SPR), f = 0.5 * (1.0 + SPR);
      const double ds[6] = {-0.5 * AL1, -0.5 * AL2, -0.5 * AL3, 0.5 * AL1, 0.5 * AL2, 0.5 * AL3};
      const double dt[6] = {g, 0.0, -g, f, 0.0, -f};
      const double du[6] = {0.0, g, -g, 0.0, f, -f};
      for (int i = 0; i < 6; ++i) {
        dS[i] = ds[i];
        dT[i] = dt[i];
        dU[i] = du[i];
      }
      for (int k = 1; k <= 3; ++k) {
        const double c1 = XYZQ(k, 1), c2 = XYZQ(k, 2), c3 = XYZQ(k, 3), c4 = XYZQ(k, 4),
                     c5 = XYZQ(k, 5), c6 = XYZQ(k, 6);
        // The same sums as dS, dT, dU times the coordinates, with AL3 eliminated. They agree with
        // ds above only if the three area coordinates add up to 1.
        J[0][k - 1] = 0.5 * ((c6 - c3) + AL1 * (c3 + c4 - c1 - c6) + AL2 * (c3 + c5 - c2 - c6));
        J[1][k - 1] = 0.5 * ((c1 + c4 - c3 - c6) + SPR * (c3 + c4 - c1 - c6));
        J[2][k - 1] = 0.5 * ((c2 + c5 - c3 - c6) + SPR * (c3 + c5 - c2 - c6));
      }
      const double det =
          sarrus(J[0][0], J[0][1], J[0][2], J[1][0], J[1][1], J[1][2], J[2][0], J[2][1], J[2][2]);
      assert(det != 0.0);
      global_derivatives(J, det, 6, dS, dT, dU, DXYZ);
      // The factor 0.5 is the area of the reference triangle in (AL1, AL2). The magnitude is taken
      // for the weight alone; the derivatives were divided by the signed determinant, so they hold
      // for either node orientation.
      DJAC = std::fabs(det) * 0.5;
    }
  } else {
    double x4[4], y4[4], z4[4], a[4], b[4], c[4], d[4];
    for (int i = 0; i < 4; ++i) {
      x4[i] = XYZQ(1, i + 1);
      y4[i] = XYZQ(2, i + 1);
      z4[i] = XYZQ(3, i + 1);
    }
    // The derivatives of the linear tetrahedron are constant, so the VL coordinates affect only N
    // and W.
    tetra_cofactors(x4, y4, z4, a, b, c, d);
    double det = 0.0;
    for (int i = 0; i < 4; ++i) det += a[i];
    assert(det != 0.0);
    for (int i = 1; i <= 4; ++i) {
      DXYZ(1, i) = b[i - 1] / det;
      DXYZ(2, i) = c[i - 1] / det;
      DXYZ(3, i) = d[i - 1] / det;
    }
    DJAC = std::fabs(det) / 6.0;
  }

  if (IWGT == 0) return;
  if (IUPW == 0) {
    for (int i = 1; i <= NNODE; ++i) W(i) = N(i);
    return;
  }
  const auto Fm = [](double a, double v) { return upstream_minus(a, v); };
  const auto Fp = [](double a, double v) { return upstream_plus(a, v); };
  const Vec12& e = AFEDGE;
  // Coefficients 1 to 4 belong to the edges along S, 5 to 8 to those along T and 9 to 12 to those
  // along U. The two end nodes of an edge share its coefficient, one through Fm and the other
  // through Fp: e(1) serves nodes 1 and 2.
  if (NNODE == 8) {
    W(1) = Fm(e(1), SS) * Fm(e(5), TT) * Fm(e(9), UU);
    W(2) = Fp(e(1), SS) * Fm(e(6), TT) * Fm(e(10), UU);
    W(3) = Fp(e(2), SS) * Fp(e(6), TT) * Fm(e(11), UU);
    W(4) = Fm(e(2), SS) * Fp(e(5), TT) * Fm(e(12), UU);
    W(5) = Fm(e(3), SS) * Fm(e(7), TT) * Fp(e(9), UU);
    W(6) = Fp(e(3), SS) * Fm(e(8), TT) * Fp(e(10), UU);
    W(7) = Fp(e(4), SS) * Fp(e(8), TT) * Fp(e(11), UU);
    W(8) = Fm(e(4), SS) * Fp(e(7), TT) * Fp(e(12), UU);
  } else if (NNODE == 6) {
    // Coefficients 1 to 3 act on the lower triangle, 5 to 7 on the upper and 9 to 11 on the
    // vertical edges; 4, 8 and 12 are not read. An edge term enters its two nodes with opposite
    // signs, so P1 + P2 + P3 stays AL1 + AL2 + AL3. With AL = 1/3 and only e(1) = 1, P is (0, 2/3,
    // 1/3).
    const double P1 = AL1 + 3.0 * AL1 * (-e(1) * AL2 - e(3) * AL3);
    const double P2 = AL2 + 3.0 * AL2 * (e(1) * AL1 - e(2) * AL3);
    const double P3 = AL3 + 3.0 * AL3 * (e(3) * AL1 + e(2) * AL2);
    const double Q1 = AL1 + 3.0 * AL1 * (-e(5) * AL2 - e(7) * AL3);
    const double Q2 = AL2 + 3.0 * AL2 * (e(5) * AL1 - e(6) * AL3);
    const double Q3 = AL3 + 3.0 * AL3 * (e(7) * AL1 + e(6) * AL2);
    W(1) = P1 * Fm(e(9), SPR);
    W(2) = P2 * Fm(e(10), SPR);
    W(3) = P3 * Fm(e(11), SPR);
    W(4) = Q1 * Fp(e(9), SPR);
    W(5) = Q2 * Fp(e(10), SPR);
    W(6) = Q3 * Fp(e(11), SPR);
  } else {
    // Six edges use coefficients 1, 2, 3, 5, 6 and 7. The terms cancel in pairs, so the weights
    // still add up to the sum of the VL. At the centroid with only e(1) = 1, W(1) = 0.0625 and
    // W(2) = 0.4375.
    W(1) = VL1 + 3.0 * VL1 * (-e(1) * VL2 - e(2) * VL3 - e(3) * VL4);
    W(2) = VL2 + 3.0 * VL2 * (e(1) * VL1 - e(5) * VL3 - e(6) * VL4);
    W(3) = VL3 + 3.0 * VL3 * (e(2) * VL1 + e(5) * VL2 - e(7) * VL4);
    W(4) = VL4 + 3.0 * VL4 * (e(3) * VL1 + e(6) * VL2 + e(7) * VL3);
  }
}

// Zeros in the node list mark the smaller kinds. NODE5 is tested first, so NODE7 is ignored for a
// tetrahedron; NODE5 = 9 with NODE7 = 0 gives 6 nodes, 5 faces and type 2.
void ELENOD3D(int NODE5, int NODE7, int& NNODE, int& NFACE, int& KELTYP) {
  int n, f, k;
  if (NODE5 == 0) {
    n = 4, f = 4, k = 3;
  } else if (NODE7 == 0) {
    n = 6, f = 5, k = 2;
  } else {
    n = 8, f = 6, k = 1;
  }
  // In this order: a caller passing one variable for NFACE and KELTYP
  // receives the type code.
  NNODE = n;
  NFACE = f;
  KELTYP = k;
}

// Linear scan of the first NNB entries. IPOS is the 1-based place of the first match, even if NVAL
// occurs again, and 0 if it is absent or NNB is 0.
void FND(int MAXNB, int NVAL, ArrayView<const int, 1> NB, int NNB, int& IPOS) {
  assert(NNB <= MAXNB && MAXNB <= NB.extent(1));
  (void)MAXNB;
  IPOS = 0;
  for (int i = 1; i <= NNB; ++i)
    if (NB(i) == NVAL) {
      IPOS = i;
      return;
    }
}

void GSPN3D(int NNODE, int IQUARG, ArrayView<double, 2> QN) {
  for (int k = 1; k <= NNODE; ++k)
    for (int ip = 1; ip <= NNODE; ++ip) QN(ip, k) = 0.0;
  // Without this return an unsupported count would be evaluated as a tetrahedron; instead QN stays
  // zero.
  if (NNODE != 4 && NNODE != 6 && NNODE != 8) return;
  // Codes other than 12 and 22 mean the nodal rule here, the opposite default to GSPN: code 0
  // gives nodal points for solids and Gauss points for plane elements.
  const bool gauss = solid_gauss(IQUARG);
  for (int ip = 1; ip <= NNODE; ++ip) {
    Vec8 N;
    solid_shape_values(NNODE, solid_point(gauss, NNODE, ip), N);
    for (int k = 1; k <= NNODE; ++k) QN(ip, k) = N(k);
  }
}

void GETEL_GRDXU3D(int NNODE, ArrayView<const double, 2> QXZ, int code,
                   ArrayView<const double, 2> DSPMT, ArrayView<double, 3> GRDXU) {
  assert(NNODE == 4 || NNODE == 6 || NNODE == 8);
  const int n = static_cast<int>(GRDXU.extent(1));
  assert(n == 3);
  for (int l = 1; l <= NNODE; ++l) GRDXU.block(l).fill(0.0);
  const bool gauss = solid_gauss(code);
  std::array<double, 3 * kElementCapacity> store{};
  ArrayView<double, 2> DNXZ(store.data(), 3, kElementCapacity);
  for (int l = 1; l <= NNODE; ++l) {
    Vec8 N;
    // Overwrites columns 1 to NNODE of DNXZ, so one buffer serves all points. The returned weight
    // is not needed for a gradient.
    solid_point_functions(QXZ, NNODE, solid_point(gauss, NNODE, l), N, DNXZ);
    ArrayView<double, 2> G = GRDXU.block(l);
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; ++k) {
        double s = 0.0;
        for (int m = 1; m <= NNODE; ++m) s += DSPMT(j, m) * DNXZ(k, m);
        G(j, k) = s;
      }
  }
}

}  // namespace qwm
