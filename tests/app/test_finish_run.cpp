// The service tables of a run are complete, and a run's end names what was
// left unconverged.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/services.hpp"
#include "core/nonconvergence.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"
#include "setup/services.hpp"
#include "setup/standin.hpp"

namespace qwm {
namespace {

// The entries of a table that are empty or a test's stand-in, by name.
template <class Table>
std::vector<std::string> missing(Table& t) {
  std::vector<std::string> v;
  t.for_each([&](const char* name, const auto& entry) {
    if (!entry || is_standin(entry)) v.emplace_back(name);
  });
  return v;
}

template <class Table>
int entries(Table& t) {
  int n = 0;
  t.for_each([&](const char*, const auto&) { ++n; });
  return n;
}

// Every entry of every table is a real routine after install_services: a
// routine whose registration line is missing fails here rather than in a
// run.
TEST(InstallServices, EveryEntryIsARealRoutine) {
  std::ostringstream out;
  std::istringstream in;
  Model m(out, in);
  install_services(m);
  EXPECT_EQ(missing(m.setup_services), std::vector<std::string>{});
  EXPECT_EQ(missing(m.executive_services), std::vector<std::string>{});
  EXPECT_EQ(missing(m.chemistry_services), std::vector<std::string>{});
  // (46 set-up, 60 executive and 50 chemistry entries)
  EXPECT_EQ(entries(m.setup_services) + entries(m.executive_services) +
                entries(m.chemistry_services),
            156);
}

// The check sees both kinds of gap: a Model's default tables are all
// stand-ins, and an emptied entry is named.
TEST(InstallServices, StandInsAndEmptyEntriesAreNamed) {
  std::ostringstream out;
  std::istringstream in;
  Model m(out, in);
  EXPECT_EQ(missing(m.executive_services).size(),
            static_cast<std::size_t>(entries(m.executive_services)));
  EXPECT_EQ(missing(m.chemistry_services).size(),
            static_cast<std::size_t>(entries(m.chemistry_services)));
  install_services(m);
  m.executive_services.NODVA2 = nullptr;
  m.chemistry_services.JACOB_LOG = recording_chemistry_services().JACOB_LOG;
  EXPECT_EQ(missing(m.executive_services), std::vector<std::string>{"NODVA2"});
  EXPECT_EQ(missing(m.chemistry_services), std::vector<std::string>{"JACOB_LOG"});
  // a test's stand-in logs its call with the scalar arguments
  m.executive_services = recording_executive_services();
  m.executive_services.GET_RUNTIME_RECORD(m, 1, "FLOW_END");
  EXPECT_EQ(m.seam_log, std::vector<std::string>{"GET_RUNTIME_RECORD 1 FLOW_END"});
}

TEST(FinishRun, ARunThatConvergedEndsWithZeroAndWritesNothing) {
  std::ostringstream out, err;
  std::istringstream in;
  Model m(out, in);
  EXPECT_EQ(finish_run(m, err), 0);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "");
}

// Unconverged iterations: one line per process and kind, on the console, on
// the error stream and in order of first report, with the first step and
// node; the run's status is kExitNotConverged.
TEST(FinishRun, UnconvergedIterationsAreCountedAndGiveTheirOwnStatus) {
  std::ostringstream out, err;
  std::istringstream in;
  Model m(out, in);
  m.nonconv.report("FLOW", "PICARD ITERATION", 3);
  m.nonconv.report("CHEMISTRY", "NODE SOLVE", 4, 17);
  m.nonconv.report("FLOW", "PICARD ITERATION", 5);
  m.nonconv.report("CHEMISTRY", "NODE SOLVE", 4, 18);
  m.nonconv.report("CHEMISTRY", "NODE SOLVE", 6, 2);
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
}

}  // namespace
}  // namespace qwm
