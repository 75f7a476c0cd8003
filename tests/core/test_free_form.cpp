// The free-form record: fields, blanks between items and the 80-column wrap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/free_form.hpp"

namespace qwm {
namespace {

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::size_t b = 0;
  for (;;) {
    const std::size_t e = s.find('\n', b);
    out.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) return out;
    b = e + 1;
  }
}

TEST(FreeForm, FieldsAndBlanks) {
  struct Case {
    std::vector<FmtArg> items;
    std::string want;
  };
  const std::vector<Case> cases{
      // Texts: a blank at the line start and after a number, none between texts.
      {{"it=", 7}, " it=           7"},
      {{"a", "b", 2, "c"}, " ab           2 c"},
      // Reals: 1PG24.15E3, zero in the fixed form, small and huge ones as E.
      {{0.0}, "   0.00000000000000     "},
      {{"x=", -0.2}, " x= -0.200000000000000     "},
      {{9.0e-2, 1.0e15}, "  9.000000000000000E-002  1.000000000000000E+015"},
  };
  for (const Case& c : cases) EXPECT_EQ(free_form(std::span<const FmtArg>(c.items)), c.want);
}

TEST(FreeForm, ZoneRecordWrapsBeforeTheElementCount) {
  for (int k : {3, 5}) {
    const std::string close = "\",\t" + std::string(k, ' ') + "N=";
    const std::string rec = free_form({"ZONE T=\"GMECH , TIME =", 1.5, std::string_view(close), 4,
                                       " E=", 1, " F=FEPOINT, ET=QUADRILATERAL"});
    const auto lines = lines_of(rec);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), k == 3 ? 72u : 74u);
    EXPECT_EQ(lines[0].substr(0, 24), " ZONE T=\"GMECH , TIME = ");
    // The rule's blank after a number, then the item's own (41 columns).
    EXPECT_EQ(lines[1], "           1  F=FEPOINT, ET=QUADRILATERAL");
  }
  // A run of reals: three per line (3 x 24 = 72; a fourth needs 96).
  const auto lines = lines_of(free_form({1.0, 2.0, 3.0, 4.0, 5.0}));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 72u);
  EXPECT_EQ(lines[1].size(), 48u);
}

}  // namespace
}  // namespace qwm
