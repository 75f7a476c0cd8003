#pragma once
// Point frames of the flow element routines: one per element kind, giving at
// each point of the flow rule the shape functions, their x and z derivatives
// and the point weight.  Every flow element routine (matrices and integrals)
// walks its points through these, so the two kinds differ only here.
#include "flow/assembly/flow_options.hpp"
#include <limits>

#include "quadrature/point_factor_cache.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/shape.hpp"
#include "quadrature/shape_q3.hpp"

namespace qwm::flow_frame {

// Values of one point.  BASEW is the weight without the radius (DETJ, or the
// area times the stored weight); W the weight with the radius when the run is
// axisymmetric.
struct FlowPoint {
  Vec4 N, DNX, DNZ;
  double BASEW = 0.0;
  double W = 0.0;
};

// Quadrilateral: geometry per point from BASE (or SHAPE_H) and NDERI.
struct QuadFrame {
  static constexpr int NEN = 4;
  const Vec4& XQ;
  const Vec4& ZQ;
  PointFunctions f;
  PointGeometry g;

  QuadFrame(const Vec4& x, const Vec4& z) : XQ(x), ZQ(z) {}

  // Point p of the rule `code` (11 or 21 nodal, else Gauss), weighted with
  // the radius when CYLIND is not 0.0.
  void at(int code, int p, double CYLIND, FlowPoint& pt) {
    const RuleBasis& b = rule_basis(code);
    f.N = b.N[p - 1];
    f.DNSS = b.DNSS[p - 1];
    f.DNTT = b.DNTT[p - 1];
    finish(CYLIND, pt);
  }
  // The same with SHAPE_H, whose weighting functions stay in f.WSS, f.WTT.
  void at_weighted(const QuadOptions& q, const SideWeights& wsd, int p, FlowPoint& pt) {
    double s = 0.0, t = 0.0;
    quad_point(q.IQUARF, p, s, t);
    SHAPE_H(q, wsd, f, s, t);
    finish(q.CYLIND, pt);
  }

 private:
  void finish(double CYLIND, FlowPoint& pt) {
    NDERI(XQ, ZQ, f, g);
    pt.N = f.N;
    pt.DNX = g.DNX;
    pt.DNZ = g.DNZ;
    pt.BASEW = g.DETJ;
    pt.W = point_factor(g.DETJ, CYLIND, f.N, XQ);
  }
};

// Quadrilateral e whose inverse Jacobians and weights are kept in a table of
// the mesh (formed under the rule and section of the call): the N, DNX, DNZ
// and W bits of QuadFrame (the same products and sums), BASEW not kept.
struct KeptQuadFrame {
  static constexpr int NEN = 4;
  const JacobianTable& t;
  int e;

  KeptQuadFrame(const JacobianTable& table, int element) : t(table), e(element) {}

  void at(int code, int p, double, FlowPoint& pt) const {
    const RuleBasis& b = rule_basis(code);
    const Vec4& DNSS = b.DNSS[p - 1];
    const Vec4& DNTT = b.DNTT[p - 1];
    const double p11 = t.G(1, p, e), p12 = t.G(2, p, e), p21 = t.G(3, p, e), p22 = t.G(4, p, e);
    pt.N = b.N[p - 1];
    for (int i = 1; i <= 4; ++i) {
      pt.DNX(i) = DNSS(i) * p11 + DNTT(i) * p12;
      pt.DNZ(i) = DNSS(i) * p21 + DNTT(i) * p22;
    }
    pt.BASEW = std::numeric_limits<double>::quiet_NaN();
    pt.W = t.G(5, p, e);
  }
};

// Triangle: constant derivatives and area, computed once per element.
struct TriFrame {
  static constexpr int NEN = 3;
  const Vec4& XQ;
  const Vec4& ZQ;
  TriangleGeometry g;

  TriFrame(const Vec4& x, const Vec4& z) : XQ(x), ZQ(z) { triangle_geometry(XQ, ZQ, g); }

  void at(int code, int p, double CYLIND, FlowPoint& pt) {
    triangle_point(code, p, pt.N);
    pt.DNX = g.DNX;
    pt.DNZ = g.DNZ;
    pt.BASEW = g.A * kTriWeight;
    pt.W = triangle_point_factor(g.A, kTriWeight, CYLIND, pt.N, XQ);
  }
};

}  // namespace qwm::flow_frame
