// Element integrals of the finite-strain model: triangles, quadrilaterals
// and solids share one point-accumulation kernel; each keeps its own points
// and weights.  Face integrals of solids.
#include <array>
#include <cassert>
#include <cmath>

#include "mechanics/nonlinear/nonlinear.hpp"
#include "mechanics/nonlinear/points.hpp"

namespace qwm {

using namespace nonlinear;

namespace {

// The outputs of one element of NN nodes, summed point by point in element
// storage and stored into the caller's arrays at the end (the same sums in
// the same order as adding into the zeroed arrays).  dN[c][J] = dN_J / dx_c
// (counted from 0) and N(J) are the point's derivative table and values.
template <int D, int NN>
struct ElementSums {
  double dmg[D][D][NN][NN] = {};  // [a][b][J][L]
  double dgrav[NN][NN] = {};
  double r12[NN][D] = {};
  double dnd[D][NN][NN] = {};
  // Triangle: the coupling takes N of the row node (N_J dN_J/dx, the same
  // in every column); otherwise N of the column node (N_L dN_J/dx).
  bool row_node_coupling = false;

  void point(double w, const Vec8& N, const double (&dN)[D][kElementCapacity],
             ArrayView<const double, 4> GAT, ArrayView<const double, 2> T0) {
    // GA[c][d][a][b] = GAT(c, d, b, a): the tangent couples row component a
    // with column component b through AK(a, c, b, d) of the material law,
    // which the re-indexing files at GAT(c, d, b, a).
    double GA[D][D][D][D];
    for (int b = 0; b < D; ++b)
      for (int a = 0; a < D; ++a)
        for (int d = 0; d < D; ++d)
          for (int c = 0; c < D; ++c) GA[c][d][a][b] = GAT(c + 1, d + 1, b + 1, a + 1);
    double Q[D][D];  // Q[k][i] = T0(i, k)
    for (int i = 0; i < D; ++i)
      for (int k = 0; k < D; ++k) Q[k][i] = T0(i + 1, k + 1);

    double n[NN];
    for (int L = 0; L < NN; ++L) n[L] = N(L + 1);
    for (int J = 0; J < NN; ++J) {
      for (int i = 0; i < D; ++i) {
        double s = 0.0;
        for (int k = 0; k < D; ++k) s += dN[k][J] * Q[k][i];
        r12[J][i] += w * s;
      }
      const double NJ = N(J + 1);
      for (int L = 0; L < NN; ++L) dgrav[J][L] += NJ * n[L] * w;
      for (int c = 0; c < D; ++c) {
        const double dJ = dN[c][J];
        if (row_node_coupling)
          for (int L = 0; L < NN; ++L) dnd[c][J][L] += NJ * dJ * w;
        else
          for (int L = 0; L < NN; ++L) dnd[c][J][L] += n[L] * dJ * w;
      }
    }
    // All column nodes at once; each entry sums c outer, d inner, of
    // (dN_J/dx_c GA(c, d, a, b)) dN_L/dx_d.
    for (int a = 0; a < D; ++a)
      for (int b = 0; b < D; ++b)
        for (int J = 0; J < NN; ++J) {
          double s[NN] = {};
          for (int c = 0; c < D; ++c)
            for (int d = 0; d < D; ++d) {
              const double p = dN[c][J] * GA[c][d][a][b];
              for (int L = 0; L < NN; ++L) s[L] += p * dN[d][L];
            }
          for (int L = 0; L < NN; ++L) dmg[a][b][J][L] += w * s[L];
        }
  }

  void store(ArrayView<double, 4> DMG, ArrayView<double, 2> DGRAV, ArrayView<double, 2> R12,
             const ArrayView<double, 2> (&DND)[D]) const {
    for (int a = 0; a < D; ++a)
      for (int b = 0; b < D; ++b)
        for (int L = 0; L < NN; ++L)
          for (int J = 0; J < NN; ++J) DMG(J + 1, L + 1, a + 1, b + 1) = dmg[a][b][J][L];
    for (int L = 0; L < NN; ++L)
      for (int J = 0; J < NN; ++J) {
        DGRAV(J + 1, L + 1) = dgrav[J][L];
        for (int c = 0; c < D; ++c) DND[c](J + 1, L + 1) = dnd[c][J][L];
      }
    for (int i = 0; i < D; ++i)
      for (int J = 0; J < NN; ++J) R12(J + 1, i + 1) = r12[J][i];
  }
};

template <int D>
void check_extents(ArrayView<double, 4> DMG, ArrayView<double, 2> R12,
                   ArrayView<const double, 5> GAT, ArrayView<const double, 3> T0, int nn) {
  assert(GAT.extent(1) == D && GAT.extent(2) == D && GAT.extent(3) == D && GAT.extent(4) == D);
  assert(GAT.extent(5) >= nn && T0.extent(1) == D && T0.extent(2) == D && T0.extent(3) >= nn);
  assert(DMG.extent(1) >= nn && DMG.extent(2) >= nn && DMG.extent(3) == D && DMG.extent(4) == D);
  assert(R12.extent(1) >= nn && R12.extent(2) >= D);
  (void)DMG, (void)R12, (void)GAT, (void)T0, (void)nn;
}

// The solid integrals of one kind: NN nodes and points.
template <int NN>
void solid_integrals(bool gauss, ArrayView<const double, 2> QXZ, ArrayView<const double, 5> GAT,
                     ArrayView<const double, 3> T0, ArrayView<double, 4> DMG,
                     ArrayView<double, 2> DGRAV, ArrayView<double, 2> R12,
                     const ArrayView<double, 2> (&DND)[3]) {
  ElementSums<3, NN> sums;
  std::array<double, 3 * kElementCapacity> store{};
  ArrayView<double, 2> DXYZ(store.data(), 3, kElementCapacity);
  for (int g = 1; g <= NN; ++g) {
    Vec8 N;
    const double w = solid_point_functions(QXZ, NN, solid_point(gauss, NN, g), N, DXYZ);
    double dN[3][kElementCapacity];
    for (int J = 0; J < kElementCapacity; ++J)
      for (int c = 0; c < 3; ++c) dN[c][J] = store[c + 3 * J];
    sums.point(w, N, dN, GAT.block(g), T0.block(g));
  }
  sums.store(DMG, DGRAV, R12, DND);
}

}  // namespace

void TQ3_GM(const NonlinearOptions& opt, ArrayView<const double, 2> QXZ,
            ArrayView<const double, 5> GAT, ArrayView<const double, 3> T0,
            ArrayView<double, 4> DMG, ArrayView<double, 2> DGRAV, ArrayView<double, 2> R12,
            ArrayView<double, 2> DNDX, ArrayView<double, 2> DNDZ) {
  check_extents<2>(DMG, R12, GAT, T0, 3);
  const ArrayView<double, 2> DND[2] = {DNDX, DNDZ};
  DMG.fill(0.0);
  DGRAV.fill(0.0);
  R12.fill(0.0);
  for (const auto& v : DND) v.fill(0.0);
  double dN[2][kElementCapacity] = {};
  const double AREA = 0.5 * triangle_point_functions(QXZ, dN);
  const bool gauss = !planar_nodal(opt.IQUARG);
  ElementSums<2, 3> sums;
  sums.row_node_coupling = true;
  for (int p = 1; p <= 3; ++p) {
    double L[3];
    triangle_point(gauss, p, L);
    Vec8 N;
    for (int a = 1; a <= 3; ++a) N(a) = L[a - 1];
    sums.point(AREA * kTriWeight, N, dN, GAT.block(p), T0.block(p));
  }
  sums.store(DMG, DGRAV, R12, DND);
}

void TQ4_GM(const NonlinearOptions& opt, ArrayView<const double, 2> QXZ,
            ArrayView<const double, 5> GAT, ArrayView<const double, 3> T0,
            ArrayView<double, 4> DMG, ArrayView<double, 2> DGRAV, ArrayView<double, 2> R12,
            ArrayView<double, 2> DNDX, ArrayView<double, 2> DNDZ) {
  check_extents<2>(DMG, R12, GAT, T0, 4);
  const ArrayView<double, 2> DND[2] = {DNDX, DNDZ};
  DMG.fill(0.0);
  DGRAV.fill(0.0);
  R12.fill(0.0);
  for (const auto& v : DND) v.fill(0.0);
  const bool gauss = !planar_nodal(opt.IQUARG);
  ElementSums<2, 4> sums;
  for (int g = 1; g <= 4; ++g) {
    Vec4 N4;
    double dN[2][kElementCapacity] = {};
    const double DJAC = quad_point_functions(QXZ, gauss, g, N4, dN);
    Vec8 N;
    for (int k = 1; k <= 4; ++k) N(k) = N4(k);
    sums.point(DJAC, N, dN, GAT.block(g), T0.block(g));
  }
  sums.store(DMG, DGRAV, R12, DND);
}

void TQ468_GM(const NonlinearOptions& opt, int NNODE, ArrayView<const double, 2> QXZ,
              ArrayView<const double, 5> GAT, ArrayView<const double, 3> T0,
              ArrayView<double, 4> DMG, ArrayView<double, 2> DGRAV, ArrayView<double, 2> R12,
              ArrayView<double, 2> DNDX, ArrayView<double, 2> DNDY, ArrayView<double, 2> DNDZ) {
  assert(opt.NDIM == 3);
  assert(NNODE == 4 || NNODE == 6 || NNODE == 8);
  check_extents<3>(DMG, R12, GAT, T0, NNODE);
  const ArrayView<double, 2> DND[3] = {DNDX, DNDY, DNDZ};
  DMG.fill(0.0);
  const bool gauss = solid_gauss(opt.IQUARG);
  if (NNODE == 8)
    solid_integrals<8>(gauss, QXZ, GAT, T0, DMG, DGRAV, R12, DND);
  else if (NNODE == 6)
    solid_integrals<6>(gauss, QXZ, GAT, T0, DMG, DGRAV, R12, DND);
  else
    solid_integrals<4>(gauss, QXZ, GAT, T0, DMG, DGRAV, R12, DND);
}

void Q34FB(const Vec4& FBQ, const Vec4& FRQ, int code, int NN, const Vec4& XQ, const Vec4& YQ,
           const Vec4& ZQ, Vec4& RQ, Mat4& BQ) {
  assert(NN == 3 || NN == 4);
  const bool gauss = code == 21 || code == 22;
  const auto cross_length = [](const double u[3], const double v[3]) {
    const double c1 = u[1] * v[2] - u[2] * v[1];
    const double c2 = u[2] * v[0] - u[0] * v[2];
    const double c3 = u[0] * v[1] - u[1] * v[0];
    return std::sqrt(c1 * c1 + c2 * c2 + c3 * c3);
  };
  double AREA = 0.0;
  if (NN == 3) {
    const double u[3] = {XQ(2) - XQ(1), YQ(2) - YQ(1), ZQ(2) - ZQ(1)};
    const double v[3] = {XQ(3) - XQ(1), YQ(3) - YQ(1), ZQ(3) - ZQ(1)};
    AREA = 0.5 * cross_length(u, v);
  }
  for (int k = 1; k <= NN; ++k) {
    RQ(k) = 0.0;
    for (int l = 1; l <= NN; ++l) BQ(k, l) = 0.0;
  }
  for (int i = 1; i <= NN; ++i) {
    Vec4 N;
    double w;
    if (NN == 3) {
      double L[3];
      triangle_point(gauss, i, L);
      for (int a = 1; a <= 3; ++a) N(a) = L[a - 1];
      w = AREA * kTriWeight;
    } else {
      double s, t;
      quad_point(gauss, i, s, t);
      Mat42 DNST;
      BASESHAPE(N, DNST, s, t);
      double Ps[3] = {0, 0, 0}, Pt[3] = {0, 0, 0};
      for (int a = 1; a <= 4; ++a) {
        const double P[3] = {XQ(a), YQ(a), ZQ(a)};
        for (int c = 0; c < 3; ++c) {
          Ps[c] += DNST(a, 1) * P[c];
          Pt[c] += DNST(a, 2) * P[c];
        }
      }
      w = cross_length(Ps, Pt);
    }
    double fB = 0.0, fR = 0.0;
    for (int m = 1; m <= NN; ++m) {
      fB += FBQ(m) * N(m);
      fR += FRQ(m) * N(m);
    }
    for (int k = 1; k <= NN; ++k) {
      RQ(k) += fR * N(k) * w;
      for (int l = 1; l <= NN; ++l) BQ(k, l) += fB * N(k) * N(l) * w;
    }
  }
}

}  // namespace qwm
