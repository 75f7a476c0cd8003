#pragma once
// The array-size file's maxima of the flow boundary kinds (records 9 to 13),
// a group of their own held by ArrayMaxima as flow_boundary.  Only the
// objects that read or size the boundary tables include this header, so a
// new kind's maxima rebuild those alone.
namespace qwm {

struct FlowBoundaryMaxima {
  int MXVNPF = 0, MXVESF = 0, MXVPRF = 0, MXVDPF = 0;              // rainfall-seepage
  int MXDNPF = 0, MXDPRF = 0, MXDDPF = 0;                          // Dirichlet
  int MXCNPF = 0, MXCESF = 0, MXCPRF = 0, MXCDPF = 0;              // Cauchy
  int MXNNPF = 0, MXNESF = 0, MXNPRF = 0, MXNDPF = 0;              // Neumann
  int MXRNPF = 0, MXRPRF = 0, MXRDPF = 0, MXRMTF = 0, MXRESF = 0;  // river
};

}  // namespace qwm
