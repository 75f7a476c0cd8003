// The console as a user watching a run sees it: each step's lines are
// handed on (flushed) when the step ends, not when a buffer fills, and the
// last line says how the run ended, in the main printout as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/services.hpp"
#include "executive/executive.hpp"
#include "setup/setup_driver.hpp"
#include "case_input.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

namespace fs = std::filesystem;

// A console that keeps what was written and, at every flush, what had been
// written up to then.
class FlushLog : public std::stringbuf {
 public:
  std::vector<std::string> at_flush;

 protected:
  int sync() override {
    at_flush.push_back(str());
    return std::stringbuf::sync();
  }
};

// Runs a case folder (its input_from, then its input) in process.
struct ConsoleRun {
  TempDir dir;
  FlushLog log;
  std::ostream console{&log};
  std::istringstream keyboard;
  int code = -1;

  explicit ConsoleRun(const std::string& name) {
    qwm::testing::copy_case_input(name, dir.path());
    Model m(console, keyboard);
    m.args.push_back(dir.path().string());
    install_services(m);
    QWM_0_Setup(m);
    QWM43(m);
    code = finish_run(m);
    m.io.units.close_all();
  }
};

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string last_line(const std::string& text) {
  std::istringstream in(text);
  std::string line, last;
  while (std::getline(in, line))
    if (line.find_first_not_of(' ') != std::string::npos) last = line;
  return last;
}

// Every step of the 30-step drained column ends with one line of the
// coupling record: for each k the console was flushed right after the k-th.
TEST(ConsoleProgress, EachStepIsFlushedWhenItEnds) {
  ConsoleRun r("flow_budget/drained");
  ASSERT_EQ(r.code, 0);
  const std::string step_end = "No Flow-Chem coupling\n";
  ASSERT_EQ(count_of(r.log.str(), step_end), 30);
  std::vector<bool> seen(31, false);
  for (const auto& text : r.log.at_flush) {
    const int k = count_of(text, step_end);
    if (text.size() >= step_end.size() &&
        text.compare(text.size() - step_end.size(), step_end.size(), step_end) == 0)
      seen[static_cast<size_t>(k)] = true;
  }
  for (int k = 1; k <= 30; ++k) EXPECT_TRUE(seen[static_cast<size_t>(k)]) << "step " << k;
}

// How the run ended, on the console's last line and in the main printout:
// the step limit, the time limit (the closed column stops at TMAX = 8 before
// its 30 steps), or a run without time steps.
TEST(ConsoleProgress, LastLineSaysHowTheRunEnded) {
  const struct {
    const char* name;
    const char* line;
  } cases[] = {{"flow_budget/drained", " STEP LIMIT REACHED!"},
               {"flow_budget/infiltration", " TIME LIMIT REACHED!"},
               {"flow_column_steady", " RUN COMPLETED!"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleRun r(c.name);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(last_line(r.log.str()), c.line);
    ASSERT_FALSE(r.log.at_flush.empty());
    EXPECT_EQ(last_line(r.log.at_flush.back()), c.line);  // flushed with it
    const std::string printout = read_file(r.dir / "Output/Original/qwm.out");
    EXPECT_EQ(count_of(printout, std::string(c.line) + "\n"), 1);
  }
}

}  // namespace
}  // namespace qwm::testing
