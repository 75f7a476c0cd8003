#include "conditions/conditions.hpp"
#include "setup/model.hpp"
#include "setup/services.hpp"

namespace qwm {

void register_conditions_services(SetupServices& s) {
  s.FIDAT = [](Model& m) { FIDAT(m, m.mx.MAXNP, m.st.flow.H); };
  s.FSSDAT = FSSDAT;
  s.FBCDAT = FBCDAT;
  s.IDAT = [](Model& m) {
    auto& c = m.st.chem;
    auto& f = m.st.flow;
    const auto& x = m.mx;
    IDAT(m, m.gen.IOPQWM, c.IWORK, c.ISCN, m.chem.NOSP, m.chem.NOCM, m.chem.NOKIV, x.MAXNP,
         x.MXCKV, x.MXSPC, c.NSPCM, c.MGSCM, c.SPCCM, c.NSPKV, c.MGSKV, c.SPCKV, c.TP, c.COLD,
         c.SOLD, c.POLD, c.CP, c.CNUTP, f.THNR, f.FI);
  };
  s.SSDAT = SSDAT;
  s.BCDAT = BCDAT;
  s.TIDAT = [](Model& m) { TIDAT(m, m.mx.MAXNP, m.st.heat.TRP); };
  s.TSSDAT = TSSDAT;
  s.TBCDAT = TBCDAT;
}

}  // namespace qwm
