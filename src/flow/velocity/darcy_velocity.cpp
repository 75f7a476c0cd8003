// Total head and Darcy velocities at the nodes, and the gravity-flux term of
// the advective and Lagrangian-Eulerian flow forms.
#include <cstring>

#include "flow/velocity/consistent_projection.hpp"
#include "flow/velocity/velocity.hpp"
#include "quadrature/point_rules.hpp"
#include "setup/material_rows.hpp"
#include "setup/model.hpp"
#include "flow/assembly/flow_integrals.hpp"
#include "flow/assembly/flow_options.hpp"

namespace qwm {

namespace {

// The flow element velocity integrals of element e: QB (consistent, when
// given), QRX, QRZ with the head gradient of HT.
// kept: the mesh's inverse Jacobians under the rule and section of fo, read
// for the right sides of a quadrilateral when given.
void element_velocity(const FlowElementOptions& fo, int e, int P, const Vec4& XQ, const Vec4& ZQ,
                      const RArr1& HT, const RArr3& AKHC, const RArr2& RHOM, const IArr2& IE,
                      Mat4* QB, Vec4& QRX, Vec4& QRZ, const JacobianTable* kept = nullptr) {
  Vec4 HTQ, RHOG, AKXG, AKZG, AKXZG;
  for (int j = 1; j <= P; ++j) HTQ(j) = HT(IE(e, j));
  for (int k = 1; k <= P; ++k) {
    RHOG(k) = RHOM(k, e);
    AKXG(k) = AKHC(1, k, e);
    AKZG(k) = AKHC(2, k, e);
    AKXZG(k) = AKHC(3, k, e);
  }
  if (QB == nullptr) {
    if (P == 4 && kept != nullptr)
      FQ4D(fo, QRX, QRZ, *kept, e, AKXG, AKZG, AKXZG, RHOG, HTQ);
    else if (P == 4)
      FQ4D(fo, QRX, QRZ, XQ, ZQ, AKXG, AKZG, AKXZG, RHOG, HTQ);
    else
      FQ3D(fo, QRX, QRZ, XQ, ZQ, AKXG, AKZG, AKXZG, RHOG, HTQ);
  } else if (P == 4) {
    FQ4D(fo, *QB, QRX, QRZ, XQ, ZQ, AKXG, AKZG, AKXZG, RHOG, HTQ);
  } else {
    FQ3D(fo, *QB, QRX, QRZ, XQ, ZQ, AKXG, AKZG, AKXZG, RHOG, HTQ);
  }
}

// The flow element options with the section switch of the frame's call
// (plane for the axis rule's second pass).
FlowElementOptions with_section(FlowElementOptions fo, const QuadOptions& q) {
  fo.CYLIND = q.CYLIND;
  return fo;
}

// The kept table when the frame's call is under the table's own section
// (not the plane pass of the axis rule).
const JacobianTable* kept_for(const JacobianTable* t, const QuadOptions& q) {
  return t != nullptr && std::memcmp(&t->CYLIND, &q.CYLIND, sizeof q.CYLIND) == 0 ? t : nullptr;
}

}  // namespace

void VELT(const Model& m, ConsistentProjection& cp, RArr2& CMATRX, const RArr1& H, RArr1& HT,
          RArr2& VXZ, const RArr3& AKHC, const RArr2& RHOM, PointFactorCache* cache) {
  const auto pm = projection_mesh(m);
  const QuadOptions o = velocity_quad_options(m);
  const int NNP = pm.NNP;
  const double g = static_cast<double>(m.opt.KGRAV);
  const double CSFE = m.tilt.CSFE, SNFE = m.tilt.SNFE;
  const FlowElementOptions fo = flow_element_options(m);
  for (int n = 1; n <= NNP; ++n) {
    VXZ(n, 1) = 0.0;
    VXZ(n, 2) = 0.0;
  }
  for (int n = 1; n <= NNP; ++n) HT(n) = H(n) + g * (pm.XZ(n, 1) * SNFE + pm.XZ(n, 2) * CSFE);
  const bool nodal = nodal_rule(o.IQUARF);
  const bool lumped =
      m.opt.IPNTSF > 0 || m.addon.ivml.IVMLF == 1 || mesh_has_axis_nodes(pm, o.CYLIND, nodal);
  const JacobianTable* kept = cache != nullptr ? &cache->jacobian(pm, o.IQUARF, o.CYLIND) : nullptr;
  if (lumped) {
    // The weights depend only on the mesh and the rule: formed once, kept in
    // cp, and left in CMATRX column 1 as the sums of the projection.
    ensure_lumped_weights(cp.lumped, pm, o, nodal, o.IQUARF,
                          [&](int e, int P, const QuadOptions& q, const Vec4& XQ, const Vec4& ZQ,
                              Mat4& QB) {
                            Vec4 QRX, QRZ;
                            element_velocity(with_section(fo, q), e, P, XQ, ZQ, HT, AKHC, RHOM,
                                             pm.IE, &QB, QRX, QRZ);
                          });
    project_elements<2>(
        pm, o, nodal,
        [&](int e, int P, const QuadOptions& q, const Vec4& XQ, const Vec4& ZQ, Mat<2, 4>& R) {
          Vec4 QRX, QRZ;
          element_velocity(with_section(fo, q), e, P, XQ, ZQ, HT, AKHC, RHOM, pm.IE, nullptr, QRX,
                           QRZ, kept_for(kept, q));
          for (int i = 1; i <= 4; ++i) {
            R(1, i) = QRX(i);
            R(2, i) = QRZ(i);
          }
        },
        [&](int c, int n, double v) { VXZ(n, c) += v; });
    for (int n = 1; n <= NNP; ++n) {
      CMATRX(n, 1) = cp.lumped.W(n);
      VXZ(n, 1) = VXZ(n, 1) / CMATRX(n, 1);
      VXZ(n, 2) = VXZ(n, 2) / CMATRX(n, 1);
    }
    return;
  }
  project_flux(
      pm, o, nodal, lumped, cp, o.IQUARF, m.setup_values.IHBP, 0, 0.0,
      [&](const QuadOptions& q, int e, int P, const Vec4& XQ, const Vec4& ZQ, Mat4* QB, Vec4& QRX,
          Vec4& QRZ) {
        element_velocity(with_section(fo, q), e, P, XQ, ZQ, HT, AKHC, RHOM, pm.IE, QB, QRX, QRZ,
                         kept_for(kept, q));
      },
      [&](int n, int c) -> double& { return VXZ(n, c); },
      [&](int n) -> double& { return CMATRX(n, 1); });
}

void QL_LE(const Model& m, const RArr2& RHOM, const RArr2& AMUM, const RArr2& AKRHC,
           const RArr2& AKHCND, const RArr1& AUNIT, RArr1& QLND, PointFactorCache* cache) {
  const auto pm = projection_mesh(m);
  const QuadOptions o = velocity_quad_options(m);
  const JacobianTable* kept = cache != nullptr ? &cache->jacobian(pm, o.IQUARF, o.CYLIND) : nullptr;
  const double g = static_cast<double>(m.opt.KGRAV);
  const FlowElementOptions fo = flow_element_options(m);
  lumped_projection<1>(
      pm, o, nodal_rule(o.IQUARF), AUNIT, WeightScaling::divide,
      [&](int, int n) -> double& { return QLND(n); },
      [&](int e, int P, const QuadOptions& q, const Vec4& XQ, const Vec4& ZQ, Mat<1, 4>& R) {
        Vec4 AKXG, RHO2IQ, AMUMIQ, RQ;
        Mat24 AKNDQ;
        for (int k = 1; k <= P; ++k) {
          const int n = pm.IE(e, k);
          AKNDQ(1, k) = AKHCND(1, n);
          AKNDQ(2, k) = AKHCND(2, n);
        }
        for (int k = 1; k <= P; ++k) {
          AKXG(k) = AKRHC(k, e);
          RHO2IQ(k) = 1.0 / (RHOM(k, e) * RHOM(k, e));
          AMUMIQ(k) = 1.0 / AMUM(k, e);
        }
        const JacobianTable* t = kept_for(kept, q);
        if (P == 4 && t != nullptr)
          FQ4_QLE(with_section(fo, q), RQ, AKXG, *t, e, g, AKNDQ, RHO2IQ, AMUMIQ);
        else if (P == 4)
          FQ4_QLE(with_section(fo, q), RQ, AKXG, XQ, ZQ, g, AKNDQ, RHO2IQ, AMUMIQ);
        else
          FQ3_QLE(with_section(fo, q), RQ, AKXG, XQ, ZQ, g, AKNDQ, RHO2IQ, AMUMIQ);
        for (int i = 1; i <= 4; ++i) R(1, i) = RQ(i);
      });
}

double GET_DSPLMT_F(Model& m, const RArr1& H, const RArr1& HO, const RArr1& THNR,
                    const RArr1& THNRO, const RArr2& PROPF) {
  const auto pm = projection_mesh(m);
  m.gen.DSPLMT_F = 0.0;
  double sumS = 0.0, sumA = 0.0;
  Vec4 XQ, ZQ, THRG, THROG, HG, HOG;
  for (int e = 1; e <= pm.NEL; ++e) {
    const int P = element_nodes(pm.IE, e);
    const int mt = material(pm.IE, e);
    const double ALP = PROPF(propf::kMediumCompressibility, mt), POR = PROPF(propf::kPorosity, mt);
    for (int k = 1; k <= P; ++k) {
      const int n = pm.IE(e, k);
      XQ(k) = pm.XZ(n, 1);
      ZQ(k) = pm.XZ(n, 2);
      THRG(k) = THNR(n);
      THROG(k) = THNRO(n);
      HG(k) = H(n);
      HOG(k) = HO(n);
    }
    double S = 0.0, A = 0.0;
    if (P == 4)
      FQ4DSP(XQ, ZQ, ALP, POR, THRG, THROG, HG, HOG, S, A);
    else
      FQ3DSP(XQ, ZQ, ALP, POR, THRG, THROG, HG, HOG, S, A);
    sumS += S;
    sumA += A;
  }
  // A mesh without area (never a valid one) keeps 0.
  m.gen.DSPLMT_F = sumA != 0.0 ? sumS / sumA : 0.0;
  return m.gen.DSPLMT_F;
}

}  // namespace qwm
