#pragma once
// Registration of the velocity and nodal-projection routines in the service
// tables of a run.
#include "setup/services.hpp"

namespace qwm {

void register_flow_velocity_services(SetupServices& s, ExecutiveServices& x);

}  // namespace qwm
