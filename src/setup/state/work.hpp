#pragma once
// The work arrays of the linear solvers and the further nodal work arrays
// (setup/state/work.def), held by ModelState as work.  Only the objects that
// read or write them include this header, so a change of the table rebuilds
// those alone.
#include "setup/state.hpp"

namespace qwm {

struct WorkState {
#define QWM_GROUP_TABLE "setup/state/work.def"
#include "setup/state/group_body.inc"
};

}  // namespace qwm
