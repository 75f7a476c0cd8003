#pragma once
// Binary result files: when a step writes (CHK_FOR_BINOUT), the name every
// file of one output event shares, the copy of the executive's state into the
// output-copy groups (OUTPUT_BINARY) and one writer per file kind.
//
// Every file is a plain little-endian stream: each field one whole array in
// column order, nothing between fields.  A writer checks its stream after
// closing and stops the run naming the file when the file could not be
// created or written.
#include "core/array.hpp"
#include "setup/model.hpp"

namespace qwm {

// The executive's arrays that an output event copies.  The executive picks
// which arrays it passes (the initial conditions in place of TR, T, C, S, P
// for the first set-up record).  Arrays of a process that is off are not
// read and may be empty.
struct OutputArrays {
  const RArr2& RHO;       // (NPEMAX, MAXEL) fluid density at the element points
  const RArr1& RHON;      // (MAXNP) nodal fluid density ratio
  const RArr2& VXZ;       // (MAXNP, NDIM) Darcy velocity
  const RArr1& H;         // (MAXNP) pressure head
  const RArr1& HT;        // (MAXNP) total head
  const RArr2& TH;        // (NPEMAX, MAXEL) effective moisture content
  const RArr2& THPR;      // (NPEMAX, MAXEL) total moisture content
  const RArr1& SATRNG;    // (NNP) nodal saturation
  const RArr1& PROSTY_C;  // (MAXNP) nodal porosity
  const IArr2& INDRS;     // (MXVNPF, 3) rainfall-seepage node states
  const RArr1& TR;        // (MAXNP) temperature
  const RArr2& T;         // (MAXNP, MXCKV) totals of the transported variables
  const RArr2& C;         // (MAXNP, MXCKV) mobile parts
  const RArr2& S;         // (MAXNP, MXCKV) sorbed parts
  const RArr2& P;         // (MAXNP, MXCKV) precipitated parts
  const RArr2& CW;        // (MAXNP, MXSPC) species concentrations
  const RArr3& FLUX;      // (NNP, NDIM, species) species mass fluxes, read when IOPCHN = 1
};

// Start of a time step: sets KBINOUT to 5 when the step writes, else 0, and
// moves the output-step cursor.  ISTEP: the executive's counter of the step;
// ILAST: the last step (the larger of NTI and NTIF); TMAX: the end time.
// An automatic interval N_AUTO_BINOUT of 0 or below writes no step by the
// interval.
void CHK_FOR_BINOUT(Model& m, int ISTEP, int ILAST, double TMAX);

// BINOUT_FILENAME from KBINOUT, ITIMEG, TIMEG; a KBINOUT other than 1, 2, 3, 5
// stops the run with "INVALID KBINOUT! KBINOUT=" and the value.
void GET_OUTPUT_BINARY_FILENAME(Model& m);

// One output event: KIND 1, 2, 3 for a set-up record, 0 for a time step
// (KBINOUT as CHK_FOR_BINOUT left it).  Writes the Geo file and the file of
// every active process under one name.
void OUTPUT_BINARY(Model& m, const OutputArrays& a, int KIND);

// Writers of one file each, from the output-copy groups under
// BINOUT_FILENAME.
void GEO_OUTPUT(Model& m);
void FLOW_OUTPUT(Model& m);
void ELEVAR_OUTPUT(Model& m);
void HEAT_OUTPUT(Model& m);
void MECH_OUTPUT(Model& m);

// The Chem file in up to three blocks on one open stream, created by the
// caller: the header, the concentration block of the edition, the flux
// block.  The caller closes and checks it (finish_result_file).
void CHEM_OUTPUT_BASIC(Model& m, BinaryWriter& out);
void CHEM_OUTPUT_GEN(Model& m, BinaryWriter& out);
void CHEM_OUTPUT_NOREACT_OR_SPECIAL(Model& m, BinaryWriter& out);
void CHEM_OUTPUT_FLUX_SP(Model& m, BinaryWriter& out);
void CHEM_OUTPUT(Model& m);  // the whole Chem file of the current event

// Closes a result file and stops the run naming it when it could not be
// created or written.
void finish_result_file(BinaryWriter& out, const std::string& path);

// Sub-region geometry in "Output/Geo_SBRGN": n, m, the n-entry list and the
// m x n table.  Nothing in the run calls it.
void GEO_SBRGN_OUTPUT(Model& m, const IArr1& list, const IArr2& table);

}  // namespace qwm
