#pragma once
// Sample element inputs shared by the quadrature tests and the benchmark:
// a general quadrilateral and full sets of point values that exercise every
// term of the transport and heat element routines.
#include "quadrature/element_types.hpp"
#include "quadrature/heat_q4.hpp"
#include "quadrature/transport_q4.hpp"

namespace qwm::testing {

inline Vec4 vec4(double a, double b, double c, double d) {
  Vec4 v;
  v(1) = a;
  v(2) = b;
  v(3) = c;
  v(4) = d;
  return v;
}
inline Vec4 fill4(double a) { return vec4(a, a, a, a); }

// Axis-parallel rectangle from (x0, z0), width a along x, height b along z,
// nodes counter-clockwise.
struct Quad {
  Vec4 X, Z;
};
inline Quad rect(double x0, double z0, double a, double b) {
  return {vec4(x0, x0 + a, x0 + a, x0), vec4(z0, z0, z0 + b, z0 + b)};
}
inline Quad unit_square() { return rect(0.0, 0.0, 1.0, 1.0); }
// A general convex quadrilateral (no two sides parallel).
inline Quad skewed() { return {vec4(0.1, 2.3, 2.0, -0.2), vec4(-0.3, 0.2, 1.7, 1.1)}; }

inline TransportElementInput rich_transport(const Quad& q) {
  TransportElementInput in;
  in.XQ = q.X;
  in.ZQ = q.Z;
  in.VXQ = vec4(0.3, 0.5, -0.2, 0.1);
  in.VZQ = vec4(-0.4, 0.2, 0.6, 0.05);
  in.THG = vec4(0.31, 0.29, 0.35, 0.33);
  in.DTHG = vec4(0.01, 0.02, 0.015, 0.012);
  in.DTHDTG = vec4(1e-3, -2e-3, 3e-3, 5e-4);
  in.DHDTG = vec4(0.1, -0.05, 0.2, 0.03);
  in.EFPORG = vec4(0.38, 0.39, 0.4, 0.41);
  in.HWG = vec4(-1.0, -0.7, -0.3, -0.5);
  in.AKXG = vec4(0.9, 1.1, 1.3, 0.7);
  in.AKZG = vec4(0.5, 0.6, 0.4, 0.8);
  in.AKXZG = vec4(0.05, -0.02, 0.07, 0.01);
  in.RHOG = vec4(1.01, 1.02, 0.99, 1.0);
  in.GRHOVG = vec4(0.02, -0.01, 0.03, 0.005);
  in.PHIMRQ = vec4(0.01, 0.02, 0.0, 0.03);
  in.CNSLDAG = vec4(0.2, 0.1, 0.3, 0.25);
  in.DTQ = vec4(2.0, 2.5, 1.5, 3.0);
  in.PORNE = 0.42;
  in.ARCHIE = 1.7;
  in.ALPHAP = 0.03;
  in.BETAP = 0.004;
  in.SOSQ = 0.6;
  in.RHSTRQ = 1.05;
  return in;
}

inline HeatElementInput rich_heat(const Quad& q) {
  HeatElementInput in;
  in.SPHTW = 4.2;
  in.DTQ = vec4(0.01, 0.02, -0.01, 0.005);
  in.DLTQ = vec4(2.0, 2.0, 3.0, 2.5);
  in.RCW = vec4(4.1, 4.2, 4.15, 4.18);
  in.RBCM = fill4(1.7);
  in.THK = vec4(0.3, 0.32, 0.28, 0.31);
  in.TSOSQ = 15.0;
  in.RHOSQ = 1.01;
  in.XQ = q.X;
  in.ZQ = q.Z;
  in.VXQ = vec4(0.2, 0.1, -0.1, 0.3);
  in.VZQ = vec4(-0.05, 0.2, 0.1, 0.0);
  in.SOSQ = 0.02;
  in.AKXG = vec4(1.2, 1.1, 1.3, 1.0);
  in.AKZG = vec4(0.9, 0.8, 1.0, 0.7);
  in.AKXZG = vec4(0.1, 0.0, -0.05, 0.02);
  in.CNSLDQ = vec4(0.01, 0.02, 0.03, 0.04);
  in.DTHG = vec4(0.02, 0.01, 0.03, 0.015);
  in.DHDTG = vec4(0.1, 0.2, -0.1, 0.05);
  in.EFPORG = vec4(0.38, 0.4, 0.39, 0.41);
  in.HWG = vec4(-0.5, -0.4, -0.6, -0.3);
  in.ALPHAP = 0.02;
  in.PORNE = 0.41;
  in.WCRR = 0.05;
  in.RTEMQ = vec4(0.3, 0.2, 0.1, 0.4);
  return in;
}

}  // namespace qwm::testing
