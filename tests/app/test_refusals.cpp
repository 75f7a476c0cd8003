// Deck and array-size values that used to crash a run or run it to a wrong
// answer with exit 0: each row changes one line of one of the project's own
// working directories and says what the run must print and the status it
// must end with.  A run ended by a signal fails every row.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace fs = std::filesystem;

namespace qwm::testing {
namespace {

struct Mutation {
  const char* from;  // working directory, relative to the source tree
  const char* file;
  int line;          // 1-based line replaced
  const char* text;  // its new text
  const char* expect;  // text the console must hold
  int status;
};

// Runs qwm on a copy of `from` with one line replaced; returns the console
// (standard output and error) and the exit status (-1 for a signal).
std::string run_mutated(const Mutation& c, int& status) {
  TempDir t;
  fs::copy(fs::path(QWM_SOURCE_DIR) / c.from, t.path(), fs::copy_options::recursive);
  const fs::path deck = t.path() / c.file;
  std::istringstream in(read_file(deck));
  std::string out, l;
  for (int n = 1; std::getline(in, l); ++n) out += (n == c.line ? std::string(c.text) : l) + "\n";
  write_file(deck, out);
  const fs::path console = t.path() / "console.out";
  const std::string cmd = std::string("\"") + QWM_BINARY + "\" \"" + t.path().string() +
                          "\" > \"" + console.string() + "\" 2>&1 < /dev/null";
  const int rc = std::system(cmd.c_str());
  status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return read_file(console);
}

void run_table(const std::vector<Mutation>& cases) {
  for (const Mutation& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "/" + c.file + ":" + std::to_string(c.line) + " [" +
                 c.text + "]");
    int status = 0;
    const std::string console = run_mutated(c, status);
    EXPECT_EQ(status, c.status);
    EXPECT_NE(console.find(c.expect), std::string::npos) << console.substr(
        console.size() > 600 ? console.size() - 600 : 0);
  }
}

constexpr const char* kBasic = "examples/basic";
constexpr const char* kCalcite = "tests/cases/chem_calcite/input";
constexpr const char* kMech = "tests/cases/mech_deck/input";

// Counts and maxima that indexed outside an array.
TEST(Refusals, CountsAndMaximaThatIndexedOutsideAnArray) {
  run_table({
      // A first count of 0 or less means no entries: the run goes on (it
      // wrote before the injected-water ratios and crashed at the end).
      {kBasic, "general.inp", 33, "-1 0 0", "QWM Completed!", 0},
      {kBasic, "general.inp", 35, "-3 0 0", "QWM Completed!", 0},
      // Maxima indexed at fixed positions, checked at set-up (a null value,
      // ",,", leaves one at 0).
      {kCalcite, "qwm.mxa", 28, " 0 5 2 5",
       "qwm.mxa\": MXSPRC = 0 is below 1, the chemistry element-source profiles", 1},
      {kCalcite, "qwm.mxa", 28, " 2 5,,5",
       "qwm.mxa\": MXWPRC = 0 is below 1, the chemistry well profiles", 1},
      {kBasic, "qwm.mxa", 8, " 2 20 10 0 8",
       "qwm.mxa\": MXPRP = 0 is below 10, the rows of the transport material table PROP", 1},
      {kBasic, "qwm.mxa", 8, " 2 20 10 10 6",
       "qwm.mxa\": MXPRPT = 6 is below 8, the rows of the heat material table PROPT", 1},
      // The transport solver's rows hold NJBD coefficients in MXBW columns.
      {kCalcite, "qwm.mxa", 4, " 1 0 9 4",
       "NODE-NEIGHBOUR WIDTH NJBD=   9 EXCEEDS MAX. ALLOWABLE MXBW=   1 STOP", 1},
      // The water species indexes the species tables.
      {kCalcite, "general.inp", 33, "1000000",
       "section 5, water species record: water species index = 1000000 is outside 0 .. 8", 1},
      {kCalcite, "general.inp", 33, "-1",
       "section 5, water species record: water species index = -1 is outside 0 .. 8", 1},
  });
}

}  // namespace
}  // namespace qwm::testing
