// Element integrals of the finite-strain model: triangles, quadrilaterals
// and solids share one point-accumulation kernel; each keeps its own points
// and weights.  Face integrals of solids.
#include <algorithm>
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
// the same order as adding into the zeroed arrays).  Element storage keeps
// the callers' column order (row node J fastest), so that the store is a
// copy.  dN[c][J] = dN_J / dx_c (counted from 0) and N[J] are the point's
// derivative table and values.
template <int D, int NN>
struct ElementSums {
  double dmg[D][D][NN][NN] = {};  // [b][a][L][J] = DMG(J, L, a, b)
  double dgrav[NN][NN] = {};      // [L][J]
  double r12[D][NN] = {};         // [i][J]
  double dnd[D][NN][NN] = {};     // [c][L][J]
  // Triangle: the coupling takes N of the row node (N_J dN_J/dx, the same
  // in every column); otherwise N of the column node (N_L dN_J/dx).
  bool row_node_coupling = false;

  // GAT and T0 are the point's blocks, D^4 and D^2 values in column order.
  void point(double w, const double (&N)[NN], const double (&dN)[D][kElementCapacity],
             const double* GAT, const double* T0) {
    for (int i = 0; i < D; ++i)
      for (int J = 0; J < NN; ++J) {
        double s = 0.0;
        for (int k = 0; k < D; ++k) s += dN[k][J] * T0[i + D * k];  // GQR12K(k, i)
        r12[i][J] += w * s;
      }
    for (int L = 0; L < NN; ++L)
      for (int J = 0; J < NN; ++J) dgrav[L][J] += N[J] * N[L] * w;
    for (int c = 0; c < D; ++c)
      for (int L = 0; L < NN; ++L)
        for (int J = 0; J < NN; ++J) {
          const double NL = row_node_coupling ? N[J] : N[L];
          dnd[c][L][J] += NL * dN[c][J] * w;
        }
    // DMG(J, L, a, b) = sum_cd dN_J/dx_c GAT(c, d, a, b) dN_L/dx_d, each
    // entry summed c outer, d inner, of (dN_J/dx_c GAT(c, d, a, b)) dN_L/dx_d:
    // a is the column component (of node L), b the row component (of node
    // J), the order in which the assembly scatters DMG.  A tangent entry that
    // is exactly zero makes its terms exact zeros, which add nothing to the
    // sum (it starts at +0 and stays off -0): they are left out, the others
    // added in the same order.
    for (int b = 0; b < D; ++b)
      for (int a = 0; a < D; ++a) {
        const double* G = GAT + D * D * (a + D * b);  // G[c + D d] = GAT(c, d, a, b)
        double P[D * D][NN];
        int dk[D * D];
        int m = 0;
        for (int c = 0; c < D; ++c)
          for (int d = 0; d < D; ++d) {
            const double g = G[c + D * d];
            if (g == 0.0) continue;
            for (int J = 0; J < NN; ++J) P[m][J] = dN[c][J] * g;
            dk[m++] = d;
          }
        for (int L = 0; L < NN; ++L) {
          double s[NN] = {};
          for (int t = 0; t < m; ++t) {
            const double q = dN[dk[t]][L];
            for (int J = 0; J < NN; ++J) s[J] += P[t][J] * q;
          }
          for (int J = 0; J < NN; ++J) dmg[b][a][L][J] += w * s[J];
        }
      }
  }

  // Every entry of the leading blocks is written; DMG beyond them is
  // cleared, the other arrays beyond them are left as they were.
  void store(ArrayView<double, 4> DMG, ArrayView<double, 2> DGRAV, ArrayView<double, 2> R12,
             const ArrayView<double, 2> (&DND)[D]) const {
    if (DMG.extent(1) == NN && DMG.extent(2) == NN) {
      std::copy_n(&dmg[0][0][0][0], D * D * NN * NN, DMG.data());
    } else {
      DMG.fill(0.0);
      for (int b = 0; b < D; ++b)
        for (int a = 0; a < D; ++a)
          for (int L = 0; L < NN; ++L)
            for (int J = 0; J < NN; ++J) DMG(J + 1, L + 1, a + 1, b + 1) = dmg[b][a][L][J];
    }
    for (int L = 0; L < NN; ++L)
      for (int J = 0; J < NN; ++J) {
        DGRAV(J + 1, L + 1) = dgrav[L][J];
        for (int c = 0; c < D; ++c) DND[c](J + 1, L + 1) = dnd[c][L][J];
      }
    for (int i = 0; i < D; ++i)
      for (int J = 0; J < NN; ++J) R12(J + 1, i + 1) = r12[i][J];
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
    Vec8 N8;
    const double w = solid_point_functions(QXZ, NN, solid_point(gauss, NN, g), N8, DXYZ);
    double dN[3][kElementCapacity];
    for (int J = 0; J < kElementCapacity; ++J)
      for (int c = 0; c < 3; ++c) dN[c][J] = store[c + 3 * J];
    double N[NN];
    for (int J = 0; J < NN; ++J) N[J] = N8.v[J];
    sums.point(w, N, dN, GAT.block(g).data(), T0.block(g).data());
  }
  sums.store(DMG, DGRAV, R12, DND);
}

// Clears a 2-D output beyond its leading nn x m block, which the store
// writes in full.
void clear_unless_block(ArrayView<double, 2> A, int nn, int m) {
  if (A.extent(1) != nn || A.extent(2) != m) A.fill(0.0);
}

}  // namespace

void TQ3_GM(const NonlinearOptions& opt, ArrayView<const double, 2> QXZ,
            ArrayView<const double, 5> GAT, ArrayView<const double, 3> T0, ArrayView<double, 4> DMG,
            ArrayView<double, 2> DGRAV, ArrayView<double, 2> R12, ArrayView<double, 2> DNDX,
            ArrayView<double, 2> DNDZ) {
  check_extents<2>(DMG, R12, GAT, T0, 3);
  const ArrayView<double, 2> DND[2] = {DNDX, DNDZ};
  clear_unless_block(DGRAV, 3, 3);
  clear_unless_block(R12, 3, 2);
  for (const auto& v : DND) clear_unless_block(v, 3, 3);
  double dN[2][kElementCapacity] = {};
  const double AREA = 0.5 * triangle_point_functions(QXZ, dN);
  const bool gauss = !planar_nodal(opt.IQUARG);
  ElementSums<2, 3> sums;
  sums.row_node_coupling = true;
  for (int p = 1; p <= 3; ++p) {
    double N[3];
    triangle_point(gauss, p, N);
    sums.point(AREA * kTriWeight, N, dN, GAT.block(p).data(), T0.block(p).data());
  }
  sums.store(DMG, DGRAV, R12, DND);
}

void TQ4_GM(const NonlinearOptions& opt, ArrayView<const double, 2> QXZ,
            ArrayView<const double, 5> GAT, ArrayView<const double, 3> T0, ArrayView<double, 4> DMG,
            ArrayView<double, 2> DGRAV, ArrayView<double, 2> R12, ArrayView<double, 2> DNDX,
            ArrayView<double, 2> DNDZ) {
  check_extents<2>(DMG, R12, GAT, T0, 4);
  const ArrayView<double, 2> DND[2] = {DNDX, DNDZ};
  clear_unless_block(DGRAV, 4, 4);
  clear_unless_block(R12, 4, 2);
  for (const auto& v : DND) clear_unless_block(v, 4, 4);
  const bool gauss = !planar_nodal(opt.IQUARG);
  double x[4], z[4];
  for (int k = 1; k <= 4; ++k) {
    x[k - 1] = QXZ(1, k);
    z[k - 1] = QXZ(2, k);
  }
  ElementSums<2, 4> sums;
  for (int g = 1; g <= 4; ++g) {
    double N[4];
    double dN[2][kElementCapacity];
    const double DJAC = quad_point_table(x, z, gauss, g, N, dN);
    sums.point(DJAC, N, dN, GAT.block(g).data(), T0.block(g).data());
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
