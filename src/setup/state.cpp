#include "setup/state.hpp"

#include "setup/model.hpp"

namespace qwm {
namespace {

// The maxima together with the sizes the driver fixes before the
// allocation, so that the extents in the tables read as written: inside the
// member functions below MAXNP is this->MAXNP.
struct StateExtents : ArrayMaxima {
  int NDIM, NIEDIM, NPEMAX;

  StateExtents(const ArrayMaxima& mx, const GENERAL_VARIABLES& gen)
      : ArrayMaxima(mx), NDIM(gen.NDIM), NIEDIM(gen.NIEDIM), NPEMAX(gen.NPEMAX) {}

  static int add32(int a, int b) { return ModelState::add32(a, b); }

  void allocate(MeshState& g) const;
  void allocate(MatrixState& g) const;
  void allocate(FlowState& g) const;
  void allocate(HeatState& g) const;
  void allocate(TimeState& g) const;
  void allocate(ChemState& g) const;
  void allocate(MechState& g) const;
  void allocate(WorkState& g) const;
  void allocate(TrackMesh& g) const;
  void allocate(TrackState& g) const;
};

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
  allocate(g.transport);
  allocate(g.flow);
#include "setup/state/track.def"
}

#undef QWM_ARRAY

}  // namespace

void ModelState::allocate(const ArrayMaxima& mx, const GENERAL_VARIABLES& gen) {
  const StateExtents e(mx, gen);
  e.allocate(mesh);
  e.allocate(mat);
  e.allocate(flow);
  e.allocate(heat);
  e.allocate(time);
  e.allocate(chem);
  e.allocate(mech);
  e.allocate(work);
  e.allocate(track);
}

}  // namespace qwm
