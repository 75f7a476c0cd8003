#include "conditions/conditions.hpp"
#include "setup/model.hpp"
#include "setup/services.hpp"

namespace qwm {

void register_conditions_services(SetupServices& s) {
  s.FIDAT = [](Model& m) { FIDAT(m, m.mx.MAXNP, m.st.flow.H); };
  s.FSSDAT = FSSDAT;
  s.FBCDAT = FBCDAT;
  s.TIDAT = [](Model& m) { TIDAT(m, m.mx.MAXNP, m.st.heat.TRP); };
  s.TSSDAT = TSSDAT;
  s.TBCDAT = TBCDAT;
}

}  // namespace qwm
