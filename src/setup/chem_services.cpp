#include "setup/chem_services.hpp"

#include "setup/model.hpp"
#include "setup/standin.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/track.hpp"

namespace qwm {

// The braces fill TransportColumns by position, so this order must follow its member declarations.
ChemistryServices::TransportColumns transport_columns(const Model& m, int K) {
  const auto& c = m.state.chem;
  return {column(c.COLD, K),
          column(c.CSTAR, K),
          column(c.P, K),
          column(c.POLD, K),
          column(m.state.mat.RLD, K),
          column(c.S, K),
          column(c.SOLD, K),
          column(c.TP, K),
          slab(m.state.mat.RMTRX, K),
          slab(m.state.track.RLGRNR, K)};
}

ChemistryServices recording_chemistry_services() {
  ChemistryServices s;
#define QWM_SERVICE(n, ...) s.n = Standin{#n};
#include "setup/services/chemistry.def"
#undef QWM_SERVICE
  return s;
}

}  // namespace qwm
