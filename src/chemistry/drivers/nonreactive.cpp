// Non-reactive transport drivers: per-component fixed-point iteration of
// assembly and solve, steady (CHEMIS_S) and transient (CHEMIT_S).
#include <cmath>
#include <string>
#include <utility>

#include "chemistry/drivers/drivers.hpp"
#include "chemistry/drivers/iteration.hpp"
#include "core/column_view.hpp"
#include "core/format.hpp"
#include "core/stop.hpp"
#include "flow/velocity/velocity.hpp"
#include "quadrature/lumped_projection.hpp"
#include "quadrature/point_coefficients.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/side_integrals.hpp"
#include "setup/material_rows.hpp"
#include "setup/model.hpp"
#include "setup/record_events.hpp"
#include "setup/state/mesh.hpp"
#include "setup/utilities.hpp"
#include "tracking/inflow_exits.hpp"
#include "tracking/tracking.hpp"

namespace qwm {

namespace {

// Iteration of component K from its start values TW(., K): assemble, solve,
// measure, record, print, relax, test.  Returns true when converged; ITER is
// the last iteration run.
// With exits (paths that left through a variable inflow side), the exits
// read the inflow values of the iterate TW and the iterate is accelerated
// on them between the iterations.
bool iterate_component(Model& m, const char* driver, const DriverCall& call, int K, double TOL,
                       int& ITER, InflowExits* exits = nullptr) {
  auto& c = m.state.chem;
  auto& T = c.T;
  auto& TW = c.TW;
  const auto& IB = m.state.mesh.IB;
  const int NNP = m.gen.NNP;
  const double OME = m.opt.OME;
  auto& DIFMAX = m.reactive_driver.DIFMAX;
  for (int IT = 1; IT <= m.opt.NITER; ++IT) {
    ITER = IT;
    m.chemistry_services.ASEMBL_S(m, K);
    m.chemistry_services.TRANSP_S(m, K, call.TOLSOL, call.IITR, call.KPRF);
    const Change ch =
        measure_change(m, {driver, call.ITIME, IT}, T, TW, IB, NNP, K, K, nullptr, -2.0);
    DIFMAX = ch.DIFMAX;
    m.executive_services.ITER_COUNTER_GEN(m, kIterChem, IT, DIFMAX, 0.0);
    if (call.IITR != 0 && call.KPRF != 0)
      driver_print(m, transport_iteration_line(IT, DIFMAX, TOL, ch.KMX, ch.NPMAX));
    relax_column(TW, T, OME, NNP, K);
    if (DIFMAX < TOL) return true;
    // Once the inflow values have settled the exits keep theirs: the change
    // still measured is the rest of the iteration's (a new exit value would
    // move every node's round-off, which the relative measure reads at the
    // nearly empty nodes).
    if (exits != nullptr && exits->pass(column(TW, K), true, TOL) > TOL) {
      exits->apply(column(c.CSTAR, K));
    } else {
      exits = nullptr;
    }
  }
  return false;
}

// The tail of a component: warning when not converged, then the record.
void finish_component(Model& m, bool converged, int& ITER, int step, const std::string& warning) {
  if (!converged) {
    ITER = m.opt.NITER;
    driver_print(m, warning);
    m.nonconv.report("TRANSPORT", "ITERATION", step);
  }
  m.executive_services.ITER_COUNTER_GEN(m, kIterModuleEnd, ITER, m.reactive_driver.DIFMAX, 0.0);
}

// Retardation of component K at every node, column K of R: the mean over the
// node's elements, weighted by their shares of its lumped weight AUNIT, of
// 1 + dS/dC at the node's previous-level value under each element's
// isotherm (the factor the mass matrix carries).  RKD is left alone: it is
// the apparent distribution coefficient of the full reaction network, which
// this path never fills.
void nodal_retardation(const Model& m, int K, RArr2& R) {
  const auto& c = m.state.chem;
  const ProjectionMesh pm = projection_mesh(m);
  const QuadOptions o = velocity_quad_options(m);
  const int IOPSRB = m.opt.IOPSRB;
  lumped_projection<1>(
      pm, o, nodal_rule(o.IQUARF), m.state.mesh.AUNIT, WeightScaling::divide,
      [&](int, int n) -> double& { return R(n, K); },
      [&](int e, int P, const QuadOptions& q, const Vec4& XQ, const Vec4& ZQ, Mat<1, 4>& out) {
        const int mt = material(pm.IE, e);
        const double AKD = c.PROPKD(1, K, mt), BKD = c.PROPKD(5, K, mt);
        Vec4 W;
        element_nodal_weights(q, P, XQ, ZQ, W);
        for (int i = 1; i <= 4; ++i)
          out(1, i) = i <= P ? W(i) * RKDDF(c.TP(pm.IE(e, i), K), AKD, BKD, IOPSRB) : 0.0;
      });
}

// Lagrangian old-time values of component K: pore velocities over THN R,
// boundary values, backward tracking of TP(., K) into CSTAR(., K), boundary
// values.  A node where THN R is not positive (or not a number) has no pore
// velocity: the run stops there.
void lagrangian_values(Model& m, int K) {
  auto& c = m.state.chem;
  auto& fl = m.state.flow;
  auto& R = m.reactive_driver.retardation;
  if (R.extent(1) != m.maxima.MAXNP || R.extent(2) != m.maxima.MXCKV)
    R.allocate(m.maxima.MAXNP, m.maxima.MXCKV);
  nodal_retardation(m, K, R);
  reset_dti_column(m, 1);
  for (int NP = 1; NP <= m.gen.NNP; ++NP) {
    const double thr = fl.THNR(NP) * R(NP, K);
    if (!(thr > 0.0))
      throw Stop("CHEMIT_S: THN*R(" + std::to_string(NP) +
                 ") =" + fortran_format("(1PE13.5)", {thr}) + " NOT POSITIVE FOR COMPONENT " +
                 std::to_string(K) + " (THN =" + fortran_format("(1PE13.5)", {fl.THNR(NP)}) +
                 ", R =" + fortran_format("(1PE13.5)", {R(NP, K)}) +
                 "); NO PORE VELOCITY FOR THE TRACKING\n The moisture content comes from the "
                 "flow solution or from FLOW FIELD TH of the " +
                 deck_named(m, m.fid.IUNIT_GEN, "general deck") +
                 ", the retardation from the sorption values (PROPKD) of the same deck");
    const double f = 1.0 / thr;
    for (int ID = 1; ID <= 2; ++ID) {
      c.VTRK(NP, ID) = fl.VXZ(NP, ID) * f;
      c.VTRKP(NP, ID) = fl.VXZP(NP, ID) * f;
      fl.VAVG(NP, ID) = 0.5 * (c.VTRK(NP, ID) + c.VTRKP(NP, ID));
    }
  }
  m.chemistry_services.ADVBC_S(m, K, R);
  m.reactive_driver.INDTC1[0] = 1;
  GNTRAK(m, 1, 0, 1, m.opt.DELT, view(m.state.mesh.IB), table(column(c.TP, K)), table(fl.VAVG),
         View1<const int>(m.reactive_driver.INDTC1, 1), table(column(c.CSTAR, K)),
         column(c.DTI, 1));
  m.chemistry_services.ADVBC_S(m, K, R);
  release_variable_inflow(m);
  find_inflow_exits(m, K, column(std::as_const(c.TP), K), column(std::as_const(c.CSTAR), K),
                    column(std::as_const(R), K));
}

}  // namespace

void CHEMIS_S(Model& m, const DriverCall& call, int& ITER) {
  auto& c = m.state.chem;
  const int NNP = m.gen.NNP;
  reset_dti_column(m, 1);
  for (int K = 1; K <= m.chem_counts.NOCM; ++K) {
    for (int NP = 1; NP <= NNP; ++NP) c.CSTAR(NP, K) = c.TP(NP, K);
    for (int NP = 1; NP <= NNP; ++NP) c.TW(NP, K) = c.CSTAR(NP, K);
    const bool ok = iterate_component(m, "CHEMIS_S", call, K, m.opt.TOLA, ITER);
    finish_component(m, ok, ITER, 0,
                     ok ? std::string()
                        : steady_warning(m.opt.NITER, m.opt.NITER, m.reactive_driver.DIFMAX,
                                         m.opt.TOLA));
  }
}

void CHEMIT_S(Model& m, const DriverCall& call, int& ITER) {
  auto& c = m.state.chem;
  const int NNP = m.gen.NNP;
  for (int K = 1; K <= m.chem_counts.NOCM; ++K) {
    if (m.opt.LGRN == 1) {
      lagrangian_values(m, K);
    } else {
      reset_dti_column(m, 1);
      for (int NP = 1; NP <= NNP; ++NP) c.CSTAR(NP, K) = c.TP(NP, K);
    }
    if (m.opt.IDTI == 0)
      reset_dti_column(m, 1);
    else if (m.opt.LGRN == 1)
      inflow_exits(m, K).whole_step(column(c.DTI, 1), m.opt.DELT);
    for (int NP = 1; NP <= NNP; ++NP) c.TW(NP, K) = c.CSTAR(NP, K);
    InflowExits* exits = nullptr;
    if (m.opt.LGRN == 1 && !inflow_exits(m, K).empty()) {
      exits = &inflow_exits(m, K);
      // Eulerian inflow rows (ILEBF 1): the exits read what those rows pass
      // on, from this step's matrices.  With an old-time part and Gauss
      // points on the sides: the sides' terms at each inflow node's own
      // value, and the feeds along the sides partly in the rows
      // (InflowExits::feed_rows).
      const bool half_gauss = m.opt.W < 1.0 && !side_end_rule(m.opt.IQUAD);
      bool faces = false;
      if (m.opt.ILEBF == 1) {
        m.chemistry_services.ASEMBL_S(m, K);
        faces = inflow_row_faces(m, K, column(std::as_const(c.COLD), K), half_gauss);
      }
      if (faces && half_gauss) exits->feed_rows(true);
      exits->start(column(std::as_const(c.TW), K), m.opt.WV, column(std::as_const(c.COLD), K));
      if (faces) exits->apply(column(c.CSTAR, K));
    }
    const bool ok = iterate_component(m, "CHEMIT_S", call, K, m.opt.TOLB, ITER, exits);
    finish_component(m, ok, ITER, call.ITIME,
                     ok ? std::string()
                        : transient_warning(call.ITIME, m.opt.NITER, m.opt.NITER,
                                            m.reactive_driver.DIFMAX, m.opt.TOLB));
  }
}

}  // namespace qwm
