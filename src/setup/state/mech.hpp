#pragma once
// The linear-elastic geomechanics tables (setup/state/mech.def), held by
// ModelState as mech.  Only the objects that read or write them include this
// header, so a change of the table rebuilds those alone.
#include "setup/state.hpp"

namespace qwm {

struct MechState {
#define QWM_GROUP_TABLE "setup/state/mech.def"
#include "setup/state/group_body.inc"
};

}  // namespace qwm
