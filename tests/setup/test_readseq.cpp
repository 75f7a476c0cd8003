// Generation-record readers: blocks read from a deck file, the checks and
// their messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/stop.hpp"
#include "setup/model.hpp"
#include "setup/readseq.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

using qwm::testing::stop_of;

constexpr int kDeck = 1015;
constexpr int kErr = 1094;

class ReadSeq : public ::testing::Test {
 protected:
  ReadSeq() : m(out, in) {
    m.fid.IUNIT_ERR = kErr;
    m.io.units.open(kErr, dir / "err.txt", true);
  }

  // Writes the deck and opens it on `unit`.
  void deck(const std::string& text, int unit = kDeck) {
    qwm::testing::write_file(dir / "deck.txt", text);
    m.io.units.open(unit, dir / "deck.txt");
  }

  std::string next_deck_line(int unit = kDeck) {
    std::string line;
    if (!m.io.units[unit].next_line(line)) return "<eof>";
    return line;
  }

  std::string err_file() { return qwm::testing::read_file(dir / "err.txt"); }

  qwm::testing::TempDir dir;
  std::ostringstream out;
  std::istringstream in;
  Model m;
};

std::vector<int> values(const IArr1& a) { return {a.begin(), a.end()}; }
std::vector<double> values(const RArr1& a) { return {a.begin(), a.end()}; }

constexpr int S = kUnsetInt;
constexpr double U = kUnsetReal;
// An entry past the declared count is neither preset nor scanned: it keeps
// what it held (K in the arrays below, filled in before the read).
constexpr int K = 42;

// ------------------------------------------------------------------ READN

struct IntCase {
  const char* what;
  const char* deck;
  int count;
  std::vector<int> expect;  // the whole array, extent 6
  int ndata;
};

TEST_F(ReadSeq, ReadnGeneratesEntries) {
  const IntCase cases[] = {
      {"closing record alone, count 0", "0 0 0 0 0\n", 0, {K, K, K, K, K, K}, 0},
      {"NSEQ 0 gives one entry", "1 0 1 7 3\n0 /\n", 1, {7, K, K, K, K, K}, 1},
      {"negative NSEQ gives none", "1 -1 1 7 0\n1 1 1 3 2\n0 /\n", 2, {3, 5, K, K, K, K}, 2},
      {"negative IAD runs downwards", "3 2 -1 10 1\n0 /\n", 3, {12, 11, 10, K, K, K}, 3},
      {"index and value steps", "1 2 2 5 -5\n2 2 2 1 1\n0 0 0 0 0\n", 6, {5, 1, 0, 2, -5, 3}, 6},
      {"slash keeps IDV of the previous record",
       "1 1 1 10 5\n3 1 1 20 /\n0 /\n",
       4,
       {10, 15, 20, 25, K, K},
       4},
      {"record over two lines, rest of line skipped",
       "1 2\n 1 4 4 99 99\n0 /\n",
       3,
       {4, 8, 12, K, K, K},
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    deck(c.deck);
    IArr1 a(6);
    a.fill(K);
    READN(m, kDeck, "IBF   ", a, 6, c.count);
    EXPECT_EQ(values(a), c.expect);
    EXPECT_EQ(m.sequence_reader.NDATA, c.ndata);
    EXPECT_EQ(m.sequence_reader.IMISS, 0);
  }
  EXPECT_EQ(err_file(), "");
}

// IAD = 0 writes the whole run into entry I1; every pass still counts.
TEST_F(ReadSeq, ZeroIndexStepOverwritesOneEntry) {
  deck("1 2 0 5 1\n0 /\n");
  IArr1 a(3);
  Stop s = stop_of([&] { READN(m, kDeck, "IBF   ", a, 3, 3); });
  EXPECT_NE(s.message().find("Data No.00000002 is missing"), std::string::npos);
  EXPECT_EQ(values(a), (std::vector<int>{7, S, S}));
  EXPECT_EQ(m.sequence_reader.NDATA, 3);
}

// A record that would take the block past its declared count is refused
// before it generates anything, naming both counts and its line: a repeat
// of 2^31 - 1 entries costs no time.
TEST_F(ReadSeq, RecordPastTheCountRefusedBeforeGenerating) {
  struct Case {
    const char* deck;
    const char* count_name;
    int count;
    std::string counts;
    int line;
  } cases[] = {
      {"1 2 0 5 1\n0 /\n", "NDNP", 1, "at least 3 entries where NDNP = 1", 1},
      {"1 2147483646 0 5 1\n0 /\n", "NDNP", 5, "at least 2147483647 entries where NDNP = 5", 1},
      {"1 1 1 5 1\n3 2147483646 0 5 1\n0 /\n", "", 4,
       "at least 2147483649 entries where the declared count is 4", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    m.io.units.open(kErr, dir / "err.txt", true);
    deck(c.deck);
    IArr1 a(5);
    Stop s = stop_of([&] { READN(m, kDeck, "NPDBF ", a, 5, c.count, c.count_name); });
    EXPECT_EQ(s.message(), " An ERROR occured during READ_SEQUENCE!\n"
                           " Failure while reading   NPDBF  in File No.1015 \n"
                           "     Actual number of data input mismatch declared size of data input\n"
                           "     The records generate " +
                               c.counts + "\n     in file \"" + m.io.units[kDeck].file_name() +
                               "\", line " + std::to_string(c.line) +
                               ", the record that passes the count");
    EXPECT_EQ(m.sequence_reader.NDATA, c.line == 1 ? 0 : 2);
    EXPECT_EQ(err_file(), s.message() + "\n");
  }
}

// A closing line without a slash takes the missing items from the lines
// after it; "0 /" closes on its own line.
TEST_F(ReadSeq, ClosingRecordPosition) {
  struct Case {
    const char* deck;
    const char* next;
  } cases[] = {
      {"1 0 1 9 0\n0\n1 2 3 4\nNEXT\n", "NEXT"},
      {"1 0 1 9 0\n0 /\n1 2 3 4\nNEXT\n", "1 2 3 4"},
      {"1 0 1 9 0\n0 0 0 0 0 extra text\nNEXT\n", "NEXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    deck(c.deck);
    IArr1 a(2);
    READN(m, kDeck, "IBF   ", a, 2, 1);
    EXPECT_EQ(values(a), (std::vector<int>{9, 0}));
    EXPECT_EQ(next_deck_line(), c.next);
  }
}

// ---------------------------------------------------------------- READN_PT

TEST_F(ReadSeq, ReadnPtKeepsEntriesNotGenerated) {
  IArr1 a(4);
  a.fill(42);
  deck("0 /\n");
  READN_PT(m, kDeck, "KBF   ", a, 4, 0);
  EXPECT_EQ(values(a), (std::vector<int>{42, 42, 42, 42}));

  deck("2 1 1 7 1\n0 /\n");
  READN_PT(m, kDeck, "KBF   ", a, 4, 2);
  EXPECT_EQ(values(a), (std::vector<int>{42, 7, 8, 42}));
}

// ------------------------------------------------------------------- READR

TEST_F(ReadSeq, ReadrGrowthFactor) {
  struct Case {
    const char* deck;
    std::vector<double> expect;
  } cases[] = {
      {"1 3 1 0.0 1.0 0.0\n0 /\n", {0, 1, 2, 3}},
      {"1 3 1 0.0 1.0 1.0\n0 /\n", {0, 2, 6, 14}},
      {"1 3 1 0.0 1.0 0.5\n0 /\n", {0, 1.5, 3.75, 7.125}},
      // downwards: each entry builds on the one generated before it
      {"4 3 -1 0.0 1.0 1.0\n0 /\n", {14, 6, 2, 0}},
      // the factor starts again with every record
      {"1 1 1 0.0 1.0 1.0\n3 1 1 0.0 1.0 1.0\n0 /\n", {0, 2, 0, 2}},
      // linear run: A + k*DA with k converted to double
      {"1 3 1 0.1 0.1 0\n0 /\n", {0.1, 0.1 + 1.0 * 0.1, 0.1 + 2.0 * 0.1, 0.1 + 3.0 * 0.1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    deck(c.deck);
    RArr1 a(4);
    READR(m, kDeck, "H     ", a, 4, 4);
    EXPECT_EQ(values(a), c.expect);
  }
}

// A growing run past 1024 entries: (1 + R)^k leaves the range of doubles
// (2^1024 with R = 1) while the steps DA x (1 + R)^k need not.  A zero step
// keeps the start value (it became 0 x Inf = NaN from entry 1025 on), a small
// one grows to finite values; below the overflow the entries are those of
// the plain product.
TEST_F(ReadSeq, ReadrGrowthFactorBeyondDoubleRange) {
  struct Case {
    const char* deck;
    double a, da, g;  // the expected run: entry k is entry k-1 + da x g^k
  } cases[] = {
      {"1 1099 1 1.0 0.0 1.0\n0 /\n", 1.0, 0.0, 2.0},
      {"1 1099 1 -2.5 0.0 3.0\n0 /\n", -2.5, 0.0, 4.0},
      {"1 1099 1 0.0 1.0E-300 1.0\n0 /\n", 0.0, 1.0E-300, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    deck(c.deck);
    RArr1 a(1100);
    READR(m, kDeck, "CP    ", a, 1100, 1100);
    // g is a power of 2, so da x g^k is exact in the double range.
    std::vector<double> expect{c.a};
    for (int k = 1; k < 1100; ++k)
      expect.push_back(expect.back() + std::ldexp(c.da, k * static_cast<int>(std::log2(c.g))));
    EXPECT_EQ(values(a), expect);
    EXPECT_TRUE(std::isfinite(a(1100)));
  }
}

// A run that leaves the range of reals stops at its record, naming the
// entry and its value.
TEST_F(ReadSeq, ReadrRunOutOfRangeStops) {
  struct Case {
    const char* deck;
    const char* message;
  } cases[] = {
      {"1 2 1 0.0 1.0E308 1.0\n0 /\n", "Entry 2 of array CP     is +Infinity"},
      {"1 2 1 -1.0E308 -1.0E308 0\n0 /\n", "Entry 2 of array CP     is -Infinity"},
      // the sum 2 + 4 + ... + 2^1023 rounds to 2^1024
      {"1 1099 1 0.0 1.0 1.0\n0 /\n", "Entry 1024 of array CP     is +Infinity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    deck(c.deck);
    RArr1 a(1100);
    Stop s = stop_of([&] { READR(m, kDeck, "CP    ", a, 1100, 1100); });
    EXPECT_EQ(s.message(), std::string(c.message) +
                               ": the generated values leave the range of reals\n The entry comes "
                               "from the generation record in file \"" +
                               m.io.units[kDeck].file_name() + "\", line 1");
    EXPECT_EQ(next_deck_line(), "0 /");
  }
}

// --------------------------------------------------- READN_RLARR, READN_REAL_2D

TEST_F(ReadSeq, ReadnRlarrFillsColumns) {
  deck("1 2 1 1.5 0.5\n0 /\n");
  RArr2 a(4, 4);
  READN_RLARR(m, kDeck, "TH    ", a, 4, 4, 3);
  for (int j = 1; j <= 4; ++j) {
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(a(i, j), j <= 3 ? 1.0 + 0.5 * j : 0.0)
          << i << "," << j;  // column 4: past the count
    }
  }
}

TEST_F(ReadSeq, ReadnReal2dFillsBothColumns) {
  // The second column is not scanned: a marker there passes.
  deck("1 1 2 1 10 0.5 -1\n2 1 2 7 -1.0E38 1 0\n0 /\n");
  RArr2 a(5, 2);
  READN_REAL_2D(m, kDeck, "VXZ   ", a, 5, 4);
  // Row 5 lies past the count: left as it was.
  const double col1[] = {1, 7, 1.5, 8, 0}, col2[] = {10, U, 9, U, 0};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(a(i, 1), col1[i - 1]) << i;
    EXPECT_EQ(a(i, 2), col2[i - 1]) << i;
  }
}

// ------------------------------------------------------------------ checks

enum class Reader { N, PT, R, RLARR, REAL2D };

// Calls the reader on fresh arrays; RLARR uses M = 2 and N = extent.
void call(Model& m, Reader r, int unit, const char* name, int extent, int count) {
  IArr1 ia(extent);
  RArr1 ra(extent);
  RArr2 rl(2, extent), r2(extent, 2);
  switch (r) {
    case Reader::N: READN(m, unit, name, ia, extent, count); break;
    case Reader::PT: READN_PT(m, unit, name, ia, extent, count); break;
    case Reader::R: READR(m, unit, name, ra, extent, count); break;
    case Reader::RLARR: READN_RLARR(m, unit, name, rl, 2, extent, count); break;
    case Reader::REAL2D: READN_REAL_2D(m, unit, name, r2, extent, count); break;
  }
}

TEST_F(ReadSeq, FailedChecksReportArrayAndUnit) {
  const std::string missing1 = "     Data No.00000001 is missing";
  const std::string mismatch =
      "     Actual number of data input mismatch declared size of data input\n"
      "     The records generate ";
  const std::string exceeds = "     Declared size of data input exceeds array size";
  struct Case {
    const char* what;
    Reader reader;
    const char* name;
    int unit;
    const char* deck;
    int extent, count;
    std::string line2, line3;
    int record = 0;  // the refused record's line; 0: the block's end
  } cases[] = {
      {"closing alone, count 1: missing before mismatch", Reader::N, "IBF   ", kDeck, "0 /\n", 3, 1,
       " Failure while reading   IBF    in File No.1015 ", missing1},
      {"READN_PT does not scan", Reader::PT, "IBF   ", kDeck, "0 /\n", 3, 1,
       " Failure while reading   IBF    in File No.1015 ",
       mismatch + "0 entries where the declared count is 1"},
      {"computed value equal to the marker", Reader::N, "NPCB", 7, "1 1 1 5 -100000004\n0 /\n", 3,
       2, " Failure while reading   NPCB   in File No.   7 ", "     Data No.00000002 is missing"},
      {"explicit real marker", Reader::R, "H     ", kDeck, "1 1 1 -1.0E38 1.0E30 0\n0 /\n", 3, 2,
       " Failure while reading   H      in File No.1015 ", missing1},
      {"marker in column 1", Reader::REAL2D, "VXZ   ", kDeck, "1 0 1 -1.0E38 0 0 0\n0 /\n", 3, 1,
       " Failure while reading   VXZ    in File No.1015 ", missing1},
      {"overlap counted twice", Reader::N, "IB    ", kDeck, "1 2 1 1 1\n2 0 1 50 0\n0 /\n", 3, 3,
       " Failure while reading   IB     in File No.1015 ",
       mismatch + "at least 4 entries where the declared count is 3", 2},
      {"mismatch reported before excess", Reader::N, "IB    ", kDeck, "1 2 1 1 1\n0 /\n", 3, 5,
       " Failure while reading   IB     in File No.1015 ",
       mismatch + "3 entries where the declared count is 5"},
      {"count above extent through repeats", Reader::N, "IB    ", kDeck,
       "1 2 1 1 1\n1 0 1 1 0\n0 /\n", 3, 4, " Failure while reading   IB     in File No.1015 ",
       exceeds},
      {"READN_RLARR checks against N", Reader::RLARR, "RHO   ", kDeck,
       "1 2 1 1 1\n2 0 1 1 0\n0 /\n", 3, 4, " Failure while reading   RHO    in File No.1015 ",
       exceeds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m.io.units.open(kErr, dir / "err.txt", true);
    deck(c.deck, c.unit);
    Stop s = stop_of([&] { call(m, c.reader, c.unit, c.name, c.extent, c.count); });
    const std::string lines =
        c.record ? std::to_string(c.record)
                 : std::to_string(std::count(c.deck, c.deck + std::strlen(c.deck), '\n'));
    const std::string expect =
        " An ERROR occured during READ_SEQUENCE!\n" + c.line2 + "\n" + c.line3 +
        "\n     in file \"" + m.io.units[c.unit].file_name() + "\", line " + lines +
        (c.record ? ", the record that passes the count" : ", the block ending there");
    EXPECT_EQ(s.message(), expect);
    EXPECT_EQ(s.code(), kExitStop);
    EXPECT_EQ(err_file(), expect + "\n");
  }
}

TEST_F(ReadSeq, FailedCheckWithoutErrorFile) {
  m.io.units.close(kErr);
  deck("0 /\n");
  Stop s = stop_of([&] { call(m, Reader::N, kDeck, "IBF   ", 3, 1); });
  EXPECT_NE(s.message().find("Data No.00000001 is missing"), std::string::npos);
}

TEST_F(ReadSeq, EntryOutsideArrayStopsAtThatRecord) {
  struct Case {
    Reader reader;
    const char* deck;
    std::string message;
  } cases[] = {
      {Reader::N, "2 2 -1 1 1\n0 /\n", "Index 0 of array ININP below lower bound of 1"},
      {Reader::PT, "3 1 1 1 1\n0 /\n", "Index 4 of array ININP above upper bound of 3"},
      {Reader::R, "1 1 3 1 1 1\n0 /\n", "Index 4 of array RLINP above upper bound of 3"},
      {Reader::RLARR, "4 0 1 1 1\n0 /\n",
       "Index 4 of dimension 2 of array RLINP above upper bound of 3"},
      {Reader::REAL2D, "-1 0 1 1 1 1 1\n0 /\n",
       "Index -1 of dimension 1 of array RLINP below lower bound of 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    deck(c.deck);
    Stop s = stop_of([&] { call(m, c.reader, kDeck, "X     ", 3, 3); });
    EXPECT_EQ(s.message(), c.message + "\n The entry comes from the generation record in file \"" +
                               m.io.units[kDeck].file_name() + "\", line 1");
    EXPECT_EQ(next_deck_line(), "0 /");  // stopped at the offending record
  }
}

TEST_F(ReadSeq, UnreadableRecordIsAReadError) {
  for (const char* text : {"1 0 1 5 0\n", "1 0 1 x 0\n0 /\n"}) {
    SCOPED_TRACE(text);
    deck(text);
    Stop s = stop_of([&] { call(m, Reader::N, kDeck, "IBF   ", 3, 1); });
    EXPECT_EQ(s.code(), kExitReadError);
  }
}

}  // namespace
}  // namespace qwm
