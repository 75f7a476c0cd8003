// Jacobian assembly (derivative kernels included) of generated networks of
// 20, 60 and 140 unknowns in the three formulations, beside Eigen's
// PartialPivLU of the same block (the yardstick: at most 1.5 of it from 60
// unknowns on).  The Newton matrix has the extent of the system.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <memory>
#include <vector>

#include "chemistry/jacobian/jacobian.hpp"
#include "chemistry/reaction_fixture.hpp"
#include "setup/chem_services.hpp"

namespace {

using qwm::testing::ReactionFixture;

// N unknowns: 6/10 components, 1/10 kinetic variables (one elementary
// reaction of a mass-action reactant each), the rest present minerals; N
// mass-action species of two components each.
std::unique_ptr<ReactionFixture> jacobian_network(int N, int form) {
  auto f = std::make_unique<ReactionFixture>();
  const int nc = 6 * N / 10, nk = N / 10, nm = N - nc - nk;
  auto val = [](int k) { return 0.1 + 9.9 * ((k * 53) % 97) / 96.0; };
  std::vector<int> comp, kin, ma, mins;
  for (int k = 0; k < nc; ++k) comp.push_back(f->species(1, val(k)));
  for (int k = 0; k < nk; ++k) kin.push_back(f->species(1, val(k + 5)));
  for (int k = 0; k < N; ++k) ma.push_back(f->species(1, 0.0));
  for (int k = 0; k < nm; ++k) mins.push_back(f->species(4, val(k + 11)));
  auto c = [&](int k) { return comp[static_cast<std::size_t>(k % nc)]; };
  for (int k = 0; k < N; ++k)
    f->mass_action(ma[static_cast<std::size_t>(k)], 0.8, {{c(k), 1.0}, {c(k + 3), 2.0}});
  for (int i = 0; i < nc; ++i) {
    qwm::testing::Terms t{{comp[static_cast<std::size_t>(i)], 1.0}};
    for (int k = 0; k < N; ++k)
      if (k % nc == i || (k + 3) % nc == i) t.push_back({ma[static_cast<std::size_t>(k)], 1.0});
    for (int k = 0; k < nm; ++k)
      if (k % nc == i) t.push_back({mins[static_cast<std::size_t>(k)], 1.0});
    f->component(comp[static_cast<std::size_t>(i)], t);
  }
  for (int k = 0; k < nk; ++k) {
    const int s = kin[static_cast<std::size_t>(k)];
    const int r =
        f->reaction(1, 0.3, 0.1, {{ma[static_cast<std::size_t>(k)], 1.0}, {c(k), 1.0}}, {{s, 1.0}});
    f->kinetic(s, {{s, 1.0}, {c(k + 1), 0.5}}, {{r, 1.0}});
  }
  for (int k = 0; k < nm; ++k)
    f->mineral(mins[static_cast<std::size_t>(k)], 0.2, {{c(k), 1.0}, {c(k + 1), 1.0}});
  f->finish();
  f->m.opt.IALT = 1;
  for (int I = 1; I <= f->m.chem_counts.equilibrium_species; ++I) {
    const auto& s = f->m.state.chem;
    f->CW(s.ISEQVI(I)) = s.EKMQR(I) * f->CW(s.MGSQR(1, I)) * std::pow(f->CW(s.MGSQR(2, I)), 2.0);
  }
  f->logs();
  f->m.chemistry_services.DERDEQ = qwm::DERDEQ;
  f->m.chemistry_services.DERDEQ_LOG = qwm::DERDEQ_LOG;
  f->m.chemistry_services.DERDRXN = qwm::DERDRXN;
  f->m.chemistry_services.DERDRXN_LOG = qwm::DERDRXN_LOG;
  f->m.batch.ISOLVR = form;
  const int n = f->rows(form);
  f->m.state.chem.ZM = qwm::RArr2(n, n);  // the extent of the system
  if (form == 2)
    qwm::RKRXNS_LOG(f->m, f->n);
  else
    qwm::RKRXNS(f->m, f->n);
  return f;
}

void BM_jacobian(benchmark::State& st) {
  const int N = static_cast<int>(st.range(0)), form = static_cast<int>(st.range(1));
  auto f = jacobian_network(N, form);
  for (auto _ : st) {
    if (form == 0)
      qwm::JACOB(f->m, f->n);
    else if (form == 1)
      qwm::JACOB_FUL(f->m, f->n);
    else
      qwm::JACOB_LOG(f->m, f->n);
    benchmark::DoNotOptimize(f->m.state.chem.ZM(1, 1));
  }
  st.counters["N"] = f->rows(form);
}

// The yardstick: LU with partial pivoting of the assembled block.
void BM_lu(benchmark::State& st) {
  const int N = static_cast<int>(st.range(0)), form = static_cast<int>(st.range(1));
  auto f = jacobian_network(N, form);
  qwm::JACOB(f->m, f->n);
  if (form == 1) qwm::JACOB_FUL(f->m, f->n);
  if (form == 2) qwm::JACOB_LOG(f->m, f->n);
  const int n = f->rows(form);
  Eigen::MatrixXd A(n, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) A(i, j) = f->m.state.chem.ZM(i + 1, j + 1);
  for (auto _ : st) {
    Eigen::PartialPivLU<Eigen::MatrixXd> lu(A);
    benchmark::DoNotOptimize(lu.matrixLU().data());
  }
  st.counters["N"] = n;
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int form : {0, 2, 1})
    for (int N : {20, 60, 140}) b->Args({N, form});
}

BENCHMARK(BM_jacobian)->Apply(sizes);
BENCHMARK(BM_lu)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
