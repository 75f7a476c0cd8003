// Shape and weighting functions, point rules, point geometry, lumping and
// the matrix kernels.
#include <gtest/gtest.h>

#include <cmath>

#include "quad_fixtures.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/shape.hpp"

namespace qwm::test_shape_rules {
namespace {

using namespace qwm::testing;

// Natural coordinates of the four corner nodes, counterclockwise from (-1, -1). The arrays count
// from 0 while nodes and points count from 1, hence the index node - 1 or p - 1 in the tests.
constexpr double kS[4] = {-1, 1, 1, -1};
constexpr double kT[4] = {-1, -1, 1, 1};

SideWeights sides(double a, double b, double c, double d) { return SideWeights{{a, b, c, d}}; }

// No weighting, equal weighting, and two mixed-sign sets that include factors of 1 and -1. A
// property that holds for all four sets does not depend on the sign or size of a factor.
const SideWeights kFactorSets[] = {sides(0, 0, 0, 0), sides(0.5, 0.5, 0.5, 0.5),
                                   sides(1, -1, 0.3, -0.7), sides(-0.9, 0.2, 1, 0.6)};

TEST(WeightingFunctions, AreOneAtTheirNodeAndZeroAtTheOthers) {
  for (int iwet : {0, 1, 2})
    for (const SideWeights& w : kFactorSets)
      for (int node = 1; node <= 4; ++node) {
        PointFunctions f;
        weighting_functions(iwet, w, true, f, kS[node - 1], kT[node - 1]);
        for (int i = 1; i <= 4; ++i) {
          const double want = i == node ? 1.0 : 0.0;
          // The shape functions must be exact here because s and t are exactly 1 or -1. The
          // weighting functions get a tolerance of 1e-15 for the rounding in their correction
          // terms.
          EXPECT_NEAR(f.N(i), want, 0.0) << "iwet " << iwet << " node " << node;
          EXPECT_NEAR(f.WSS(i), want, 1e-15) << "iwet " << iwet << " node " << node << " i " << i;
          EXPECT_NEAR(f.WTT(i), want, 1e-15) << "iwet " << iwet << " node " << node << " i " << i;
        }
      }
}

TEST(WeightingFunctions, ZeroFactorsGiveTheShapeFunctionsExactly) {
  for (int iwet : {1, 2})
    for (double s : {-0.8, 0.0, 0.3, kGauss2})
      for (double t : {-kGauss2, 0.1, 0.9}) {
        PointFunctions f;
        weighting_functions(iwet, SideWeights{}, true, f, s, t);
        for (int i = 1; i <= 4; ++i) {
          // Exact comparison: a zero factor has to remove the correction completely, leaving no
          // rounding residue in the values or the derivatives.
          EXPECT_EQ(f.WSS(i), f.N(i));
          EXPECT_EQ(f.WTT(i), f.N(i));
          EXPECT_EQ(f.DWSS(i), f.DNSS(i));
          EXPECT_EQ(f.DWTT(i), f.DNTT(i));
        }
      }
}

TEST(WeightingFunctions, WorkedValuesAtTheCentre) {
  PointFunctions f;
  weighting_functions(1, sides(0.5, 0.5, 0.5, 0.5), true, f, 0.0, 0.0);
  EXPECT_EQ(f.N(1), 0.25);
  // At the centre both linear functions along a side are 0.5. A factor of 0.5 moves 3 * 0.5 * 0.5
  // * 0.5 = 0.375 from one to the other, giving 0.125 and 0.875. Node 1 gets 0.125 * 0.125 =
  // 0.015625 and node 3 gets 0.875 * 0.875 = 0.765625.
  EXPECT_DOUBLE_EQ(f.WSS(1), 0.015625);
  EXPECT_DOUBLE_EQ(f.WSS(3), 0.765625);
  // Positive factors move weight towards node 3 (the +s, +t end of every side).
  EXPECT_DOUBLE_EQ(f.WSS(2), 0.875 * 0.125);
  EXPECT_DOUBLE_EQ(f.WSS(4), 0.125 * 0.875);
}

// The derivative outputs are the derivatives of the weighting outputs.
TEST(WeightingFunctions, DerivativesMatchCentralDifferences) {
  // With this step the rounding error of a difference is about 1e-16 / 1e-6 = 1e-10, so the
  // tolerance of 1e-8 leaves room for it.
  const double h = 1e-6;
  for (int iwet : {1, 2})
    for (const SideWeights& w : kFactorSets)
      for (double s : {-0.6, 0.2})
        for (double t : {-0.3, 0.7}) {
          PointFunctions f, sp, sm, tp, tm;
          weighting_functions(iwet, w, true, f, s, t);
          weighting_functions(iwet, w, true, sp, s + h, t);
          weighting_functions(iwet, w, true, sm, s - h, t);
          weighting_functions(iwet, w, true, tp, s, t + h);
          weighting_functions(iwet, w, true, tm, s, t - h);
          for (int i = 1; i <= 4; ++i) {
            // WSS is differenced along s only and WTT along t only, since DWSS and DWTT hold just
            // those partial derivatives.
            EXPECT_NEAR(f.DWSS(i), (sp.WSS(i) - sm.WSS(i)) / (2 * h), 1e-8) << iwet << " " << i;
            EXPECT_NEAR(f.DWTT(i), (tp.WTT(i) - tm.WTT(i)) / (2 * h), 1e-8) << iwet << " " << i;
            EXPECT_NEAR(f.DNSS(i), (sp.N(i) - sm.N(i)) / (2 * h), 1e-8);
            EXPECT_NEAR(f.DNTT(i), (tp.N(i) - tm.N(i)) / (2 * h), 1e-8);
          }
        }
}

TEST(WeightingFunctions, DirectionalWeightingUsesOnlyItsOwnSides) {
  PointFunctions a, b;
  // With switch 2, WSS takes its factors from sides 1 and 3 and WTT from sides 2 and 4. Each later
  // call changes one pair and keeps the other, so one of the two outputs has to stay identical to
  // the last bit.
  weighting_functions(2, sides(0.4, -0.3, 0.8, 0.6), true, a, 0.2, -0.5);
  weighting_functions(2, sides(0.4, 0.9, 0.8, -0.1), true, b, 0.2, -0.5);  // sides 2, 4 changed
  double sum_s = 0, sum_t = 0;
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(a.WSS(i), b.WSS(i));
    EXPECT_EQ(a.DWSS(i), b.DWSS(i));
    EXPECT_NE(a.WTT(i), b.WTT(i));
    sum_s += a.WSS(i);
    sum_t += a.WTT(i);
  }
  // Whatever one node loses another gains, so each set of weights still sums to 1.
  EXPECT_NEAR(sum_s, 1.0, 1e-15);
  EXPECT_NEAR(sum_t, 1.0, 1e-15);
  weighting_functions(2, sides(-0.5, -0.3, 0.1, 0.6), true, b, 0.2, -0.5);  // sides 1, 3 changed
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(a.WTT(i), b.WTT(i));
}

TEST(WeightingFunctions, EachRoutineReadsItsOwnSwitch) {
  QuadOptions opt;
  // The two switches are set to opposite values so that a routine reading the wrong one fails. The
  // point must lie off the nodes, where weights and shape functions coincide for any factors.
  opt.IWET = 1;
  opt.IWETF = 0;
  const SideWeights w = sides(0.7, 0.7, 0.7, 0.7);
  PointFunctions transport, flow, deriv;
  SHAPE(opt, w, transport, 0.1, 0.2);
  SHAPE_H(opt, w, flow, 0.1, 0.2);
  DSHAPE(opt, w, deriv, 0.1, 0.2);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(flow.WSS(i), flow.N(i));  // IWETF = 0: Galerkin
    EXPECT_NE(transport.WSS(i), transport.N(i));
    EXPECT_EQ(deriv.WSS(i), transport.WSS(i));
  }
}

TEST(WeightingFunctions, UnknownSwitchWritesOnlyTheShapeFunctions) {
  PointFunctions f;
  // The value -7 marks entries that have not been written. With an unknown switch, a reused
  // PointFunctions keeps the weights of its previous call.
  f.WSS = fill4(-7.0);
  f.WTT = fill4(-7.0);
  f.DWSS = fill4(-7.0);
  f.DWTT = fill4(-7.0);
  weighting_functions(3, kFactorSets[2], true, f, 0.1, 0.2);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(f.WSS(i), -7.0);
    EXPECT_EQ(f.DWTT(i), -7.0);
  }
  EXPECT_NEAR(f.N(1) + f.N(2) + f.N(3) + f.N(4), 1.0, 1e-15);
}

TEST(ShapeFunctions, BaseAndShape1Agree) {
  Vec4 n1, s1, t1, n2, s2, t2;
  // The two coordinates differ in size and sign, so exchanging s and t in either routine would
  // show up.
  BASE(n1, s1, t1, 0.37, -0.81);
  SHAPE1(n2, s2, t2, 0.37, -0.81);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(n1(i), n2(i));
    EXPECT_EQ(s1(i), s2(i));
    EXPECT_EQ(t1(i), t2(i));
  }
}

TEST(PointRules, OnlyElevenAndTwentyOneSelectTheNodes) {
  EXPECT_EQ(kGauss2, 0.577350269189626);
  // Code 21 is nodal here but 12 is not, whereas the boundary-side integrals take their end rule
  // from 11 and 12. The code -11 shows that the sign counts.
  for (int code : {11, 21, 0, 2, 12, 22, 1, -11}) {
    const bool nodal = code == 11 || code == 21;
    for (int p = 1; p <= 4; ++p) {
      double s, t;
      quad_point(code, p, s, t);
      // Both rules place point p in the direction of node p, differing only in distance from the
      // centre. Lumping relies on this pairing of point and node.
      const double g = nodal ? 1.0 : kGauss2;
      EXPECT_EQ(s, g * kS[p - 1]) << code;
      EXPECT_EQ(t, g * kT[p - 1]) << code;
    }
  }
}

// Point factors of an element: sum and per-point values under both rules.
double factor_sum(const Quad& q, int code, double cylind, double* det = nullptr) {
  QuadOptions opt;
  PointFunctions f;
  PointGeometry g;
  double sum = 0.0;
  for (int p = 1; p <= 4; ++p) {
    double s, t;
    quad_point(code, p, s, t);
    // The order matters: DSHAPE supplies the local derivatives that NDERI turns into global ones
    // and the determinant, and point_factor needs both that determinant and N.
    DSHAPE(opt, SideWeights{}, f, s, t);
    NDERI(q.X, q.Z, f, g);
    // When given, det must have room for four values, one for each point.
    if (det) det[p - 1] = g.DETJ;
    sum += point_factor(g.DETJ, cylind, f.N, q.X);
  }
  return sum;
}

TEST(PointGeometry, DeterminantDerivativesAndPointFactors) {
  // For a rectangle the determinant is a quarter of the area, signed by the node order, unlike the
  // triangle area, which is absolute. The four point factors sum to the area, or in the
  // axisymmetric case to the integral of x: for x from 2 to 4 and height 1, (16 - 4) / 2 = 6.
  struct Case {
    Quad q;
    double cylind, det, sum;
  } cases[] = {
      {unit_square(), 0.0, 0.25, 1.0},
      {{vec4(0, 0, 1, 1), vec4(0, 1, 1, 0)}, 0.0, -0.25, -1.0},  // clockwise
      {rect(2, 0, 2, 1), 1.0, 0.5, 6.0},                         // integral of x
      {rect(2, 0, 2, 1), 2.5, 0.5, 6.0},                         // a switch, not an exponent
      {rect(2, 0, 2, 1), 0.0, 0.5, 2.0},
  };
  for (const Case& c : cases)
    for (int code : {0, 11}) {
      double det[4];
      EXPECT_NEAR(factor_sum(c.q, code, c.cylind, det), c.sum, 1e-14) << code;
      for (double d : det) EXPECT_NEAR(d, c.det, 1e-15);
    }

  // dN/dx on the unit square: (-0.5 (1 - t), 0.5 (1 - t), 0.5 (1 + t), -0.5 (1 + t)).
  const Quad q = skewed();
  PointFunctions f;
  PointGeometry g;
  // The local functions depend only on s and t, so f serves both elements below and only NDERI is
  // repeated.
  DSHAPE(QuadOptions{}, SideWeights{}, f, 0.3, -0.6);
  NDERI(unit_square().X, unit_square().Z, f, g);
  // With t = -0.6, 0.5 * (1 - t) is 0.8 and 0.5 * (1 + t) is 0.2.
  EXPECT_TRUE(vec_near(g.DNX, vec4(-0.8, 0.8, 0.2, -0.2), 1e-15));
  // On any element the derivatives reproduce a linear field's gradient.
  NDERI(q.X, q.Z, f, g);
  double gx = 0, gz = 0;
  for (int i = 1; i <= 4; ++i) {
    // The nodal values are those of the field 3x - 2z, whose gradient is (3, -2) everywhere.
    gx += g.DNX(i) * (3.0 * q.X(i) - 2.0 * q.Z(i));
    gz += g.DNZ(i) * (3.0 * q.X(i) - 2.0 * q.Z(i));
  }
  EXPECT_NEAR(gx, 3.0, 1e-13);
  EXPECT_NEAR(gz, -2.0, 1e-13);
}

TEST(Lumping, PointWeightsAndRowSums) {
  Vec4 N = vec4(0.1, 0.2, 0.3, 0.4), NN;
  // Switch 0 passes N through. The nonzero switch 5 replaces it by a unit vector at the point's
  // own node, here 3.
  lumped_weights(0, 3, N, NN);
  EXPECT_TRUE(vec_near(NN, N, 0.0));
  lumped_weights(5, 3, N, NN);
  EXPECT_TRUE(vec_near(NN, vec4(0, 0, 1, 0), 0.0));

  Mat4 a = mat4({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
  // Lumping works in place, so the copy is taken before a is overwritten.
  Mat4 b = a;
  row_sum_lump(a);
  EXPECT_TRUE(mat_same(a, diag(10, 26, 42, 58)));
  // The sums stop at column 3 as well: row 1 gives 1 + 2 + 3 = 6, not 10.
  row_sum_lump(b, 3);  // triangle block: row and column 4 untouched
  EXPECT_TRUE(mat_same(b, mat4({{6, 0, 0, 4}, {0, 18, 0, 8}, {0, 0, 30, 12}, {13, 14, 15, 16}})));
}

TEST(Kernels, ThreeNodesLeaveRowAndColumnFourAlone) {
  // The fourth entries are nonzero on purpose, so a kernel that ran on to node 4 would leave a
  // trace.
  const Vec4 a = vec4(0.3, -0.2, 0.5, 0.7), b = vec4(-0.1, 0.4, 0.2, 0.9);
  Mat4 m1, m2, m3, m4;
  MATRIX(3, a, b, 1.0, 2.0, 0.5, 1.5, m1);
  VMATRIX(3, a, b, a, 1.0, 2.0, 1.5, m2);
  VMATRIX1(3, a, b, a, b, 1.0, 2.0, 1.5, m3);
  KMATRIX(3, a, 2.0, 1.5, m4);
  for (const Mat4* m : {&m1, &m2, &m3, &m4})
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ((*m)(4, k), 0.0);
      EXPECT_EQ((*m)(k, 4), 0.0);
    }
  // MATRIX with a unit tensor: symmetric, and rows of a gradient set that sums
  // to zero sum to zero.
  const Vec4 dx = vec4(-0.5, 0.5, 0.25, -0.25), dz = vec4(-0.2, -0.3, 0.3, 0.2);
  Mat4 k;
  MATRIX(4, dx, dz, 1.0, 1.0, 0.0, 2.0, k);
  for (int i = 1; i <= 4; ++i) {
    // Zero row sums mean that a constant field produces no flux.
    EXPECT_NEAR(k(i, 1) + k(i, 2) + k(i, 3) + k(i, 4), 0.0, 1e-16);
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(k(i, j), k(j, i));
  }
}

// Mass and stiffness assembled from the kernels by the common point loop.
void kernel_matrices(const Quad& q, int code, double cylind, Mat4& mass, Mat4& stiff) {
  QuadOptions opt;
  PointFunctions f;
  PointGeometry g;
  // The kernels add to their output, so the matrices must be cleared once before the loop and not
  // inside it.
  mass.zero();
  stiff.zero();
  for (int p = 1; p <= 4; ++p) {
    double s, t;
    quad_point(code, p, s, t);
    DSHAPE(opt, SideWeights{}, f, s, t);
    NDERI(q.X, q.Z, f, g);
    const double w = point_factor(g.DETJ, cylind, f.N, q.X);
    // Passing N makes the kernel add w * N_i * N_j, the mass term.
    KMATRIX(4, f.N, 1.0, w, mass);
    MATRIX(4, g.DNX, g.DNZ, 1.0, 1.0, 0.0, w, stiff);
  }
}

TEST(Kernels, ClosedFormMassAndStiffness) {
  struct Case {
    const char* name;
    Quad q;
    int code;
    double cylind;
    Mat4 mass, stiff;
  };
  // Unequal sides separate the scalings: the x part of the stiffness goes with b / a = 1/6, the z
  // part with a / b = 6, and the mass with the area 1.5.
  const double a = 3.0, b = 0.5;
  const Case cases[] = {
      {"unit square, Gauss", unit_square(), 0, 0.0, mass_gauss(),
       sum(stiff_x_gauss(), stiff_z_gauss())},
      {"unit square, nodal", unit_square(), 11, 0.0, diag(0.25, 0.25, 0.25, 0.25),
       sum(stiff_x_nodal(), stiff_z_nodal())},
      {"rectangle, Gauss", rect(-1, 4, a, b), 22, 0.0, scaled(mass_gauss(), a * b),
       sum(scaled(stiff_x_gauss(), b / a), scaled(stiff_z_gauss(), a / b))},
      {"rectangle, nodal", rect(-1, 4, a, b), 21, 0.0,
       diag(a * b / 4, a * b / 4, a * b / 4, a * b / 4),
       sum(scaled(stiff_x_nodal(), b / a), scaled(stiff_z_nodal(), a / b))},
  };
  for (const Case& c : cases) {
    Mat4 mass, stiff;
    kernel_matrices(c.q, c.code, c.cylind, mass, stiff);
    EXPECT_TRUE(mat_near(mass, c.mass, 1e-14)) << c.name;
    EXPECT_TRUE(mat_near(stiff, c.stiff, 1e-13)) << c.name;
  }
  // Axisymmetric rectangle (2,0)-(4,1).
  Mat4 mass, stiff;
  // The entries sum to 216 / 36 = 6, the same integral of x as in the point factor test.
  kernel_matrices(rect(2, 0, 2, 1), 0, 1.0, mass, stiff);
  EXPECT_TRUE(mat_near(mass,
                       mat4({{20, 12, 6, 10}, {12, 28, 14, 6}, {6, 14, 28, 12}, {10, 6, 12, 20}},
                            1.0 / 36),
                       1e-14));
  kernel_matrices(rect(2, 0, 2, 1), 11, 1.0, mass, stiff);
  // Each node gets the determinant 0.5 times its own radius: 0.5 * 2 = 1 on the inner side and 0.5
  // * 4 = 2 on the outer.
  EXPECT_TRUE(mat_near(mass, diag(1, 2, 2, 1), 1e-15));
}

}  // namespace
}  // namespace qwm::test_shape_rules
