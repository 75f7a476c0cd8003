// Heat boundary conditions: the four kinds in order, their node codes, the
// side-generation count and the repeated heading of long tables.
#include <gtest/gtest.h>

#include "conditions/condition_support.hpp"
#include "conditions_fixture.hpp"
#include "setup/condition_counts.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {
namespace {

using testing::ConditionsFixture;
using testing::HeatBoundaryDeck;
using testing::stop_of;
using V = std::vector<int>;

int count_of(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t p = 0; (p = s.find(what, p)) != std::string::npos; p += what.size()) ++n;
  return n;
}

TEST(HeatBoundary, KindsMarkInOrderAndTakeTheBoundaryGeometry) {
  ConditionsFixture f;
  f.squares();
  HeatBoundaryDeck d;
  // variable: top sides of elements 3 and 4 (nodes 7, 8, 9), the first reversed
  d.variable = "VARIABLE\n2 3 1 2\n0.0 10.0  5.0 10.0\n1 1 1 1 0\n0 0 0 0 0\n1 2 1 7 1\n0 0 0 0 0\n"
               "1 0 3 1 2 0 0 0 0\n2 0 4 3 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
  // Cauchy: bottom side of element 1 (nodes 2, 1), profile 0 allowed
  d.cauchy = "CAUCHY\n1 2 1 1\n0.0 5.0\n1 0 1 0 0\n0 0 0 0 0\n1 1 1 2 -1\n0 0 0 0 0\n"
             "1 0 1 1 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
  // Neumann: nodes 1 and 5 (5 interior and no side uses it)
  d.neumann = "NEUMANN\n1 2 1 1\n0.0 0.5\n1 0 1 1 0\n0 0 0 0 0\n1 0 1 1 0\n2 0 1 5 0\n0 0 0 0 0\n"
              "1 0 1 1 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
  d.dirichlet = "DIRICHLET\n1 1 1\n0.0 20.0\n1 0 1 1 0\n0 0 0 0 0\n1 0 1 9 0\n0 0 0 0 0\n";
  f.deck(d.text());
  const auto isb5 = [&] {
    V v;
    for (int l = 1; l <= f.m.setup_values.NBES; ++l) v.push_back(f.m.state.mesh.ISB(5, l));
    return v;
  }();
  // the Neumann side (1, 5) is no boundary side: the run stops there
  const Stop s = stop_of([&] { TBCDAT(f.m); });
  EXPECT_TRUE(f.printout().ends_with("     1-TH NEUMANN SIDE IS NOT ONE OF THE BOUNDARY SIDES;\n"
                                     " I,J,NI,NJ,MI =    1    2    1    5    1  STOP ****\n"))
      << f.printout();
  EXPECT_EQ(s.message(), "     1-TH NEUMANN SIDE IS NOT ONE OF THE BOUNDARY SIDES;\n"
                         " I,J,NI,NJ,MI =    1    2    1    5    1  STOP ****\n"
                         " heat deck deck.inp (unit 1015), NEUMANN BOUNDARY CONDITIONS, side "
                         "records: side 1 (element 1, nodes 1 and 5) is no boundary side of the "
                         "mesh");
  EXPECT_FALSE(s.for_console());
  const auto& h = f.m.state.heat;
  EXPECT_EQ((V{h.ISVT(1, 1), h.ISVT(2, 1), h.ISVT(1, 2), h.ISVT(2, 2)}), (V{2, 1, 3, 2}));
  EXPECT_DOUBLE_EQ(h.DCOSLVT(2, 1), 1.0);
  EXPECT_EQ((V{h.ISCT(1, 1), h.ISCT(2, 1), h.ICTYPT(1)}), (V{2, 1, 0}));
  EXPECT_DOUBLE_EQ(h.DCOSLCT(2, 1), -1.0);
  // variable, Cauchy and Neumann marks made; no side code written
  EXPECT_EQ(f.ibt(1, 9), (V{4, 3, 5, 5, 4, 5, 2, 2, 2}));
  V now;
  for (int l = 1; l <= f.m.setup_values.NBES; ++l) now.push_back(f.m.state.mesh.ISB(5, l));
  EXPECT_EQ(now, isb5);
}

TEST(HeatBoundary, DirichletLastAndGatesKeepCounts) {
  ConditionsFixture f;
  f.squares();
  HeatBoundaryDeck d;
  d.variable = "VARIABLE\n0 4 1 2\n";
  d.cauchy = "CAUCHY\n1 2 1 1\n0.0 5.0\n1 0 1 1 0\n0 0 0 0 0\n1 1 1 8 1\n0 0 0 0 0\n"
             "1 0 4 2 1 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
  d.dirichlet = "DIRICHLET\n1 1 0\n\n1 0 1 1 0\n0 0 0 0 0\n1 0 1 9 0\n0 0 0 0 0\n";
  f.deck(d.text());
  TBCDAT(f.m);
  EXPECT_EQ(f.next_line(), "NEXT");
  EXPECT_EQ((V{f.m.heat_condition_counts.NVEST, f.m.heat_condition_counts.NVNPT,
               f.m.heat_condition_counts.NVPRT, f.m.heat_condition_counts.NVDPT}),
            (V{0, 4, 1, 2}));
  EXPECT_EQ(f.ibt(7, 9), (V{5, 3, 1}));
  // 0 points per profile: one line consumed, the values line is 6 blanks
  EXPECT_NE(f.printout().find("           PROFILE NO. 1\n\n"), std::string::npos);
}

// Record 1 4 10 1 2 1 1 1 1 on a strip: sides 1-5 on elements 10-14 with
// positions (1, 2) .. (5, 6); the count check passes only with 5.
TEST(HeatBoundary, GeneratedSidesAgainstTheirCount) {
  for (int count : {4, 5, 6}) {
    ConditionsFixture f(10);
    f.strip(15);
    HeatBoundaryDeck d;
    d.variable = "VARIABLE\n" + std::to_string(count) + " 6 1 1\n0.0 1.0\n1 " +
                 std::to_string(count - 1) +
                 " 1 1 0\n0 0 0 0 0\n1 5 1 10 1\n0 0 0 0 0\n"
                 "1 4 10 1 2 1 1 1 1\n0 0 0 0 0 0 0 0 0\n";
    f.deck(d.text());
    if (count == 4) {
      // side 5 lies past the side count: refused before it is stored
      const Stop s = stop_of([&] { TBCDAT(f.m); });
      EXPECT_NE(s.message().find("side-generation record 1: side number 5 outside 1..4"),
                std::string::npos)
          << s.message();
      continue;
    }
    if (count == 6) {
      stop_of([&] { TBCDAT(f.m); });
      EXPECT_TRUE(
          f.printout().ends_with(" \n     ERROR IN READING TRANSPORT VARIABLE ELEMENT SIDES\n"))
          << f.printout();
      continue;
    }
    TBCDAT(f.m);
    const auto& h = f.m.state.heat;
    for (int j = 1; j <= 5; ++j) {
      EXPECT_EQ(h.MVEST(j), 9 + j);
      EXPECT_EQ((V{h.ISVT(1, j), h.ISVT(2, j)}), (V{j, j + 1}));
    }
  }
}

TEST(HeatBoundary, LongTablesRepeatTheirHeading) {
  ConditionsFixture f(130, 300, 150, 300);
  f.strip(120);
  HeatBoundaryDeck d;
  d.variable = "VARIABLE\n120 121 1 1\n0.0 1.0\n1 119 1 1 0\n0 0 0 0 0\n1 120 1 1 1\n0 0 0 0 0\n"
               "1 119 1 1 2 1 1 1 1\n0 0 0 0 0 0 0 0 0\n";
  f.deck(d.text());
  TBCDAT(f.m);
  EXPECT_EQ(count_of(f.printout(), "*** COMPUTED VARIABLE ELEMENT SIDE INFORMATION ***"), 3);
  EXPECT_EQ(conditions::profile_number("x", 100), "x**");
}

}  // namespace
}  // namespace qwm
