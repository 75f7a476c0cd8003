#pragma once
// Element library of the finite-strain geomechanics model: the material
// tangent and stress update of one point, the element integrals of
// triangles, quadrilaterals and solids (hexahedron, prism, tetrahedron),
// shape functions with upstream weights, displacement gradients, point
// values, element measures, face integrals and profile interpolation.
//
// Nothing in a run calls these (the set-up refuses the nonlinear model).
// Arrays are the caller's, seen through 1-based column-major views; the
// per-point blocks (a tangent GAT(.,.,.,.,p), a stress T0(.,.,p), a gradient
// GRDXU(.,.,k)) are blocks of those views, written in place.  Element-local
// work is fixed storage for up to 8 nodes and points; nothing allocates.
//
// Preconditions (checked by assertions, guaranteed by the callers): NDIM 2
// or 3, node counts 3..8 by kind, a non-degenerate element.
#include "core/array.hpp"
#include "quadrature/element_types.hpp"

namespace qwm {

// Most nodes and integration points of an element (the hexahedron).
inline constexpr int kElementCapacity = 8;

using Vec8 = Vec<8>;
using Vec12 = Vec<12>;
using Mat42 = Mat<4, 2>;
using Mat22 = Mat<2, 2>;

// The run-wide values the element routines read.
struct NonlinearOptions {
  int NDIM = 2;    // space dimensions, 2 or 3
  int IQUARG = 0;  // mechanics quadrature code
  int KSSG = 0;    // 1: transient mechanics (rate terms of the tangent)
  int IRTFRM = 1;  // rate form: 1 constant coefficients, 2 coefficients in B
};

// ---- point tangent ---------------------------------------------------------

// ATNSR(i, j, k, l) = AKFMTX(l, i, k, j), both NDIM^4 blocks; nothing is
// written for NDIM other than 2 or 3.
void SWITCH_AKFMTX(int NDIM, ArrayView<const double, 4> AKFMTX, ArrayView<double, 4> ATNSR);

// BFFTND = F F^T and BIVFND = its inverse (by cofactors; zero for NDIM other
// than 2 or 3).
void BFFTCP(int NDIM, ArrayView<const double, 2> FNODE, ArrayView<double, 2> BFFTND,
            ArrayView<double, 2> BIVFND);

// Material constants of one point: PG(1..6) = PROPG(m, 1..6).
struct PointMaterial {
  double DEQSDR = 0.0;
  double PG1 = 0.0, PG2 = 0.0, PG3 = 0.0, PG4 = 0.0, PG5 = 0.0, PG6 = 0.0;
};

// The full tangent AK(i, j, k, l) at a point from B, B^-1 and the stress.
void AKMT_FORM(const PointMaterial& mat, ArrayView<const double, 2> QBFT,
               ArrayView<const double, 2> QBIVFT, ArrayView<const double, 2> QT0, double DTINC,
               int IFIRST, const NonlinearOptions& opt, ArrayView<double, 4> AK);

// AKMT_FORM followed by SWITCH_AKFMTX in one pass: ATNSR(i, j, k, l) =
// AK(l, i, k, j), the same values, without the intermediate AK.
void switched_tangent(const PointMaterial& mat, ArrayView<const double, 2> QBFT,
                      ArrayView<const double, 2> QBIVFT, ArrayView<const double, 2> QT0,
                      double DTINC, int IFIRST, const NonlinearOptions& opt,
                      ArrayView<double, 4> ATNSR);

// QT0(i, j) += sum_kl AK(i, j, k, l) QGRDXU(k, l) with the material tangent
// (no stress terms) of B, B^-1.
void AKMT_GRDXU(const PointMaterial& mat, ArrayView<const double, 2> QBFT,
                ArrayView<const double, 2> QBIVFT, ArrayView<const double, 2> QGRDXU, double DTINC,
                const NonlinearOptions& opt, ArrayView<double, 2> QT0);

// One point of a plane element on 2 x 2 blocks in column order: BFFTCP of
// FP, AKMT_GRDXU with GU into T0, BFFTCP of F and switched_tangent into AT
// (2 x 2 x 2 x 2), the same operations in the same order, without the
// intermediate B forms being stored.
void plane_point_tangent(const PointMaterial& mat, const double* FP, const double* GU,
                         const double* F, double DTINC, int IFIRST, const NonlinearOptions& opt,
                         double* T0, double* AT);

// ---- shape functions -------------------------------------------------------

// Bilinear functions of the 4-node quadrilateral at (s, t); DNST(k, 1) =
// dN_k/ds, DNST(k, 2) = dN_k/dt.
void BASESHAPE(Vec4& N, Mat42& DNST, double s, double t);

// Jacobian inverse PJAB(m, u) = d xi_u / d x_m and signed determinant from
// the node coordinates QXZ(1..2, 1..4) and local derivatives GAX.
void GET_PJAB(ArrayView<const double, 2> QXZ, const Mat42& GAX, Mat22& PJAB, double& DJAC);

// Derivatives of the linear triangle's shape functions from its node
// coordinates (x, z): B(a) = dN_a/dx, C(a) = dN_a/dz with the unsigned
// doubled area D (so both change sign for clockwise nodes).
struct TriangleDerivatives {
  double B[3], C[3];
  double D;
};
TriangleDerivatives triangle_derivatives(const double x[3], const double z[3]);

// Shape functions of a hexahedron (NNODE 8), prism (6) or tetrahedron (any
// other count) at one local point, their global derivatives DXYZ(k, i), the
// measure DJAC and, for IWGT non-zero, the weighting functions W (upstream
// for IUPW non-zero, with the edge factors AFEDGE).
void SHAPE3D(ArrayView<const double, 2> XYZQ, double SS, double TT, double UU, double SPR,
             double AL1, double AL2, double AL3, double VL1, double VL2, double VL3, double VL4,
             int NNODE, int IWGT, int IUPW, Vec8& N, ArrayView<double, 2> DXYZ, Vec8& W,
             double& DJAC, const Vec12& AFEDGE);

// Kind of a solid element from its 5th and 7th node numbers: NNODE, NFACE,
// KELTYP written in that order (4, 4, 3 / 6, 5, 2 / 8, 6, 1).
void ELENOD3D(int NODE5, int NODE7, int& NNODE, int& NFACE, int& KELTYP);

// IPOS = first position of NVAL among NB(1..NNB), 0 if none.
void FND(int MAXNB, int NVAL, ArrayView<const int, 1> NB, int NNB, int& IPOS);

// ---- element integrals -----------------------------------------------------
//
// Outputs: DMG(J, L, a, b) tangent stiffness (row node J, component a;
// column node L, component b), DGRAV(J, L) = int N_J N_L, R12(J, i) internal
// force, DNDX(J, L) = int N_L dN_J/dx (likewise y, z) the coupling loads of a
// nodal scalar of node L in the equations of node J (the triangle takes
// N_J dN_J/dx, equal on the linear triangle).  Inputs: QXZ(d, k) node
// coordinates, T0(i, k, p) stresses (force component i, gradient direction
// k) and GAT(c, d, b, a, p) tangents of the integration points as
// SWITCH_AKFMTX files them: c, d the gradient directions of the row and
// column node, b the column's and a the row's component, so that
//   DMG(J, L, a, b) = sum_p w_p sum_cd dN_J/dx_c GAT(c, d, b, a, p) dN_L/dx_d
// is the derivative of R12(J, a) by the displacement b of node L.
void TQ3_GM(const NonlinearOptions& opt, ArrayView<const double, 2> QXZ,
            ArrayView<const double, 5> GAT, ArrayView<const double, 3> T0, ArrayView<double, 4> DMG,
            ArrayView<double, 2> DGRAV, ArrayView<double, 2> R12, ArrayView<double, 2> DNDX,
            ArrayView<double, 2> DNDZ);
void TQ4_GM(const NonlinearOptions& opt, ArrayView<const double, 2> QXZ,
            ArrayView<const double, 5> GAT, ArrayView<const double, 3> T0, ArrayView<double, 4> DMG,
            ArrayView<double, 2> DGRAV, ArrayView<double, 2> R12, ArrayView<double, 2> DNDX,
            ArrayView<double, 2> DNDZ);
void TQ468_GM(const NonlinearOptions& opt, int NNODE, ArrayView<const double, 2> QXZ,
              ArrayView<const double, 5> GAT, ArrayView<const double, 3> T0,
              ArrayView<double, 4> DMG, ArrayView<double, 2> DGRAV, ArrayView<double, 2> R12,
              ArrayView<double, 2> DNDX, ArrayView<double, 2> DNDY, ArrayView<double, 2> DNDZ);

// Face matrix BQ(k, l) = int f_B N_k N_l and vector RQ(k) = int f_R N_k over
// a triangular (NN 3) or quadrilateral (NN 4) face in space.
void Q34FB(const Vec4& FBQ, const Vec4& FRQ, int code, int NN, const Vec4& XQ, const Vec4& YQ,
           const Vec4& ZQ, Vec4& RQ, Mat4& BQ);

// ---- measures ----------------------------------------------------------------

void AREA_4D(const Vec4& ZQ, const Vec4& XQ, const Vec4& DNTT, const Vec4& DNSS, double& area);
void AREA_3D(const Vec4& ZQ, const Vec4& XQ, double& area);
void CORTRFRM_3D(const Vec4& ZQ, const Vec4& XQ, Vec4& B, Vec4& C, double& area);
// Volume of a solid element, the sum of its tetrahedra's absolute volumes;
// XYZ(node, d) the global coordinates, nodes(1..NNODE) the element's nodes.
// XQ, YQ, ZQ end holding the corners of the last tetrahedron.
void VOL_3D(int NNODE, const std::array<int, 8>& nodes, ArrayView<const double, 2> XYZ, Vec4& XQ,
            Vec4& YQ, Vec4& ZQ, double& volume);

// ---- gradients and point values --------------------------------------------

// GRDXU(j, k, l) = d field_j / d x_k at point l = 1..NNODE (3 or 4 nodes;
// 4, 6 or 8 in the solid routine).
void GETEL_GRDXU(int NNODE, ArrayView<const double, 2> QXZ, int code,
                 ArrayView<const double, 2> DSPMT, ArrayView<double, 3> GRDXU);
void GETEL_GRDXU3D(int NNODE, ArrayView<const double, 2> QXZ, int code,
                   ArrayView<const double, 2> DSPMT, ArrayView<double, 3> GRDXU);

// QN(ip, k) = N_k at point ip, leading NNODE x NNODE block.
void GSPN(int NNODE, int IQUARG, ArrayView<double, 2> QN);
void GSPN3D(int NNODE, int IQUARG, ArrayView<double, 2> QN);
// GPN(ip) = sum_k WPN(k) QN(ip, k), ip = 1..NNODE.
void GETEL_PND(int NDIM, int NNODE, int IQUARG, const Vec8& WPN, Vec8& GPN);

// ---- profiles and transforms ------------------------------------------------

// FALL(i), i = 1..NPR: profile i of RF (values) and TRF (times), MXDP x MXPR
// tables with NDP points each, at time; the rule of INTERPG_LINR.
void INTERPG(ArrayView<const double, 2> RF, ArrayView<const double, 2> TRF,
             ArrayView<double, 1> FALL, double time, int MXPR, int MXDP, int NPR, int NDP);
inline double FUNCTM(double x) { return x; }
inline double FUNCSP(double x) { return x; }
double FUNC(double x);
double FUNC1(int n, double x);

}  // namespace qwm
