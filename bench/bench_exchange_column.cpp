// Whole runs of the exchange columns of tests/cases/exchange_column (Gapon
// exchange, CaCl2 feed on a Na/K exchanger, TOLB 1e-8) in process on one
// thread: the time of the run, its status, and the transport iterations a
// step (the counts of the iteration record's module-end events), node
// chemistry calls and node solves.  The 160-element run is the one to watch; the 40-element
// run is the quick one.
//
//   build/release/bench/bench_exchange_column
//   build/release/bench/bench_exchange_column --benchmark_filter=/40
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/services.hpp"
#include "core/stop.hpp"
#include "executive/executive.hpp"
#include "setup/model.hpp"
#include "setup/record_events.hpp"
#include "setup/setup_driver.hpp"

namespace fs = std::filesystem;

namespace {

struct Counts {
  int status = 0, steps = 0, iterations = 0, calls = 0, most = 0;
  long solves = 0;  // node solves: every node of a call, or its one node
};

// The case's deck set to run `steps` steps of its own length, with a print
// and disk flag at every step: the time-control record after "TIME CONTROL"
// and the two step lists that follow it.
void set_steps(const fs::path& deck, int steps) {
  std::ifstream in(deck);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  in.close();
  std::size_t k = 0;
  while (k < lines.size() && lines[k].rfind("TIME CONTROL", 0) != 0) ++k;
  if (k + 5 >= lines.size()) throw std::runtime_error("no time control in " + deck.string());
  std::istringstream rec(lines[k + 1]);
  std::string first, count, rest;
  rec >> first >> count;
  std::getline(rec, rest);
  lines[k + 1] = first + " " + std::to_string(steps) + rest;
  std::string flags = "0 1", list = "1";
  for (int n = 1; n <= steps; ++n) flags += " " + std::to_string(n) + " 1";
  for (int n = 2; n <= steps; ++n) list += " " + std::to_string(n);
  lines[k + 2] = std::to_string(steps + 1);
  lines[k + 3] = flags;
  lines[k + 4] = std::to_string(steps);
  lines[k + 5] = list;
  std::ofstream out(deck);
  for (const auto& l : lines) out << l << '\n';
}

// One run of the case's input copied to a fresh folder, `steps` steps long.
Counts run_case(const fs::path& input, const fs::path& dir, int steps) {
  fs::remove_all(dir);
  fs::copy(input, dir, fs::copy_options::recursive);
  set_steps(dir / "general.dat", steps);
  std::ostringstream out;
  std::istringstream in;
  qwm::Model m(out, in);
  m.args.push_back(dir.string());
  qwm::install_services(m);
  Counts c;
  auto record = m.executive_services.ITER_COUNTER_GEN;
  m.executive_services.ITER_COUNTER_GEN = [&c, record](qwm::Model& mm, int event, int count,
                                                       double r, double d) {
    if (event == qwm::kIterModuleEnd) {
      ++c.steps;
      c.iterations += count;
      c.most = std::max(c.most, count);
    }
    record(mm, event, count, r, d);
  };
  auto node = m.chemistry_services.OCSPIT;
  m.chemistry_services.OCSPIT = [&c, node](qwm::Model& mm, const qwm::OcspitCall& call) {
    ++c.calls;
    c.solves += call.only_node > 0 ? 1 : mm.gen.NNP;
    node(mm, call);
  };
  try {
    qwm::QWM_0_Setup(m);
    qwm::QWM43(m);
    c.status = qwm::finish_run(m, out);
  } catch (const qwm::Stop& s) {
    c.status = s.code();
    std::cerr << "stop: " << s.message() << '\n';
  }
  m.io.units.close_all();
  return c;
}

void ExchangeColumn(benchmark::State& state) {
  setenv("OMP_NUM_THREADS", "1", 1);
  const int elements = static_cast<int>(state.range(0));
  const fs::path input = fs::path(QWM_SOURCE_DIR) / "tests/cases/exchange_column" /
                         ("elements_" + std::to_string(elements)) / "input";
  const fs::path dir =
      fs::temp_directory_path() / ("qwm-bench-exchange-" + std::to_string(getpid()));
  // The whole runs: 120 steps of the 40-element column, 480 of the 160
  // (the end-to-end case of the 160-element column keeps only the first 24).
  const int steps = elements == 40 ? 120 : 480;
  Counts c;
  for (auto _ : state) c = run_case(input, dir, steps);
  fs::remove_all(dir);
  state.counters["status"] = c.status;
  state.counters["steps"] = c.steps;
  state.counters["iter/step"] = c.steps > 0 ? static_cast<double>(c.iterations) / c.steps : 0.0;
  state.counters["most"] = c.most;
  state.counters["node calls"] = c.calls;
  state.counters["node solves"] = static_cast<double>(c.solves);
}
BENCHMARK(ExchangeColumn)->Arg(40)->Arg(160)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
