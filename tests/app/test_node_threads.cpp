// The node chemistry on several threads writes what one thread writes: every
// output file, the console and standard error, and the exit status, byte for
// byte, with equilibrium, exchange, kinetic and precipitating networks, and
// a node that stops the run in the middle of the mesh.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/case_runs.hpp"
#include "chemistry/node/node_workers.hpp"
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

// Runs case `name` (edited by edit) with OMP_NUM_THREADS set to threads
// (nullptr: unset).
RunResult run_case(const std::string& name, const std::function<void(const fs::path&)>& edit,
                   const char* threads) {
  TempDir dir;
  prepare_case(name, dir.path());
  if (edit) edit(dir.path());
  const std::string env = threads == nullptr ? std::string("env -u OMP_NUM_THREADS ")
                                             : std::string("env OMP_NUM_THREADS='") + threads + "' ";
  const std::string cmd = env + "\"" + QWM_BINARY + "\" \"" + dir.path().string() + "\" > \"" +
                          (dir.path() / "console.out").string() + "\" 2>&1 < /dev/null";
  const int rc = std::system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  // each run has a folder of its own: its name reads DIR
  const std::string folder = dir.path().string();
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    if (e.is_regular_file()) {
      std::string text = read_file(e.path());
      for (auto p = text.find(folder); p != std::string::npos; p = text.find(folder, p + 3))
        text.replace(p, folder.size(), "DIR");
      r.files[fs::relative(e.path(), dir.path()).string()] = text;
    }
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

// A node is given at most one thread per 8 nodes past the first and last
// (node_workers.cpp): the cases have 22 to 302 nodes.
TEST(NodeThreads, EveryThreadCountWritesWhatOneThreadWrites) {
  const ThreadCase cases[] = {
      {"transport_column/exchange", first_steps("200")},  // Na/Ca exchange, 302 nodes
      {"transport_column/calcite", first_steps("600")},   // calcite dissolving, 302 nodes
      {"transport_column/decay_chain", {}},                // kinetic decay chain, 22 nodes
      {"transport_precipitation", {}},                     // gypsum precipitating, 42 nodes
  };
  for (const ThreadCase& c : cases) {
    const RunResult one = run_case(c.name, c.edit, "1");
    ASSERT_FALSE(one.files.empty()) << c.name;
    for (const char* n : {"4", "3"})
      expect_same(one, run_case(c.name, c.edit, n), std::string(c.name) + " on " + n + " threads");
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
// the same output again.
TEST(NodeThreads, ThreadCountFromTheEnvironment) {
  struct Row {
    const char* value;
    unsigned hardware;
    int threads;
  };
  const Row rows[] = {
      {nullptr, 8, 8}, {nullptr, 0, 1}, {"1", 8, 1},   {"3", 8, 3},    {" 3 ", 8, 3},
      {"16", 8, 16},   {"4,2", 8, 4},   {"0", 8, 8},   {"-2", 8, 8},   {"abc", 8, 8},
      {"", 8, 8},      {"3x", 8, 8},    {"99999", 8, 8}, {"4097", 8, 8}, {"2.5", 8, 8},
  };
  for (const Row& r : rows)
    EXPECT_EQ(node_threads(r.value, r.hardware), r.threads)
        << (r.value ? r.value : "(unset)") << " " << r.hardware;

  const auto edit = first_steps("200");
  const RunResult one = run_case("transport_column/exchange", edit, "1");
  for (const char* v : {static_cast<const char*>(nullptr), "abc", "0", "2,1"})
    expect_same(one, run_case("transport_column/exchange", edit, v),
                std::string("OMP_NUM_THREADS ") + (v ? v : "unset"));
}

}  // namespace
}  // namespace qwm::testing
