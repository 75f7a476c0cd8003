// One node's Newton solve on generated networks of (components, complexed
// species) = (5, 15), (20, 100), (50, 150), beside a minimal dense Newton on
// the same unknowns with Eigen's full-pivot LU (analytic Jacobian, the same
// repair of non-positive values and the same halfway rule, the same
// convergence test).
//
// BM_Solver drives the plain formulation with the residual/Jacobian contract
// of the tests.  BM_Batch times the batch driver, BATCHRXN, with the real
// residual and Jacobian over 10^3, 10^4 and 10^5 nodes (each node's state
// copied in and its species copied out, as the node step does), to show the
// time per node flat in the node count and its ratio to the reference.
//
// A generated network: every complexed species follows a law of one to three
// components with exponents 1 or 2; totals come from a known solution with
// components between 1e-4 and 1e-2, and the solve starts within a decade of
// it.  Counters: iterations of each method, the largest relative error
// against the known solution, and the shares of the solver's time spent in
// the residual, the Jacobian, the linear solve and the rest (update, test,
// activity and constant updates).
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

#include "allocation_count.hpp"

// The contract node of the solver's tests (one translation unit here).
#include "chemistry/solver/contract.cpp"
#include "chemistry/batch/batch.hpp"
#include "chemistry/decomposition/decomposition.hpp"
#include "chemistry/jacobian/jacobian.hpp"
#include "chemistry/residuals/residuals.hpp"

namespace {

using namespace qwm;
using qwm::testing::ContractLaw;
using qwm::testing::ContractNetwork;
using qwm::testing::ContractNode;

struct Generated {
  ContractNetwork net;
  std::vector<double> truth, start, totals;
};

Generated generate(int nc, int nx) {
  Generated g;
  std::mt19937 rng(4242 + nc * 1000 + nx);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < nc + nx; ++i) g.net.species.push_back({1, 0.0});
  std::vector<double> c(static_cast<std::size_t>(nc + nx + 1), 0.0);
  for (int k = 1; k <= nc; ++k) {
    g.net.components.push_back(k);
    c[static_cast<std::size_t>(k)] = std::pow(10.0, -4.0 + 2.0 * u(rng));
  }
  g.net.totals.assign(static_cast<std::size_t>(nc), {});
  for (int k = 1; k <= nc; ++k) g.net.totals[static_cast<std::size_t>(k - 1)].push_back({k, 1.0});
  for (int x = 1; x <= nx; ++x) {
    ContractLaw l;
    l.species = nc + x;
    l.log10K = -1.0 + 3.0 * u(rng);
    const int n = 1 + x % 3;
    double value = std::pow(10.0, l.log10K);
    for (int j = 0; j < n; ++j) {
      int s = 1 + static_cast<int>(u(rng) * nc) % nc;
      for (const auto& t : l.terms)
        if (t.first == s) s = s % nc + 1;
      bool dup = false;
      for (const auto& t : l.terms) dup = dup || t.first == s;
      if (dup) continue;
      const double a = 1.0 + static_cast<double>((x + j) % 2);
      l.terms.push_back({s, a});
      value *= std::pow(c[static_cast<std::size_t>(s)], a);
      g.net.totals[static_cast<std::size_t>(s - 1)].push_back({nc + x, a});
    }
    c[static_cast<std::size_t>(nc + x)] = value;
    g.net.complexes.push_back(l);
  }
  g.totals.assign(static_cast<std::size_t>(nc), 0.0);
  for (int k = 1; k <= nc; ++k)
    for (auto [s, a] : g.net.totals[static_cast<std::size_t>(k - 1)])
      g.totals[static_cast<std::size_t>(k - 1)] += a * c[static_cast<std::size_t>(s)];
  g.truth = c;
  for (int k = 1; k <= nc; ++k)
    g.start.push_back(c[static_cast<std::size_t>(k)] * std::pow(10.0, -1.0 + 2.0 * u(rng)));
  return g;
}

// The minimal dense Newton of the reference, lean: the network flattened
// once (constants 10^log K formed once, the terms of every law in one
// list), every work array sized once (Eigen matrices with a fixed upper
// bound live on the stack), nothing allocated per node or iteration.  A
// power is taken as the solver takes it: exponent 1 as the value itself,
// any other through pow.
constexpr int kMaxComponents = 64;
using RefMatrix =
    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, kMaxComponents, kMaxComponents>;
using RefVector = Eigen::Matrix<double, Eigen::Dynamic, 1, 0, kMaxComponents, 1>;

struct Reference {
  int nc = 0;
  std::vector<double> K;     // constant of each law
  std::vector<int> first;    // law q's terms are first[q] .. first[q + 1] - 1
  std::vector<int> species;  // 0-based component of each term
  std::vector<double> exponent;
  std::vector<double> totals;
  std::vector<char> single;  // component total of one species (no halfway rule)
  std::vector<double> x;     // work: each law's value
  RefMatrix J;
  RefVector F, d;
  Eigen::FullPivLU<RefMatrix> lu;

  explicit Reference(const Generated& g)
      : nc(static_cast<int>(g.net.components.size())), totals(g.totals), J(nc, nc), F(nc), d(nc),
        lu(nc, nc) {
    first.push_back(0);
    for (const auto& l : g.net.complexes) {
      K.push_back(std::pow(10.0, l.log10K));
      for (auto [sp, a] : l.terms) {
        species.push_back(sp - 1);
        exponent.push_back(a);
      }
      first.push_back(static_cast<int>(species.size()));
    }
    for (const auto& t : g.net.totals) single.push_back(t.size() == 1);
    x.resize(K.size());
  }

  int solve(double* c, int nitr, double eps) {
    const int nq = static_cast<int>(K.size());
    for (int it = 1; it <= nitr; ++it) {
      for (int q = 0; q < nq; ++q) {
        double p = K[q];
        for (int e = first[q]; e < first[q + 1]; ++e) {
          const double v = c[species[e]];
          p *= exponent[e] == 1.0 ? v : std::pow(v, exponent[e]);
        }
        x[q] = p;
      }
      J.setZero();
      for (int k = 0; k < nc; ++k) {
        F(k) = totals[k] - c[k];
        J(k, k) -= 1.0;
      }
      for (int q = 0; q < nq; ++q)
        for (int e = first[q]; e < first[q + 1]; ++e) {
          const int s = species[e];
          const double a = exponent[e];
          F(s) -= a * x[q];
          for (int f = first[q]; f < first[q + 1]; ++f)
            J(s, species[f]) -= a * exponent[f] * x[q] / c[species[f]];
        }
      lu.compute(J);
      d = lu.solve(F);
      bool converged = true;
      for (int k = 0; k < nc; ++k) {
        const double cw = c[k];
        double cn = cw - d(k);
        if (cn <= 0.0) cn = 0.1 * cw;
        const double T = totals[k];
        if (cn >= T && !single[k]) cn = T - (T - cw) * 0.5;
        if (std::fabs(cn - cw) > eps * std::fabs(cw)) converged = false;
        c[k] = cn;
      }
      if (converged) return it;
    }
    return -nitr;
  }
};

const int kSizes[][2] = {{5, 15}, {20, 100}, {50, 150}};

// Largest relative error of the species values against the known solution
// (species 1..nc are the components, nc+1.. the complexed species).
template <class Value>
double largest_error(const Generated& g, Value value) {
  double e = 0.0;
  for (std::size_t sp = 1; sp < g.truth.size(); ++sp)
    e = std::max(e, std::fabs(value(static_cast<int>(sp)) - g.truth[sp]) / g.truth[sp]);
  return e;
}

void BM_Reference(benchmark::State& state) {
  const Generated g = generate(kSizes[state.range(0)][0], kSizes[state.range(0)][1]);
  int iters = 0;
  Reference ref(g);
  std::vector<double> c = g.start;
  for (auto _ : state) {
    std::copy(g.start.begin(), g.start.end(), c.begin());
    iters = ref.solve(c.data(), 50, 1.0E-10);
    benchmark::DoNotOptimize(c.data());
  }
  state.counters["iterations"] = iters;
  state.SetLabel(std::to_string(kSizes[state.range(0)][0]) + " x " +
                 std::to_string(kSizes[state.range(0)][1]));
}

void BM_Solver(benchmark::State& state) {
  const Generated g = generate(kSizes[state.range(0)][0], kSizes[state.range(0)][1]);
  const int nc = static_cast<int>(g.net.components.size());
  ContractNode n(g.net);
  n.m.reaction_numerics.NITERC = 50;
  // time the residual and the Jacobian apart
  using clock = std::chrono::steady_clock;
  double t_res = 0.0, t_jac = 0.0;
  n.m.chemistry_services.RESIDU = [&](Model&, ReactionNode&) {
    const auto t0 = clock::now();
    n.residual(0);
    t_res += std::chrono::duration<double>(clock::now() - t0).count();
  };
  n.m.chemistry_services.JACOB = [&](Model&, SpeciationCall&, double) {
    const auto t0 = clock::now();
    n.jacobian(0);
    t_jac += std::chrono::duration<double>(clock::now() - t0).count();
  };
  for (int k = 1; k <= nc; ++k) {
    n.TOTAC(k) = g.totals[static_cast<std::size_t>(k - 1)];
    (*n.c.TMIN)(k) = 0.0;
  }
  std::vector<std::pair<int, double>> start;
  for (int k = 1; k <= nc; ++k) start.push_back({k, g.start[static_cast<std::size_t>(k - 1)]});
  double total = 0.0;
  const int lter0 = n.evaluations;
  int calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    n.start(start);
    state.ResumeTiming();
    const auto t0 = clock::now();
    n.m.chemistry_services.KINEQL(n.m, n.c);
    total += std::chrono::duration<double>(clock::now() - t0).count();
    ++calls;
  }
  // the linear solve alone, on the Jacobian at the solution
  RArr1 R(nc);
  RArr2 A(nc, nc);
  IArr1 P(nc);
  n.jacobian(0);
  const auto t0 = clock::now();
  for (int r = 0; r < 20; ++r) {
    for (int j = 1; j <= nc; ++j) {
      R(j) = 1.0;
      for (int i = 1; i <= nc; ++i) A(i, j) = (*n.c.ZM)(i, j);
    }
    int ier = 0;
    DGELG(R, A, P, nc, nc, 1.0E-16, ier);
  }
  const double t_solve1 = std::chrono::duration<double>(clock::now() - t0).count() / 20.0;
  const double iters = static_cast<double>(n.evaluations - lter0) / std::max(calls, 1);
  const double t_solve = t_solve1 * iters * calls;
  state.counters["iterations"] = iters;
  state.counters["share_residual"] = t_res / total;
  state.counters["share_jacobian"] = t_jac / total;
  state.counters["share_solve"] = t_solve / total;
  state.counters["share_rest"] = 1.0 - (t_res + t_jac + t_solve) / total;
  state.counters["error"] = largest_error(g, [&](int sp) { return n.CN(sp); });
  state.SetLabel(std::to_string(nc) + " x " + std::to_string(g.net.complexes.size()));
}


// CPU time of this process, in seconds.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The batch driver with the real residual and Jacobian on `nodes` nodes of
// one generated network: each node starts from its own guesses (within a
// decade of the solution) and hands its species back.
//
// One benchmark iteration runs, after an untimed warm-up of both methods,
// kRepetitions rounds; each round times in CPU time (the machine is shared:
// wall time counts other jobs) a sweep of the driver over every node, then
// the driver and the reference one after the other on the same sample of
// nodes (the first 1000).  Reported: the per-node CPU times of the sweeps
// (median and minimum over the rounds: flat from 10^3 to 10^5 nodes), the
// ratio driver/reference of the medians and of the minima of the paired
// sample runs, the iterations of each method per node, and the shares of
// the driver's time in the sweeps (residual, Jacobian, linear solve, the
// rest: update, tests, activities and constants, copies), by the steady
// clock: on a loaded machine they are rough (perf gives firmer ones).
void BM_Batch(benchmark::State& state) {
  constexpr int kRepetitions = 5;
  const Generated g = generate(kSizes[state.range(0)][0], kSizes[state.range(0)][1]);
  const int nodes = static_cast<int>(state.range(1));
  const int nc = static_cast<int>(g.net.components.size());
  const int nx = static_cast<int>(g.net.complexes.size());
  const int nosp = nc + nx;
  ArrayMaxima mx;
  mx.MAXNP = nodes;
  mx.MAXEL = 1;
  mx.MXMAT = 2;
  mx.MXCMP = nc;
  mx.MXSPV = nx;
  mx.MXSPM = 1;
  mx.MXNSPR = 3;
  int longest = 1;
  for (const auto& t : g.net.totals) longest = std::max(longest, static_cast<int>(t.size()));
  mx.MXNSCM = longest;
  ContractNode n(g.net, mx);
  register_reaction_residual_services(n.m.chemistry_services, n.m.setup_services);
  register_jacobian_services(n.m.chemistry_services);
  n.m.chem_counts.air_species = nosp + 1;
  n.m.reaction_numerics.NITERC = 50;
  n.m.opt.KSS = 1;
  n.m.opt.DELT = 1.0;
  auto& s = n.m.state.chem;
  for (int j = 1; j <= 5; ++j)
    for (int i = 1; i <= nosp; ++i) s.ISCN(i, j) = s.ISCNW(i, j);
  PREPOS_07_SP(n.m);
  for (int k = 1; k <= nc; ++k) n.TOTAC(k) = g.totals[static_cast<std::size_t>(k - 1)];

  // shares: the real entries, timed while `timing` is on by the steady
  // clock (a CPU-time clock costs a system call per reading, more than a
  // small network's residual)
  using clock = std::chrono::steady_clock;
  bool timing = false;
  double t_res = 0.0, t_jac = 0.0;
  long jacobians = 0;
  auto timed_residual = [&](auto real) {
    return [&, real](Model& m, ReactionNode& r) {
      if (!timing) return real(m, r);
      const auto t0 = clock::now();
      real(m, r);
      t_res += std::chrono::duration<double>(clock::now() - t0).count();
    };
  };
  auto timed_jacobian = [&](auto real) {
    return [&, real](Model& m, SpeciationCall& c, double x) {
      if (!timing) return real(m, c, x);
      const auto t0 = clock::now();
      real(m, c, x);
      t_jac += std::chrono::duration<double>(clock::now() - t0).count();
      ++jacobians;
    };
  };
  n.m.chemistry_services.RESIDU = timed_residual(n.m.chemistry_services.RESIDU);
  n.m.chemistry_services.RESIDU_FUL = timed_residual(n.m.chemistry_services.RESIDU_FUL);
  n.m.chemistry_services.JACOB = timed_jacobian(n.m.chemistry_services.JACOB);
  n.m.chemistry_services.JACOB_FUL = timed_jacobian(n.m.chemistry_services.JACOB_FUL);

  // per-node guesses (components) and results (every species)
  std::mt19937 rng(7 + nodes);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> guess(static_cast<std::size_t>(nodes) * static_cast<std::size_t>(nc));
  for (int p = 0; p < nodes; ++p)
    for (int k = 0; k < nc; ++k)
      guess[static_cast<std::size_t>(p) * static_cast<std::size_t>(nc) +
            static_cast<std::size_t>(k)] =
          g.truth[static_cast<std::size_t>(k + 1)] * std::pow(10.0, u(rng));
  std::vector<double> result(static_cast<std::size_t>(nodes) * static_cast<std::size_t>(nosp));

  BatchCall call;
  call.ITIME = 1;
  call.time = 1.0;
  call.MAXNP = nodes;
  auto sweep = [&](int count) {
    for (int p = 1; p <= count; ++p) {
      const double* x = &guess[static_cast<std::size_t>(p - 1) * static_cast<std::size_t>(nc)];
      for (int sp = 1; sp <= nosp; ++sp) n.CW(sp) = sp <= nc ? x[sp - 1] : 0.0;
      call.node = p;
      call.NPRECI = 0;
      n.m.chemistry_services.BATCHRXN(n.m, call);
      double* y = &result[static_cast<std::size_t>(p - 1) * static_cast<std::size_t>(nosp)];
      for (int sp = 1; sp <= nosp; ++sp) y[sp - 1] = n.CN(sp);
    }
  };
  const int sample = std::min(nodes, 1000);
  Reference ref(g);
  std::vector<double> ref_c(static_cast<std::size_t>(nc));
  auto reference_sweep = [&]() {
    int iters = 0;
    for (int p = 0; p < sample; ++p) {
      std::copy(guess.begin() + static_cast<std::ptrdiff_t>(p) * nc,
                guess.begin() + static_cast<std::ptrdiff_t>(p + 1) * nc, ref_c.begin());
      iters += ref.solve(ref_c.data(), 50, 1.0E-10);
      benchmark::DoNotOptimize(ref_c.data());
    }
    return iters;
  };
  sweep(sample);  // warm-up
  reference_sweep();

  std::vector<double> per_node, batch_sample, ref_sample;
  double swept = 0.0;  // steady-clock time of the timed sweeps
  long solves = 0;
  int ref_iters = 0;
  long long ref_allocs = 0;
  for (auto _ : state) {
    for (int rep = 0; rep < kRepetitions; ++rep) {
      timing = true;
      const auto w0 = clock::now();
      double c0 = cpu_seconds();
      sweep(nodes);
      per_node.push_back((cpu_seconds() - c0) / nodes);
      swept += std::chrono::duration<double>(clock::now() - w0).count();
      solves += nodes;
      timing = false;
      c0 = cpu_seconds();
      sweep(sample);
      batch_sample.push_back((cpu_seconds() - c0) / sample);
      c0 = cpu_seconds();
      const long long a0 = g_allocations;
      ref_iters = reference_sweep();
      const double spent = cpu_seconds() - c0;
      ref_allocs += g_allocations - a0;
      ref_sample.push_back(spent / sample);
    }
  }
  // the linear solve alone, on the Jacobian at the last node's solution,
  // with the leading dimension of the solver's matrix
  const RArr2 Z = s.ZM;
  RArr1 R(static_cast<int>(Z.extent(1)));
  RArr2 A(static_cast<int>(Z.extent(1)), static_cast<int>(Z.extent(2)));
  IArr1 P(static_cast<int>(Z.extent(1)));
  double t_solve1 = 1e300;
  for (int rep = 0; rep < 5; ++rep) {
    double spent = 0.0;
    for (int r = 0; r < 50; ++r) {
      for (int j = 1; j <= nc; ++j) {
        R(j) = 1.0;
        for (int i = 1; i <= nc; ++i) A(i, j) = Z(i, j);
      }
      int ier = 0;
      const auto t0 = clock::now();
      DGELG(R, A, P, static_cast<int>(A.extent(1)), nc, 1.0E-16, ier);
      spent += std::chrono::duration<double>(clock::now() - t0).count();
    }
    t_solve1 = std::min(t_solve1, spent / 50.0);
  }
  const double t_solve = t_solve1 * static_cast<double>(jacobians);
  double error = 0.0;
  for (int p = 0; p < nodes; ++p)
    error = std::max(error, largest_error(g, [&](int sp) {
                       return result[static_cast<std::size_t>(p) * static_cast<std::size_t>(nosp) +
                                     static_cast<std::size_t>(sp - 1)];
                     }));
  // QWM_SPECIATION_DUMP=file appends every node's species (raw doubles) and
  // the Newton iteration count: two builds compared byte for byte.
  if (const char* dump = std::getenv("QWM_SPECIATION_DUMP")) {
    if (std::FILE* f = std::fopen(dump, "ab")) {
      std::fwrite(result.data(), sizeof(double), result.size(), f);
      std::fwrite(&jacobians, sizeof(jacobians), 1, f);
      std::fclose(f);
    }
  }
  const double min_batch = *std::min_element(batch_sample.begin(), batch_sample.end());
  const double min_ref = *std::min_element(ref_sample.begin(), ref_sample.end());
  state.counters["cpu_us_per_node_median"] = 1e6 * median(per_node);
  state.counters["cpu_us_per_node_min"] = 1e6 * *std::min_element(per_node.begin(), per_node.end());
  state.counters["ref_cpu_us_median"] = 1e6 * median(ref_sample);
  state.counters["ratio_median"] = median(batch_sample) / median(ref_sample);
  state.counters["ratio_min"] = min_batch / min_ref;
  state.counters["iterations"] = static_cast<double>(jacobians) / static_cast<double>(solves);
  state.counters["ref_iterations"] = static_cast<double>(ref_iters) / sample;
  state.counters["ref_allocs"] = static_cast<double>(ref_allocs);
  state.counters["share_residual"] = t_res / swept;
  state.counters["share_jacobian"] = t_jac / swept;
  state.counters["share_solve"] = t_solve / swept;
  state.counters["share_rest"] = 1.0 - (t_res + t_jac + t_solve) / swept;
  state.counters["error"] = error;
  state.SetLabel(std::to_string(nc) + " x " + std::to_string(nx) + ", " + std::to_string(nodes) +
                 " nodes");
}

}  // namespace

BENCHMARK(BM_Reference)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Solver)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Batch)
    ->ArgsProduct({{0, 1, 2}, {1000, 10000, 100000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
