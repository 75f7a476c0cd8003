#pragma once
// The global matrices and right sides (setup/state/matrix.def), held by
// ModelState as mat.  Only the objects that read or write them include this
// header, so a change of the table rebuilds those alone.
#include "setup/state.hpp"

namespace qwm {

struct MatrixState {
#define QWM_GROUP_TABLE "setup/state/matrix.def"
#include "setup/state/group_body.inc"
};

}  // namespace qwm
