#pragma once
// Registration of the flow assembly and upstream weighting routines in the
// service tables.
#include "setup/services.hpp"

namespace qwm {

void register_flow_assembly_services(SetupServices& svc, ExecutiveServices& xsvc);

}  // namespace qwm
