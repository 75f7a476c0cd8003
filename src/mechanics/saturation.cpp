/*
 * Averages point saturations to the nodes. For every element the first callback returns two rows,
 * the weighted saturation and the weight alone. The second callback adds them to SATRNG and AUNIT,
 * and the last loop divides the one by the other. Both rows must therefore come from the same
 * quadrature rule.
 */
#include "mechanics/saturation.hpp"

#include "quadrature/lumped_projection.hpp"
#include "quadrature/mech_elements.hpp"
#include "setup/material_rows.hpp"
#include "setup/model.hpp"

namespace qwm {

void SATURATION_C(const Model& m, const RArr2& PROP, const RArr2& TH, RArr1& SATRNG) {
  const ProjectionMesh pm{m.geometry.XZ, m.geometry.IE, m.gen.NNP, m.gen.NEL};
  const int code = m.opt.IQUAD;
  QuadOptions opt;
  opt.IQUAD = code;
  opt.CYLIND = m.tilt.CYLIND;
  RArr1 AUNIT(pm.NNP);
  for (int q = 1; q <= pm.NNP; ++q) SATRNG(q) = 0.0;
  // Component 1: sum_k N_j(k) SATF(k) w_k; component 2: the weight row sum.
  project_elements<2>(
      pm, opt, !mech_gauss_rule(code),
      [&](int e, int P, const QuadOptions& o, const Vec4& XQ, const Vec4& ZQ, Mat<2, 4>& R) {
        const int mt = material(pm.IE, e);
        const double n = PROP(prop::kPorosity, mt), thr = PROP(prop::kResidualContent, mt);
        Vec4 SATF;
        Mat24 QXZL;
        for (int j = 1; j <= P; ++j) {
          // The test on n avoids a division by zero porosity.
          SATF(j) = n != 0.0 ? (TH(j, e) + thr) / n : 0.0;
          QXZL(1, j) = XQ(j);
          QXZL(2, j) = ZQ(j);
        }
        MechElement g;
        mech_element(P, code, o.CYLIND, QXZL, g);
        R.zero();
        for (int j = 1; j <= P; ++j) {
          double w = 0.0, s = 0.0;
          // The weight of point j is its whole row sum, which is what lumps the projection.
          for (int k = 1; k <= P; ++k) w += g.QNNL(j, k);
          for (int k = 1; k <= P; ++k) s += g.QNL(k, j) * SATF(k) * g.QDJACL(k);
          R(1, j) = s;
          R(2, j) = w;
        }
      },
      [&](int c, int q, double v) {
        if (c == 1)
          SATRNG(q) += v;
        else
          AUNIT(q) += v;
      });
  // Nodes that gathered no weight are skipped, so nothing is divided by zero.
  for (int q = 1; q <= pm.NNP; ++q)
    if (AUNIT(q) != 0.0) SATRNG(q) = SATRNG(q) * (1.0 / AUNIT(q));
}

}  // namespace qwm
