// Free-format reading: hand-checked tables, error reports, fixed-width text
// lines, and a comparison with gfortran's list-directed READ on the same
// lines (tests/core/oracle_listread.f90).
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/listread.hpp"
#include "core/stop.hpp"
#include "test_paths.hpp"

namespace qwm::test_listread {
namespace {

// Lines held in memory; the text is split at '\n' (a final '\n' ends the
// last line, it does not start another).
class Lines final : public LineSource {
 public:
  explicit Lines(std::string_view text, int unit = 1010, std::string file = "/decks/mxa.dat")
      : unit_(unit), file_(std::move(file)) {
    while (!text.empty()) {
      const auto nl = text.find('\n');
      lines_.emplace_back(text.substr(0, nl));
      text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }
  }
  bool next_line(std::string& line) override {
    if (next_ == lines_.size()) return false;
    line = lines_[next_++];
    return true;
  }
  int unit_number() const override { return unit_; }
  std::string file_name() const override { return file_; }
  long long line_number() const override { return static_cast<long long>(next_); }

 private:
  int unit_;
  std::string file_;
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

// ---------------------------------------------------------------------------
// A script of reads, in the oracle's language ("I n", "R n", "A n len",
// "M n len", "F len"; here separated by ';'), run against one source.  The
// transcript lists per read its items ("-" for an item left unchanged, texts
// in brackets, reals in their shortest exact form) or END / ERR; reads are
// joined by " | ".  After END or ERR nothing more is read.

constexpr int kIntSentinel = -123456789;
constexpr double kRealSentinel = -9.87654321e-300;

std::string real_text(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

struct Step {
  char kind = 'I';
  int n = 1;
  std::size_t len = 1;
};

std::vector<Step> parse_script(std::string_view script) {
  std::vector<Step> steps;
  std::istringstream in{std::string(script)};
  std::string piece;
  while (std::getline(in, piece, ';')) {
    std::istringstream p(piece);
    Step s;
    p >> s.kind;
    if (s.kind == 'F') {
      p >> s.len;
    } else {
      p >> s.n;
      if (s.kind == 'A' || s.kind == 'M') p >> s.len;
    }
    steps.push_back(s);
  }
  return steps;
}

// pad: show texts padded with blanks to their length, as Fortran holds them.
// caught: receives the Stop that ended the script, if any.
std::string run_script(LineSource& src, std::string_view script, bool pad = false,
                       Stop* caught = nullptr) {
  std::string out;
  bool first = true;
  for (const Step& s : parse_script(script)) {
    if (!first) out += " | ";
    first = false;
    std::vector<int> iv(s.n, kIntSentinel);
    std::vector<double> rv(s.n, kRealSentinel);
    const std::string tsent(s.len, '~');
    std::vector<std::string> cv(s.n, tsent);
    try {
      if (s.kind == 'F') {
        cv.assign(1, read_fixed_text(src, s.len, "TITLE"));
      } else {
        ListRead r(src);
        r.allow_non_finite();  // the tables hold what gfortran reads
        for (int i = 0; i < s.n; ++i) {
          if (s.kind == 'I' || s.kind == 'M') r(iv[i], "IV");
          if (s.kind == 'R' || s.kind == 'M') r(rv[i], "RV");
          if (s.kind == 'A' || s.kind == 'M') r.text(cv[i], s.len, "CV");
        }
      }
    } catch (const Stop& e) {
      out += e.message().find(": end of file") != std::string::npos ? "END" : "ERR";
      if (caught) *caught = e;
      return out;
    }
    std::string items;
    auto put = [&items](const std::string& t) {
      if (!items.empty()) items += ' ';
      items += t;
    };
    const int count = s.kind == 'F' ? 1 : s.n;
    for (int i = 0; i < count; ++i) {
      if (s.kind == 'I' || s.kind == 'M') put(iv[i] == kIntSentinel ? "-" : std::to_string(iv[i]));
      if (s.kind == 'R' || s.kind == 'M')
        put(std::bit_cast<std::uint64_t>(rv[i]) == std::bit_cast<std::uint64_t>(kRealSentinel)
                ? "-"
                : real_text(rv[i]));
      if (s.kind == 'A' || s.kind == 'M' || s.kind == 'F') {
        std::string t = cv[i];
        if (t == tsent) {
          put("-");
          continue;
        }
        if (pad) t.resize(s.len, ' ');
        put("[" + t + "]");
      }
    }
    out += items;
  }
  return out;
}

std::string run_text(std::string_view input, std::string_view script) {
  Lines src(input);
  return run_script(src, script);
}

struct Case {
  const char* input;
  const char* script;
  const char* expect;
};

// Separators, nulls, repeats, slashes, and where a statement ends.
constexpr Case kRecords[] = {
    {"3*7 /", "I 4", "7 7 7 -"},
    {"1.5D2, , 2*", "R 4", "150 - - -"},
    {",2,,4 , ,6", "I 6", "- 2 - 4 - 6"},
    // a slash mid-line: the next statement starts on the next line
    {"1 / 2 3\n4", "I 2;I 1", "1 - | 4"},
    {"/\n7", "I 2;I 1", "- - | 7"},
    {"2*5/ 9\n8", "I 4;I 1", "5 5 - - | 8"},
    // over several lines, blank lines skipped, the rest of the last line ignored
    {"1\n\n   \n  2 3\n4 5 6\n7", "I 4;I 1", "1 2 3 4 | 7"},
    {"3*7 8\n9", "I 2;I 1", "7 7 | 9"},
    // tabs and a stray CR separate like blanks
    {"\t1\t2,\t3\r4 ,5", "I 5", "1 2 3 4 5"},
    // a comma closing a line belongs to the value before it
    {"1,\n,3\n4,\n5", "I 4;I 1", "1 - 3 4 | 5"},
    {"5\n,6", "I 2", "5 6"},
    {"5\n,\n ,\n,6", "I 2", "5 6"},
    {"5\n, ,6", "I 3", "5 - 6"},
    // so is a comma after a blank first line
    {"\n ,5 6", "I 2", "5 6"},
    {"\n,,5", "I 2", "- 5"},
    // but after a null, a comma is another null
    {",\n,5", "I 3", "- - 5"},
    {"2*,4\n2*\n,7", "I 3;I 3", "- - 4 | - - 7"},
    {"2* 5", "I 3", "- - 5"},
    // a statement without items still uses up a line
    {"5\n6", "I 0;I 1", " | 6"},
    // end of file before every item has a value
    {"1 2", "I 3", "END"},
    {"", "I 1", "END"},
    {"\n\n", "I 1", "END"},
    {", ,", "I 3", "END"},
    {"1,2,", "I 3", "END"},
    {"2*", "R 1;R 1", "- | END"},
    // mixed kinds
    {"1 2 abc 3 4 'd e' 5", "M 2 4", "1 2 [abc] 3 4 [d e]"},
    {"1, 2.5, 3*, 4", "M 2 4", "1 2.5 - - - [4]"},
    {"1 2", "M 1 4", "END"},
};

constexpr Case kIntegers[] = {
    {"+5 -0 007 2*-5", "I 5", "5 0 7 -5 -5"},
    {"2147483647 -2147483647 -2147483648 00000000002147483647", "I 4",
     "2147483647 -2147483647 -2147483648 2147483647"},
    {"200000000*5", "I 1", "5"},
    {"2147483648", "I 1", "ERR"},
    {"-2147483649", "I 1", "ERR"},
    {"1.5", "I 1", "ERR"},
    {"1e3", "I 1", "ERR"},
    {"1.", "I 1", "ERR"},
    {"abc", "I 1", "ERR"},
    {"+", "I 1", "ERR"},
    {"+-5", "I 1", "ERR"},
    {"5x", "I 1", "ERR"},
    {"'5'", "I 1", "ERR"},
    {"*5", "I 1", "ERR"},
    {"2 *5", "I 2", "ERR"},
    {"2*3*4", "I 1", "ERR"},
    {"0*5", "I 1", "ERR"},
    {"200000001*5", "I 1", "ERR"},
};

constexpr Case kReals[] = {
    {"1 1. .5 -1.5E3 1.5D2 1.5d-2", "R 6", "1 1 0.5 -1500 150 0.015"},
    {"1.0+3 1.0-3 +.5e+1 1+3 5.+3 .5-3 1.5q2 1.5E+003", "R 8",
     "1000 0.001 5 1000 5000 5e-04 150 1500"},
    {"inf -INF +Infinity nan -nan NaN(123) nan(a.b)", "R 7", "inf -inf inf nan -nan nan nan"},
    // overflow to infinity, underflow to zero, subnormals
    {"1e400 -1d400 1e-400 -1e-400 -0 4.9e-324 2.4703282292062328e-324 2.4703282292062327e-324",
     "R 8", "inf -inf 0 -0 -0 5e-324 5e-324 0"},
    // correct rounding: ties to even, and just past a tie
    {"9007199254740993 9007199254740993.000000000000000000001 "
     "1.00000000000000011102230246251565404236316680908203125 "
     "1.000000000000000111022302462515654042363166809082031251 "
     "1.7976931348623158e308 1.7976931348623159e308",
     "R 6", "9007199254740992 9007199254740994 1 1.0000000000000002 1.7976931348623157e+308 inf"},
    {".", "R 1", "ERR"},
    {"-.", "R 1", "ERR"},
    {".e5", "R 1", "ERR"},
    {"e5", "R 1", "ERR"},
    {"1e", "R 1", "ERR"},
    {"1e+", "R 1", "ERR"},
    {"1+", "R 1", "ERR"},
    {"1.5E 3", "R 2", "ERR"},
    {"1.5x", "R 1", "ERR"},
    {"1..5", "R 1", "ERR"},
    {"1.5e+-3", "R 1", "ERR"},
    {"--1", "R 1", "ERR"},
    {"0x1p3", "R 1", "ERR"},
    {"infin", "R 1", "ERR"},
    {"nan(", "R 1", "ERR"},
    {"nan()()", "R 1", "ERR"},
    {"'1.5'", "R 1", "ERR"},
};

constexpr Case kTexts[] = {
    {"abc 'a b' \"x y\"", "A 3 8", "[abc] [a b] [x y]"},
    {"'it''s' \"say \"\"hi\"\"\" '' ''''", "A 4 12", "[it's] [say \"hi\"] [] [']"},
    {"'a\"b' \"a'b\" a'b", "A 3 8", "[a\"b] [a'b] [a'b]"},
    {"'ab  '", "A 1 8", "[ab  ]"},
    // unquoted texts end at a blank, tab, comma or slash
    {"ab,cd\tef gh/ij", "A 5 8", "[ab] [cd] [ef] [gh] -"},
    {"'a,b/c' x=1 !y", "A 3 8", "[a,b/c] [x=1] [!y]"},
    // a longer value keeps its leftmost characters
    {"'abcdefghij' abcdefghij", "A 2 6", "[abcdef] [abcdef]"},
    {"2*abc 2*'a b' 2*3*4 abc*2 *x 12abc*3", "A 9 8",
     "[abc] [abc] [a b] [a b] [3*4] [3*4] [abc*2] [*x] [12abc*3]"},
    {"2*, 'q' /", "A 4 4", "- - [q] -"},
    // a quoted text runs over line ends, which add nothing
    {"'ab\ncd' 'ab \n\n cd' 'x''\n'", "A 3 8", "[abcd] [ab  cd] [x']"},
    {"'ab\ncd' junk\nnext", "A 1 8;A 1 8", "[abcd] | [next]"},
    {"'ab'\n'cd'", "A 2 4", "[ab] [cd]"},
    {"'abc'def", "A 1 8", "ERR"},
    {"'ab", "A 1 8", "[ab]"},  // the end of the file closes a quoted text
    {"'ab\ncd", "A 2 8", "END"},
    {"0*x", "A 1 4", "ERR"},
    // fixed-width lines: cut or padded
    {"1 2 3\n4 5 6", "F 3;F 8;F 2", "[1 2] | [4 5 6   ] | END"},
};

// Where gfortran 12 differs on purpose: it takes a semicolon for a comma, and
// an item still takes a value written right after a slash that starts a
// continuation line.  Not compared with gfortran.
constexpr Case kNotAsGfortran12[] = {
    {"1;2", "I 2", "ERR"},
    {"1.5;2", "R 1", "ERR"},
    {"ab;cd x", "A 2 8", "[ab;cd] [x]"},
    {"5\n/7 8", "I 3", "5 - -"},
    {"\n /'ab' 8", "A 2 4", "- -"},
};

void check_table(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c)
    EXPECT_EQ(run_text(c->input, c->script), c->expect)
        << "input: " << c->input << "\nscript: " << c->script;
}

TEST(ListRead, SeparatorsRepeatsNullsAndSlashes) {
  check_table(std::begin(kRecords), std::end(kRecords));
}
TEST(ListRead, Integers) { check_table(std::begin(kIntegers), std::end(kIntegers)); }
TEST(ListRead, Reals) { check_table(std::begin(kReals), std::end(kReals)); }
TEST(ListRead, Texts) { check_table(std::begin(kTexts), std::end(kTexts)); }
TEST(ListRead, SemicolonsAndSlashesUnlikeGfortran12) {
  check_table(std::begin(kNotAsGfortran12), std::end(kNotAsGfortran12));
}

TEST(ListRead, SlashEndsTheStatement) {
  Lines src("4 / 5 6\n7");
  int a = 0, b = -1, c = -1;
  ListRead r(src);
  r(a, "A");
  EXPECT_FALSE(r.ended());
  r(b, "B")(c, "C");
  EXPECT_TRUE(r.ended());
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(c, -1);
  int d = 0;
  ListRead{src}(d, "D");
  EXPECT_EQ(d, 7);
}

TEST(ListRead, TextIsCutButNotPadded) {
  Lines src("'abcdef' ab");
  std::string s, t;
  ListRead{src}.text(s, 4, "S").text(t, 4, "T");
  EXPECT_EQ(s, "abcd");
  EXPECT_EQ(t, "ab");
}

// ---------------------------------------------------------------------------
// Error reports.

struct ErrorCase {
  const char* input;
  const char* script;  // items are named IV, RV, CV (see run_script)
  const char* message;
};

constexpr ErrorCase kErrors[] = {
    {"1.5", "I 1",
     "Error reading unit 1010, file \"/decks/mxa.dat\", line 1, item IV: \"1.5\" is not an integer"},
    {"2147483648", "I 1",
     "Error reading unit 1010, file \"/decks/mxa.dat\", line 1, item IV: \"2147483648\" is out of the integer range"},
    {"1 2.5", "I 2",
     "Error reading unit 1010, file \"/decks/mxa.dat\", line 1, item IV: \"2.5\" is not an integer"},
    {"'7'", "I 1",
     "Error reading unit 1010, file \"/decks/mxa.dat\", line 1, item IV: quoted text \"7\" is not an integer"},
    {"1,x", "R 2",
     "Error reading unit 1010, file \"/decks/mxa.dat\", line 1, item RV: \"x\" is not a real number"},
    {"1 2\n3", "I 4",
     "Error reading unit 1010, file \"/decks/mxa.dat\", line 2, item IV: end of file"},
    {"", "A 1 4", "Error reading unit 1010, file \"/decks/mxa.dat\", item CV: end of file"},
    {"'ab\ncd", "A 2 4",
     "Error reading unit 1010, file \"/decks/mxa.dat\", line 2, item CV: end of file"},
    {"'ab'c", "A 1 4",
     "Error reading unit 1010, file \"/decks/mxa.dat\", line 1, item CV: quoted text \"ab\" is followed by \"c\" without a "
     "separator"},
    {"0*1", "I 1",
     "Error reading unit 1010, file \"/decks/mxa.dat\", line 1, item IV: \"0*1\" has a repeat count outside 1 to 200000000"},
    {"", "F 80", "Error reading unit 1010, file \"/decks/mxa.dat\", item TITLE: end of file"},
};

TEST(ListRead, ErrorsStopWithReadErrorNamingUnitFileAndItem) {
  for (const ErrorCase& c : kErrors) {
    Lines src(c.input);
    Stop caught;
    run_script(src, c.script, false, &caught);
    EXPECT_EQ(caught.code(), kExitReadError) << c.input;
    EXPECT_EQ(caught.message(), c.message) << c.input;
  }
}

TEST(ListRead, ErrorNamesTheFirstItemWithoutValue) {
  Lines src("32 7\n", 104, "C:\\run\\QWM_module_setup.dat");
  int k[4] = {};
  try {
    ListRead{src}(k[0], "K_BINARY_INPUT(1)")(k[1], "K_BINARY_INPUT(2)")(k[2], "K_BINARY_INPUT(3)")(
        k[3], "K_BINARY_INPUT(4)");
    FAIL() << "no error";
  } catch (const Stop& e) {
    EXPECT_EQ(e.code(), kExitReadError);
    EXPECT_EQ(
        e.message(),
        "Error reading unit 104, file \"C:\\run\\QWM_module_setup.dat\", line 1, item K_BINARY_INPUT(3): "
        "end of file");
  }
}

// By default a real must be finite: NaN, an infinity and an overflow to one
// are refused with the deck's own text, the line and the item.
TEST(ListRead, NonFiniteRealsAreRefusedUnlessAllowed) {
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {"1.0 NaN", "line 1, item B: \"NaN\" is not a finite real number"},
      {"1.0\n\n -Infinity", "line 3, item B: \"-Infinity\" is not a finite real number"},
      {"2*1e999", "line 1, item A: \"1e999\" is not a finite real number"},
      {"1.0 nan(7)", "line 1, item B: \"nan(7)\" is not a finite real number"},
  };
  for (const auto& c : cases) {
    Lines src(c.input);
    double a = 0.0, b = 0.0;
    try {
      ListRead{src}(a, "A")(b, "B");
      FAIL() << c.input;
    } catch (const Stop& e) {
      EXPECT_EQ(e.code(), kExitReadError);
      EXPECT_EQ(e.message(),
                std::string("Error reading unit 1010, file \"/decks/mxa.dat\", ") + c.message);
    }
    Lines again(c.input);
    ListRead{again}.allow_non_finite()(a, "A")(b, "B");
    EXPECT_FALSE(std::isfinite(a) && std::isfinite(b)) << c.input;
  }
  // Null values and slashes leave a non-finite value alone; integers are
  // untouched by the rule.
  Lines src(",\n2 /");
  double a = std::numeric_limits<double>::quiet_NaN();
  int k = 0;
  ListRead{src}(a, "A")(k, "K");
  EXPECT_TRUE(std::isnan(a));
  EXPECT_EQ(k, 2);
}

// line(): the line of the last value taken, repeats and continuation lines
// included.
TEST(ListRead, LineOfTheLastValue) {
  Lines src("\n1 2\n\n3*4\n5");
  ListRead r(src);
  EXPECT_EQ(r.line(), 0);
  int v[6] = {};
  r(v[0], "V")(v[1], "V");
  EXPECT_EQ(r.line(), 2);
  r(v[2], "V");
  EXPECT_EQ(r.line(), 4);
  r(v[3], "V")(v[4], "V");
  EXPECT_EQ(r.line(), 4);
  r(v[5], "V");
  EXPECT_EQ(r.line(), 5);
}

TEST(ReadFixedText, CutsAndPads) {
  Lines src("a title longer than ten\nshort\n\n");
  EXPECT_EQ(read_fixed_text(src, 10, "T"), "a title lo");
  EXPECT_EQ(read_fixed_text(src, 8, "T"), "short   ");
  EXPECT_EQ(read_fixed_text(src, 3, "T"), "   ");
  EXPECT_THROW(read_fixed_text(src, 3, "T"), Stop);
}

// ---------------------------------------------------------------------------
// The same lines read by gfortran.

#ifdef QWM_ORACLE_LISTREAD

// A scenario: a data file and the reads made on it.
struct Scenario {
  std::string input;
  std::string script;
};

void add_cases(std::vector<Scenario>& out, const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) out.push_back({c->input, c->script});
}

// Keeps generated input clear of the slash habit of kNotAsGfortran12: a
// slash first on a line gets a blank after it.
void blank_after_leading_slash(std::string& input) {
  bool line_start = true;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '\n') {
      line_start = true;
    } else if (c == '/' && line_start) {
      input.insert(i + 1, " ");
      line_start = false;
    } else if (c != ' ' && c != '\t') {
      line_start = false;
    }
  }
}

// Random records of integers, repeats, nulls, commas, slashes and line ends,
// read by random-sized statements.
std::vector<Scenario> random_records(std::mt19937& rng, int count) {
  std::vector<Scenario> out;
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int k = 0; k < count; ++k) {
    Scenario s;
    const int pieces = 5 + pick(40);
    for (int i = 0; i < pieces; ++i) {
      switch (pick(12)) {
        case 0: s.input += ","; break;
        case 1: s.input += " , "; break;
        case 2: s.input += pick(4) == 0 ? "/" : " "; break;
        case 3: s.input += "\n"; break;
        case 4: s.input += pick(2) ? "\n\n" : "\t"; break;
        case 5: s.input += std::to_string(1 + pick(3)) + "*"; break;
        case 6:
          s.input += std::to_string(1 + pick(3)) + "*" + std::to_string(pick(100) - 50);
          break;
        default: s.input += std::to_string(pick(2000) - 1000); break;
      }
      if (pick(6)) s.input += ' ';
    }
    const int reads = 1 + pick(4);
    for (int i = 0; i < reads; ++i) {
      if (i) s.script += ';';
      s.script += "I " + std::to_string(1 + pick(7));
    }
    out.push_back(std::move(s));
  }
  return out;
}

// Random texts, quoted (with doubled quotes and line ends inside) or not,
// with repeats and nulls, read as texts of random length.
std::vector<Scenario> random_texts(std::mt19937& rng, int count) {
  std::vector<Scenario> out;
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::string chars = "abcXYZ019.+-*=!";
  for (int k = 0; k < count; ++k) {
    Scenario s;
    const int pieces = 3 + pick(12);
    for (int i = 0; i < pieces; ++i) {
      if (pick(4) == 0) s.input += std::to_string(1 + pick(3)) + "*";
      switch (pick(6)) {
        case 0: s.input += pick(2) ? "," : "\n"; break;
        case 1:
        case 2: {
          const char q = pick(2) ? '\'' : '"';
          s.input += q;
          for (int n = pick(8); n > 0; --n) {
            switch (pick(8)) {
              case 0: s.input += std::string(2, q); break;
              case 1: s.input += '\n'; break;
              case 2: s.input += pick(2) ? " " : ",/"; break;
              case 3: s.input += q == '"' ? '\'' : '"'; break;
              default: s.input += chars[pick(static_cast<int>(chars.size()))]; break;
            }
          }
          s.input += q;
          break;
        }
        default:
          for (int n = 1 + pick(9); n > 0; --n)
            s.input += chars[pick(static_cast<int>(chars.size()))];
          break;
      }
      s.input += pick(5) == 0 ? "\n" : pick(4) == 0 ? " /" : " ";
    }
    const int reads = 1 + pick(3);
    for (int i = 0; i < reads; ++i) {
      if (i) s.script += ';';
      s.script += "A " + std::to_string(1 + pick(5)) + " " + std::to_string(1 + pick(10));
    }
    out.push_back(std::move(s));
  }
  return out;
}

// Random real constants in every form the reader takes.
Scenario random_reals(std::mt19937& rng, int count) {
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto digits = [&](int n) {
    std::string d;
    for (int i = 0; i < n; ++i) d += static_cast<char>('0' + pick(10));
    return d;
  };
  Scenario s;
  for (int i = 0; i < count; ++i) {
    std::string v;
    if (pick(3) == 0) v += pick(2) ? '-' : '+';
    const int ni = pick(4) == 0 ? 0 : 1 + pick(pick(5) == 0 ? 25 : 6);
    v += digits(ni);
    if (ni == 0 || pick(3))
      v += '.' + digits((ni == 0 ? 1 : 0) + (pick(4) == 0 ? pick(30) : pick(8)));
    switch (pick(5)) {
      case 0: break;
      case 1: v += "+" + std::to_string(pick(320)); break;
      case 2: v += "-" + std::to_string(pick(340)); break;
      default:
        v += "eEdDqQ"[pick(6)];
        if (pick(2)) v += pick(2) ? '-' : '+';
        v += std::to_string(pick(pick(6) == 0 ? 400 : 40));
        break;
    }
    s.input += v;
    s.input += (i % 8 == 7) ? "\n" : " ";
  }
  s.script = "R " + std::to_string(count);
  return s;
}

std::string oracle_row(const std::string& line) {
  // "I v", "R bits es", "A [text]", "<kind> unchanged"
  const char kind = line[0];
  const std::string rest = line.substr(2);
  if (rest == "unchanged") return "-";
  if (kind == 'I') return rest;
  if (kind == 'R') {
    std::int64_t bits = 0;
    std::from_chars(rest.data(), rest.data() + rest.size(), bits);
    return real_text(std::bit_cast<double>(bits));
  }
  return rest;  // text, already in brackets
}

TEST(ListRead, AgreesWithGfortran) {
  std::vector<Scenario> all;
  add_cases(all, std::begin(kRecords), std::end(kRecords));
  add_cases(all, std::begin(kIntegers), std::end(kIntegers));
  add_cases(all, std::begin(kReals), std::end(kReals));
  add_cases(all, std::begin(kTexts), std::end(kTexts));
  std::mt19937 rng(20240611u);
  for (Scenario& s : random_records(rng, 300)) all.push_back(std::move(s));
  for (Scenario& s : random_texts(rng, 300)) all.push_back(std::move(s));
  for (Scenario& s : all) blank_after_leading_slash(s.input);
  for (int i = 0; i < 10; ++i) all.push_back(random_reals(rng, 200));
  {
    // integers around the 32-bit edges
    Scenario s;
    const char* fixed[] = {"2147483647", "-2147483647", "-2147483648", "+2147483647",
                           "0",          "-0",          "+0"};
    for (const char* f : fixed) s.input += std::string(f) + "\n";
    s.script = "I 7";
    all.push_back(s);
  }

  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("qwm_listread_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const fs::path script = dir / "script.txt";
  const fs::path result = dir / "result.txt";
  {
    std::ofstream sf(script);
    for (std::size_t k = 0; k < all.size(); ++k) {
      const fs::path data = dir / ("case" + std::to_string(k) + ".txt");
      std::ofstream df(data, std::ios::binary);
      df << all[k].input;
      if (!all[k].input.empty() && all[k].input.back() != '\n') df << '\n';
      sf << "OPEN " << data.string() << '\n';
      for (const Step& st : parse_script(all[k].script)) {
        sf << st.kind;
        if (st.kind == 'F') {
          sf << ' ' << st.len;
        } else {
          sf << ' ' << st.n;
          if (st.kind == 'A' || st.kind == 'M') sf << ' ' << st.len;
        }
        sf << '\n';
      }
    }
  }
  const std::string cmd = std::string("'") + QWM_ORACLE_LISTREAD + "' '" + script.string() +
                          "' > '" + result.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  // Rebuild the oracle's transcripts in run_script's form, one per scenario.
  std::vector<std::string> expected;
  std::ifstream rf(result);
  std::string line, items;
  bool open_read = false;
  int reads = 0;
  auto close_read = [&] {
    if (open_read) expected.back() += items;
    open_read = false;
    items.clear();
  };
  while (std::getline(rf, line)) {
    if (line.rfind("OPEN", 0) == 0) {
      close_read();
      expected.emplace_back();
      reads = 0;
    } else if (line.rfind("READ", 0) == 0) {
      close_read();
      std::string& t = expected.back();
      if (reads++ > 0) t += " | ";
      const std::string status = line.substr(line.rfind(' ') + 1);
      if (status == "OK") {
        open_read = true;
      } else {
        t += status;
      }
    } else {
      if (!items.empty()) items += ' ';
      items += oracle_row(line);
    }
  }
  close_read();
  ASSERT_EQ(expected.size(), all.size()) << "oracle transcript incomplete: " << result;

  for (std::size_t k = 0; k < all.size(); ++k) {
    Lines src(all[k].input);
    EXPECT_EQ(run_script(src, all[k].script, /*pad=*/true), expected[k])
        << "case " << k << "\ninput:\n"
        << all[k].input << "\nscript: " << all[k].script;
  }
  fs::remove_all(dir);
}

#else

TEST(ListRead, AgreesWithGfortran) { GTEST_SKIP() << "no Fortran compiler: oracle not built"; }

#endif

// A statement that leaves numbers on its last line tells its source once,
// naming the file, the line, its last item and what was left; a word after
// the values (the decks' comments), a slash, a line used up, or a statement
// ended by an error says nothing.
class Noting final : public LineSource {
 public:
  explicit Noting(std::string_view text) : lines_(text) {}
  bool next_line(std::string& line) override { return lines_.next_line(line); }
  int unit_number() const override { return lines_.unit_number(); }
  std::string file_name() const override { return lines_.file_name(); }
  long long line_number() const override { return lines_.line_number(); }
  void unread_values(std::string_view text) override { notes.emplace_back(text); }
  std::vector<std::string> notes;

 private:
  Lines lines_;
};

TEST(ListRead, UnreadValuesOnTheLastLineAreNoted) {
  struct Case {
    const char* text;
    int items;
    const char* note;  // "" for none
  };
  const Case cases[] = {
      {"4 0 5 20 5\n", 1,
       "WARNING! file \"/decks/mxa.dat\", line 1, item v1: the values \"0 5 20 5\" after it on "
       "the line are not read (the next record starts on the next line)"},
      {"1 2\n3 4 -5.0e3\n", 3, "line 2, item v3: the values \"4 -5.0e3\""},
      {"1 2 , 3\n", 2, "the values \"3\""},
      {"1 2 3*0\n", 2, "the values \"3*0\""},
      {"1 2      KMODF KMODC\n", 2, ""},
      {"1 2 NaN 3\n", 2, ""},
      {"1 2 / 3 4\n", 3, ""},
      {"1 2\n", 2, ""},
      {"2*1 5\n", 1, "the values \"5\""},
      {"3*1\n", 2, ""},  // copies of a repeat left over are not separate values
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Noting src(c.text);
    {
      ListRead r(src);
      int v = 0;
      for (int k = 1; k <= c.items; ++k) r(v, "v" + std::to_string(k));
    }
    if (std::string(c.note).empty()) {
      EXPECT_TRUE(src.notes.empty()) << src.notes.front();
    } else {
      ASSERT_EQ(src.notes.size(), 1u);
      EXPECT_NE(src.notes[0].find(c.note), std::string::npos) << src.notes[0];
    }
  }
  // A statement ended by a read error says only the error.
  Noting src("1 x 3 4\n");
  const auto read_two = [&] {
    ListRead r(src);
    int a = 0;
    int b = 0;
    r(a, "a")(b, "b");
  };
  EXPECT_THROW(read_two(), Stop);
  EXPECT_TRUE(src.notes.empty());
}

// Names are texts: one holding a NUL byte is refused, and the message shows
// the byte escaped instead of ending there.
TEST(ListRead, NulInATextIsRefusedAndShownEscaped) {
  Lines src(std::string_view("'CA\0X' 1\n", 10));
  std::string name;
  try {
    ListRead(src).text(name, 8, "species name");
    FAIL() << "no stop";
  } catch (const Stop& s) {
    EXPECT_EQ(s.code(), kExitReadError);
    EXPECT_NE(s.message().find("item species name: \"CA\\0X\" holds a NUL byte"), std::string::npos)
        << s.message();
    EXPECT_EQ(s.message().find('\0'), std::string::npos);
  }
}

TEST(Stop, ControlBytesAreShownEscaped) {
  std::string text = "a";
  text += '\0';
  text += "b";
  text += '\x01';
  text += "c\td\ne";
  text += '\x7f';
  const Stop s(text);
  EXPECT_EQ(s.message(), "a\\0b\\x01c\td\ne\\x7F");
  EXPECT_EQ(std::string(s.what()), s.message());
}

}  // namespace
}  // namespace qwm::test_listread
