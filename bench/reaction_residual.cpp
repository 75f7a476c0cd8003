// Residual vectors of networks of 20, 60 and 120 unknowns in the three
// formulations, each beside a loop making as many std::pow calls on the same
// values (the yardstick: a residual should cost at most 2.5 of it); the
// relation and rate derivatives beside the relation and rate evaluations
// they stand on (at most 1.2 of them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "chemistry/reaction_fixture.hpp"

namespace {

using qwm::testing::ReactionFixture;

// N unknowns: N/2 components, N/10 kinetic variables (one elementary
// reaction each), N/10 exchange species three to a site with an exchanger
// component of their own, the rest present
// minerals; N mass-action species of three components each.
std::unique_ptr<ReactionFixture> network(int N) {
  auto f = std::make_unique<ReactionFixture>();
  // The five groups of unknowns must add up to N, so the minerals take whatever is left. N = 20
  // gives nc = 10, nk = 2, nx = 2, nz = 1 and nm = 5. The N mass-action species created below come
  // on top of that sum.
  const int nc = N / 2, nk = N / 10, nx = N / 10, nz = (nx + 2) / 3, nm = N - nc - nk - nx - nz;
  // Repeatable values from 0.1 to 10, so every run sees the same network. 37 and 101 share no
  // factor, so 101 consecutive k give distinct values: k = 0 gives 0.1 and k = 1 gives 3.763. The
  // offsets 7, 13, 29 and 3 below start each group elsewhere in the sequence.
  auto val = [](int k) { return 0.1 + 9.9 * ((k * 37) % 101) / 100.0; };
  std::vector<int> comp, kin, exch, ma;
  for (int k = 0; k < nc; ++k) comp.push_back(f->species(1, val(k)));
  std::vector<int> E;
  for (int z = 0; z < nz; ++z) E.push_back(f->species(601, 3.0));
  for (int k = 0; k < nk; ++k) kin.push_back(f->species(1, val(k + 7)));
  for (int k = 0; k < nx; ++k) exch.push_back(f->species(601, val(k + 13)));
  for (int k = 0; k < N; ++k) ma.push_back(f->species(1, val(k + 29)));
  std::vector<int> mins;
  for (int k = 0; k < nm; ++k) mins.push_back(f->species(4, val(k + 3)));
  // Wraps around the components, so callers may pass k + 1, k + 2 or k + 3 without a range check:
  // with nc = 10, c(10) is comp[0] again.
  auto c = [&](int k) { return comp[static_cast<std::size_t>(k % nc)]; };
  for (int k = 0; k < N; ++k)
    f->mass_action(ma[static_cast<std::size_t>(k)], 0.5,
                   {{c(k), 1.0}, {c(k + 1), 1.0}, {c(k + 2), -1.0}});
  // A component's terms take the mass-action species whose law holds it with exponent 1, not those
  // that hold it with -1. With nc = 10 and N = 20, component 0 gets species 0, 9, 10 and 19. The
  // two index tests here must stay in step with the c(k) and c(k + 1) of the laws above.
  for (int i = 0; i < nc; ++i) {
    qwm::testing::Terms t{{comp[static_cast<std::size_t>(i)], 1.0}};
    for (int k = 0; k < N; ++k)
      if (k % nc == i || (k + 1) % nc == i) t.push_back({ma[static_cast<std::size_t>(k)], 1.0});
    // A mineral is entered only under the first of the two components in its law, c(k), not under
    // c(k + 1).
    for (int k = 0; k < nm; ++k)
      if (k % nc == i) t.push_back({mins[static_cast<std::size_t>(k)], 1.0});
    f->component(comp[static_cast<std::size_t>(i)], t);
  }
  for (int z = 0; z < nz; ++z) {
    const int e = E[static_cast<std::size_t>(z)];
    qwm::testing::Terms et{{e, 1.0}};
    std::vector<int> site{e};
    // The last site may hold fewer than three species: N = 20 has nx = 2, so its one site takes u
    // = 0 and 1, while N = 60 fills two sites with three each.
    for (int u = 3 * z; u < std::min(nx, 3 * z + 3); ++u) {
      const int x = exch[static_cast<std::size_t>(u)];
      et.push_back({x, 2.0});
      site.push_back(x);
      f->exchange(x, 2.0, {{c(u), 1.0}, {e, 2.0}, {c(u + 1), -2.0}});
    }
    f->component(e, et);
    f->site(site);
  }
  for (int k = 0; k < nk; ++k) {
    const int s = kin[static_cast<std::size_t>(k)];
    // The index returned for the reaction links it to its kinetic variable, which stands on the
    // first side of the reaction and so carries it with -1.
    const int r = f->reaction(1, 0.3, 0.1, {{s, 1.0}, {c(k), 1.0}}, {{c(k + 3), 1.0}});
    f->kinetic(s, {{s, 1.0}, {ma[static_cast<std::size_t>(k)], 1.0}}, {{r, -1.0}});
  }
  for (int k = 0; k < nm; ++k)
    f->mineral(mins[static_cast<std::size_t>(k)], 0.2, {{c(k), 1.0}, {c(k + 1), 2.0}});
  f->finish();
  f->m.opt.IALT = 1;
  return f;
}

// The (value, exponent) pairs of the pow calls a residual makes.
std::vector<std::pair<double, double>> pow_calls(const ReactionFixture& f, bool log) {
  // Walks the species lists of the finished network and copies the numbers out, so the pairs keep
  // the values held at the time of the call.
  const auto& c = f.m.state.chem;
  const auto& counts = f.m.chem_counts;
  std::vector<std::pair<double, double>> v;
  auto ten = [&](int s) { v.push_back({10.0, f.CWLOG(s)}); };
  if (log) {
    for (int i = 1; i <= counts.NOCM; ++i)
      for (int l = 1; l <= c.NSPCM(i); ++l) ten(c.MGSCM(l, i));
    for (int i = 1; i <= counts.NOKIV; ++i)
      for (int l = 1; l <= c.NSPKV(i, 1); ++l) ten(c.MGSKV(l, i));
  }
  for (int u = 1; u <= counts.exchange_species; ++u) {
    const int q = counts.equilibrium_species + u;
    // The site's whole member list is entered again for each exchange species, not once per site:
    // a list of four members shared by three species gives twelve pairs.
    if (log) {
      const int z = f.m.state.chem.IONEX(c.ISEQXI(u));
      for (int j = 1; j <= c.NOMZI(z); ++j) ten(c.MGSZI(j, z));
      ten(c.ISEQXI(u));
    }
    // In the logarithmic form a position costs two calls, one to get the value from its logarithm
    // and one to raise it to its coefficient.
    for (int l = 1; l <= c.NSPQR(q); ++l) {
      if (log) ten(c.MGSQR(l, q));
      v.push_back({f.CW(c.MGSQR(l, q)), c.STCQR(l, q)});
    }
  }
  for (int i = 1; i <= counts.NOKIR; ++i) {
    for (int l = 1; l <= c.NSPRT(i); ++l) {
      if (log) ten(c.MGSRT(l, i));
      v.push_back({f.CW(c.MGSRT(l, i)), c.STCRT(l, i)});
    }
    for (int l = 1; l <= c.NSPPD(i); ++l) {
      if (log) ten(c.MGSPD(l, i));
      v.push_back({f.CW(c.MGSPD(l, i)), c.STCPD(l, i)});
    }
  }
  if (!log)
    for (int mi = 1; mi <= counts.mineral_species; ++mi) {
      // Relations are numbered with the equilibrium species first, then the exchange species, then
      // the minerals; BM_relations counts on the same order.
      const int q = counts.equilibrium_species + counts.exchange_species + mi;
      for (int l = 1; l <= c.NSPQR(q); ++l) v.push_back({f.CW(c.MGSQR(l, q)), c.STCQR(l, q)});
    }
  return v;
}

void BM_residual(benchmark::State& st) {
  const int N = static_cast<int>(st.range(0)), form = static_cast<int>(st.range(1));
  // The network is built before the timed loop and the pairs are counted after it, so neither
  // enters the measured time.
  auto f = network(N);
  f->m.batch.ISOLVR = form;
  for (auto _ : st) {
    if (form == 0)
      qwm::RESIDU(f->m, f->n);
    else if (form == 1)
      qwm::RESIDU_FUL(f->m, f->n);
    else
      qwm::RESIDU_LOG(f->m, f->n);
    benchmark::DoNotOptimize(f->m.state.chem.RE.data());
  }
  st.counters["pow_calls"] = static_cast<double>(pow_calls(*f, form == 2).size());
}

void BM_pow_yardstick(benchmark::State& st) {
  const int N = static_cast<int>(st.range(0)), form = static_cast<int>(st.range(1));
  auto f = network(N);
  auto v = pow_calls(*f, form == 2);
  if (form == 1)  // the full formulation's mass-action rows
    for (int I = 1; I <= f->m.chem_counts.equilibrium_species; ++I)
      for (int l = 1; l <= f->m.state.chem.NSPQR(I); ++l)
        v.push_back({f->CW(f->m.state.chem.MGSQR(l, I)), f->m.state.chem.STCQR(l, I)});
  for (auto _ : st) {
    double s = 0.0;
    for (const auto& [x, y] : v) {
      // The list is the same in every pass. Hiding the base from the compiler keeps it from
      // working out a power once and reusing it, which would make the yardstick too cheap.
      double xx = x;
      benchmark::DoNotOptimize(xx);
      s += std::pow(xx, y);
    }
    benchmark::DoNotOptimize(s);
  }
  st.counters["pow_calls"] = static_cast<double>(v.size());
}

// Relation derivatives beside the relation evaluations they stand on: the
// law product of each analytic column, the exchange residual once per
// position and once unperturbed.
void BM_DERDEQ(benchmark::State& st) {
  auto f = network(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    qwm::DERDEQ(f->m, f->n);
    benchmark::DoNotOptimize(f->m.state.chem.DEQS.data());
  }
}
void BM_relations(benchmark::State& st) {
  auto f = network(static_cast<int>(st.range(0)));
  const auto& c = f->m.state.chem;
  const int NV = f->m.chem_counts.equilibrium_species, NX = f->m.chem_counts.exchange_species;
  for (auto _ : st) {
    double s = 0.0;
    // The products are summed into s, which is handed to DoNotOptimize below, so that the
    // evaluations are not dropped as unused.
    for (int r = 1; r <= NV; ++r)
      s += qwm::reaction::law_product(f->m, f->ISCN, r, c.EKMQR(r),
                                      qwm::reaction::PlainValues{f->CW});
    for (int u = 1; u <= NX; ++u) {
      const int p = c.ISEQXI(u);
      // The empty callback visits nothing; only the returned number of positions is wanted. With n
      // = 3 the loop below makes four evaluations, k = 0 being the unperturbed one.
      const int n = qwm::reaction::relation_positions(f->m, f->n, NV + u, p, [](int, int) {});
      for (int k = 0; k <= n; ++k) s += qwm::RIES(f->m, f->n, u, p);
    }
    for (int mi = 1; mi <= f->m.chem_counts.mineral_species; ++mi)
      s += qwm::reaction::law_product(f->m, f->ISCN, NV + NX + mi, 1.0,
                                      qwm::reaction::PlainValues{f->CW});
    benchmark::DoNotOptimize(s);
  }
}

// Rate derivatives beside the rate evaluation.
void BM_DERDRXN(benchmark::State& st) {
  auto f = network(static_cast<int>(st.range(0)));
  // One rate evaluation ahead of the loop fills the rates without adding its cost to the timing of
  // the derivatives.
  qwm::RKRXNS(f->m, f->n);
  for (auto _ : st) {
    qwm::DERDRXN(f->m, f->n);
    benchmark::DoNotOptimize(f->m.state.chem.DRXN.data());
  }
}
void BM_rates(benchmark::State& st) {
  auto f = network(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    qwm::RKRXNS(f->m, f->n);
    benchmark::DoNotOptimize(f->m.state.chem.RRATE.data());
  }
}

void sizes_forms(benchmark::internal::Benchmark* b) {
  // Nine runs, with N as range(0) and the form as range(1). The residual and its yardstick share
  // this list, so each residual time has a counterpart of the same size and form to be divided by.
  for (int n : {20, 60, 120})
    for (int form : {0, 1, 2}) b->Args({n, form});
}

}  // namespace

BENCHMARK(BM_residual)->Apply(sizes_forms);
BENCHMARK(BM_pow_yardstick)->Apply(sizes_forms);
// The derivative and evaluation benchmarks take only N, at the same three sizes, so their times
// can be compared pair by pair.
BENCHMARK(BM_DERDEQ)->Arg(20)->Arg(60)->Arg(120);
BENCHMARK(BM_relations)->Arg(20)->Arg(60)->Arg(120);
BENCHMARK(BM_DERDRXN)->Arg(20)->Arg(60)->Arg(120);
BENCHMARK(BM_rates)->Arg(20)->Arg(60)->Arg(120);
BENCHMARK_MAIN();
