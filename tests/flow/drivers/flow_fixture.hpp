#pragma once
// A small flow model on the executive's strip of quadrilaterals: one
// material with neutral fluid constants and a fake assembly whose system is
// the identity with a fixed right side, so that every solve returns the same
// fixed point whatever the heads.  Recording stand-ins everywhere else.
#include <string>
#include <vector>

#include "executive/exec_fixture.hpp"
#include "flow/drivers/flow_drivers.hpp"

namespace qwm::testing {

struct FlowFixture : ExecFixture {
  std::vector<double> xstar;  // fixed point of the fake system, per node

  explicit FlowFixture(int nel = 2) : ExecFixture(nel) {
    auto& o = m.opt;
    o.IPNTSF = 0;
    o.LGRNF = -1;
    o.LGRNF2 = 1;
    o.NCYLF = 1;
    o.NITERF = 50;
    o.OMEF = 0.5;
    o.TOLAF = 1.0E-3;
    o.TOLBF = 1.0E-3;
    o.WF = 1.0;
    o.IQUAD = 11;
    o.IQUARF = 11;
    m.setup_values.IHALFB = 1;
    m.setup_values.IHBP = 2;
    m.setup_values.IBAND = 3;
    m.geometry.NJBD = 5;
    m.precision.SQEPSM = 1.0E-8;
    auto& f = m.state.flow;
    f.PROPF(7, 1) = 1000.0;
    f.PROPF(8, 1) = 1.0;
    f.KSP(1) = 0;  // no soil curve: the Picard tests need none
    xstar.assign(static_cast<size_t>(m.gen.NNP), 1.0);
    m.executive_services.FASEMB = [this](Model& mm, RArr2& C, RArr1& R) {
      mm.seam_log.emplace_back("FASEMB");
      for (int i = 1; i <= mm.gen.NNP; ++i) {
        for (int k = 1; k <= mm.maxima.MXBW; ++k) C(i, k) = 0.0;
        // diagonal: column IHBP of a full band, else column 1
        const bool full = mm.opt.IPNTSF <= 0 && mm.opt.LGRNF >= 0;
        C(i, full ? mm.setup_values.IHBP : 1) = 1.0;
        R(i) = xstar[static_cast<size_t>(i - 1)];
      }
    };
  }

  void set_all(RArr1& a, double v) {
    for (int i = 1; i <= m.gen.NNP; ++i) a(i) = v;
  }

  // Calls of ITER_COUNTER_GEN with the event code given.
  int count_events(int code) const {
    const std::string p = "ITER_COUNTER_GEN " + std::to_string(code) + " ";
    int n = 0;
    for (const auto& c : m.seam_log)
      if (c.compare(0, p.size(), p) == 0) ++n;
    return n;
  }
};

}  // namespace qwm::testing
