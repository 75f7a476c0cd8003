#pragma once
// One linear-elastic geomechanics evaluation: profiles at the time, the
// displacement solve with the solver IPNTGG chooses, nodal effective and
// total stresses, and the copy into the Mech result group.
#include <cstdint>

#include "core/array.hpp"

namespace qwm {

struct Model;
class IterationRecorder;

// Degrees of freedom, slots per row (IBANDW = 2 x the longest NLRN) and
// NMAX = NDOF x IBANDW; the row-indexed sparse form gets NMAX + 1 places, so
// that a system without a dropped coefficient fits.
struct MechSizes {
  int NDOF = 0;
  int IBANDW = 0;
  std::int64_t NMAX = 0;
};
MechSizes mech_sizes(const Model& m);

// Solves K u = f for the present state and puts u into DSPLMT (rows above
// NNP 0).  The system is assembled (GASEMBL_LINR), the boundary conditions
// imposed (GBC_LINR with the current profile values QNBG, HDBG) and the
// solver of IPNTGG run from a zero start: 1 DIRECT_SVR_LINR, 2
// BICGSTAB_LINRT, 3 BICGSTG_LINR, 4 BICGSTAB_BLOCK_LINR.  Any other IPNTGG
// zeroes DSPLMT, writes "ERROR! IPNTGG= <v> IS INVALID!" and stops.  The
// first solve of a run (m.addon.mech.listing_written false) lists the
// column-index table in the geomechanics printout.
void DISPLACEMENT_LINR(Model& m, const MechSizes& z, const RArr1& SATRNG, const RArr1& PROSTY_C,
                       RArr1& PWP, RArr1& SWLP, RArr1& TERML_P, const RArr2& QNBG,
                       const RArr2& HDBG, RArr2& DSPLMT, IterationRecorder& record);

// The step: profiles of the sections that were read at TIME, the solve,
// STRESS_LINR into TNODEGM, STRESS_TOTAL into TTOTALGM, and the copy into
// m.output_copies.mech (STSS_CHEM 0).
void GMECH_LINR(Model& m, double TIME, const RArr1& SATRNG, const RArr1& PROSTY_C, RArr3& TNODEGM,
                RArr3& TTOTALGM, RArr1& PWP, RArr1& SWLP, RArr1& TERML_P,
                IterationRecorder& record);

}  // namespace qwm
