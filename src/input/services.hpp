#pragma once
// The real routines of the general deck, the mesh and the geometry lists in
// the service tables.
#include "setup/services.hpp"

namespace qwm {

void register_input_services(SetupServices& s, ExecutiveServices& x);

}  // namespace qwm
