#pragma once
// Add-on groups: small shared groups that carry values and arrays between a
// few routines of different subsystems.  Scalars hold 0 until their writer
// sets them.  The arrays of VAR_RTENTHP, VAR_WATER_AIR, VAR_VELW and
// VAR_NSEXW are allocated by the set-up with the model state
// (AddonGroups::allocate); EQ_EXTENT by the reaction-network decomposition.
// Nothing frees them.
//
// The geomechanics arrays themselves are model state (ModelState::mech); the
// geomechanics maxima and fixed sizes are in ArrayMaxima.
#include "core/array.hpp"

namespace qwm {

struct ArrayMaxima;
struct GENERAL_VARIABLES;
struct VAR_CSFE_SNFE_CYLIND;

// Geomechanics model selector (1 linear elastic), from the header of the
// geomechanics deck.
struct VAR_ILINR {
  int ILINR = 0;
};

// Geomechanics steady (0) or transient (1); set by the executive.
struct VAR_KSSG {
  int KSSG = 0;
};

// Acceleration of gravity: general deck, and again the geomechanics deck.
struct VAR_GRAV {
  double GRAV = 0.0;
};

// Options of the geomechanics deck and the counts of its boundary-condition
// sections, one per displacement component (index c - 1: x, then z; y of
// the finite-strain model's 3-D meshes third).
struct VAR_MECH_COMMON {
  int IQUARG = 0;   // quadrature indicator
  int IGRAV = 0;    // gravity load switch
  int NPITERG = 0;  // iteration limit
  int NMPPMG = 0;   // properties per material
  int IPNTGG = 0;   // solver indicator
  // prescribed displacements: nodes, profiles, points per profile
  int NDNPG[3] = {0, 0, 0}, NDPRG[3] = {0, 0, 0}, NDDPG[3] = {0, 0, 0};
  // tractions: sides, nodes, profiles, points per profile
  int NNESG[3] = {0, 0, 0}, NNNPG[3] = {0, 0, 0}, NNPRG[3] = {0, 0, 0}, NNDPG[3] = {0, 0, 0};
  // 1 when the section went on past its count record and filled its tables;
  // only such tables are interpolated and applied.
  int dirichlet_read[3] = {0, 0, 0}, neumann_read[3] = {0, 0, 0};
  // The first displacement solve of a run lists its column-index table and
  // sets this (a new run, or a test, resets it).
  bool listing_written = false;
};

// Phase fractions of one node: the caller stores FIK (porosity) and THNK
// (moisture content), SETMINTHG sets the rest.
struct VAR_FIK_THNK {
  double FIK = 0.0, THNK = 0.0;
  double THWK = 0.0;    // moisture content, at least EPSTHW
  double THGK = 0.0;    // gas-filled fraction, at least EPSTHG
  double EPSTHW = 0.0;  // the two floors
  double EPSTHG = 0.0;
};

// Sets both floors to the machine precision EPSM, THGK to |FIK - THNK| when
// FIK - THNK reaches its floor (else the floor) and THWK to THNK when THNK
// reaches its floor (else the floor), so that THGK / THWK is always defined.
void SETMINTHG(VAR_FIK_THNK& v, double EPSM);

// Heat of reaction per node (MAXNP), a source of the heat assemblies.
struct VAR_RTENTHP {
  RArr1 RTENTHP;
};

// Water-phase and gas-phase parts of the node totals, (MAXNP, MXCKV + 1).
struct VAR_WATER_AIR {
  RArr2 WATER, AIR;
};

// Velocity lumping indicators of transport and of flow.
struct VAR_IVML_IVMLF {
  int IVML = 0, IVMLF = 0;
};

// Velocity work array of the particle tracking, (MXTRK1, NDIM).
struct VAR_VELW {
  RArr2 VELW;
};

// Tracking sub-division counts per direction (NDIM): NSEXW for heat and
// transport, NSEXWF for flow.
struct VAR_NSEXW {
  IArr1 NSEXW, NSEXWF;
};

// Reaction-extent rows of the reaction network (one per independent
// equilibrium reaction, NOEV of them), each a left side of species and coefficients and a right side
// of kinetic reactions and the coefficients of their rates, and the nodal
// rate fields.
struct EQ_EXTENT {
  int NOEV = 0;
  IArr1 IMEV;                    // (NOEV) 0 when a species of the row is mobile, else 1
  IArr1 NSPEV;                   // (NOEV) species on the left side
  IArr1 NKREV;                   // (NOEV) reactions on the right side
  IArr2 MGSEV;                   // (MXNSCM, NOEV) species numbers
  RArr2 SPCEV;                   // (MXNSCM, NOEV) their coefficients
  IArr2 MGREV;                   // (MXNSKV, NRXN) kinetic reactions of the right side
  RArr2 RXCEV;                   // (MXNSKV, NRXN) coefficients of their rates
  RArr2 EQRAT;                   // (NNP, NOEV) equilibrium-reaction rate per node and row
  RArr2 RATE_K;                  // (NNP, NOKIR) kinetic-reaction rate per node
  RArr1 CEQ, CEQP, CEQA, CEQAP;  // (NNP) work fields of the equilibrium-rate routine
  RArr1 unused_nodal;            // (NNP) allocated with the group, read by nothing

  // Sets NOEV and allocates every array, all zero.
  void allocate(int NOEV_, int NRXN, int NNP, int NOKIR, int MXNSCM, int MXNSKV);
};

// The tilt of the section FE (degrees from the horizontal) as its cosine
// CSFE and sine SNFE; an angle of exactly zero gives 1 and 0.
void GET_CSFE_SNFE(VAR_CSFE_SNFE_CYLIND& g, double FE);

struct AddonGroups {
  VAR_ILINR ilinr;
  VAR_KSSG kssg;
  VAR_GRAV grav;
  VAR_MECH_COMMON mech;
  VAR_FIK_THNK fik;
  VAR_RTENTHP rtenthp;
  VAR_WATER_AIR water_air;
  VAR_IVML_IVMLF ivml;
  VAR_VELW velw;
  VAR_NSEXW nsexw;
  EQ_EXTENT eqx;

  // Allocates the arrays that the set-up allocates with the model state:
  // VELW, WATER, AIR, RTENTHP, NSEXW, NSEXWF.  gen supplies NDIM.
  void allocate(const ArrayMaxima& mx, const GENERAL_VARIABLES& gen);
};

}  // namespace qwm
