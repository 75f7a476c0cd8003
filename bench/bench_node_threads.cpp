// Whole runs of a working directory with the node chemistry on several
// threads: wall time of the run and of the node chemistry step (every call
// of OCSPIT, timed around the call), CPU time, and the speed-ups over the
// first count given.  Results are the same on every count (the tests check
// that); this program only times them.
//
//   bash bench/column-case /tmp/c 4999 20
//   build/release/bench/bench_node_threads /tmp/c 1 2 4 8
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/services.hpp"
#include "core/stop.hpp"
#include "executive/executive.hpp"
#include "setup/model.hpp"
#include "setup/setup_driver.hpp"

namespace {

double cpu_now() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a;
  in >> a;
  return a;
}

// CPU time the hypervisor gave to other work while this machine's cpus
// wanted it ("steal", summed over all cpus), from /proc/stat; 0 where the
// machine reports none.  Where it is large, threads wait for a core and the
// speed-up measures the host, not the program.
double steal_seconds() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  unsigned long long v[8] = {};
  in >> cpu;
  for (auto& x : v) in >> x;
  const long hz = sysconf(_SC_CLK_TCK);
  return cpu == "cpu" && hz > 0 ? static_cast<double>(v[7]) / static_cast<double>(hz) : 0.0;
}

struct Timing {
  double run = 0.0, chemistry = 0.0, cpu = 0.0;
  int status = 0, calls = 0;
};

Timing run_once(const std::string& dir) {
  using clock = std::chrono::steady_clock;
  std::ostringstream out;
  std::istringstream in;
  qwm::Model m(out, in);
  m.args.push_back(dir);
  qwm::install_services(m);
  Timing t;
  auto inner = m.chemistry_services.OCSPIT;
  m.chemistry_services.OCSPIT = [&t, inner](qwm::Model& mm, const qwm::OcspitCall& c) {
    const auto t0 = clock::now();
    inner(mm, c);
    ++t.calls;
    t.chemistry += std::chrono::duration<double>(clock::now() - t0).count();
  };
  const double c0 = cpu_now();
  const auto t0 = clock::now();
  try {
    qwm::QWM_0_Setup(m);
    qwm::QWM43(m);
    t.status = qwm::finish_run(m, out);
  } catch (const qwm::Stop& s) {
    t.status = s.code();
    std::cerr << "stop: " << s.message() << '\n';
  }
  m.io.units.close_all();
  t.run = std::chrono::duration<double>(clock::now() - t0).count();
  t.cpu = cpu_now() - c0;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: bench_node_threads DIR [THREADS...]\n";
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<std::string> counts;
  for (int i = 2; i < argc; ++i) counts.emplace_back(argv[i]);
  if (counts.empty()) counts = {"1", "2", "4", "8"};
  std::printf("%8s %10s %12s %10s %10s %10s %10s %6s %6s %8s %s\n", "threads", "run s",
              "chemistry s", "rest s", "CPU s", "run x", "chem x", "calls", "exit", "steal s",
              "load before/after");
  Timing first;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    setenv("OMP_NUM_THREADS", counts[k].c_str(), 1);
    const std::string before = load_average();
    const double steal0 = steal_seconds();
    const Timing t = run_once(dir);
    const double steal = steal_seconds() - steal0;
    if (k == 0) first = t;
    std::printf("%8s %10.3f %12.3f %10.3f %10.3f %10.2f %10.2f %6d %6d %8.2f %s/%s\n",
                counts[k].c_str(), t.run, t.chemistry, t.run - t.chemistry, t.cpu,
                first.run / t.run, first.chemistry / t.chemistry, t.calls, t.status, steal,
                before.c_str(), load_average().c_str());
    std::fflush(stdout);
  }
  return 0;
}
