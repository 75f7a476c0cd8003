#pragma once
// Point factors of the nodal averages kept per mesh and rule.  The factor of
// a point (DETJ, or the weighted area of a triangle, times the radius when
// axisymmetric) depends only on the element's nodes, the rule and the
// section, so a run forms the table once and every lumped projection reads
// it instead of forming a Jacobian per point and call.  One cache serves every
// projection of a run: it keeps an exact copy of the mesh it was formed for
// (coordinates of nodes 1..NNP, columns 1 to 4 of the element table) and forms
// its tables again when the mesh, the rule class or the section differ.
#include <cstdint>
#include <vector>

#include "core/array.hpp"
#include "quadrature/average_points.hpp"
#include "quadrature/lumped_projection.hpp"

namespace qwm {

// The factors of one rule class (nodal or interior points) and section.
struct PointFactorTable {
  bool valid = false;
  bool nodal = false;
  double CYLIND = 0.0;
  RArr2 F;   // (4, NEL): F(k, e), the factor of point k of element e
  RArr2 F0;  // (4, NEL): the plane factors of elements holding axis nodes (axis rule)
  std::vector<std::uint8_t> axis;  // (NEL): bit i - 1 set when local node i is an axis node
  const Vec4* N4 = nullptr;        // shape-function tables of the rule
  const Vec4* N3 = nullptr;
  int forms = 0;  // how often the table was formed
};

// The scaled inverse Jacobians and point weights of the quadrilaterals under a
// rule class and section: G(1..4, k, e) = (p11, p12, p21, p22) of point k
// (scaled_inverse_jacobian), G(5, k, e) its weight (DETJ, times the radius
// when axisymmetric).  Triangles keep no entry (their geometry is one
// division per element).
struct JacobianTable {
  bool valid = false;
  double CYLIND = 0.0;
  RArr3 G;  // (5, 4, NEL)
  int forms = 0;
};

struct PointFactorCache {
  int NNP = -1, NEL = -1;
  std::vector<double> xz;      // x of nodes 1..NNP, then z
  std::vector<int> ie;         // columns 1 to 4 of IE for elements 1..NEL
  PointFactorTable tables[2];  // [0] interior rule, [1] nodal rule

  // The table of the mesh under the options' flow rule (IQUARF) and section,
  // formed when the mesh, the rule class or the section changed.
  const PointFactorTable& factors(const ProjectionMesh& pm, const QuadOptions& o);

  JacobianTable jacobians[2];      // [0] interior rule, [1] nodal rule
  std::vector<double> nodal_work;  // per-call nodal values of a reader (no state)
  // The inverse Jacobians of the mesh under the rule code and section.
  const JacobianTable& jacobian(const ProjectionMesh& pm, int code, double CYLIND);

 private:
  bool check_mesh(const ProjectionMesh& pm);
};

// The lumped projection of project_elements with the kept factors:
// kernel(e, ap, R) gets element e's points (factors from the table, the plane
// factors in a second call for the axis nodes of an element that holds them)
// and overwrites R; add(c, node, R(c, i)) in the frame's order.
template <int NC, class Kernel, class Add>
void project_kept(const ProjectionMesh& pm, const PointFactorTable& t, Kernel&& kernel, Add&& add) {
  Mat<NC, 4> R, R0;
  AveragePoints ap, ap0;
  for (int e = 1; e <= pm.NEL; ++e) {
    const int P = element_nodes(pm.IE, e);
    ap.P = P;
    ap.N = P == 4 ? t.N4 : t.N3;
    for (int k = 1; k <= 4; ++k) ap.F(k) = t.F(k, e);
    kernel(e, static_cast<const AveragePoints&>(ap), R);
    const unsigned axis = t.axis.empty() ? 0u : t.axis[static_cast<std::size_t>(e - 1)];
    if (axis != 0u) {
      ap0.P = P;
      ap0.N = ap.N;
      for (int k = 1; k <= 4; ++k) ap0.F(k) = t.F0(k, e);
      kernel(e, static_cast<const AveragePoints&>(ap0), R0);
    }
    for (int i = 1; i <= P; ++i) {
      const int n = pm.IE(e, i);
      const bool a = (axis >> (i - 1)) & 1u;
      for (int c = 1; c <= NC; ++c) add(c, n, a ? R0(c, i) : R(c, i));
    }
  }
}

// The whole lumped projection of an average: with a cache the kept factors,
// without one the factors formed per element (the same bits either way).
// kernel(e, ap, R) as above; slot and how as in lumped_projection.
template <int NC, class Slot, class Kernel>
void lumped_average(const ProjectionMesh& pm, const QuadOptions& o, PointFactorCache* cache,
                    const RArr1& AUNIT, WeightScaling how, Slot&& slot, Kernel&& kernel) {
  if (cache == nullptr) {
    lumped_projection<NC>(pm, o, nodal_rule(o.IQUARF), AUNIT, how, slot,
                          [&](int e, int P, const QuadOptions& q, const Vec4& XQ, const Vec4& ZQ,
                              Mat<NC, 4>& R) {
                            AveragePoints ap;
                            element_average_points(q, P, XQ, ZQ, ap);
                            kernel(e, static_cast<const AveragePoints&>(ap), R);
                          });
    return;
  }
  const PointFactorTable& t = cache->factors(pm, o);
  for (int n = 1; n <= pm.NNP; ++n)
    for (int c = 1; c <= NC; ++c) slot(c, n) = 0.0;
  project_kept<NC>(pm, t, kernel, [&](int c, int n, double v) { slot(c, n) += v; });
  scale_by_weights<NC>(pm.NNP, AUNIT, how, slot);
}

}  // namespace qwm
