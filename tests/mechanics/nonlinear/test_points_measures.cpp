// Displacement gradients, point values, the choice of points by quadrature
// code, element measures, face integrals, profiles and scalar transforms of
// the nonlinear element library.
#include <gtest/gtest.h>

#include <cmath>

#include "mechanics/profiles.hpp"
#include "nonlinear_fixture.hpp"

namespace qwm::test_points_measures {
namespace {

using Nodes = std::vector<std::array<double, 3>>;
// 1/sqrt(3), the abscissa of the two-point Gauss rule. On a unit interval the first point sits at
// (1 - g) / 2 = 0.2113249, a number that returns in the expected values below.
const double g = 0.577350269189626;

// Gradients of the nodal field u(x) at the points of an element.
struct Gradients {
  // The buffers have room for 8 nodes whatever the element, with the component index running
  // fastest. The gradients start at -3.0, so a slice the routine did not write can be recognised
  // afterwards.
  int D;
  std::vector<double> xyz, field, grd;
  explicit Gradients(int d) : D(d), xyz(d * 8), field(d * 8), grd(d * d * 8, -3.0) {}
  // Indexed from 1 as (i, k, l): the derivative of component i along axis k at point l.
  ArrayView<double, 3> G() { return {grd.data(), D, D, 8}; }
  // Samples u at the nodes and hands the nodal values to the plane or solid routine. The callback
  // must set the first D entries of v, which is not initialised. Plane nodes given with two
  // numbers get a third coordinate of zero.
  void run(const Nodes& nodes, int code, const std::function<void(const double*, double*)>& u) {
    const int n = static_cast<int>(nodes.size());
    for (int k = 0; k < n; ++k) {
      double x[3] = {nodes[k][0], nodes[k][1], nodes[k][2]}, v[3];
      u(x, v);
      for (int c = 0; c < D; ++c) xyz[c + D * k] = x[c], field[c + D * k] = v[c];
    }
    const ArrayView<const double, 2> X(xyz.data(), D, 8), F(field.data(), D, 8);
    if (D == 2)
      GETEL_GRDXU(n, X, code, F, G());
    else
      GETEL_GRDXU3D(n, X, code, F, G());
  }
};

// An affine field has the constant gradient A, which an isoparametric element reproduces at any
// point. The same expectation therefore holds for nodal and Gauss points, and the constant part
// 0.25 (i + 1) must drop out.
TEST(NonlinearPoints, GradientsOfAffineFields) {
  const double A[3][3] = {{0.3, -1.2, 0.5}, {2.0, 0.1, -0.4}, {0.7, 0.9, 1.1}};
  // D is captured by value because it is a parameter of the outer lambda and ends when that
  // returns. A is captured by reference and outlives the returned function.
  const auto affine = [&](int D) {
    return [&, D](const double* x, double* v) {
      for (int i = 0; i < D; ++i) {
        v[i] = 0.25 * (i + 1);
        for (int k = 0; k < D; ++k) v[i] += A[i][k] * x[k];
      }
    };
  };
  struct Case {
    int D;
    Nodes nodes;
    // Factor on the expected gradient. It is -1 for the triangle numbered clockwise, whose
    // computed gradient comes out as -A.
    double sign;
  } cases[] = {
      {2, {{0, 0}, {2.1, -0.2}, {1.8, 1.4}, {-0.3, 1.1}}, 1.0},
      {2, {{0.2, 0.1}, {1.5, 0.3}, {0.6, 1.2}}, 1.0},
      {2, {{0.2, 0.1}, {0.6, 1.2}, {1.5, 0.3}}, -1.0},  // clockwise triangle
      {3, test::distorted_hexahedron(), 1.0},
      {3, test::distorted_prism(), 1.0},
      {3, test::distorted_tetrahedron(), 1.0},
  };
  for (const auto& c : cases)
    for (int code : {0, 11, 12, 21, 22}) {
      Gradients gr(c.D);
      gr.run(c.nodes, code, affine(c.D));
      const int n = static_cast<int>(c.nodes.size());
      // The rules have as many points as the element has nodes, so n bounds the point index too.
      for (int l = 1; l <= n; ++l)
        for (int i = 1; i <= c.D; ++i)
          for (int k = 1; k <= c.D; ++k)
            EXPECT_NEAR(gr.G()(i, k, l), c.sign * A[i - 1][k - 1], 1e-13) << n << " code " << code;
      for (int l = n + 1; l <= 8; ++l)
        for (int i = 1; i <= c.D; ++i) EXPECT_EQ(gr.G()(i, 1, l), -3.0);  // later slices untouched
    }
  // Bilinear field (x z, 0) on the unit square: Gauss point 1 at
  // x = z = (1 - g) / 2; nodal point 1 at the origin.
  Gradients gr(2);
  const Nodes square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // With u = x z the derivative along x is z and the one along z is x. Gauss point 1 gives
  // 0.2113249 for both. With nodal points, point 1 gives z = 0 and point 3, at (1, 1), gives x =
  // 1.
  const auto xz = [](const double* x, double* v) { v[0] = x[0] * x[1], v[1] = 0; };
  gr.run(square, 12, xz);
  EXPECT_NEAR(gr.G()(1, 1, 1), 0.2113249, 1e-7);
  EXPECT_NEAR(gr.G()(1, 2, 1), 0.2113249, 1e-7);
  gr.run(square, 11, xz);
  EXPECT_EQ(gr.G()(1, 1, 1), 0.0);
  EXPECT_EQ(gr.G()(1, 2, 3), 1.0);
}

TEST(NonlinearPoints, PointValueTables) {
  // The filler 7.0 marks entries outside the n x n block, which the table routines must leave
  // alone.
  std::vector<double> store(64, 7.0);
  ArrayView<double, 2> QN(store.data(), 8, 8);
  GSPN(4, 12, QN);
  // Bilinear shape functions at the Gauss point nearest node 1: (1 + g)^2 / 4 = 0.6220 for node 1,
  // (1 - g^2) / 4 = 1/6 for its two neighbours, and (1 - g)^2 / 4 = 0.0447 for the opposite node.
  const double row1[4] = {0.25 * (1 + g) * (1 + g), 0.25 * (1 - g * g), 0.25 * (1 - g) * (1 - g),
                          0.25 * (1 - g * g)};
  for (int k = 1; k <= 4; ++k) EXPECT_NEAR(QN(1, k), row1[k - 1], 1e-16);
  EXPECT_NEAR(QN(1, 1), 0.6220, 1e-4);
  EXPECT_NEAR(QN(1, 3), 0.0447, 1e-4);
  EXPECT_EQ(QN(5, 1), 7.0);
  EXPECT_EQ(QN(1, 5), 7.0);
  GSPN3D(4, 22, QN);
  // The tetrahedron table holds seven-digit constants, hence the exact comparison. A row still
  // sums to one: 0.5854102 + 3 x 0.1381966 = 1.
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(QN(2, k), k == 2 ? 0.5854102 : 0.1381966);
  GSPN3D(6, 12, QN);
  // A prism value is a linear function over the height times a triangle coordinate, 2/3 at this
  // point. Node 1 gets 0.7887 x 2/3 = 0.5258, and node 4 at the other end gets 0.2113 x 2/3 =
  // 0.1409.
  EXPECT_NEAR(QN(1, 1), 0.5 * (1 + g) * 0.666666666666667, 1e-16);
  EXPECT_NEAR(QN(1, 4), 0.5 * (1 - g) * 0.666666666666667, 1e-16);
  // Gauss rows sum to 1 for every kind; the nodal tables are the identity.
  struct Kind {
    int NDIM, n;
  } kinds[] = {{2, 3}, {2, 4}, {3, 4}, {3, 6}, {3, 8}};
  for (const auto& k : kinds) {
    // The same code can mean opposite things in the two families: 0 selects Gauss points in the
    // plane but nodal points in a solid. Each family therefore needs its own pair of codes.
    const int gauss = k.NDIM == 2 ? 0 : 22, nodal = k.NDIM == 2 ? 21 : 0;
    (k.NDIM == 2 ? GSPN : GSPN3D)(k.n, gauss, QN);
    for (int ip = 1; ip <= k.n; ++ip) {
      double s = 0;
      for (int j = 1; j <= k.n; ++j) s += QN(ip, j);
      EXPECT_NEAR(s, 1.0, 2e-15) << k.n;
    }
    Vec8 w, p;
    // Distinct nodal values 2, 5, 8, ... would expose a permuted table, since nodal points must
    // return them in order. The -1.0 in p shows whether entries past n are written.
    for (int j = 1; j <= 8; ++j) w(j) = 3.0 * j - 1.0, p(j) = -1.0;
    GETEL_PND(k.NDIM, k.n, nodal, w, p);
    for (int j = 1; j <= k.n; ++j) EXPECT_EQ(p(j), w(j));
    if (k.n < 8) {
      EXPECT_EQ(p(k.n + 1), -1.0);
    }
    // Point ip of the Gauss rule lies nearest node ip: its value of node ip's
    // indicator is the largest of the row.
    GETEL_PND(k.NDIM, k.n, gauss, w, p);
    for (int ip = 1; ip <= k.n; ++ip) {
      // The test relies on Vec8 starting at zero, so e is 1 at node ip only. v(j) is then the
      // shape function of node ip at Gauss point j, and the comparison runs over the points for
      // one node.
      Vec8 e, v;
      e(ip) = 1.0;
      GETEL_PND(k.NDIM, k.n, gauss, e, v);
      for (int j = 1; j <= k.n; ++j)
        if (j != ip) {
          EXPECT_GT(v(ip), v(j));
        }
    }
  }
  // Counts of no kind: the zeroed block only.
  store.assign(64, 7.0);
  // No plane element has 2 nodes, so no table is filled in, yet the leading 2 x 2 block is still
  // cleared. Entry (3, 3) lies outside it and keeps the filler.
  GSPN(2, 0, QN);
  EXPECT_EQ(QN(2, 2), 0.0);
  EXPECT_EQ(QN(3, 3), 7.0);
  for (int n : {5, 7}) {
    store.assign(64, 7.0);
    GSPN3D(n, 0, QN);
    EXPECT_EQ(QN(n, n), 0.0);
    EXPECT_EQ(QN(n + 1, 1), 7.0);
  }
}

// The quadrature code chooses nodal or Gauss points: plane routines nodal
// for 11 and 21, solid routines Gauss for 12 and 22, face integrals Gauss
// for 21 and 22.
TEST(NonlinearPoints, QuadratureCodes) {
  for (int code : {0, 11, 12, 13, 21, 22}) {
    // For example, 12 means Gauss points in the plane and in solids but nodal points on faces,
    // while 21 means nodal points in both and Gauss points on faces. Codes 0 and 13 fall to the
    // defaults: Gauss in the plane, nodal in solids and on faces.
    const bool plane_nodal = code == 11 || code == 21, solid_gauss = code == 12 || code == 22,
               face_gauss = code == 21 || code == 22;
    test::ElementData q(2), t(2), h(3);
    q.set_nodes({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    t.set_nodes({{0, 0}, {1, 0}, {0, 1}});
    h.set_nodes(test::unit_cube());
    q.run2(4, code);
    t.run2(3, code);
    h.run3(8, code);
    // A product of two different shape functions vanishes at the nodes, so nodal quadrature leaves
    // the off-diagonal entry exactly zero, while Gauss points do not. That zero tells which rule
    // ran.
    EXPECT_EQ(q.DGRAV()(1, 2) == 0.0, plane_nodal) << code;
    EXPECT_EQ(t.DGRAV()(1, 2) == 0.0, plane_nodal) << code;
    EXPECT_EQ(h.DGRAV()(1, 2) == 0.0, !solid_gauss) << code;
    std::vector<double> qn(64);
    GSPN(4, code, ArrayView<double, 2>(qn.data(), 8, 8));
    // Entry (1, 1) is 1 only in the nodal table. With Gauss points it is 0.622 for the
    // quadrilateral and (0.7887)^3 = 0.491 for the hexahedron.
    EXPECT_EQ(qn[0] == 1.0, plane_nodal);
    GSPN3D(8, code, ArrayView<double, 2>(qn.data(), 8, 8));
    EXPECT_EQ(qn[0] == 1.0, !solid_gauss);
    Vec4 F, X, Y, Z, R;
    Mat4 B;
    F(1) = F(2) = F(3) = F(4) = 1;
    // Corners of the unit square; the coordinates not set here rely on Vec4 starting at zero.
    X(2) = X(3) = Y(3) = Y(4) = 1;
    Q34FB(F, F, code, 4, X, Y, Z, R, B);
    EXPECT_EQ(B(1, 2) != 0.0, face_gauss);
  }
}

TEST(NonlinearPoints, AreasAndVolumes) {
  // Local derivatives of the four shape functions at the element centre, split into one vector per
  // direction as AREA_4D takes them.
  const auto centre = [](Vec4& ds, Vec4& dt) {
    Vec4 N;
    Mat42 D;
    BASESHAPE(N, D, 0.0, 0.0);
    for (int k = 1; k <= 4; ++k) ds(k) = D(k, 1), dt(k) = D(k, 2);
  };
  Vec4 ds, dt, X, Z;
  centre(ds, dt);
  struct Quad {
    // The second entry is the unit square numbered the other way round, whose area must still be
    // positive. The trapezoid has parallel sides 2 and 1 at height 1, so its area is 1.5.
    double x[4], z[4], area;
  } quads[] = {{{0, 1, 1, 0}, {0, 0, 1, 1}, 1.0},
               {{0, 0, 1, 1}, {0, 1, 1, 0}, 1.0},
               {{0, 2, 1.5, 0.5}, {0, 0, 1, 1}, 1.5}};
  for (const auto& q : quads) {
    for (int k = 1; k <= 4; ++k) X(k) = q.x[k - 1], Z(k) = q.z[k - 1];
    double a;
    // The routine returns 4 |det J| for the derivatives it is given. In a straight-sided
    // quadrilateral det J varies linearly, so its centre value yields the exact area. Note the
    // argument order: Z before X, and dt before ds.
    AREA_4D(Z, X, dt, ds, a);
    EXPECT_NEAR(a, q.area, 1e-15);
  }
  // Derivatives at a corner: 4 |det J| there (trapezoid: det J = 0.5 at node 1).
  {
    Vec4 N;
    Mat42 D;
    BASESHAPE(N, D, -1.0, -1.0);
    Vec4 cs, ct;
    for (int k = 1; k <= 4; ++k) cs(k) = D(k, 1), ct(k) = D(k, 2);
    double a;
    // X and Z still hold the trapezoid, the last entry of the loop above, so that entry must stay
    // last. The result 2 differs from the area 1.5 because det J is not constant.
    AREA_4D(Z, X, ct, cs, a);
    EXPECT_NEAR(a, 4 * 0.5, 1e-15);
  }
  // Triangle, counter-clockwise and clockwise.
  for (bool cw : {false, true}) {
    Vec4 x, z, B, C;
    // The clockwise case exchanges nodes 2 and 3 of the right triangle with unit legs.
    x(2) = cw ? 0 : 1, z(2) = cw ? 1 : 0;
    x(3) = cw ? 1 : 0, z(3) = cw ? 0 : 1;
    double a1, a2;
    AREA_3D(z, x, a1);
    CORTRFRM_3D(z, x, B, C, a2);
    EXPECT_EQ(a1, 0.5);
    EXPECT_EQ(a2, 0.5);
    // Both routines return a positive area whatever the numbering, but the coefficients B and C
    // keep the orientation and change sign with it.
    const double s = cw ? -1.0 : 1.0;
    const double b[3] = {-1, 1, 0}, c[3] = {-1, 0, 1};
    for (int i = 1; i <= 3; ++i) {
      const int j = cw && i > 1 ? 5 - i : i;  // clockwise node i is node j of the ccw list
      EXPECT_EQ(B(i), s * b[j - 1]);
      EXPECT_EQ(C(i), s * c[j - 1]);
    }
  }
  // Solids from a global coordinate table (nodes stored in reverse).
  struct Solid {
    Nodes nodes;
    double volume;
  } solids[] = {
      {test::unit_cube(), 1.0},
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, 0.5},
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1.0 / 6},
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
       0.0}};
  for (const auto& s : solids) {
    const int n = static_cast<int>(s.nodes.size());
    // The table is longer than the element and node k + 1 sits in row 20 - k, so a routine that
    // skipped the look-up through ids would read the wrong rows.
    RArr2 XYZ(20, 3);
    std::array<int, 8> ids{};
    for (int k = 0; k < n; ++k) {
      ids[k] = 20 - k;
      for (int c = 0; c < 3; ++c) XYZ(ids[k], c + 1) = s.nodes[k][c];
    }
    Vec4 xq, yq, zq;
    // Starting from -1 proves that the flattened hexahedron, whose volume is zero, really gets a
    // result written.
    double v = -1;
    VOL_3D(n, ids, XYZ, xq, yq, zq, v);
    EXPECT_NEAR(v, s.volume, 1e-15) << n;
    if (n == 6) {  // last tetrahedron (6, 4, 5, 3)
      EXPECT_EQ(xq(1), s.nodes[5][0]);
    }
  }
  // A distorted hexahedron: the six tetrahedra add to the volume of the
  // trilinear element when its faces are flat (here a sheared box).
  Nodes sheared;
  // The shear along x keeps the volume and the doubling along y gives 2. The map is affine, so the
  // faces stay flat.
  for (const auto& p : test::unit_cube()) sheared.push_back({p[0] + 0.3 * p[2], 2 * p[1], p[2]});
  RArr2 XYZ(8, 3);
  std::array<int, 8> ids{};
  for (int k = 0; k < 8; ++k) {
    ids[k] = k + 1;
    for (int c = 0; c < 3; ++c) XYZ(k + 1, c + 1) = sheared[k][c];
  }
  Vec4 xq, yq, zq;
  double v;
  VOL_3D(8, ids, XYZ, xq, yq, zq, v);
  EXPECT_NEAR(v, 2.0, 1e-15);
}

TEST(NonlinearPoints, FaceIntegrals) {
  struct Face {
    int NN;
    double x[4], y[4], z[4];
  };
  const double c = std::cos(0.7), s = std::sin(0.7);
  const Face tri = {3, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  // The first triangle turned by 0.7 rad about the y axis. Its edges (c, 0, s) and (0, 1, 0) still
  // have unit length, so the integrals must equal those of the flat one.
  const Face tilted = {3, {0, c, 0}, {0, 0, 1}, {0, s, 0}};
  const Face square = {4, {0, 1, 1, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}};
  const Face trapezoid = {4, {0, 2, 1.6, 0.3}, {0, 0.2, 1, 0.9}, {0, 0.1, 0.5, 0}};
  // Integrates with unit nodal coefficients. With reverse set, node k takes the data of node NN +
  // 1 - k, which flips the orientation of the face.
  const auto run = [](const Face& f, int code, Vec4& RQ, Mat4& BQ, bool reverse = false) {
    Vec4 one, X, Y, Z;
    for (int k = 1; k <= f.NN; ++k) {
      const int j = reverse ? f.NN - k : k - 1;
      one(k) = 1.0, X(k) = f.x[j], Y(k) = f.y[j], Z(k) = f.z[j];
    }
    Q34FB(one, one, code, f.NN, X, Y, Z, RQ, BQ);
  };
  for (const Face& f : {tri, tilted})
    for (int code : {11, 22}) {
      Vec4 R;
      Mat4 B;
      // The fourth entries are preset because a triangle must not touch them.
      B(4, 4) = R(4) = 5.0;
      run(f, code, R, B);
      for (int k = 1; k <= 3; ++k) {
        // The area 0.5 is shared equally, 1/6 per node. In B, nodal points put 1/6 on the
        // diagonal, while Gauss points give 1/12 there and 1/24 elsewhere. Each row sums to 1/6
        // either way, since 1/12 + 2/24 = 1/6.
        EXPECT_NEAR(R(k), 1.0 / 6, 1e-15);
        for (int l = 1; l <= 3; ++l)
          EXPECT_NEAR(B(k, l),
                      code == 22 ? (k == l ? 1.0 / 12 : 1.0 / 24) : (k == l ? 1.0 / 6 : 0.0),
                      1e-15);
      }
      EXPECT_EQ(R(4), 5.0);
      EXPECT_EQ(B(4, 4), 5.0);
    }
  for (int code : {11, 21}) {
    Vec4 R, Rr;
    Mat4 B, Br;
    run(square, code, R, B);
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(R(k), 0.25, 1e-15);
    run(trapezoid, code, R, B);
    run(trapezoid, code, Rr, Br, true);
    double area = 0;
    for (int k = 1; k <= 4; ++k) {
      // The shape functions sum to one, so the nodal loads for a unit coefficient add up to the
      // area.
      area += R(k);
      EXPECT_NEAR(Rr(k), R(5 - k), 1e-15);
      for (int l = 1; l <= 4; ++l) EXPECT_NEAR(Br(k, l), B(5 - k, 5 - l), 1e-15);
    }
    if (code == 21) {
      // Reference area: 2 x 2 Gauss of |P_s x P_t| is exact only for flat
      // faces; compare with a fine midpoint sum of the same surface.
      double ref = 0;
      const int m = 400;
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
          // Cell midpoints on [-1, 1]; with m = 400 the first is -0.9975. Each cell covers (2 /
          // m)^2 of the local square, the factor applied to the sum below.
          const double u = -1 + (2 * i + 1.0) / m, w = -1 + (2 * j + 1.0) / m;
          double Ps[3] = {0, 0, 0}, Pt[3] = {0, 0, 0};
          const double S[4] = {-1, 1, 1, -1}, T[4] = {-1, -1, 1, 1};
          for (int k = 0; k < 4; ++k) {
            const double P[3] = {trapezoid.x[k], trapezoid.y[k], trapezoid.z[k]};
            for (int d = 0; d < 3; ++d) {
              Ps[d] += 0.25 * S[k] * (1 + T[k] * w) * P[d];
              Pt[d] += 0.25 * T[k] * (1 + S[k] * u) * P[d];
            }
          }
          const double cx = Ps[1] * Pt[2] - Ps[2] * Pt[1], cy = Ps[2] * Pt[0] - Ps[0] * Pt[2],
                       cz = Ps[0] * Pt[1] - Ps[1] * Pt[0];
          ref += std::sqrt(cx * cx + cy * cy + cz * cz) * (4.0 / (m * m));
        }
      EXPECT_NEAR(area, ref, 1e-3);
    }
  }
}

// INTERPG and INTERPG_LINR are one evaluation: the same cases through both.
TEST(NonlinearPoints, ProfilesThroughBothNames) {
  struct Profile {
    std::vector<double> t, v;
  };
  // The third profile repeats time 5 to form a jump from 1 to 3, and the fourth has a single point
  // and so no segment to interpolate on.
  const std::vector<Profile> profiles = {
      {{0, 10}, {0, 100}}, {{0, 1, 4}, {1, 3, 0}}, {{0, 5, 5, 10}, {0, 1, 3, 3}}, {{2}, {8}}};
  struct Case {
    int profile;
    // Profiles are numbered from 1. Outside its time range a profile gives 0, while both end times
    // belong to it. At time 2 the second profile gives 3 - (2 - 1) = 2. At the jump the earlier
    // segment wins, hence 1. The single point gives 0 even at its own time.
    double time, want;
  } cases[] = {{1, 2.5, 25}, {1, -1, 0}, {1, 11, 0}, {1, 10, 100}, {1, 0, 0},
               {2, 2, 2},    {2, 1, 3},  {3, 5, 1},  {3, 7.5, 3},  {4, 2, 0}};
  const int MXDP = 5, MXPR = 4;
  RArr3 RF(MXDP, MXPR, 2), TRF(MXDP, MXPR, 2);
  for (int i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < profiles[i].t.size(); ++j) {
      TRF(j + 1, i + 1, 2) = profiles[i].t[j];
      RF(j + 1, i + 1, 2) = profiles[i].v[j];
    }
  for (const auto& c : cases) {
    const int np = static_cast<int>(profiles[c.profile - 1].t.size());
    // One profile at a time (all share the point count in a call).
    RArr2 FALL(MXPR, 2);
    FALL.fill(-1.0);
    // Fresh arrays with the chosen profile in column 1 let np match its length. A larger count
    // would take the unused trailing entries for points.
    RArr3 rf1(MXDP, MXPR, 2), tf1(MXDP, MXPR, 2);
    for (int j = 1; j <= MXDP; ++j)
      rf1(j, 1, 2) = RF(j, c.profile, 2), tf1(j, 1, 2) = TRF(j, c.profile, 2);
    INTERPG_LINR(rf1, tf1, 2, FALL, c.time, 1, np);
    std::vector<double> fall(MXPR, -1.0);
    INTERPG(array_view(rf1).block(2), array_view(tf1).block(2),
            ArrayView<double, 1>(fall.data(), MXPR), c.time, MXPR, MXDP, 1, np);
    EXPECT_EQ(FALL(1, 2), c.want) << c.profile << " at " << c.time;
    EXPECT_EQ(fall[0], c.want) << c.profile << " at " << c.time;
    // Only one profile was requested, so the second slot keeps its preset value.
    EXPECT_EQ(fall[1], -1.0);
  }
  // With a profile count of zero nothing may be written, although the data are valid at time 5.
  std::vector<double> fall(MXPR, -1.0);
  INTERPG(array_view(RF).block(2), array_view(TRF).block(2),
          ArrayView<double, 1>(fall.data(), MXPR), 5.0, MXPR, MXDP, 0, 3);
  EXPECT_EQ(fall[0], -1.0);
}

TEST(NonlinearPoints, ScalarTransforms) {
  EXPECT_NEAR(FUNC(1.0), 3.217447, 1e-6);
  EXPECT_NEAR(FUNC(0.0), 0.0, 1e-15);
  EXPECT_NEAR(FUNC1(4, 1.0), -1.072706, 1e-6);
  EXPECT_NEAR(FUNC1(3, 0.0), 0.0, 1e-15);
  // These two inputs must come back unchanged to the last bit, hence the exact comparison.
  EXPECT_EQ(FUNCTM(273.15), 273.15);
  EXPECT_EQ(FUNCSP(1e-9), 1e-9);
}

}  // namespace
}  // namespace qwm::test_points_measures
