#pragma once
// Integrals over one straight boundary side between two boundary nodes, for
// the boundary conditions of transport, heat and flow.  Local node 1 is the
// side's first node (s = -1), node 2 its second (s = +1); N(1) = (1 - s)/2,
// N(2) = (1 + s)/2.  Each point has weight 1 and every output is finally
// scaled by 0.5 * SLEN; no radius factor is applied here (an axisymmetric
// caller folds the side's mean radius into SLEN).  Normal fluxes are positive
// out of the domain.  Every output is overwritten.
#include "core/array.hpp"
#include "quadrature/element_types.hpp"

namespace qwm {

using Mat2 = Mat<2, 2>;

// True when a side quadrature code selects the two ends of the side (exactly
// 11 or 12); every other value selects the two Gauss points.
inline bool side_end_rule(int code) { return code == 11 || code == 12; }

// Mean radius of the side between nodes a and b in an axisymmetric run
// (CYLIND not 0), exactly 1 in a plane section: the factor an axisymmetric
// caller folds into SLEN, so the side terms are per radian like the element
// integrals, and a plane side's length passes unchanged bit for bit.
inline double side_mean_radius(const RArr2& XZ, double CYLIND, int a, int b) {
  return CYLIND == 0.0 ? 1.0 : (XZ(a, 1) + XZ(b, 1)) * 0.5;
}

// Side kinds of the transport and heat boundary conditions.
inline constexpr int kSideVariable = 1;  // inflow / outflow
inline constexpr int kSideCauchy = 2;
inline constexpr int kSideNeumann = 3;

// Transport side (rule by IQUAD, terms by LGRN): matrix BQ and load RQ of one
// variable with boundary value CBV and nodal normal fluxes VN1, VN2.  The
// inflow test of a variable side is made at each point.
void Q2VB(const QuadOptions& opt, Mat2& BQ, Vec2& RQ, double SLEN, double VN1, double VN2, int KBC,
          double CBV);

// Incoming mass flux RIQ and water flux RLQ of a variable (or, KBC = 2,
// Cauchy) side for the Lagrangian-Eulerian step, always at the ends: a
// variable side where VN < 0 gives RIQ = 0.5 SLEN (-VN) CBV, RLQ =
// 0.5 SLEN (-VN); a Cauchy side RIQ = 0.5 SLEN CBV (a flux) and RLQ =
// 0.5 SLEN VN (the outward flux that carries it), whatever the sign.
void Q2ADVB(Vec2& RIQ, Vec2& RLQ, double SLEN, double VN1, double VN2, int KBC, double CBV);

// Flow side: BQ = int FB N N^T, RQ = int FR N with FB, FR interpolated from
// their nodal values; ends when ICODE is 11 or 12.
void Q2FB(Mat2& BQ, Vec2& RQ, const Vec2& FBQ, const Vec2& FRQ, double SLEN, int ICODE);

// Heat sides (rule by IQUAD) of the conservative form (Q2TB) and of the
// advective and Lagrangian-Eulerian forms (Q2TB_1).  Their callers subtract
// BQ from the matrix.
void Q2TB(const QuadOptions& opt, double SLEN, double VN1, double VN2, double CBV, int KBC,
          Vec2& RQ, Mat2& BQ);
void Q2TB_1(const QuadOptions& opt, double SLEN, double VN1, double VN2, double CBV, int KBC,
            Vec2& RQ, Mat2& BQ);

// Incoming heat flux RIQ and heat-capacity flux RLQ (weighted by VNL1, VNL2)
// of a variable or Cauchy heat side, always at the ends.
void Q2TADVB(double SLEN, double VN1, double VN2, double VNL1, double VNL2, double CBV, int KBC,
             Vec2& RIQ, Vec2& RLQ);

// Lagrangian-Eulerian flow boundary step, always at the ends:
// RIQ(k) = -0.5 SLEN FHB(k), RLQ(k) = 0.5 SLEN COEFN ...
void Q2ADVB_H(Vec2& RIQ, Vec2& RLQ, double SLEN, double COEFN, const Vec2& FHB);
// ... and RIQ(k) = 0.5 SLEN FHO(k), RLQ(k) = 0.5 SLEN DFHO(k).
void Q2ADVB_HN(Vec2& RIQ, Vec2& RLQ, double SLEN, const Vec2& FHO, const Vec2& DFHO);

// The values of one side kind at its boundary nodes for the
// Lagrangian-Eulerian step of transport and heat: per node of the kind's list
// `nodes`, the sum of RIQ over the sum of RLQ (Q2TADVB) of the sides that end
// there, handed to set(node, value) where the weight is not exactly 0 (a
// node without weight keeps its value).  A side's length carries its mean
// radius in an axisymmetric run, which matters at a node shared by sides of
// different radius.  flux(node, nx, nz) is the normal
// flux at a node; value(j, v) gives side j's value and false for a side
// without one.  RI and RL (indexed by list position) are cleared first.
template <class Flux, class Value, class Set>
void side_boundary_values(int count, int nodes_count, int kind, const IArr2& table,
                          const RArr2& dcos, const IArr1& nodes, const RArr2& XZ, double CYLIND,
                          RArr1& RI, RArr1& RL, Flux&& flux, Value&& value, Set&& set) {
  if (count <= 0) return;
  for (int i = 1; i <= nodes_count; ++i) RI(i) = RL(i) = 0.0;
  Vec2 sum, weight;
  for (int j = 1; j <= count; ++j) {
    double v = 0.0;
    if (!value(j, v)) continue;
    const int i1 = table(1, j), i2 = table(2, j);
    const double nx = dcos(1, j), nz = dcos(2, j);
    const double q1 = flux(nodes(i1), nx, nz), q2 = flux(nodes(i2), nx, nz);
    const double L = side_mean_radius(XZ, CYLIND, nodes(i1), nodes(i2)) * dcos(3, j);
    Q2TADVB(L, q1, q2, q1, q2, v, kind, sum, weight);
    RI(i1) += sum(1);
    RI(i2) += sum(2);
    RL(i1) += weight(1);
    RL(i2) += weight(2);
  }
  for (int i = 1; i <= nodes_count; ++i)
    if (RL(i) != 0.0) set(nodes(i), RI(i) / RL(i));
}

}  // namespace qwm
