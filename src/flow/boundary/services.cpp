#include "flow/boundary/flow_boundary.hpp"
#include "setup/model.hpp"
#include "setup/services.hpp"

namespace qwm {

void register_flow_boundary_services(SetupServices&, ExecutiveServices&) {}

}  // namespace qwm
