#pragma once
// Triangles and element data of the triangle tests.  Slot 4 of every nodal
// and point array holds NaN: a triangle routine that reads it spoils its
// outputs, which the closed-form comparisons then catch.
#include <cmath>
#include <limits>

#include "quad_fixtures.hpp"
#include "quadrature/heat_q4.hpp"
#include "quadrature/transport_q4.hpp"

namespace qwm::testing {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kTriW = 0.333333333333333;  // stored point weight

inline Vec4 tri(double a, double b, double c) { return vec4(a, b, c, kNaN); }
inline Vec4 tri3(double a) { return tri(a, a, a); }

struct Tri {
  Vec4 X, Z;
};
// (0,0), (1,0), (0,1): A = 1/2, DNX = (-1, 1, 0), DNZ = (-1, 0, 1).
inline Tri unit_tri() { return {tri(0, 1, 0), tri(0, 0, 1)}; }
inline Tri unit_tri_clockwise() { return {tri(0, 0, 1), tri(0, 1, 0)}; }
// A general triangle away from the axis.
inline Tri skew_tri() { return {tri(0.4, 2.1, 1.2), tri(-0.3, 0.5, 1.9)}; }

// Leading 3 x 3 block from rows; row and column 4 zero.
inline Mat4 mat3(std::initializer_list<std::initializer_list<double>> rows, double scale = 1.0) {
  return mat4(rows, scale);
}
inline Mat4 diag3(double a, double b, double c) { return diag(a, b, c, 0.0); }
// Closed forms on the unit triangle.
inline Mat4 tri_mass() { return mat3({{2, 1, 1}, {1, 2, 1}, {1, 1, 2}}, 1.0 / 24.0); }
inline Mat4 tri_stiffness() { return mat3({{2, -1, -1}, {-1, 1, 0}, {-1, 0, 1}}, 0.5); }
inline Mat4 tri_vertex_mass() { return diag3(0.5 * kTriW, 0.5 * kTriW, 0.5 * kTriW); }

// Row and column 4 (and entry 4) exactly zero.
inline ::testing::AssertionResult fourth_zero(const Mat4& m) {
  for (int k = 1; k <= 4; ++k)
    if (m(4, k) != 0.0 || m(k, 4) != 0.0)
      return ::testing::AssertionFailure() << "row/column 4 entry " << k << " not zero";
  return ::testing::AssertionSuccess();
}

// Unit dispersion, Archie 1 and no minerals (F = 1), unit density, no source,
// unit step.
inline TransportElementInput plain_tri_transport(const Tri& t, double theta = 1.0) {
  TransportElementInput in;
  in.XQ = t.X;
  in.ZQ = t.Z;
  for (Vec4* v : {&in.VXQ, &in.VZQ, &in.DTHG, &in.DTHDTG, &in.DHDTG, &in.HWG, &in.AKXZG, &in.GRHOVG,
                  &in.PHIMRQ, &in.CNSLDAG})
    *v = tri3(0.0);
  in.THG = tri3(theta);
  in.EFPORG = tri3(0.4);
  in.AKXG = tri3(1.0);
  in.AKZG = tri3(1.0);
  in.RHOG = tri3(1.0);
  in.DTQ = tri3(1.0);
  in.PORNE = 0.4;
  in.ARCHIE = 1.0;
  return in;
}

inline TransportElementInput rich_tri_transport(const Tri& t) {
  TransportElementInput in;
  in.XQ = t.X;
  in.ZQ = t.Z;
  in.VXQ = tri(0.3, 0.5, -0.2);
  in.VZQ = tri(-0.4, 0.2, 0.6);
  in.THG = tri(0.31, 0.29, 0.35);
  in.DTHG = tri(0.01, 0.02, 0.015);
  in.DTHDTG = tri(1e-3, -2e-3, 3e-3);
  in.DHDTG = tri(0.1, -0.05, 0.2);
  in.EFPORG = tri(0.38, 0.39, 0.4);
  in.HWG = tri(-1.0, -0.7, -0.3);
  in.AKXG = tri(0.9, 1.1, 1.3);
  in.AKZG = tri(0.5, 0.6, 0.4);
  in.AKXZG = tri(0.05, -0.02, 0.07);
  in.RHOG = tri(1.01, 1.02, 0.99);
  in.GRHOVG = tri(0.02, -0.01, 0.03);
  in.PHIMRQ = tri(0.01, 0.02, 0.0);
  in.CNSLDAG = tri(0.2, 0.1, 0.3);
  in.DTQ = tri(2.0, 2.5, 1.5);
  in.PORNE = 0.42;
  in.ARCHIE = 1.7;
  in.ALPHAP = 0.03;
  in.BETAP = 0.004;
  in.SOSQ = 0.6;
  in.RHSTRQ = 1.05;
  return in;
}

inline HeatElementInput rich_tri_heat(const Tri& t) {
  HeatElementInput in;
  in.SPHTW = 4.2;
  in.DTQ = tri(0.01, 0.02, -0.01);
  in.DLTQ = tri(2.0, 2.0, 3.0);
  in.RCW = tri(4.1, 4.2, 4.15);
  in.RBCM = tri3(1.7);
  in.THK = tri(0.3, 0.32, 0.28);
  in.TSOSQ = 15.0;
  in.RHOSQ = 1.01;
  in.XQ = t.X;
  in.ZQ = t.Z;
  in.VXQ = tri(0.2, 0.1, -0.1);
  in.VZQ = tri(-0.05, 0.2, 0.1);
  in.SOSQ = 0.02;
  in.AKXG = tri(1.2, 1.1, 1.3);
  in.AKZG = tri(0.9, 0.8, 1.0);
  in.AKXZG = tri(0.1, 0.0, -0.05);
  in.CNSLDQ = tri(0.01, 0.02, 0.03);
  in.DTHG = tri(0.02, 0.01, 0.03);
  in.DHDTG = tri(0.1, 0.2, -0.1);
  in.EFPORG = tri(0.38, 0.4, 0.39);
  in.HWG = tri(-0.5, -0.4, -0.6);
  in.ALPHAP = 0.02;
  in.PORNE = 0.41;
  in.WCRR = 0.05;
  in.RTEMQ = tri(0.3, 0.2, 0.1);
  return in;
}

}  // namespace qwm::testing
