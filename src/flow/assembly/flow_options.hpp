#pragma once
// Run-wide values that the flow element routines read: the flow quadrature
// code, lumping and weighting switches, the gravity switch, the tilt of the
// section and the axisymmetry switch.
#include "quadrature/element_types.hpp"

namespace qwm {

struct Model;

struct FlowElementOptions {
  int IQUARF = 0;       // 11 or 21: nodal points; any other value: Gauss points
  int ILUMPF = 0;       // non-zero: row-sum lumping of the storage matrices
  int IWETF = 0;        // flow upstream weighting: 0, 1, 2
  int KGRAV = 0;        // gravity switch
  double CYLIND = 0.0;  // 0.0 plane; any other value axisymmetric about x = 0
  double CSFE = 1.0;    // cosine of the tilt
  double SNFE = 0.0;    // sine of the tilt

  // The same values in the form SHAPE_H and the quadrature helpers read.
  QuadOptions quad() const {
    QuadOptions q;
    q.IQUARF = IQUARF;
    q.IWETF = IWETF;
    q.CYLIND = CYLIND;
    return q;
  }
};

// The options of the model's current run.
FlowElementOptions flow_element_options(const Model& m);

}  // namespace qwm
