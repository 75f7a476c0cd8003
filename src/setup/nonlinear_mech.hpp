#pragma once
// State of the finite-strain geomechanics model: the deck values that only
// this model reads, the configuration copies, the point stresses, the
// assembled system, the Cauchy tables and the coupling inputs of the
// assembly.  Every array is allocated by PRE_GMECH (never at set-up) and
// stays empty until then.  The material table PROPG, the displacements
// DSPLMT, the nodal solid arrays and the Dirichlet and Neumann tables and
// counts are the linear model's members (ModelState::mech,
// AddonGroups::mech), shared by both models.
#include "core/array.hpp"

namespace qwm {

struct NONLINEAR_GMECH {
  // -- deck head
  double RHOREFG = 0.0;  // reference density: pressure = head * RHOREFG * GRAV
  int NTSTEP1 = 0;       // first step of the step loop
  int NTSTEP = 0;        // last step of the step loop
  int INEWTG = 0;        // 0: one pass per step, 1: Newton iteration
  double WGCG = 0.0;     // relaxation weight of the Newton update
  double TOLNRG = 0.0;   // Newton convergence tolerance
  int IERNRG = 0;        // 1: relative change, else absolute change
  int NITERG = 0;        // most Newton iterations

  // -- extents fixed by PRE_GMECH for the arrays below
  int MXNPEG = 4;  // node and point slots of an element (8 for solids)
  int MXPHG = 1;   // fluid-phase extent of SATRN, HTAL, RHOAL
  int NPHG = 1;    // fluid phases summed by the assembly
  int MXSPG = 1;   // species extent of ISCN, COMPSP, EXPTSP, CPO, CW
  int NSPG = 0;    // species taken into account

  // Density law of the solid: 0 linear, 1 species sum (set to 0 whenever
  // chemistry is off); the species-sum law takes the species of type code
  // NPHASE + 1.
  int IDENSL = 0;
  int NPHASE = 1;

  // Set to 1 by the assembly when an iterate is rejected (a deformation
  // gradient without positive determinant); the driver clears it.
  int ICRACK = 0;

  // -- configurations (MAXNP, NDIM)
  RArr2 XYZG, XYZP, XYZO, XYZPI;

  // -- point stresses (NDIM, NDIM, MXNPEG, MAXEL): accepted and trial
  RArr4 TOXEL, TOXELT;

  // -- the system: CMATRX (MAXNP*NDIM, MXBW), RLD (MAXNP*NDIM)
  RArr2 CMATRX;
  RArr1 RLD;

  // -- Cauchy conditions per component (index c - 1 of the counts)
  int NCESG[3] = {0, 0, 0};  // sides (faces in 3-D)
  int NCNPG[3] = {0, 0, 0};  // nodes
  int NCPRG[3] = {0, 0, 0};  // profiles
  int NCDPG[3] = {0, 0, 0};  // points per profile
  IArr2 NPCBG, ICTYPG;       // (MXCNPG, NDIM): node, profile
  RArr2 COED, COEN;          // (MXCNPG, NDIM): coefficient, divisor
  IArr2 MCESG;               // (MXCESG, NDIM): element of each entry
  IArr3 ISCG;                // (NRSIDG, MXCESG, NDIM): entry table
  RArr3 QCBFG, TQCBFG;       // (MXCDPG, MXCPRG, NDIM): profile values, times

  // -- coupling inputs of the assembly
  RArr2 SATRN, HTAL, RHOAL;  // (MXPHG, MAXNP): saturation, head, density per phase
  RArr1 THN;                 // (MAXNP) nodal porosity
  RArr1 PSN;                 // (MAXNP) nodal pressure of the density law
  RArr1 TR, TRO;             // (MAXNP) temperature and its reference
  RArr2 CPO, CW;             // (MXSPG, MAXNP) species reference and concentration
  IArr1 ISCN;                // (MXSPG) phase code of each species
  RArr1 COMPSP, EXPTSP;      // (MXSPG) pressure and expansion coefficients
  RArr1 AFEDGE;              // (12) upstream edge factors of the solid weights
};

}  // namespace qwm
