// The node chemistry on several threads writes what one thread writes: every
// output file, the console and standard error, and the exit status, byte for
// byte, with equilibrium, exchange, kinetic and precipitating networks, and
// a node that stops the run in the middle of the mesh.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/case_runs.hpp"
#include "app/services.hpp"
#include "chemistry/batch/batch.hpp"
#include "chemistry/node/node_workers.hpp"
#include "core/nonconvergence.hpp"
#include "core/stop.hpp"
#include "executive/executive.hpp"
#include "setup/model.hpp"
#include "setup/setup_driver.hpp"
#include "setup/stop_report.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

namespace fs = std::filesystem;

// What a run left: exit status and every file of its folder (the console
// and standard error in console.out), by path within the folder.
struct RunResult {
  int status = -1;
  std::map<std::string, std::string> files;
};

// Every file of a run's folder by path within it; each run has a folder of
// its own: its name reads DIR.
std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> files;
  const std::string folder = dir.string();
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) {
      std::string text = read_file(e.path());
      for (auto p = text.find(folder); p != std::string::npos; p = text.find(folder, p + 3))
        text.replace(p, folder.size(), "DIR");
      files[fs::relative(e.path(), dir).string()] = text;
    }
  return files;
}

// Runs case `name` (edited by edit) with OMP_NUM_THREADS set to threads
// (nullptr: unset); its idle threads watching for the next call (watch:
// OMP_WAIT_POLICY unset) or sleeping at once (PASSIVE).
RunResult run_case(const std::string& name, const std::function<void(const fs::path&)>& edit,
                   const char* threads, bool watch = false) {
  TempDir dir;
  prepare_case(name, dir.path());
  if (edit) edit(dir.path());
  // env's options (-u) before its settings
  std::string env = "env ";
  if (watch) env += "-u OMP_WAIT_POLICY ";
  if (threads == nullptr) env += "-u OMP_NUM_THREADS ";
  if (!watch) env += "OMP_WAIT_POLICY=PASSIVE ";
  if (threads != nullptr) env += std::string("OMP_NUM_THREADS='") + threads + "' ";
  const std::string cmd = env + "\"" + QWM_BINARY + "\" \"" + dir.path().string() + "\" > \"" +
                          (dir.path() / "console.out").string() + "\" 2>&1 < /dev/null";
  const int rc = std::system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.files = files_of(dir.path());
  return r;
}

// Runs case `name` (edited by edit) within this process on `threads`
// threads, giving a thread as few as `nodes_per_thread` nodes, idle
// threads watching for the next call or not (NodeThreading::watch); the
// console and standard error in console.out, and what the node steps used
// in *used.
RunResult run_in_process(const std::string& name, const std::function<void(const fs::path&)>& edit,
                         int threads, int nodes_per_thread, NodeThreading* used, int watch = 0,
                         const std::function<void(Model&)>& services = {}) {
  TempDir dir;
  prepare_case(name, dir.path());
  if (edit) edit(dir.path());
  RunResult r;
  std::ostringstream console;
  {
    std::istringstream in;
    Model m(console, in);
    m.args.push_back(dir.path().string());
    m.io.console.attach(&console, false);
    node_threading(m).threads = threads;
    node_threading(m).nodes_per_thread = nodes_per_thread;
    node_threading(m).watch = watch;
    install_services(m);
    if (services) services(m);
    try {
      QWM_0_Setup(m);
      QWM43(m);
      r.status = finish_run(m, console);
    } catch (const Stop& s) {
      r.status = report_stop(m, s, console);
      report_nonconvergence(m, console);
    }
    m.io.units.close_all();
    m.con().flush();
    if (used != nullptr) *used = node_threading(m);
  }
  write_file(dir.path() / "console.out", console.str());
  r.files = files_of(dir.path());
  return r;
}

void expect_same(const RunResult& one, const RunResult& many, const std::string& what) {
  EXPECT_EQ(many.status, one.status) << what;
  EXPECT_EQ(many.files.size(), one.files.size()) << what;
  for (const auto& [path, text] : one.files) {
    const auto it = many.files.find(path);
    if (it == many.files.end()) {
      ADD_FAILURE() << what << ": " << path << " missing";
      continue;
    }
    EXPECT_TRUE(it->second == text) << what << ": " << path << " differs";
  }
}

// Record `line` of file (1-based) with `from` replaced by `to`.
void replace_in_record(const fs::path& file, int line, const std::string& from,
                       const std::string& to) {
  std::istringstream in(read_file(file));
  std::string out, l;
  for (int n = 1; std::getline(in, l); ++n) {
    if (n == line) {
      const auto p = l.find(from);
      ASSERT_NE(p, std::string::npos) << file << " line " << n << ": " << l;
      l.replace(p, from.size(), to);
    }
    out += l + "\n";
  }
  write_file(file, out);
}

// A column case over its first 10 steps (record 11 of its general deck).
std::function<void(const fs::path&)> first_steps(const std::string& steps) {
  return [steps](const fs::path& d) {
    replace_in_record(d / "general.inp", 11, "0 " + steps + " 0.005", "0 10 0.005");
  };
}

struct ThreadCase {
  const char* name;
  std::function<void(const fs::path&)> edit;
};

// A thread is given at least 8 of the nodes past the first and last
// (NodeThreading): the cases have 22 to 302 nodes.  The kinetic
// variables run threaded in ForcedThreadsTakePartAndWriteWhatOneThreadWrites.
TEST(NodeThreads, EveryThreadCountWritesWhatOneThreadWrites) {
  const ThreadCase cases[] = {
      {"transport_column/exchange", first_steps("200")},  // Na/Ca exchange, 302 nodes
      {"transport_column/calcite", first_steps("600")},   // calcite dissolving, 302 nodes
      // kinetic decay chain, 22 nodes: its deck's special edition (IOPQWM 1)
      // takes no node chemistry step, so it runs on one thread
      {"transport_column/decay_chain", {}},
      {"transport_precipitation", {}},  // gypsum precipitating, 42 nodes
      // its first 2 steps with every node's solve printed at every pass
      // (IITR 2): a node written out of order shows
      {"transport_column/exchange",
       [](const fs::path& d) {
         replace_in_record(d / "general.inp", 11, "0 200 0.005", "0 2 0.005");
         replace_in_record(d / "general.inp", 2, "0 1 0 0", "0 1 2 0");
       }},
      // every pass printed again: an unconverged pass lists its minerals'
      // saturation ratios, which must be the node's own (they were the last
      // ones the solving Model had formed, another node's on each thread)
      {"transport_precipitation",
       [](const fs::path& d) { replace_in_record(d / "general.inp", 2, "0 1 0 0", "0 1 2 0"); }},
  };
  for (const ThreadCase& c : cases) {
    const RunResult one = run_case(c.name, c.edit, "1");
    ASSERT_FALSE(one.files.empty()) << c.name;
    // on 3 threads the idle ones watch for the next call, on 4 they sleep
    for (const char* n : {"4", "3"})
      expect_same(one, run_case(c.name, c.edit, n, n[0] == '3'),
                  std::string(c.name) + " on " + n + " threads");
  }
}

// One node of the exchange column (151 of 302) starts with 1e300 of
// chemical 2: from step 2 on nodes of the column leave their solves
// unconverged (printed, and counted in the run-wide record) and at step 3
// a node's Newton system turns singular and stops the run.  Every thread
// count writes the same console, standard error, error file and results,
// and ends with the same status: the nodes solved after the stopping one
// leave nothing behind.
TEST(NodeThreads, ANodeThatStopsTheRunStopsItAsOneThreadDoes) {
  const auto poison = [](const fs::path& d) {
    first_steps("200")(d);
    replace_in_record(d / "general.inp", 68, "1 301 1 1.0E-03 0.0 1.0",
                      "1 149 1 1.0E-03 0.0 1.0\n151 0 1 1.0E+300 0.0 1.0\n"
                      "152 150 1 1.0E-03 0.0 1.0");
  };
  const RunResult one = run_case("transport_column/exchange", poison, "1");
  EXPECT_EQ(one.status, 1);
  const std::string& console = one.files.at("console.out");
  EXPECT_NE(console.find("SINGULAR NEWTON SYSTEM AT NODE"), std::string::npos) << console;
  EXPECT_NE(console.find(" NOT CONVERGED: CHEMISTRY NODE SOLVE:"), std::string::npos) << console;
  for (const char* n : {"4", "3", "8"})
    expect_same(one, run_case("transport_column/exchange", poison, n),
                std::string("stopping node on ") + n + " threads");
}

// Unset, and values that are no thread count, give every hardware thread:
// the same output again.  Idle threads watch for the next call unless
// OMP_WAIT_POLICY is PASSIVE.
TEST(NodeThreads, ThreadCountFromTheEnvironment) {
  struct Row {
    const char* value;
    unsigned hardware;
    int threads;
    int given;  // the count the value gives by itself (0: none)
  };
  const Row rows[] = {
      {nullptr, 8, 8, 0}, {nullptr, 0, 1, 0}, {"1", 8, 1, 1},   {"3", 8, 3, 3},
      {" 3 ", 8, 3, 3},   {"16", 8, 16, 16},  {"4,2", 8, 4, 4}, {"0", 8, 8, 0},
      {"-2", 8, 8, 0},    {"abc", 8, 8, 0},   {"", 8, 8, 0},    {"3x", 8, 8, 0},
      {"99999", 8, 8, 0}, {"4097", 8, 8, 0},  {"2.5", 8, 8, 0}, {"4096", 0, 4096, 4096},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(node_threads(r.value, r.hardware), r.threads)
        << (r.value ? r.value : "(unset)") << " " << r.hardware;
    EXPECT_EQ(given_threads(r.value), r.given) << (r.value ? r.value : "(unset)");
  }
  const std::pair<const char*, bool> policies[] = {
      {nullptr, true},  {"PASSIVE", false}, {"passive", false}, {" Passive\t", false},
      {"ACTIVE", true}, {"", true},         {"passive2", true}, {"pass", true},
  };
  for (const auto& [value, watch] : policies)
    EXPECT_EQ(node_threads_watch(value), watch) << (value ? value : "(unset)");

  const auto edit = first_steps("200");
  const RunResult one = run_case("transport_column/exchange", edit, "1");
  for (const char* v : {static_cast<const char*>(nullptr), "abc", "0", "2,1"})
    expect_same(one, run_case("transport_column/exchange", edit, v),
                std::string("OMP_NUM_THREADS ") + (v ? v : "unset"));
}

// Threads forced on the 9-node kinetic boxes (a thread may be given a single
// node): the node steps are shared out over them, more than one thread
// solves nodes (in some run: a thread that comes late leaves its share to
// the others), and every file and the console are what one thread writes,
// also with every node's solve printed at every pass (IITR 2), which
// catches nodes written out of order; on 3 threads the idle ones watch for
// the next call, on 4 they sleep.  With a run's least nodes per thread
// the box is solved on one thread.
TEST(NodeThreads, ForcedThreadsTakePartAndWriteWhatOneThreadWrites) {
  const auto print_every_node = [](const fs::path& d) {
    replace_in_record(d / "general.inp", 2, "0 1 1 0", "0 1 2 0");
  };
  const ThreadCase cases[] = {
      {"chem_kinetic_picard", {}},                // A -> B, Picard, kinetic variables
      {"chem_kinetic_picard", print_every_node},  // the same, printed per node and pass
      {"chem_kinetic_heat", {}},                  // kinetic constants at node temperatures
  };
  int most_used = 0;
  for (const ThreadCase& c : cases) {
    NodeThreading one_used;
    const RunResult one = run_in_process(c.name, c.edit, 1, 1, &one_used);
    ASSERT_EQ(one.status, 0) << c.name << "\n" << one.files.at("console.out");
    EXPECT_EQ(one_used.most_used, 1) << c.name;
    EXPECT_EQ(one_used.most_shared, 1) << c.name;
    for (int n : {3, 4}) {
      NodeThreading used;
      const RunResult many = run_in_process(c.name, c.edit, n, 1, &used, n == 3 ? 1 : 0);
      EXPECT_EQ(used.most_shared, n) << c.name;
      EXPECT_LE(used.most_used, n) << c.name;
      most_used = std::max(most_used, used.most_used);
      expect_same(one, many, std::string(c.name) + " on " + std::to_string(n) + " threads");
    }
  }
  EXPECT_GT(most_used, 1);
  NodeThreading used;
  run_in_process("chem_kinetic_picard", {}, 3, NodeThreading().nodes_per_thread, &used);
  EXPECT_EQ(used.most_shared, 1);
  EXPECT_EQ(used.most_used, 1);
}

// A node whose batch call stops the run, or leaves its solve unconverged,
// without writing anything (a stand-in around the batch call, node 151 of
// the exchange column at step 2): the stop, the run-wide record of the
// unconverged solve and the exit status are what one thread gives, though
// no node of that call writes a line.
TEST(NodeThreads, ASilentStopOrUnconvergedSolveIsKeptOnEveryThreadCount) {
  using Wrap =
      std::function<void(Model&, BatchCall&, const std::function<void(Model&, BatchCall&)>&)>;
  const std::pair<const char*, Wrap> cases[] = {
      {"stop",
       [](Model& w, BatchCall& bc, const std::function<void(Model&, BatchCall&)>& inner) {
         if (bc.node == 151 && bc.ITIME == 2) throw Stop(" NODE 151 GIVES UP", 1);
         inner(w, bc);
       }},
      {"unconverged",
       [](Model& w, BatchCall& bc, const std::function<void(Model&, BatchCall&)>& inner) {
         inner(w, bc);
         if (bc.node == 151 && bc.ITIME == 2) w.nonconv.report("CHEMISTRY", "NODE SOLVE", 2, 151);
       }},
  };
  for (const auto& [what, wrap] : cases) {
    const auto services = [&wrap = wrap](Model& m) {
      m.chemistry_services.BATCHRXN = [wrap, inner = m.chemistry_services.BATCHRXN](Model& w,
                                                                                    BatchCall& bc) {
        wrap(w, bc, inner);
      };
    };
    const RunResult one =
        run_in_process("transport_column/exchange", first_steps("200"), 1, 8, nullptr, 0, services);
    EXPECT_EQ(one.status, std::string(what) == "stop" ? 1 : kExitNotConverged) << what;
    for (int n : {3, 4}) {
      const RunResult many = run_in_process("transport_column/exchange", first_steps("200"), n, 8,
                                            nullptr, n == 3 ? 1 : 0, services);
      expect_same(one, many, std::string(what) + " on " + std::to_string(n) + " threads");
    }
  }
}

// A worker brings its copies of the species and reaction tables and of the
// one-node arrays up to date over what the decks' counts reach: with any
// maximum far above the need (sizing tables of up to 10^6 entries) a
// worker compares at a call the same elements as with the case's own
// maxima, and the results are the case's own on one thread.  (The count is
// what the workers' copy compares; work over whole extents elsewhere in a
// call's preparation would not show in it.)  A copy over the whole
// extents compares all of them (and took minutes at a few thousand species
// where the run takes a fraction of a second).
TEST(NodeThreads, WorkersCompareWhatTheCountsReachWhateverTheMaxima) {
  // gypsum precipitating in a column of 42 nodes
  const std::string name = "transport_precipitation";
  const auto outputs = [](const RunResult& r) {
    std::map<std::string, std::string> out;
    for (const auto& [path, text] : r.files)
      if (path.rfind("Output/", 0) == 0 && path.find("CPU_time_record") == std::string::npos)
        out[path] = text;
    return out;
  };
  NodeThreading own_used;
  const RunResult own = run_in_process(name, {}, 3, 1, &own_used);
  ASSERT_EQ(own.status, 0) << own.files.at("console.out");
  ASSERT_EQ(own_used.most_shared, 3);
  EXPECT_GT(own_used.last_compared, 0);
  EXPECT_LT(own_used.last_compared, 2000);
  // the reference: one thread, where no worker copies anything (a reach
  // too small on three threads would differ from it with any maxima)
  const RunResult single = run_in_process(name, {}, 1, 1, nullptr);
  ASSERT_EQ(single.status, 0) << single.files.at("console.out");
  EXPECT_TRUE(outputs(own) == outputs(single));
  struct Row {
    const char* what;
    // value lines of the array-size file with maxima far above the need
    std::vector<std::pair<int, const char*>> lines;
  } rows[] = {
      // (a hundred species each: the checked build scans the Newton
      // matrix, sized by their square, at every assembly)
      {"MXCMP, MXSPV, MXSPX, MXSPM, MXKIV", {{38, " 100 100 100 100 100"}}},
      {"MXSITE, MXZI, MXSPS, MXKIR", {{40, " 300 300 300"}, {42, " 300"}}},
      {"MXNSPR, MXNSZ, MXNSKV, MXNSCM", {{44, " 50000 50000 50000 50000"}}},
  };
  for (const Row& r : rows) {
    NodeThreading used;
    const RunResult big = run_in_process(
        name,
        [&r](const fs::path& d) {
          for (const auto& [line, text] : r.lines) set_record(d / "qwm.mxa", line, text);
        },
        3, 1, &used);
    ASSERT_EQ(big.status, 0) << r.what << "\n" << big.files.at("console.out");
    EXPECT_EQ(used.most_shared, 3) << r.what;
    EXPECT_EQ(used.last_compared, own_used.last_compared) << r.what;
    EXPECT_TRUE(outputs(big) == outputs(own)) << r.what;
  }
}

// The workers' copies follow the run's tables from call to call: a table
// the run changes between two calls of the node step (before the 5th, at
// the far end of what the counts reach: the exponent of the last species
// of the last mass-action law) gives on three threads what it gives on one,
// and results other than the unchanged run's.
TEST(NodeThreads, AChangeOfATableBetweenCallsReachesTheWorkers) {
  const ThreadCase cases[] = {
      {"transport_precipitation", {}},                    // the gypsum law
      {"transport_column/exchange", first_steps("200")},  // the Na/Ca exchange law
  };
  const auto change = [](Model& m) {
    auto& c = m.state.chem;
    const auto& n = m.chem_counts;
    const int row =
        n.equilibrium_species + n.exchange_species + n.mineral_species + n.user_law_species;
    ASSERT_GE(row, 1);
    ASSERT_GE(c.NSPQR(row), 1);
    c.STCQR(c.NSPQR(row), row) *= 1.25;
  };
  const auto services = [&change](Model& m) {
    m.chemistry_services.OCSPIT =
        [change, calls = 0, inner = m.chemistry_services.OCSPIT](Model& mm,
                                                                 const OcspitCall& c) mutable {
          if (++calls == 5) change(mm);
          inner(mm, c);
        };
  };
  for (const ThreadCase& c : cases) {
    const RunResult plain = run_in_process(c.name, c.edit, 1, 1, nullptr);
    ASSERT_EQ(plain.status, 0) << c.name;
    const RunResult one = run_in_process(c.name, c.edit, 1, 1, nullptr, 0, services);
    ASSERT_EQ(one.status, 0) << c.name << "\n" << one.files.at("console.out");
    EXPECT_FALSE(one.files == plain.files) << c.name << ": the change shows in no result";
    NodeThreading used;
    const RunResult many = run_in_process(c.name, c.edit, 3, 1, &used, 0, services);
    EXPECT_EQ(used.most_shared, 3) << c.name;
    expect_same(one, many, std::string(c.name) + " changed, on 3 threads");
  }
}

// The cpus of an affinity list (a process's own is never empty).
TEST(NodeThreads, CpuListsCount) {
  const std::pair<const char*, int> rows[] = {
      {"0-7", 8}, {"0-7,12-14", 11}, {" 3 ", 1}, {"0,2,4", 3}, {"5-5", 1},
      {"", 0},    {"7-3", 0},        {"a-b", 0}, {"0-", 0},    {"1,,2", 0},
  };
  for (const auto& [list, count] : rows) EXPECT_EQ(cpu_list_count(list), count) << list;
  EXPECT_GE(usable_cpus(), 1);
}

}  // namespace
}  // namespace qwm::testing
