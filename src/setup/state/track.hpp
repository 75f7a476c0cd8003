#pragma once
// The work meshes and shared work arrays of the particle tracking
// (setup/state/track_mesh.def, setup/state/track.def), held by ModelState as
// track.  Only the objects that read or write them include this header, so
// a change of the tables rebuilds those alone.
#include <array>
#include <cstdint>
#include <vector>

#include "setup/state.hpp"

namespace qwm {

// One work mesh of the particle tracking.
struct TrackMesh {
#define QWM_GROUP_TABLE "setup/state/track_mesh.def"
#include "setup/state/group_body.inc"
};

// Outcomes of the exit searches of the element walk (tracking/exit.cpp) by
// the bits of their inputs: under a steady velocity field every step walks
// the same paths and repeats the same searches.  Each slot holds the last
// search whose inputs hashed to it; no slots, no memo.
struct ExitSearchMemo {
  static constexpr int kInputs = 15, kOutputs = 5;
  struct Slot {
    bool used = false;
    std::array<std::uint64_t, kInputs> key{};
    std::array<double, kOutputs> result{};
  };
  std::vector<Slot> slots;
};

// Local coordinates found by XSI2D by the bits of the element's corners and
// the point, the same slots as ExitSearchMemo.
struct LocalCoordinateMemo {
  static constexpr int kInputs = 10;
  struct Slot {
    bool used = false;
    std::array<std::uint64_t, kInputs> key{};
    double XSI = 0.0, ETA = 0.0;
  };
  std::vector<Slot> slots;
};

// Outcomes of the element walks of one work mesh (tracking/element_walk.cpp)
// by the bits of their inputs, valid for the sub-mesh tables and counts in
// `tables`: each slot holds the last walk whose inputs hashed to it.
struct ElementWalkMemo {
  static constexpr int kInputs = 25;
  struct Slot {
    bool used = false, sides = false;  // sides: the walk set its side N1-N2
    std::array<std::uint64_t, kInputs> key{};
    std::array<double, 5> result{};  // end point, end velocity, time left
    int N1 = 0, N2 = 0;
  };
  std::vector<int> tables;
  std::vector<Slot> slots;
};

struct TrackState {
  TrackMesh transport;  // tracking of heat and transport
  TrackMesh flow;       // tracking of flow
  ExitSearchMemo exits;
  LocalCoordinateMemo coordinates;
  ElementWalkMemo transport_walks, flow_walks;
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
