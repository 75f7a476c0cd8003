// The transport drivers in the executive's table.
#include "chemistry/drivers/drivers.hpp"
#include "chemistry/node/node_chemistry.hpp"
#include "setup/model.hpp"
#include "setup/state/time.hpp"

namespace qwm {

namespace {

// A driver's call record: the step's values and the deck's switches.
DriverCall driver_call(const Model& m, int ITIME, double TIME, double TOLSOL, int KPRF) {
  const auto& o = m.opt;
  return {ITIME, TIME, o.IITR, o.ICOND, o.NQWMI, TOLSOL, KPRF};
}

// The print flag of a time step, and of the steady call (ITIME 0): KPR0.
int print_flag(const Model& m, int ITIME) {
  return ITIME == 0 ? m.opt.KPR0 : m.state.time.KPR(ITIME);
}

}  // namespace

void register_driver_services(Model& m) {
  m.executive_services.RESTART_NODE_CHEMISTRY = [](Model& mm) { RESTART_NODE_CHEMISTRY(mm); };
  m.executive_services.CHEMIS = [](Model& mm, const TransportCall& c) {
    CHEMIS(mm, driver_call(mm, c.ITIME, c.TIME, c.TOLSOL, c.KPRNT), c.ITER);
  };
  m.executive_services.CHEMIT = [](Model& mm, const TransportCall& c) {
    CHEMIT(mm, driver_call(mm, c.ITIME, c.TIME, c.TOLSOL, mm.state.time.KPR(c.ITIME)), c.ITER);
  };
  m.executive_services.CHEMIS_S = [](Model& mm, const TransportCall& c) {
    CHEMIS_S(mm, driver_call(mm, c.ITIME, 0.0, c.TOLSOL, print_flag(mm, c.ITIME)), c.ITER);
  };
  m.executive_services.CHEMIT_S = [](Model& mm, const TransportCall& c) {
    CHEMIT_S(mm, driver_call(mm, c.ITIME, 0.0, c.TOLSOL, mm.state.time.KPR(c.ITIME)), c.ITER);
  };
}

}  // namespace qwm
