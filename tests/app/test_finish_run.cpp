// A run that reached stand-ins: each routine is noted once on the console,
// the run's end names how many were skipped and gives status 3; a run that
// reached none ends with 0 and writes nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/services.hpp"
#include "core/nonconvergence.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"
#include "setup/services.hpp"

namespace qwm {
namespace {

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(FinishRun, ReachedStandInsAreNotedOnceAndGiveStatusThree) {
  std::ostringstream out;
  std::istringstream in;
  Model m(out, in);
  m.xsvc = reporting_executive_services();
  m.xsvc.NODVA2(m);
  m.xsvc.NODVA2(m);
  m.xsvc.GET_RUNTIME_RECORD(m, 1, "FLOW_BEG");
  m.xsvc.GET_RUNTIME_RECORD(m, 1, "FLOW_END");
  EXPECT_EQ(finish_run(m), kExitIncomplete);
  const std::string text = out.str();
  EXPECT_EQ(count_of(text, " NOTE: NODVA2 IS NOT BUILT YET; SKIPPED"), 1) << text;
  EXPECT_EQ(count_of(text, " NOTE: GET_RUNTIME_RECORD IS NOT BUILT YET; SKIPPED"), 1) << text;
  EXPECT_EQ(count_of(text, " INCOMPLETE RUN: 2 ROUTINES NOT BUILT"), 1) << text;
  // every call is kept, with its scalar arguments
  EXPECT_EQ(m.seam_log.size(), 4u);
  EXPECT_EQ(m.seam_log.back(), "GET_RUNTIME_RECORD 1 FLOW_END");
}

TEST(FinishRun, NothingSkippedEndsNormally) {
  std::ostringstream out;
  std::istringstream in;
  Model m(out, in);
  m.xsvc = recording_executive_services();
  m.xsvc.NODVA2(m);  // a test's recording stand-in reports nothing
  EXPECT_EQ(finish_run(m), 0);
  EXPECT_EQ(out.str().find("INCOMPLETE"), std::string::npos);
  EXPECT_EQ(out.str().find("NOT BUILT"), std::string::npos);
}

// Unconverged iterations: one line per process and kind, on the console, on
// the error stream and in order of first report, with the first step and
// node; the run's status is kExitNotConverged even where stand-ins were hit.
TEST(FinishRun, UnconvergedIterationsAreCountedAndGiveTheirOwnStatus) {
  std::ostringstream out, err;
  std::istringstream in;
  Model m(out, in);
  m.nonconv.report("FLOW", "PICARD ITERATION", 3);
  m.nonconv.report("CHEMISTRY", "NODE SOLVE", 4, 17);
  m.nonconv.report("FLOW", "PICARD ITERATION", 5);
  m.nonconv.report("CHEMISTRY", "NODE SOLVE", 4, 18);
  m.nonconv.report("CHEMISTRY", "NODE SOLVE", 6, 2);
  m.not_built.emplace_back("NODVA2");
  EXPECT_EQ(m.nonconv.count("FLOW", "PICARD ITERATION"), 2);
  EXPECT_EQ(m.nonconv.count("HEAT", "PICARD ITERATION"), 0);
  EXPECT_EQ(finish_run(m, err), kExitNotConverged);
  const std::string expected =
      " NOT CONVERGED: FLOW PICARD ITERATION: 2 TIMES, FIRST AT STEP 3\n"
      " NOT CONVERGED: CHEMISTRY NODE SOLVE: 3 TIMES, FIRST AT STEP 4, NODE 17\n";
  EXPECT_EQ(err.str(), expected);
  EXPECT_NE(out.str().find(expected), std::string::npos) << out.str();
  EXPECT_NE(kExitNotConverged, kExitStop);
  EXPECT_NE(kExitNotConverged, kExitReadError);
  EXPECT_NE(kExitNotConverged, kExitIncomplete);
}

}  // namespace
}  // namespace qwm
