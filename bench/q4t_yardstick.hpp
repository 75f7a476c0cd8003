#pragma once
// The yardstick several benchmarks measure against in the same run: one
// quadrilateral heat element matrix (Q4T) on a skewed element with every
// term present.
#include <benchmark/benchmark.h>

#include "quadrature/heat_q4.hpp"
#include "quadrature/sample_elements.hpp"

namespace qwm::bench {

inline void time_q4t(benchmark::State& state) {
  QuadOptions opt;
  opt.IQUAD = 2;
  opt.IWET = 1;
  opt.KSS = 1;
  const SideWeights wsd{{0.3, -0.2, 0.5, 0.1}};
  const HeatElementInput in = testing::rich_heat(testing::skewed());
  HeatMatrices out;
  for (auto _ : state) {
    Q4T(opt, wsd, in, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}

}  // namespace qwm::bench
