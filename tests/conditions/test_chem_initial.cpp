// Chemistry initial conditions: concentrations by node records or
// generation records, the node totals on the calcite network, the warnings
// of negative totals, and the non-reactive path.
#include <gtest/gtest.h>

#include <cmath>

#include "chemistry/networks.hpp"
#include "conditions/conditions.hpp"
#include "setup/services.hpp"

namespace qwm::testing {
namespace {

using R = std::vector<double>;

// The calcite network decomposed (components H2O, H+, Ca+2, CO3-2; kinetic
// variable CALCITE), four nodes, the error file open.
struct Calcite : ChemFixture {
  Calcite() {
    run(carbonate_kinetic());
    m.fid.IUNIT_ERR = 1094;
    m.io.units.open(1094, t / "error.out", true);
  }
  void idat(const std::string& text) {
    deck(text);
    SetupServices s = recording_services();
    register_conditions_services(s);
    s.IDAT(m);
  }
  std::string error_file() {
    m.unit(1094).flush();
    return read_file(t / "error.out");
  }
  R row(const RArr2& a, int node, int n = 5) const {
    R v;
    for (int j = 1; j <= n; ++j) v.push_back(a(node, j));
    return v;
  }
};

void expect_near(const R& got, const R& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t j = 0; j < got.size(); ++j)
    EXPECT_NEAR(got[j], want[j], 1e-15 * std::fabs(want[j])) << "entry " << j + 1;
}

TEST(ChemInitial, TotalsOfTheCalciteNetwork) {
  Calcite f;
  ASSERT_EQ(f.m.chem_counts.NOCM, 4);
  ASSERT_EQ(f.m.chem_counts.NOKIV, 1);
  auto& c = f.m.state.chem;
  c.SOLD.fill(9.0);
  // node 1 near equilibrium; nodes 2 and 3 at high pH (H+ total below 0);
  // node 4 named in no record keeps 0
  f.idat("INITIAL\n1\n10 1 2 3 4 5 6 7 8 9 10\n"
         "3 1.0 1.0E-11 0.0 1.0E-3 1.0E-3 1.0E-4 0.0 0.0 0.0 0.0\n"
         "1 1.0 1.0E-8 1.0E-3 1.0E-5 1.0E-6 2.0E-3 2.0E-5 1.0E-5 5.0E-6 0.1\n"
         "2 1.0 1.0E-11 0.0 1.0E-3 1.0E-3 1.0E-4 0.0 0.0 0.0 0.0\n"
         "1 1.0 1.0E-8 1.0E-3 1.0E-5 1.0E-6 2.0E-3 2.0E-5 1.0E-5 5.0E-6 0.1\nNEXT\n");
  EXPECT_EQ(f.m.unit(1015).line_number(), 7);
  expect_near(f.row(c.TP, 1), {1.0, 2.04901E-3, 0.101015, 0.102045, 0.1});
  expect_near(f.row(c.COLD, 1), {1.0, 2.04901E-3, 1.015E-3, 2.045E-3, 0.0});
  expect_near(f.row(c.POLD, 1), {0.0, 0.0, 0.1, 0.1, 0.1});
  EXPECT_EQ(f.row(c.SOLD, 1, static_cast<int>(c.SOLD.extent(2))),
            R(static_cast<std::size_t>(c.SOLD.extent(2)), 0.0));
  EXPECT_NEAR(c.TP(2, 2), 1.0E-11 - 1.0E-3 + 1.0E-4, 1e-18);
  EXPECT_EQ(f.row(c.TP, 4), R(5, 0.0));
  EXPECT_EQ(c.SOLD(4, 1), 0.0);
  // the species-major copy
  EXPECT_EQ((R{c.CNUTP(10, 1), c.CNUTP(4, 2), c.CNUTP(1, 4)}), (R{0.1, 1.0E-3, 0.0}));
  // one warning for component 2, however many nodes
  EXPECT_EQ(f.error_file(),
            " WARNING: THERE IS A NEGATIVE VALUE IN THE INITIAL TOTAL CONCEN. OF THE            "
            "2 -TH COMPONENT\n");
  EXPECT_EQ(f.printout().find("WARNING"), std::string::npos);
}

TEST(ChemInitial, ModesAndThePathWithoutReactions) {
  {
    // mode 2: one block per listed species, under "CP    "
    Calcite f;
    f.idat("INITIAL\n2\n2 10 3\n1 3 1 0.5 0.0 0.0\n0 0 0 0 0 0\n"
           "1 1 1 1.0E-3 1.0E-3 0.0\n3 1 1 3.0E-3 0.0 0.0\n0 0 0 0 0 0\nNEXT\n");
    const auto& c = f.m.state.chem;
    EXPECT_EQ((R{c.CP(1, 3), c.CP(2, 3), c.CP(4, 3), c.CP(4, 10), c.CP(1, 4)}),
              (R{1.0E-3, 2.0E-3, 3.0E-3, 0.5, 0.0}));
    EXPECT_EQ(c.TP(1, 5), 0.5);
    EXPECT_EQ(f.error_file(), "");
    // a node left out stops with the generation reader's message
    Calcite g;
    const Stop s = g.stop_of([&] { g.idat("INITIAL\n2\n1 3\n1 2 1 1.0 0.0 0.0\n0 0 0 0 0 0\n"); });
    EXPECT_NE(s.message().find("Failure while reading   CP     in File No.1015"), std::string::npos)
        << s.message();
  }
  {
    // mode 3 reads nothing; every total 0, no warning
    Calcite f;
    f.m.state.chem.TP.fill(4.0);
    f.idat("INITIAL\n3\n1 2\nNEXT\n");
    EXPECT_EQ(f.m.unit(1015).line_number(), 3);
    EXPECT_EQ(f.row(f.m.state.chem.TP, 2), R(5, 0.0));
    EXPECT_EQ(f.error_file(), "");
  }
  {
    // without reactions: TP is CP column for column, the parts keep theirs
    Calcite f;
    f.m.gen.IOPQWM = 1;
    auto& c = f.m.state.chem;
    c.COLD.fill(7.0);
    f.idat("INITIAL\n1\n1 2\n1 -1.0\n2 2.0\n3 3.0\n4 4.0\nNEXT\n");
    EXPECT_EQ((R{c.TP(1, 2), c.TP(4, 2), c.TP(1, 1), c.COLD(1, 2)}), (R{-1.0, 4.0, 0.0, 7.0}));
  }
}

TEST(ChemInitial, BadNodesAndListsStopBeforeStoring) {
  struct Case {
    const char* deck;
    const char* message;
  };
  const Case cases[] = {
      // three nodes in four node slots: node 4 lies beyond the mesh
      {"INITIAL\n1\n1 2\n1 1.0\n4 2.0\n",
       "chemistry deck chem.inp (unit 1015), INITIAL CONDITIONS, node record 2: node 4 of CP "
       "outside 1..3  STOP"},
      {"INITIAL\n1\n2 2 11\n", "chemical list: entry 2 is species 11, outside 1..10"},
      {"INITIAL\n1\n11 1 2 3 4 5 6 7 8 9 10 1\n", "chemical list: count 11 outside 0..NOSP = 10"},
  };
  for (const Case& c : cases) {
    Calcite f;
    f.m.gen.NNP = 3;
    const Stop s = f.stop_of([&] { f.idat(c.deck); });
    EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
    EXPECT_EQ(f.m.state.chem.CP(4, 2), 0.0);
    EXPECT_EQ(f.m.state.chem.IWORK(2), 0);
  }
}

}  // namespace
}  // namespace qwm::testing
