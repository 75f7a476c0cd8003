// The set-up of tests/cases/results_geometry (every process off) run in
// process, with the executive's two set-up records written where the
// executive writes them: the Geo files must match the reviewed ones that the
// end-to-end case compares once the executive runs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "input/services.hpp"
#include "output/result_files.hpp"
#include "output/services.hpp"
#include "output/variable_list.hpp"
#include "result_decoder.hpp"
#include "setup/setup_driver.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

namespace fs = std::filesystem;

TEST(ResultsGeometryCase, SetupRecordsMatchTheReviewedGeoFiles) {
  const fs::path c = fs::path(QWM_SOURCE_DIR) / "tests/cases/results_geometry";
  testing::TempDir t;
  fs::copy(c / "input", t.path(), fs::copy_options::recursive);
  std::ostringstream out;
  std::istringstream in;
  Model m(out, in);
  m.args.push_back(t.path().string());
  register_input_services(m.setup_services, m.executive_services);
  register_output_services(m.setup_services, m.executive_services);
  QWM_0_Setup(m);
  // the set-up records (kinds 1 and 2) the executive writes first
  RArr1 r1;
  RArr2 r2;
  IArr2 i2;
  RArr3 r3;
  const OutputArrays none{r2, r1, r2, r1, r1, r2, r2, r1, r1, i2, r1, r2, r2, r2, r2, r2, r3};
  OUTPUT_BINARY(m, none, 1);
  OUTPUT_BINARY(m, none, 2);
  const fs::path reviewed = c / "expected/files/Output/Geo";
  for (const char* name : {"00000000i0.0000000E+00.dat", "00000000j0.0000000E+00.dat"}) {
    const fs::path made = t.path() / "Output/Geo" / name;
    ASSERT_TRUE(fs::exists(made)) << name;
    if (std::getenv("QWM_WRITE_REVIEWED")) {  // refresh the reviewed files (then review them)
      fs::create_directories(reviewed);
      fs::copy_file(made, reviewed / name, fs::copy_options::overwrite_existing);
    }
    const testing::DecodedResult want = testing::decode_result_file(reviewed / name);
    const testing::DecodedResult got = testing::decode_result_file(made);
    EXPECT_EQ(testing::compare_results(want, got), "") << name;
    EXPECT_EQ(got.int_of("NNP"), 20);
  }
  for (const char* folder : {"Flow", "EleVar", "Heat", "Chem", "Mech"})
    EXPECT_TRUE(fs::is_empty(t.path() / "Output" / folder)) << folder;
}

}  // namespace
}  // namespace qwm
