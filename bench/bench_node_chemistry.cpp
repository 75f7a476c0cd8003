// Node chemistry: the determinant factorisation against Eigen's partial-pivot
// LU, and the rate sensitivities against the factorisations they need.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

#include "chemistry/batch/batch.hpp"
#include "chemistry/node/node_chemistry.hpp"
#include "chemistry/node/sensitivity_block.hpp"
#include "setup/model.hpp"

namespace {

using namespace qwm;

// The fixed seed makes every call with the same n and seed return the same matrix, so the two LU
// benchmarks, both using seed 3, factor identical input. Off-diagonal entries lie in [-1, 1); the
// added 2.0 puts the diagonal in [1, 3).
RArr2 random_matrix(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  RArr2 A(n, n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) A(i, j) = u(gen) + (i == j ? 2.0 : 0.0);
  return A;
}

void BM_Ludcmp(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const RArr2 A0 = random_matrix(n, 3);
  RArr2 A(n, n);
  RArr1 VV(n);
  IArr1 INDX(n);
  double d = 0.0;
  for (auto _ : st) {
    // Restores the input before each factorisation, so every pass starts from A0 and not from the
    // previous result. The copy is part of the measured time.
    std::copy(A0.begin(), A0.end(), A.begin());
    LUDCMP(A, n, n, d, VV, INDX);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_Ludcmp)->Arg(5)->Arg(10)->Arg(25)->Arg(50)->Arg(100);

void BM_EigenPartialPivLu(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const RArr2 A0 = random_matrix(n, 3);
  Eigen::MatrixXd E0(n, n), E(n, n);
  // RArr2 counts from 1 and Eigen from 0, so A0(1, 1) lands in E0(0, 0).
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) E0(i - 1, j - 1) = A0(i, j);
  // Constructing with n reserves the storage up front, which keeps allocation out of the timed
  // loop.
  Eigen::PartialPivLU<Eigen::MatrixXd> lu(n);
  for (auto _ : st) {
    E = E0;
    lu.compute(E);
    // The determinant is the signed product of the factor's diagonal, a pass over n entries that
    // is timed with the factorisation.
    benchmark::DoNotOptimize(lu.determinant());
  }
}
BENCHMARK(BM_EigenPartialPivLu)->Arg(5)->Arg(10)->Arg(25)->Arg(50)->Arg(100);

using qwm::testing::SensitivityBlock;

void BM_RateSensitivities(benchmark::State& st) {
  SensitivityBlock n(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)),
                     static_cast<int>(st.range(2)), 1);
  // Seed 5 here and in the factorisations-alone benchmark gives both the same Jacobian for the
  // same arguments, so their times can be compared.
  n.w.AJAC = random_matrix(n.w.NPJ, 5);
  for (auto _ : st) {
    n.run();
    benchmark::DoNotOptimize(n.RTE.data());
  }
}

// The 1 + NKRX (NOCM + NKVM) factorisations alone (copies of a prepared
// block, no rebuild from the Jacobian).
void BM_SensitivityFactorisationsAlone(benchmark::State& st) {
  SensitivityBlock n(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)),
                     static_cast<int>(st.range(2)), 1);
  n.w.AJAC = random_matrix(n.w.NPJ, 5);
  // With NOKIV = 2 and ntot = 12, for example, count is 1 + 2 * 12 = 25 factorisations per pass.
  const int neq = n.neq, count = 1 + n.NOKIV * n.ntot;
  RArr2 B(neq, neq);
  // B is the square block of the Jacobian that starts after the first ntot columns: with ntot = 6,
  // B(1, 1) is AJAC(1, 7).
  for (int c = 1; c <= neq; ++c)
    for (int r = 1; r <= neq; ++r) B(r, c) = n.w.AJAC(r, n.ntot + c);
  double d = 0.0;
  for (auto _ : st) {
    for (int f = 0; f < count; ++f) {
      // The neq * neq entries are copied packed, matching the leading dimension neq passed below;
      // AJN must hold at least that many.
      std::copy(B.begin(), B.end(), n.w.AJN.begin());
      lu_determinant(n.w.AJN.data(), neq, neq, n.w.VV.data(), n.w.INDX.data(), d);
    }
    benchmark::DoNotOptimize(d);
  }
}

#define SENS_ARGS ->Args({5, 1, 12})->Args({10, 2, 30})->Args({20, 3, 60})
BENCHMARK(BM_RateSensitivities) SENS_ARGS;
BENCHMARK(BM_SensitivityFactorisationsAlone) SENS_ARGS;


// The node chemistry step's own work per node around a batch solve that only
// copies the guesses, against one loop that reads and writes the same node
// entries (totals, previous species, species, phase totals, mineral state).
struct StepNetwork {
  // The streams are declared before m because members are built in declaration order and m's
  // initialiser takes both.
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  StepNetwork(int nocm, int nosp, int nnp) {
    auto& x = m.maxima;
    x.MAXNP = nnp;
    x.MAXEL = 1;
    x.MXMAT = 1;
    x.MXCMP = x.MXNSCM = nocm;
    x.MXKIV = x.MXKIR = x.MXNSKV = 1;
    x.MXSPV = nosp;
    x.MXSPX = x.MXSPM = x.MXSPS = 1;
    x.MXSITE = x.MXZI = 1;
    x.MXNSPR = x.MXNSZ = 4;
    // Derived from MXSPV, so it must follow that assignment, and MXRXN below must follow this one:
    // 15 species give MXEQS = 18 and MXRXN = 1 + 18 = 19.
    x.MXEQS = x.MXSPV + 3;
    x.MXSPC = nosp;
    x.MXSPC2 = nosp + 2;
    x.MXNRU = nosp;
    x.MXCKV = nocm + 1;
    x.MXRXN = x.MXKIR + x.MXEQS;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.gen.NNP = nnp;
    // 2^-53, about 1.1e-16, is half the spacing between 1.0 and the next double.
    m.precision.EPSM = std::ldexp(1.0, -53);
    // Both allocations receive the maxima and the general sizes, so those are filled in first.
    m.state.allocate(m.maxima, m.gen);
    m.addon.allocate(m.maxima, m.gen);
    auto& counts = m.chem_counts;
    counts.NOSP = nosp;
    counts.NOCM = nocm;
    counts.air_species = nosp + 1;
    auto& ch = m.state.chem;
    // Each component i consists of the single species i with coefficient 1, which requires nosp to
    // be at least nocm.
    for (int i = 1; i <= nocm; ++i) {
      ch.ISCMI(i) = i;
      ch.NSPCM(i) = 1;
      ch.MGSCM(1, i) = i;
      ch.SPCCM(1, i) = 1.0;
      ch.INDTC(i) = 1;
    }
    for (int s = 1; s <= nosp; ++s) ch.ISCN(s, 1) = 1;
    for (int np = 1; np <= nnp; ++np) {
      for (int i = 1; i <= nocm; ++i) ch.TW(np, i) = 1.0 + i;
      // The two arrays take their indices in opposite order, node first in CP and species first in
      // CNUTP. Species 3 gets 3.5 at every node.
      for (int s = 1; s <= nosp; ++s) ch.CP(np, s) = ch.CNUTP(s, np) = 0.5 + s;
      m.state.flow.THN(np) = 0.3;
      m.state.flow.FI(np) = 0.4;
    }
    size_node_workspace(m);
    m.chemistry_services.BATCHRXN = [](Model& mm, BatchCall&) {
      auto& h = mm.state.chem;
      for (int i = 1; i <= mm.chem_counts.NOSP; ++i) h.CN(i) = h.CWMOL(i);
    };
  }
};

void BM_NodeStepOwnWork(benchmark::State& st) {
  StepNetwork n(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)),
                static_cast<int>(st.range(2)));
  OcspitCall call;
  call.ITIME = 2;
  call.ITER = 1;
  for (auto _ : st) {
    OCSPIT(n.m, call);
    benchmark::DoNotOptimize(n.m.state.chem.CW.data());
  }
  // Counting nodes as items makes the reported rate nodes per second, directly comparable with the
  // plain loop below.
  st.SetItemsProcessed(st.iterations() * st.range(2));
}

// The same node entries read and written once each in one loop, around the
// same batch solve.
void BM_NodeEntriesTouched(benchmark::State& st) {
  StepNetwork n(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)),
                static_cast<int>(st.range(2)));
  auto& ch = n.m.state.chem;
  const int nocm = n.m.chem_counts.NOCM, nosp = n.m.chem_counts.NOSP,
            nvar = nocm + n.m.chem_counts.NOKIV;
  BatchCall bc;
  for (auto _ : st) {
    for (int np = 1; np <= n.m.gen.NNP; ++np) {
      for (int k = 1; k <= nvar; ++k) {
        ch.TOTAC(k) = ch.TW(np, k);
        n.m.node_chem_work.DTI(k) = ch.DTI(np, k);
      }
      // Reads CNUTP while the results go to CNUT, so each pass starts from the same previous
      // values. The solve then copies CWMOL to CN, and species 3 ends as 3.5 in CW.
      for (int s = 1; s <= nosp; ++s) ch.CWMOL(s) = ch.CPMOL(s) = ch.CNUTP(s, np);
      bc.node = np;
      n.m.chemistry_services.BATCHRXN(n.m, bc);
      for (int s = 1; s <= nosp; ++s) {
        ch.CNUT(s, np) = ch.CN(s);
        ch.CW(np, s) = ch.CN(s);
      }
      for (int i = 1; i <= nocm; ++i) {
        ch.C(np, i) = ch.TOTDC(i);
        ch.S(np, i) = ch.TOTSC(i);
        ch.P(np, i) = ch.TOTPC(i);
      }
      ch.NPRECIN(np) = bc.NPRECI;
    }
    benchmark::DoNotOptimize(ch.CW.data());
  }
  st.SetItemsProcessed(st.iterations() * st.range(2));
}

// The arguments are components, species and nodes. The first two sets differ only in node count,
// the first and third only in chemistry size.
#define STEP_ARGS ->Args({5, 15, 500})->Args({5, 15, 2000})->Args({50, 150, 500})
BENCHMARK(BM_NodeStepOwnWork) STEP_ARGS;
BENCHMARK(BM_NodeEntriesTouched) STEP_ARGS;

}  // namespace

BENCHMARK_MAIN();
