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

// The outputs of one element and the derivative table of one point:
// dN[c][J] = dN_J / dx_c (c counted from 0), N(J) the shape values.
template <int D>
struct Accumulator {
  ArrayView<double, 4> DMG;
  ArrayView<double, 2> DGRAV, R12;
  ArrayView<double, 2> DND[D];  // coupling loads per direction
  // Triangle: the coupling takes N of the row node (N_J dN_J/dx, the same
  // in every column); otherwise N of the column node (N_L dN_J/dx).
  bool row_node_coupling = false;

  void point(int nn, double w, const Vec8& N, const double (&dN)[D][kElementCapacity],
             ArrayView<const double, 4> GAT, ArrayView<const double, 2> T0) const {
    // GA(c, d, a, b) = GAT(c, d, b, a), at c + D (d + D (a + D b)): the
    // tangent couples row component a with column component b through
    // AK(a, c, b, d) of the material law, which the re-indexing files at
    // GAT(c, d, b, a).
    std::array<double, D * D * D * D> GA;
    for (int b = 0; b < D; ++b)
      for (int a = 0; a < D; ++a)
        for (int d = 0; d < D; ++d)
          for (int c = 0; c < D; ++c) GA[c + D * (d + D * (a + D * b))] = GAT(c + 1, d + 1, b + 1, a + 1);
    double Q[D][D];  // Q[k][i] = T0(i, k)
    for (int i = 0; i < D; ++i)
      for (int k = 0; k < D; ++k) Q[k][i] = T0(i + 1, k + 1);

    for (int J = 1; J <= nn; ++J) {
      for (int i = 0; i < D; ++i) {
        double s = 0.0;
        for (int k = 0; k < D; ++k) s += dN[k][J - 1] * Q[k][i];
        R12(J, i + 1) += w * s;
      }
      for (int L = 1; L <= nn; ++L) {
        DGRAV(J, L) += N(J) * N(L) * w;
        const double NL = row_node_coupling ? N(J) : N(L);
        for (int c = 0; c < D; ++c) DND[c](J, L) += NL * dN[c][J - 1] * w;
      }
    }
    // P[c][d][a][b][J] = dN_J/dx_c GA(c, d, a, b): the left product of each
    // term, formed once per row node.
    double P[D][D][D][D][kElementCapacity];
    for (int c = 0; c < D; ++c)
      for (int d = 0; d < D; ++d)
        for (int a = 0; a < D; ++a)
          for (int b = 0; b < D; ++b)
            for (int J = 0; J < nn; ++J) P[c][d][a][b][J] = dN[c][J] * GA[c + D * (d + D * (a + D * b))];
    for (int a = 0; a < D; ++a)
      for (int b = 0; b < D; ++b)
        for (int L = 0; L < nn; ++L)
          for (int J = 0; J < nn; ++J) {
            double s = 0.0;
            for (int c = 0; c < D; ++c)
              for (int d = 0; d < D; ++d) s += P[c][d][a][b][J] * dN[d][L];
            DMG(J + 1, L + 1, a + 1, b + 1) += w * s;
          }
  }
};

template <int D>
void check_extents(const Accumulator<D>& acc, ArrayView<const double, 5> GAT,
                   ArrayView<const double, 3> T0, int nn) {
  assert(GAT.extent(1) == D && GAT.extent(2) == D && GAT.extent(3) == D && GAT.extent(4) == D);
  assert(GAT.extent(5) >= nn && T0.extent(1) == D && T0.extent(2) == D && T0.extent(3) >= nn);
  assert(acc.DMG.extent(1) >= nn && acc.DMG.extent(2) >= nn && acc.DMG.extent(3) == D &&
         acc.DMG.extent(4) == D);
  assert(acc.R12.extent(1) >= nn && acc.R12.extent(2) >= D);
  (void)acc, (void)GAT, (void)T0, (void)nn;
}

// Every entry of the plane outputs := 0.
void zero_all(const Accumulator<2>& acc) {
  acc.DMG.fill(0.0);
  acc.DGRAV.fill(0.0);
  acc.R12.fill(0.0);
  for (const auto& v : acc.DND) v.fill(0.0);
}

}  // namespace

void TQ3_GM(const NonlinearOptions& opt, ArrayView<const double, 2> QXZ,
            ArrayView<const double, 5> GAT, ArrayView<const double, 3> T0,
            ArrayView<double, 4> DMG, ArrayView<double, 2> DGRAV, ArrayView<double, 2> R12,
            ArrayView<double, 2> DNDX, ArrayView<double, 2> DNDZ) {
  const Accumulator<2> acc{DMG, DGRAV, R12, {DNDX, DNDZ}, true};
  check_extents(acc, GAT, T0, 3);
  zero_all(acc);
  double dN[2][kElementCapacity] = {};
  const double AREA = 0.5 * triangle_point_functions(QXZ, dN);
  const bool gauss = !planar_nodal(opt.IQUARG);
  for (int p = 1; p <= 3; ++p) {
    double L[3];
    triangle_point(gauss, p, L);
    Vec8 N;
    for (int a = 1; a <= 3; ++a) N(a) = L[a - 1];
    acc.point(3, AREA * kTriWeight, N, dN, GAT.block(p), T0.block(p));
  }
}

void TQ4_GM(const NonlinearOptions& opt, ArrayView<const double, 2> QXZ,
            ArrayView<const double, 5> GAT, ArrayView<const double, 3> T0,
            ArrayView<double, 4> DMG, ArrayView<double, 2> DGRAV, ArrayView<double, 2> R12,
            ArrayView<double, 2> DNDX, ArrayView<double, 2> DNDZ) {
  const Accumulator<2> acc{DMG, DGRAV, R12, {DNDX, DNDZ}, false};
  check_extents(acc, GAT, T0, 4);
  zero_all(acc);
  const bool gauss = !planar_nodal(opt.IQUARG);
  for (int g = 1; g <= 4; ++g) {
    Vec4 N4;
    double dN[2][kElementCapacity] = {};
    const double DJAC = quad_point_functions(QXZ, gauss, g, N4, dN);
    Vec8 N;
    for (int k = 1; k <= 4; ++k) N(k) = N4(k);
    acc.point(4, DJAC, N, dN, GAT.block(g), T0.block(g));
  }
}

void TQ468_GM(const NonlinearOptions& opt, int NNODE, ArrayView<const double, 2> QXZ,
              ArrayView<const double, 5> GAT, ArrayView<const double, 3> T0,
              ArrayView<double, 4> DMG, ArrayView<double, 2> DGRAV, ArrayView<double, 2> R12,
              ArrayView<double, 2> DNDX, ArrayView<double, 2> DNDY, ArrayView<double, 2> DNDZ) {
  assert(opt.NDIM == 3);
  assert(NNODE == 4 || NNODE == 6 || NNODE == 8);
  const Accumulator<3> acc{DMG, DGRAV, R12, {DNDX, DNDY, DNDZ}, false};
  check_extents(acc, GAT, T0, NNODE);
  for (int J = 1; J <= NNODE; ++J) {
    for (int i = 1; i <= 3; ++i) R12(J, i) = 0.0;
    for (int L = 1; L <= NNODE; ++L) {
      DGRAV(J, L) = 0.0;
      for (const auto& v : acc.DND) v(J, L) = 0.0;
    }
  }
  DMG.fill(0.0);
  const bool gauss = solid_gauss(opt.IQUARG);
  std::array<double, 3 * kElementCapacity> store{};
  ArrayView<double, 2> DXYZ(store.data(), 3, kElementCapacity);
  for (int g = 1; g <= NNODE; ++g) {
    Vec8 N;
    const double w = solid_point_functions(QXZ, NNODE, solid_point(gauss, NNODE, g), N, DXYZ);
    double dN[3][kElementCapacity];
    for (int J = 0; J < kElementCapacity; ++J)
      for (int c = 0; c < 3; ++c) dN[c][J] = store[c + 3 * J];
    acc.point(NNODE, w, N, dN, GAT.block(g), T0.block(g));
  }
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
