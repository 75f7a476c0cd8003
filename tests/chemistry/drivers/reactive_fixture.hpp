#pragma once
// A model of one unit-square element (4 nodes) for the reactive drivers,
// with every callee of the drivers replaced by a recording fake: the log
// holds one short word per call in call order.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "chemistry/drivers/drivers.hpp"
#include "flow/velocity/velocity.hpp"
#include "setup/model.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/time.hpp"
#include "test_support.hpp"

namespace qwm::testing_reactive {

using Record = std::tuple<int, int, double>;  // event, count, residual

// A log word: a letter and numbers with ':' between, built by appending
// (a literal plus a temporary string trips a false -Wrestrict in GCC 12).
inline std::string word(char letter, long long a) {
  std::string s(1, letter);
  s += std::to_string(a);
  return s;
}
inline std::string word(char letter, long long a, long long b) {
  std::string s = word(letter, a);
  s += ':';
  s += std::to_string(b);
  return s;
}

struct Reactive {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  qwm::testing::TempDir t;
  std::vector<std::string> log;
  std::vector<Record> records;
  // scripted callees (none: only the log entry)
  std::function<void(Model&, const OcspitCall&)> node;
  std::function<void(Model&, int)> solve;  // ITERT
  // The node solves' derivatives of the immobile amounts, where a stage
  // asks for them: d(S + P) of component Kp at node NP by the total of Kq
  // there (none: the stage forms none, and they are taken by differences).
  std::function<double(Model&, int Kp, int Kq, int NP)> slope;

  Reactive(int nocm, int nokiv, int nosp = 3) {
    auto& x = m.maxima;
    x.MAXNP = 4;
    x.MAXEL = 1;
    x.MXCMP = 3;
    x.MXKIV = 3;
    x.MXCKV = 6;
    x.MXSPC = 6;
    x.MXPRST = 3;
    x.MXJBD = 9;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.state.allocate(m.maxima, m.gen);
    m.gen.NNP = 4;
    m.gen.NEL = 1;
    m.chem_counts.NOCM = nocm;
    m.chem_counts.NOKIV = nokiv;
    m.chem_counts.NOSP = nosp;
    m.chem_counts.NORXN = 1;
    m.geometry.XZ.allocate(4, 2);
    m.geometry.IE.allocate(1, 5);
    const double xz[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int n = 1; n <= 4; ++n) {
      m.geometry.XZ(n, 1) = xz[n - 1][0];
      m.geometry.XZ(n, 2) = xz[n - 1][1];
      m.geometry.IE(1, n) = n;
    }
    m.geometry.IE(1, 5) = 1;
    NODVA5(m, m.state.mesh.AUNIT);
    auto& o = m.opt;
    o.DELT = 0.5;
    o.NITER = 10;
    o.OME = 1.0;
    o.TOLA = 1e-3;
    o.TOLB = 1e-3;
    o.IITR = 1;
    o.KPR0 = 1;
    o.IDTI = 1;
    m.state.time.KPR(1) = 1;
    auto& c = m.state.chem;
    for (int K = 1; K <= 6; ++K) c.INDTC(K) = 1;
    for (int KV = 1; KV <= 3; ++KV) c.NKRKV(KV) = 1;
    for (int NP = 1; NP <= 4; ++NP) {
      m.state.flow.THNR(NP) = 0.3;
      for (int K = 1; K <= 6; ++K) {
        c.TW(NP, K) = 1.0;
        c.T(NP, K) = 1.0;
        c.TP(NP, K) = 1.0;
        c.COLD(NP, K) = 1.0;
      }
    }
    auto& s = m.chemistry_services;
    s.OCSPIT = [this](Model& mm, const OcspitCall& call) {
      log.push_back(call.only_node > 0 ? word('N', call.only_node) : word('O', call.NQWMI));
      if (node) node(mm, call);
      const auto& sens = mm.speciation_work.sensitivity;
      if (sens.count > 0 && slope)
        for (int NP = 1; NP <= mm.gen.NNP; ++NP)
          for (int q = 1; q <= sens.count; ++q) {
            (*sens.formed)(q, NP) = 1;
            for (int p = 1; p <= sens.count; ++p)
              (*sens.dSP)(p, q, NP) = slope(mm, (*sens.listed)(p), (*sens.listed)(q), NP);
          }
    };
    s.ASEMBL = [this](Model&) { log.push_back("A"); };
    s.ASEMBL_LGRN = [this](Model&) { log.push_back("L"); };
    s.ADVBC = [this](Model&) { log.push_back("V"); };
    s.EQNGENL_F = [this](Model&, const ChemistryServices::TransportColumns&, int K) {
      log.push_back(word('F', K));
    };
    s.EQNGENL_P = [this](Model&, const ChemistryServices::TransportColumns&, int K) {
      log.push_back(word('P', K));
    };
    s.TRANSP = [this](Model& mm, double, int, int, int ITERT) {
      log.push_back("T");
      if (solve) solve(mm, ITERT);
    };
    m.executive_services.ITER_COUNTER_GEN = [this](Model&, int e, int n, double r, double d) {
      EXPECT_EQ(d, 0.0);
      records.emplace_back(e, n, r);
      log.push_back(word('R', e, n));
    };
    m.fid.IUNIT_PRINT = 1095;
    m.io.units.open(1095, t / "main.out", true);
  }

  DriverCall call(int ITIME = 1) const {
    DriverCall c;
    c.ITIME = ITIME;
    c.TIME = 2.0;
    c.IITR = m.opt.IITR;
    c.NQWMI = 5;
    c.TOLSOL = 1e-9;
    c.KPRF = ITIME > 0 ? m.state.time.KPR(ITIME) : m.opt.KPR0;
    return c;
  }

  std::string joined() const {
    std::string s;
    for (const auto& w : log) s += (s.empty() ? "" : " ") + w;
    return s;
  }

  std::string printout() {
    m.unit(1095).flush();
    std::ifstream f(t / "main.out");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

}  // namespace qwm::testing_reactive
