#pragma once
// The mesh tables: neighbour lists, boundary sides and nodes, node codes
// (setup/state/mesh.def), held by ModelState as mesh.  Only the objects that
// read or write them include this header, so a change of the table rebuilds
// those alone.
#include "setup/state.hpp"

namespace qwm {

struct MeshState {
#define QWM_GROUP_TABLE "setup/state/mesh.def"
#include "setup/state/group_body.inc"
};

}  // namespace qwm
