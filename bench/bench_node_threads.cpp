// Whole runs of a working directory with the node chemistry on several
// threads: wall time of the run and of the node chemistry step (every call
// of OCSPIT, timed around the call), CPU time, the speed-ups over the
// first count given, and the elements of the run's tables a worker compared
// with its copies at the last call.  Results are the same on every count
// (the tests check that); this program only times them.  --max NAME=VALUE
// (repeated) runs a copy of the directory whose array-size file (qwm.mxa)
// has those maxima: the cost of maxima far above what the decks need.
//
//   bash bench/column-case /tmp/c 4999 20
//   build/release/bench/bench_node_threads /tmp/c 1 2 4 8
//   build/release/bench/bench_node_threads examples/basic/chemistry --max MXSPM=5000 1 4
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/services.hpp"
#include "chemistry/node/node_workers.hpp"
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
  long long compared = 0;  // by a worker at the last threaded call
};

// The array-size file `file` with maximum `name` set to `value`: a record
// is a line of names (after its number) followed by a line of values.
bool set_maximum(const std::filesystem::path& file, const std::string& name,
                 const std::string& value) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  bool found = false;
  for (std::size_t i = 0; i + 1 < lines.size() && !found; ++i) {
    std::istringstream names(lines[i]);
    std::string number, w;
    names >> number;
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
    for (std::size_t k = 0; names >> w && !found; ++k) {
      while (!w.empty() && (w.back() == ':' || w.back() == ',')) w.pop_back();
      if (w != name) continue;
      std::istringstream values(lines[i + 1]);
      std::vector<std::string> v;
      for (std::string x; values >> x;) v.push_back(x);
      if (k >= v.size()) return false;
      v[k] = value;
      std::string out;
      for (const std::string& x : v) out += " " + x;
      lines[i + 1] = out;
      found = true;
    }
  }
  if (!found) return false;
  std::ofstream o(file);
  for (const std::string& l : lines) o << l << '\n';
  return static_cast<bool>(o);
}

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
  t.compared = qwm::node_threading(m).last_compared;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: bench_node_threads DIR [--max NAME=VALUE]... [THREADS...]\n";
    return 2;
  }
  std::string dir = argv[1];
  std::vector<std::string> counts;
  std::vector<std::pair<std::string, std::string>> maxima;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--max" && i + 1 < argc) {
      const std::string nv = argv[++i];
      const std::size_t eq = nv.find('=');
      if (eq == std::string::npos) {
        std::cerr << "--max wants NAME=VALUE, not " << nv << '\n';
        return 2;
      }
      maxima.emplace_back(nv.substr(0, eq), nv.substr(eq + 1));
    } else {
      counts.push_back(a);
    }
  }
  if (counts.empty()) counts = {"1", "2", "4", "8"};
  namespace fs = std::filesystem;
  fs::path copy;
  if (!maxima.empty()) {
    std::string t = (fs::temp_directory_path() / "bench_node_threads.XXXXXX").string();
    if (mkdtemp(t.data()) == nullptr) {
      std::cerr << "cannot make a folder in " << fs::temp_directory_path() << '\n';
      return 2;
    }
    copy = t;
    fs::copy(dir, copy, fs::copy_options::recursive);
    fs::remove_all(copy / "Output");
    for (const auto& [name, value] : maxima) {
      if (!set_maximum(copy / "qwm.mxa", name, value)) {
        std::cerr << "no maximum " << name << " in " << (copy / "qwm.mxa") << '\n';
        fs::remove_all(copy);
        return 2;
      }
      std::printf("%s = %s\n", name.c_str(), value.c_str());
    }
    dir = copy.string();
  }
  std::printf("%8s %10s %12s %10s %10s %10s %10s %6s %6s %10s %8s %s\n", "threads", "run s",
              "chemistry s", "rest s", "CPU s", "run x", "chem x", "calls", "exit", "compared",
              "steal s", "load before/after");
  Timing first;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    setenv("OMP_NUM_THREADS", counts[k].c_str(), 1);
    const std::string before = load_average();
    const double steal0 = steal_seconds();
    const Timing t = run_once(dir);
    const double steal = steal_seconds() - steal0;
    if (k == 0) first = t;
    std::printf("%8s %10.3f %12.3f %10.3f %10.3f %10.2f %10.2f %6d %6d %10lld %8.2f %s/%s\n",
                counts[k].c_str(), t.run, t.chemistry, t.run - t.chemistry, t.cpu,
                first.run / t.run, first.chemistry / t.chemistry, t.calls, t.status, t.compared,
                steal, before.c_str(), load_average().c_str());
    std::fflush(stdout);
  }
  if (!copy.empty()) fs::remove_all(copy);
  return 0;
}
