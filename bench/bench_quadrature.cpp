// Cost per element of the quadrilateral transport (Q4) and heat (Q4T)
// element routines, as the assemblies call them once per element and
// iteration.  Q4 is measured with no transported variables and with a typical
// chemistry of 10 components and 2 kinetic variables.
#include <benchmark/benchmark.h>

#include "quadrature/heat_q4.hpp"
#include "quadrature/transport_q4.hpp"
#include "quadrature/sample_elements.hpp"

namespace {

using namespace qwm;

using testing::rich_heat;
using testing::rich_transport;
using testing::skewed;

void BM_Q4(benchmark::State& state) {
  const int nocm = static_cast<int>(state.range(0));
  const int nokiv = static_cast<int>(state.range(1));
  QuadOptions opt;
  opt.IQUAD = 2;
  opt.IWET = 1;
  const SideWeights wsd{{0.3, -0.2, 0.5, 0.1}};
  const TransportElementInput in = rich_transport(skewed());
  ElementVariables var(kMaxElementVariables);
  for (int k = 1; k <= nocm + nokiv; ++k) {
    var.SQ(k) = 0.1 * k;
    for (int i = 1; i <= 4; ++i) {
      var.TR(i, k) = k > nocm ? 0.01 * i : 0.0;
      var.QRL(i, k) = k > nocm ? -0.02 * i : 0.0;
    }
  }
  TransportMatrices out;
  for (auto _ : state) {
    Q4(opt, wsd, in, nocm, nokiv, var, out);
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(var.QR.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Q4)->ArgNames({"NOCM", "NOKIV"})->Args({0, 0})->Args({10, 2});

void BM_Q4T(benchmark::State& state) {
  QuadOptions opt;
  opt.IQUAD = 2;
  opt.IWET = 1;
  opt.KSS = 1;
  const SideWeights wsd{{0.3, -0.2, 0.5, 0.1}};
  const HeatElementInput in = rich_heat(skewed());
  HeatMatrices out;
  for (auto _ : state) {
    Q4T(opt, wsd, in, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Q4T);

}  // namespace

BENCHMARK_MAIN();
