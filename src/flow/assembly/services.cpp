/*
 * Fills the executive table's AFABTA slot with a forwarder; the setup table stays untouched.
 */
#include "flow/assembly/services.hpp"

#include "flow/assembly/upstream_factors.hpp"
#include "setup/model.hpp"

namespace qwm {

void register_flow_assembly_services(SetupServices&, ExecutiveServices& xsvc) {
  xsvc.AFABTA = [](Model& m, int KMODUL) { AFABTA(m, KMODUL); };
}

}  // namespace qwm
