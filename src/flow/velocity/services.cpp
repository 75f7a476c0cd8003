// The velocity and nodal-projection routines that the set-up order and the
// executive call, applied to the model's arrays.
#include <memory>

#include "flow/velocity/services.hpp"
#include "flow/velocity/velocity.hpp"
#include "setup/model.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/work.hpp"

namespace qwm {

namespace {

// NODVA2 on the model's arrays with the rate array the caller hands.
void nodva2(Model& m, const RArr2& rate, PointFactorCache* pf) {
  auto& f = m.state.flow;
  NODVA2(m, m.state.mesh.AUNIT, f.TH, f.THP, rate, m.opt.DELT, m.state.chem.PROP, f.THN, f.THNR,
         f.DTHN, f.DLTHDT, f.THNP, pf);
}

void nodva0(Model& m) { NODVA0(m, m.state.heat.PROPT, m.state.heat.SHTMN); }
void nodva4(Model& m, PointFactorCache* pf) {
  NODVA4(m, m.state.mesh.AUNIT, m.state.flow.RHO, m.state.flow.RHON, pf);
}

}  // namespace

void register_flow_velocity_services(SetupServices& s, ExecutiveServices& x) {
  // The point factors of the lumped projections, kept for the run's mesh.
  auto pf = std::make_shared<PointFactorCache>();
  s.NODVA5 = [](Model& m) { NODVA5(m, m.state.mesh.AUNIT); };
  s.NODVA1 = [](Model& m) {
    auto& f = m.state.flow;
    auto& h = m.state.heat;
    NODVA1(m, m.state.work.WWRK, f.PROPF, h.PROPT, f.RHOBN, f.RHO0N, f.AFAN, h.TRO, f.EXPEND,
           f.BETAN, f.FI);
  };
  s.NODVA0 = nodva0;
  s.NODVA4 = [pf](Model& m) { nodva4(m, pf.get()); };
  // The set-up projects the moisture capacity, the executive the rate.
  s.NODVA2 = [pf](Model& m) { nodva2(m, m.state.flow.DTH, pf.get()); };
  s.NODVA3 = [](Model& m) {
    auto& c = m.state.chem;
    auto& f = m.state.flow;
    NODVA3(m, m.state.work.WWRK, c.CAP1M, c.CAP2M, c.SREAM, f.RHOBN, f.THN, c.CAP1N, c.CAP2N,
           c.SREAN);
  };

  x.NODVA0 = nodva0;
  x.NODVA4 = [pf](Model& m) { nodva4(m, pf.get()); };
  x.NODVA2 = [pf](Model& m) { nodva2(m, m.state.flow.DTHDT, pf.get()); };
  x.GRDROV = [pf](Model& m) {
    auto& f = m.state.flow;
    GRDROV(m, f.VXZ, f.VXZP, f.RHOM, f.RHO0N, m.opt.KSS, m.opt.W, f.RHON, f.GRHOVM, pf.get());
  };
  x.SATURATION_FLOW = [](Model& m, RArr1& PROSTY_C, RArr1& SATRNG) {
    auto& f = m.state.flow;
    auto& c = m.state.chem;
    SATURATION_FLOW(m, f.H, f.PROPF, f.SPP, c.VOLMOL, c.CMINER, c.ISCN, f.KSP, PROSTY_C, SATRNG);
  };
  // Advective and Lagrangian-Eulerian flow forms, at the drivers' head HW.
  x.NODVA7 = [pf](Model& m) {
    auto& f = m.state.flow;
    NODVA7(m, m.state.mesh.AUNIT, f.PROPF, f.RHOM, f.AMUM, f.AKHCND, pf.get());
  };
  x.NODVA8 = [pf](Model& m) {
    auto& f = m.state.flow;
    NODVA8(m, m.state.mesh.AUNIT, f.RHOM, f.AMUM, f.RHOMND, f.AMUMND, pf.get());
  };
  x.NODVA6 = [pf](Model& m) {
    auto& f = m.state.flow;
    NODVA6(m, m.state.mesh.AUNIT, f.PROPF, f.RHOM, f.AKRHCPT, f.HW, f.TH, f.DTH, f.EFFPOR, f.VHGRV,
           f.VTRK, pf.get());
  };
  // The consistent mass matrix of the velocities is factored once per run.
  auto velocity = std::make_shared<ConsistentProjection>();
  x.VELT = [velocity, pf](Model& m) {
    auto& f = m.state.flow;
    VELT(m, *velocity, m.state.mat.CMATRX, f.H, f.HT, f.VXZ, f.AKHC, f.RHOM, pf.get());
  };
  x.QL_LE = [pf](Model& m) {
    auto& f = m.state.flow;
    QL_LE(m, f.RHOM, f.AMUM, f.AKRHC, f.AKHCND, m.state.mesh.AUNIT, f.QLND, pf.get());
  };
  x.GET_DSPLMT_F = [](Model& m) {
    auto& f = m.state.flow;
    GET_DSPLMT_F(m, f.H, m.state.work.HO, f.THNR, f.THNRO, f.PROPF);
  };
  // The consistent mass matrix of the fluxes is factored once per run.
  auto work = std::make_shared<MassFluxWork>();
  // The component fluxes come from the mobile parts C; without a reaction
  // network nothing fills C and the transported totals T are the dissolved
  // concentrations themselves (as for the species fluxes).
  x.MVELT = [work](Model& m) {
    auto& c = m.state.chem;
    MVELT(m, *work, c.F, m.gen.IOPQWM == 1 ? c.T : c.C, m.state.flow.VXZ, c.AKDC);
  };
  x.MVELT_SP = [work](Model& m, RArr3& FMASS) {
    auto& c = m.state.chem;
    MVELT_SP(m, *work, FMASS, c.CW, c.T, m.state.flow.VXZ, c.AKDC, c.ISCN);
  };
}

}  // namespace qwm
