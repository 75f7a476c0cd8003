#pragma once
// Elements, closed-form matrices and comparison helpers of the quadrature tests.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "quadrature/element_types.hpp"
#include "quadrature/transport_q4.hpp"
#include "sample_elements.hpp"

namespace qwm::testing {

inline Mat4 mat4(std::initializer_list<std::initializer_list<double>> rows, double scale = 1.0) {
  Mat4 m;
  int i = 1;
  for (auto& r : rows) {
    int j = 1;
    for (double v : r) m(i, j++) = v * scale;
    ++i;
  }
  return m;
}
inline Mat4 scaled(const Mat4& a, double s) {
  Mat4 m;
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) m(i, j) = a(i, j) * s;
  return m;
}
inline Mat4 sum(const Mat4& a, const Mat4& b) {
  Mat4 m;
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) m(i, j) = a(i, j) + b(i, j);
  return m;
}
inline Mat4 transposed(const Mat4& a) {
  Mat4 m;
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) m(i, j) = a(j, i);
  return m;
}
inline Mat4 diag(double a, double b, double c, double d) {
  Mat4 m;
  m(1, 1) = a;
  m(2, 2) = b;
  m(3, 3) = c;
  m(4, 4) = d;
  return m;
}

// Closed forms on the unit square.
inline Mat4 mass_gauss() {
  return mat4({{4, 2, 1, 2}, {2, 4, 2, 1}, {1, 2, 4, 2}, {2, 1, 2, 4}}, 1.0 / 36.0);
}
// Stiffness of an a x b rectangle: (b/a) Kx + (a/b) Kz.
inline Mat4 stiff_x_gauss() {
  return mat4({{2, -2, -1, 1}, {-2, 2, 1, -1}, {-1, 1, 2, -2}, {1, -1, -2, 2}}, 1.0 / 6.0);
}
inline Mat4 stiff_z_gauss() {
  return mat4({{2, 1, -1, -2}, {1, 2, -2, -1}, {-1, -2, 2, 1}, {-2, -1, 1, 2}}, 1.0 / 6.0);
}
inline Mat4 stiff_x_nodal() {
  return mat4({{1, -1, 0, 0}, {-1, 1, 0, 0}, {0, 0, 1, -1}, {0, 0, -1, 1}}, 0.5);
}
inline Mat4 stiff_z_nodal() {
  return mat4({{1, 0, 0, -1}, {0, 1, -1, 0}, {0, -1, 1, 0}, {-1, 0, 0, 1}}, 0.5);
}
// int N_i dN_j/dx over the unit square (Gauss rule is exact).
inline Mat4 convect_x_unit() {
  return mat4({{-2, 2, 1, -1}, {-2, 2, 1, -1}, {-1, 1, 2, -2}, {-1, 1, 2, -2}}, 1.0 / 12.0);
}

inline ::testing::AssertionResult mat_near(const Mat4& got, const Mat4& want, double tol) {
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      if (!(std::fabs(got(i, j) - want(i, j)) <= tol))
        return ::testing::AssertionFailure()
               << "(" << i << "," << j << "): got " << got(i, j) << ", want " << want(i, j);
  return ::testing::AssertionSuccess();
}
inline ::testing::AssertionResult vec_near(const Vec4& got, const Vec4& want, double tol) {
  for (int i = 1; i <= 4; ++i)
    if (!(std::fabs(got(i) - want(i)) <= tol))
      return ::testing::AssertionFailure()
             << "(" << i << "): got " << got(i) << ", want " << want(i);
  return ::testing::AssertionSuccess();
}
// Bit-for-bit equality (NaN payloads aside, equal values compare equal).
inline ::testing::AssertionResult mat_same(const Mat4& got, const Mat4& want) {
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      if (!(got(i, j) == want(i, j)))
        return ::testing::AssertionFailure()
               << "(" << i << "," << j << "): " << got(i, j) << " != " << want(i, j);
  return ::testing::AssertionSuccess();
}

// lumped is the row-sum lumped form of consistent over the leading n x n
// block: off the diagonal zero, on it the consistent row sum.  consistent must
// itself have a non-zero off-diagonal entry, so that an unlumped matrix fails.
inline ::testing::AssertionResult row_sum_lumped(const Mat4& consistent, const Mat4& lumped,
                                                 int n) {
  bool coupled = false;
  for (int i = 1; i <= n; ++i) {
    double row = 0.0;
    for (int j = 1; j <= n; ++j) {
      row += consistent(i, j);
      if (j == i) continue;
      coupled = coupled || consistent(i, j) != 0.0;
      if (lumped(i, j) != 0.0)
        return ::testing::AssertionFailure()
               << "(" << i << "," << j << ") not lumped: " << lumped(i, j);
    }
    if (!(std::fabs(lumped(i, i) - row) <= 1e-15 * (1.0 + std::fabs(row))))
      return ::testing::AssertionFailure()
             << "(" << i << "," << i << "): got " << lumped(i, i) << ", row sum " << row;
  }
  if (!coupled) return ::testing::AssertionFailure() << "the consistent matrix is diagonal";
  return ::testing::AssertionSuccess();
}

// The matrices of Q4 and Q3 that lumping turns into their row sums.
struct NamedTransportMatrix {
  const char* name;
  Mat4 TransportMatrices::*m;
};
inline constexpr NamedTransportMatrix kLumpedTransportMatrices[] = {
    {"QA", &TransportMatrices::QA},     {"QAT", &TransportMatrices::QAT},
    {"QC", &TransportMatrices::QC},     {"QCCSD", &TransportMatrices::QCCSD},
    {"QBTA", &TransportMatrices::QBTA}, {"QQ", &TransportMatrices::QQ},
    {"QE", &TransportMatrices::QE}};

// Transport input of plain constant data: theta, unit dispersion, Archie 1 and
// no minerals (so F = 1), unit density, no source, unit step.
inline TransportElementInput plain_transport(const Quad& q, double theta = 1.0) {
  TransportElementInput in;
  in.XQ = q.X;
  in.ZQ = q.Z;
  in.THG = fill4(theta);
  in.EFPORG = fill4(0.4);
  in.AKXG = fill4(1.0);
  in.AKZG = fill4(1.0);
  in.RHOG = fill4(1.0);
  in.DTQ = fill4(1.0);
  in.PORNE = 0.4;
  in.ARCHIE = 1.0;
  return in;
}

// Transport input with every field set to a distinct non-trivial value.

// Options of the element tests: transport, heat and the projections.
inline QuadOptions options(int iquad, int lgrn = 0, int ilump = 0, double cylind = 0.0,
                           int iwet = 0) {
  QuadOptions o;
  o.IQUAD = iquad;
  o.LGRN = lgrn;
  o.ILUMP = ilump;
  o.CYLIND = cylind;
  o.IWET = iwet;
  return o;
}
inline QuadOptions heat_options(int iquad, int kss, int lgrnt, int ilump = 0, double cylind = 0.0,
                                int iwet = 0) {
  QuadOptions o;
  o.IQUAD = iquad;
  o.KSS = kss;
  o.LGRNT = lgrnt;
  o.ILUMP = ilump;
  o.CYLIND = cylind;
  o.IWET = iwet;
  return o;
}
inline QuadOptions rule(int iquad, int iquarf, double cylind = 0.0) {
  QuadOptions o;
  o.IQUAD = iquad;
  o.IQUARF = iquarf;
  o.CYLIND = cylind;
  return o;
}

}  // namespace qwm::testing
