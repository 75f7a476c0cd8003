// Element integrals of the geomechanics (GMQ4, GMQ3): closed forms on simple
// elements, rule selection, orientation, the radius factor, and exactness for
// linear fields on distorted elements.
#include <gtest/gtest.h>

#include <cmath>

#include "quadrature/mech_elements.hpp"

namespace qwm {
namespace {

Mat24 coords(std::initializer_list<std::pair<double, double>> nodes) {
  Mat24 c;
  int r = 1;
  for (auto [x, z] : nodes) {
    c(1, r) = x;
    c(2, r) = z;
    ++r;
  }
  return c;
}

MechElement run(int nen, int code, double CYLIND, const Mat24& xz) {
  MechElement e;
  // Poison the outputs: every entry must be overwritten.
  for (auto* m : {&e.QNL, &e.QNNL}) m->a.fill({7, 7, 7, 7});
  e.QDJACL.v.fill(7);
  for (auto& m : e.QNDNL.d) m.a.fill({7, 7, 7, 7});
  for (auto& row : e.QDNDNL.d)
    for (auto& m : row) m.a.fill({7, 7, 7, 7});
  mech_element(nen, code, CYLIND, xz, e);
  return e;
}

const Mat24 kSquare = coords({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
const Mat24 kTri = coords({{0, 0}, {1, 0}, {0, 1}});

TEST(MechElements, UnitSquareGaussClosedForms) {
  const MechElement e = run(4, 12, 0.0, kSquare);
  const double tol = 1e-15;
  double total = 0.0;
  for (int s = 1; s <= 4; ++s) EXPECT_NEAR(e.QDJACL(s), 0.25, tol);
  for (int r = 1; r <= 4; ++r) {
    double row = 0.0;
    for (int q = 1; q <= 4; ++q) {
      const int gap = std::abs(r - q);
      const double want = gap == 0 ? 1.0 / 9 : gap == 2 ? 1.0 / 36 : 1.0 / 18;
      EXPECT_NEAR(e.QNNL(r, q), want, tol) << r << "," << q;
      row += e.QNNL(r, q);
    }
    EXPECT_NEAR(row, 0.25, tol);
    total += row;
  }
  EXPECT_NEAR(total, 1.0, tol);
  EXPECT_NEAR(e.QDNDNL(1, 1, 1, 1), 1.0 / 3, tol);
  EXPECT_NEAR(e.QDNDNL(1, 1, 1, 2), -1.0 / 3, tol);
  EXPECT_NEAR(e.QDNDNL(1, 1, 1, 3), -1.0 / 6, tol);
  EXPECT_NEAR(e.QDNDNL(1, 1, 1, 4), 1.0 / 6, tol);
  EXPECT_NEAR(e.QNDNL(1, 1, 1), -1.0 / 6, tol);
  EXPECT_NEAR(e.QNDNL(1, 1, 2), 1.0 / 6, tol);
  // The Gauss abscissa is the stored 15-digit literal.
  const double g = 0.577350269189626;
  EXPECT_EQ(e.QNL(1, 1), 0.25 * (g + 1.0) * (g + 1.0));
}

TEST(MechElements, OnlyTwelveAndTwentyTwoSelectGaussPoints) {
  struct Case {
    int code;
    bool gauss;
  };
  for (Case c : {Case{12, true}, Case{22, true}, Case{11, false}, Case{21, false}, Case{0, false},
                 Case{13, false}, Case{-12, false}}) {
    const MechElement q = run(4, c.code, 0.0, kSquare);
    const MechElement t = run(3, c.code, 0.0, kTri);
    if (c.gauss) {
      EXPECT_NE(q.QNL(1, 2), 0.0) << c.code;
      EXPECT_EQ(t.QNL(1, 1), 0.666666666666667) << c.code;
      EXPECT_EQ(t.QNL(1, 2), 0.166666666666667) << c.code;
      EXPECT_EQ(t.QNL(1, 4), 0.166666666666667) << c.code;
      continue;
    }
    for (int s = 1; s <= 4; ++s)
      for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(q.QNL(s, r), s == r ? 1.0 : 0.0) << c.code;
        EXPECT_EQ(t.QNL(s, r), s == r && s < 4 ? 1.0 : 0.0) << c.code;
        EXPECT_EQ(q.QNNL(s, r), s == r ? 0.25 : 0.0) << c.code;
      }
    EXPECT_EQ(q.QDNDNL(1, 1, 1, 1), 0.5);
    EXPECT_EQ(q.QDNDNL(1, 1, 1, 2), -0.5);
    EXPECT_EQ(q.QDNDNL(1, 1, 1, 3), 0.0);
  }
}

TEST(MechElements, TriangleClosedFormsAndEmptyFourthNode) {
  const double w = 0.5 * 0.333333333333333;
  for (int code : {11, 12}) {
    const MechElement e = run(3, code, 0.0, kTri);
    for (int s = 1; s <= 3; ++s) EXPECT_EQ(e.QDJACL(s), w);
    EXPECT_EQ(e.QDJACL(4), 0.0);
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(e.QNL(4, k), 0.0);
      EXPECT_EQ(e.QNNL(4, k), 0.0);
      EXPECT_EQ(e.QNNL(k, 4), 0.0);
      for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(e.QNDNL(i, 4, k), 0.0);
        EXPECT_EQ(e.QNDNL(i, k, 4), 0.0);
        for (int j = 1; j <= 2; ++j) {
          EXPECT_EQ(e.QDNDNL(i, j, 4, k), 0.0);
          EXPECT_EQ(e.QDNDNL(i, j, k, 4), 0.0);
        }
      }
    }
    EXPECT_NEAR(e.QDNDNL(1, 1, 1, 1), 0.5, 1e-14);
    // dN/dx = (-1, 1, 0), dN/dz = (-1, 0, 1): QDNDNL(x, z, 2, 3) = 1 * 1 * area.
    EXPECT_NEAR(e.QDNDNL(1, 2, 2, 3), 0.5, 1e-14);
    EXPECT_NEAR(e.QDNDNL(2, 1, 2, 3), 0.0, 1e-14);
    for (int r = 1; r <= 3; ++r)
      for (int q = 1; q <= 3; ++q) {
        const double want = code == 11 ? (r == q ? w : 0.0) : (r == q ? 1.0 / 12 : 1.0 / 24);
        EXPECT_NEAR(e.QNNL(r, q), want, 1e-14) << code << " " << r << "," << q;
      }
  }
}

TEST(MechElements, ClockwiseNodes) {
  // Quadrilateral: negative factors, integrals of opposite sign.
  const MechElement q = run(4, 12, 0.0, coords({{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
  for (int s = 1; s <= 4; ++s) EXPECT_NEAR(q.QDJACL(s), -0.25, 1e-15);
  EXPECT_NEAR(q.QNNL(1, 1), -1.0 / 9, 1e-15);
  // Triangle: positive factors, negated derivatives; QDNDNL unaffected.
  const MechElement c = run(3, 12, 0.0, coords({{0, 0}, {0, 1}, {1, 0}}));
  const MechElement a = run(3, 12, 0.0, kTri);
  for (int s = 1; s <= 3; ++s) EXPECT_GT(c.QDJACL(s), 0.0);
  // Node 2 of the clockwise list is (0, 1), node 3 of the counter-clockwise one.
  EXPECT_NEAR(c.QNDNL(2, 2, 2), -a.QNDNL(2, 3, 3), 1e-15);
  EXPECT_NEAR(c.QDNDNL(2, 2, 2, 2), a.QDNDNL(2, 2, 3, 3), 1e-15);
}

TEST(MechElements, RadiusFactor) {
  const MechElement q = run(4, 12, 1.0, coords({{1, 0}, {2, 0}, {2, 1}, {1, 1}}));
  EXPECT_NEAR(q.QDJACL(1) + q.QDJACL(2) + q.QDJACL(3) + q.QDJACL(4), 1.5, 1e-14);
  // Nodal rule on a triangle with a vertex on the axis: that vertex weighs 0.
  const Mat24 t = coords({{0, 0}, {2, 0}, {0, 2}});
  const MechElement n = run(3, 11, 1.0, t);
  EXPECT_EQ(n.QDJACL(1), 0.0);
  EXPECT_EQ(n.QDJACL(2), (2.0 * 0.333333333333333) * 2.0);
  // A NaN switch counts as not 0.
  const MechElement z = run(3, 11, std::nan(""), t);
  EXPECT_EQ(z.QDJACL(2), n.QDJACL(2));
}

// On distorted elements every rule integrates a linear field's derivatives
// exactly: sum_q QNDNL(i, r, q) x_k(q) = delta_ik int N_r, and a constant field
// has no gradient.
TEST(MechElements, LinearFieldsOnDistortedElements) {
  struct Case {
    int nen;
    Mat24 xz;
  };
  const Case cases[] = {{4, coords({{0.1, -0.2}, {1.3, 0.1}, {1.1, 0.9}, {-0.2, 1.4}})},
                        {3, coords({{0.3, 0.2}, {1.7, -0.4}, {0.6, 1.1}})}};
  for (const Case& c : cases)
    for (int code : {11, 12, 21, 22})
      for (double cyl : {0.0, 1.0}) {
        const MechElement e = run(c.nen, code, cyl, c.xz);
        for (int r = 1; r <= c.nen; ++r) {
          double mass = 0.0;
          for (int q = 1; q <= c.nen; ++q) mass += e.QNNL(r, q);
          for (int i = 1; i <= 2; ++i) {
            double constant = 0.0;
            for (int q = 1; q <= c.nen; ++q) constant += e.QNDNL(i, r, q);
            EXPECT_NEAR(constant, 0.0, 1e-14);
            for (int k = 1; k <= 2; ++k) {
              double grad = 0.0;
              for (int q = 1; q <= c.nen; ++q) grad += e.QNDNL(i, r, q) * c.xz(k, q);
              EXPECT_NEAR(grad, i == k ? mass : 0.0, 1e-13)
                  << "nen " << c.nen << " code " << code << " cyl " << cyl;
              // int dN_r/dx_i * dx_k/dx_j = delta_jk int dN_r/dx_i, and
              // int dN_r/dx_i = sum_p QNDNL(i, p, r) since the N_p sum to 1.
              for (int j = 1; j <= 2; ++j) {
                double stiff = 0.0, dn = 0.0;
                for (int q = 1; q <= c.nen; ++q) stiff += e.QDNDNL(i, j, r, q) * c.xz(k, q);
                for (int p = 1; p <= c.nen; ++p) dn += e.QNDNL(i, p, r);
                EXPECT_NEAR(stiff, j == k ? dn : 0.0, 1e-13);
              }
            }
          }
        }
      }
}

}  // namespace
}  // namespace qwm
