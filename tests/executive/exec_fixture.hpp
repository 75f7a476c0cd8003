#pragma once
// A small model for the executive: a row of n unit quadrilaterals (2n + 2
// nodes), every array allocated, recording stand-ins for every routine, the
// main printout open on a temporary file.
#include <sstream>
#include <string>
#include <vector>

#include "executive/executive.hpp"
#include "test_support.hpp"
#include "setup/flow_boundary_maxima.hpp"
#include "setup/state/time.hpp"

namespace qwm::testing {

struct ExecFixture {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  TempDir t;

  explicit ExecFixture(int nel = 2) {
    auto& x = m.maxima;
    auto& b = x.flow_boundary;  // the flow boundary kinds' maxima
    x.MAXEL = nel + 1;
    x.MAXNP = 2 * nel + 4;
    x.MXBNP = 2 * nel + 2;
    x.MXBES = 2 * nel + 2;
    x.MXJBD = 9;
    x.MXKBD = 4;
    x.MXBW = 5;
    x.MXMAT = 2;
    x.MXPRPF = 11;
    x.MXPRP = 10;
    x.MXPRPT = 8;
    x.MXPRST = 30;
    x.MXDTCH = 4;
    x.MXCMP = 2;
    x.MXKIV = 1;
    x.MXSPC = 3;
    x.MXSPM = 1;
    x.MXCKV = 3;
    x.MXSEL = 2;
    x.MXWNP = 2;
    x.MXVNP = 2;
    for (int* p : {&x.MXSPR,  &x.MXSDP,  &x.MXWPR,  &x.MXWDP,  &b.MXVNPF, &b.MXVESF, &b.MXVPRF,
                   &b.MXVDPF, &b.MXDNPF, &b.MXDPRF, &b.MXDDPF, &b.MXCNPF, &b.MXCESF, &b.MXCPRF,
                   &b.MXCDPF, &b.MXNNPF, &b.MXNESF, &b.MXNPRF, &b.MXNDPF, &b.MXRNPF, &b.MXRPRF,
                   &b.MXRDPF, &b.MXRESF, &x.MXSPRT, &x.MXSDPT, &x.MXWPRT, &x.MXWDPT, &x.MXCNPT,
                   &x.MXCEST, &x.MXCPRT, &x.MXCDPT, &x.MXNNPT, &x.MXNEST, &x.MXNPRT, &x.MXNDPT,
                   &x.MXVNPT, &x.MXVEST, &x.MXVPRT, &x.MXVDPT, &x.MXDNPT, &x.MXDPRT, &x.MXDDPT})
      *p = 3;
    // chemistry sources and boundary kinds
    for (int* p : {&x.MXSPRC, &x.MXSDPC, &x.MXWPRC, &x.MXWDPC, &x.MXDNPC, &x.MXDPRC, &x.MXDDPC,
                   &x.MXVESC, &x.MXVPRC, &x.MXVDPC, &x.MXCESC, &x.MXCPRC, &x.MXCDPC, &x.MXNESC,
                   &x.MXNPRC, &x.MXNDPC, &x.MXEQS, &x.MXNSCM, &x.MXNSKV})
      *p = 3;
    x.MXSPC2 = x.MXSPC + 2;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.state.allocate(m.maxima, m.gen);
    m.addon.allocate(m.maxima, m.gen);
    // Mesh: nodes 2k-1 (bottom) and 2k (top) at x = k - 1.
    m.gen.NNP = 2 * nel + 2;
    m.gen.NEL = nel;
    m.geometry.XZ.allocate(m.gen.NNP, 2);
    m.geometry.IE.allocate(nel, 5);
    for (int k = 1; k <= nel + 1; ++k) {
      m.geometry.XZ(2 * k - 1, 1) = k - 1;
      m.geometry.XZ(2 * k, 1) = k - 1;
      m.geometry.XZ(2 * k, 2) = 1.0;
    }
    for (int e = 1; e <= nel; ++e) {
      m.geometry.IE(e, 1) = 2 * e - 1;
      m.geometry.IE(e, 2) = 2 * e + 1;
      m.geometry.IE(e, 3) = 2 * e + 2;
      m.geometry.IE(e, 4) = 2 * e;
      m.geometry.IE(e, 5) = 1;
    }
    m.tilt.CSFE = 1.0;
    m.tilt.SNFE = 0.0;
    // Time control: TDTCH closes with 1.0E99.
    m.opt.TMAX = 1.0E99;
    m.opt.NDTCHG = 1;
    m.state.time.TDTCH(1) = 1.0E99;
    m.opt.DELT = 1.0;
    m.setup_values.DELT0 = 1.0;
    m.fid.IUNIT_PRINT = 1095;
    m.io.units.open(1095, t / "p.out", true);
  }

  // Reset times (closed with 1.0E99).
  void reset_times(const std::vector<double>& times) {
    int k = 0;
    for (double v : times) m.state.time.TDTCH(++k) = v;
    m.state.time.TDTCH(++k) = 1.0E99;
    m.opt.NDTCHG = k;
  }

  std::string printout() {
    m.io.units.flush_all();
    return read_file(t / "p.out");
  }

  // The recorded calls whose text begins with one of the prefixes.
  std::vector<std::string> calls(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> v;
    for (const auto& c : m.seam_log)
      for (const auto& p : prefixes)
        if (c.compare(0, p.size(), p) == 0 && (c.size() == p.size() || c[p.size()] == ' ')) {
          v.push_back(c);
          break;
        }
    return v;
  }
};

}  // namespace qwm::testing
