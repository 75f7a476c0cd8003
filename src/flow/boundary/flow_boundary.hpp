#pragma once
// Flow boundary conditions: the boundary-row save of the water budget, the
// boundary terms of the two Eulerian forms (FBC puts the whole outward flux
// of a flux side into the right side, FBC_1 only its pressure-gradient part
// and adds the gravity flux of sides without a condition), the switching of
// rainfall-seepage nodes, and the Lagrangian boundary heads of the
// Lagrangian-Eulerian form.
//
// Everything but the system, the old-level head and the time weight is read
// from the Model.  Boundary fluxes are positive out of the domain.
#include <string>

#include "core/array.hpp"
#include "flow/boundary/flow_system.hpp"
#include "flow/drivers/side_properties.hpp"
#include "quadrature/element_types.hpp"

namespace qwm {

struct Model;
struct SetupServices;
struct ExecutiveServices;

// Saves the rows of the boundary nodes NPBB(1..NBNP) of the system as
// assembled: BCMTRX(i, k) = coefficient of node LRN(k, NPBB(i)) (slot order
// in every storage form, so the budget reads them the same way), BCRLD(i) =
// R(NPBB(i)).
void FBCMTRX(Model& m, const FlowSystem& sys);
// The same for CMATRX-shaped C and R in the model's storage form.
void FBCMTRX(Model& m, const RArr2& C, const RArr1& R);

// The boundary kinds in their fixed order (river, Cauchy, Neumann, in FBC_1
// the sides without a condition, rainfall-seepage, Dirichlet).  HP is the
// old-level head of the river's time weighting, W the time-integration
// parameter.  Nodes held at a head (rainfall-seepage states, Dirichlet) are
// eliminated once each, after every flux term, in the order they were first
// met; a node fixed twice takes the last head.
void FBC(Model& m, FlowSystem& sys, const RArr1& HP, double W);
void FBC_1(Model& m, FlowSystem& sys, const RArr1& HP, double W);

// Which boundary routine a flow driver calls, and with which old-level head.
enum class FlowDriver { steady, transient };
enum class BoundaryRoutine { none, FBC, FBC_1 };
enum class OldHead { HP, HSTAR };
struct BoundaryChoice {
  BoundaryRoutine routine = BoundaryRoutine::none;
  OldHead old_head = OldHead::HP;
};
BoundaryChoice boundary_routine_for(FlowDriver driver, int LGRNF, int LGRNF2);

// The gravity flux of boundary side s (ISB, MBES, DCOSLB) on its two end
// nodes, as FBC_1 takes it off the right sides for a side without a
// condition: in the forms whose rows leave the gravity integral to FBC_1,
// the saved rows of the boundary nodes miss it.
Vec2 side_gravity_load(const Model& m, int s);

// Rainfall-seepage nodes: integrates the potential flux FLX (RSVAB column 3)
// and the Darcy flux DCYFLX (column 4) of every node from RFL and the nodal
// velocities VXZ; with NSWTCH other than -1 also switches node states
// (INDRS) by the heads H.  NSWTCH returns the number of nodes switched.
void BCPREP(Model& m, const RArr1& H, const RArr2& V, int& NSWTCH);

// The soil and fluid properties of a boundary side at its two evaluation
// points (the ends when IQUARF is 11 or 12, else the Gauss points), given the
// values at the side's two end nodes (the drivers' SideNodeValues).
using SideEndValues = SideNodeValues;
class SideConductance {
 public:
  virtual ~SideConductance() = default;
  // AKRHC: the gravity-flux coefficient kr rho^2 / mu c; FRG: FRQ at the
  // points.
  virtual void SPROPO_LE(int MAT, const SideEndValues& e, Vec2& AKRHC, Vec2& FRG) = 0;
  // AKRHCPT: the forward-difference slope of AKRHC in the head (perturbation
  // DEL).
  virtual void SPROP_LE(int MAT, double DEL, const SideEndValues& e, const Vec2& AKRHC,
                        Vec2& AKRHCPT) = 0;
};

// What one ADVBC_H call did (for the printout and the benchmarks).
struct AdvbcReport {
  int newton_iterations = 0;  // over every kind
  int unconverged = 0;        // Newton passes that ended without converging
};

inline constexpr int kNewtonLimit = 100;

// Lagrangian boundary heads: writes HSTAR at the river, Cauchy, Neumann,
// rainfall-seepage and Dirichlet nodes, in that order, from the time-weighted
// head HW, the nodal ratios RHOMND and AMUMND and the properties of props.
// A Newton pass that reaches kNewtonLimit iterations or meets a step that is
// not finite keeps the last finite iterate and writes one warning line to
// the main printout.
AdvbcReport ADVBC_H(Model& m, RArr1& HSTAR, SideConductance& props);

double FO(double A, double B, double C);
double DFODH(double A, double B);

void register_flow_boundary_services(SetupServices& s, ExecutiveServices& x);

}  // namespace qwm
