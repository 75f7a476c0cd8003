#pragma once
// The time and print control tables (setup/state/time.def), held by
// ModelState as time.  Only the objects that read or write them include this
// header, so a change of the table rebuilds those alone.
#include "setup/state.hpp"

namespace qwm {

struct TimeState {
#define QWM_GROUP_TABLE "setup/state/time.def"
#include "setup/state/group_body.inc"
};

}  // namespace qwm
