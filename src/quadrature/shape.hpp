#pragma once
// Bilinear shape functions of the 4-node quadrilateral and its upstream
// (Petrov-Galerkin) weighting functions at one point (SS, TT) of the
// reference square.  Local node 1 at (-1,-1), 2 at (1,-1), 3 at (1,1), 4 at
// (-1,1); side k runs from node k to node k + 1, so sides 1 and 3 run along s
// and sides 2 and 4 along t.
#include "quadrature/element_types.hpp"

namespace qwm {

// One-dimensional upstream weighting factors along an edge with weighting
// factor a, at x in [-1, 1]: the factor of the edge's node at x = -1 and of
// its node at x = +1.  They sum to 1 and reduce to (1 -/+ x) / 2 for a = 0; a
// positive a moves weight from the node at -1 to the node at +1.
inline double upstream_minus(double a, double x) {
  return 0.25 * (((2.0 - 3.0 * a) - 2.0 * x) + (3.0 * a) * (x * x));
}
inline double upstream_plus(double a, double x) {
  return 0.25 * (((2.0 + 3.0 * a) + 2.0 * x) - (3.0 * a) * (x * x));
}

// Everything the element routines take from the reference square at a point.
struct PointFunctions {
  Vec4 N;           // shape functions
  Vec4 WSS, WTT;    // weighting functions paired with the x / z flux component
  Vec4 DNSS, DNTT;  // dN/ds, dN/dt
  Vec4 DWSS, DWTT;  // dWSS/ds, dWTT/dt (DSHAPE only)
};

// N, DNSS, DNTT only.  BASE serves flow and the density gradient, SHAPE1 the
// nodal averaging; the two are the same arithmetic.
void BASE(Vec4& N, Vec4& DNSS, Vec4& DNTT, double SS, double TT);
void SHAPE1(Vec4& N, Vec4& DNSS, Vec4& DNTT, double SS, double TT);

// Shape and weighting functions for a weighting switch (0 Galerkin, 1 full
// upstream, 2 directional upstream).  For any other switch value only N, DNSS
// and DNTT are written.  With derivatives, DWSS and DWTT are written too.
void weighting_functions(int iwet, const SideWeights& wsd, bool derivatives, PointFunctions& f,
                         double SS, double TT);

// SHAPE and DSHAPE weight by IWET (heat and transport), SHAPE_H by IWETF
// (flow).  SHAPE and SHAPE_H leave DWSS and DWTT as they are.
void SHAPE(const QuadOptions& opt, const SideWeights& wsd, PointFunctions& f, double SS, double TT);
void SHAPE_H(const QuadOptions& opt, const SideWeights& wsd, PointFunctions& f, double SS,
             double TT);
void DSHAPE(const QuadOptions& opt, const SideWeights& wsd, PointFunctions& f, double SS,
            double TT);

}  // namespace qwm
