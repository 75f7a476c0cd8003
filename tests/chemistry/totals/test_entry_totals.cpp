// Totals of boundary and source entries: which species types each routine
// counts and where, the gas/water ratio of Dirichlet nodes, the edition
// without a reaction network and profiles that name no value.
#include <gtest/gtest.h>

#include <cmath>

#include "chemistry/network_text.hpp"
#include "chemistry/totals/totals.hpp"
#include "setup/model.hpp"

namespace qwm::testing {
namespace {

// Component 1: species 1..7 of types 1, 3, 4, 501, 699, 500, 700 with
// coefficients 1..7, species 1 once more with -10, and species 8 (aqueous,
// coefficient 100) without a profile at the entry.  Kinetic variable 1:
// species 1, coefficient 2.  Reaction-extent row 1: species 1 (1) and the
// gas species 2 (5).  Entry 2 takes profile 1 (all values 1) for species
// 1..7; the Dirichlet entry 2 lies at node 3.
struct Entries {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  RArr2 CP, TP, C;
  IArr2 IDTYP;
  RArr1 THNR, FI;
  static constexpr int IENT = 2;
  Entries() {
    m.maxima.MXDNPC = 3;
    size_chemistry_model(m, 9);
    m.chem_counts.NOCM = 1;
    m.chem_counts.NOKIV = 1;
    m.chem_counts.NOEQR = 1;
    auto& c = m.state.chem;
    const int types[8] = {1, 3, 4, 501, 699, 500, 700, 1};
    for (int L = 1; L <= 8; ++L) c.ISCN(L, 1) = types[L - 1];
    c.NSPCM(1) = 9;
    for (int J = 1; J <= 7; ++J) {
      c.MGSCM(J, 1) = J;
      c.SPCCM(J, 1) = J;
    }
    c.MGSCM(8, 1) = 1;
    c.SPCCM(8, 1) = -10.0;
    c.MGSCM(9, 1) = 8;
    c.SPCCM(9, 1) = 100.0;
    c.NSPKV(1, 1) = 1;
    c.MGSKV(1, 1) = 1;
    c.SPCKV(1, 1) = 2.0;
    auto& e = m.addon.eqx;
    e.allocate(1, 2, 4, 1, m.maxima.MXNSCM, m.maxima.MXNSKV);
    e.NSPEV(1) = 2;
    e.MGSEV(1, 1) = 1;
    e.SPCEV(1, 1) = 1.0;
    e.MGSEV(2, 1) = 2;
    e.SPCEV(2, 1) = 5.0;
    CP.allocate(2, m.maxima.MXSPC);
    IDTYP.allocate(3, m.maxima.MXSPC);
    TP.allocate(3, m.maxima.MXCKV);
    C.allocate(3, m.maxima.MXCKV);
    for (int L = 1; L <= 8; ++L) CP(1, L) = 1.0;
    CP(2, 8) = 1000.0;  // profile 2 of species 8, named at no entry
    for (int L = 1; L <= 7; ++L) IDTYP(IENT, L) = 1;
    c.NPDB(IENT) = 3;
    THNR.allocate(4);
    FI.allocate(4);
    THNR(3) = 0.3;
    FI(3) = 0.4;
    // stale values that every call must replace
    TP.fill(-77.0);
    C.fill(-77.0);
  }
};

TEST(EntryTotals, SpeciesTypesByRoutine) {
  const double r = (0.4 - 0.3) / 0.3;  // gas/water ratio of node 3
  enum Routine { DB, SS, VB, CNB, EV };
  struct Case {
    Routine routine;
    double tp, c, kinetic;  // tp: TOTAL_DB only
  } cases[] = {
      // aqueous 1 - 10 = -9; gas 2; the other types 3 + 4 + 5 + 6 + 7 = 25
      {DB, -9.0 + 2.0 * r + 25.0, -9.0 + 2.0 * r, 2.0},
      {SS, 0.0, -9.0, 2.0},
      {VB, 0.0, -9.0, 2.0},
      {CNB, 0.0, -9.0 + 2.0, 2.0},
      {EV, 0.0, 1.0, 0.0},  // row 1: the aqueous species 1 only
  };
  for (const Case& k : cases) {
    Entries t;
    auto& m = t.m;
    switch (k.routine) {
      case DB: TOTAL_DB(m, t.IENT, t.CP, t.IDTYP, t.THNR, t.FI, t.TP, t.C); break;
      case SS: TOTAL_SS(m, t.IENT, t.CP, t.IDTYP, t.C); break;
      case VB: TOTAL_VB(m, t.IENT, t.CP, t.IDTYP, t.C); break;
      case CNB: TOTAL_CNB(m, t.IENT, t.CP, t.IDTYP, t.C); break;
      case EV: TOTALEV_SS(m, t.IENT, t.CP, t.IDTYP, t.C); break;
    }
    EXPECT_NEAR(t.C(t.IENT, 1), k.c, 1e-14) << k.routine;
    if (k.routine == DB) {
      EXPECT_NEAR(t.TP(t.IENT, 1), k.tp, 1e-14);
    }
    if (k.routine != EV) {
      EXPECT_EQ(t.C(t.IENT, 2), k.kinetic) << k.routine;
    }
    // other rows untouched
    EXPECT_EQ(t.C(1, 1), -77.0);
  }
}

TEST(EntryTotals, DirichletGasRatioFloors) {
  const double eps = std::ldexp(1.0, -53);
  struct Case {
    double thn, fi, ratio;
  } cases[] = {
      {0.4, 0.4, eps / 0.4},  // saturated: gas fraction floored
      {0.0, 0.4, 0.4 / eps},  // dry: water floored
  };
  for (const Case& k : cases) {
    Entries t;
    t.THNR(3) = k.thn;
    t.FI(3) = k.fi;
    TOTAL_DB(t.m, t.IENT, t.CP, t.IDTYP, t.THNR, t.FI, t.TP, t.C);
    // in list order: species 1, the gas species 2, species 1 again
    EXPECT_EQ(t.C(t.IENT, 1), (1.0 + (k.ratio * 2.0) * 1.0) + -10.0);
  }
}

TEST(EntryTotals, WithoutReactionNetworkEachChemicalIsAComponent) {
  Entries t;
  t.m.gen.IOPQWM = 1;
  t.CP(1, 1) = 4.0;
  TOTAL_DB(t.m, t.IENT, t.CP, t.IDTYP, t.THNR, t.FI, t.TP, t.C);
  EXPECT_EQ(t.TP(t.IENT, 1), 4.0);
  // the split form's Dirichlet value is the whole total
  EXPECT_EQ(t.C(t.IENT, 1), 4.0);
  EXPECT_EQ(t.TP(t.IENT, 2), 0.0);
  t.C.fill(-77.0);
  TOTAL_SS(t.m, t.IENT, t.CP, t.IDTYP, t.C);
  EXPECT_EQ(t.C(t.IENT, 1), 4.0);
  EXPECT_EQ(t.C(t.IENT, 2), 0.0);
  TOTAL_VB(t.m, t.IENT, t.CP, t.IDTYP, t.C);
  EXPECT_EQ(t.C(t.IENT, 2), 8.0);  // the kinetic sum runs in either edition
  t.C.fill(-77.0);
  TOTALEV_SS(t.m, t.IENT, t.CP, t.IDTYP, t.C);
  EXPECT_EQ(t.C(t.IENT, 1), -77.0);
  // An entry without profile numbers gets zeros.
  TOTAL_CNB(t.m, 1, t.CP, t.IDTYP, t.C);
  EXPECT_EQ(t.C(1, 1), 0.0);
  EXPECT_EQ(t.C(1, 2), 0.0);
}

}  // namespace
}  // namespace qwm::testing
