// The replacement values of non-positive Newton updates (EMIN_INEX,
// EMIN_EQS, EMIN_KIS) and the kinetic-variable residual (RESIDU_KIS) as the
// solver reaches them inside its Newton iteration: through the chemistry
// service table, one call per iteration of the benchmark, on the small
// networks of their tests.  Counter: allocations per call (0).
#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "chemistry/kinetic_trial.hpp"
#include "chemistry/rate_laws/rate_laws.hpp"
#include "chemistry/reaction_fixture.hpp"
#include "setup/chem_services.hpp"
#include "setup/services.hpp"

namespace {

using namespace qwm;
using qwm::testing::ReactionFixture;

void real_entries(Model& m) {
  SetupServices setup;
  register_reaction_residual_services(m.chemistry_services, setup);
  register_rate_law_services(m.chemistry_services);
}

// Exchange species p of site NaX with component A.
struct Exchange : ReactionFixture {
  int p = 0;
  Exchange() {
    const int NaX = species(601, 2.0);
    const int A = species(1, 3.0);
    p = species(1, 0.4);
    site({NaX});
    component(NaX, {{NaX, 1.0}});
    component(A, {{A, 1.0}});
    exchange(p, 0.25, {{NaX, 1.0}, {A, 2.0}});
    finish();
    real_entries(m);
  }
};

// User mass-action species p of the linear law 3 p - A.
struct UserLaw : ReactionFixture {
  int p = 0;
  UserLaw() {
    const int A = species(1, 2.0);
    p = species(1, 0.8);
    component(A, {{A, 1.0}});
    user(p, -4, {p, A}, 3.0);
    finish();
    real_entries(m);
  }
};

// The kinetic-variable network of the tests; INDTC 0 recomputes the rates
// at each trial value.
struct Kinetic : qwm::testing::KineticTrial {
  explicit Kinetic(int indtc) : KineticTrial(indtc) {
    real_entries(m);
    RKRXNS(m, n);
  }
};

template <class Call>
void count_allocations(benchmark::State& st, Call&& call) {
  call();  // work arrays sized by the first call, as in the solver's first iteration
  const long long before = g_allocations;
  for (auto _ : st) call();
  st.counters["allocations/call"] = benchmark::Counter(static_cast<double>(g_allocations - before) /
                                                       static_cast<double>(st.iterations()));
}

void BM_EMIN_INEX(benchmark::State& st) {
  Exchange f;
  double U = 0.0;
  count_allocations(st, [&] {
    f.m.chemistry_services.EMIN_INEX(f.m, f.n, {1, f.p, 1.5, -0.2, U});
    benchmark::DoNotOptimize(U);
  });
}
BENCHMARK(BM_EMIN_INEX);

void BM_EMIN_EQS(benchmark::State& st) {
  UserLaw f;
  double U = 0.0;
  count_allocations(st, [&] {
    f.m.chemistry_services.EMIN_EQS(f.m, f.n, {1, f.p, 2.0, 0.1, U});
    benchmark::DoNotOptimize(U);
  });
}
BENCHMARK(BM_EMIN_EQS);

void BM_EMIN_KIS(benchmark::State& st) {
  Kinetic f(static_cast<int>(st.range(0)));
  double U = 0.0;
  count_allocations(st, [&] {
    f.m.chemistry_services.EMIN_KIS(f.m, f.n, {1, f.A, -3.0, 0.05, U});
    benchmark::DoNotOptimize(U);
  });
}
BENCHMARK(BM_EMIN_KIS)->ArgName("INDTC")->Arg(0)->Arg(1);

void BM_RESIDU_KIS(benchmark::State& st) {
  Kinetic f(static_cast<int>(st.range(0)));
  RArr1 cw(4), cp(4);
  cw(1) = 0.5;
  cw(2) = 1.0;
  cp(1) = 0.4;
  cp(2) = 0.8;
  double R = 0.0;
  count_allocations(st, [&] {
    f.m.chemistry_services.RESIDU_KIS(f.m, f.n, {1, cw, cp, R});
    benchmark::DoNotOptimize(R);
  });
}
BENCHMARK(BM_RESIDU_KIS)->ArgName("INDTC")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
