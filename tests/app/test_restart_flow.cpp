// A transient flow run continued from the result files of one of its steps
// writes the same later result files, byte for byte, as the run that went
// through without a break.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/io.hpp"
#include "core/stop.hpp"
#include "test_support.hpp"
#include "case_runs.hpp"

namespace qwm::testing {
namespace {

namespace fs = std::filesystem;

TEST(RestartFlow, ContinuationWritesTheSameLaterResultFiles) {
  constexpr int kRestartStep = 7;
  const char* kFolders[] = {"Geo", "Flow", "EleVar"};
  TempDir whole, resumed;
  fs::copy(fs::path(QWM_SOURCE_DIR) / "tests/cases/flow_column_transient/input", whole.path(),
           fs::copy_options::recursive);
  set_record(whole / "QWM_module_setup.dat", 9, "1");  // result files at every step
  ASSERT_EQ(run_qwm(whole.path()), 0) << read_file(whole / "console.out");

  // The second run starts from a copy that keeps the files up to the step.
  fs::copy(whole.path(), resumed.path(), fs::copy_options::recursive);
  for (const char* d : kFolders)
    for (const auto& e : fs::directory_iterator(resumed / (std::string("Output/") + d)))
      if (step_of(e.path()) > kRestartStep) fs::remove(e.path());
  set_record(resumed / "QWM_module_setup.dat", 1, "1 0 0 0");
  set_record(resumed / "QWM_module_setup.dat", 2, std::to_string(kRestartStep));
  ASSERT_EQ(run_qwm(resumed.path()), 0) << read_file(resumed / "console.out");
  EXPECT_NE(read_file(resumed / "console.out").find("  Restart using: 00000007_3.5000000E+00.dat"),
            std::string::npos);

  int compared = 0;
  for (const char* d : kFolders)
    for (const auto& e : fs::directory_iterator(whole / (std::string("Output/") + d))) {
      if (step_of(e.path()) <= kRestartStep) continue;
      const fs::path other = resumed / (std::string("Output/") + d) / e.path().filename();
      ASSERT_TRUE(fs::exists(other)) << other;
      EXPECT_EQ(read_file(e.path()), read_file(other)) << d << "/" << e.path().filename();
      ++compared;
    }
  EXPECT_EQ(compared, 3 * (20 - kRestartStep));  // steps 8 to 20 in each folder
}

// The printed rate discrepancy is taken against the largest budget rate of
// the run so far, which the result files do not keep: after a restart the
// scale is the largest rate since the restart step, so a later figure may
// differ from the uninterrupted run's (here the later rates are smaller, so
// the figures are larger), at round-off level still.  The restart writes no
// file of its own beside the result files.
TEST(RestartFlow, LaterRateDiscrepanciesAreTakenAgainstTheRatesSinceTheRestart) {
  constexpr int kRestartStep = 7;
  TempDir whole;
  fs::copy(fs::path(QWM_SOURCE_DIR) / "tests/cases/flow_column_transient/input", whole.path(),
           fs::copy_options::recursive);
  set_record(whole / "QWM_module_setup.dat", 9, "1");
  ASSERT_EQ(run_qwm(whole.path()), 0) << read_file(whole / "console.out");
  EXPECT_EQ(rate_discrepancies(read_file(whole / "Output/Original/qwm.out"), kRestartStep),
            "10 -5.50E-13\n20 -8.06E-13\n");

  TempDir resumed;
  fs::copy(whole.path(), resumed.path(), fs::copy_options::recursive);
  set_record(resumed / "QWM_module_setup.dat", 1, "1 0 0 0");
  set_record(resumed / "QWM_module_setup.dat", 2, std::to_string(kRestartStep));
  ASSERT_EQ(run_qwm(resumed.path()), 0) << read_file(resumed / "console.out");
  EXPECT_EQ(rate_discrepancies(read_file(resumed / "Output/Original/qwm.out"), kRestartStep),
            "10 -2.49E-12\n20 -3.65E-12\n");
  for (const auto& e : fs::recursive_directory_iterator(resumed / "Output")) {
    if (e.is_regular_file() && step_of(e.path()) >= 0) {
      EXPECT_EQ(e.path().extension(), ".dat") << e.path();
    }
  }
}

// Runs qwm in dir with a limit on the size of any file it writes.  With
// kill_at_limit the signal of the write past the limit (SIGXFSZ) is left at
// its default, which would kill the run at that write; qwm ignores it, so
// that write fails and the run stops there (as on a full disk), leaving its
// files as a kill at that write would.  Returns the exit status, or -signal.
int run_qwm_limited(const fs::path& dir, rlim_t limit, bool kill_at_limit) {
  std::fflush(nullptr);  // nothing buffered twice
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string out = (dir / "console.out").string(), err = (dir / "stderr.out").string();
    if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(out.c_str(), "w", stdout) ||
        !std::freopen(err.c_str(), "w", stderr))
      ::_exit(99);
    ::signal(SIGXFSZ, kill_at_limit ? SIG_DFL : SIG_IGN);
    rlimit r{};
    ::getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &r);
    ::execl(QWM_BINARY, QWM_BINARY, dir.c_str(), static_cast<char*>(nullptr));
    ::_exit(98);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Files of the result folders, by folder and name.
std::vector<fs::path> result_files(const fs::path& dir, const char* const* folders, int n) {
  std::vector<fs::path> v;
  for (int k = 0; k < n; ++k)
    for (const auto& e : fs::directory_iterator(dir / (std::string("Output/") + folders[k])))
      v.push_back(fs::relative(e.path(), dir));
  std::sort(v.begin(), v.end());
  return v;
}

// The uninterrupted run of the transient column, result files at every step.
void run_whole(const TempDir& whole) {
  fs::copy(fs::path(QWM_SOURCE_DIR) / "tests/cases/flow_column_transient/input", whole.path(),
           fs::copy_options::recursive);
  set_record(whole / "QWM_module_setup.dat", 9, "1");
  ASSERT_EQ(run_qwm(whole.path()), 0) << read_file(whole / "console.out");
}

// Checks what a killed run left: every file under a result file's name is
// the uninterrupted run's, byte for byte; a Geo file names a complete event.
// Returns the number of part files and the newest step with a Geo file.
std::pair<int, int> check_left(const fs::path& cut, const fs::path& whole) {
  const char* kFolders[] = {"Geo", "Flow", "EleVar"};
  int parts = 0, newest = -1;
  for (const auto& rel : result_files(cut, kFolders, 3)) {
    const std::string name = rel.filename().string();
    if (name.ends_with(kPartSuffix)) {
      ++parts;
      continue;
    }
    EXPECT_EQ(read_file(cut / rel), read_file(whole / rel)) << rel;
    if (rel.parent_path().filename() == "Geo") newest = std::max(newest, step_of(rel));
  }
  for (const char* d : {"Flow", "EleVar"})
    for (const auto& e : fs::directory_iterator(cut / "Output/Geo"))
      EXPECT_TRUE(fs::exists(cut / "Output" / d / e.path().filename())) << d << e.path().filename();
  return {parts, newest};
}

TEST(RestartFlow, ARunKilledAtAResultFileWriteLeavesOnlyAPartFile) {
  TempDir whole;
  run_whole(whole);
  const auto flow_size = fs::file_size(whole / "Output/Flow/00000001_5.0000000E-01.dat");
  // A limit on the size of every file the run writes kills it at the first
  // write past it: the Flow file of the first event is the first to pass
  // both limits (whole but its last byte, or half written).
  for (rlim_t limit : {static_cast<rlim_t>(flow_size - 1), static_cast<rlim_t>(flow_size / 2)}) {
    SCOPED_TRACE(limit);
    TempDir cut;
    fs::copy(whole.path(), cut.path(), fs::copy_options::recursive);
    fs::remove_all(cut / "Output");
    ASSERT_EQ(run_qwm_limited(cut.path(), limit, true), kExitStop) << read_file(cut / "stderr.out");
    EXPECT_NE(read_file(cut / "stderr.out").find("ERROR! CANNOT WRITE RESULT FILE"),
              std::string::npos);
    const auto [parts, newest] = check_left(cut.path(), whole.path());
    EXPECT_EQ(parts, 1);
    EXPECT_EQ(newest, -1);  // the first event never got its Geo file
  }
}

TEST(RestartFlow, AnInterruptedEventIsPassedOverAndTheNewestCompleteStepContinuesTheRun) {
  constexpr int kLastComplete = 7;
  const char* kFolders[] = {"Geo", "Flow", "EleVar"};
  TempDir whole, cut;
  run_whole(whole);
  fs::copy(whole.path(), cut.path(), fs::copy_options::recursive);
  for (const char* d : kFolders)
    for (const auto& e : fs::directory_iterator(cut / (std::string("Output/") + d)))
      if (step_of(e.path()) > kLastComplete) fs::remove(e.path());
  // Killed in event 8: its EleVar file was renamed, its Flow file was half
  // written, its Geo file (the last) never begun.
  const std::string next = "00000008_4.0000000E+00.dat";
  fs::copy_file(whole / "Output/EleVar" / next, cut / "Output/EleVar" / next);
  const std::string flow = read_file(whole / "Output/Flow" / next);
  write_file(cut / "Output/Flow" / (next + std::string(kPartSuffix)),
             flow.substr(0, flow.size() / 2));
  const auto [parts, newest] = check_left(cut.path(), whole.path());
  ASSERT_EQ(parts, 1);
  ASSERT_EQ(newest, kLastComplete);

  set_record(cut / "QWM_module_setup.dat", 1, "1 0 0 0");
  set_record(cut / "QWM_module_setup.dat", 2, std::to_string(newest));
  ASSERT_EQ(run_qwm(cut.path()), 0) << read_file(cut / "console.out");
  EXPECT_EQ(result_files(cut.path(), kFolders, 3), result_files(whole.path(), kFolders, 3));
  for (const char* d : kFolders)
    for (const auto& e : fs::directory_iterator(whole / (std::string("Output/") + d)))
      EXPECT_EQ(read_file(e.path()), read_file(cut / "Output" / d / e.path().filename()))
          << d << "/" << e.path().filename();
}

// A restart writes over the later events the earlier run left.  Killed at
// the Flow file of its first event, it must leave no Geo file naming that
// event: the earlier run's Geo file would make the earlier run's other files
// of the event and this run's new ones look like one complete event.
TEST(RestartFlow, ARestartKilledInItsFirstEventLeavesThatEventWithoutAGeoFile) {
  constexpr int kRestartStep = 7;
  TempDir whole, cut;
  run_whole(whole);
  fs::copy(whole.path(), cut.path(), fs::copy_options::recursive);
  const std::string next = "00000008_4.0000000E+00.dat";
  ASSERT_TRUE(fs::exists(cut / "Output/Geo" / next));
  set_record(cut / "QWM_module_setup.dat", 1, "1 0 0 0");
  set_record(cut / "QWM_module_setup.dat", 2, std::to_string(kRestartStep));
  const auto flow_size = fs::file_size(whole / "Output/Flow" / next);
  ASSERT_EQ(run_qwm_limited(cut.path(), static_cast<rlim_t>(flow_size - 1), true), kExitStop)
      << read_file(cut / "stderr.out");
  ASSERT_TRUE(fs::exists(cut / "Output/Flow" / (next + std::string(kPartSuffix))));
  EXPECT_FALSE(fs::exists(cut / "Output/Geo" / next));
  EXPECT_TRUE(fs::exists(cut / "Output/Geo/00000007_3.5000000E+00.dat"));
}

TEST(RestartFlow, AFullDiskStopsTheRunWithANonZeroStatus) {
  TempDir t;
  fs::copy(fs::path(QWM_SOURCE_DIR) / "tests/cases/flow_column_transient/input", t.path(),
           fs::copy_options::recursive);
  // Every file may hold 2000 bytes: the printout fills up first.
  const int rc = run_qwm_limited(t.path(), 2000, false);
  EXPECT_NE(rc, 0);
  EXPECT_GT(rc, 0);  // a stop, not a signal
  const std::string err = read_file(t / "stderr.out");
  EXPECT_NE(err.find("ERROR! CANNOT WRITE"), std::string::npos) << err;
  EXPECT_NE(err.find(std::strerror(EFBIG)), std::string::npos) << err;
}

// "qwm --version" prints its version and nothing else, with status 0.
TEST(CommandLine, VersionPrintsTheVersion) {
  TempDir t;
  const std::string cmd = std::string("\"") + QWM_BINARY + "\" --version > \"" +
                          (t / "out.txt").string() + "\" 2> \"" + (t / "err.txt").string() + "\"";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 0);
  const std::string out = read_file(t / "out.txt");
  EXPECT_EQ(out.rfind("qwm ", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_GT(out.find_first_of("0123456789"), 3u) << out;
  EXPECT_EQ(read_file(t / "err.txt"), "");
}

// The command line: options, a second argument, and a working directory
// that is missing or holds no FILNAM.I create nothing; nor do a FILNAM.I
// printout name that leaves Output/Original or names a missing deck (both
// refused before the Output folders are made).
TEST(CommandLine, RefusalsCreateNothing) {
  TempDir t;
  fs::create_directory(t / "empty");
  const std::pair<const char*, const char*> dirs[] = {
      {"outside", "a.mxa\nm\ng\ngm\n../../g\ngp\ne\n"},
      {"absolute", "a.mxa\nm\ng\ngm\np\n/tmp/gp\ne\n"},
      {"nodeck", "a.mxa\nnone.dat\ng\ngm\np\ngp\ne\n"}};
  for (const auto& [dir, filnam] : dirs) {
    fs::create_directory(t / dir);
    write_file(t / dir / "FILNAM.I", filnam);
    for (const char* deck : {"a.mxa", "m", "g"}) write_file(t / dir / deck, "x\n");
  }
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* said;  // on standard error
  } cases[] = {
      {{"--help"}, 2, "usage: qwm [working-directory]\n"},
      {{"-h"}, 2, "usage: qwm [working-directory]\n"},
      {{"--version"}, 0, ""},  // the version on standard output (below)
      {{"a", "b"}, 2, "the argument \"b\" is one too many"},
      {{"missing"}, 2, "The working directory missing/ not found"},
      {{"empty"}, 2, "FILNAM.I not found in the working directory empty/"},
      {{}, 2, "FILNAM.I not found in the working directory"},  // the current folder
      {{"outside"}, 2, "record 5, FNAME_PRINT: the printout name \"../../g\" leaves"},
      {{"absolute"}, 2, "record 6, FNAME_GMPRINT: the printout name \"/tmp/gp\" is an absolute"},
      {{"nodeck"}, 2, "(\"FILNAM.I\" record 2, FNAME_MESH) not found"},
  };
  for (const auto& c : cases) {
    std::string cmd = "cd \"" + t.path().string() + "\" && \"" + QWM_BINARY + "\"";
    for (const auto& a : c.args) cmd += " \"" + a + "\"";
    cmd += " > out.txt 2> err.txt < /dev/null";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), c.code) << cmd;
    const std::string err = read_file(t / "err.txt");
    EXPECT_NE(err.find(c.said), std::string::npos) << cmd << "\n" << err;
    fs::remove(t / "out.txt");
    fs::remove(t / "err.txt");
    // Nothing new beside the prepared folders; no Output folder in any.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(t.path()))
      left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"absolute", "empty", "nodeck", "outside"})) << cmd;
    EXPECT_TRUE(fs::is_empty(t / "empty"));
    for (const auto& [dir, filnam] : dirs) EXPECT_FALSE(fs::exists(t / dir / "Output")) << cmd;
  }
}

}  // namespace
}  // namespace qwm::testing
