#pragma once
// Lumped projection of element integrals to the nodes: the element loop that
// every lumped nodal average shares (flow, heat, transport, mechanics).
//
// For every element the caller's kernel returns, per component c and local
// node i, the integral R(c, i) = sum_k N_i(k) g(k) w_k of its point values;
// the frame adds R(c, i) at node IE(e, i).  The caller then scales each node
// by its lumped weight AUNIT (sum over the elements around it of
// sum_k N_i(k) w_k), so a field constant over the mesh comes back unchanged.
//
// Axis rule.  In an axisymmetric section (CYLIND != 0) the point weight w_k
// carries the radius of the point.  Under a nodal rule (points on the nodes)
// a node on the axis, x == 0, then has weight 0 and every lumped mean there is
// 0/0.  Such a node takes instead the same sums formed without the radius
// factor: the limit of the weighted mean as the node approaches the axis.
// The frame does it by calling the kernel a second time, with CYLIND = 0, for
// each element that holds an axis node, and adding that result at the axis
// nodes; the nodal weight (NODVA5 through this frame) holds the matching
// plane weight there, so every reader that divides by AUNIT sees a finite
// mean.  Meshes without axis nodes are untouched: one kernel call per
// element, bit for bit the plain sums.
#include "core/array.hpp"
#include "quadrature/element_types.hpp"

namespace qwm {

// The mesh as the frame reads it: coordinates XZ (node, 2), element table IE
// (element, 4 nodes and more; 0 in column 4 marks a triangle), counts.
struct ProjectionMesh {
  const RArr2& XZ;
  const IArr2& IE;
  int NNP = 0;
  int NEL = 0;
};

// Whether the axis rule can apply at all: an axisymmetric section and a
// rule whose points are the element's nodes.
inline bool axis_rule_active(double CYLIND, bool nodal_points) {
  return CYLIND != 0.0 && nodal_points;
}

// Whether node n is an axis node under that rule.
inline bool axis_node(const ProjectionMesh& pm, double CYLIND, bool nodal_points, int n) {
  return axis_rule_active(CYLIND, nodal_points) && pm.XZ(n, 1) == 0.0;
}

// Whether the mesh has any axis node under that rule.
inline bool mesh_has_axis_nodes(const ProjectionMesh& pm, double CYLIND, bool nodal_points) {
  if (!axis_rule_active(CYLIND, nodal_points)) return false;
  for (int n = 1; n <= pm.NNP; ++n)
    if (pm.XZ(n, 1) == 0.0) return true;
  return false;
}

// Number of nodes of element e: 4, or 3 when IE(e, 4) is 0.
inline int element_nodes(const IArr2& IE, int e) { return IE(e, 4) != 0 ? 4 : 3; }

// Coordinates of element e's P nodes in element order.
inline void element_coordinates(const ProjectionMesh& pm, int e, int P, Vec4& XQ, Vec4& ZQ) {
  for (int j = 1; j <= P; ++j) {
    XQ(j) = pm.XZ(pm.IE(e, j), 1);
    ZQ(j) = pm.XZ(pm.IE(e, j), 2);
  }
}

// Element loop.  For e = 1..NEL in order: P and the node coordinates XQ, ZQ
// (slots above P zero), then kernel(e, P, opt, XQ, ZQ, R) with R a Mat<NC, 4>
// that the kernel overwrites; add(c, node, R(c, i)) for i = 1..P and
// c = 1..NC.  nodal_points tells whether the kernel's rule puts its points on
// the nodes (the axis rule above); opt.CYLIND is the section's switch.
template <int NC, class Kernel, class Add>
void project_elements(const ProjectionMesh& pm, const QuadOptions& opt, bool nodal_points,
                      Kernel&& kernel, Add&& add) {
  const bool axis = axis_rule_active(opt.CYLIND, nodal_points);
  QuadOptions plane = opt;
  plane.CYLIND = 0.0;
  Mat<NC, 4> R, R0;
  Vec4 XQ, ZQ;
  for (int e = 1; e <= pm.NEL; ++e) {
    const int P = element_nodes(pm.IE, e);
    bool on_axis = false;
    for (int j = 1; j <= 4; ++j) {
      if (j > P) {
        XQ(j) = 0.0;
        ZQ(j) = 0.0;
        continue;
      }
      const int n = pm.IE(e, j);
      XQ(j) = pm.XZ(n, 1);
      ZQ(j) = pm.XZ(n, 2);
      on_axis = on_axis || (axis && XQ(j) == 0.0);
    }
    kernel(e, P, opt, XQ, ZQ, R);
    if (on_axis) kernel(e, P, plane, XQ, ZQ, R0);
    for (int i = 1; i <= P; ++i) {
      const int n = pm.IE(e, i);
      const bool a = on_axis && XQ(i) == 0.0;
      for (int c = 1; c <= NC; ++c) add(c, n, a ? R0(c, i) : R(c, i));
    }
  }
}

// How the assembled sums become means: multiplied by the reciprocal of the
// weight, or divided by it (the two differ in the last bit; each routine
// keeps its own).
enum class WeightScaling { reciprocal, divide };

// Each node's sums become means: scaled by AUNIT(n) for n = 1..NNP.
template <int NC, class Slot>
void scale_by_weights(int NNP, const RArr1& AUNIT, WeightScaling how, Slot&& slot) {
  if (how == WeightScaling::reciprocal) {
    for (int n = 1; n <= NNP; ++n) {
      const double r = 1.0 / AUNIT(n);
      for (int c = 1; c <= NC; ++c) slot(c, n) *= r;
    }
  } else {
    for (int n = 1; n <= NNP; ++n)
      for (int c = 1; c <= NC; ++c) slot(c, n) /= AUNIT(n);
  }
}

// The whole lumped projection: slot(c, n) is the output entry of component c
// at node n; it is set to 0 for n = 1..NNP, the element sums are added, and
// each entry is then scaled by AUNIT(n).
template <int NC, class Slot, class Kernel>
void lumped_projection(const ProjectionMesh& pm, const QuadOptions& opt, bool nodal_points,
                       const RArr1& AUNIT, WeightScaling how, Slot&& slot, Kernel&& kernel) {
  for (int n = 1; n <= pm.NNP; ++n)
    for (int c = 1; c <= NC; ++c) slot(c, n) = 0.0;
  project_elements<NC>(pm, opt, nodal_points, kernel,
                       [&](int c, int n, double v) { slot(c, n) += v; });
  scale_by_weights<NC>(pm.NNP, AUNIT, how, slot);
}

}  // namespace qwm
