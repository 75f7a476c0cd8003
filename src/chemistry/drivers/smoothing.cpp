// Area-weighted harmonic smoothing of the reaction time scale.
#include "chemistry/drivers/drivers.hpp"
#include "flow/assembly/flow_integrals.hpp"
#include "flow/velocity/velocity.hpp"
#include "quadrature/lumped_projection.hpp"
#include "quadrature/point_rules.hpp"
#include "setup/model.hpp"

namespace qwm {

void ACRD_DT(const Model& m, RArr1& WWRK, const RArr1& AUNIT, View1<double> DTI) {
  const ProjectionMesh pm = projection_mesh(m);
  const QuadOptions o = velocity_quad_options(m);
  for (int i = 1; i <= pm.NNP; ++i) WWRK(i) = 0.0;
  // The frame's axis rule: under the nodal rule an axis node of an
  // axisymmetric section takes its plane integral, as AUNIT holds its plane
  // weight there, instead of 0 / 0.
  project_elements<1>(
      pm, o, nodal_rule(o.IQUARF),
      [&](int e, int P, const QuadOptions& q, const Vec4& XQ, const Vec4& ZQ, Mat<1, 4>& R) {
        FlowElementOptions fo;
        fo.IQUARF = q.IQUARF;
        fo.CYLIND = q.CYLIND;
        Vec4 DTQ, RQ;
        for (int j = 1; j <= P; ++j) DTQ(j) = 1.0 / DTI(pm.IE(e, j));
        if (P == 4)
          FQ4_DTL(fo, RQ, DTQ, XQ, ZQ);
        else
          FQ3_DTL(fo, RQ, DTQ, XQ, ZQ);
        for (int i = 1; i <= 4; ++i) R(1, i) = RQ(i);
      },
      [&](int, int n, double v) { WWRK(n) += v; });
  // A node of no element has no weight and no sum: it keeps its value.
  for (int i = 1; i <= pm.NNP; ++i)
    if (!(AUNIT(i) == 0.0 && WWRK(i) == 0.0)) DTI(i) = AUNIT(i) / WWRK(i);
}

}  // namespace qwm
