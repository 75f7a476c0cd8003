#pragma once
// The work meshes and shared work arrays of the particle tracking
// (setup/state/track_mesh.def, setup/state/track.def), held by ModelState as
// track.  Only the objects that read or write them include this header, so
// a change of the tables rebuilds those alone.
#include "setup/state.hpp"

namespace qwm {

// One work mesh of the particle tracking.
struct TrackMesh {
#define QWM_GROUP_TABLE "setup/state/track_mesh.def"
#include "setup/state/group_body.inc"
};

struct TrackState {
  TrackMesh transport;  // tracking of heat and transport
  TrackMesh flow;       // tracking of flow
#define QWM_ARRAY(type, name, extents) type name;
#include "setup/state/track.def"
#undef QWM_ARRAY
  template <class Visit>
  void for_each(Visit&& visit_) {
    transport.for_each(visit_);
    flow.for_each(visit_);
    for_each_shared(visit_);
  }
  // The shared arrays only.
  template <class Visit>
  void for_each_shared(Visit&& visit_) {
#define QWM_ARRAY(type, name, extents) visit_(#name, name);
#include "setup/state/track.def"
#undef QWM_ARRAY
  }
};

}  // namespace qwm
