#pragma once
// The model state: the arrays that the set-up allocates once from the array
// maxima, right after the array-size file, and hands to every process.  They
// are grouped by process; each group's arrays are declared in one table,
// setup/state/<group>.def, which generates both the members and their
// allocation.  Every array exists in every run, sized by its maxima alone,
// whatever processes are switched on, and lives at the same address until the
// run ends.
//
// Flow and chemistry are declared here and held by value.  Every other
// group's struct is declared in setup/state/<group>.hpp, which only the
// group's users include; ModelState holds those groups by reference, so
// neither it nor the other groups depend on their layout.  The flow boundary
// tables (setup/state/flow_boundary.def) are such a group, reached as
// flow.boundary; they are listed and allocated as flow arrays, right after
// the others.
//
// Where flow and chemistry use the same name for tables of the same kind
// (NPCB, ISC, SOSF, VTRK, ...) each keeps its name in its own group:
// flow.NPCB and chem.NPCB.  The particle tracking has two work meshes of the
// same names: track.flow.IBW and track.transport.IBW (heat and transport).
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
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

// The groups held by reference, each declared in a header of its own that
// only the objects using it include (setup/state/<group>.hpp): a change of
// one group's table rebuilds its users alone.
struct MeshState;    // setup/state/mesh.hpp
struct MatrixState;  // setup/state/matrix.hpp
struct HeatState;    // setup/state/heat.hpp
struct TimeState;    // setup/state/time.hpp
struct MechState;    // setup/state/mech.hpp
struct WorkState;    // setup/state/work.hpp
struct TrackMesh;    // setup/state/track.hpp
struct TrackState;   // setup/state/track.hpp
struct ModelState;
struct StateGroups;  // the groups together, one heap block (setup/state.cpp)

// The groups read in the hottest loops, flow and chemistry, are held by
// value and declared here: the load of a reference at each of their many
// uses would cost those loops.
struct FlowState {
#define QWM_GROUP_TABLE "setup/state/flow.def"
#include "setup/state/group_body.inc"
  // The boundary tables, a group of their own (setup/state/flow_boundary.hpp)
  // that most objects never see; listed and allocated as part of flow.
  FlowBoundaryState& boundary;
  explicit FlowState(FlowBoundaryState& b) : boundary(b) {}
  // A moved state keeps its boundary tables where they are (ModelState
  // owns them on the heap and hands the ownership on with the move).
  FlowState(FlowState&&) = default;
  FlowState(const FlowState&) = delete;
  FlowState& operator=(const FlowState&) = delete;
};

struct ChemState {
#define QWM_GROUP_TABLE "setup/state/chem.def"
#include "setup/state/group_body.inc"
};

// Every array of the state given to a visitor that takes any array: one
// entry per array type of the tables.
struct StateArrayVisit {
  void* visitor;
  void (*real1)(void* visitor, const char* group, const char* name, RArr1& a);
  void (*real2)(void* visitor, const char* group, const char* name, RArr2& a);
  void (*real3)(void* visitor, const char* group, const char* name, RArr3& a);
  void (*int1)(void* visitor, const char* group, const char* name, IArr1& a);
  void (*int2)(void* visitor, const char* group, const char* name, IArr2& a);
  void (*int3)(void* visitor, const char* group, const char* name, IArr3& a);
  void (*text1)(void* visitor, const char* group, const char* name, TArr1& a);
};
void visit_state_arrays(ModelState& s, const StateArrayVisit& v);

struct ModelState {
  ModelState();
  ~ModelState();
  ModelState(ModelState&&) noexcept;
  ModelState(const ModelState&) = delete;
  ModelState& operator=(const ModelState&) = delete;

 private:
  // The other groups on the heap: they keep their addresses when the state
  // is moved, and the state's layout does not depend on theirs.
  std::unique_ptr<StateGroups> groups_;  // before the groups, which refer to it

 public:
  MeshState& mesh;
  MatrixState& mat;
  FlowState flow;
  HeatState& heat;
  TimeState& time;
  ChemState chem;
  MechState& mech;
  WorkState& work;
  TrackState& track;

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
    using V = std::remove_reference_t<F>;
    visit_state_arrays(
        *this,
        {static_cast<void*>(&f),
         [](void* p, const char* g, const char* n, RArr1& a) { (*static_cast<V*>(p))(g, n, a); },
         [](void* p, const char* g, const char* n, RArr2& a) { (*static_cast<V*>(p))(g, n, a); },
         [](void* p, const char* g, const char* n, RArr3& a) { (*static_cast<V*>(p))(g, n, a); },
         [](void* p, const char* g, const char* n, IArr1& a) { (*static_cast<V*>(p))(g, n, a); },
         [](void* p, const char* g, const char* n, IArr2& a) { (*static_cast<V*>(p))(g, n, a); },
         [](void* p, const char* g, const char* n, IArr3& a) { (*static_cast<V*>(p))(g, n, a); },
         [](void* p, const char* g, const char* n, TArr1& a) { (*static_cast<V*>(p))(g, n, a); }});
  }

  // A sum of two maxima formed in 32-bit arithmetic: it wraps on overflow
  // and a negative result then gives an empty dimension like any other.
  static int add32(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
  }
};

}  // namespace qwm
