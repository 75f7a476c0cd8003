// Point tangent of the finite-strain material: re-indexing, B = F F^T and its
// inverse, the tangent with and without the stress terms, stress update.
#include <array>
#include <cassert>

#include "mechanics/nonlinear/nonlinear.hpp"

namespace qwm {

void SWITCH_AKFMTX(int NDIM, ArrayView<const double, 4> AKFMTX, ArrayView<double, 4> ATNSR) {
  if (NDIM != 2 && NDIM != 3) return;
  for (int l = 1; l <= NDIM; ++l)
    for (int k = 1; k <= NDIM; ++k)
      for (int j = 1; j <= NDIM; ++j)
        for (int i = 1; i <= NDIM; ++i) ATNSR(i, j, k, l) = AKFMTX(l, i, k, j);
}

namespace {

// B = F F^T and its inverse for a 2 x 2 F, every entry in column order
// (F[(i - 1) + 2 (k - 1)] = F(i, k)): the sums of the general form, unrolled.
[[gnu::always_inline]] inline void plane_bfft(const double* F, double* B, double* Bi) {
  const auto f = [F](int i, int k) { return F[(i - 1) + 2 * (k - 1)]; };
  double s = 0.0;
  for (int k = 1; k <= 2; ++k) s += f(1, k) * f(1, k);
  const double b11 = s;
  s = 0.0;
  for (int k = 1; k <= 2; ++k) s += f(1, k) * f(2, k);
  const double b12 = s;
  s = 0.0;
  for (int k = 1; k <= 2; ++k) s += f(2, k) * f(1, k);
  const double b21 = s;
  s = 0.0;
  for (int k = 1; k <= 2; ++k) s += f(2, k) * f(2, k);
  const double b22 = s;
  B[0] = b11;
  B[2] = b12;
  B[1] = b21;
  B[3] = b22;
  const double det = b11 * b22 - b12 * b21;
  Bi[0] = b22 / det;
  Bi[3] = b11 / det;
  Bi[2] = -(b12 / det);
  Bi[1] = -(b21 / det);
}

}  // namespace

void BFFTCP(int NDIM, ArrayView<const double, 2> FNODE, ArrayView<double, 2> BFFTND,
            ArrayView<double, 2> BIVFND) {
  const int n = NDIM;
  if (n == 2) {
    const double F[4] = {FNODE(1, 1), FNODE(2, 1), FNODE(1, 2), FNODE(2, 2)};
    double B[4], Bi[4];
    plane_bfft(F, B, Bi);
    for (int j = 1; j <= 2; ++j)
      for (int i = 1; i <= 2; ++i) {
        BFFTND(i, j) = B[(i - 1) + 2 * (j - 1)];
        BIVFND(i, j) = Bi[(i - 1) + 2 * (j - 1)];
      }
    return;
  }
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      BFFTND(i, j) = 0.0;
      BIVFND(i, j) = 0.0;
    }
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      double s = 0.0;
      for (int k = 1; k <= n; ++k) s += FNODE(i, k) * FNODE(j, k);  // F(i,k) F^T(k,j)
      BFFTND(i, j) = s;
    }
  const auto& b = BFFTND;
  if (n == 3) {
    const double det = b(1, 1) * b(2, 2) * b(3, 3) + b(2, 1) * b(3, 2) * b(1, 3) +
                       b(1, 2) * b(2, 3) * b(3, 1) - b(1, 3) * b(2, 2) * b(3, 1) -
                       b(1, 1) * b(2, 3) * b(3, 2) - b(1, 2) * b(2, 1) * b(3, 3);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) {
        // The 2 x 2 minor of the rows and columns other than i and j, in
        // row order; the cofactor sign is (-1)^(i+j).
        double m[4];
        int c = 0;
        for (int r = 1; r <= 3; ++r) {
          if (r == i) continue;
          for (int q = 1; q <= 3; ++q)
            if (q != j) m[c++] = b(r, q);
        }
        const double sign = (i + j) % 2 == 0 ? 1.0 : -1.0;
        BIVFND(i, j) = sign * (m[0] * m[3] - m[1] * m[2]) / det;
      }
  }
}

namespace {

// Entry (i, j, k, l) of the tangent; the stress terms only with T0 given.
struct TangentTerms {
  const PointMaterial& mat;
  ArrayView<const double, 2> B, Binv;
  double WR1 = 0.0, WR3 = 0.0, DTINC = 0.0;
  bool rate = false;
  std::array<double, 9> AM{};  // AM(i, j) at (i - 1) + 3 (j - 1)

  double am(int i, int j) const { return AM[(i - 1) + 3 * (j - 1)]; }
};

// Rate is c.rate as a template argument: with it false the rate terms are
// not formed at all (they were never added), with it true they are added in
// the same order as before.
template <bool WithStress, bool Rate>
[[gnu::always_inline]] inline double tangent_entry(const TangentTerms& c,
                                                   ArrayView<const double, 2> T0, int i, int j,
                                                   int k, int l) {
  const PointMaterial& m = c.mat;
  double v = 0.0;
  if (k == l) {
    if constexpr (WithStress) v += T0(i, j);
    if (i == j) {
      v += m.DEQSDR;
      if constexpr (Rate) v += c.WR3 * m.PG3 / c.DTINC;
    }
  }
  if (k == j) {
    v += m.PG1 * c.B(i, l);
    if constexpr (WithStress) v -= T0(i, l);
    if constexpr (Rate) {
      if (l == i) v += (c.WR3 * m.PG4 / c.DTINC) * c.WR1;
      v += c.WR3 * c.am(i, l) / c.DTINC;
    }
  }
  if (k == i) {
    v += m.PG1 * c.B(l, j);
    if constexpr (Rate) {
      if (l == j) v += (c.WR3 * m.PG4 / c.DTINC) * c.WR1;
      v += c.WR3 * c.am(l, j) / c.DTINC;
    }
  }
  if (l == i) {
    v -= m.PG2 * c.Binv(k, j);
    if constexpr (Rate) v += c.WR3 * c.am(k, j) / c.DTINC;
  }
  if (l == j) {
    v -= m.PG2 * c.Binv(i, k);
    if constexpr (Rate) v += c.WR3 * c.am(i, k) / c.DTINC;
  }
  return v;
}

[[gnu::always_inline]] inline TangentTerms make_terms(const PointMaterial& mat,
                                                      ArrayView<const double, 2> B,
                                                      ArrayView<const double, 2> Binv, double DTINC,
                                                      double WR3, const NonlinearOptions& opt) {
  assert(opt.NDIM == 2 || opt.NDIM == 3);
  assert(opt.IRTFRM == 1 || opt.IRTFRM == 2);
  TangentTerms c{mat, B, Binv};
  c.WR1 = opt.IRTFRM == 2 ? 0.0 : 1.0;
  const double WR2 = opt.IRTFRM == 2 ? 1.0 : 0.0;
  c.WR3 = WR3;
  c.DTINC = DTINC;
  c.rate = opt.KSSG == 1;
  if (!c.rate) return c;  // AM enters the rate terms only
  for (int i = 1; i <= opt.NDIM; ++i)
    for (int j = 1; j <= opt.NDIM; ++j) {
      const double d = i == j ? 1.0 : 0.0;
      c.AM[(i - 1) + 3 * (j - 1)] =
          WR2 * (mat.PG5 * B(i, j) + mat.PG6 * Binv(i, j) + d * 0.5 * mat.PG4);
    }
  return c;
}

// The dimension is a template argument so that the index tests of
// tangent_entry fold away; the entries and sums are the same operations in
// the same order for either form.  Switched writes entry (i, j, k, l) to
// AK(j, l, k, i), the filing of SWITCH_AKFMTX, instead of AK(i, j, k, l).
template <int n, bool Rate, bool Switched>
[[gnu::always_inline]] inline void form_tangent(const TangentTerms& c,
                                                ArrayView<const double, 2> QT0,
                                                ArrayView<double, 4> AK) {
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; ++k)
        for (int l = 1; l <= n; ++l) {
          const double v = tangent_entry<true, Rate>(c, QT0, i, j, k, l);
          if constexpr (Switched)
            AK(j, l, k, i) = v;
          else
            AK(i, j, k, l) = v;
        }
}

template <int n, bool Switched>
void form_tangent(const TangentTerms& c, ArrayView<const double, 2> QT0, ArrayView<double, 4> AK) {
  if (c.rate)
    form_tangent<n, true, Switched>(c, QT0, AK);
  else
    form_tangent<n, false, Switched>(c, QT0, AK);
}

template <int n, bool Rate>
[[gnu::always_inline]] inline void update_stress(const TangentTerms& c,
                                                 ArrayView<const double, 2> QGRDXU,
                                                 ArrayView<double, 2> QT0) {
  // Every entry is written before it is read: no clearing.
  double ak[n * n * n * n];
  const auto AK = [&](int i, int j, int k, int l) -> double& {
    return ak[(i - 1) + n * ((j - 1) + n * ((k - 1) + n * (l - 1)))];
  };
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; ++k)
        for (int l = 1; l <= n; ++l)
          AK(i, j, k, l) = tangent_entry<false, Rate>(c, QT0, i, j, k, l);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      double s = 0.0;
      for (int k = 1; k <= n; ++k)
        for (int l = 1; l <= n; ++l) s += AK(i, j, k, l) * QGRDXU(k, l);
      QT0(i, j) = QT0(i, j) + s;
    }
}

template <int n>
void update_stress(const TangentTerms& c, ArrayView<const double, 2> QGRDXU,
                   ArrayView<double, 2> QT0) {
  if (c.rate)
    update_stress<n, true>(c, QGRDXU, QT0);
  else
    update_stress<n, false>(c, QGRDXU, QT0);
}

}  // namespace

void AKMT_FORM(const PointMaterial& mat, ArrayView<const double, 2> QBFT,
               ArrayView<const double, 2> QBIVFT, ArrayView<const double, 2> QT0, double DTINC,
               int IFIRST, const NonlinearOptions& opt, ArrayView<double, 4> AK) {
  const TangentTerms c = make_terms(mat, QBFT, QBIVFT, DTINC, IFIRST == 1 ? 0.0 : 1.0, opt);
  if (opt.NDIM == 2)
    form_tangent<2, false>(c, QT0, AK);
  else
    form_tangent<3, false>(c, QT0, AK);
}

void switched_tangent(const PointMaterial& mat, ArrayView<const double, 2> QBFT,
                      ArrayView<const double, 2> QBIVFT, ArrayView<const double, 2> QT0,
                      double DTINC, int IFIRST, const NonlinearOptions& opt,
                      ArrayView<double, 4> ATNSR) {
  const TangentTerms c = make_terms(mat, QBFT, QBIVFT, DTINC, IFIRST == 1 ? 0.0 : 1.0, opt);
  if (opt.NDIM == 2)
    form_tangent<2, true>(c, QT0, ATNSR);
  else
    form_tangent<3, true>(c, QT0, ATNSR);
}

void AKMT_GRDXU(const PointMaterial& mat, ArrayView<const double, 2> QBFT,
                ArrayView<const double, 2> QBIVFT, ArrayView<const double, 2> QGRDXU, double DTINC,
                const NonlinearOptions& opt, ArrayView<double, 2> QT0) {
  const TangentTerms c = make_terms(mat, QBFT, QBIVFT, DTINC, 1.0, opt);
  if (opt.NDIM == 2)
    update_stress<2>(c, QGRDXU, QT0);
  else
    update_stress<3>(c, QGRDXU, QT0);
}

void plane_point_tangent(const PointMaterial& mat, const double* FP, const double* GU,
                         const double* F, double DTINC, int IFIRST, const NonlinearOptions& opt,
                         double* T0, double* AT) {
  assert(opt.NDIM == 2);
  double b[4], bi[4];
  const ArrayView<const double, 2> B(b, 2, 2), Bi(bi, 2, 2);
  const ArrayView<double, 2> Q(T0, 2, 2);
  plane_bfft(FP, b, bi);
  {
    const TangentTerms c = make_terms(mat, B, Bi, DTINC, 1.0, opt);
    if (c.rate)
      update_stress<2, true>(c, ArrayView<const double, 2>(GU, 2, 2), Q);
    else
      update_stress<2, false>(c, ArrayView<const double, 2>(GU, 2, 2), Q);
  }
  plane_bfft(F, b, bi);
  const TangentTerms c = make_terms(mat, B, Bi, DTINC, IFIRST == 1 ? 0.0 : 1.0, opt);
  const ArrayView<double, 4> AK(AT, 2, 2, 2, 2);
  if (c.rate)
    form_tangent<2, true, true>(c, Q, AK);
  else
    form_tangent<2, false, true>(c, Q, AK);
}

}  // namespace qwm
