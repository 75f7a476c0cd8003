#pragma once
// The heat tables (setup/state/heat.def), held by ModelState as heat.  Only
// the objects that read or write them include this header, so a change of the
// table rebuilds those alone.
#include "setup/state.hpp"

namespace qwm {

struct HeatState {
#define QWM_GROUP_TABLE "setup/state/heat.def"
#include "setup/state/group_body.inc"
};

}  // namespace qwm
