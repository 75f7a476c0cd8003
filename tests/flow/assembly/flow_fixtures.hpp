#pragma once
// Small elements and helpers shared by the flow assembly tests.
#include <cmath>

#include "flow/assembly/flow_matrices.hpp"
#include "flow/assembly/flow_options.hpp"
#include "quadrature/element_types.hpp"
#include "quadrature/sample_elements.hpp"

namespace qwm::flowtest {

using testing::fill4;
using testing::vec4;
inline Vec4 v4(double a, double b, double c, double d) { return vec4(a, b, c, d); }
inline Vec4 all4(double a) { return fill4(a); }

// Node coordinates of one element; a triangle leaves slot 4 at 0.
struct Element {
  Vec4 X, Z;
  int nen = 4;
};
inline Element rect(double x0, double z0, double a, double b) {
  const auto q = testing::rect(x0, z0, a, b);
  return {q.X, q.Z, 4};
}
inline Element unit_square() { return rect(0.0, 0.0, 1.0, 1.0); }
// Convex, no two sides parallel, counter-clockwise.
inline Element skewed_quad() { return {v4(0.1, 2.3, 2.0, -0.2), v4(-0.3, 0.2, 1.7, 1.1), 4}; }
inline Element right_triangle() { return {v4(0.0, 1.0, 0.0, 0.0), v4(0.0, 0.0, 1.0, 0.0), 3}; }
inline Element skewed_triangle() { return {v4(0.3, 2.1, 0.9, 0.0), v4(0.2, 0.7, 1.9, 0.0), 3}; }

// Rotation of an element by `deg` degrees about the origin.
inline Element rotated(const Element& e, double deg) {
  const double c = std::cos(deg * M_PI / 180.0), s = std::sin(deg * M_PI / 180.0);
  Element r = e;
  for (int k = 1; k <= e.nen; ++k) {
    r.X(k) = c * e.X(k) - s * e.Z(k);
    r.Z(k) = s * e.X(k) + c * e.Z(k);
  }
  return r;
}

// Area by the shoelace formula (signed: positive counter-clockwise).
inline double signed_area(const Element& e) {
  double a = 0.0;
  for (int k = 1; k <= e.nen; ++k) {
    const int n = k % e.nen + 1;
    a += e.X(k) * e.Z(n) - e.X(n) * e.Z(k);
  }
  return 0.5 * a;
}

inline FlowElementOptions options(int IQUARF, double CYLIND = 0.0) {
  FlowElementOptions o;
  o.IQUARF = IQUARF;
  o.CYLIND = CYLIND;
  return o;
}

// Element input with every term non-zero and different per point and node
// (the tests and the benchmark).
inline FlowElementInput rich_flow_input(const Vec4& X, const Vec4& Z) {
  FlowElementInput in;
  in.XQ = X;
  in.ZQ = Z;
  in.THG = v4(0.31, 0.29, 0.35, 0.33);
  in.DTHG = v4(0.01, 0.02, 0.015, 0.012);
  in.EPORG = v4(0.38, 0.39, 0.4, 0.41);
  in.RHOQ = v4(1.01, 1.02, 0.99, 1.0);
  in.AKXQ = v4(0.9, 1.1, 1.3, 0.7);
  in.AKZQ = v4(0.5, 0.6, 0.4, 0.8);
  in.AKXZQ = v4(0.05, -0.02, 0.07, 0.01);
  in.VXQ = v4(0.3, 0.5, -0.2, 0.1);
  in.VZQ = v4(-0.4, 0.2, 0.6, 0.05);
  in.HWG = v4(-1.0, -0.7, -0.3, -0.5);
  in.RSVQ = v4(0.002, -0.001, 0.003, 0.0);
  in.QQLND = v4(0.01, 0.03, -0.02, 0.015);
  in.DTQ = v4(2.0, 2.5, 1.5, 3.0);
  in.IBQ = {1, 0, 0, 0};
  in.SOSQ = 0.6;
  in.RHSTRQ = 1.05;
  in.ALP = 0.03;
  in.BETA = 0.004;
  in.POR = 0.42;
  in.FRACTN = 0.05;
  in.BETAT = 2e-4;
  return in;
}

inline bool near_rel(double a, double b, double rel, double abs_floor = 1e-300) {
  return std::fabs(a - b) <= rel * std::fmax(std::fabs(b), abs_floor) + abs_floor;
}

}  // namespace qwm::flowtest
