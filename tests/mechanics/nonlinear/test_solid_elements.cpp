// Solid elements of the finite-strain model: shape functions, upstream
// weights, integration rules, element integrals, kinds and list look-up.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <functional>

#include "mechanics/nonlinear/points.hpp"
#include "nonlinear_fixture.hpp"

namespace qwm::test_solid_elements {
namespace {

using nonlinear::SolidPoint;
using nonlinear::solid_point;
using test::ElementData;
using Nodes = std::vector<std::array<double, 3>>;

// Results of one SHAPE3D call. The derivatives are stored with the axis running fastest, and d(k,
// i) takes indices from 1: node i along axis k. For example, d(1, 7) reads entry 18.
struct Evaluated {
  Vec8 N, W;
  std::array<double, 24> dxyz{};
  double DJAC = 0.0;
  double d(int k, int i) const { return dxyz[(k - 1) + 3 * (i - 1)]; }
};

// Calls SHAPE3D at one point, passing the local, triangle and volume coordinates together; NNODE
// decides the kind. By default no weights are requested, so W carries a result only when IWGT is
// 1. Coordinates past the given nodes stay zero.
Evaluated evaluate(const Nodes& nodes, int NNODE, const SolidPoint& x, int IWGT = 0, int IUPW = 0,
                   const Vec12& AFEDGE = Vec12{}) {
  std::array<double, 24> xyz{};
  for (std::size_t k = 0; k < nodes.size(); ++k)
    for (int c = 0; c < 3; ++c) xyz[c + 3 * k] = nodes[k][c];
  Evaluated e;
  SHAPE3D(ArrayView<const double, 2>(xyz.data(), 3, 8), x.s, x.t, x.u, x.spr, x.al[0], x.al[1],
          x.al[2], x.vl[0], x.vl[1], x.vl[2], x.vl[3], NNODE, IWGT, IUPW, e.N,
          ArrayView<double, 2>(e.dxyz.data(), 3, 8), e.W, e.DJAC, AFEDGE);
  return e;
}

// Turns DJAC into the weight of one point. For a tetrahedron DJAC is the volume, shared by 4
// points. For a unit cube it is 1/8 at each of 8 points. For a prism a third of it counts per
// point, so DJAC = 0.5 at six points gives volume 1.
double point_weight(int NNODE, double DJAC) {
  return NNODE == 8 ? DJAC : NNODE == 6 ? DJAC / 3.0 : 0.25 * DJAC;
}

// Sum over the points of a rule of weight x f(position).
double integrate(const Nodes& nodes, bool gauss,
                 const std::function<double(double, double, double)>& f) {
  // The node count stands for the element kind and also for the number of points in both rules.
  const int n = static_cast<int>(nodes.size());
  double s = 0.0;
  for (int p = 1; p <= n; ++p) {
    const Evaluated e = evaluate(nodes, n, solid_point(gauss, n, p));
    // Position of the point in space, interpolated with the same shape functions as the geometry.
    double x[3] = {0, 0, 0};
    for (int i = 1; i <= n; ++i)
      for (int c = 0; c < 3; ++c) x[c] += e.N(i) * nodes[i - 1][c];
    s += point_weight(n, e.DJAC) * f(x[0], x[1], x[2]);
  }
  return s;
}

TEST(NonlinearSolid, ShapeFunctionIdentitiesOnDistortedElements) {
  for (const Nodes& nodes :
       {test::distorted_hexahedron(), test::distorted_prism(), test::distorted_tetrahedron()}) {
    const int n = static_cast<int>(nodes.size());
    for (bool gauss : {false, true})
      for (int p = 1; p <= n; ++p) {
        const Evaluated e = evaluate(nodes, n, solid_point(gauss, n, p));
        double sum = 0;
        for (int i = 1; i <= n; ++i) sum += e.N(i);
        // Three identities that hold for distorted elements too: the shape functions sum to one,
        // so their derivatives sum to zero, and differentiating the interpolated coordinates gives
        // the unit matrix. An error in the inverse Jacobian would show in the last.
        EXPECT_NEAR(sum, 1.0, 1e-14) << n;
        EXPECT_GT(e.DJAC, 0.0);
        for (int k = 1; k <= 3; ++k) {
          double s0 = 0;
          for (int i = 1; i <= n; ++i) s0 += e.d(k, i);
          EXPECT_NEAR(s0, 0.0, 1e-14) << n;
          for (int m = 1; m <= 3; ++m) {
            double s1 = 0;
            for (int i = 1; i <= n; ++i) s1 += nodes[i - 1][m - 1] * e.d(k, i);
            EXPECT_NEAR(s1, k == m ? 1.0 : 0.0, 1e-14) << n << " point " << p;
          }
        }
      }
  }
}

// Counts 0 as 1, which the integrals below need for zero exponents, and returns a double so that
// the quotients are not integer divisions.
double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

TEST(NonlinearSolid, ExactnessOfTheRules) {
  const Nodes cube = test::unit_cube();
  const Nodes prism = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  const Nodes tet = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int a = 0; a <= 4; ++a)
    for (int b = 0; b <= 4; ++b)
      for (int c = 0; c <= 4; ++c) {
        if (a + b + c > 4) continue;
        // A monomial x^a y^b z^c; its integral over each reference shape has a closed form.
        const auto f = [&](double x, double y, double z) {
          return std::pow(x, a) * std::pow(y, b) * std::pow(z, c);
        };
        const double hex_exact = 1.0 / ((a + 1) * (b + 1) * (c + 1));
        // Integral of x^a y^b over the unit right triangle: 1/2 for a = b = 0 and 1/6 for a = 1, b
        // = 0. The prism multiplies it by the integral of z^c over its unit height.
        const double tri = factorial(a) * factorial(b) / factorial(a + b + 2);
        const double prism_exact = tri / (c + 1);
        // The corresponding formula for the unit tetrahedron: 1/6 for the constant and 1/24 for x.
        const double tet_exact =
            factorial(a) * factorial(b) * factorial(c) / factorial(a + b + c + 3);
        const int deg = a + b + c;
        // Two Gauss points per direction integrate cubics in each variable separately, so the
        // limit is on the single exponents. The nodal rule acts as a trapezoidal rule per
        // direction and is exact only for linear ones.
        if (a <= 3 && b <= 3 && c <= 3) {
          EXPECT_NEAR(integrate(cube, true, f), hex_exact, 1e-15) << a << b << c;
        }
        if (a <= 1 && b <= 1 && c <= 1) {
          EXPECT_NEAR(integrate(cube, false, f), hex_exact, 1e-15) << a << b << c;
        }
        // For prisms and tetrahedra the limit is on the total degree. The tetrahedron has a wider
        // tolerance because its Gauss coordinates carry only seven digits.
        if (deg <= 2) {
          EXPECT_NEAR(integrate(prism, true, f), prism_exact, 1e-14) << a << b << c;
          EXPECT_NEAR(integrate(tet, true, f), tet_exact, 1.5e-10) << a << b << c;
        }
        if (deg <= 1) {
          EXPECT_NEAR(integrate(prism, false, f), prism_exact, 1e-15) << a << b << c;
          EXPECT_NEAR(integrate(tet, false, f), tet_exact, 1e-15) << a << b << c;
        }
      }
  // Where the rules stop being exact.
  const auto x2 = [](double x, double, double) { return x * x; };
  const auto x3 = [](double x, double, double) { return x * x * x; };
  // The nodal rule averages 0 and 1 to 0.5 where the integral is 1/3, an error of 0.167. The lower
  // bounds in these checks make sure the rule really is inexact there.
  EXPECT_GT(std::fabs(integrate(cube, false, x2) - 1.0 / 3), 0.1);
  EXPECT_GT(std::fabs(integrate(prism, true, x3) - factorial(3) / factorial(5) / 1), 1e-4);
  EXPECT_GT(std::fabs(integrate(tet, true, x3) - factorial(3) / factorial(6)), 1e-5);

  // A sheared parallelepiped: exact to total degree 3, not 4.
  Nodes sheared;
  for (const auto& p : cube)
    sheared.push_back({p[0] + 0.4 * p[1] + 0.2 * p[2], p[1] + 0.3 * p[2], 0.9 * p[2]});
  // Reference: 4 x 4 x 4 Gauss-Legendre on the affine map (exact to degree 7).
  const double gl[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563,
                        0.8611363115940526};
  const double gw[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461,
                        0.3478548451374538};
  const auto reference = [&](const std::function<double(double, double, double)>& f) {
    double s = 0;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) {
          // Moves the abscissae from [-1, 1] to [0, 1]. The factor 0.125 is the Jacobian of that
          // step and 0.9 that of the shear. As the weights sum to 2 per direction, f = 1 gives
          // 0.9, the volume.
          const double u = 0.5 * (gl[i] + 1), v = 0.5 * (gl[j] + 1), w = 0.5 * (gl[k] + 1);
          s += 0.125 * gw[i] * gw[j] * gw[k] * 0.9 * f(u + 0.4 * v + 0.2 * w, v + 0.3 * w, 0.9 * w);
        }
    return s;
  };
  const auto cubic = [](double x, double y, double z) { return x * y * z + x * x * y - z * z * z; };
  const auto quartic = [](double x, double y, double) { return x * x * y * y; };
  EXPECT_NEAR(integrate(sheared, true, cubic), reference(cubic), 1e-14);
  EXPECT_GT(std::fabs(integrate(sheared, true, quartic) - reference(quartic)), 1e-4);
}

TEST(NonlinearSolid, MeasuresAndDerivativesOfSimpleElements) {
  // Box a x b x c: DJAC = abc/8 at every point of both sets.
  Nodes box;
  // Sides 2, 3 and 0.5 give a volume of 3, so DJAC is 3/8 at each of the eight points.
  for (const auto& p : test::unit_cube()) box.push_back({2.0 * p[0], 3.0 * p[1], 0.5 * p[2]});
  for (bool gauss : {false, true}) {
    double total = 0;
    for (int p = 1; p <= 8; ++p) {
      const Evaluated e = evaluate(box, 8, solid_point(gauss, 8, p));
      EXPECT_NEAR(e.DJAC, 3.0 / 8, 1e-15);
      total += e.DJAC;
    }
    EXPECT_NEAR(total, 3.0, 1e-14);
  }
  // Reference hexahedron: DJAC 1, global derivatives = local ones; mirrored -1.
  Nodes ref, mirror;
  for (int i = 0; i < 8; ++i) {
    ref.push_back({nonlinear::kS[i], nonlinear::kT[i], nonlinear::kU[i]});
    // Negating s reverses the orientation of the element. A hexahedron reports this through a
    // negative DJAC.
    mirror.push_back({-nonlinear::kS[i], nonlinear::kT[i], nonlinear::kU[i]});
  }
  SolidPoint x;
  x.s = 0.3, x.t = -0.2, x.u = 0.7;
  const Evaluated r = evaluate(ref, 8, x);
  EXPECT_NEAR(r.DJAC, 1.0, 1e-15);
  // Node 7 lies at the positive end of the three axes, so the value is 0.125 x 0.8 x 1.7 = 0.17.
  EXPECT_NEAR(r.d(1, 7), 0.125 * (1 + x.t) * (1 + x.u), 1e-15);
  EXPECT_NEAR(evaluate(mirror, 8, x).DJAC, -1.0, 1e-15);
  // Unit tetrahedron, then with nodes 1 and 2 exchanged.
  const Nodes tet = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Gradients of the four shape functions of the unit tetrahedron, one row per node.
  const double cols[4][3] = {{-1, -1, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  SolidPoint v;
  v.vl[0] = v.vl[1] = v.vl[2] = v.vl[3] = 0.25;
  for (bool swapped : {false, true}) {
    Nodes t = tet;
    if (swapped) std::swap(t[0], t[1]);
    const Evaluated e = evaluate(t, 4, v);
    // Unlike the mirrored hexahedron, the tetrahedron with exchanged nodes keeps a positive DJAC,
    // and its gradients are still the true ones, merely moved to the other node.
    EXPECT_NEAR(e.DJAC, 1.0 / 6, 1e-16);
    for (int i = 1; i <= 4; ++i) {
      // Finds which original node now has number i, so that the expected gradient follows the node
      // and not its number.
      const int orig = swapped ? (i == 1 ? 2 : i == 2 ? 1 : i) : i;
      for (int k = 1; k <= 3; ++k) EXPECT_EQ(e.d(k, i), cols[orig - 1][k - 1]);
    }
  }
  // Any count other than 6 and 8 is a tetrahedron.
  EXPECT_NEAR(evaluate(tet, 5, v).DJAC, 1.0 / 6, 1e-16);
  // Right prism, height 2: det J = 1, DJAC = 0.5, weights add to the volume 1.
  const Nodes prism = {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 2}, {0, 1, 2}, {0, 0, 2}};
  for (bool gauss : {false, true}) {
    double total = 0;
    for (int p = 1; p <= 6; ++p) {
      const Evaluated e = evaluate(prism, 6, solid_point(gauss, 6, p));
      EXPECT_NEAR(e.DJAC, 0.5, 1e-15);
      total += e.DJAC / 3;
    }
    EXPECT_NEAR(total, 1.0, 1e-15);
  }
}

TEST(NonlinearSolid, WeightingFunctions) {
  const Nodes hex = test::distorted_hexahedron();
  SolidPoint c;  // centre of the hexahedron
  Vec12 a;
  // Only the factor of edge 1 is set, the edge between nodes 1 and 2. At the centre each N is
  // 0.125, and the factor 0.2 moves 0.0375 from node 1 to node 2, giving 0.0875 and 0.1625. The
  // other six weights must stay exactly as they were.
  a(1) = 0.2;
  Evaluated e = evaluate(hex, 8, c, 1, 1, a);
  EXPECT_NEAR(e.W(1), 0.0875, 1e-16);
  EXPECT_NEAR(e.W(2), 0.1625, 1e-16);
  for (int i = 3; i <= 8; ++i) EXPECT_EQ(e.W(i), 0.125);
  // All factors zero: W = N; a tetrahedron's weights sum to 1 for any
  // factors (each enters with opposite signs at its edge's two nodes).
  Vec12 many;
  // Factors of both signs, from -0.25 to 0.3.
  for (int k = 1; k <= 12; ++k) many(k) = 0.05 * k - 0.3;
  struct Kind {
    Nodes nodes;
    SolidPoint x;
  } kinds[3] = {{hex, {}}, {test::distorted_prism(), {}}, {test::distorted_tetrahedron(), {}}};
  kinds[0].x.s = 0.3, kinds[0].x.t = -0.6, kinds[0].x.u = 0.1;
  // Triangle coordinates must sum to one, here 0.2 + 0.5 + 0.3, and so must the four volume
  // coordinates of the tetrahedron in the next line.
  kinds[1].x.spr = 0.4, kinds[1].x.al[0] = 0.2, kinds[1].x.al[1] = 0.5, kinds[1].x.al[2] = 0.3;
  kinds[2].x.vl[0] = 0.1, kinds[2].x.vl[1] = 0.2, kinds[2].x.vl[2] = 0.3, kinds[2].x.vl[3] = 0.4;
  for (const auto& k : kinds) {
    const int n = static_cast<int>(k.nodes.size());
    e = evaluate(k.nodes, n, k.x, 1, 1, many);
    double s = 0;
    for (int i = 1; i <= n; ++i) s += e.W(i);
    if (n == 4) {
      EXPECT_NEAR(s, 1.0, 1e-15);
    }
    // With zero factors the upstream switch must make no difference.
    for (int iupw : {0, 1}) {
      e = evaluate(k.nodes, n, k.x, 1, iupw, Vec12{});
      for (int i = 1; i <= n; ++i) EXPECT_NEAR(e.W(i), e.N(i), 1e-16) << n;
    }
  }
  // IWGT = 0 leaves W as it was.
  std::array<double, 24> xyz{};
  Vec8 N, W;
  // A marker value that the call below must not overwrite.
  W(1) = 42.0;
  double DJAC;
  // Builds the unit tetrahedron: node 0 stays at the origin and node k gets a 1 on axis k - 1, at
  // entries 3, 7 and 11.
  for (int k = 0; k < 4; ++k) xyz[3 * k + (k > 0 ? k - 1 : 0)] = k > 0 ? 1.0 : 0.0;
  SHAPE3D(ArrayView<const double, 2>(xyz.data(), 3, 8), 0, 0, 0, 0, 0, 0, 0, 0.25, 0.25, 0.25, 0.25,
          4, 0, 1, N, ArrayView<double, 2>(xyz.data(), 3, 8), W, DJAC, many);
  EXPECT_EQ(W(1), 42.0);
}

TEST(NonlinearSolid, ElementIntegrals) {
  ElementData cube(3);
  cube.set_nodes(test::unit_cube());
  // A unit isotropic stress reduces R12 to the integral of the shape function gradient. Each node
  // of the unit cube gets a quarter of the unit face area, negative at node 1 and positive at the
  // opposite node 7.
  cube.uniform_stress({1, 0, 0, 0, 1, 0, 0, 0, 1});
  cube.run3(8, 12);
  double sum = 0;
  for (int J = 1; J <= 8; ++J)
    for (int L = 1; L <= 8; ++L) sum += cube.DGRAV()(J, L);
  // The shape functions sum to one, so the entries add up to the volume. The diagonal is the
  // product of three line integrals of 1/3, or 1/27.
  EXPECT_NEAR(sum, 1.0, 1e-15);
  EXPECT_NEAR(cube.DGRAV()(1, 1), 1.0 / 27, 1e-16);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(cube.R12()(1, i), -0.25, 1e-15);
    EXPECT_NEAR(cube.R12()(7, i), 0.25, 1e-15);
  }
  // These codes select nodal points, where only one shape function is non-zero. The matrix becomes
  // diagonal with 1/8 of the volume per node.
  for (int code : {0, 11, 13, 21}) {
    cube.run3(8, code);
    for (int J = 1; J <= 8; ++J)
      for (int L = 1; L <= 8; ++L) EXPECT_NEAR(cube.DGRAV()(J, L), J == L ? 0.125 : 0.0, 1e-16);
  }
  // Tetrahedron under the Gauss rule: 1/60 and 1/120 to seven digits.
  ElementData tet(3);
  tet.set_nodes({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  for (auto& v : tet.dgrav) v = 9.0;  // beyond the four nodes: kept
  tet.run3(4, 22);
  sum = 0;
  for (int J = 1; J <= 4; ++J)
    for (int L = 1; L <= 4; ++L) {
      // For volume V = 1/6 the exact entries are V / 10 on the diagonal and V / 20 elsewhere. They
      // sum to 4/60 + 12/120 = 1/6.
      EXPECT_NEAR(tet.DGRAV()(J, L), J == L ? 0.0166666668 : 0.0083333333, 5e-11);
      sum += tet.DGRAV()(J, L);
    }
  EXPECT_NEAR(sum, 1.0 / 6, 1e-9);
  EXPECT_EQ(tet.DGRAV()(5, 1), 9.0);
  // Right prism of height 1: weights 1/12, DGRAV sums to the volume.
  ElementData prism(3);
  prism.set_nodes({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
  for (int code : {11, 22}) {
    prism.run3(6, code);
    sum = 0;
    for (int J = 1; J <= 6; ++J)
      for (int L = 1; L <= 6; ++L) sum += prism.DGRAV()(J, L);
    EXPECT_NEAR(sum, 0.5, 3e-15);
  }
}

// Small-strain limit in 3-D: the tetrahedron gives V B^T D B; every kind is
// symmetric with the six rigid motions in its null space, and the coupling
// loads sum to the integral of the derivative.
TEST(NonlinearSolid, SmallStrainLimit) {
  const double lambda = 1.3, mu = 0.8;
  for (const Nodes& nodes :
       {test::distorted_hexahedron(), test::distorted_prism(), test::distorted_tetrahedron()}) {
    const int n = static_cast<int>(nodes.size());
    ElementData e(3);
    e.set_nodes(nodes);
    e.isotropic(lambda, mu);
    e.run3(n, 12);
    double scale = 0;
    // The largest entry of the stiffness makes the tolerances below relative to the size of the
    // matrix.
    for (double v : e.dmg) scale = std::max(scale, std::fabs(v));
    for (int J = 1; J <= n; ++J)
      for (int L = 1; L <= n; ++L)
        for (int a = 1; a <= 3; ++a)
          for (int b = 1; b <= 3; ++b)
            EXPECT_NEAR(e.DMG()(J, L, a, b), e.DMG()(L, J, b, a), 1e-14 * scale);
    // Modes 0 to 2 are translations and 3 to 5 rotations. A rigid motion causes no strain, so the
    // nodal forces it produces must vanish.
    for (int mode = 0; mode < 6; ++mode)
      for (int J = 1; J <= n; ++J)
        for (int a = 1; a <= 3; ++a) {
          double f = 0;
          for (int L = 1; L <= n; ++L) {
            const auto& x = nodes[L - 1];
            double u[3] = {0, 0, 0};
            if (mode < 3) {
              u[mode] = 1.0;
            } else {  // rotation about axis mode - 3: u = e x x
              // The two axes following the rotation axis in cyclic order. Mode 3 turns about x and
              // gives u = (0, -z, y).
              const int i = (mode - 3 + 1) % 3, k = (mode - 3 + 2) % 3;
              u[i] = -x[k];
              u[k] = x[i];
            }
            // The third index of DMG is the displacement direction at node L and the fourth the
            // force direction at node J.
            for (int c = 1; c <= 3; ++c) f += e.DMG()(J, L, c, a) * u[c - 1];
          }
          EXPECT_NEAR(f, 0.0, 1e-13 * scale) << n << " mode " << mode;
        }
    // Summing over both nodes brings in the sum of the shape function derivatives, which is zero,
    // so the total vanishes for each axis whatever the shape.
    for (int c = 0; c < 3; ++c) {
      double s = 0;
      for (int J = 1; J <= n; ++J)
        for (int L = 1; L <= n; ++L) s += e.DND(c)(J, L);
      EXPECT_NEAR(s, 0.0, 1e-14);
    }
    // The closed form below needs constant gradients, which only the tetrahedron has. For the same
    // reason a single evaluation, here at node 1, is enough, and DJAC is the volume.
    if (n != 4) continue;
    // Constant strain: V (lambda dN_J,a dN_L,b + mu (d_ab grad.grad + dN_J,b dN_L,a)).
    Evaluated t;
    SolidPoint v;
    v.vl[0] = 1;
    t = evaluate(nodes, 4, v);
    for (int J = 1; J <= 4; ++J)
      for (int L = 1; L <= 4; ++L)
        for (int a = 1; a <= 3; ++a)
          for (int b = 1; b <= 3; ++b) {
            double dot = 0;
            for (int k = 1; k <= 3; ++k) dot += t.d(k, J) * t.d(k, L);
            const double want = t.DJAC * (lambda * t.d(a, J) * t.d(b, L) +
                                          mu * ((a == b) * dot + t.d(b, J) * t.d(a, L)));
            EXPECT_NEAR(e.DMG()(J, L, b, a), want, 1e-14 * scale);  // want: row a, column b
          }
  }
}

TEST(NonlinearSolid, KindsAndListLookup) {
  struct Kind {
    // n5 = 0 means a tetrahedron whatever n7 holds, otherwise n7 = 0 means a prism, and two
    // non-zero entries mean a hexahedron. Negative numbers count as non-zero.
    int n5, n7, nnode, nface, type;
  } kinds[] = {
      {0, 5, 4, 4, 3}, {0, 0, 4, 4, 3}, {9, 0, 6, 5, 2}, {9, 3, 8, 6, 1}, {-2, -7, 8, 6, 1}};
  for (const auto& k : kinds) {
    int nn, nf, kt, shared;
    ELENOD3D(k.n5, k.n7, nn, nf, kt);
    EXPECT_EQ(nn, k.nnode);
    EXPECT_EQ(nf, k.nface);
    EXPECT_EQ(kt, k.type);
    // One variable serves for both the face count and the type. It must end up with the type, so
    // ELENOD3D has to write that output last.
    ELENOD3D(k.n5, k.n7, nn, shared, shared);
    EXPECT_EQ(shared, k.type);
  }
  struct Find {
    std::vector<int> list;
    // nnb limits the search to the leading entries and pos counts from 1. The first match wins, as
    // with the repeated 7, and 0 means not found. The 9 in third place is missed when nnb is 2,
    // and a count of zero or less finds nothing.
    int nnb, value, pos;
  } finds[] = {{{7, 3, 7}, 3, 7, 1},
               {{1, 2, 9}, 2, 9, 0},
               {{4, 5}, 0, 4, 0},
               {{4, 5}, -1, 4, 0},
               {{1, 2, 9}, 3, 9, 3}};
  for (auto& f : finds) {
    // Starting at -1 shows that a failed search writes 0 and does not simply leave pos alone.
    int pos = -1;
    FND(static_cast<int>(f.list.size()), f.value,
        ArrayView<const int, 1>(f.list.data(), static_cast<int>(f.list.size())), f.nnb, pos);
    EXPECT_EQ(pos, f.pos);
  }
}

}  // namespace
}  // namespace qwm::test_solid_elements
