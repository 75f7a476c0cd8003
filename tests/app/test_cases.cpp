// End-to-end runs: every folder under tests/cases (or one level further down,
// in a folder that groups cases) is a working directory that qwm runs on a
// temporary copy of: the folder named in its file "input_from" (relative to
// the source tree), when given, with its own "input" folder copied over it.  The folder
// "expected" holds what the run must give: "console.txt" (standard output,
// the run's working directory written as @WRKDIR@), "exit_code" (0 when
// absent) and, under "files", any file of the working directory after the run.
// Numbers compare within a relative tolerance where they keep their columns
// and widths, everything else exactly; a binary result file is decoded by its
// kind (result_decoder.hpp) and compared field by field: integers and texts
// exactly, reals within the tolerance.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "result_decoder.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace {

using qwm::testing::read_file;
using qwm::testing::TempDir;

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  std::string l;
  while (std::getline(in, l)) v.push_back(l);
  return v;
}

// The tokens of a line (runs of non-blank characters) with their first
// columns.
struct Token {
  std::size_t at;
  std::string text;
};
std::vector<Token> tokens_of(const std::string& line) {
  std::vector<Token> v;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    const std::size_t b = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    v.push_back({b, line.substr(b, i - b)});
  }
  return v;
}

// A number token in any of the printed forms (D or E exponent, or an exponent
// without its letter such as 1.000000-200).
bool as_number(std::string t, double& v) {
  std::replace(t.begin(), t.end(), 'D', 'E');
  std::replace(t.begin(), t.end(), 'd', 'E');
  const auto e = t.find_last_of("+-");
  if (e != std::string::npos && e > 0 && std::isdigit(static_cast<unsigned char>(t[e - 1])) &&
      t.find('E') == std::string::npos)
    t.insert(e, "E");
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  return !t.empty() && end == t.c_str() + t.size() &&
         t.find_first_of("0123456789") != std::string::npos;
}

// Lines are equal when they are equal character for character, except that
// a number may differ within a relative tolerance where it stands in the
// same columns: the text around it and its field width equal.  A shifted
// column, a changed width or a blank line against an empty one differ.
bool same_line(const std::string& el, const std::string& al) {
  if (el == al) return true;
  if (el.size() != al.size()) return false;
  const auto et = tokens_of(el), at = tokens_of(al);
  if (et.size() != at.size()) return false;
  for (std::size_t k = 0; k < et.size(); ++k) {
    if (et[k].at != at[k].at || et[k].text.size() != at[k].text.size()) return false;
    if (et[k].text == at[k].text) continue;
    double x, y;
    if (!as_number(et[k].text, x) || !as_number(at[k].text, y) ||
        !(std::fabs(x - y) <= 1e-9 * std::max(std::fabs(x), std::fabs(y)) + 1e-300))
      return false;
  }
  return true;
}

// Empty when equal, else a description of the first difference.
std::string compare(const std::string& expected, const std::string& actual) {
  const auto a = lines_of(actual), e = lines_of(expected);
  for (std::size_t i = 0; i < std::max(a.size(), e.size()); ++i) {
    const bool missing = i >= e.size() || i >= a.size();
    const std::string el = i < e.size() ? e[i] : "<end>", al = i < a.size() ? a[i] : "<end>";
    const bool same = !missing && same_line(el, al);
    if (!same)
      return "line " + std::to_string(i + 1) + "\n  expected: [" + el + "]\n  actual:   [" + al +
             "]";
  }
  return {};
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
    s.replace(p, from.size(), to);
  return s;
}

TEST(CaseComparison, NumbersMayDifferOnlyInTheirOwnColumns) {
  const struct {
    const char* expected;
    const char* actual;
    bool same;
  } cases[] = {
      {" X =  1.000000D+00", " X =  1.000000D+00", true},
      {" X =  1.0000000000D+00", " X =  1.0000000001D+00", true},  // within tolerance
      {" X =  1.000000D+00", " X =  1.000001D+00", false},         // beyond it
      {" X =  1.000000D+00", " X = 1.000000D+00", false},          // shifted column
      {" X =  1.000000D+00", " X =   1.000000D+00", false},        // wider line
      {"    12    13", "    12   13 ", false},                     // field moved left
      {" ", "", false},                                            // blank against empty
      {"", " ", false},
      {" A  1.5", " B  1.5", false},  // text differs
      {" 1.0-200", " 1.0-200", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(compare(c.expected, c.actual).empty(), c.same)
        << "[" << c.expected << "] [" << c.actual << "]";
  // A missing or extra line differs, even an empty one.
  EXPECT_FALSE(compare("a\n", "a\n\n").empty());
  EXPECT_FALSE(compare("a\n\n", "a\n").empty());
}

class Cases : public ::testing::TestWithParam<std::string> {};

TEST_P(Cases, RunMatchesExpected) {
  const fs::path src = QWM_SOURCE_DIR;
  const fs::path c = src / "tests/cases" / GetParam();
  TempDir t;
  if (fs::exists(c / "input_from")) {
    std::string rel = read_file(c / "input_from");
    rel.erase(rel.find_last_not_of(" \n\r") + 1);
    fs::copy(src / rel, t.path(), fs::copy_options::recursive);
  }
  // The case's own files, over those of "input_from".
  if (fs::exists(c / "input"))
    fs::copy(c / "input", t.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const fs::path out = t.path() / "console.out";
  const std::string cmd = std::string("\"") + QWM_BINARY + "\" \"" + t.path().string() + "\" > \"" +
                          out.string() + "\" 2>&1 < /dev/null";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  int expect_rc = 0;
  if (fs::exists(c / "expected/exit_code"))
    expect_rc = std::stoi(read_file(c / "expected/exit_code"));
  EXPECT_EQ(WEXITSTATUS(rc), expect_rc);

  const std::string wrk = t.path().string() + "/";
  const std::string console = replace_all(read_file(c / "expected/console.txt"), "@WRKDIR@", wrk);
  EXPECT_EQ(compare(console, read_file(out)), "") << "console output";

  const fs::path files = c / "expected/files";
  if (fs::exists(files)) {
    for (const auto& f : fs::recursive_directory_iterator(files)) {
      if (!f.is_regular_file()) continue;
      const fs::path rel = fs::relative(f.path(), files);
      ASSERT_TRUE(fs::exists(t.path() / rel)) << rel;
      if (qwm::testing::result_kind_of(rel)) {
        EXPECT_EQ(qwm::testing::compare_results(qwm::testing::decode_result_file(f.path()),
                                                qwm::testing::decode_result_file(t.path() / rel)),
                  "")
            << rel;
        continue;
      }
      EXPECT_EQ(compare(replace_all(read_file(f.path()), "@WRKDIR@", wrk),
                        read_file(t.path() / rel)),
                "")
          << rel;
    }
  }
}

// Every folder under tests/cases that holds "expected"; a folder without it
// groups cases one level down (named group/case).
std::vector<std::string> case_names() {
  std::vector<std::string> v;
  const fs::path root = fs::path(QWM_SOURCE_DIR) / "tests/cases";
  for (const auto& d : fs::directory_iterator(root)) {
    if (!d.is_directory()) continue;
    const std::string name = d.path().filename().string();
    if (fs::exists(d.path() / "expected")) {
      v.push_back(name);
      continue;
    }
    for (const auto& e : fs::directory_iterator(d.path()))
      if (e.is_directory() && fs::exists(e.path() / "expected"))
        v.push_back(name + "/" + e.path().filename().string());
  }
  std::sort(v.begin(), v.end());
  return v;
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Cases, ::testing::ValuesIn(case_names()), [](const auto& info) {
  std::string n = info.param;
  std::replace_if(
      n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); },
      '_');
  return n;
});

}  // namespace
