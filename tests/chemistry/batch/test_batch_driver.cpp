// The batch driver with recording solvers: preparation of the node, the
// chain of formulations, and what it hands back.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "batch_fixture.hpp"
#include "chemistry/solver/solver.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

// H+ (component 1), A (2), B (3), calcite-like mineral M (component 4 of
// A's total), AB = K A B by mass action, kinetic species KV (role 2) whose
// one reaction has the rate RRATE(1).
struct DriverNetwork : BatchModel {
  // One entry per solver call, pushed together with isolvr_on_entry, so equal indices in the two
  // lists describe the same call.
  std::vector<std::string> calls;
  std::vector<int> isolvr_on_entry;
  // Read when a solver runs, not when it is built, so a test may set it after construction.
  bool gives_up = false;
  SpeciationCall seen;
  SpeciationSolvers solvers;
  BatchCall call;

  // Concentrations are 0.1 times the species number, so A = 0.2, B = 0.3, AB = 0.4 and M = 0.5.
  // With K = 10 the law gives AB = 10 * 0.2 * 0.3 = 0.6, below both totals of 1.0. The expected
  // values in the tests rest on these numbers.
  DriverNetwork() {
    auto& counts = m.chem_counts;
    counts.NOSP = 6;
    counts.NOCM = 3;
    counts.NOKIV = 1;
    counts.NOKIR = 1;
    counts.NOEQR = 2;
    counts.equilibrium_species = 1;
    counts.mineral_species = 1;
    counts.kinetic_species = 1;
    counts.LNH = 1;
    counts.water_species = 0;
    species(1, 1, 1, 1, 1.0);
    species(2, 1, 1, 2);
    species(3, 1, 1, 3);
    species(4, 1, 3, 1);
    species(5, 4, 4, 1);
    species(6, 1, 2, 1);
    finish_roles();
    law(1, {2, 3}, {1.0, 1.0}, 10.0);
    law(2, {2}, {1.0}, 1.0);
    component(1, {1}, {1.0});
    component(2, {2, 4, 5}, {1.0, 1.0, 1.0});
    component(3, {3, 4}, {1.0, 1.0});
    s().NSPKV(1, 1) = 1;
    s().MGSKV(1, 1) = 6;
    s().SPCKV(1, 1) = 1.0;
    s().INDTC(4) = 1;
    s().NKRKV(1) = 1;
    s().MGRKV(1, 1) = 3;
    s().RXCKV(1, 1) = 2.0;
    s().IRXN(3, 2) = 1;
    m.addon.eqx.allocate(2, 3, 4, 1, 12, 12);
    for (int i = 1; i <= 6; ++i) s().CWMOL(i) = 0.1 * i;
    s().TOTAC(1) = 1.0;
    s().TOTAC(2) = 1.0;
    s().TOTAC(3) = 1.0;
    s().TOTAC(4) = 0.25;
    // The node number selects the row of RATE_K. The 3 in ISCN(i, 3) is unrelated: that column
    // holds a species' status, while column 1 holds its type.
    call.node = 3;
    // The recorders capture this, so they write into the network they were built in. A copy of the
    // network would still record into the original.
    auto record = [this](const char* name) {
      return [this, name](Model&, SpeciationCall& counts) {
        // Only the logarithmic solver gets NSWCH appended to its name, which lets the expected
        // call lists check that number too.
        calls.push_back(name == std::string("KINEQL_LOG")
                            ? std::string(name) + " " + std::to_string(counts.NSWCH)
                            : std::string(name));
        // Must come before the assignment to ISOLVR below, or the value the driver passed in would
        // be lost.
        isolvr_on_entry.push_back(*counts.ISOLVR);
        seen = counts;
        // Stands in for a computed rate. The driver has to turn it into RAKIV(1) = 2.0 * 0.5 = 1.0
        // through the coefficient RXCKV(1, 1), and store the raw 0.5 in RATE_K.
        s().RRATE(1) = 0.5;
        // A value of 1 on return tells the driver that the formulation failed. KINEQL_FUL never
        // reports this here, as it is the last in the chain.
        if (gives_up && name != std::string("KINEQL_FUL")) *counts.ISOLVR = 1;
      };
    };
    solvers.KINEQL = record("KINEQL");
    solvers.KINEQL_LOG = record("KINEQL_LOG");
    solvers.KINEQL_FUL = record("KINEQL_FUL");
  }
  void run() { BATCHRXN(m, call, solvers); }
};

// NBSWCH below 200 starts with KINEQL and ISOLVR 0. From 200 on the chain starts with KINEQL_LOG
// and ISOLVR 2, and NSWCH is the excess over 200, so 205 gives 5. Either start falls back to
// KINEQL_FUL only after giving up.
TEST(BatchDriver, ChainOfFormulations) {
  struct Case {
    int nbswch;
    bool gives_up;
    std::vector<std::string> calls;
    std::vector<int> isolvr;
  } cases[] = {
      {0, false, {"KINEQL"}, {0}},
      {0, true, {"KINEQL", "KINEQL_FUL"}, {0, 1}},
      {199, true, {"KINEQL", "KINEQL_FUL"}, {0, 1}},
      {200, true, {"KINEQL_LOG 0", "KINEQL_FUL"}, {2, 1}},
      {205, true, {"KINEQL_LOG 5", "KINEQL_FUL"}, {2, 1}},
      {205, false, {"KINEQL_LOG 5"}, {2}},
  };
  for (const auto& c : cases) {
    DriverNetwork n;
    n.m.reaction_numerics.NBSWCH = c.nbswch;
    n.gives_up = c.gives_up;
    n.run();
    EXPECT_EQ(n.calls, c.calls) << c.nbswch;
    EXPECT_EQ(n.isolvr_on_entry, c.isolvr) << c.nbswch;
  }
}

// Compares addresses, not contents: the solver must work on ISCNW, the working status table, and
// on the model's own arrays, so that its results land where the driver reads them. IB arrives as
// node_code, node as NP and ITIME as ITM.
TEST(BatchDriver, SolverSeesTheNodesWorkingArrays) {
  DriverNetwork n;
  n.call.IB = 7;
  n.call.NPRECI = 1;
  n.call.ITIME = 4;
  n.run();
  auto& s = n.s();
  EXPECT_EQ(n.seen.ISCN, &s.ISCNW);
  EXPECT_EQ(n.seen.CW, &s.CWMOL);
  EXPECT_EQ(n.seen.CN, &s.CN);
  EXPECT_EQ(n.seen.FFK, &s.FFKW);
  EXPECT_EQ(n.seen.ISOLVR, &n.m.batch.ISOLVR);
  EXPECT_EQ(n.seen.node_code, 7);
  EXPECT_EQ(n.seen.NP, 3);
  EXPECT_EQ(n.seen.ITM, 4);
  EXPECT_EQ(n.seen.NPRECI, 1);
}

// The guess for AB is K times the product of the basis values, cut to the smallest total of the
// components that contain it. With K = 100 the law gives 6.0, so totals of 1.0 and 0.5 leave 0.5.
// Species that are held or belong to a kinetic variable keep the starting 0.4.
TEST(BatchDriver, MassActionGuessesAndTheirCap) {
  struct Case {
    const char* what;
    double K, totA, totB;
    int hold_AB;  // status of AB
    bool kinetic_AB, mineral_basis;
    double guess;
  } cases[] = {
      {"law of the node's values", 10.0, 1.0, 1.0, 0, false, false, 10.0 * 0.2 * 0.3},
      {"capped by the smaller total", 100.0, 1.0, 0.5, 0, false, false, 0.5},
      {"a total exactly reached caps", 100.0, 6.0, 9.0, 0, false, false, 6.0},
      {"held species keeps its guess", 100.0, 1.0, 1.0, 1, false, false, 0.4},
      {"status 3 keeps its guess", 100.0, 1.0, 1.0, 3, false, false, 0.4},
      {"species of a kinetic variable keeps its guess", 100.0, 1.0, 1.0, 0, true, false, 0.4},
      {"a mineral basis species has activity 1", 10.0, 10.0, 10.0, 0, false, true, 10.0 * 0.3},
  };
  for (const auto& c : cases) {
    DriverNetwork n;
    auto& s = n.s();
    s.EKQ(1) = c.K;
    s.TOTAC(2) = c.totA;
    s.TOTAC(3) = c.totB;
    s.ISCN(4, 3) = c.hold_AB;
    // Puts AB in the kinetic variable in place of KV, which takes it out of the mass-action
    // guesses.
    if (c.kinetic_AB) s.MGSKV(1, 1) = 4;
    // Type 4 makes A a mineral, so its 0.2 drops out of the product and the guess becomes 10 * 1 *
    // 0.3 = 3.
    if (c.mineral_basis) s.ISCN(2, 1) = 4;
    n.run();
    EXPECT_DOUBLE_EQ(s.CN(4), c.guess) << c.what;
    EXPECT_EQ(s.CWMOL(4), s.CN(4)) << c.what;
  }
  {
    // a component with a negative coefficient never caps
    DriverNetwork n;
    n.s().EKQ(1) = 100.0;
    // B's total is still 1.0 and would cut the guess to 1.0 if it counted. A's total is raised to
    // 10 so that it does not cap either, which leaves 100 * 0.2 * 0.3 = 6.
    n.s().SPCCM(1, 3) = -1.0;
    n.s().TOTAC(2) = 10.0;
    n.run();
    EXPECT_DOUBLE_EQ(n.s().CN(4), 6.0);
  }
  {
    // a zero base under a negative exponent keeps the node step's guess
    DriverNetwork n;
    // The exponent of A in AB's law. With A at zero the power has no finite value, so AB must stay
    // at 0.4.
    n.s().STCQR(1, 1) = -1.0;
    n.s().CWMOL(2) = 0.0;
    n.run();
    EXPECT_EQ(n.s().CN(4), 0.4);
  }
}

// A total at or below zero switches the component off: its species is held at zero, and so is AB,
// which cannot form without it. A NaN total fails that comparison and leaves the component in. H+
// and components flagged in INDCOECM stay whatever their total is.
TEST(BatchDriver, EmptyComponentsLeaveTheIteration) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    int component;
    double total;
    bool off;
  } cases[] = {{"zero total", 3, 0.0, true},
               {"negative total", 3, -0.5, true},
               {"not a number", 3, nan, false},
               {"H+ stays", 1, 0.0, false},
               {"negative coefficient stays", 2, 0.0, false}};
  for (const auto& c : cases) {
    DriverNetwork n;
    auto& s = n.s();
    s.TOTAC(c.component) = c.total;
    s.INDCOECM(2) = 1;
    n.run();
    const int sp = s.ISCMI(c.component);
    EXPECT_EQ(s.ISCNW(sp, 3), c.off ? 1 : 0) << c.what;
    EXPECT_EQ(s.ICELI(sp), c.off ? 1 : 0) << c.what;
    if (c.off) {
      // a negative total is none of the component: no negative amount
      EXPECT_EQ(s.CN(sp), std::max(c.total, 0.0)) << c.what;
      EXPECT_EQ(s.CWMOL(sp), std::max(c.total, 0.0)) << c.what;
      EXPECT_EQ(s.ISCNW(4, 3), 1) << c.what;  // AB held at 0
      EXPECT_EQ(s.CN(4), 0.0) << c.what;
    }
  }
  // a present mineral of an empty component leaves the set and keeps its
  // amount; a kinetic mineral does not touch another mineral's presence
  DriverNetwork n;
  auto& s = n.s();
  s.INDCOECM(2) = 0;
  s.TOTAC(2) = 0.0;
  // Marks M as present, and NPRECI = 1 is the matching count. When M leaves, both have to drop
  // together.
  s.INDPS(1) = 2;
  n.call.NPRECI = 1;
  n.run();
  EXPECT_EQ(s.INDPS(1), 0);
  EXPECT_EQ(n.call.NPRECI, 0);
  EXPECT_EQ(s.ISCNW(5, 3), 0);
  EXPECT_DOUBLE_EQ(s.CN(5), 0.5);
  DriverNetwork k;
  // Its kinetic position 1 equals the index of the first entry of INDPS. The driver must look at
  // the role before using the position, or it would clear another mineral's entry.
  k.species(5, 4, 2, 1);  // now a kinetic mineral at kinetic position 1
  k.s().TOTAC(2) = 0.0;
  k.s().INDPS(1) = 2;
  k.call.NPRECI = 1;
  k.run();
  EXPECT_EQ(k.s().INDPS(1), 2);
  EXPECT_EQ(k.call.NPRECI, 1);
}

// At ITIME 0 or below the kinetic species gets status 3 in the working table only. The permanent
// table ISCN must come back unchanged, or the hold would carry over into the transient steps.
TEST(BatchDriver, StageHoldsKineticSpeciesAndLeavesTheTableAlone) {
  for (int itime : {-1, 0, 1}) {
    DriverNetwork n;
    n.call.ITIME = itime;
    const IArr2 before(n.s().ISCN);
    n.run();
    EXPECT_EQ(n.s().ISCNW(6, 3), itime <= 0 ? 3 : 0) << itime;
    for (std::int64_t k = 1; k <= before.size(); ++k) EXPECT_EQ(n.s().ISCN.flat(k), before.flat(k));
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(n.s().GAMA(i), 1.0);
  }
}

TEST(BatchDriver, ResultsWithoutPrintoutAndStageHeaders) {
  struct Case {
    int itime, level;
    const char* header;
  } cases[] = {
      {1, 0, nullptr},
      {-1, 1, "*** DETAILED CHEMICAL OUTPUT FOR INITIAL/PRE-INITIAL SIMULATION: ITIME =   -1"},
      {0, 1, "*** DETAILED CHEMICAL OUTPUT FOR STEADY STATE SIMULATION: ITIME =    0"},
      {12, 1, "*** DETAILED CHEMICAL OUTPUT FOR TRANSIENT SIMULATION: ITIME =   12"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    DriverNetwork n;
    n.m.fid.IUNIT_PRINT = 7;
    n.m.io.units.open(7, dir / "print.out", true);
    n.call.ITIME = c.itime;
    n.call.print_level = c.level;
    n.call.iteration = 2;
    // B is empty, so B and AB are both put to zero. The recorders change no concentration, which
    // makes the dissolved total TOTDC(3) exactly 0.
    n.s().TOTAC(3) = 0.0;
    n.run();
    EXPECT_EQ(n.s().RAKIV(1), 1.0);
    EXPECT_EQ(n.m.addon.eqx.RATE_K(3, 1), 0.5);
    EXPECT_EQ(n.s().TOTDC(3), 0.0);
    n.m.io.units.close(7);
    const std::string text = read_file(dir / "print.out");
    // Print level 0 must write nothing at all, although the results above are still stored.
    if (c.header == nullptr) {
      EXPECT_EQ(text, "");
      continue;
    }
    const std::string expect = std::string("1\n\n") + c.header +
                               "\n   INTER QWMDUO INTERATION NO. =    2  NODE NO. =    3   ***\n";
    EXPECT_EQ(text.substr(0, expect.size()), expect);
    EXPECT_NE(text.find("*** COMPONENT OUTPUT AT ITM ="), std::string::npos);
  }
}

// The allocation in the constructor gives node 3 a row of RATE_K but not node 5. The driver has to
// stop with a message that names the node.
TEST(BatchDriver, NodeWithoutARowOfRatesStops) {
  DriverNetwork n;
  n.call.node = 5;
  const Stop s = stop_of([&] { n.run(); });
  EXPECT_NE(s.message().find("BATCHRXN: NODE 5 HAS NO ROW OF RATE_K"), std::string::npos);
}

}  // namespace
}  // namespace qwm::testing
