// The chemistry boundary and source values of one time step (every kind
// evaluated at the step's time and totalled, the equilibrium-row totals of
// sources and wells, the Dirichlet totals written into the nodes), against
// the totals calls alone over the same entries in the same run.  Ten
// species (all listed for every kind, three profiles of four points each),
// five components of three species, two kinetic variables, two
// equilibrium rows; 10^3 to 10^5 entries of each of the six kinds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>

#include <time.h>

#include "allocation_count.hpp"
#include "chemistry/totals/totals.hpp"
#include "executive/executive.hpp"
#include "setup/condition_counts.hpp"

namespace {

using namespace qwm;

// Reads the CPU time of the calling thread, so waits and time given to other processes do not
// enter the ratios. Work done on other threads does not enter either, so a step that spread its
// entries over threads would look faster than it is.
struct thread_clock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<thread_clock>;
  static time_point now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // The seconds are widened to the 64-bit count before the multiplication: 2 s and 5 ns give
    // 2000000005.
    return time_point(duration(static_cast<rep>(ts.tv_sec) * 1000000000 + ts.tv_nsec));
  }
};

constexpr int kSpecies = 10, kComponents = 5, kKinetic = 2, kRows = 2;
constexpr int kProfiles = 3, kPoints = 4;

// A model filled by hand, without reading any deck. The streams are declared before the model
// because it is constructed from them, and members are initialised in declaration order.
struct Run {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};

  // The maxima must all be set before the allocate calls, which take their sizes from them; counts
  // and array values can only follow. Nodes and the entries of each kind share the one number, so
  // an entry index is also a valid node number.
  explicit Run(int entries) {
    auto& mx = m.maxima;
    mx.MAXNP = entries;
    mx.MAXEL = 1;
    mx.MXJBD = mx.MXKBD = mx.MXBW = mx.MXBNP = mx.MXBES = 1;
    mx.MXMAT = 1;
    mx.MXPRP = 10;
    mx.MXPRPF = mx.MXPRPT = 1;
    mx.MXCMP = kComponents;
    mx.MXKIV = kKinetic;
    // What the components and kinetic variables leave of the species: 10 - 5 - 2 = 3.
    mx.MXSPV = kSpecies - kComponents - kKinetic;
    mx.MXSPC = kSpecies;
    mx.MXSPC2 = kSpecies + 2;
    mx.MXCKV = kComponents + kKinetic;
    mx.MXEQS = kRows;
    mx.MXNSCM = mx.MXNSKV = 3;
    mx.MXSEL = mx.MXWNP = mx.MXDNPC = mx.MXVESC = mx.MXCESC = mx.MXNESC = entries;
    for (int* p : {&mx.MXSPRC, &mx.MXWPRC, &mx.MXDPRC, &mx.MXVPRC, &mx.MXCPRC, &mx.MXNPRC})
      *p = kProfiles;
    for (int* p : {&mx.MXSDPC, &mx.MXWDPC, &mx.MXDDPC, &mx.MXVDPC, &mx.MXCDPC, &mx.MXNDPC})
      *p = kPoints;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.state.allocate(mx, m.gen);
    m.addon.allocate(mx, m.gen);
    m.addon.eqx.allocate(kRows, 1, 1, 1, 3, 3);
    m.precision.EPSM = 1.0 / 9007199254740992.0;
    m.gen.NNP = entries;
    m.chem_counts.NOSP = m.gen.NOSP = kSpecies;
    m.chem_counts.NOCM = m.gen.NOCM = kComponents;
    m.chem_counts.NOKIV = m.gen.NOKIV = kKinetic;
    m.chem_counts.NOEQR = kRows;

    auto& c = m.state.chem;
    // Species 1..9 aqueous, 10 a gas; each variable three species with
    // coefficients 1, 2, 0.5.
    for (int s = 1; s <= kSpecies; ++s) c.ISCN(s, 1) = s == kSpecies ? 3 : 1;
    // Gives variable v three species, 3 apart modulo 10 and therefore distinct. With first = 0 and
    // v = 1 they are 5, 8 and 1, with coefficients 1, 2 and 0.5. A null count means the caller
    // sets the number of species itself.
    auto lists = [](IArr1* count, IArr2& MG, RArr2& SPC, int n, int first) {
      for (int v = 1; v <= n; ++v) {
        if (count) (*count)(v) = 3;
        for (int j = 1; j <= 3; ++j) {
          MG(j, v) = (first + v + 3 * j) % kSpecies + 1;
          SPC(j, v) = j == 1 ? 1.0 : j == 2 ? 2.0 : 0.5;
        }
      }
    };
    lists(&c.NSPCM, c.MGSCM, c.SPCCM, kComponents, 0);
    // The count array of the kinetic variables has two indices and does not fit the helper's
    // one-index pointer, so it is filled here and null is passed below.
    for (int k = 1; k <= kKinetic; ++k) c.NSPKV(k, 1) = 3;
    lists(nullptr, c.MGSKV, c.SPCKV, kKinetic, 2);
    lists(&m.addon.eqx.NSPEV, m.addon.eqx.MGSEV, m.addon.eqx.SPCEV, kRows, 4);
    for (int k = 1; k <= kComponents + kKinetic; ++k) c.INDTC(k) = 1;

    auto& bc_counts = m.chem_condition_counts;
    bc_counts.NSELC = bc_counts.NWNPC = bc_counts.NDNPC = bc_counts.NVESC = bc_counts.NCESC =
        bc_counts.NNESC = entries;
    bc_counts.NSPRC = bc_counts.NWPRC = bc_counts.NDPRC = bc_counts.NVPRC = bc_counts.NCPRC =
        bc_counts.NNPRC = kProfiles;
    bc_counts.NSDPC = bc_counts.NWDPC = bc_counts.NDDPC = bc_counts.NVDPC = bc_counts.NCDPC =
        bc_counts.NNDPC = kPoints;
    // Fills one kind: profile times 0, 10, 20, 30 and values that differ by chemical, profile and
    // point. Entry types run through 1 .. kProfiles, so neighbouring entries use different
    // profiles: for chemical 1, entries 1, 2, 3 get types 3, 1, 2.
    auto kind = [&](RArr3& T, RArr3& V, IArr2& types, IArr1* listed, int chemicals) {
      for (int I = 1; I <= chemicals; ++I) {
        // Sources and wells carry two chemicals beyond the species; these get profiles and types
        // but no place in the species list.
        if (listed && I <= kSpecies) (*listed)(I) = 1;
        for (int p = 1; p <= kProfiles; ++p)
          for (int k = 1; k <= kPoints; ++k) {
            T(k, p, I) = 10.0 * (k - 1);
            V(k, p, I) = 1.0E-3 * (I + p + k);
          }
        for (int e = 1; e <= entries; ++e) types(e, I) = 1 + (e + I) % kProfiles;
      }
    };
    kind(c.TSOSF, c.SOSF, c.ISTYP, &c.IWKS, kSpecies + 2);
    kind(c.TWSSF, c.WSSF, c.IWTYP, &c.IWKW, kSpecies + 2);
    kind(c.TCDBF, c.CDBF, c.IDTYP, &c.IWKD, kSpecies);
    kind(c.TCVBF, c.CVBF, c.IVTYP, &c.IWKV, kSpecies);
    kind(c.TCCBF, c.CCBF, c.ICTYP, &c.IWKC, kSpecies);
    kind(c.TCNBF, c.CNBF, c.INTYP, &c.IWKN, kSpecies);
    // Dirichlet entry e sits on node e, so no two entries write the same node.
    for (int e = 1; e <= entries; ++e) {
      c.NPDB(e) = e;
      m.state.flow.THNR(e) = 0.3;
      m.state.flow.FI(e) = 0.4;
    }

    // The built totals routines.
    auto& s = m.chemistry_services;
    s.TOTAL_SS = [](Model& mm, int e, const RArr2& CP, const IArr2& ID, RArr2& C) {
      TOTAL_SS(mm, e, CP, ID, C);
    };
    s.TOTALEV_SS = [](Model& mm, int e, const RArr2& CP, const IArr2& ID, RArr2& C) {
      TOTALEV_SS(mm, e, CP, ID, C);
    };
    s.TOTAL_VB = [](Model& mm, int e, const RArr2& CP, const IArr2& ID, RArr2& C) {
      TOTAL_VB(mm, e, CP, ID, C);
    };
    s.TOTAL_CNB = [](Model& mm, int e, const RArr2& CP, const IArr2& ID, RArr2& C) {
      TOTAL_CNB(mm, e, CP, ID, C);
    };
    s.TOTAL_DB = [](Model& mm, int e) {
      auto& h = mm.state.chem;
      TOTAL_DB(mm, e, h.CDB, h.IDTYP, mm.state.flow.THNR, mm.state.flow.FI, h.TD, h.CDBD);
    };
  }

  // Time 15 falls between the second and third profile points (10 and 20), not on a tabulated
  // time.
  void step() { CHEM_VALUES(m, ChemValues::step, 15.0); }

  // The totals calls of a step alone, in the same order, on the values the
  // step left.
  void totals_alone() {
    // Needs an earlier step(), which leaves the evaluated values read here. The calls go through
    // the same service members that the constructor installs, so the cost of the indirect call is
    // part of the reference.
    auto& c = m.state.chem;
    auto& s = m.chemistry_services;
    const auto& bc_counts = m.chem_condition_counts;
    for (int e = 1; e <= bc_counts.NSELC; ++e) {
      s.TOTAL_SS(m, e, c.SOS, c.ISTYP, c.SCOLD);
      s.TOTALEV_SS(m, e, c.SOS, c.ISTYP, c.SCOLDR);
    }
    for (int e = 1; e <= bc_counts.NWNPC; ++e) {
      s.TOTAL_SS(m, e, c.WSS, c.IWTYP, c.WCOLD);
      s.TOTALEV_SS(m, e, c.WSS, c.IWTYP, c.WCOLDR);
    }
    for (int e = 1; e <= bc_counts.NVESC; ++e) s.TOTAL_VB(m, e, c.CVB, c.IVTYP, c.CVBV);
    for (int e = 1; e <= bc_counts.NCESC; ++e) s.TOTAL_CNB(m, e, c.CCB, c.ICTYP, c.CCBD);
    for (int e = 1; e <= bc_counts.NNESC; ++e) s.TOTAL_CNB(m, e, c.CNB, c.INTYP, c.CNBN);
    for (int e = 1; e <= bc_counts.NDNPC; ++e) s.TOTAL_DB(m, e);
    benchmark::ClobberMemory();
  }
};

// Keeps one model and rebuilds it only when the size changes, since the library may enter a
// benchmark several times for one size. The old model is released first, so two large ones never
// coexist; references to it end there.
std::unique_ptr<Run>& run_of(int entries) {
  static std::unique_ptr<Run> r;
  static int have = 0;
  if (have != entries) {
    r.reset();
    r = std::make_unique<Run>(entries);
    have = entries;
  }
  return r;
}

// The minimum is taken because disturbances only add time.
template <class F>
double fastest(F&& f, int n) {
  double best = 1.0E99;
  for (int i = 0; i < n; ++i) {
    const auto t0 = thread_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(thread_clock::now() - t0).count());
  }
  return best;
}

void BM_ChemValuesStep(benchmark::State& state) {
  auto& r = *run_of(static_cast<int>(state.range(0)));
  // A first step outside the count keeps one-time allocations out of the counter, which is the
  // total over all iterations and not a figure per step.
  r.step();
  const long long before = g_allocations;
  double best = 1.0E99;
  for (auto _ : state) {
    const auto t0 = thread_clock::now();
    r.step();
    best = std::min(best, std::chrono::duration<double>(thread_clock::now() - t0).count());
  }
  state.counters["allocations"] = static_cast<double>(g_allocations - before);
  const double alone = fastest([&] { r.totals_alone(); }, 9);
  state.counters["step_over_totals_alone"] = best / alone;
  // Six kinds share the time: 6 ms at 1000 entries is 1000 ns per entry.
  state.counters["ns_per_entry"] = best / (6.0 * static_cast<double>(state.range(0))) * 1e9;
}

void BM_TotalsAlone(benchmark::State& state) {
  auto& r = *run_of(static_cast<int>(state.range(0)));
  // Fills the values that the totals read; without it a freshly built model would have none
  // evaluated.
  r.step();
  for (auto _ : state) r.totals_alone();
  state.SetItemsProcessed(state.iterations() * 6 * state.range(0));
}

}  // namespace

// Sizes 1000, 10000 and 100000.
BENCHMARK(BM_ChemValuesStep)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TotalsAlone)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
