#pragma once
// The model state: the arrays that the set-up allocates once from the array
// maxima, right after the array-size file, and hands to every process.  They
// are grouped by process; each group's arrays are declared in one table,
// setup/state/<group>.def, which generates both the members and their
// allocation.  Every array exists in every run, sized by its maxima alone,
// whatever processes are switched on, and lives at the same address until the
// run ends.
//
// The flow boundary tables (setup/state/flow_boundary.def) are a group of
// their own, reached as flow.boundary and declared in
// setup/state/flow_boundary.hpp, which only their users include: the rest of
// the state does not depend on their layout.  They are listed and allocated
// as flow arrays, right after the others.
//
// Where flow and chemistry use the same name for tables of the same kind
// (NPCB, ISC, SOSF, VTRK, ...) each keeps its name in its own group:
// flow.NPCB and chem.NPCB.  The particle tracking has two work meshes of the
// same names: track.flow.IBW and track.transport.IBW (heat and transport).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/array.hpp"

namespace qwm {

struct ArrayMaxima;
struct GENERAL_VARIABLES;
struct FlowBoundaryState;  // setup/state/flow_boundary.hpp

// What one array of the model state asks of memory at the maxima.
struct ArrayDemand {
  std::string name;    // group.name, as in ModelState::for_each_array
  std::int64_t bytes;  // INT64_MAX when the size does not fit in 64 bits
};

// Text per entry (species names, at most 30 characters), 1-based; entries
// start empty.
using TArr1 = Array1<std::string>;

// A group struct: the members of its table, and for_each(visit), which
// calls visit(name, array) for every array in table order.
#define QWM_STATE_MEMBER(type, name, extents) type name;
#define QWM_STATE_VISIT(type, name, extents) visit_(#name, name);

struct MeshState {
#define QWM_ARRAY QWM_STATE_MEMBER
#include "setup/state/mesh.def"
#undef QWM_ARRAY
  template <class Visit>
  void for_each(Visit&& visit_) {
#define QWM_ARRAY QWM_STATE_VISIT
#include "setup/state/mesh.def"
#undef QWM_ARRAY
  }
};

struct MatrixState {
#define QWM_ARRAY QWM_STATE_MEMBER
#include "setup/state/matrix.def"
#undef QWM_ARRAY
  template <class Visit>
  void for_each(Visit&& visit_) {
#define QWM_ARRAY QWM_STATE_VISIT
#include "setup/state/matrix.def"
#undef QWM_ARRAY
  }
};

struct FlowState {
#define QWM_ARRAY QWM_STATE_MEMBER
#include "setup/state/flow.def"
#undef QWM_ARRAY
  // The boundary tables, a group of their own (setup/state/flow_boundary.hpp)
  // that most objects never see; listed and allocated as part of flow.
  FlowBoundaryState& boundary;
  explicit FlowState(FlowBoundaryState& b) : boundary(b) {}
  // A moved state keeps its boundary tables where they are (ModelState
  // owns them on the heap and hands the ownership on with the move).
  FlowState(FlowState&&) = default;
  FlowState(const FlowState&) = delete;
  FlowState& operator=(const FlowState&) = delete;
  template <class Visit>
  void for_each(Visit&& visit_) {
#define QWM_ARRAY QWM_STATE_VISIT
#include "setup/state/flow.def"
#undef QWM_ARRAY
  }
};

struct HeatState {
#define QWM_ARRAY QWM_STATE_MEMBER
#include "setup/state/heat.def"
#undef QWM_ARRAY
  template <class Visit>
  void for_each(Visit&& visit_) {
#define QWM_ARRAY QWM_STATE_VISIT
#include "setup/state/heat.def"
#undef QWM_ARRAY
  }
};

struct TimeState {
#define QWM_ARRAY QWM_STATE_MEMBER
#include "setup/state/time.def"
#undef QWM_ARRAY
  template <class Visit>
  void for_each(Visit&& visit_) {
#define QWM_ARRAY QWM_STATE_VISIT
#include "setup/state/time.def"
#undef QWM_ARRAY
  }
};

struct ChemState {
#define QWM_ARRAY QWM_STATE_MEMBER
#include "setup/state/chem.def"
#undef QWM_ARRAY
  template <class Visit>
  void for_each(Visit&& visit_) {
#define QWM_ARRAY QWM_STATE_VISIT
#include "setup/state/chem.def"
#undef QWM_ARRAY
  }
};

struct MechState {
#define QWM_ARRAY QWM_STATE_MEMBER
#include "setup/state/mech.def"
#undef QWM_ARRAY
  template <class Visit>
  void for_each(Visit&& visit_) {
#define QWM_ARRAY QWM_STATE_VISIT
#include "setup/state/mech.def"
#undef QWM_ARRAY
  }
};

struct WorkState {
#define QWM_ARRAY QWM_STATE_MEMBER
#include "setup/state/work.def"
#undef QWM_ARRAY
  template <class Visit>
  void for_each(Visit&& visit_) {
#define QWM_ARRAY QWM_STATE_VISIT
#include "setup/state/work.def"
#undef QWM_ARRAY
  }
};

// One work mesh of the particle tracking.
struct TrackMesh {
#define QWM_ARRAY QWM_STATE_MEMBER
#include "setup/state/track_mesh.def"
#undef QWM_ARRAY
  template <class Visit>
  void for_each(Visit&& visit_) {
#define QWM_ARRAY QWM_STATE_VISIT
#include "setup/state/track_mesh.def"
#undef QWM_ARRAY
  }
};

struct TrackState {
  TrackMesh transport;  // tracking of heat and transport
  TrackMesh flow;       // tracking of flow
#define QWM_ARRAY QWM_STATE_MEMBER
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
#define QWM_ARRAY QWM_STATE_VISIT
#include "setup/state/track.def"
#undef QWM_ARRAY
  }
};

#undef QWM_STATE_MEMBER
#undef QWM_STATE_VISIT

// The arrays of the flow boundary tables given to a visitor that takes any
// array: one entry per array type of the tables.
struct BoundaryArrayVisit {
  void* visitor;
  void (*real1)(void* visitor, const char* name, RArr1& a);
  void (*real2)(void* visitor, const char* name, RArr2& a);
  void (*int1)(void* visitor, const char* name, IArr1& a);
  void (*int2)(void* visitor, const char* name, IArr2& a);
};
void visit_flow_boundary(FlowBoundaryState& b, const BoundaryArrayVisit& v);

struct ModelState {
  ModelState();
  ~ModelState();
  ModelState(ModelState&&) noexcept;
  ModelState(const ModelState&) = delete;
  ModelState& operator=(const ModelState&) = delete;

 private:
  std::unique_ptr<FlowBoundaryState> flow_boundary_;  // before flow, which refers to it

 public:
  MeshState mesh;
  MatrixState mat;
  FlowState flow;
  HeatState heat;
  TimeState time;
  ChemState chem;
  MechState mech;
  WorkState work;
  TrackState track;

  // Allocates every array, group by group in the order above, each extent
  // the maximum when it is at least 1 and else 0; every element zero (text
  // empty).  gen supplies NDIM, NIEDIM and NPEMAX, which must be set
  // before.  A size beyond 64 bits or memory stops the run.
  void allocate(const ArrayMaxima& mx, const GENERAL_VARIABLES& gen);

  // The bytes every array would take at these maxima, in allocation order,
  // computed without allocating anything.
  static std::vector<ArrayDemand> demand(const ArrayMaxima& mx, const GENERAL_VARIABLES& gen);

  // Calls f(group, name, array) for every array, in allocation order.
  template <class F>
  void for_each_array(F&& f) {
    auto in = [&f](const char* group) {
      return [&f, group](const char* name, auto& a) { f(group, name, a); };
    };
    mesh.for_each(in("mesh"));
    mat.for_each(in("mat"));
    flow.for_each(in("flow"));
    {
      auto v = in("flow");
      using V = decltype(v);
      visit_flow_boundary(flow.boundary,
                          {&v,
                           [](void* p, const char* n, RArr1& a) { (*static_cast<V*>(p))(n, a); },
                           [](void* p, const char* n, RArr2& a) { (*static_cast<V*>(p))(n, a); },
                           [](void* p, const char* n, IArr1& a) { (*static_cast<V*>(p))(n, a); },
                           [](void* p, const char* n, IArr2& a) { (*static_cast<V*>(p))(n, a); }});
    }
    heat.for_each(in("heat"));
    time.for_each(in("time"));
    chem.for_each(in("chem"));
    mech.for_each(in("mech"));
    work.for_each(in("work"));
    track.transport.for_each(in("track.transport"));
    track.flow.for_each(in("track.flow"));
    track.for_each_shared(in("track"));
  }

  // A sum of two maxima formed in 32-bit arithmetic: it wraps on overflow
  // and a negative result then gives an empty dimension like any other.
  static int add32(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
  }
};

}  // namespace qwm
