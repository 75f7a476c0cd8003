// The transport drivers in the executive's table.
#include "chemistry/drivers/drivers.hpp"
#include "chemistry/node/node_chemistry.hpp"
#include "setup/model.hpp"

namespace qwm {

void register_driver_services(Model& m) {
  m.xsvc.RESTART_NODE_CHEMISTRY = [](Model& mm) { RESTART_NODE_CHEMISTRY(mm); };
  m.xsvc.CHEMIS = [](Model& mm, double TOLSOL, int& ITER, int ITIME, int KPRNT, double TIME) {
    const auto& o = mm.opt;
    CHEMIS(mm, {ITIME, TIME, o.IITR, o.ICOND, o.NQWMI, TOLSOL, KPRNT}, ITER);
  };
  m.xsvc.CHEMIT = [](Model& mm, double TOLSOL, int& ITER, int ITIME, double TIME) {
    const auto& o = mm.opt;
    CHEMIT(mm, {ITIME, TIME, o.IITR, o.ICOND, o.NQWMI, TOLSOL, mm.st.time.KPR(ITIME)}, ITER);
  };
  m.xsvc.CHEMIS_S = [](Model& mm, double TOLSOL, int& ITER, int ITIME) {
    const auto& o = mm.opt;
    const int KPRF = ITIME == 0 ? o.KPR0 : mm.st.time.KPR(ITIME);
    CHEMIS_S(mm, {ITIME, 0.0, o.IITR, o.ICOND, o.NQWMI, TOLSOL, KPRF}, ITER);
  };
  m.xsvc.CHEMIT_S = [](Model& mm, double TOLSOL, int& ITER, int ITIME) {
    const auto& o = mm.opt;
    CHEMIT_S(mm, {ITIME, 0.0, o.IITR, o.ICOND, o.NQWMI, TOLSOL, mm.st.time.KPR(ITIME)}, ITER);
  };
}

}  // namespace qwm
