#pragma once
// Output-copy groups: the result arrays of each process in the layout of its
// binary result file.  The model state is copied into them at each
// binary-output event and written from them; a restart reads result files
// back into them.  No solver works on them, except that the geomechanics
// driver writes its results into GEOMECHANIC_VARIABLES directly.
//
// Each group is allocated once, at the end of the set-up (the flow and
// sub-flow groups instead by the flow-field input of a chemistry run without
// flow), with every array zero and never freed.  Each extent is its size, or
// 0 when that size is negative.  Allocating a group a second time stops the
// run.
#include "core/array.hpp"
#include "setup/state.hpp"

namespace qwm {

// The sizes the allocations read, as they stand at the moment of the call.
struct OutputGroupSizes {
  int NNP = 0;    // nodes
  int NEL = 0;    // elements
  int NDIM = 0;   // space dimensions
  int MXLVP = 0;  // points per element of the element fields
  int NVNPF = 0;  // rainfall-seepage nodes
  int NOCM = 0;   // components
  int NOKIV = 0;  // kinetic variables
  int NOSP = 0;   // species
};

struct FLOW_VARIABLES {
  RArr2 DNSTY_F_ELE;  // (NEL, MXLVP) fluid density at the points of each element
  RArr1 DNSTY_F;      // (NNP) fluid density per node
  RArr2 VELC_F;       // (NNP, NDIM) Darcy velocity per node
  RArr1 PRESSURE;     // (NNP) pressure head
  RArr1 TOTALHEAD;    // (NNP) total head
  IArr2 RFTYPE_NP;    // (NVNPF, 3) state table of the rainfall-seepage nodes
  bool allocated = false;
};

struct SUBFLOW_VARIABLES {
  RArr2 MOISTURECONTENT_EFF;  // (NEL, MXLVP) effective moisture content
  RArr2 MOISTURECONTENT_EL;   // (NEL, MXLVP) moisture content
  RArr1 unused_nodal;         // (NNP) allocated with the group, filled and read by nothing
  RArr1 SATURATION;           // (NNP)
  RArr1 POROSITY;             // (NNP)
  bool allocated = false;
};

struct THERMAL_VARIABLES {
  RArr1 TEMPERATURE;  // (NNP)
  bool allocated = false;
};

struct CHEMISTRY_VARIABLES {
  TArr1 SPECNAME;      // (NOSP) species names, copied in by the module set-up
  IArr1 IPHASE;        // (NOSP) species type of each species
  IArr1 IGSP_CMPSP;    // (NOCM) species number of each component species
  IArr1 IGSP_KNTSP;    // (NOKIV) species that carries each kinetic variable
  RArr2 CONCEN_TOTAL;  // (NNP, NOCM + NOKIV) component then kinetic-variable totals
  RArr2 CONCEN_DISLV;  // (NNP, NOCM) dissolved part
  RArr2 CONCEN_ADSRB;  // (NNP, NOCM) adsorbed part
  RArr2 CONCEN_PRCIP;  // (NNP, NOCM) precipitated part
  RArr2 CONCEN_SPCIE;  // (NNP, NOSP) species concentrations
  RArr3 SP_MASS_FLUX;  // (NNP, NDIM, NOSP) species mass flux
  bool allocated = false;
};

struct GEOMECHANIC_VARIABLES {
  RArr2 DISPLACEMENT;  // (NNP, NDIM)
  RArr3 STSS_EFF;      // (NNP, NDIM, NDIM) effective stress tensor
  RArr3 STSS_TOTAL;    // (NNP, NDIM, NDIM) total stress tensor
  RArr1 STSS_PWP;      // (NNP) part from pore-water pressure
  RArr1 STSS_SWLP;     // (NNP) part from swelling pressure
  RArr1 STSS_TERML;    // (NNP) thermal part
  RArr1 STSS_CHEM;     // (NNP) chemical part
  bool allocated = false;
};

struct GENERAL_VARIABLES;
// The sizes as the shared counts stand now.
OutputGroupSizes output_group_sizes(const GENERAL_VARIABLES& g);

void ALLOC_FLOW_VAR_MAIN(FLOW_VARIABLES& v, const OutputGroupSizes& n);
void ALLOC_SUBFLOW_VAR_MAIN(SUBFLOW_VARIABLES& v, const OutputGroupSizes& n);
void ALLOC_TMPTR_VAR_MAIN(THERMAL_VARIABLES& v, const OutputGroupSizes& n);
void ALLOC_CHEM_VAR_MAIN(CHEMISTRY_VARIABLES& v, const OutputGroupSizes& n);
void ALLOC_MECH_VAR_MAIN(GEOMECHANIC_VARIABLES& v, const OutputGroupSizes& n);

}  // namespace qwm
