#pragma once
// The flow boundary tables (setup/state/flow_boundary.def), held by the flow
// state as FlowState::boundary.  Only the objects that read or write the
// tables include this header, so a change of a boundary kind's arrays
// rebuilds those alone.
#include "core/array.hpp"

namespace qwm {

struct FlowBoundaryState {
#define QWM_ARRAY(type, name, extents) type name;
#include "setup/state/flow_boundary.def"
#undef QWM_ARRAY
  // Calls visit(name, array) for every array in table order.
  template <class Visit>
  void for_each(Visit&& visit_) {
#define QWM_ARRAY(type, name, extents) visit_(#name, name);
#include "setup/state/flow_boundary.def"
#undef QWM_ARRAY
  }
};

}  // namespace qwm
