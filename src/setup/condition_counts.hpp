#pragma once
// Counts of the flow, heat and chemistry sources and boundary kinds, written
// by the condition readers and read by the executive and the drivers.  All 0
// until read.  The rainfall-seepage node count of flow is the driver's NVNP
// (copied into GENERAL_VARIABLES::NVNPF).
namespace qwm {

struct FLOW_CONDITION_COUNTS {
  int NSEL = 0, NSPR = 0, NSDP = 0, NWNP = 0, NWPR = 0, NWDP = 0;  // element sources, wells
  int NSTSV = 0, NVES = 0, NVPR = 0, NVDP = 0;                     // rainfall-seepage
  int NDNP = 0, NDPR = 0, NDDP = 0;                                // Dirichlet
  int NSTSC = 0, NCES = 0, NCNP = 0, NCPR = 0, NCDP = 0;           // Cauchy
  int NNES = 0, NNNP = 0, NNPR = 0, NNDP = 0;                      // Neumann
  int NRNP = 0, NRPR = 0, NRDP = 0, IRVBC = 0, NRES = 0,
      NRMA = 0;  // river (IRVBC: read and echoed only)
  // current ramp sub-steps of the rainfall-seepage and Cauchy terms, set by
  // the flow drivers and read by the flow boundary routines
  int KSTSV = 0, KSTSC = 0;
};

struct HEAT_CONDITION_COUNTS {
  int NSELT = 0, NSPRTR = 0, NSDPT = 0, NWNPT = 0, NWPRT = 0, NWDPT = 0;
  int NVEST = 0, NVNPT = 0, NVPRT = 0, NVDPT = 0;
  int NCEST = 0, NCNPT = 0, NCPRT = 0, NCDPT = 0;
  int NNEST = 0, NNNPT = 0, NNPRT = 0, NNDPT = 0;
  int NDNPT = 0, NDPRT = 0, NDDPT = 0;
};

// Counts of the chemistry sources and boundary kinds, written only by the
// chemistry condition readers.
struct CHEM_CONDITION_COUNTS {
  int NSELC = 0, NSPRC = 0, NSDPC = 0, NWNPC = 0, NWPRC = 0, NWDPC = 0;
  int NVESC = 0, NVNPC = 0, NVPRC = 0, NVDPC = 0;
  int NCESC = 0, NCNPC = 0, NCPRC = 0, NCDPC = 0;
  int NNESC = 0, NNNPC = 0, NNPRC = 0, NNDPC = 0;
  int NDNPC = 0, NDPRC = 0, NDDPC = 0;
};

}  // namespace qwm
