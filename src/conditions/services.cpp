/*
 * Fills the setup table with the condition readers; lambdas adapt those needing more than the
 * model, looking up sizes and arrays only when called.
 */
#include "conditions/conditions.hpp"
#include "setup/model.hpp"
#include "setup/services.hpp"
#include "setup/state/heat.hpp"

namespace qwm {

void register_conditions_services(SetupServices& s) {
  s.FIDAT = [](Model& m) { FIDAT(m, m.maxima.MAXNP, m.state.flow.H); };
  s.FSSDAT = FSSDAT;
  s.FBCDAT = FBCDAT;
  s.IDAT = [](Model& m) {
    auto& c = m.state.chem;
    auto& f = m.state.flow;
    const auto& x = m.maxima;
    // COLD, SOLD and POLD are passed as C, S and P, so with IOPQWM 0 the initial node totals are
    // formed there.
    IDAT(m, m.gen.IOPQWM, c.IWORK, c.ISCN, m.chem_counts.NOSP, m.chem_counts.NOCM,
         m.chem_counts.NOKIV, x.MAXNP, x.MXCKV, x.MXSPC, c.NSPCM, c.MGSCM, c.SPCCM, c.NSPKV,
         c.MGSKV, c.SPCKV, c.TP, c.COLD, c.SOLD, c.POLD, c.CP, c.CNUTP, f.THNR, f.FI);
  };
  s.SSDAT = SSDAT;
  s.BCDAT = BCDAT;
  s.TIDAT = [](Model& m) { TIDAT(m, m.maxima.MAXNP, m.state.heat.TRP); };
  s.TSSDAT = TSSDAT;
  s.TBCDAT = TBCDAT;
}

}  // namespace qwm
