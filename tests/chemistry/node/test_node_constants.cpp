// Reaction constants at the node temperature, mass-action constants and the
// species unit conversion.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

#include "chemistry/network_text.hpp"
#include "chemistry/node/node_chemistry.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"

namespace qwm::testing {
namespace {

// Reactions: 1, 2 equilibrium; 3 kinetic of type 2 (kinetic index 1), 4
// kinetic of type 1 (index 2).  Constants 1..4: two equilibrium reactions,
// two kinetic-mineral rows (mass-action rows 3 and 4), both linked to
// reaction 3.
struct Consts {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  RArr1 EQKT{20}, FFKT{10}, BBKT{10};
  Consts() {
    size_chemistry_model(m, 10);
    auto& counts = m.chem_counts;
    counts.NGEQR = 2;
    counts.NKMLAW = 2;
    counts.NORXN = 4;
    counts.equilibrium_species = 1;
    counts.mineral_species = 1;
    counts.TEMPK = 298.15;
    m.opt.GASCNT = 8.314;
    auto& ch = m.state.chem;
    const double eqk[4] = {2.0, 1.0, 0.5, 0.25};
    for (int i = 1; i <= 4; ++i) {
      ch.EQK(i) = eqk[i - 1];
      ch.ENTHP(i, 1) = 20000.0;
      ch.ENTHP(i, 2) = 20000.0;
    }
    ch.ENTHP(2, 1) = 0.0;
    ch.IRXN(1, 2) = 1;
    ch.IRXN(2, 2) = 2;
    ch.IRXN(3, 1) = ch.IRXN(4, 1) = 1;
    ch.IRXN(3, 2) = 1;
    ch.IRXN(4, 2) = 2;
    ch.KRTYP(1) = 2;
    ch.KRTYP(2) = 1;
    ch.FFK(1) = 1e-3;
    ch.BBK(1) = 2e-3;
    ch.FFK(2) = 3e-3;
    ch.BBK(2) = 4e-3;
    ch.IEQ2RN(3) = ch.IEQ2RN(4) = 2 + 1;
    EQKT.fill(99.0);
  }
  void run(double T) { EQBFKT_UPDATED_X(m, T, 5, EQKT, FFKT, BBKT); }
};

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST(NodeConstants, VanTHoffWorkedExample) {
  EXPECT_NEAR(EQ(20000.0, 1.0, 8.314, 308.15, 298.15), 1.2993084, 1e-7);
  Consts k;
  k.m.gen.KMODT = 1;
  k.run(308.15);
  EXPECT_NEAR(k.EQKT(1), 2.1137123, 1e-7);
  EXPECT_EQ(bits(k.EQKT(2)), bits(std::log10(std::pow(10.0, 1.0))));  // no enthalpy
  EXPECT_NEAR(k.EQKT(3), 0.5 + 0.1137123, 1e-7);                      // first linked row only
  EXPECT_EQ(k.EQKT(4), 0.25);                                         // never the stale value
  EXPECT_NEAR(k.FFKT(1), 1.2993084492e-3, 1e-12);
  EXPECT_NEAR(k.BBKT(2), 4e-3 * 1.2993084492, 1e-12);
}

TEST(NodeConstants, HeatOffCopiesAndReferenceTemperatureKeepsRates) {
  Consts off;
  off.m.opt.GASCNT = 0.0;
  off.run(0.0);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(bits(off.EQKT(i)), bits(off.m.state.chem.EQK(i)));
  for (int b = 1; b <= 2; ++b) {
    EXPECT_EQ(bits(off.FFKT(b)), bits(off.m.state.chem.FFK(b)));
    EXPECT_EQ(bits(off.BBKT(b)), bits(off.m.state.chem.BBK(b)));
  }
  EXPECT_EQ(off.EQKT(5), 99.0);
  Consts same;
  same.m.gen.KMODT = 1;
  same.run(298.15);
  for (int b = 1; b <= 2; ++b) {
    EXPECT_EQ(bits(same.FFKT(b)), bits(same.m.state.chem.FFK(b)));
    EXPECT_EQ(bits(same.BBKT(b)), bits(same.m.state.chem.BBK(b)));
  }
}

TEST(NodeConstants, EarlierFormCountsKineticReactionsAndReachesOnlyItsEntries) {
  for (int heat : {0, 1}) {
    Consts k;
    k.m.gen.KMODT = heat;
    auto& ch = k.m.state.chem;
    ch.IRXN(4, 2) = 7;  // not read: the running count gives 2
    EQBFKT_UPDATED(k.m, 308.15, k.EQKT, k.FFKT, k.BBKT);
    const double f = heat ? 1.2993084492 : 1.0;
    EXPECT_NEAR(k.FFKT(2), 3e-3 * f, 1e-12) << heat;
    // the type-2 reaction's mineral constant at row 2 + 1 of the type-2 count
    EXPECT_NEAR(k.EQKT(3), heat ? 0.5 + 0.1137122626 : 0.5, 1e-9) << heat;
    EXPECT_EQ(k.EQKT(4), 99.0) << heat;  // unreached, kept
  }
}

TEST(NodeConstants, DegenerateTemperatureStopsNamingTheNode) {
  for (double T : {0.0, std::numeric_limits<double>::infinity()}) {
    Consts k;
    k.m.gen.KMODT = 1;
    try {
      k.run(T);
      FAIL() << T;
    } catch (const Stop& s) {
      EXPECT_NE(s.message().find("NODE       5"), std::string::npos) << s.message();
    }
  }
}

TEST(NodeConstants, MassActionConstants) {
  Consts k;
  auto& ch = k.m.state.chem;
  // rows 1..2 species rows, 3..4 kinetic-mineral rows
  ch.IEQ2RN(1) = 2;
  ch.IEQ2RN(2) = 4;
  ch.IEQ2RN(3) = 1;
  ch.IEQ2RN(4) = 3;
  ch.EQKMX(2, 1) = 1.0;
  ch.EQKMX(2, 3) = -2.0;
  ch.EQKMX(1, 2) = 0.5;
  // row 3: all zero; row 4: one entry
  ch.EQKMX(4, 4) = 1.0;
  RArr1 logk(10);
  logk(1) = 2.0;
  logk(2) = std::numeric_limits<double>::quiet_NaN();  // only zero coefficients in row 2
  logk(3) = 0.5;
  logk(4) = -1.0;
  ch.EQKMX(1, 2) = 0.0;
  ch.EQKMX(1, 4) = 3.0;
  RArr1 EKQ(10), EKM(10);
  EKQ_EQRSP(k.m, logk, EKQ, EKM);
  EXPECT_DOUBLE_EQ(EKQ(1), 10.0);
  EXPECT_DOUBLE_EQ(EKQ(2), 0.1);
  EXPECT_DOUBLE_EQ(EKM(1), 1e-3);
  EXPECT_EQ(EKM(2), 1.0);
}

TEST(UnitConversion, Factors) {
  // 1 water, 2 aqueous, 3 gas, 4 exchanged, 5 mineral, 6 air
  struct Case {
    const char* what;
    int water, air;
    double want[6];
  };
  const Case cases[] = {
      {"water and air", 1, 6, {2, 3 * 36.0, 4 * 0.5, 5, 6 * 36.0, 0.5}},
      {"no water species: factor 1", 0, 6, {2, 3, 4 * 0.5, 5, 6, 0.5}},
      // no air phase: a gas species keeps its partial pressure
      {"air index beyond the species: gas kept", 1, 7, {2, 3 * 36.0, 4, 5, 6 * 36.0, 0.5}},
  };
  IArr2 ISCN(6, 5);
  const int types[6] = {1, 1, 3, 650, 4, 3};
  for (int i = 1; i <= 6; ++i) ISCN(i, 1) = types[i - 1];
  RArr1 WTMOL(6);
  WTMOL(1) = 0.018;
  for (const Case& c : cases) {
    RArr1 CN(6);
    const double v[6] = {2, 3, 4, 5, 6, 0.5};
    for (int i = 1; i <= 6; ++i) CN(i) = v[i - 1];
    CNUT2CN(6, ISCN, WTMOL, 1000.0, c.water, c.air, CN);
    for (int i = 1; i <= 6; ++i) EXPECT_DOUBLE_EQ(CN(i), c.want[i - 1]) << c.what << ' ' << i;
  }
}

}  // namespace
}  // namespace qwm::testing
