// Point tangent of the finite-strain material: re-indexing, B = F F^T, the
// tangent and the stress update against their closed forms.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "mechanics/nonlinear/nonlinear.hpp"

namespace qwm {
namespace {

using Eigen::MatrixXd;

// An NDIM x NDIM Eigen matrix seen as a column-major view.
ArrayView<double, 2> view_of(MatrixXd& m) {
  // The view aliases the matrix storage, so writes through it land in m, which must outlive the
  // view. Eigen's default storage is column-major, so data() can be handed over without a copy.
  return {m.data(), static_cast<int>(m.rows()), static_cast<int>(m.cols())};
}
ArrayView<const double, 2> cview_of(const MatrixXd& m) {
  return {m.data(), static_cast<int>(m.rows()), static_cast<int>(m.cols())};
}

// Draws from the uniform distribution row by row. The caller owns the generator, so a fixed seed
// and a fixed order of calls reproduce the same matrices; an extra draw shifts those that follow.
MatrixXd random_matrix(std::mt19937& g, int n, double scale) {
  std::uniform_real_distribution<double> u(-scale, scale);
  MatrixXd m(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m(i, j) = u(g);
  return m;
}

TEST(NonlinearTangent, ReindexingRuleAndPeriodThree) {
  for (int n : {2, 3}) {
    const int n4 = n * n * n * n;
    // The -1 fill cannot be mistaken for a result, since the coded inputs are all positive.
    std::vector<double> in(n4), out(n4, -1.0), twice(n4), thrice(n4);
    ArrayView<double, 4> A(in.data(), n, n, n, n), O(out.data(), n, n, n, n);
    // Each entry spells out its own indices in decimal digits, so A(1, 2, 1, 2) holds 1212 and any
    // output value tells which entry it came from.
    for (int p = 1; p <= n; ++p)
      for (int q = 1; q <= n; ++q)
        for (int r = 1; r <= n; ++r)
          for (int s = 1; s <= n; ++s) A(p, q, r, s) = 1000 * p + 100 * q + 10 * r + s;
    SWITCH_AKFMTX(n, A, O);
    // The rule is O(i, j, k, l) = A(l, i, k, j): the third index stays put and the other three
    // rotate. O(2, 1, 1, 1) therefore reads A(1, 2, 1, 1) = 1211.
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        for (int k = 1; k <= n; ++k)
          for (int l = 1; l <= n; ++l) EXPECT_EQ(O(i, j, k, l), 1000 * l + 100 * i + 10 * k + j);
    // A second pass gives A(j, l, k, i), which still differs from the input; the third closes the
    // cycle of the three rotating indices and returns A(i, j, k, l).
    SWITCH_AKFMTX(n, O, ArrayView<double, 4>(twice.data(), n, n, n, n));
    EXPECT_NE(twice, in) << "not its own inverse";
    SWITCH_AKFMTX(n, ArrayView<double, 4>(twice.data(), n, n, n, n),
                  ArrayView<double, 4>(thrice.data(), n, n, n, n));
    EXPECT_EQ(thrice, in);
  }
  // Values named in the description of the rule.
  std::vector<double> in(16), gat(16 * 3, -5.0);
  ArrayView<double, 4> A(in.data(), 2, 2, 2, 2);
  for (int p = 1; p <= 2; ++p)
    for (int q = 1; q <= 2; ++q)
      for (int r = 1; r <= 2; ++r)
        for (int s = 1; s <= 2; ++s) A(p, q, r, s) = 1000 * p + 100 * q + 10 * r + s;
  // Point 2's block of a three-point array: the other blocks keep their values.
  ArrayView<double, 5> G(gat.data(), 2, 2, 2, 2, 3);
  // Block 2 covers entries 16 to 31 of the flat array, so the loop below checks 0 to 15 and 32 to
  // 47 for the untouched -5.
  SWITCH_AKFMTX(2, A, G.block(2));
  EXPECT_EQ(G(2, 1, 1, 1, 2), 1211);
  EXPECT_EQ(G(1, 2, 1, 1, 2), 1112);
  EXPECT_EQ(G(1, 1, 1, 2, 2), 2111);
  EXPECT_EQ(G(1, 1, 2, 1, 2), 1121);
  EXPECT_EQ(G(2, 1, 2, 2, 2), 2221);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(gat[k], -5.0);
    EXPECT_EQ(gat[32 + k], -5.0);
  }
  // Other dimensions write nothing.
  std::vector<double> one(1, 7.0), o1(1, 3.0);
  SWITCH_AKFMTX(1, ArrayView<double, 4>(one.data(), 1, 1, 1, 1),
                ArrayView<double, 4>(o1.data(), 1, 1, 1, 1));
  EXPECT_EQ(o1[0], 3.0);
}

TEST(NonlinearTangent, LeftCauchyGreenAndInverse) {
  // Expected values worked out by hand. For F = [1 1; 0 1], F F^T = [2 1; 1 1] with inverse [1 -1;
  // -1 2]. In one dimension B is 9 and the inverse slot is expected to be set to 0, not 1/9.
  struct Case {
    int n;
    std::vector<double> F, B, Binv;  // row-major
  } cases[] = {
      {2, {1, 1, 0, 1}, {2, 1, 1, 1}, {1, -1, -1, 2}},
      {2, {2, 0, 0, 1}, {4, 0, 0, 1}, {0.25, 0, 0, 1}},
      {3,
       {1, 1, 0, 0, 1, 0, 0, 0, 2},
       {2, 1, 0, 1, 1, 0, 0, 0, 4},
       {1, -1, 0, -1, 2, 0, 0, 0, 0.25}},
      {1, {3}, {9}, {0}},
  };
  for (const auto& c : cases) {
    // Both outputs start at 99, so an entry that BFFTCP leaves unwritten fails the comparison.
    MatrixXd F(c.n, c.n), B = MatrixXd::Constant(c.n, c.n, 99.0), Bi = B;
    for (int i = 0; i < c.n; ++i)
      for (int j = 0; j < c.n; ++j) F(i, j) = c.F[i * c.n + j];
    BFFTCP(c.n, cview_of(F), view_of(B), view_of(Bi));
    for (int i = 0; i < c.n; ++i)
      for (int j = 0; j < c.n; ++j) {
        EXPECT_DOUBLE_EQ(B(i, j), c.B[i * c.n + j]) << c.n;
        EXPECT_DOUBLE_EQ(Bi(i, j), c.Binv[i * c.n + j]) << c.n;
      }
  }
  // A general F: B symmetric, B B^-1 = I.
  std::mt19937 g(7);
  for (int n : {2, 3}) {
    for (int trial = 0; trial < 20; ++trial) {
      // Perturbing the identity keeps F near a plausible deformation. In 2-D the determinant
      // cannot drop below 0.6 * 0.6 - 0.4 * 0.4 = 0.2, which keeps B well enough conditioned for
      // the tight bound on B B^-1.
      MatrixXd F = MatrixXd::Identity(n, n) + random_matrix(g, n, 0.4), B(n, n), Bi(n, n);
      BFFTCP(n, cview_of(F), view_of(B), view_of(Bi));
      // The zero is exact: mirrored entries must be the same number, not merely close.
      EXPECT_EQ((B - B.transpose()).norm(), 0.0);
      EXPECT_LT((B * Bi - MatrixXd::Identity(n, n)).norm(), 1e-14);
    }
  }
  MatrixXd F(3, 3), B(3, 3), Bi(3, 3);
  F << 1, 0.5, 0, 0.2, 1, 0, 0, 0, 1;
  BFFTCP(3, cview_of(F), view_of(B), view_of(Bi));
  // det F = 1 - 0.5 * 0.2 = 0.9, and det B is its square.
  EXPECT_NEAR(B.determinant(), 0.81, 1e-15);
  EXPECT_LT((B * Bi - MatrixXd::Identity(3, 3)).norm(), 4e-16);
}

// Filled by position in the tests below, so the order of the members matters: {r, 1, 1, 0, 0.5}
// means transient, first rate form, not the first pass, increment 0.5.
struct TangentCase {
  PointMaterial mat;
  int KSSG, IRTFRM, IFIRST;
  double DTINC;
};

// The tangent of AKMT_FORM for B = B^-1 = I and stress T (row-major 2 x 2).
std::vector<double> form_2d(const TangentCase& c, const std::vector<double>& T) {
  MatrixXd I = MatrixXd::Identity(2, 2), T0(2, 2);
  T0 << T[0], T[1], T[2], T[3];
  // Prefilled with -9 so that an entry AKMT_FORM skips shows up, also where the expected value is
  // zero.
  std::vector<double> ak(16, -9.0);
  NonlinearOptions o;
  o.KSSG = c.KSSG;
  o.IRTFRM = c.IRTFRM;
  AKMT_FORM(c.mat, cview_of(I), cview_of(I), cview_of(T0), c.DTINC, c.IFIRST, o,
            ArrayView<double, 4>(ak.data(), 2, 2, 2, 2));
  return ak;
}
double at(const std::vector<double>& ak, int i, int j, int k, int l) {
  // One-based indices into column-major storage, first index fastest: (1, 2, 2, 1) is entry 0 + 2
  // + 4 + 0 = 6.
  return ak[(i - 1) + 2 * (j - 1) + 4 * (k - 1) + 8 * (l - 1)];
}

TEST(NonlinearTangent, TangentValues) {
  PointMaterial m;
  m.DEQSDR = 1, m.PG1 = 3, m.PG2 = 1;
  // Elastic part at B = I: 5 / 1 / 2 pattern.
  auto ak = form_2d({m, 0, 1, 0, 1.0}, {0, 0, 0, 0});
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k)
        for (int l = 1; l <= 2; ++l) {
          const double d =
              (i == j) * (k == l) * 1.0 + 2.0 * ((i == k) * (j == l) + (i == l) * (j == k));
          EXPECT_EQ(at(ak, i, j, k, l), d) << i << j << k << l;
        }
  // Stress terms only: not symmetric under (i,j) <-> (k,l).
  ak = form_2d({PointMaterial{}, 0, 1, 0, 1.0}, {1, 0, 0, 0});
  for (int e = 0; e < 16; ++e) {
    const int i = e % 2 + 1, j = e / 2 % 2 + 1, k = e / 4 % 2 + 1, l = e / 8 + 1;
    // The stress part is T tr(H) - T H^T. With only T11 = 1, component 11 is H11 + H22 - H11 =
    // H22, giving +1 at 1122, and component 12 is -H21, giving -1 at 1221. Entry 1111 cancels.
    const double want = (i == 1 && j == 1 && k == 2 && l == 2)   ? 1.0
                        : (i == 1 && j == 2 && k == 2 && l == 1) ? -1.0
                                                                 : 0.0;
    EXPECT_EQ(at(ak, i, j, k, l), want) << i << j << k << l;
  }
  // Rate terms: 8 / 4 / 2, and nothing on the first pass.
  PointMaterial r;
  r.PG3 = 2, r.PG4 = 1;
  // Dividing by the increment 0.5 doubles the rate constants: 1111 is 2 * (PG3 + 2 * PG4) = 8,
  // 1122 is 2 * PG3 = 4 and the shear entries are 2 * PG4 = 2.
  ak = form_2d({r, 1, 1, 0, 0.5}, {0, 0, 0, 0});
  EXPECT_EQ(at(ak, 1, 1, 1, 1), 8);
  EXPECT_EQ(at(ak, 2, 2, 2, 2), 8);
  EXPECT_EQ(at(ak, 1, 1, 2, 2), 4);
  EXPECT_EQ(at(ak, 2, 2, 1, 1), 4);
  for (auto e : {at(ak, 1, 2, 1, 2), at(ak, 1, 2, 2, 1), at(ak, 2, 1, 1, 2), at(ak, 2, 1, 2, 1)})
    EXPECT_EQ(e, 2);
  for (double v : form_2d({r, 1, 1, 1, 0.5}, {0, 0, 0, 0})) EXPECT_EQ(v, 0.0);
  // Steady: no dependence on the rate constants or the increment.
  PointMaterial all = m;
  all.PG3 = 5, all.PG4 = 6, all.PG5 = 7, all.PG6 = 8;
  // KSSG = 0 must switch the rate terms off completely, so even a different rate form and a tiny
  // increment leave the tangent exactly equal.
  EXPECT_EQ(form_2d({all, 0, 2, 0, 1e-3}, {0, 0, 0, 0}), form_2d({m, 0, 1, 0, 1.0}, {0, 0, 0, 0}));

  // Stress update: QT0 = I + tangent : [[0.1, 0], [0, 0]].
  MatrixXd I = MatrixXd::Identity(2, 2), T0 = I, H(2, 2);
  H << 0.1, 0, 0, 0;
  NonlinearOptions o;
  AKMT_GRDXU(m, cview_of(I), cview_of(I), cview_of(H), 1.0, o, view_of(T0));
  // From the 5 / 1 / 2 pattern, component 11 grows by 5 * 0.1 and component 22 by 1 * 0.1 on top
  // of the initial unit stress.
  EXPECT_NEAR(T0(0, 0), 1.5, 1e-15);
  EXPECT_NEAR(T0(1, 1), 1.1, 1e-15);
  EXPECT_EQ(T0(0, 1), 0.0);
  EXPECT_EQ(T0(1, 0), 0.0);
  MatrixXd T1 = T0, Z = MatrixXd::Zero(2, 2);
  // A zero gradient must leave the stress exactly as it was, whatever the rate constants.
  AKMT_GRDXU(all, cview_of(I), cview_of(I), cview_of(Z), 1.0, o, view_of(T1));
  EXPECT_EQ(T1, T0);
}

// The closed form of the contraction with any H, stress and rate terms
// included, for both rate forms, in 2-D and 3-D.
TEST(NonlinearTangent, ContractionIdentity) {
  std::mt19937 g(11);
  for (int n : {2, 3})
    for (int IRTFRM : {1, 2})
      for (int trial = 0; trial < 5; ++trial) {
        const MatrixXd F = MatrixXd::Identity(n, n) + random_matrix(g, n, 0.3);
        MatrixXd B(n, n), Bi(n, n);
        BFFTCP(n, cview_of(F), view_of(B), view_of(Bi));
        const MatrixXd T = random_matrix(g, n, 2.0), H = random_matrix(g, n, 1.0);
        PointMaterial m{1.7, 3.1, 0.4, 2.2, 1.3, 0.6, 0.9};
        const double dt = 0.25;
        NonlinearOptions o;
        o.NDIM = n;
        o.KSSG = 1;
        o.IRTFRM = IRTFRM;
        std::vector<double> ak(n * n * n * n);
        ArrayView<double, 4> AK(ak.data(), n, n, n, n);
        AKMT_FORM(m, cview_of(B), cview_of(Bi), cview_of(T), dt, 0, o, AK);
        const MatrixXd I = MatrixXd::Identity(n, n);
        // The weights pick one rate form: form 1 keeps PG4 S, form 2 replaces it with AM S + S AM,
        // where AM also depends on B and its inverse.
        const double WR1 = IRTFRM == 1 ? 1.0 : 0.0, WR2 = 1.0 - WR1;
        const MatrixXd AM = WR2 * (m.PG5 * B + m.PG6 * Bi + 0.5 * m.PG4 * I);
        const MatrixXd S = H + H.transpose();
        const MatrixXd rate =
            (1.0 / dt) * (m.PG3 * H.trace() * I + WR1 * m.PG4 * S + AM * S + S * AM);
        const MatrixXd material = m.DEQSDR * H.trace() * I + m.PG1 * (H * B + B * H.transpose()) -
                                  m.PG2 * (H.transpose() * Bi + Bi * H);
        const MatrixXd want = material + T * H.trace() - T * H.transpose() + rate;
        MatrixXd got = MatrixXd::Zero(n, n);
        for (int i = 1; i <= n; ++i)
          for (int j = 1; j <= n; ++j)
            for (int k = 1; k <= n; ++k)
              for (int l = 1; l <= n; ++l) got(i - 1, j - 1) += AK(i, j, k, l) * H(k - 1, l - 1);
        EXPECT_LT((got - want).norm(), 1e-12 * want.norm()) << n << " " << IRTFRM;
        // The stress update adds the same expression without the stress terms.
        MatrixXd T1 = T;
        AKMT_GRDXU(m, cview_of(B), cview_of(Bi), cview_of(H), dt, o, view_of(T1));
        EXPECT_LT(((T1 - T) - (material + rate)).norm(), 1e-12 * want.norm());
      }
}

// The plane point routine is the four steps of a point (B forms of the
// step-start gradient, stress update, B forms of the present gradient,
// switched tangent) without storing the B forms: bit for bit the same
// stress and tangent, steady and transient, both rate forms, first step or
// later.
TEST(NonlinearTangent, PlanePointRoutineIsTheFourStepsBitForBit) {
  std::mt19937 g(23);
  const MatrixXd I = MatrixXd::Identity(2, 2);
  for (int KSSG : {0, 1})
    for (int IRTFRM : {1, 2})
      for (int IFIRST : {0, 1})
        for (int trial = 0; trial < 4; ++trial) {
          const MatrixXd FP = I + random_matrix(g, 2, 0.3), F = I + random_matrix(g, 2, 0.3);
          const MatrixXd GU = random_matrix(g, 2, 0.2), T = random_matrix(g, 2, 5.0);
          // Large constants of mixed sign and size, so a different order of summation would be
          // likely to show in the last bits.
          const PointMaterial m{-1.86e7, 3.1e6, 0.4e6, 2.2e3, 1.3e3, 0.6e3, 0.9e3};
          NonlinearOptions o;
          o.KSSG = KSSG;
          o.IRTFRM = IRTFRM;
          const double dt = 0.37;
          MatrixXd B(2, 2), Bi(2, 2), T1 = T;
          std::vector<double> want(16), got(16);
          BFFTCP(2, cview_of(FP), view_of(B), view_of(Bi));
          // The order matters: the stress is updated with the B forms of FP, then B and Bi are
          // overwritten from F, and the tangent uses the updated stress T1 with the new B forms.
          AKMT_GRDXU(m, cview_of(B), cview_of(Bi), cview_of(GU), dt, o, view_of(T1));
          BFFTCP(2, cview_of(F), view_of(B), view_of(Bi));
          switched_tangent(m, cview_of(B), cview_of(Bi), cview_of(T1), dt, IFIRST, o,
                           ArrayView<double, 4>(want.data(), 2, 2, 2, 2));
          MatrixXd T2 = T;
          plane_point_tangent(m, FP.data(), GU.data(), F.data(), dt, IFIRST, o, T2.data(),
                              got.data());
          const auto same = [](const double* a, const double* b, int k) {
            // Comparing bytes is stricter than ==, since it also tells 0.0 from -0.0.
            return std::memcmp(a, b, sizeof(double) * static_cast<std::size_t>(k)) == 0;
          };
          EXPECT_TRUE(same(T1.data(), T2.data(), 4)) << KSSG << IRTFRM << IFIRST << trial;
          EXPECT_TRUE(same(want.data(), got.data(), 16)) << KSSG << IRTFRM << IFIRST << trial;
        }
}

TEST(NonlinearTangent, RateFormsAgreeWithoutDeformationCoefficients) {
  std::mt19937 g(5);
  for (int n : {2, 3}) {
    const MatrixXd F = MatrixXd::Identity(n, n) + random_matrix(g, n, 0.3);
    MatrixXd B(n, n), Bi(n, n);
    BFFTCP(n, cview_of(F), view_of(B), view_of(Bi));
    const MatrixXd T = random_matrix(g, n, 1.0);
    // With PG5 = PG6 = 0, AM reduces to 0.5 * PG4 * I, so AM S + S AM equals PG4 S and both rate
    // forms describe the same tangent up to rounding.
    PointMaterial m{1.2, 2.0, 0.5, 1.5, 0.7, 0.0, 0.0};
    std::vector<double> a1(n * n * n * n), a2(a1.size());
    NonlinearOptions o;
    o.NDIM = n;
    o.KSSG = 1;
    AKMT_FORM(m, cview_of(B), cview_of(Bi), cview_of(T), 0.1, 0, o,
              ArrayView<double, 4>(a1.data(), n, n, n, n));
    o.IRTFRM = 2;
    AKMT_FORM(m, cview_of(B), cview_of(Bi), cview_of(T), 0.1, 0, o,
              ArrayView<double, 4>(a2.data(), n, n, n, n));
    for (std::size_t e = 0; e < a1.size(); ++e)
      EXPECT_NEAR(a1[e], a2[e], 1e-13 * (1 + std::fabs(a1[e])));
  }
}

// Steady stress update = exact rate of
// sigma(F) = DEQSDR ln(det F) I + PG1 (B - I) + PG2 (B^-1 - I) along (I + eps L) F.
TEST(NonlinearTangent, StressUpdateIsTheRateOfTheHyperelasticStress) {
  std::mt19937 g(3);
  const PointMaterial m{2.5, 1.3, 0.7, 0, 0, 0, 0};
  const auto sigma = [&](const MatrixXd& F) {
    const int n = static_cast<int>(F.rows());
    const MatrixXd B = F * F.transpose(), I = MatrixXd::Identity(n, n);
    // The explicit MatrixXd forces evaluation before the return. A deduced return type would
    // otherwise be an Eigen expression still referring to the local B and I.
    return MatrixXd(m.DEQSDR * std::log(F.determinant()) * I + m.PG1 * (B - I) +
                    m.PG2 * (B.inverse() - I));
  };
  double worst = 0.0;
  for (int n : {2, 3})
    for (int trial = 0; trial < 20; ++trial) {
      MatrixXd F = MatrixXd::Identity(n, n) + random_matrix(g, n, 0.5);
      // The logarithm needs a positive determinant, and a nearly singular F would spoil both B^-1
      // and the finite difference, so such draws are skipped.
      if (F.determinant() <= 0.1) continue;
      const MatrixXd L = random_matrix(g, n, 1.0), I = MatrixXd::Identity(n, n);
      // T starts at zero, so after the call it holds the increment alone, and with unit time that
      // is the rate along L.
      MatrixXd B(n, n), Bi(n, n), T = MatrixXd::Zero(n, n);
      BFFTCP(n, cview_of(F), view_of(B), view_of(Bi));
      NonlinearOptions o;
      o.NDIM = n;
      AKMT_GRDXU(m, cview_of(B), cview_of(Bi), cview_of(L), 1.0, o, view_of(T));
      const double eps = 1e-7;
      // Central difference: the error falls with eps squared, leaving mostly rounding noise, which
      // the 1e-7 bound allows for.
      const MatrixXd fd = (sigma((I + eps * L) * F) - sigma((I - eps * L) * F)) / (2 * eps);
      const double rel = (T - fd).norm() / fd.norm();
      worst = std::max(worst, rel);
      EXPECT_LT(rel, 1e-7) << n << " trial " << trial;
    }
  RecordProperty("worst_relative_difference", std::to_string(worst));
}

}  // namespace
}  // namespace qwm
