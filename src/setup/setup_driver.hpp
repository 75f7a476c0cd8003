#pragma once
#include "setup/model.hpp"

namespace qwm {

// The set-up order of a run: directories, control files and units, array
// sizes, fixed dimensions, machine precision, run-record settings, then the
// readers of the model input.
void QWM_0_Setup(Model& m);

}  // namespace qwm
