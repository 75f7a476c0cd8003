// Lumped nodal weights and the lumped projections of flow point fields.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/stop.hpp"
#include "flow/velocity/velocity.hpp"
#include "quadrature/average_points.hpp"
#include "quadrature/point_factor_cache.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/projection_q3.hpp"
#include "quadrature/projection_q4.hpp"
#include "setup/material_rows.hpp"
#include "setup/model.hpp"
#include "setup/utilities.hpp"

namespace qwm {

// Averages fields stored at element points onto the mesh nodes by lumped weights. NODVA5 sums each
// element's contributions into AUNIT, so it has to run before the projections that read AUNIT.
// Those projections hand lumped_average two callbacks: one names the output entry for a component
// and node, the other fills R with one row per component and one column per local node. Row
// numbers and output selectors must therefore agree. Mesh and quadrature options are taken from
// the model on each call, so nothing is kept here between calls.
QuadOptions velocity_quad_options(const Model& m) {
  QuadOptions o;
  o.IQUAD = m.opt.IQUAD;
  o.IQUARF = m.opt.IQUARF;
  o.CYLIND = m.tilt.CYLIND;
  return o;
}

ProjectionMesh projection_mesh(const Model& m) {
  return ProjectionMesh{m.geometry.XZ, m.geometry.IE, m.gen.NNP, m.gen.NEL};
}

namespace {

std::string real_text(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6E", v);
  return b;
}

}  // namespace

// Marks the nodes that the element lists name, then walks the nodes in order and throws Stop at
// the first bad one. A node in no element would get weight 0, and averages divided by that weight
// would be undefined.
void check_weight_nodes(const Model& m, const char* routine) {
  const auto pm = projection_mesh(m);
  // One extra entry lets the 1-based node numbers index directly; entry 0 stays unused.
  std::vector<char> used(static_cast<std::size_t>(pm.NNP) + 1, 0);
  for (int e = 1; e <= pm.NEL; ++e) {
    const int P = element_nodes(pm.IE, e);
    for (int j = 1; j <= P; ++j) {
      const int n = pm.IE(e, j);
      // The range test keeps a node number outside 1..NNP from writing beyond the vector.
      if (n >= 1 && n <= pm.NNP) used[static_cast<std::size_t>(n)] = 1;
    }
  }
  for (int n = 1; n <= pm.NNP; ++n) {
    if (!used[static_cast<std::size_t>(n)])
      throw Stop(std::string(" ") + routine + ": NODE " + std::to_string(n) +
                 " BELONGS TO NO ELEMENT; ITS NODAL WEIGHT WOULD BE 0\n Node " + std::to_string(n) +
                 " of the " + deck_named(m, m.fid.IUNIT_MESH, "mesh file") +
                 " is in no element's node list: add it to an element or drop it (NNP)");
    // Negative x is refused only when CYLIND is nonzero; x = 0, a node on the axis, passes.
    if (m.tilt.CYLIND != 0.0 && pm.XZ(n, 1) < 0.0)
      throw Stop(std::string(" ") + routine + ": NODE " + std::to_string(n) +
                 " HAS X = " + real_text(pm.XZ(n, 1)) + " < 0 IN AN AXISYMMETRIC SECTION");
  }
}

namespace {

// The flow-rule projections: nodal_rule(IQUARF) says whether the points are
// the nodes (axis rule).
bool flow_nodal(const QuadOptions& o) { return nodal_rule(o.IQUARF); }

}  // namespace

// Builds the element matrix with the routine for its shape, four nodes or three, and reads only
// the diagonal as the weights.
void element_nodal_weights(const QuadOptions& q, int P, const Vec4& XQ, const Vec4& ZQ, Vec4& W) {
  Mat4 QA;
  if (P == 4)
    Q4ND(q, XQ, ZQ, QA);
  else
    Q3ND(q, XQ, ZQ, QA);
  for (int i = 1; i <= 4; ++i) W(i) = QA(i, i);
}

void NODVA5(const Model& m, RArr1& AUNIT) {
  // Runs before AUNIT is cleared, so a rejected mesh leaves the old weights untouched.
  check_weight_nodes(m, "NODVA5");
  const auto pm = projection_mesh(m);
  const QuadOptions o = velocity_quad_options(m);
  for (int n = 1; n <= pm.NNP; ++n) AUNIT(n) = 0.0;
  // The callback integrates with the q it is given, not the outer o, since project_elements
  // chooses the options for each element. Elements sharing a node add up in AUNIT.
  project_elements<1>(
      pm, o, flow_nodal(o),
      [](int, int P, const QuadOptions& q, const Vec4& XQ, const Vec4& ZQ, Mat<1, 4>& R) {
        Vec4 W;
        element_nodal_weights(q, P, XQ, ZQ, W);
        for (int i = 1; i <= 4; ++i) R(1, i) = W(i);
      },
      [&](int, int n, double v) { AUNIT(n) += v; });
}

void NODVA2(const Model& m, const RArr1& AUNIT, const RArr2& TH, const RArr2& THP, const RArr2& DTH,
            double DELT, const RArr2& PROP, RArr1& THN, RArr1& THNR, RArr1& DTHN, RArr1& DLTHDT,
            RArr1& THNP, PointFactorCache* cache) {
  const auto pm = projection_mesh(m);
  const QuadOptions o = velocity_quad_options(m);
  // The order here fixes the meaning of the rows of R below: component c goes to out[c - 1], so a
  // change in one needs the same change in the other.
  RArr1* out[5] = {&THN, &THNR, &DTHN, &DLTHDT, &THNP};
  lumped_average<5>(
      pm, o, cache, AUNIT, WeightScaling::reciprocal,
      [&](int c, int n) -> double& { return (*out[c - 1])(n); },
      [&](int e, const AveragePoints& ap, Mat<5, 4>& R) {
        const double wcrr = PROP(prop::kResidualContent, material(pm.IE, e));
        MoisturePointValues g;
        for (int k = 1; k <= ap.P; ++k) {
          const double th = TH(k, e), thp = THP(k, e);
          // Mean of the new and old contents: th = 0.30 and thp = 0.20 give 0.25, and the next
          // line makes it 0.30 when wcrr is 0.05.
          g.THNG(k) = 0.5 * (th + thp);
          g.THNRG(k) = 0.5 * (th + thp) + wcrr;
          g.DTHNG(k) = DTH(k, e);
          // A dry point (a content not positive) has no logarithmic rate.
          g.DLTHDG(k) = (th > 0.0 && thp > 0.0) ? (std::log(th) - std::log(thp)) / DELT : 0.0;
          // A plain difference, not a rate. With th = 0.30, thp = 0.20 and DELT = 10 it is 0.10,
          // while the logarithmic rate above is ln(1.5) / 10, about 0.0405. That rate needs a
          // nonzero DELT.
          g.THNPG(k) = th - thp;
        }
        MoistureIntegrals r;
        average_moisture(ap, g, r);
        for (int i = 1; i <= 4; ++i) {
          R(1, i) = r.RQ_THG(i);
          R(2, i) = r.RQ_THRG(i);
          R(3, i) = r.RQ_DTHG(i);
          R(4, i) = r.RQ_DLTHG(i);
          R(5, i) = r.RQ_THPG(i);
        }
      });
}

void NODVA4(const Model& m, const RArr1& AUNIT, const RArr2& RHO, RArr1& RHON,
            PointFactorCache* cache) {
  const auto pm = projection_mesh(m);
  const QuadOptions o = velocity_quad_options(m);
  // With a single component the output selector can ignore its component argument.
  lumped_average<1>(
      pm, o, cache, AUNIT, WeightScaling::reciprocal,
      [&](int, int n) -> double& { return RHON(n); },
      [&](int e, const AveragePoints& ap, Mat<1, 4>& R) {
        Vec4 RHOG, RQ;
        for (int k = 1; k <= ap.P; ++k) RHOG(k) = RHO(k, e);
        average_density(ap, RHOG, RQ);
        for (int i = 1; i <= 4; ++i) R(1, i) = RQ(i);
      });
}

void NODVA7(const Model& m, const RArr1& AUNIT, const RArr2& PROPF, const RArr2& RHOM,
            const RArr2& AMUM, RArr2& AKHCND, PointFactorCache* cache) {
  const auto pm = projection_mesh(m);
  const QuadOptions o = velocity_quad_options(m);
  // AKHCND holds the component first and the node second, the reverse of VTRK in NODVA6.
  lumped_average<2>(
      pm, o, cache, AUNIT, WeightScaling::reciprocal,
      [&](int c, int n) -> double& { return AKHCND(c, n); },
      [&](int e, const AveragePoints& ap, Mat<2, 4>& R) {
        const int mt = material(pm.IE, e);
        Vec2 AKHCK;
        AKHCK(1) = PROPF(propf::kKxz, mt);
        AKHCK(2) = PROPF(propf::kKzz, mt);
        Vec4 RHOG, AMUMIG;
        for (int k = 1; k <= ap.P; ++k) {
          RHOG(k) = RHOM(k, e);
          // Inverted point by point, so AMUM must be nonzero at each point read. Inverting first
          // matters: values 1 and 2 give reciprocals averaging 0.75, whereas the reciprocal of
          // their mean is about 0.667.
          AMUMIG(k) = 1.0 / AMUM(k, e);
        }
        average_conductivity(ap, RHOG, AMUMIG, AKHCK, R);
      });
}

void NODVA8(const Model& m, const RArr1& AUNIT, const RArr2& RHOM, const RArr2& AMUM, RArr1& RHOMND,
            RArr1& AMUMND, PointFactorCache* cache) {
  const auto pm = projection_mesh(m);
  const QuadOptions o = velocity_quad_options(m);
  // Both fields share one pass over the elements; component 1 goes to RHOMND and component 2 to
  // AMUMND, matching the rows filled below.
  lumped_average<2>(
      pm, o, cache, AUNIT, WeightScaling::reciprocal,
      [&](int c, int n) -> double& { return c == 1 ? RHOMND(n) : AMUMND(n); },
      [&](int e, const AveragePoints& ap, Mat<2, 4>& R) {
        Vec4 RHOG, AMUMG, RQRHO, RQAMUM;
        for (int k = 1; k <= ap.P; ++k) {
          RHOG(k) = RHOM(k, e);
          AMUMG(k) = AMUM(k, e);
        }
        average_ratios(ap, RHOG, AMUMG, RQRHO, RQAMUM);
        for (int i = 1; i <= 4; ++i) {
          R(1, i) = RQRHO(i);
          R(2, i) = RQAMUM(i);
        }
      });
}

// Works in two stages, each with its own switch: point values in VHGRV when KGRAV is nonzero, then
// nodal averages in VTRK when LGRNF is nonzero too.
void NODVA6(const Model& m, const RArr1& AUNIT, const RArr2& PROPF, const RArr2& RHOM,
            const RArr2& AKRHCPT, const RArr1& HW, const RArr2& TH, const RArr2& DTH,
            const RArr2& EFFPOR, RArr3& VHGRV, RArr2& VTRK, PointFactorCache* cache) {
  const auto pm = projection_mesh(m);
  const QuadOptions o = velocity_quad_options(m);
  // Keeps the clearing loop inside VHGRV when its point dimension is smaller than four.
  const int slots = static_cast<int>(std::min<std::int64_t>(4, VHGRV.extent(2)));
  // Both outputs are cleared before either early return, so a switched-off stage leaves zeros
  // rather than values from an earlier call.
  for (int i = 1; i <= pm.NNP; ++i) {
    VTRK(i, 1) = 0.0;
    VTRK(i, 2) = 0.0;
  }
  for (int e = 1; e <= pm.NEL; ++e)
    for (int k = 1; k <= slots; ++k) {
      VHGRV(1, k, e) = 0.0;
      VHGRV(2, k, e) = 0.0;
    }
  if (m.opt.KGRAV == 0) return;
  for (int e = 1; e <= pm.NEL; ++e) {
    const int mt = material(pm.IE, e);
    const int P = element_nodes(pm.IE, e);
    const double a1 = PROPF(propf::kKxz, mt), a2 = PROPF(propf::kKzz, mt);
    for (int k = 1; k <= P; ++k) {
      // The minus sign turns the product downward along the axis: AKRHCPT = 0.5 with a1 = 2.0E-5
      // stores -1.0E-5. Only the element's own P points are written, so a fourth slot of a
      // triangle keeps its zero.
      VHGRV(1, k, e) = -AKRHCPT(k, e) * a1;
      VHGRV(2, k, e) = -AKRHCPT(k, e) * a2;
    }
  }
  // VHGRV is already complete here; only VTRK stays zero on this return.
  if (m.opt.LGRNF == 0) return;
  lumped_average<2>(
      pm, o, cache, AUNIT, WeightScaling::reciprocal,
      [&](int c, int n) -> double& { return VTRK(n, c); },
      [&](int e, const AveragePoints& ap, Mat<2, 4>& R) {
        const int mt = material(pm.IE, e);
        GravityFluxInput g;
        g.AKHCE(1) = PROPF(propf::kKxz, mt);
        g.AKHCE(2) = PROPF(propf::kKzz, mt);
        g.ALP = PROPF(propf::kMediumCompressibility, mt);
        g.BETA = PROPF(propf::kWaterCompressibility, mt);
        g.POR = PROPF(propf::kPorosity, mt);
        g.FRACTN = PROPF(propf::kResidualContent, mt);
        for (int k = 1; k <= ap.P; ++k) {
          // HW is a nodal array and is reached through IE, while the fields below are stored by
          // point and element and take k directly.
          g.HWQ(k) = HW(pm.IE(e, k));
          g.THG(k) = TH(k, e);
          g.DTHG(k) = DTH(k, e);
          g.EPORG(k) = EFFPOR(k, e);
          g.RHOG(k) = RHOM(k, e);
          g.AKRHPG(k) = AKRHCPT(k, e);
        }
        average_gravity_velocity(ap, g, R);
      });
}

}  // namespace qwm
