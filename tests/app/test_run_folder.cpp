// What a run does to the output tree of its working directory around its own
// results: a refused deck leaves the earlier run's results as they were, a
// second run on a working directory in use stops at once, a file-size limit
// ends the run with a message instead of a signal, and a restart from a
// step without result files is refused before any earlier file is touched.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "case_runs.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

namespace fs = std::filesystem;

// Every file below Output but the printouts and the lock, by path, with its
// bytes.
std::map<std::string, std::string> results(const fs::path& dir) {
  std::map<std::string, std::string> r;
  for (const auto& e : fs::recursive_directory_iterator(dir / "Output"))
    if (e.is_regular_file() && e.path().parent_path().filename() != "Original" &&
        e.path().filename() != "qwm.lock")
      r[fs::relative(e.path(), dir).string()] = read_file(e.path());
  return r;
}

// The same files with the same bytes; the files that differ named.
::testing::AssertionResult same(const std::map<std::string, std::string>& a,
                                const std::map<std::string, std::string>& b) {
  std::string differ;
  for (const auto& [k, v] : a)
    if (!b.count(k) || b.at(k) != v) differ += " " + k;
  for (const auto& [k, v] : b)
    if (!a.count(k)) differ += " " + k;
  if (differ.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "differ:" << differ;
}

// A second run's files: the CPU-time figures of its record differ anyway.
std::map<std::string, std::string> but_cpu_times(std::map<std::string, std::string> r) {
  r.erase("Output/CPU_time_record.dat");
  return r;
}

int run_in(const fs::path& dir, const std::string& prefix = "") {
  const std::string cmd = prefix + "\"" + QWM_BINARY + "\" \"" + dir.string() + "\" > \"" +
                          (dir / "console.out").string() + "\" 2>&1 < /dev/null";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(RunFolder, ARefusedDeckLeavesTheEarlierResultsByteForByte) {
  // One line of each deck kind the set-up reads, the last (geomechanics) too.
  const struct {
    const char* file;
    int line;
    const char* text;
    const char* said;
  } cases[] = {
      {"general.inp", 21, "1.0E-4 0.0 0.35 5.0 5.0 0.0 1000.0 1.0 1700.0 x", "general.inp"},
      {"general.inp", 12, "10 0 1.0 0.2 5.0 zz", "general.inp"},
      {"mesh.dat", 3, "a b c", "mesh.dat"},
      {"gmech.inp", 28, "x y z", "gmech.inp"},
      {"qwm.mxa", 2, "-5", "qwm.mxa"},
  };
  TempDir good;
  fs::copy(fs::path(QWM_SOURCE_DIR) / "examples/basic", good.path(), fs::copy_options::recursive);
  ASSERT_EQ(run_in(good.path()), 0) << read_file(good / "console.out");
  const auto before = results(good.path());
  ASSERT_GE(before.size(), 10u);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ":" + std::to_string(c.line));
    TempDir t;
    fs::copy(good.path(), t.path(), fs::copy_options::recursive);
    set_record(t / c.file, c.line, c.text);
    const int rc = run_in(t.path());
    const std::string console = read_file(t / "console.out");
    EXPECT_NE(rc, 0) << console;
    EXPECT_NE(console.find(c.said), std::string::npos) << console;
    EXPECT_TRUE(same(results(t.path()), before)) << console;
    EXPECT_FALSE(fs::exists(t / "Output/qwm.lock"));
  }
  // The good deck again: the earlier results go, the new ones are the same.
  ASSERT_EQ(run_in(good.path()), 0);
  EXPECT_TRUE(same(but_cpu_times(results(good.path())), but_cpu_times(before)));
}

TEST(RunFolder, ASecondRunStopsAtOnceNamingTheLockAndTheRunningProcess) {
  TempDir t;
  fs::copy(fs::path(QWM_SOURCE_DIR) / "examples/basic", t.path(), fs::copy_options::recursive);
  ASSERT_EQ(run_in(t.path()), 0);
  const auto before = results(t.path());
  const std::string printout = read_file(t / "Output/Original/qwm.out");
  // This test process stands for a running run: it holds the lock.
  const fs::path lock = t / "Output/qwm.lock";
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const std::string pid = std::to_string(::getpid()) + "\n";
  ASSERT_EQ(::write(fd, pid.data(), pid.size()), static_cast<ssize_t>(pid.size()));
  EXPECT_EQ(run_in(t.path()), 1);
  const std::string console = read_file(t / "console.out");
  EXPECT_NE(console.find("Another run is using this working directory: the lock \"" +
                         lock.string() + "\" is held by process " + std::to_string(::getpid())),
            std::string::npos)
      << console;
  // Nothing of the running one was touched, its printout neither.
  EXPECT_TRUE(same(results(t.path()), before));
  EXPECT_EQ(read_file(t / "Output/Original/qwm.out"), printout);
  ::close(fd);  // the holder ends: its lock goes with it

  // A lock file left by a run that died holds no lock: the next run takes
  // it, and removes it when it ends.
  ASSERT_TRUE(fs::exists(lock));
  EXPECT_EQ(run_in(t.path()), 0) << read_file(t / "console.out");
  EXPECT_FALSE(fs::exists(lock));
  EXPECT_TRUE(same(but_cpu_times(results(t.path())), but_cpu_times(before)));
}

TEST(RunFolder, AFileSizeLimitStopsTheRunWithAMessageNotASignal) {
  TempDir t;
  fs::copy(fs::path(QWM_SOURCE_DIR) / "examples/basic", t.path(), fs::copy_options::recursive);
  // ulimit -f counts blocks of 1024 bytes: the printout passes 8 of them.
  const std::string cmd = "ulimit -f 8; \"" + std::string(QWM_BINARY) + "\" \"" +
                          t.path().string() + "\" > /dev/null 2> \"" + (t / "err.txt").string() +
                          "\" < /dev/null";
  const int rc = std::system(("bash -c '" + cmd + "'").c_str());
  ASSERT_TRUE(WIFEXITED(rc)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(rc), 1);
  const std::string err = read_file(t / "err.txt");
  EXPECT_NE(err.find("ERROR! CANNOT WRITE"), std::string::npos) << err;
}

TEST(RunFolder, RestartRefusalsComeFirstAndSayWhatIsWrong) {
  TempDir t;
  fs::copy(fs::path(QWM_SOURCE_DIR) / "examples/basic", t.path(), fs::copy_options::recursive);
  ASSERT_EQ(run_in(t.path()), 0);
  const auto before = results(t.path());
  const std::string printout = read_file(t / "Output/Original/qwm.out");
  // A step that has no result files: refused with every earlier file, the
  // printouts among them, as it was (nothing renamed).
  set_record(t / "QWM_module_setup.dat", 1, "1 0 0 0");
  set_record(t / "QWM_module_setup.dat", 2, "7");
  EXPECT_EQ(run_in(t.path()), 2);
  EXPECT_NE(read_file(t / "console.out").find("No result file of step 7"), std::string::npos)
      << read_file(t / "console.out");
  EXPECT_TRUE(same(results(t.path()), before));
  EXPECT_EQ(read_file(t / "Output/Original/qwm.out"), printout);
  for (const auto& e : fs::directory_iterator(t / "Output/Original"))
    EXPECT_EQ(e.path().filename().string().find(".restart_"), std::string::npos) << e.path();
  // The last step of the run has files but no step after it: status 1, as
  // the control-file page says.
  set_record(t / "QWM_module_setup.dat", 2, "10");
  EXPECT_EQ(run_in(t.path()), 1);
  EXPECT_NE(read_file(t / "console.out").find("is not below the last step of the run"),
            std::string::npos)
      << read_file(t / "console.out");
}

// Every file below Output, printouts and run records included, by path.
std::map<std::string, std::string> output_tree(const fs::path& dir) {
  std::map<std::string, std::string> r;
  for (const auto& e : fs::recursive_directory_iterator(dir / "Output"))
    if (e.is_regular_file() && e.path().filename() != "qwm.lock")
      r[fs::relative(e.path(), dir).string()] = read_file(e.path());
  return r;
}

// The result file of a step in a folder of Output ("Geo", "Flow", ...).
fs::path step_file(const fs::path& dir, const char* folder, int step) {
  for (const auto& e : fs::directory_iterator(dir / "Output" / folder))
    if (step_of(e.path()) == step) return e.path();
  return {};
}

// A restart refused for any reason, in the control file, in the step or in
// the step's files, is refused before the earlier run's printouts and run
// records are renamed or this run's opened: every file of the earlier run is
// there byte for byte, and nothing is added.
TEST(RunFolder, EveryRefusedRestartLeavesTheEarlierRunByteForByte) {
  TempDir run;
  fs::copy(fs::path(QWM_SOURCE_DIR) / "examples/basic", run.path(), fs::copy_options::recursive);
  set_record(run / "QWM_module_setup.dat", 9, "1");  // result files at every step
  ASSERT_EQ(run_in(run.path()), 0) << read_file(run / "console.out");
  struct Case {
    const char* what;
    const char* switches;
    const char* step;
    void (*spoil)(const fs::path&);  // what is wrong with the files, if anything
    int code;
    std::vector<std::string> said;  // on the console
  } cases[] = {
      {"a switch neither 0 nor 1",
       "1 5 0 0",
       "5",
       nullptr,
       2,
       {"K_BINARY_INPUT(2) =           5 is neither 0 (fresh) nor 1"}},
      {"step 0",
       "1 0 0 0",
       "0",
       nullptr,
       2,
       {"ISTEP_RESTART =           0 is outside 1 ..", "line 2, item ISTEP_RESTART"}},
      {"active flow left out",
       "0 0 0 1",
       "5",
       nullptr,
       1,
       {"K_BINARY_INPUT(1) = 0, but FLOW is active"}},
      {"the last step",
       "1 0 0 0",
       "10",
       nullptr,
       1,
       {"ISTEP_RESTART =          10 is not below the last step of the run, max(NTI, NTIF) =  "
        "        10; the steps to restart from are 1 .. 9",
        "The value comes from file \"@QWM_module_setup.dat\", line 2, item ISTEP_RESTART"}},
      // beyond the run, where no step has files: the range, not the files
      {"a step beyond the run",
       "1 0 0 0",
       "12",
       nullptr,
       1,
       {"ISTEP_RESTART =          12 is not below the last step of the run",
        "the steps to restart from are 1 .. 9", "line 2, item ISTEP_RESTART"}},
      {"a step without files",
       "1 0 0 0",
       "5",
       [](const fs::path& d) { fs::remove(step_file(d, "Geo", 5)); },
       2,
       {"No result file of step 5 (00000005_*.dat) in Output/Geo"}},
      {"a file of another time at the step",
       "1 0 0 0",
       "5",
       [](const fs::path& d) {
         fs::rename(step_file(d, "Geo", 5), d / "Output/Geo/00000005_9.0000000E+00.dat");
       },
       2,
       {"holds the time 9.0000000E+00, but the time control of the general deck gives"}},
      {"a Flow file cut short",
       "1 0 0 0",
       "5",
       [](const fs::path& d) {
         const fs::path f = step_file(d, "Flow", 5);
         fs::resize_file(f, fs::file_size(f) - 8);
       },
       2,
       {"ERROR! Result file Output/Flow/00000005_", "bytes, but this run's counts give"}},
      {"a Geo file of another mesh",
       "1 0 0 0",
       "5",
       [](const fs::path& d) {
         const fs::path f = step_file(d, "Geo", 5);
         std::string b = read_file(f);
         b[0] = static_cast<char>(b[0] + 1);  // NNP
         write_file(f, b);
       },
       2,
       {"ERROR! Result file Output/Geo/00000005_", "NNP = "}},
      {"a refused deck",
       "1 0 0 0",
       "5",
       [](const fs::path& d) {
         set_record(d / "general.inp", 21, "1.0E-4 0.0 0.35 5.0 5.0 0.0 1000.0 1.0 1700.0 x");
       },
       2,
       {"general.inp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir t;
    fs::copy(run.path(), t.path(), fs::copy_options::recursive);
    set_record(t / "QWM_module_setup.dat", 1, c.switches);
    set_record(t / "QWM_module_setup.dat", 2, c.step);
    if (c.spoil) c.spoil(t.path());
    const auto before = output_tree(t.path());
    EXPECT_EQ(run_in(t.path()), c.code);
    const std::string console = read_file(t / "console.out");
    for (std::string said : c.said) {
      if (const auto at = said.find('@'); at != std::string::npos)
        said.replace(at, 1, t.path().string() + "/");
      EXPECT_NE(console.find(said), std::string::npos) << said << "\n" << console;
    }
    EXPECT_EQ(console.find("No result file") != std::string::npos,
              std::string(c.what) == "a step without files")
        << console;
    EXPECT_TRUE(same(output_tree(t.path()), before));
  }
}

}  // namespace
}  // namespace qwm::testing
