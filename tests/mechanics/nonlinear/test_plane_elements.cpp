// Triangle and quadrilateral integrals of the finite-strain model, their
// shape functions and Jacobian.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>

#include "nonlinear_fixture.hpp"
#include "quadrature/shape.hpp"

namespace qwm {
namespace {

using test::ElementData;
using Eigen::MatrixXd;

// Checks the plane element integrals against closed forms, an independently built stiffness matrix
// and the symmetries they must obey. A test fills an ElementData with nodes, stress and moduli,
// calls run2 with the node count and an integration code, and then reads the arrays it left: DGRAV
// for products of shape functions, DND for the coupling, R12 for the stress loads and DMG for the
// stiffness. Another run2 on the same object overwrites those arrays, so the checks must come
// before it. The constant g is 1/sqrt(3), the 2 x 2 Gauss point coordinate.
const double g = 0.577350269189626;

TEST(NonlinearPlane, BilinearFunctionsAndJacobian) {
  // The bits of s-factor x 0.25 x t-factor, and partition of unity.
  for (double s : {-1.0, -g, 0.0, 0.3, 1.0})
    for (double t : {-1.0, 0.7, g}) {
      Vec4 N;
      Mat42 D;
      BASESHAPE(N, D, s, t);
      // Compared exactly, so the order of the multiplications matters: another grouping could
      // differ in the last bit.
      EXPECT_EQ(N(1), ((1 - s) * 0.25) * (1 - t));
      EXPECT_EQ(N(3), ((1 + s) * 0.25) * (1 + t));
      EXPECT_EQ(D(2, 2), -((1 + s) * 0.25));
      EXPECT_NEAR(N(1) + N(2) + N(3) + N(4), 1.0, 1e-15);
      // The shape functions sum to 1 everywhere, so their s-derivatives must cancel, here without
      // any rounding left.
      EXPECT_EQ(D(1, 1) + D(2, 1) + D(3, 1) + D(4, 1), 0.0);
    }
  Vec4 N;
  Mat42 D;
  BASESHAPE(N, D, -g, -g);
  // ((1 + 0.57735) / 2)^2 = 0.788675^2 = 0.622008.
  EXPECT_NEAR(N(1), 0.622008, 1e-6);

  struct Case {
    double x[4], z[4];
    // H holds the derivatives of x and z with respect to s and t. The reference square has side 2,
    // so the unit square gives 0.5 on the diagonal and det 0.25; the 4 x 2 rectangle gives 2 and
    // 1, det 2. The second case lists its nodes clockwise, which makes det negative.
    double H[2][2], det;
  } cases[] = {
      {{0, 1, 1, 0}, {0, 0, 1, 1}, {{0.5, 0}, {0, 0.5}}, 0.25},
      {{0, 0, 1, 1}, {0, 1, 1, 0}, {{0, 0.5}, {0.5, 0}}, -0.25},
      {{0, 4, 4, 0}, {0, 0, 2, 2}, {{2, 0}, {0, 1}}, 2.0},
  };
  for (const auto& c : cases) {
    double q[8];
    // Coordinates are interleaved as x, z per node, because the 2 x 4 view runs fastest over the
    // direction.
    for (int k = 0; k < 4; ++k) q[2 * k] = c.x[k], q[2 * k + 1] = c.z[k];
    for (double s : {-g, 0.4}) {
      BASESHAPE(N, D, s, -0.2);
      Mat22 P;
      double det;
      GET_PJAB(ArrayView<const double, 2>(q, 2, 4), D, P, det);
      EXPECT_EQ(det, c.det);
      // PJAB is the inverse of H.
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
          double e = 0;
          for (int k = 0; k < 2; ++k) e += c.H[i][k] * P(k + 1, j + 1);
          EXPECT_EQ(e, i == j ? 1.0 : 0.0);
        }
    }
  }
}

TEST(NonlinearPlane, QuadrilateralIntegralsOfTheUnitSquare) {
  ElementData e(2);
  e.set_nodes({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  e.uniform_stress({1, 0, 0, 1});
  e.dgrav.assign(e.dgrav.size(), 5.0);  // stale values are cleared
  e.run2(4, 12);
  // Exact integrals of N_J N_L over the unit square, times 36: 4 for a node with itself, 2 for
  // neighbours, 1 across the diagonal. Each row sums to 9/36, a quarter of the area.
  const double W[4][4] = {{4, 2, 1, 2}, {2, 4, 2, 1}, {1, 2, 4, 2}, {2, 1, 2, 4}};
  // With unit stress on the diagonal R12 reduces to the integral of dN_J/dx_i, which is plus or
  // minus one half.
  const double R[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
  for (int J = 1; J <= 4; ++J) {
    for (int L = 1; L <= 4; ++L) EXPECT_NEAR(e.DGRAV()(J, L), W[J - 1][L - 1] / 36, 1e-16);
    for (int i = 1; i <= 2; ++i) EXPECT_NEAR(e.R12()(J, i), R[J - 1][i - 1], 1e-15);
    // The fifth column was preset to 5.0 as well, so clearing must reach beyond the four nodes.
    EXPECT_EQ(e.DGRAV()(J, 5), 0.0);
  }
  e.run2(4, 11);
  for (int J = 1; J <= 4; ++J) {
    // Under code 11 the matrix is lumped: each node keeps its row sum of 0.25 on the diagonal,
    // while R12 stays the same.
    for (int L = 1; L <= 4; ++L) EXPECT_NEAR(e.DGRAV()(J, L), J == L ? 0.25 : 0.0, 1e-16);
    for (int i = 1; i <= 2; ++i) EXPECT_NEAR(e.R12()(J, i), R[J - 1][i - 1], 1e-15);
  }
  // 2 x 1 rectangle with T0(1,1) = 3.
  ElementData r(2);
  r.set_nodes({{0, 0}, {2, 0}, {2, 1}, {0, 1}});
  r.uniform_stress({3, 0, 0, 0});
  r.run2(4, 22);
  // The integral of dN_1/dx over the 2 x 1 rectangle is -0.5, and the stress of 3 makes it -1.5.
  const double R2[4] = {-1.5, 1.5, 1.5, -1.5};
  for (int J = 1; J <= 4; ++J) {
    EXPECT_NEAR(r.R12()(J, 1), R2[J - 1], 1e-15);
    EXPECT_EQ(r.R12()(J, 2), 0.0);
  }
  // Listed clockwise: every integral changes sign (nodes renumbered).
  ElementData c(2);
  c.set_nodes({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  c.uniform_stress({1, 0.3, 0.2, 1});
  c.isotropic(1.0, 0.5);
  e.uniform_stress({1, 0.3, 0.2, 1});
  e.isotropic(1.0, 0.5);
  e.run2(4, 12);
  c.run2(4, 12);
  // For example, clockwise node 2 lies at (0, 1), which is node 4 of the other element.
  const int perm[4] = {1, 4, 3, 2};  // clockwise node k is counter-clockwise node perm[k]
  double sum = 0;
  for (int J = 1; J <= 4; ++J)
    for (int L = 1; L <= 4; ++L) {
      const int Jc = perm[J - 1], Lc = perm[L - 1];
      sum += c.DGRAV()(J, L);
      EXPECT_NEAR(c.DGRAV()(J, L), -e.DGRAV()(Jc, Lc), 1e-15);
      EXPECT_NEAR(c.DND(0)(J, L), -e.DND(0)(Jc, Lc), 1e-15);
      for (int a = 1; a <= 2; ++a) {
        EXPECT_NEAR(c.R12()(J, a), -e.R12()(Jc, a), 1e-15);
        for (int b = 1; b <= 2; ++b)
          EXPECT_NEAR(c.DMG()(J, L, a, b), -e.DMG()(Jc, Lc, a, b), 1e-14);
      }
    }
  // Summed over both indices the shape functions give 1, so the total is the signed area, -1.
  EXPECT_NEAR(sum, -1.0, 1e-15);
}

// Textbook plane strain: sum over 2 x 2 Gauss points of B^T D B det J,
// degrees of freedom (node, direction) at 2 (J - 1) + a - 1.
MatrixXd plane_strain_stiffness(const double x[4], const double z[4], double lambda, double mu) {
  MatrixXd K = MatrixXd::Zero(8, 8), D(3, 3);
  D << lambda + 2 * mu, lambda, 0, lambda, lambda + 2 * mu, 0, 0, 0, mu;
  const double S[4] = {-1, 1, 1, -1}, T[4] = {-1, -1, 1, 1};
  for (int p = 0; p < 4; ++p) {
    const double s = g * S[p], t = g * T[p];
    Eigen::Matrix<double, 2, 4> dl;
    for (int k = 0; k < 4; ++k) {
      dl(0, k) = 0.25 * S[k] * (1 + T[k] * t);
      dl(1, k) = 0.25 * T[k] * (1 + S[k] * s);
    }
    Eigen::Matrix<double, 4, 2> X;
    for (int k = 0; k < 4; ++k) X(k, 0) = x[k], X(k, 1) = z[k];
    const Eigen::Matrix2d J = dl * X;
    const Eigen::Matrix<double, 2, 4> dx = J.inverse() * dl;
    MatrixXd B = MatrixXd::Zero(3, 8);
    for (int k = 0; k < 4; ++k) {
      B(0, 2 * k) = dx(0, k);
      B(1, 2 * k + 1) = dx(1, k);
      B(2, 2 * k) = dx(1, k);
      B(2, 2 * k + 1) = dx(0, k);
    }
    K += B.transpose() * D * B * J.determinant();
  }
  return K;
}

TEST(NonlinearPlane, SmallStrainLimitOfTheQuadrilateral) {
  const double lambda = 1.7, mu = 0.9;
  struct Geometry {
    double x[4], z[4];
  } shapes[] = {{{0, 1, 1, 0}, {0, 0, 1, 1}}, {{0, 2.1, 1.8, -0.3}, {0.1, -0.2, 1.4, 1.1}}};
  // The square has a constant Jacobian; the distorted shape makes it vary between the Gauss
  // points.
  for (const auto& sh : shapes) {
    ElementData e(2);
    for (int k = 0; k < 4; ++k) e.QXZ()(1, k + 1) = sh.x[k], e.QXZ()(2, k + 1) = sh.z[k];
    e.isotropic(lambda, mu);
    e.run2(4, 0);
    const MatrixXd K = plane_strain_stiffness(sh.x, sh.z, lambda, mu);
    for (int J = 1; J <= 4; ++J)
      for (int L = 1; L <= 4; ++L)
        for (int a = 1; a <= 2; ++a)
          for (int b = 1; b <= 2; ++b) {
            // a: column component (node L), b: row component (node J)
            const double k = K(2 * (J - 1) + b - 1, 2 * (L - 1) + a - 1);
            // The tolerance scales with the largest stiffness entry, since rounding errors grow
            // with it.
            EXPECT_NEAR(e.DMG()(J, L, a, b), k, 1e-15 * K.cwiseAbs().maxCoeff());
            // Symmetry requires swapping the nodes and the components together.
            EXPECT_NEAR(e.DMG()(J, L, a, b), e.DMG()(L, J, b, a), 1e-15 * K.cwiseAbs().maxCoeff());
          }
    // Translations and the rotation (-z, x) are in the null space.
    for (int mode = 0; mode < 3; ++mode)
      for (int J = 1; J <= 4; ++J)
        for (int b = 1; b <= 2; ++b) {
          double f = 0;
          for (int L = 1; L <= 4; ++L) {
            const double u[2] = {mode == 0   ? 1.0
                                 : mode == 2 ? -e.QXZ()(2, L)
                                             : 0.0,
                                 mode == 1   ? 1.0
                                 : mode == 2 ? e.QXZ()(1, L)
                                             : 0.0};
            // Gives the force at node J in direction b; a rigid motion causes no strain, so it
            // must vanish.
            for (int a = 1; a <= 2; ++a) f += e.DMG()(J, L, a, b) * u[a - 1];
          }
          EXPECT_NEAR(f, 0.0, 1e-14) << "mode " << mode;
        }
  }
  ElementData u(2);
  u.set_nodes({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  u.isotropic(lambda, mu);
  u.run2(4, 22);
  // (lambda + 2 mu)/3 from stretching plus mu/3 from shear; with 1.7 and 0.9 this is 4.4/3.
  EXPECT_NEAR(u.DMG()(1, 1, 1, 1), (lambda + 3 * mu) / 3, 1e-15);
}

TEST(NonlinearPlane, TriangleIntegrals) {
  ElementData e(2);
  e.set_nodes({{0, 0}, {1, 0}, {0, 1}});
  for (auto& v : e.dgrav) v = 3.0;
  e.run2(3, 12);
  const double A = 0.5;
  // Consistent matrix of a linear triangle: each row sums to A/3.
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b) EXPECT_NEAR(e.DGRAV()(a, b), a == b ? A / 6 : A / 12, 1e-15);
  // A triangle leaves row 4 unused, and the stale 3.0 there must be cleared.
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(e.DGRAV()(4, k), 0.0);
  for (int b = 1; b <= 3; ++b) {
    // N_2 = x has slope 1, so each entry is A/3 = 1/6; N_3 = z has no x-derivative.
    EXPECT_NEAR(e.DND(0)(2, b), 1.0 / 6, 1e-15);
    EXPECT_EQ(e.DND(0)(3, b), 0.0);
  }
  e.run2(3, 21);
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b) EXPECT_NEAR(e.DGRAV()(a, b), a == b ? A / 3 : 0.0, 1e-15);

  // Constant-strain triangle: A B^T D B; uniform stress gives zero row sums.
  const double lambda = 2.0, mu = 0.7;
  ElementData t(2);
  t.set_nodes({{0.2, 0.1}, {1.5, 0.3}, {0.6, 1.2}});
  t.isotropic(lambda, mu);
  t.uniform_stress({1.0, 0.4, 0.4, -2.0});
  t.run2(3, 0);
  const double x[3] = {0.2, 1.5, 0.6}, z[3] = {0.1, 0.3, 1.2};
  // Twice the signed area: 1.3 * 1.1 - 0.4 * 0.2 = 1.35. Dividing by it turns the coordinate
  // differences below into shape function gradients.
  const double D2 = (x[1] - x[0]) * (z[2] - z[0]) - (x[2] - x[0]) * (z[1] - z[0]);
  const double bx[3] = {(z[1] - z[2]) / D2, (z[2] - z[0]) / D2, (z[0] - z[1]) / D2};
  const double bz[3] = {(x[2] - x[1]) / D2, (x[0] - x[2]) / D2, (x[1] - x[0]) / D2};
  for (int J = 0; J < 3; ++J)
    for (int L = 0; L < 3; ++L) {
      const double dJ[2] = {bx[J], bz[J]}, dL[2] = {bx[L], bz[L]};
      for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
          // Isotropic stiffness written out per node pair, with 0.5 * D2 as the area. The stress
          // set above does not enter it, so DMG must hold the elastic part alone.
          const double k = 0.5 * D2 *
                           (lambda * dJ[a] * dL[b] +
                            mu * ((a == b) * (dJ[0] * dL[0] + dJ[1] * dL[1]) + dJ[b] * dL[a]));
          EXPECT_NEAR(t.DMG()(J + 1, L + 1, b + 1, a + 1), k, 1e-14);  // k: row a, column b
        }
    }
  for (int i = 1; i <= 2; ++i)
    EXPECT_NEAR(t.R12()(1, i) + t.R12()(2, i) + t.R12()(3, i), 0.0, 1e-15);
  // Traced: both gradients of node 1 are -0.9 / 1.35 = -2/3, giving 0.675 * (-2/3 - 0.4 * 2/3) =
  // -0.63.
  EXPECT_NEAR(t.R12()(1, 1), 0.5 * D2 * (1.0 * bx[0] + 0.4 * bz[0]), 1e-14);

  // Listed clockwise: R12 and the coupling change sign, DMG and DGRAV do not.
  ElementData c(2);
  c.set_nodes({{0.2, 0.1}, {0.6, 1.2}, {1.5, 0.3}});
  c.isotropic(lambda, mu);
  c.uniform_stress({1.0, 0.4, 0.4, -2.0});
  c.run2(3, 0);
  const int perm[3] = {1, 3, 2};
  for (int J = 1; J <= 3; ++J)
    for (int a = 1; a <= 2; ++a) {
      EXPECT_NEAR(c.R12()(J, a), -t.R12()(perm[J - 1], a), 1e-14);
      for (int L = 1; L <= 3; ++L) {
        // Reversing the node order flips every coordinate difference. The coupling is linear in
        // them and changes sign, while the stiffness holds products of two and does not; the
        // quadrilateral differs, as all its integrals flip.
        EXPECT_NEAR(c.DND(a - 1)(J, L), -t.DND(a - 1)(perm[J - 1], perm[L - 1]), 1e-15);
        EXPECT_NEAR(c.DGRAV()(J, L), t.DGRAV()(perm[J - 1], perm[L - 1]), 1e-15);
        for (int b = 1; b <= 2; ++b)
          EXPECT_NEAR(c.DMG()(J, L, a, b), t.DMG()(perm[J - 1], perm[L - 1], a, b), 1e-14);
      }
    }
}

// The coupling loads DNDX(J, L) = int N_L dN_J/dx: on a 2 x 2 patch with a
// distorted interior node a uniform value gives 0 at the interior node and
// p times the boundary integral of N n_x elsewhere; p = x gives -int N_J at
// the interior node.
TEST(NonlinearPlane, CouplingLoadsOfAPatch) {
  // Nodes 1..9 row by row; node 5 moved off the centre.
  double X[9], Z[9];
  // Integer division gives the row, so node n sits at column n % 3 and height n / 3.
  for (int n = 0; n < 9; ++n) X[n] = n % 3, Z[n] = n / 3;
  X[4] = 1.2, Z[4] = 0.85;
  const int elems[4][4] = {{0, 1, 4, 3}, {1, 2, 5, 4}, {3, 4, 7, 6}, {4, 5, 8, 7}};
  for (int code : {11, 12}) {
    double uniform[9] = {}, linear[9] = {}, mass[9] = {}, uniform_z[9] = {};
    for (const auto& el : elems) {
      ElementData e(2);
      for (int k = 0; k < 4; ++k) e.QXZ()(1, k + 1) = X[el[k]], e.QXZ()(2, k + 1) = Z[el[k]];
      e.run2(4, code);
      for (int J = 0; J < 4; ++J)
        for (int L = 0; L < 4; ++L) {
          // Adding over L applies a value of 1 at every node; the weight X[el[L]] below applies p
          // = x instead.
          uniform[el[J]] += e.DND(0)(J + 1, L + 1);
          uniform_z[el[J]] += e.DND(1)(J + 1, L + 1);
          linear[el[J]] += e.DND(0)(J + 1, L + 1) * X[el[L]];
          mass[el[J]] += e.DGRAV()(J + 1, L + 1);
        }
    }
    // The interior node's function vanishes on the patch boundary, so its boundary integral is
    // zero however far the node is moved.
    EXPECT_NEAR(uniform[4], 0.0, 1e-15) << code;
    EXPECT_NEAR(uniform_z[4], 0.0, 1e-15) << code;
    // Boundary: left column -1/2 at the corners, -1 at mid-side; right +.
    const double want[9] = {-0.5, 0, 0.5, -1, 0, 1, -0.5, 0, 0.5};
    for (int n = 0; n < 9; ++n)
      if (n != 4) {
        EXPECT_NEAR(uniform[n], want[n], 1e-15) << code << " node " << n + 1;
      }
    if (code == 12) {
      // Integration by parts with p = x leaves minus the integral of N_J, which is the row sum of
      // DGRAV collected in mass. Only code 12 is held to this.
      EXPECT_NEAR(linear[4], -mass[4], 1e-14);
    }
  }
  // Unit square: node 1 gets -p / 2 under both rules.
  for (int code : {11, 12}) {
    ElementData e(2);
    e.set_nodes({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    e.run2(4, code);
    double s = 0;
    for (int L = 1; L <= 4; ++L) s += e.DND(0)(1, L);
    EXPECT_NEAR(s, -0.5, 1e-15);
  }
}

}  // namespace
}  // namespace qwm
