// Nodal saturation and porosity from the nodal pressure heads: each
// material's retention curve at the flow points, reduced by the volume of
// precipitated minerals, lumped to the nodes through the projection frame.
#include <cmath>

#include "flow/velocity/velocity.hpp"
#include "mechanics/profiles.hpp"
#include "quadrature/mech_elements.hpp"
#include "setup/iscn.hpp"
#include "setup/material_rows.hpp"
#include "setup/model.hpp"

namespace qwm {

void SATURATION_FLOW(const Model& m, const RArr1& H, const RArr2& PROPF, const RArr3& SPP,
                     const RArr1& VOLMOL, const RArr2& CMINER, const IArr2& ISCN, const IArr1& KSP,
                     RArr1& PROSTY_C, RArr1& SATRNG) {
  const auto pm = projection_mesh(m);
  const int NNP = pm.NNP, NOSP = m.gen.NOSP, NSPPM = m.opt.NSPPM;
  const int code = m.opt.IQUARF;
  QuadOptions o = velocity_quad_options(m);
  RArr1 THNR(NNP), AUNIT(NNP);
  SATRNG.fill(0.0);
  PROSTY_C.fill(0.0);
  // mineral volume term at a node, species in index order
  auto phi = [&](int q) { return species::mineral_volume(ISCN, CMINER, VOLMOL, NOSP, q); };
  // Components: 1 the moisture integral; 2..5 the weight row, entry by
  // entry; 6..9 the porosity row, entry by entry.
  project_elements<9>(
      pm, o, !mech_gauss_rule(code),
      [&](int e, int P, const QuadOptions& q, const Vec4& XQ, const Vec4& ZQ, Mat<9, 4>& R) {
        Vec4 HQ, PHIMRQ, HKG, PHIMRG, THPR;
        Mat24 QXZL;
        for (int s = 1; s <= P; ++s) {
          const int n = pm.IE(e, s);
          HQ(s) = H(n);
          PHIMRQ(s) = phi(n);
          QXZL(1, s) = XQ(s);
          QXZL(2, s) = ZQ(s);
        }
        MechElement g;
        mech_element(P, code, q.CYLIND, QXZL, g);
        for (int p = 1; p <= P; ++p)
          for (int s = 1; s <= P; ++s) {
            HKG(p) += HQ(s) * g.QNL(p, s);
            PHIMRG(p) += PHIMRQ(s) * g.QNL(p, s);
          }
        const int mt = material(pm.IE, e);
        const double ths = PROPF(propf::kPorosity, mt), thr = PROPF(propf::kResidualContent, mt);
        const int ksp = KSP(mt);
        // Only the parameters the material's curve reads (the materials
        // reader has made sure SPP holds those): a table (KSP 1), or a curve
        // of fewer parameters, may have fewer rows than five (MXSPP).
        const bool analytical = ksp <= -1 && ksp >= -5;
        const double P2 = ksp == -4 ? SPP(2, mt, 1) : 0.0, P3 = analytical ? SPP(3, mt, 1) : 0.0,
                     P4 = analytical && ksp != -4 ? SPP(4, mt, 1) : 0.0,
                     P5 = ksp == -2 ? SPP(5, mt, 1) : 0.0;
        const double M = analytical ? 1.0 - 1.0 / P3 : 0.0;
        for (int p = 1; p <= P; ++p) {
          const double h = HKG(p), s = -h, fp = PHIMRG(p);
          double S = 0.0;
          if (ksp == 1) {
            if (NSPPM >= 1) INTERPG_SPP(h, SPP, NSPPM, mt, 1, S);
          } else if (ksp <= -1 && ksp >= -5) {
            if (s <= 0.0) {
              S = 1.0;
            } else {
              double Se = 0.0;
              switch (ksp) {
                case -1: Se = 1.0 - (h - P3) / (P4 - P3); break;
                case -2: Se = P4 / (P4 + std::pow(std::fabs(h - P3), P5)); break;
                case -3: Se = std::pow(P3 * s, -P4); break;
                case -4: Se = P2 / (P2 + std::pow(s, P3)); break;
                default: Se = 1.0 / std::pow(1.0 + std::pow(P4 * s, P3), M); break;
              }
              S = ksp == -4 ? Se : SAT_CONVERT(Se, ths, thr, fp);
            }
          } else {
            continue;  // unknown curve: no moisture, full weight
          }
          const double u = 1.0 / (1.0 + S * fp);
          THPR(p) = S * ths * u;
        }
        for (int s = 1; s <= 4; ++s) {
          double t = 0.0;
          for (int p = 1; p <= P; ++p) t += g.QNL(p, s) * THPR(p) * g.QDJACL(p);
          R(1, s) = s <= P ? t : 0.0;
          for (int a = 1; a <= 4; ++a) {
            const bool in = s <= P && a <= P;
            R(1 + a, s) = in ? g.QNNL(s, a) : 0.0;
            R(5 + a, s) = in ? g.QNNL(s, a) * ths / (1.0 + PHIMRQ(a)) : 0.0;
          }
        }
      },
      [&](int c, int n, double v) {
        if (c == 1)
          THNR(n) += v;
        else if (c <= 5)
          AUNIT(n) += v;
        else
          PROSTY_C(n) += v;
      });
  for (int q = 1; q <= NNP; ++q) {
    const double w = 1.0 / AUNIT(q);
    THNR(q) = THNR(q) * w;
    PROSTY_C(q) = PROSTY_C(q) * w;
    SATRNG(q) = THNR(q) / PROSTY_C(q);
  }
}

}  // namespace qwm
