// Flow element matrices (Eulerian, Lagrangian-Eulerian and over nodal time
// steps) on quadrilaterals and triangles: closed forms, invariants of the
// conductance and advection matrices, hydrostatic balance, row forms,
// sources and the relations between the three families.
#include <gtest/gtest.h>

#include <cmath>

#include "flow/assembly/flow_fixtures.hpp"
#include "flow/assembly/flow_matrices.hpp"

namespace qwm {
namespace {

using namespace flowtest;

// Storage coefficient 1: alpha = beta = 0, theta' = 1, rho = 1; K = I.
FlowElementInput unit_input(const Element& e) {
  FlowElementInput in;
  in.XQ = e.X;
  in.ZQ = e.Z;
  in.THG = all4(0.3);
  in.DTHG = all4(1.0);
  in.EPORG = all4(0.4);
  in.RHOQ = all4(1.0);
  in.AKXQ = all4(1.0);
  in.AKZQ = all4(1.0);
  in.POR = 0.4;
  in.DTQ = all4(1.0);
  return in;
}

// Every term non-zero and different per point and node; a triangle's slot
// 4 holds garbage that must never be read.
FlowElementInput rich_input(const Element& e) {
  FlowElementInput in = rich_flow_input(e.X, e.Z);
  in.IBQ = {1, 0, 2, 0};
  if (e.nen == 3)
    for (Vec4* v : {&in.THG, &in.DTHG, &in.EPORG, &in.RHOQ, &in.AKXQ, &in.AKZQ, &in.AKXZQ, &in.VXQ,
                    &in.VZQ, &in.HWG, &in.RSVQ, &in.QQLND, &in.DTQ})
      (*v)(4) = 77.0;
  return in;
}

SideWeights sides(double a, double b, double c, double d) {
  SideWeights w;
  w(1) = a;
  w(2) = b;
  w(3) = c;
  w(4) = d;
  return w;
}

void eulerian(const FlowElementOptions& o, const SideWeights& w, const FlowElementInput& in,
              int nen, int LGRNF, int LGRNF2, FlowElementMatrices& m) {
  if (nen == 4)
    FQ4(o, w, in, LGRNF, LGRNF2, m);
  else
    FQ3(o, w, in, LGRNF, LGRNF2, m);
}

void expect_mat(const Mat4& A, const Mat4& B, double tol, const char* what) {
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_NEAR(A(i, j), B(i, j), tol) << what << " " << i << j;
}
void expect_vec(const Vec4& a, const Vec4& b, double tol, const char* what) {
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(a(i), b(i), tol) << what << " " << i;
}

// Closed forms on the unit square and the right triangle, both rules.
TEST(FlowMatrices, ClosedForms) {
  const double s36[4][4] = {{4, 2, 1, 2}, {2, 4, 2, 1}, {1, 2, 4, 2}, {2, 1, 2, 4}};
  const double bq_g[4][4] = {{4, -1, -2, -1}, {-1, 4, -1, -2}, {-2, -1, 4, -1}, {-1, -2, -1, 4}};
  const double bq_n[4][4] = {{2, -1, 0, -1}, {-1, 2, -1, 0}, {0, -1, 2, -1}, {-1, 0, -1, 2}};
  const double bt[3][3] = {{1, -0.5, -0.5}, {-0.5, 0.5, 0}, {-0.5, 0, 0.5}};
  for (int nen : {4, 3})
    for (int rule : {0, 11}) {
      SCOPED_TRACE(::testing::Message() << "nen " << nen << " rule " << rule);
      const Element e = nen == 4 ? unit_square() : right_triangle();
      FlowElementMatrices m;
      eulerian(options(rule), SideWeights{}, unit_input(e), nen, -1, 0, m);
      for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
          double qa = 0.0, qb = 0.0;
          if (nen == 4) {
            qa = rule == 0 ? s36[i - 1][j - 1] / 36.0 : (i == j ? 0.25 : 0.0);
            qb = rule == 0 ? bq_g[i - 1][j - 1] / 6.0 : bq_n[i - 1][j - 1] / 2.0;
          } else if (i <= 3 && j <= 3) {
            qa = rule == 0 ? (i == j ? 2.0 : 1.0) / 24.0 : (i == j ? 1.0 / 6.0 : 0.0);
            qb = bt[i - 1][j - 1];
          }
          EXPECT_NEAR(m.QA(i, j), qa, 1e-14) << i << "," << j;
          EXPECT_NEAR(m.QB(i, j), qb, 1e-14) << i << "," << j;
          EXPECT_EQ(m.QV(i, j), 0.0);
        }
    }
}

// The conductance matrix is symmetric with zero row sums and invariant under
// a rotation of element and tensor together; the advection matrix annihilates
// a constant head; lumping puts the row sums of QA and QAT on the diagonal and
// leaves QB, QV, RQ; a triangle leaves index 4 zero.
TEST(FlowMatrices, InvariantsOnSkewedElements) {
  for (const Element& e0 : {skewed_quad(), skewed_triangle()})
    for (int rule : {0, 11}) {
      for (int iwetf : {0, 1, 2}) {
        SCOPED_TRACE(::testing::Message()
                     << "nen " << e0.nen << " rule " << rule << " IWETF " << iwetf);
        FlowElementOptions o = options(rule);
        o.IWETF = iwetf;
        const SideWeights w = sides(0.4, -0.3, 0.7, 0.2);
        const FlowElementInput in = rich_input(e0);
        FlowElementMatrices m, r, lumped;
        eulerian(o, w, in, e0.nen, 0, 0, m);
        // rotated by 30 degrees, tensor K' = R K R^T
        const Element e1 = rotated(e0, 30.0);
        FlowElementInput rin = in;
        rin.XQ = e1.X;
        rin.ZQ = e1.Z;
        const double c = std::cos(M_PI / 6.0), s = std::sin(M_PI / 6.0);
        for (int k = 1; k <= 4; ++k) {
          const double xx = in.AKXQ(k), zz = in.AKZQ(k), xz = in.AKXZQ(k);
          rin.AKXQ(k) = c * c * xx - 2 * c * s * xz + s * s * zz;
          rin.AKZQ(k) = s * s * xx + 2 * c * s * xz + c * c * zz;
          rin.AKXZQ(k) = c * s * (xx - zz) + (c * c - s * s) * xz;
        }
        eulerian(o, w, rin, e0.nen, 0, 0, r);
        for (int i = 1; i <= 4; ++i) {
          double rowb = 0.0, rowv = 0.0;
          for (int j = 1; j <= 4; ++j) {
            EXPECT_NEAR(m.QB(i, j), m.QB(j, i), 1e-14);
            EXPECT_NEAR(m.QB(i, j), r.QB(i, j), 1e-13);
            rowb += m.QB(i, j);
            rowv += m.QV(i, j);
          }
          EXPECT_NEAR(rowb, 0.0, 1e-14);
          EXPECT_NEAR(rowv, 0.0, 1e-14);
        }
        o.ILUMPF = 1;
        eulerian(o, w, in, e0.nen, 0, 0, lumped);
        for (int i = 1; i <= 4; ++i) {
          double sa = 0.0, st = 0.0;
          for (int j = 1; j <= 4; ++j) {
            sa += m.QA(i, j);
            st += m.QAT(i, j);
            if (j != i) {
              EXPECT_EQ(lumped.QA(i, j), 0.0);
              EXPECT_EQ(lumped.QAT(i, j), 0.0);
            }
          }
          EXPECT_NEAR(lumped.QA(i, i), sa, 1e-15);
          EXPECT_NEAR(lumped.QAT(i, i), st, 1e-18);
        }
        expect_mat(lumped.QB, m.QB, 0.0, "QB");
        expect_mat(lumped.QV, m.QV, 0.0, "QV");
        expect_vec(lumped.RQ, m.RQ, 0.0, "RQ");
        if (e0.nen == 3) {
          for (int j = 1; j <= 4; ++j)
            for (const Mat4* a : {&m.QA, &m.QAT, &m.QB, &m.QV}) {
              EXPECT_EQ((*a)(4, j), 0.0);
              EXPECT_EQ((*a)(j, 4), 0.0);
            }
          EXPECT_EQ(m.RQ(4), 0.0);
        }
      }
    }
}

// A fluid at rest in a tilted section, h = -rho (x SNFE + z CSFE): with the
// gravity rows of the conservative form QB h + RQ = 0 in every element row.
TEST(FlowMatrices, HydrostaticBalanceTilted) {
  for (const Element& e : {skewed_quad(), skewed_triangle(), rotated(rect(1, 2, 2, 1), 17.0)})
    for (int rule : {0, 21})
      for (double cyl : {0.0, 1.0}) {
        SCOPED_TRACE(::testing::Message() << "nen " << e.nen << " rule " << rule << " cyl " << cyl);
        FlowElementOptions o = options(rule, cyl);
        o.KGRAV = 1;
        o.SNFE = std::sin(0.3);
        o.CSFE = std::cos(0.3);
        FlowElementInput in = rich_input(e);
        for (int k = 1; k <= 4; ++k) in.XQ(k) += 3.0;  // positive radius
        in.RHOQ = all4(1.07);
        in.SOSQ = 0.0;
        in.RSVQ = all4(0.0);
        Vec4 h;
        for (int k = 1; k <= e.nen; ++k) h(k) = -1.07 * (in.XQ(k) * o.SNFE + in.ZQ(k) * o.CSFE);
        FlowElementMatrices m;
        eulerian(o, SideWeights{}, in, e.nen, -1, 0, m);
        for (int i = 1; i <= e.nen; ++i) {
          double r = m.RQ(i);
          for (int j = 1; j <= e.nen; ++j) r += m.QB(i, j) * h(j);
          EXPECT_NEAR(r, 0.0, 1e-13);
        }
      }
}

// Row forms: which rows carry the gravity integral and which the gravity-flux
// term, and when the advection matrix is formed.
TEST(FlowMatrices, RowFormTable) {
  struct Case {
    int LGRNF, LGRNF2;
    bool gravity_bnd, gravity_inner, qv;
  } cases[] = {
      {-1, 0, true, true, false}, {-1, 1, true, true, false}, {0, 0, false, false, true},
      {0, 1, true, false, true},  {0, 2, false, false, true}, {1, 0, false, false, true},
      {1, 1, true, false, true},  {1, 2, false, false, true},
  };
  for (const Element& e : {skewed_quad(), skewed_triangle()})
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << "nen " << e.nen << " LGRNF " << c.LGRNF << " LGRNF2 " << c.LGRNF2);
      FlowElementOptions o = options(0);
      o.KGRAV = 1;
      FlowElementInput in = rich_input(e);  // nodes 1 and 3 boundary-coded
      // grav: gravity rows only; flux: gravity-flux rows only (source and
      // reaction water cancel in the difference)
      FlowElementMatrices all_grav, all_flux, m;
      eulerian(o, SideWeights{}, in, e.nen, -1, 0, all_grav);
      eulerian(o, SideWeights{}, in, e.nen, 0, 0, all_flux);
      eulerian(o, SideWeights{}, in, e.nen, c.LGRNF, c.LGRNF2, m);
      for (int i = 1; i <= e.nen; ++i) {
        const bool bnd = in.IBQ[i - 1] != 0;
        const bool want_grav = bnd ? c.gravity_bnd : c.gravity_inner;
        EXPECT_EQ(m.RQ(i), want_grav ? all_grav.RQ(i) : all_flux.RQ(i)) << i;
        EXPECT_EQ(gravity_row(c.LGRNF, c.LGRNF2, in.IBQ[i - 1]), want_grav);
      }
      EXPECT_NE(all_grav.RQ(1), all_flux.RQ(1));
      double qv = 0.0;
      for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) qv += std::fabs(m.QV(i, j));
      EXPECT_EQ(qv > 0.0, c.qv);
    }
}

// Sources and reaction water: withdrawal at the point density, injection at
// the source's density ratio, no source no term; the triangle's reaction
// water carries theta, the quadrilateral's does not.
TEST(FlowMatrices, SourcesAndReactionWater) {
  for (const Element& e : {unit_square(), right_triangle()}) {
    SCOPED_TRACE(e.nen);
    FlowElementInput in = unit_input(e);
    in.RHOQ = all4(1.2);
    in.RHSTRQ = 0.9;
    const double area = signed_area(e);
    FlowElementMatrices m;
    double total[3];
    const double rates[3] = {-2.0, 2.0, 0.0};
    for (int c = 0; c < 3; ++c) {
      in.SOSQ = rates[c];
      eulerian(options(0), SideWeights{}, in, e.nen, -1, 0, m);
      total[c] = m.RQ(1) + m.RQ(2) + m.RQ(3) + m.RQ(4);
    }
    EXPECT_NEAR(total[0], 2.0 * 1.2 * area, 1e-14);
    EXPECT_NEAR(total[1], -2.0 * 0.9 * area, 1e-14);
    EXPECT_NEAR(total[2], 0.0, 1e-15);
    in.SOSQ = 0.0;
    in.RSVQ = all4(0.5);
    in.THG = all4(0.25);
    eulerian(options(0), SideWeights{}, in, e.nen, 0, 0, m);
    const double rw = -(m.RQ(1) + m.RQ(2) + m.RQ(3) + m.RQ(4));
    EXPECT_NEAR(rw, 1.2 * 0.5 * (e.nen == 3 ? 0.25 : 1.0) * area, 1e-14);
  }
}

// The Lagrangian matrices are the gravity-flux rows of the Eulerian ones,
// without advection, whatever the weighting.
TEST(FlowMatrices, LagrangianEqualsGravityFluxForm) {
  for (const Element& e : {skewed_quad(), skewed_triangle()})
    for (int rule : {0, 11})
      for (int iwetf : {0, 1, 2})
        for (int lump : {0, 1}) {
          SCOPED_TRACE(::testing::Message() << "nen " << e.nen << " rule " << rule << " IWETF "
                                            << iwetf << " lump " << lump);
          FlowElementOptions o = options(rule);
          o.IWETF = iwetf;
          o.ILUMPF = lump;
          o.KGRAV = 1;
          const FlowElementInput in = rich_input(e);
          FlowElementMatrices eul, lag;
          eulerian(o, sides(0.5, 0.2, -0.4, 0.1), in, e.nen, 1, 0, eul);
          if (e.nen == 4)
            FQ4_L(o, in, lag);
          else
            FQ3_L(o, in, lag);
          expect_mat(lag.QA, eul.QA, 0.0, "QA");
          expect_mat(lag.QAT, eul.QAT, 0.0, "QAT");
          expect_mat(lag.QB, eul.QB, 0.0, "QB");
          expect_vec(lag.RQ, eul.RQ, 0.0, "RQ");
          expect_mat(lag.QV, Mat4{}, 0.0, "QV");
        }
}

// Storage over nodal time steps: uniform steps divide the Eulerian matrices;
// under the nodal rule each diagonal entry takes its own node's step; under
// Gauss points unequal steps act per point; QBUT is the mass matrix when
// WF < 1 and zero otherwise.
TEST(FlowMatrices, NodalTimeSteps) {
  for (const Element& e : {skewed_quad(), skewed_triangle()})
    for (int rule : {0, 21})
      for (int lump : {0, 1}) {
        SCOPED_TRACE(::testing::Message()
                     << "nen " << e.nen << " rule " << rule << " lump " << lump);
        FlowElementOptions o = options(rule, 0.0);
        o.ILUMPF = lump;
        FlowElementInput in = rich_input(e);
        FlowElementMatrices eul;
        eulerian(o, SideWeights{}, in, e.nen, 1, 0, eul);
        auto dt = [&](const FlowElementInput& x, double WF, Mat4& A, Mat4& T, Mat4& B) {
          if (e.nen == 4)
            FQ4_DT(o, x, WF, A, T, B);
          else
            FQ3_DT(o, x, WF, A, T, B);
        };
        Mat4 A, T, B;
        in.DTQ = all4(2.5);
        for (int i = 1; i <= 4; ++i)
          for (int j = 1; j <= 4; ++j) B(i, j) = 9.0;  // stale
        dt(in, 1.0, A, T, B);
        for (int i = 1; i <= 4; ++i)
          for (int j = 1; j <= 4; ++j) {
            EXPECT_NEAR(A(i, j), eul.QA(i, j) / 2.5, 1e-16);
            EXPECT_NEAR(T(i, j), eul.QAT(i, j) / 2.5, 1e-19);
            EXPECT_EQ(B(i, j), 0.0);
          }
        in.DTQ = v4(1.0, 4.0, 2.0, 8.0);
        dt(in, 0.5, A, T, B);
        FlowElementInput unit = in;  // mass matrix: F = 1, rho = 1
        unit.ALP = unit.BETA = 0.0;
        unit.DTHG = all4(1.0);
        unit.RHOQ = all4(1.0);
        FlowElementMatrices mass;
        FlowElementOptions nolump = o;
        nolump.ILUMPF = 0;
        eulerian(nolump, SideWeights{}, unit, e.nen, 1, 0, mass);
        expect_mat(B, mass.QA, 1e-16, "QBUT");
        if (rule == 21) {
          for (int i = 1; i <= e.nen; ++i) EXPECT_NEAR(A(i, i), eul.QA(i, i) / in.DTQ(i), 1e-16);
        } else if (lump == 0) {
          // no single step reproduces the matrix
          const double ratio = A(1, 1) / eul.QA(1, 1);
          EXPECT_GT(std::fabs(A(2, 2) / eul.QA(2, 2) - ratio), 1e-3);
        }
      }
}

// Upstream weighting in the advection matrix: with h = x and v = (1, 0) (or
// h = z, v = (0, 1)) row i of QV h is the integral of node i's weighting
// function, known in closed form: on the unit square (1/4)(1 -+ a)(1 -+ b)
// from the side factors of the node's two sides, on a triangle
// A/3 + (a_in - a_out) A/4 from the sides entering and leaving the node.
TEST(FlowMatrices, AdvectionCarriesTheUpstreamWeights) {
  const double a1 = 0.4, a2 = -0.3, a3 = 0.7, a4 = 0.2;
  const SideWeights w = sides(a1, a2, a3, a4);
  const Element sq = unit_square();
  const Element tri = skewed_triangle();
  const double A = signed_area(tri);
  struct Case {
    int IWETF;
    bool along_x;
    const Element* e;
    double want[4];
  } cases[] = {
      {0, true, &sq, {0.25, 0.25, 0.25, 0.25}},
      {1,
       true,
       &sq,
       {0.25 * (1 - a1) * (1 - a4), 0.25 * (1 + a1) * (1 - a2), 0.25 * (1 + a3) * (1 + a2),
        0.25 * (1 - a3) * (1 + a4)}},
      {1,
       false,
       &sq,
       {0.25 * (1 - a1) * (1 - a4), 0.25 * (1 + a1) * (1 - a2), 0.25 * (1 + a3) * (1 + a2),
        0.25 * (1 - a3) * (1 + a4)}},
      {2, true, &sq, {0.25 * (1 - a1), 0.25 * (1 + a1), 0.25 * (1 + a3), 0.25 * (1 - a3)}},
      {2, false, &sq, {0.25 * (1 - a4), 0.25 * (1 - a2), 0.25 * (1 + a2), 0.25 * (1 + a4)}},
      {0, true, &tri, {A / 3, A / 3, A / 3, 0.0}},
      {1,
       true,
       &tri,
       {A / 3 + (a3 - a1) * A / 4, A / 3 + (a1 - a2) * A / 4, A / 3 + (a2 - a3) * A / 4, 0.0}},
      {1,
       false,
       &tri,
       {A / 3 + (a3 - a1) * A / 4, A / 3 + (a1 - a2) * A / 4, A / 3 + (a2 - a3) * A / 4, 0.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "nen " << c.e->nen << " IWETF " << c.IWETF << " x " << c.along_x);
    FlowElementOptions o = options(0);
    o.IWETF = c.IWETF;
    FlowElementInput in = unit_input(*c.e);
    in.VXQ = all4(c.along_x ? 1.0 : 0.0);
    in.VZQ = all4(c.along_x ? 0.0 : 1.0);
    const Vec4& h = c.along_x ? c.e->X : c.e->Z;
    FlowElementMatrices m;
    eulerian(o, w, in, c.e->nen, 0, 0, m);
    for (int i = 1; i <= 4; ++i) {
      double r = 0.0;
      for (int j = 1; j <= c.e->nen; ++j) r += m.QV(i, j) * h(j);
      EXPECT_NEAR(r, c.want[i - 1], 1e-14) << i;
    }
  }
}

// Axisymmetric weighting: under the nodal rule a node on the axis gets
// nothing from its own point.
TEST(FlowMatrices, AxisymmetricNodeOnAxis) {
  const Element sq = unit_square();  // nodes 1 and 4 on x = 0
  FlowElementMatrices m;
  FQ4(options(11, 1.0), SideWeights{}, unit_input(sq), -1, 0, m);
  EXPECT_EQ(m.QA(1, 1), 0.0);
  EXPECT_EQ(m.QA(4, 4), 0.0);
  EXPECT_NEAR(m.QA(2, 2), 0.25, 1e-15);
  FQ4(options(0, 1.0), SideWeights{}, unit_input(sq), -1, 0, m);
  double total = 0.0;
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) total += m.QA(i, j);
  EXPECT_NEAR(total, 0.5, 1e-15);  // the integral of x
}

}  // namespace
}  // namespace qwm
