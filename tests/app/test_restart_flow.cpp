// A transient flow run continued from the result files of one of its steps
// writes the same later result files, byte for byte, as the run that went
// through without a break.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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
  EXPECT_NE(read_file(resumed / "console.out")
                .find("  Restart using: 00000007_3.5000000E+00.dat"),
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

}  // namespace
}  // namespace qwm::testing
