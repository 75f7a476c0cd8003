// Flow element matrices and assembly.
// - FQ4 per element beside the heat quadrilateral routine Q4T, in the same
//   run (FQ4 should stay within 1.25 times Q4T).
// - FASEMB per element in each storage on n x n quadrilaterals and on the
//   same grid split into triangles, beside the element routines alone with
//   the same row form, at every size (the assembly should stay within twice
//   the element routines and flat over n).
// - AFABTA_H per element (at most FQ4).
#include <benchmark/benchmark.h>

#include <memory>

#include "flow/assembly/assembly_fixture.hpp"
#include "flow/assembly/flow_fixtures.hpp"
#include "flow/assembly/flow_assembly.hpp"
#include "flow/assembly/flow_matrices.hpp"
#include "flow/assembly/upstream_factors.hpp"
#include "quadrature/heat_q4.hpp"
#include "quadrature/sample_elements.hpp"
#include "q4t_yardstick.hpp"
#include "setup/state/matrix.hpp"

namespace qwm {
namespace {

using flowtest::AssemblyFixture;

void per_element(benchmark::State& state, double elements) {
  state.counters["ns_per_element"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * elements,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

FlowElementInput rich_flow(const testing::Quad& q) { return flowtest::rich_flow_input(q.X, q.Z); }

void BM_FQ4(benchmark::State& state) {
  FlowElementOptions opt;
  opt.IQUARF = 2;
  opt.IWETF = 1;
  opt.KGRAV = 1;
  const SideWeights wsd{{0.3, -0.2, 0.5, 0.1}};
  const FlowElementInput in = rich_flow(testing::skewed());
  FlowElementMatrices out;
  for (auto _ : state) {
    FQ4(opt, wsd, in, 0, 1, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  per_element(state, 1.0);
}

void BM_Q4T(benchmark::State& state) {
  qwm::bench::time_q4t(state);
  per_element(state, 1.0);
}

// One model per size and kind, kept while its benchmarks run.
std::unique_ptr<AssemblyFixture> g_model;
int g_n = 0;
bool g_triangles = false;
AssemblyFixture& model(int n, bool triangles) {
  if (!g_model || g_n != n || g_triangles != triangles) {
    g_model.reset();
    g_model =
        std::make_unique<AssemblyFixture>(n, n,
                                          triangles ? AssemblyFixture::all : AssemblyFixture::none);
    g_n = n;
    g_triangles = triangles;
  }
  return *g_model;
}

// The storage of each case: 0 full band, 1 half band (LGRNF = -1), 2
// node-neighbour rows.
void use_storage(Model& m, int storage) {
  m.opt.LGRNF = storage == 1 ? -1 : 0;
  m.opt.IPNTSF = storage == 2 ? 2 : 0;
}

// state.range(0): n; range(1): 1 triangles; range(2): storage code.
void BM_FASEMB(benchmark::State& state) {
  auto& fx = model(static_cast<int>(state.range(0)), state.range(1) != 0);
  auto& m = fx.m;
  use_storage(m, static_cast<int>(state.range(2)));
  FASEMB(m, m.state.mat.CMATRX, m.state.mat.RVCTR);  // first touch of the matrix pages, untimed
  for (auto _ : state) {
    FASEMB(m, m.state.mat.CMATRX, m.state.mat.RVCTR);
    benchmark::ClobberMemory();
  }
  per_element(state, m.gen.NEL);
}

// The element routines alone over the same mesh and with the same row form
// as the FASEMB case of the same arguments (gather and scatter excluded).
void BM_ElementsAlone(benchmark::State& state) {
  auto& fx = model(static_cast<int>(state.range(0)), state.range(1) != 0);
  auto& m = fx.m;
  use_storage(m, static_cast<int>(state.range(2)));
  const FlowElementOptions opt = flow_element_options(m);
  const int LGRNF = m.opt.LGRNF, LGRNF2 = m.opt.LGRNF2;
  FlowElementInput in = rich_flow(testing::skewed());
  FlowElementMatrices out;
  const SideWeights wsd{{0.3, -0.2, 0.5, 0.1}};
  for (auto _ : state) {
    for (int L = 1; L <= m.gen.NEL; ++L) {
      if (m.geometry.IE(L, 4) == 0)
        FQ3(opt, wsd, in, LGRNF, LGRNF2, out);
      else
        FQ4(opt, wsd, in, LGRNF, LGRNF2, out);
      benchmark::DoNotOptimize(out);
    }
    benchmark::ClobberMemory();
  }
  per_element(state, m.gen.NEL);
}

void BM_AFABTA_H(benchmark::State& state) {
  auto& fx = model(static_cast<int>(state.range(0)), false);
  auto& m = fx.m;
  m.opt.IOPTIMF = 1;
  for (auto _ : state) {
    AFABTA_H(m, 0.6, 1);
    benchmark::ClobberMemory();
  }
  per_element(state, m.gen.NEL);
}

}  // namespace
}  // namespace qwm

BENCHMARK(qwm::BM_FQ4);
BENCHMARK(qwm::BM_Q4T);
BENCHMARK(qwm::BM_AFABTA_H)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

// Each FASEMB case right before its element routines alone (same model,
// same row form): the ratio of the two is taken within one run.
int main(int argc, char** argv) {
  for (int tri : {0, 1})
    for (int n : {32, 64, 128, 256})
      for (int storage : {0, 1, 2}) {
        benchmark::RegisterBenchmark("qwm::BM_FASEMB", qwm::BM_FASEMB)
            ->Args({n, tri, storage})
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("qwm::BM_ElementsAlone", qwm::BM_ElementsAlone)
            ->Args({n, tri, storage})
            ->Unit(benchmark::kMicrosecond);
      }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
