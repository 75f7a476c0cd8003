/*
 * Sizes the arrays of the model state from tables of QWM_ARRAY lines, which are included several
 * times under different meanings of that macro. ModelState::allocate works through StateExtents,
 * where a line becomes an allocate call; ModelState::demand works through StateDemand, where the
 * same line becomes a name and a byte count and nothing is allocated. Because both read the same
 * tables, an extent changed there changes the allocation and the memory report together.
 * visit_state_arrays walks the finished groups under the same group names.
 */
#include "setup/state.hpp"

#include <cstdint>
#include <utility>

#include "setup/flow_boundary_maxima.hpp"
#include "setup/model.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/time.hpp"
#include "setup/state/track.hpp"
#include "setup/state/work.hpp"

namespace qwm {
namespace {

// The maxima together with the sizes the driver fixes before the
// allocation, so that the extents in the tables read as written: inside the
// member functions below MAXNP is this->MAXNP.
struct StateExtents : ArrayMaxima, FlowBoundaryMaxima {
  // Taken from gen when the object is built, so the driver must have set them there before it asks
  // for a demand or an allocation.
  int NDIM, NIEDIM, NPEMAX;

  // The flow-boundary maxima are copied out of mx into a second base, so their names too can be
  // used in the tables without a prefix.
  StateExtents(const ArrayMaxima& mx, const GENERAL_VARIABLES& gen)
      : ArrayMaxima(mx), FlowBoundaryMaxima(mx.flow_boundary), NDIM(gen.NDIM), NIEDIM(gen.NIEDIM),
        NPEMAX(gen.NPEMAX) {}

  static int add32(int a, int b) { return ModelState::add32(a, b); }

  void allocate(MeshState& g) const;
  void allocate(MatrixState& g) const;
  void allocate(FlowState& g) const;
  void allocate(FlowBoundaryState& g) const;
  void allocate(HeatState& g) const;
  void allocate(TimeState& g) const;
  void allocate(ChemState& g) const;
  void allocate(MechState& g) const;
  void allocate(WorkState& g) const;
  void allocate(TrackMesh& g) const;
  void allocate(TrackState& g) const;
};

// The extents argument brings its own parentheses: a line (RArr2, T, (MAXNP, 7)) would become
// g.T.allocate (MAXNP, 7); and so one macro serves arrays of any rank.
#define QWM_ARRAY(type, name, extents) g.name.allocate extents;

void StateExtents::allocate(MeshState& g) const {
#include "setup/state/mesh.def"
}

void StateExtents::allocate(MatrixState& g) const {
#include "setup/state/matrix.def"
}

void StateExtents::allocate(FlowState& g) const {
#include "setup/state/flow.def"
}

void StateExtents::allocate(FlowBoundaryState& g) const {
#include "setup/state/flow_boundary.def"
}

void StateExtents::allocate(HeatState& g) const {
#include "setup/state/heat.def"
}

void StateExtents::allocate(TimeState& g) const {
#include "setup/state/time.def"
}

void StateExtents::allocate(ChemState& g) const {
#include "setup/state/chem.def"
}

void StateExtents::allocate(MechState& g) const {
#include "setup/state/mech.def"
}

void StateExtents::allocate(WorkState& g) const {
#include "setup/state/work.def"
}

void StateExtents::allocate(TrackMesh& g) const {
#include "setup/state/track_mesh.def"
}

void StateExtents::allocate(TrackState& g) const {
  // Both meshes go through the TrackMesh overload and so get the same extents; the table below
  // adds the arrays of TrackState itself.
  allocate(g.transport);
  allocate(g.flow);
#include "setup/state/track.def"
}

#undef QWM_ARRAY

// The same tables read for their sizes: each line records its array's bytes.
struct StateDemand : StateExtents {
  using StateExtents::StateExtents;
  std::vector<ArrayDemand> out;
  // Prefix of the names recorded next. written_whole looks arrays up by the full text, such as
  // "flow.RHSTRM", so a prefix changed here must change there as well.
  const char* group = "";

  // note<type>(name)(extents...) records the array.
  template <class A>
  auto note(const char* name) {
    // Takes the extents as a pack, so one function serves each rank. Extents of 100 and 3 with
    // 8-byte elements give a count of 300 and 2400 bytes.
    return [this, name](auto... n) {
      constexpr std::int64_t kMax = INT64_MAX;
      std::int64_t count = 1;
      // Kept as two flags because a zero extent may follow one that overflows: the array is then
      // empty and must count 0 bytes, whatever the other extents are.
      bool empty = false, huge = false;
      for (const std::int64_t x : {static_cast<std::int64_t>(n)...}) {
        if (x < 1) {
          // Dividing first tests the product without forming it, since signed overflow is
          // undefined.
          empty = true;
        } else if (count > kMax / x) {
          huge = true;
        } else {
          count *= x;
        }
      }
      constexpr auto size = static_cast<std::int64_t>(sizeof(typename A::value_type));
      std::int64_t bytes = 0;
      // A size beyond 64 bits is recorded as the largest value instead of wrapping to a small or
      // negative one; total_bytes in the driver caps its sum in the same way.
      if (!empty) bytes = (huge || count > kMax / size) ? kMax : count * size;
      out.push_back({std::string(group) + "." + name, bytes});
    };
  }

  void all() {
// Here the type matters, as its value_type gives the element size.
#define QWM_ARRAY(type, name, extents) note<type>(#name) extents;
    group = "mesh";
#include "setup/state/mesh.def"
    group = "mat";
#include "setup/state/matrix.def"
    group = "flow";
#include "setup/state/flow.def"
#include "setup/state/flow_boundary.def"
    group = "heat";
#include "setup/state/heat.def"
    group = "time";
#include "setup/state/time.def"
    group = "chem";
#include "setup/state/chem.def"
    group = "mech";
#include "setup/state/mech.def"
    group = "work";
#include "setup/state/work.def"
    // This table is read twice, once for each of the two track meshes, and the prefix tells their
    // arrays apart.
    group = "track.transport";
#include "setup/state/track_mesh.def"
    group = "track.flow";
#include "setup/state/track_mesh.def"
    group = "track";
#include "setup/state/track.def"
#undef QWM_ARRAY
  }
};

}  // namespace

// The groups held by reference, in one block.
struct StateGroups {
  // FlowState is built on this member, as the ModelState constructor shows. The flow and chem
  // groups themselves are not in this block.
  FlowBoundaryState flow_boundary;
  MeshState mesh;
  MatrixState mat;
  HeatState heat;
  TimeState time;
  MechState mech;
  WorkState work;
  TrackState track;
};

// The references are bound to the block that groups_ owns, so groups_ has to be declared ahead of
// them in the class: members are initialised in declaration order.
ModelState::ModelState()
    : groups_(std::make_unique<StateGroups>()), mesh(groups_->mesh), mat(groups_->mat),
      flow(groups_->flow_boundary), heat(groups_->heat), time(groups_->time), mech(groups_->mech),
      work(groups_->work), track(groups_->track) {}

// Defined here, where StateGroups is complete, because unique_ptr needs the full type to delete
// it.
ModelState::~ModelState() = default;

// Moving passes on the pointer and leaves the block at its address, so references into it stay
// valid in the new object. The old object no longer owns what its references point to.
ModelState::ModelState(ModelState&&) noexcept = default;

void visit_state_arrays(ModelState& s, const StateArrayVisit& v) {
  // Overloads choose the callback by array type and rank and pass on the caller's visitor pointer.
  // The callbacks are called without a null test, so the caller has to set those its arrays need.
  struct Each {
    const StateArrayVisit& v;
    const char* group;
    void operator()(const char* n, RArr1& a) const { v.real1(v.visitor, group, n, a); }
    void operator()(const char* n, RArr2& a) const { v.real2(v.visitor, group, n, a); }
    void operator()(const char* n, RArr3& a) const { v.real3(v.visitor, group, n, a); }
    void operator()(const char* n, IArr1& a) const { v.int1(v.visitor, group, n, a); }
    void operator()(const char* n, IArr2& a) const { v.int2(v.visitor, group, n, a); }
    void operator()(const char* n, IArr3& a) const { v.int3(v.visitor, group, n, a); }
    void operator()(const char* n, TArr1& a) const { v.text1(v.visitor, group, n, a); }
  };
  s.mesh.for_each(Each{v, "mesh"});
  s.mat.for_each(Each{v, "mat"});
  s.flow.for_each(Each{v, "flow"});
  // The boundary arrays go under "flow" too, matching the names that StateDemand records for them.
  s.flow.boundary.for_each(Each{v, "flow"});
  s.heat.for_each(Each{v, "heat"});
  s.time.for_each(Each{v, "time"});
  s.chem.for_each(Each{v, "chem"});
  s.mech.for_each(Each{v, "mech"});
  s.work.for_each(Each{v, "work"});
  s.track.transport.for_each(Each{v, "track.transport"});
  s.track.flow.for_each(Each{v, "track.flow"});
  s.track.for_each_shared(Each{v, "track"});
}

std::vector<ArrayDemand> ModelState::demand(const ArrayMaxima& mx, const GENERAL_VARIABLES& gen) {
  StateDemand d(mx, gen);
  d.all();
  // The explicit move is needed because out is a member of d, and returning a member would
  // otherwise copy the vector.
  return std::move(d.out);
}

// The extents are fixed once and shared by all groups. An exception part way leaves the earlier
// groups allocated; setup_start catches Stop and adds the array-size file to the memory and
// overflow messages.
void ModelState::allocate(const ArrayMaxima& mx, const GENERAL_VARIABLES& gen) {
  const StateExtents e(mx, gen);
  e.allocate(mesh);
  e.allocate(mat);
  e.allocate(flow);
  // The table of FlowState does not cover its boundary group, so that group needs its own call.
  e.allocate(flow.boundary);
  e.allocate(heat);
  e.allocate(time);
  e.allocate(chem);
  e.allocate(mech);
  e.allocate(work);
  e.allocate(track);
}

}  // namespace qwm
