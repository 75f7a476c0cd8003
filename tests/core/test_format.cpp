// Edit-descriptor output and list-directed output.  The hand-written tables
// state the expected records; the oracle test sends those same rows, and a
// broad sweep of values and descriptors, through gfortran and requires the
// same characters.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "test_paths.hpp"

namespace qwm {
namespace {

// Checks fortran_format, FortranFormat and list_format along three routes that share the const
// tables below. The table tests compare each row with its written text, and the append test runs
// the same rows behind a prefix. The reference test turns each RefDescriptor into a format with
// spelling() and compares the result with strings that ref_fixed or ref_exponential build from
// printf digits. The oracle test flattens the tables and the sweeps into OracleCase entries,
// writes them as lines for an external program, and matches its records to the cases by position,
// so the order of cases must stay the same from writing to comparing.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Not constexpr like kInf, because std::nan is an ordinary library call.
const double kNaN = std::nan("");

// A newline in expected separates records, so "  1\n" means a record followed by an empty one.
// Rows that leave out the last member get gfortran_agrees = true and are also sent to the oracle.
struct Row {
  const char* fmt;
  std::vector<FmtArg> items;
  const char* expected;
  bool gfortran_agrees = true;  // false: we keep the standard's meaning on purpose
};

// Number editing: field widths, stars, signs, rounding, exponents, G's choice.
const std::vector<Row> kNumbers = {
    {"(I5)", {42}, "   42"},
    {"(I5)", {-9999}, "-9999"},
    {"(I5)", {-99999999}, "*****"},
    {"(I5.3)", {-7}, " -007"},
    {"(I5.0)", {0}, "     "},
    {"(I0)", {-42}, "-42"},
    {"(I11)", {INT_MIN}, "-2147483648"},
    {"(SP,I5)", {0}, "   +0"},
    {"(F6.2)", {-0.0}, " -0.00"},
    {"(F6.2)", {0.0}, "  0.00"},
    {"(F4.1)", {-0.04}, "-0.0"},  // rounds to zero, keeps its sign
    {"(F4.2)", {0.5}, "0.50"},
    {"(F3.2)", {0.5}, ".50"},  // the optional zero goes first
    {"(F4.2)", {-0.5}, "-.50"},
    {"(F2.2)", {0.5}, "**"},
    {"(F2.0)", {-0.4}, "**"},  // "-0." cannot lose its zero
    {"(F5.0)", {12.0}, "  12."},
    {"(F5.2)", {0.125}, " 0.12"},  // exact tie: half-even
    {"(F5.0)", {2.5}, "   2."},
    {"(F5.1)", {0.35}, "  0.3"},  // 0.35 is just below in binary
    {"(F12.6)", {9.9999995}, "    9.999999"},
    {"(F12.6)", {9.99999951}, "   10.000000"},
    {"(F10.3)", {1.0e300}, "**********"},
    {"(F0.3)", {-0.5}, "-.500"},
    {"(-3P,F10.1)", {149.5}, "       0.1"},  // rounding above the units
    {"(E12.4)", {1.0}, "  0.1000E+01"},
    {"(E8.3)", {1.0}, ".100E+01"},
    {"(E8.3)", {-1.0}, "********"},
    {"(E10.3)", {-0.0}, "-0.000E+00"},
    {"(E15.6)", {1.0e-200}, "   0.100000-199"},  // three-digit exponent drops the letter
    {"(1P,E15.6)", {1.0e-200}, "   1.000000-200"},
    {"(1P,E15.6)", {1.0e99}, "   1.000000E+99"},
    {"(2P,E15.6)", {1.0}, "   10.00000E-01"},
    {"(-2P,E15.6)", {1.0}, "   0.001000E+03"},
    {"(E12.4E3)", {1.0}, " 0.1000E+001"},
    {"(E12.4E1)", {1.0e10}, "************"},
    {"(D12.4)", {1.0}, "  0.1000D+01"},
    {"(D12.4)", {1.0e200}, "  0.1000+201"},
    {"(ES13.7)", {1.0}, "1.0000000E+00"},
    {"(ES13.7)", {-1.0}, "*************"},
    {"(ES12.4)", {-12345.678}, " -1.2346E+04"},
    {"(EN12.3)", {12345.0}, "  12.345E+03"},
    {"(EN12.3)", {999.9999}, "   1.000E+03"},
    {"(EN12.3)", {0.00012345}, " 123.450E-06"},
    // F with a scale factor below -d rounds above the units place
    {"(-2P,F6.0)", {50.0}, "    0."},
    {"(-2P,F6.0)", {150.0}, "    2."},
    {"(-3P,F6.1)", {5000.0}, "   5.0"},
    // (1e98 is a hair below 10^98, which no double holds: its decimal
    // exponent is 97, not the 98 of seventeen digits, which wrote one digit
    // too many)
    {"(-6P,F100.1)",
     {1e98},
     "      99999999999999999769037024514370800696612547992403838920556863966097586548129676477911932478.7"},
    // a hair below 1e-305, which no double holds: seventeen digits round it
    // to 1e-305, its exponent is -306 all the same
    {"(EN24.16)", {0x1.c16c5c5253575p-1014}, " 10.0000000000000000-306"},
    {"(EN24.18)", {0x1.c16c5c5253575p-1014}, "9.999999999999999963-306"},
    {"(G12.4)", {0.0}, "   0.000    "},
    {"(G12.4)", {1.0}, "   1.000    "},
    {"(G12.4)", {0.1}, "  0.1000    "},
    {"(G12.4)", {0.09999}, "  0.9999E-01"},
    {"(G12.4)", {123.456}, "   123.5    "},
    {"(G12.4)", {999.95}, "   1000.    "},
    {"(G12.4)", {9999.0}, "   9999.    "},
    {"(G12.4)", {9999.5}, "  0.1000E+05"},
    {"(G12.4)", {1.0e10}, "  0.1000E+11"},
    {"(G12.1)", {0.95}, "      1.    "},
    {"(G12.4E3)", {1.0e-200}, " 0.1000E-199"},
    {"(G12.4E1)", {1.0}, "    1.000   "},
    {"(1P,G12.4)", {1.0}, "   1.000    "},  // no scaling in the F form
    {"(1P,G12.4)", {1.0e10}, "  1.0000E+10"},
    {"(G5.4)", {1.0}, "*****"},
    {"(G12.4)", {12}, "          12"},
    {"(G0)", {1.5}, "1.5000000000000000"},
    {"(G0)", {-12}, "-12"},
    {"(F10.3)", {kInf}, "  Infinity"},
    {"(F8.3)", {-kInf}, "    -Inf"},
    {"(F3.3)", {-kInf}, "***"},
    {"(SP,F4.3)", {kInf}, "+Inf"},
    {"(E10.3)", {kNaN}, "       NaN"},
};

// Text items, literals and positioning.
const std::vector<Row> kTexts = {
    {"(A)", {"hello"}, "hello"},
    {"(A3)", {"hello"}, "hel"},
    {"(A8)", {"hello"}, "   hello"},
    {"(2A3)", {"ab", "cd"}, " ab cd"},
    {"(G12.4)", {"ab"}, "          ab"},
    {"('it''s',\"a\"\"b\",'a\"b',\"it's\")", {}, "it'sa\"ba\"bit's"},
    {"(5Hhello,I2)", {1}, "hello 1"},
    {"(3habc,I2)", {1}, "abc 1"},
    {"(i3 , f 6. 2)", {1, 2.0}, "  1  2.00"},
    {"(1x,a,1p,e15.6)", {"TMAX", 1.0e99}, " TMAX   1.000000E+99"},
    {"(I3,5X,'x')", {1}, "  1     x"},
    {"(I3,20X)", {1}, "  1"},  // no trailing blanks from a move alone
    {"(I3,T10)", {1}, "  1"},
    {"(3X,'a')", {}, "   a"},
    {"('abcdef',T3,'X')", {}, "abXdef"},
    {"('abcdef',TL2,'X')", {}, "abcdXf"},
    {"('abcdef',TL20,'X')", {}, "Xbcdef"},
    {"('abcdef',T1,I2)", {7}, " 7cdef"},
    {"('ab',T10,'c',T5,'d')", {}, "ab  d    c"},
    {"('abc',T10,A)", {""}, "abc      "},  // an empty item still fills the gap
    {"(I2,TL1,'x')", {12}, "1x"},
    {"(SP,I3,SS,I3,S,I3)", {1, 2, 3}, " +1  2  3"},
    {"(SP,F5.1,S,F5.1)", {1.0, 2.0}, " +1.0  2.0"},
    {"(BN,BZ,I3)", {1}, "  1"},
    // gfortran mishandles two tabs in a row (it may even write bytes of an
    // earlier record); the second tab simply applies here.
    {"('abcdef',T4,T9,'c')", {}, "abcdef  c", false},
};

// Format control: records, reversion, stopping, mode carry-over.
const std::vector<Row> kControl = {
    {"(I3)", {}, ""},
    {"('hi')", {}, "hi"},
    {"(2I3)", {1, 2, 3, 4, 5}, "  1  2\n  3  4\n  5"},
    {"(I3,/,I3)", {1, 2}, "  1\n  2"},
    {"(I3,2/,I3)", {1, 2}, "  1\n\n  2"},
    {"(I3,/)", {1}, "  1\n"},
    {"(/,I3)", {1}, "\n  1"},
    {"(I3/)", {1, 2}, "  1\n\n  2\n"},
    {"(I3,' units')", {1}, "  1 units"},
    {"(I3,' units',I3)", {1}, "  1 units"},
    {"(I3,:,' units')", {1}, "  1"},
    {"(I3,'a',:,'b')", {1, 2}, "  1ab\n  2a"},
    {"(' x=',I3,' y=',I3)", {1, 2, 3}, " x=  1 y=  2\n x=  3 y="},
    {"(2(2(I2)))", {1, 2, 3, 4, 5}, " 1 2 3 4\n 5"},
    {"(2(I3),/)", {1, 2, 3}, "  1  2\n\n  3"},
    {"(I2,2(I2,'x'),'end')", {1, 2, 3, 4, 5, 6, 7}, " 1 2x 3xend\n 4x 5xend\n 6x 7xend"},
    {"(I2,2(I2,(I1,'x')),'e')", {1, 2, 3, 4, 5, 6, 7, 8, 9}, " 1 23x 45xe\n 67x 89xe"},
    {"(I2,(I1),2(I2))", {1, 2, 3, 4, 5, 6}, " 12 3 4\n 5 6"},
    {"(1P,E12.4,F10.3)", {1.0, 1.0}, "  1.0000E+00    10.000"},
    {"(1PE12.4,0P,F10.3)", {1.0, 1.0}, "  1.0000E+00     1.000"},
    {"(1P2E12.4)", {1.0, 2.0, 3.0}, "  1.0000E+00  2.0000E+00\n  3.0000E+00"},
    {"(E12.4,1P)", {1.0, 2.0}, "  0.1000E+01\n  2.0000E+00"},
    {"(E12.4,(1P,E12.4))", {1.0, 2.0, 3.0}, "  0.1000E+01  2.0000E+00\n  3.0000E+00"},
    {"(I3,SP,I3)", {1, 2, 3}, "  1 +2\n +3"},
};

// List-directed output.
struct ListRow {
  // There is no format here: the layout follows from the types and values of the items alone,
  // including which kinds stand next to each other.
  std::vector<FmtArg> items;
  const char* expected;
};

// Reals carry 17 significant digits. From 0.1 up to below 1e17 they are written without an
// exponent, and five blanks stand where "E+017" would be; 0.09999999999999999 and 1.0e17 are the
// first rows on either side that switch to the exponent form.
const std::vector<ListRow> kList = {
    {{}, ""},
    {{""}, " "},
    {{1}, "           1"},
    {{INT_MIN, 0}, " -2147483648           0"},
    {{"abc", 1}, " abc           1"},
    {{1, "abc"}, "           1 abc"},
    {{"abc", "def"}, " abcdef"},  // no blank between two texts
    {{1, "", 2}, "           1            2"},
    {{1.0}, "   1.0000000000000000     "},
    {{1.0, 2.0}, "   1.0000000000000000        2.0000000000000000     "},
    {{-0.0}, "  -0.0000000000000000     "},
    {{0.1}, "  0.10000000000000001     "},
    {{0.09999999999999999}, "   9.9999999999999992E-002"},
    {{1.0e15}, "   1000000000000000.0     "},
    {{1.0e16}, "   10000000000000000.     "},
    {{1.0e17}, "   1.0000000000000000E+017"},
    {{1.0e99}, "   9.9999999999999997E+098"},
    {{-1.0e-5}, "  -1.0000000000000001E-005"},
    {{"x", 1.0, "y"}, " x   1.0000000000000000      y"},
    {{kInf, -kInf, kNaN},
     "                  Infinity                 -Infinity                       NaN"},
};

void expect_rows(const std::vector<Row>& rows) {
  // The trace adds the format to a failure message, and EXPECT_EQ lets the remaining rows run
  // after a mismatch.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fmt);
    EXPECT_EQ(fortran_format(r.fmt, r.items), r.expected);
  }
}

TEST(FortranFormat, NumberFields) { expect_rows(kNumbers); }

TEST(FortranFormat, TextLiteralsAndPositions) { expect_rows(kTexts); }

TEST(FortranFormat, FormatControl) { expect_rows(kControl); }

TEST(FortranFormat, ParsedOnceAndReusable) {
  // The scale factor and sign mode belong to one call, not to the object.
  FortranFormat f("(I3,SP,I3)");
  // Two descriptors serve three items, so the format starts over for the third. SP is still in
  // force within the call, which is why 3 comes out as " +3" although it is edited by the first
  // I3.
  EXPECT_EQ(f({1, 2, 3}), "  1 +2\n +3");
  // A sign mode left over from the call before would give " +4" here.
  EXPECT_EQ(f({4}), "  4");
  // The parsed format must survive a move: g may not depend on anything that stays behind in f.
  FortranFormat g = std::move(f);
  const std::vector<FmtArg> items = {5, 6};
  EXPECT_EQ(g(items), "  5 +6");
}

TEST(FortranFormat, AppendsAfterWhatTheStringHolds) {
  // Positions count from the record's start, not from the string's.
  for (const std::vector<Row>* rows : {&kNumbers, &kTexts, &kControl}) {
    // For "('abcdef',T3,'X')" the result must end in "recabXdef". Counting columns from the start
    // of the string, or from the start of "rec", would put the X into the earlier text instead.
    for (const Row& r : *rows) {
      SCOPED_TRACE(r.fmt);
      // The prefix holds a finished record and an unfinished one, so neither the string's start
      // nor its last newline marks column 1 of the new output.
      std::string out = "earlier\nrec";
      FortranFormat(r.fmt).append(out, r.items);
      EXPECT_EQ(out, std::string("earlier\nrec") + r.expected);
    }
  }
}

// Each row must end in a Stop whose message holds both the fragment in says and the full format
// text, and whose code is kExitStop. Rewording a message in the formatter can therefore break a
// row here.
TEST(FortranFormat, ErrorsStop) {
  struct Bad {
    const char* fmt;
    std::vector<FmtArg> items;
    const char* says;  // part of the message
  };
  // The scale factor rows sit exactly on the forbidden limits. With d = 6, -6P and 8P must stop,
  // while the reference test below uses -5P and 7P as the outermost values that still work. With d
  // = 0 even the default k = 0 is outside, as -d < k fails.
  const Bad bad[] = {
      // an item the descriptor cannot edit
      {"(A)", {1}, "item 1 is an integer"},
      {"(I3)", {"x"}, "item 1 is text"},
      {"(I3)", {1.0}, "I3 needs an integer"},
      {"(A,F5.1)", {"a", 1}, "item 2"},
      // malformed formats
      {"I3", {}, "begin"},
      {"(I3", {}, "parenthes"},
      {"(I3))", {}, "after"},
      {"(I3,Q)", {}, "Q"},
      {"(P,I3)", {}, "scale factor"},
      {"(F5)", {}, "period"},
      {"(E12)", {}, "period"},
      {"(G5)", {1}, "period"},
      {"(A0)", {}, "A0"},
      {"(I3.4)", {}, "minimum digits"},
      {"(I3,,I3)", {}, "comma"},
      {"(,I3)", {}, "comma"},
      {"(0I3)", {}, "repeat"},
      {"(2'x')", {}, "repeat"},
      {"(T0,I3)", {}, "tab"},
      {"('abc)", {}, "unterminated"},
      {"(3Hab", {}, "Hollerith"},
      // items left with nothing to take them
      {"('hi')", {1}, "no data descriptor"},
      {"(I3,('x'))", {1, 2}, "no data descriptor"},
      // scale factor outside -d < k < d+2 for E
      {"(E10.0)", {1.0}, "scale factor"},
      {"(-6P,E15.6)", {1.0}, "scale factor"},
      {"(8P,E15.6)", {1.0}, "scale factor"},
      {"(G12.0)", {1.0}, "scale factor"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.fmt);
    // Only Stop is caught; an exception of another type leaves the test body and googletest
    // reports it as a failure.
    try {
      fortran_format(b.fmt, b.items);
      // Reached only when the call returned normally, so a format that is wrongly accepted counts
      // as a failure and the loop goes on.
      ADD_FAILURE() << "no Stop";
    } catch (const Stop& s) {
      // The fragment is looked for anywhere in the message, so the words around it are free to
      // change.
      EXPECT_NE(s.message().find(b.says), std::string::npos) << s.message();
      EXPECT_NE(s.message().find(b.fmt), std::string::npos) << s.message();
      EXPECT_EQ(s.code(), kExitStop);
    }
  }
}

TEST(ListFormat, Layout) {
  for (const ListRow& r : kList) {
    // A list row has no format to name it, so the expected text serves as its label.
    SCOPED_TRACE(r.expected);
    EXPECT_EQ(list_format(r.items), r.expected);
  }
}

// ---------------------------------------------------------------------------
// E, D, ES, EN and F fields against a plain reference over many values.
//
// The reference takes its digits from printf (exact rounding, as
// std::to_chars) and lays the field out with whole strings, step by step as
// the rules read; the values are random bit patterns, decimal strings cut
// next to a rounding tie (0.5e-3, 9.9995, ...), powers of ten and their
// neighbours; the descriptors include fields wider than 64 columns and
// hundreds of digits.

struct RefDescriptor {
  // The letters S and N stand for the two-letter forms, so that one char can select the branch in
  // the reference functions.
  char form;    // 'E', 'D', 'S' (ES), 'N' (EN), 'F'
  // w = 0 asks for the narrowest field. For e, a negative value leaves the exponent part out of
  // the descriptor, 0 takes as many exponent digits as needed, and a positive value fixes their
  // number.
  int w, d, e;  // e < 0: not given
  int k = 0;    // scale factor
  bool plus = false;
  // The scale factor is written even when it is 0: {'D', 14, 6, -1, 1} becomes "(1P,D14.6)" and
  // {'S', 13, 7, 3, 0, true} becomes "(0P,SP,ES13.7E3)".
  std::string spelling() const {
    std::string s = std::to_string(k) + "P,";
    if (plus) s += "SP,";
    s += form == 'S' ? "ES" : form == 'N' ? "EN" : std::string(1, form);
    s += std::to_string(w) + "." + std::to_string(d);
    if (e >= 0) s += "E" + std::to_string(e);
    return "(" + s + ")";
  }
};

// av (>= 0) rounded to p significant digits: the digits and the exponent.
std::pair<std::string, int> ref_digits(double av, int p) {
  // The 32 spare bytes hold the point, the letter e, the exponent's sign and digits and the
  // closing null.
  std::vector<char> buf(static_cast<std::size_t>(p) + 32);
  // One digit stands before the point, so precision p - 1 gives p significant digits: 12345.678
  // with p = 5 prints as "1.2346e+04" and returns {"12346", 4}. p must be at least 1, since printf
  // treats a negative precision as absent and would write six decimals.
  std::snprintf(buf.data(), buf.size(), "%.*e", p - 1, av);
  const std::string s(buf.data());
  const std::size_t e = s.find('e');
  std::string digits = s.substr(0, e);
  // With p = 1 printf writes no point, and the single digit must not be touched.
  if (digits.size() > 1) digits.erase(1, 1);  // the point
  return {digits, std::atoi(s.c_str() + e + 1)};
}

std::string ref_justify(const std::string& s, int w) {
  // Width 0 means no padding and no stars.
  if (w == 0) return s;
  // A text of exactly w characters still fits; one more turns the whole field into stars.
  if (s.size() > static_cast<std::size_t>(w)) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

std::string ref_exponential(double x, const RefDescriptor& f) {
  // signbit rather than x < 0, so that -0.0 keeps its minus.
  const std::string sign = std::signbit(x) ? "-" : f.plus ? "+" : "";
  const double av = std::fabs(x);
  // The % operator gives a negative remainder for a negative v, so a plain v % 3 would not do. For
  // v = -4 it yields -1, which becomes 2.
  const auto mod3 = [](int v) { return ((v % 3) + 3) % 3; };
  std::string mantissa;
  int exponent = 0;
  if (f.form == 'E' || f.form == 'D') {
    // A positive k moves k digits before the point and gives d + 1 digits in all. Otherwise -k
    // zeros use up part of the d decimals and d + k digits remain. The smallest case in the
    // descriptor list is k = -5 with d = 6, which leaves one digit.
    const int p = f.k > 0 ? f.d + 1 : f.d + f.k;
    const auto [digits, x10] = ref_digits(av, p);
    // The exponent makes up for the shifted point. For 1.0, whose x10 is 0, 2P gives 0 + 1 - 2 =
    // -1 and "10.00000E-01", while -2P gives 3 and "0.001000E+03" with d = 6. Zero keeps exponent
    // 0; the formula would give it 1 under k = 0.
    if (av != 0.0) exponent = x10 + 1 - f.k;
    mantissa = f.k > 0 ? digits.substr(0, f.k) + "." + digits.substr(f.k)
                       : "0." + std::string(static_cast<std::size_t>(-f.k), '0') + digits;
  } else if (f.form == 'S') {
    const auto [digits, x10] = ref_digits(av, f.d + 1);
    exponent = av != 0.0 ? x10 : 0;
    mantissa = digits.substr(0, 1) + "." + digits.substr(1);
  } else {
    int lead = 1;
    // Zero has no decimal exponent to round to a multiple of three, so it is laid out directly as
    // one digit and d decimals, all zeros.
    std::string digits(static_cast<std::size_t>(f.d) + 1, '0');
    if (av != 0.0) {
      // the exact decimal exponent (every digit of the double: no rounding up)
      const int e0 = ref_digits(av, 780).second;
      // Between one and three digits go before the point, depending on e0 modulo 3, and d follow
      // it. For 0.00012345 with d = 3, e0 is -4, so six digits are taken: "123450", with lead 3
      // and exponent -6.
      auto [rounded, x10] = ref_digits(av, f.d + 1 + mod3(e0));
      // Taken from x10, not e0, because a carry can change the number of leading digits.
      lead = mod3(x10) + 1;
      // After a carry the digit count chosen from e0 no longer fits. 999.9999 with d = 3 has e0 =
      // 2 and rounds to six digits with x10 = 3; lead is now 1, so the digits are rebuilt as "1"
      // and three zeros, giving "1.000E+03".
      digits =
          x10 > e0 ? "1" + std::string(static_cast<std::size_t>(f.d + lead - 1), '0') : rounded;
      // Taking off the extra leading digits leaves a multiple of three.
      exponent = x10 - (lead - 1);
    }
    mantissa = digits.substr(0, static_cast<std::size_t>(lead)) + "." +
               digits.substr(static_cast<std::size_t>(lead));
  }
  std::string exp_digits = std::to_string(std::abs(exponent));
  const std::string exp_sign = exponent < 0 ? "-" : "+";
  const std::string letter = f.form == 'D' ? "D" : "E";
  std::string exp_part;
  const std::string overflow(f.w > 0 ? static_cast<std::size_t>(f.w) : sign.size() + f.d + 1, '*');
  // A zero-width field drops an exponent of 0 altogether: E0.3 of 0.5 is "0.500".
  if (f.w == 0 && exponent == 0) {
    exp_part = "";
  } else if (f.e > 0) {
    // Too many digits for a given exponent width fill the field with stars: E12.4E1 of 1e10 needs
    // exponent 11, two digits where one is allowed.
    if (exp_digits.size() > static_cast<std::size_t>(f.e)) return overflow;
    exp_part = letter + exp_sign + std::string(f.e - exp_digits.size(), '0') + exp_digits;
  } else if (f.w != 0 && f.e < 0) {
    // Without a given width, three exponent digits push out the letter, so 1e-200 under E15.6 ends
    // in "-199"; one or two digits are written as two behind the letter.
    if (exp_digits.size() > 3) return overflow;
    exp_part = exp_digits.size() == 3
                   ? exp_sign + exp_digits
                   : letter + exp_sign + (exp_digits.size() < 2 ? "0" : "") + exp_digits;
  } else {
    // Left over are e = 0 and zero width without e. Both write the exponent without padding, so
    // E12.4E0 of 1.0 ends in "E+1".
    exp_part = letter + exp_sign + exp_digits;
  }
  std::string s = sign + mantissa + exp_part;
  const bool e_form = f.form == 'E' || f.form == 'D';
  // Only E and D may give up the zero before the point, and only when the field is too narrow.
  // E8.3 of 1.0 needs nine characters as "0.100E+01" and fits as ".100E+01"; ref_justify turns
  // whatever is still too long into stars.
  if (e_form && f.w > 0 && s.size() > static_cast<std::size_t>(f.w) &&
      mantissa.compare(0, 2, "0.") == 0) {
    s = sign + mantissa.substr(1) + exp_part;
  }
  return ref_justify(s, f.w);
}

// The scale factor k is not applied here, so an F entry in the descriptor list must keep k = 0 for
// the comparison to hold.
std::string ref_fixed(double x, const RefDescriptor& f) {
  const std::string sign = std::signbit(x) ? "-" : f.plus ? "+" : "";
  // The largest double has 309 digits before the point, so 400 bytes beyond the d decimals also
  // cover the point and the null.
  std::vector<char> buf(static_cast<std::size_t>(f.d) + 400);
  std::snprintf(buf.data(), buf.size(), "%.*f", f.d, std::fabs(x));
  std::string n(buf.data());
  // printf leaves out the point at precision 0, but an F field has one: 12.0 under F5.0 is "12.".
  if (f.d == 0) n += '.';
  std::string s = sign + n;
  // At width 0 the leading zero goes in every case, so -0.5 under F0.3 is "-.500"; at a fixed
  // width it goes only when the field is too narrow. With d = 0 it stays, as nothing but a point
  // would be left.
  if (n[0] == '0' && f.d > 0 && (f.w == 0 || s.size() > static_cast<std::size_t>(f.w))) {
    s = sign + n.substr(1);
  }
  return ref_justify(s, f.w);
}

// The fixed seed gives the same engine output on each run. The order matters too: random patterns,
// short decimals, powers of ten, then the special values, which the caller samples with a stride.
std::vector<double> reference_values(std::size_t random_count) {
  std::mt19937_64 gen(8675309);
  std::vector<double> v;
  // Random bit patterns: every binade, subnormals included.
  while (v.size() < random_count / 2) {
    const double x = std::bit_cast<double>(gen());
    // Infinities and NaNs stay out because the reference functions read digits and an exponent
    // from printf's text, which has neither for them.
    if (std::isfinite(x)) v.push_back(x);
  }
  // Short decimals, most ending in 5: a tie, or next to one in binary.
  std::uniform_int_distribution<int> ndig(1, 9), digit(0, 9), exp10(-330, 308);
  while (v.size() < random_count) {
    // The first digit is 1 to 9, as % binds tighter than +, so the decimal never starts with a
    // zero.
    std::string s = std::to_string(1 + digit(gen) % 9);
    const int n = ndig(gen);
    for (int i = 1; i < n; ++i) s += static_cast<char>('0' + digit(gen));
    if (digit(gen) < 7) s += '5';
    // The exponent range passes both ends of double on purpose: small values become subnormal or
    // zero, and large ones overflow to infinity and are dropped below.
    s += "e" + std::to_string(exp10(gen));
    const double x = std::strtod(s.c_str(), nullptr);
    if (std::isfinite(x)) v.push_back(digit(gen) < 5 ? x : -x);
  }
  for (int e = -323; e <= 308; ++e) {
    const double x = std::strtod(("1e" + std::to_string(e)).c_str(), nullptr);
    // The neighbours on both sides catch a decimal exponent that is off by one where the number of
    // digits changes.
    v.insert(v.end(), {x, std::nextafter(x, 0.0), std::nextafter(x, kInf)});
  }
  v.insert(v.end(), {0.0, -0.0, DBL_MAX, DBL_MIN, 5e-324, 0.5e-3, 9.9995, 999.5, 0.125});
  return v;
}

TEST(FortranFormat, FieldsAgreeWithReference) {
  const RefDescriptor descriptors[] = {
      {'D', 11, 3, -1},
      {'D', 14, 6, -1, 1},
      {'D', 12, 4, -1, 1},
      {'D', 10, 2, -1, 1},
      {'E', 12, 4, -1},
      {'E', 15, 6, -1},
      {'E', 8, 3, -1},
      {'E', 7, 3, -1, 1},
      {'E', 0, 3, -1},
      {'E', 0, 5, -1, 1},
      {'E', 12, 4, 3},
      {'E', 9, 2, 1},
      {'E', 12, 4, 0},
      {'E', 15, 6, -1, 2},
      {'E', 15, 6, -1, -2},
      {'E', 15, 6, -1, 7},
      {'E', 15, 6, -1, -5},
      {'E', 12, 4, -1, 0, true},
      {'S', 12, 4, -1},
      {'S', 0, 3, -1},
      {'S', 13, 7, 3, 0, true},
      {'S', 9, 0, -1},
      {'N', 12, 3, -1},
      {'N', 14, 5, 2},
      {'N', 0, 3, -1},
      {'N', 10, 0, -1},
      {'F', 12, 4, -1},
      {'F', 8, 3, -1},
      {'F', 0, 3, -1},
      {'F', 5, 0, -1, 0, true},
      // wider than 64 columns, and more digits than a buffer on the stack holds
      {'E', 80, 60, -1},
      {'D', 100, 70, -1, 1},
      {'S', 90, 66, -1},
      {'N', 95, 60, 3},
      {'F', 90, 30, -1},
      {'E', 420, 400, -1},
      {'N', 0, 400, -1},
      {'S', 420, 398, 3},
      {'F', 0, 420, -1},
  };
  const std::vector<double> values = reference_values(4000);
  int mismatches = 0;
  std::size_t compared = 0;
  for (const RefDescriptor& f : descriptors) {
    // Parsed once per descriptor and used for all values, so this also relies on calls leaving no
    // state behind.
    const FortranFormat fmt(f.spelling());
    const std::size_t count = f.d > 100 ? 200 : values.size();  // the long ones cost more
    for (std::size_t i = 0; i < count; ++i) {
      // For the long descriptors the stride spreads the 200 samples over the whole list. With 5905
      // values it is 29, and the last index is 199 * 29 = 5771; for the others it is 1. The count
      // must not exceed the number of values, or the stride would be 0.
      const double x = values[i * (values.size() / count)];
      const std::string want = f.form == 'F' ? ref_fixed(x, f) : ref_exponential(x, f);
      const std::string got = fmt({x});
      ++compared;
      // The counter grows only on a difference, because && skips it otherwise. The first 20 are
      // printed in full and the rest only counted for the check at the end.
      if (got != want && ++mismatches <= 20) {
        // Hexadecimal floating point shows the exact bits of x, which matters next to a rounding
        // tie.
        ADD_FAILURE() << f.spelling() << " of " << std::hexfloat << x << "\n  ours:      [" << got
                      << "]\n  reference: [" << want << "]";
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << compared;
}

// ---------------------------------------------------------------------------
// The same cases written by gfortran.

// One case in the oracle's input language (see oracle_format.f90).
struct OracleCase {
  std::string format;         // empty: list-directed
  std::vector<FmtArg> items;  // texts point at string literals
};

// An int row such as "(I5)" with 42 becomes "F|(I5)|i42", and a list-directed case starts with
// "L". The bar separates fields and is not escaped, so formats and texts in the cases must contain
// neither a bar nor a newline.
std::string oracle_line(const OracleCase& c) {
  std::string line = c.format.empty() ? "L" : "F|" + c.format;
  for (const FmtArg& a : c.items) {
    line += '|';
    if (const int* i = std::get_if<int>(&a)) {
      line += 'i' + std::to_string(*i);
    } else if (const double* d = std::get_if<double>(&a)) {
      char hex[24];
      // The bit pattern goes out as 16 hex digits, so 1.0 is "d3FF0000000000000". No decimal
      // conversion can disturb the value, and -0.0 and NaN get through as well. With the letter
      // and the null this takes 18 of the 24 bytes.
      std::snprintf(hex, sizeof hex, "d%016llX",
                    static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(*d)));
      line += hex;
    } else {
      line += 'a';
      line += std::get<std::string_view>(a);
    }
  }
  return line;
}

std::vector<double> sweep_values() {
  std::vector<double> v = {0.0,
                           5e-324,
                           1e-310,
                           DBL_MIN,
                           DBL_MAX,
                           1e-300,
                           1e-100,
                           1e-99,
                           9.99999999e-100,
                           1e99,
                           9.9999999e99,
                           1e100,
                           1e300,
                           99999999999999984.0,
                           123456789.123,
                           0.3,
                           0.35,
                           kInf,
                           kNaN};
  // The runs of nines round up to the next power of ten at different digit counts, which tests the
  // carry and G's choice between its two forms.
  const double mantissas[] = {1.0,   1.25,   2.5,     5.0,      9.5,       0.95,       9.95,
                              9.995, 9.9995, 9.99995, 9.999995, 9.9999995, 9.99999995, 3.45};
  const int exponents[] = {-12, -5, -3, -2, -1, 0, 1, 2, 3, 4, 5, 8, 15, 16, 17};
  for (double m : mantissas) {
    for (int e : exponents) {
      const double x = m * std::pow(10.0, e);
      v.push_back(x);
      v.push_back(std::nextafter(x, kInf));
      v.push_back(std::nextafter(x, 0.0));
    }
  }
  // The size is taken before the loop because the loop itself appends; the 649 values become 1298,
  // among them -0.0 and negative infinity.
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  return v;
}

std::vector<OracleCase> oracle_cases() {
  std::vector<OracleCase> cases;
  auto add_rows = [&](const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      // Rows marked as a deliberate difference are left out here but still checked against their
      // written text by the table tests.
      if (r.gfortran_agrees) cases.push_back({r.fmt, r.items});
    }
  };
  add_rows(kNumbers);
  add_rows(kTexts);
  add_rows(kControl);
  // The empty format marks the case as list-directed, both for oracle_line and for the comparison.
  for (const ListRow& r : kList) cases.push_back({"", r.items});

  const char* real_formats[] = {
      "F8.3",        "F5.0",     "F3.2",     "F4.2",      "F12.6",     "F0.3",      "F0.0",
      "F25.10",      "F40.20",   "SP,F7.2",  "1P,F10.3",  "-2P,F10.4", "-3P,F10.1", "3P,F12.1",
      "E12.4",       "E8.3",     "E10.3",    "E15.6",     "E30.20",    "E12.4E3",   "E12.4E1",
      "E0.3",        "1P,E15.6", "2P,E15.6", "-2P,E15.6", "7P,E15.6",  "1P,E10.0",  "SP,E12.4",
      "D12.4",       "D0.5",     "ES13.7",   "ES12.4",    "ES12.0",    "ES0.3",     "ES12.4E3",
      "SP,ES12.4",   "EN12.3",   "EN12.0",   "EN14.5",    "EN12.3E3",  "EN0.3",     "G12.4",
      "G12.1",       "G12.2",    "G10.3",    "G5.4",      "G12.4E3",   "G12.4E1",   "G0",
      "G0.3",        "1P,G12.4", "2P,G12.4", "-1P,G12.4", "1P,G0",     "G25.17",    "G25.17E3",
      "1P,G25.17E3", "G30.20",   "SP,G12.4", "G0.3E2"};
  for (const char* f : real_formats) {
    for (double x : sweep_values()) cases.push_back({std::string("(") + f + ")", {x}});
  }

  // The last entry is INT_MIN, written as a subtraction because 2147483648 does not fit an int
  // literal.
  const int ints[] = {0,
                      1,
                      -1,
                      7,
                      -7,
                      99,
                      -99,
                      100,
                      999,
                      -999,
                      1000,
                      99999,
                      -9999,
                      -99999,
                      123456,
                      2147483647,
                      -2147483647 - 1};
  const char* int_formats[] = {"I1",   "I3",  "I5",     "I5.3",  "I5.0",  "I0",   "I0.3",
                               "I0.0", "I11", "I12.11", "SP,I4", "SP,I0", "G6.2", "G0"};
  for (const char* f : int_formats) {
    for (int i : ints) cases.push_back({std::string("(") + f + ")", {i}});
  }

  // "ab  " checks that trailing blanks in an item are kept and count towards its width.
  const char* texts[] = {"", "a", "ab  ", "hello world"};
  const char* text_formats[] = {"A", "A1", "A3", "A8", "G5.1", "G0", "2A4"};
  for (const char* f : text_formats) {
    for (const char* t : texts) cases.push_back({std::string("(") + f + ")", {t}});
  }

  // List-directed: every value alone, and every pair and triple of a few
  // samples of each kind.
  for (double x : sweep_values()) cases.push_back({"", {x}});
  // Whether a blank separates two items depends on their kinds, as two texts join directly, so
  // integers, reals and texts are tried in every order: 11 samples give 121 pairs and 1331
  // triples.
  const FmtArg samples[] = {0, -1, 2147483647, 1.0, -1e-5, 1e100, kInf, kNaN, "", "ab ", "x"};
  for (const FmtArg& a : samples) {
    for (const FmtArg& b : samples) {
      cases.push_back({"", {a, b}});
      for (const FmtArg& c : samples) cases.push_back({"", {a, b, c}});
    }
  }
  return cases;
}

TEST(FormatOracle, AgreesWithGfortran) {
#ifndef QWM_ORACLE_FORMAT
  // QWM_ORACLE_FORMAT holds the path of the reference program; a build that does not define it
  // skips this test but runs the others.
  GTEST_SKIP() << "no Fortran compiler: the gfortran reference is not built";
#else
  const std::vector<OracleCase> cases = oracle_cases();

  namespace fs = std::filesystem;
  // The random number in the name keeps test runs at the same time from sharing files.
  const fs::path dir =
      fs::temp_directory_path() / ("qwm_format_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const fs::path input = dir / "cases.txt";
  const fs::path output = dir / "records.txt";
  {
    // The inner block closes the stream, and so flushes it, before the command reads the file.
    // Binary mode keeps each line end a single '\n'.
    std::ofstream in(input, std::ios::binary);
    for (const OracleCase& c : cases) in << oracle_line(c) << '\n';
  }
  // Single quotes keep the shell from splitting paths that contain blanks.
  const std::string cmd = std::string("'") + QWM_ORACLE_FORMAT + "' < '" + input.string() +
                          "' > '" + output.string() + "'";
  // A failed assertion returns at once, so the directory with the input stays behind for a look.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  // The oracle writes "@@" and then the records of each case, one a line.
  std::ifstream out(output, std::ios::binary);
  std::vector<std::vector<std::string>> written;
  std::string line;
  while (std::getline(out, line)) {
    if (line == "@@") {
      // A case may have several records, one or more of them empty, so the marker and not a line
      // count decides where the next case begins.
      written.emplace_back();
    } else {
      ASSERT_FALSE(written.empty()) << "output before the first case";
      written.back().push_back(line);
    }
  }
  out.close();
  fs::remove_all(dir);
  // Cases are matched by index alone, so the counts must agree before written[k] is read.
  ASSERT_EQ(written.size(), cases.size());

  int mismatches = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const OracleCase& c = cases[k];
    std::string want;
    // Newlines go between records, not after the last. The records "  1" and "" join to "  1\n",
    // which is how the formatter returns them.
    for (std::size_t r = 0; r < written[k].size(); ++r) want += (r ? "\n" : "") + written[k][r];
    const std::string got =
        c.format.empty() ? list_format(c.items) : fortran_format(c.format, c.items);
    if (got != want && ++mismatches <= 20) {
      // The case is printed in the oracle's own input form, so it can be fed to that program again
      // by itself.
      ADD_FAILURE() << oracle_line(c) << "\n  ours:     [" << got << "]\n  gfortran: [" << want
                    << "]";
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << cases.size() << " cases";
#endif
}

}  // namespace
}  // namespace qwm
