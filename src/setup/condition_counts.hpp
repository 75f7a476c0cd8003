#pragma once
// Counts of the flow and heat sources and boundary kinds, written by the flow
// and heat condition readers and read by the executive and the drivers.  All
// 0 until read.  The rainfall-seepage node count of flow is the driver's NVNP
// (copied into GENERAL_VARIABLES::NVNPF).
namespace qwm {

struct FLOW_CONDITION_COUNTS {
  int NSEL = 0, NSPR = 0, NSDP = 0;              // element sources: elements, profiles, points
  int NWNP = 0, NWPR = 0, NWDP = 0;              // wells
  int NCES = 0, NCNP = 0, NCPR = 0, NCDP = 0;    // Cauchy: sides, nodes, profiles, points
  int NNES = 0, NNNP = 0, NNPR = 0, NNDP = 0;    // Neumann
  int NVES = 0, NVPR = 0, NVDP = 0;              // rainfall-seepage: sides, profiles, points
  int NDNP = 0, NDPR = 0, NDDP = 0;              // Dirichlet: nodes, profiles, points
  int NRNP = 0, NRPR = 0, NRDP = 0;              // river: nodes, profiles, points
};

struct HEAT_CONDITION_COUNTS {
  int NSELT = 0, NSPRTR = 0, NSDPT = 0;
  int NWNPT = 0, NWPRT = 0, NWDPT = 0;
  int NCEST = 0, NCNPT = 0, NCPRT = 0, NCDPT = 0;
  int NNEST = 0, NNNPT = 0, NNPRT = 0, NNDPT = 0;
  int NVEST = 0, NVNPT = 0, NVPRT = 0, NVDPT = 0;
  int NDNPT = 0, NDPRT = 0, NDDPT = 0;
};

}  // namespace qwm
