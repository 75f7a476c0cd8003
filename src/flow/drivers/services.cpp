// The flow drivers and properties put into the service tables.
#include "flow/drivers/budget.hpp"
#include "flow/drivers/flow_drivers.hpp"
#include <memory>

#include "setup/model.hpp"

namespace qwm {

void register_flow_driver_services(SetupServices& s, ExecutiveServices& x) {
  // At set-up no solute is known yet: the density of the initial heads and
  // temperatures alone, into RHO.
  s.RHOMU0 = [](Model& m) {
    auto& f = m.state.flow;
    RHOMU0(m, 0, m.state.chem.C, f.H, f.RHOM, f.AMUM, f.RHO);
  };
  x.RHOMU0 = [](Model& m, int IDENSC, const RArr2& CWK, RArr2& RHOD) {
    auto& f = m.state.flow;
    RHOMU0(m, IDENSC, CWK, f.H, f.RHOM, f.AMUM, RHOD);
  };
  x.SROSTR = [](Model& m, int IDENSC) { SROSTR(m, IDENSC, m.state.chem.C); };
  x.CALKD = [](Model& m) { CALKD(m); };
  x.SPROP = [](Model& m) { SPROP(m, m.state.flow.H); };
  x.FSFLOWPRE = [](Model& m) { FSFLOWPRE(m); };
  x.FSFLOW = [](Model& m, int KPHASE) { FSFLOW(m, KPHASE); };
  x.FPRINT = [](Model& m, std::string_view SUBHD, const PrintoutCall& call) {
    FPRINT(m, SUBHD, call);
  };
  auto keep = std::make_shared<FlowSolveStore>();
  x.HYDROS = [keep](Model& m, int ITIM, double TIME, int IDENSC, int& NDIAGF) {
    HYDROS(m, *keep, ITIM, TIME, IDENSC, NDIAGF);
  };
  x.HYDROT = [keep](Model& m, int ITIM, double TIME, int IDENSC, int& NDIAGF) {
    HYDROT(m, *keep, ITIM, TIME, IDENSC, NDIAGF);
  };
}

}  // namespace qwm
