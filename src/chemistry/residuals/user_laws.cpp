// Calls of the user mass-action and user rate laws, through the chemistry
// service table.
#include "chemistry/residuals/residuals.hpp"

namespace qwm {

// The log flag picks the service and the concentration array together, since the solver's Newton
// step refreshes CWLOG only in its logarithmic form.
double user_mass_action(Model& m, ReactionNode& n, bool log, int L, int ITYPE) {
  auto& c = m.state.chem;
  // Stays the result, 0, if the law assigns nothing.
  double F = 0.0;
  auto& law = log ? m.chemistry_services.USERMA_LOG : m.chemistry_services.USERMA;
  law(m, MassActionCall{L, c.NSPUS, c.MGSUS, c.PARUS, log ? *n.CWLOG : *n.CW, ITYPE, c.EKMQR,
                        *n.ISCN, c.NSPQR, c.MGSQR, c.STCQR, m.batch.ISOLVR, F});
  return F;
}

// Returns nothing itself: the law gets RRATE, the chemistry state's rate array, along with the
// reaction number i.
void user_rate(Model& m, ReactionNode& n, bool log, int i) {
  auto& c = m.state.chem;
  auto& law = log ? m.chemistry_services.RUSRLW_LOG : m.chemistry_services.RUSRLW;
  law(m, RateLawCall{i, log ? *n.CWLOG : *n.CW, c.KRTYP, c.NSPLAW, c.IGSLAW, c.PARLAW, n.TIME,
                     c.EKMQR, *n.ISCN, c.NSPQR, c.MGSQR, c.STCQR, m.batch.ISOLVR, c.RRATE});
}

}  // namespace qwm
