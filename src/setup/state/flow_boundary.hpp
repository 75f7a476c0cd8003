#pragma once
// The flow boundary tables (setup/state/flow_boundary.def), held by the flow
// state as FlowState::boundary.  Only the objects that read or write the
// tables include this header, so a change of a boundary kind's arrays
// rebuilds those alone.
#include "core/array.hpp"

namespace qwm {

struct FlowBoundaryState {
#define QWM_GROUP_TABLE "setup/state/flow_boundary.def"
#include "setup/state/group_body.inc"
};

}  // namespace qwm
