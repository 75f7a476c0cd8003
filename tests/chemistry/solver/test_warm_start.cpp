// A node solved from its own converged water: the batch driver and the
// speciation solver, with the real residual and Jacobian entries, called on
// unchanged totals from the previous call's species (the start a transport
// step gives a node whose water did not change) return the same species in
// one or two Newton iterations, with and without activity corrections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chemistry/batch/batch.hpp"
#include "chemistry/decomposition/decomposition.hpp"
#include "chemistry/jacobian/jacobian.hpp"
#include "chemistry/residuals/residuals.hpp"
#include "chemistry/solver/contract.hpp"
#include "setup/chem_services.hpp"

namespace qwm::testing {
namespace {

struct Water {
  const char* name;
  ContractNetwork (*network)();
  std::vector<double> totals;  // by component
  std::vector<double> start;   // by species
  std::vector<int> held;       // species held at their start value
};

struct Solved {
  std::vector<double> species;
  int iterations = 0;  // residual evaluations, one per Newton iteration
  int npreci = 0;
};

// One batch call of stage itime from the node's CW; the minerals carried in.
Solved solve(ContractNode& n, int itime, int npreci) {
  BatchCall call;
  call.node = 1;
  call.ITIME = itime;
  call.NPRECI = npreci;
  call.time = 1.0;
  call.MAXNP = 1;
  const ChemistryServices real = n.m.csvc;
  Solved s;
  auto counting = [&s](auto f) {
    return [f, &s](Model& mm, auto&&... a) {
      ++s.iterations;
      f(mm, a...);
    };
  };
  n.m.csvc.RESIDU = counting(real.RESIDU);
  n.m.csvc.RESIDU_LOG = counting(real.RESIDU_LOG);
  n.m.csvc.RESIDU_FUL = counting(real.RESIDU_FUL);
  n.m.csvc.BATCHRXN(n.m, call);
  n.m.csvc = real;
  for (int i = 1; i <= n.m.chem.NOSP; ++i) s.species.push_back(n.CN(i));
  s.npreci = call.NPRECI;
  return s;
}

double worst_gap(const Solved& a, const Solved& b) {
  double w = 0.0;
  for (std::size_t i = 0; i < a.species.size(); ++i) {
    const double x = a.species[i], y = b.species[i];
    if (x != y) w = std::max(w, std::fabs(x - y) / std::max(std::fabs(x), 1e-300));
  }
  return w;
}

// The initial speciation of each water, then two transient calls, each from
// the previous call's species.  The transient calls take at most two
// iterations (one plain; the logarithmic form needs a second to see its
// step vanish), and the last agrees with the one before to the tolerance
// (to 1e-12 at EPSC 1e-12).  Before the transient start took the activity
// coefficients of its water, the first transient call took 5-19 iterations
// with corrections (bicarbonate plain 9, 11, 16 at EPSC 1e-6, 1e-8, 1e-12).
TEST(WarmStart, ConvergedNodeSolvedAgainFromItsOwnSpecies) {
  const Water waters[] = {
      {"bicarbonate", carbonate_network, {1.0, 1e-3, 1e-3, 0.0},
       {1.0, 1e-7, 0.0, 1e-5, 0.0, 0.0, 0.0, 0.0}, {}},
      {"CaCO3 + CO2 with calcite", carbonate_network, {1.0, 2e-3, 1.1e-2, 1e-2},
       {1.0, 1e-7, 0.0, 1e-5, 0.0, 0.0, 1e-2, 0.0}, {}},
      {"Na/Ca exchange at pH 8", exchange_network, {1.0, 0.0, 1.02e-3, 1e-3, 1e-3, 1e-3},
       {1.0, 1e-8, 1e-6, 1e-5, 1e-3, 1e-5, 1e-3, 1e-3, 1e-3, 0.0}, {2}},
  };
  for (const Water& w : waters)
    for (int chain : {0, 200})
      for (int iactc : {0, 2})
        for (double eps : {1e-6, 1e-8, 1e-12}) {
          SCOPED_TRACE(std::string(w.name) + (chain == 0 ? ", plain" : ", log") +
                       ", IACTC " + std::to_string(iactc) + ", EPSC " + std::to_string(eps));
          ContractNode n(w.network());
          register_reaction_residual_services(n.m.csvc, n.m.svc);
          register_jacobian_services(n.m.csvc);
          register_batch_services(n.m.csvc);
          n.m.chem.air_species = n.m.chem.NOSP + 1;
          n.m.zrx.IACTC = iactc;
          n.m.zrx.EPSC = eps;
          n.m.zrx.NBSWCH = chain;
          n.m.opt.KSS = 1;
          n.m.opt.DELT = 1.0;
          for (int s : w.held) n.hold(s);
          auto& s = n.m.st.chem;
          for (int j = 1; j <= 5; ++j)
            for (int i = 1; i <= n.m.chem.NOSP; ++i) s.ISCN(i, j) = s.ISCNW(i, j);
          PREPOS_07_SP(n.m);
          for (std::size_t k = 0; k < w.totals.size(); ++k)
            n.TOTAC(static_cast<int>(k) + 1) = w.totals[k];
          for (std::size_t i = 0; i < w.start.size(); ++i)
            n.CW(static_cast<int>(i) + 1) = w.start[i];
          Solved last = solve(n, -1, 0);
          Solved before;
          for (int itime : {2, 3}) {
            for (int i = 1; i <= n.m.chem.NOSP; ++i)
              n.CW(i) = last.species[static_cast<std::size_t>(i - 1)];
            before = last;
            last = solve(n, itime, before.npreci);
            EXPECT_GE(last.iterations, 1) << itime;
            EXPECT_LE(last.iterations, 2) << itime;
            EXPECT_EQ(last.npreci, before.npreci) << itime;
          }
          EXPECT_LE(worst_gap(before, last), eps);
        }
}

}  // namespace
}  // namespace qwm::testing
