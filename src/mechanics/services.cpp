// The mechanics routines that the set-up order calls, applied to the model's
// arrays.
#include "mechanics/mech_input.hpp"
#include "setup/model.hpp"
#include "setup/services.hpp"

namespace qwm {

void register_mechanics_services(SetupServices& s) {
  s.PRE_GMECH_LINR = [](Model& m) {
    auto& g = m.st.mech;
    const auto& ms = m.st.mesh;
    PRE_GMECH_LINR(m, ms.MBES, ms.DCOSLB, ms.ISB, g.PROPG, g.THDBG, g.HDBGG, g.NPDBG, g.IDTYPG,
                   g.TQNBG, g.QNBGG, g.NPNBG, g.INTYPG, g.ISNG, g.MNESG, g.DCSLNG, g.DSPLMT);
  };
  s.SOILPROPND_LINR = [](Model& m) {
    auto& g = m.st.mech;
    SOILPROPND_LINR(m, g.PROPG, g.EYN, g.SWLN, g.PROSTY, g.RHOSN, g.PSO, g.PSN, g.EXPTMS);
  };
}

}  // namespace qwm
