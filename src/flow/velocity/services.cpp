// The velocity and nodal-projection routines that the set-up order and the
// executive call, applied to the model's arrays.
#include <memory>

#include "flow/velocity/services.hpp"
#include "flow/velocity/velocity.hpp"
#include "setup/model.hpp"

namespace qwm {

namespace {

// NODVA2 on the model's arrays with the rate array the caller hands.
void nodva2(Model& m, const RArr2& rate, PointFactorCache* pf) {
  auto& f = m.st.flow;
  NODVA2(m, m.st.mesh.AUNIT, f.TH, f.THP, rate, m.opt.DELT, m.st.chem.PROP, f.THN, f.THNR,
         f.DTHN, f.DLTHDT, f.THNP, pf);
}

void nodva0(Model& m) { NODVA0(m, m.st.heat.PROPT, m.st.heat.SHTMN); }
void nodva4(Model& m, PointFactorCache* pf) {
  NODVA4(m, m.st.mesh.AUNIT, m.st.flow.RHO, m.st.flow.RHON, pf);
}

}  // namespace

void register_flow_velocity_services(SetupServices& s, ExecutiveServices& x) {
  // The point factors of the lumped projections, kept for the run's mesh.
  auto pf = std::make_shared<PointFactorCache>();
  s.NODVA5 = [](Model& m) { NODVA5(m, m.st.mesh.AUNIT); };
  s.NODVA1 = [](Model& m) {
    auto& f = m.st.flow;
    auto& h = m.st.heat;
    NODVA1(m, m.st.work.WWRK, f.PROPF, h.PROPT, f.RHOBN, f.RHO0N, f.AFAN, h.TRO, f.EXPEND,
           f.BETAN, f.FI);
  };
  s.NODVA0 = nodva0;
  s.NODVA4 = [pf](Model& m) { nodva4(m, pf.get()); };
  // The set-up projects the moisture capacity, the executive the rate.
  s.NODVA2 = [pf](Model& m) { nodva2(m, m.st.flow.DTH, pf.get()); };
  s.NODVA3 = [](Model& m) {
    auto& c = m.st.chem;
    auto& f = m.st.flow;
    NODVA3(m, m.st.work.WWRK, c.CAP1M, c.CAP2M, c.SREAM, f.RHOBN, f.THN, c.CAP1N, c.CAP2N,
           c.SREAN);
  };

  x.NODVA0 = nodva0;
  x.NODVA4 = [pf](Model& m) { nodva4(m, pf.get()); };
  x.NODVA2 = [pf](Model& m) { nodva2(m, m.st.flow.DTHDT, pf.get()); };
  x.GRDROV = [pf](Model& m) {
    auto& f = m.st.flow;
    GRDROV(m, f.VXZ, f.VXZP, f.RHOM, f.RHO0N, m.opt.KSS, m.opt.W, f.RHON, f.GRHOVM, pf.get());
  };
  x.SATURATION_FLOW = [](Model& m, RArr1& PROSTY_C, RArr1& SATRNG) {
    auto& f = m.st.flow;
    auto& c = m.st.chem;
    SATURATION_FLOW(m, f.H, f.PROPF, f.SPP, c.VOLMOL, c.CMINER, c.ISCN, f.KSP, PROSTY_C, SATRNG);
  };
  // Advective and Lagrangian-Eulerian flow forms, at the drivers' head HW.
  x.NODVA7 = [pf](Model& m) {
    auto& f = m.st.flow;
    NODVA7(m, m.st.mesh.AUNIT, f.PROPF, f.RHOM, f.AMUM, f.AKHCND, pf.get());
  };
  x.NODVA8 = [pf](Model& m) {
    auto& f = m.st.flow;
    NODVA8(m, m.st.mesh.AUNIT, f.RHOM, f.AMUM, f.RHOMND, f.AMUMND, pf.get());
  };
  x.NODVA6 = [pf](Model& m) {
    auto& f = m.st.flow;
    NODVA6(m, m.st.mesh.AUNIT, f.PROPF, f.RHOM, f.AKRHCPT, f.HW, f.TH, f.DTH, f.EFFPOR, f.VHGRV,
           f.VTRK, pf.get());
  };
  // The consistent mass matrix of the velocities is factored once per run.
  auto velocity = std::make_shared<ConsistentProjection>();
  x.VELT = [velocity, pf](Model& m) {
    auto& f = m.st.flow;
    VELT(m, *velocity, m.st.mat.CMATRX, f.H, f.HT, f.VXZ, f.AKHC, f.RHOM, pf.get());
  };
  x.QL_LE = [pf](Model& m) {
    auto& f = m.st.flow;
    QL_LE(m, f.RHOM, f.AMUM, f.AKRHC, f.AKHCND, m.st.mesh.AUNIT, f.QLND, pf.get());
  };
  x.GET_DSPLMT_F = [](Model& m) {
    auto& f = m.st.flow;
    GET_DSPLMT_F(m, f.H, m.st.work.HO, f.THNR, f.THNRO, f.PROPF);
  };
  // The consistent mass matrix of the fluxes is factored once per run.
  auto work = std::make_shared<MassFluxWork>();
  // The component fluxes come from the mobile parts C; without a reaction
  // network nothing fills C and the transported totals T are the dissolved
  // concentrations themselves (as for the species fluxes).
  x.MVELT = [work](Model& m) {
    auto& c = m.st.chem;
    MVELT(m, *work, c.F, m.gen.IOPQWM == 1 ? c.T : c.C, m.st.flow.VXZ, c.AKDC);
  };
  x.MVELT_SP = [work](Model& m, RArr3& FMASS) {
    auto& c = m.st.chem;
    MVELT_SP(m, *work, FMASS, c.CW, c.T, m.st.flow.VXZ, c.AKDC, c.ISCN);
  };
}

}  // namespace qwm
