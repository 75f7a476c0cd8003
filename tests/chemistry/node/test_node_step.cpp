// The node chemistry step around a scripted batch solve: what it hands the
// batch driver, what it stores of the result, which totals it replaces,
// when it forms derivatives and prints.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "chemistry/batch/batch.hpp"
#include "chemistry/network_text.hpp"
#include "chemistry/node/node_chemistry.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/time.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

// What the scripted batch driver saw at one node.
struct Seen {
  // The vectors count from 0, so CWMOL[0] belongs to species 1. TOTAC and DTI list the components
  // first and then the kinetic variables, which puts B at index 2.
  int node, ITIME, iteration, print_level, NPRECI;
  std::vector<double> TOTAC, CWMOL, CPMOL, CKIVP, RAKVP, DTI;
  double EKQ1, FFK1;
};

// Species 1 A, 2 H+, 3 B (kinetic variable), 4 M (mineral), 5 G (gas).
// Components A and H+, kinetic variable B; four nodes.
struct Step {
  // Fixture that runs OCSPIT on a small network with batch() in place of the batch solver. The
  // constructor fills the model, a test changes what it needs, run() makes the step, and seen then
  // holds one record per node in the order of the calls. The streams are declared before m because
  // members are initialised in that order and m is built from them.
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  std::vector<Seen> seen;
  // The result the fake returns: CN(i) = factor * guess, unless replaced.
  double factor = 2.0;
  double bad = 0.0;  // non-zero: species 1 comes back as this value
  Step(int nokiv = 1) {
    size_chemistry_model(m, 10);
    auto& counts = m.chem_counts;
    counts.NOSP = 5;
    counts.NOCM = 2;
    counts.NOKIV = nokiv;
    counts.LNH = 2;
    counts.mineral_species = 1;
    // Water index 0 and an air index beyond the five species switch off both unit factors, so by
    // default CW equals the CN returned by the batch.
    counts.water_species = 0;
    counts.air_species = 6;
    counts.NGEQR = 1;
    counts.NORXN = 2;
    counts.equilibrium_species = 1;
    auto& ch = m.state.chem;
    const int types[5] = {1, 1, 1, 4, 3};
    for (int s = 1; s <= 5; ++s) ch.ISCN(s, 1) = types[s - 1];
    ch.ISCMI(1) = 1;
    ch.ISCMI(2) = 2;
    ch.ISEQMI(1) = 4;
    for (int i = 1; i <= 2; ++i) {
      ch.NSPCM(i) = 1;
      ch.MGSCM(1, i) = i;
      ch.SPCCM(1, i) = 1.0;
      ch.INDTC(i) = 1;
    }
    ch.NSPKV(1, 1) = 1;
    ch.MGSKV(1, 1) = 3;
    ch.SPCKV(1, 1) = 1.0;
    ch.INDTC(3) = 1;
    ch.EQK(1) = 1.5;
    // Row 1 of the mass-action system picks constant 1 with coefficient 1, so EKQ(1) = 10^1.5.
    // Reaction 2 is the kinetic one and has kinetic index 1, hence FFK(1) and BBK(1).
    ch.IEQ2RN(1) = ch.IEQ2RN(2) = 1;
    ch.EQKMX(1, 1) = 1.0;
    ch.IRXN(1, 2) = 1;
    ch.IRXN(2, 1) = 1;
    ch.IRXN(2, 2) = 1;
    ch.FFK(1) = 1e-3;
    ch.BBK(1) = 2e-3;
    // Each array gets its own pattern, so a value seen later tells its source: the totals of node
    // 2 are 21, 22 and 23, species A has 0.5 in CP but 0.25 in CNUTP, and the previous rate at
    // node 2 is 9.
    for (int np = 1; np <= 4; ++np) {
      m.state.flow.THN(np) = 0.3;
      m.state.flow.FI(np) = 0.4;
      for (int k = 1; k <= 3; ++k) ch.TW(np, k) = 10.0 * np + k;
      for (int s = 1; s <= 5; ++s) {
        ch.CP(np, s) = 0.5 * s;
        ch.CNUTP(s, np) = 0.25 * s;
      }
      ch.TRKIVP(np, 1) = 7.0 + np;
      ch.NPRECIO(np) = np;
      ch.INDPSO(np, 1) = np % 2;
    }
    // The callback holds the address of this object, so a Step must stay where it was built; a
    // copy would still record into the original.
    m.chemistry_services.BATCHRXN = [this](Model& mm, BatchCall& bc) { batch(mm, bc); };
  }
  // Records the inputs first and only then writes results, since the writes overwrite EKQ and
  // FFKW, which are part of the record. Rates encode node and variable (node 2, variable 1 gives
  // 201), and the dissolved, sorbed and precipitated totals start at 1000, 2000 and 3000, so a
  // mix-up between them shows.
  void batch(Model& mm, BatchCall& bc) {
    auto& ch = mm.state.chem;
    const auto& counts = mm.chem_counts;
    Seen s{bc.node, bc.ITIME, bc.iteration, bc.print_level, bc.NPRECI, {}, {}, {},
           {},      {},       {},           ch.EKQ(1),      ch.FFKW(1)};
    for (int k = 1; k <= counts.NOCM + counts.NOKIV; ++k) {
      s.TOTAC.push_back(ch.TOTAC(k));
      s.DTI.push_back(ch.DTI(bc.node, k));
    }
    for (int i = 1; i <= counts.NOSP; ++i) {
      s.CWMOL.push_back(ch.CWMOL(i));
      s.CPMOL.push_back(ch.CPMOL(i));
    }
    for (int k = 1; k <= counts.NOKIV; ++k) {
      s.CKIVP.push_back(ch.CKIVP(k));
      s.RAKVP.push_back(ch.RAKVP(k));
    }
    seen.push_back(s);
    for (int i = 1; i <= counts.NOSP; ++i) ch.CN(i) = factor * ch.CWMOL(i);
    // A NaN compares unequal to 0.0, so it passes this test and replaces the result of species 1.
    if (bad != 0.0) ch.CN(1) = bad;
    for (int k = 1; k <= counts.NOKIV; ++k) ch.RAKIV(k) = 100.0 * bc.node + k;
    for (int ic = 1; ic <= counts.NOCM; ++ic) {
      ch.TOTDC(ic) = 1000.0 + ic;
      ch.TOTSC(ic) = 2000.0 + ic;
      ch.TOTPC(ic) = 3000.0 + ic;
    }
    // Switches the mineral state between 0 and 1, so the stored state always differs from the one
    // handed in.
    ch.INDPS(1) = 1 - ch.INDPS(1);
    bc.NPRECI += 5;
    ch.EKQ(1) = -1.0;  // the driver may change its copies
    ch.FFKW(1) = -1.0;
  }
  OcspitCall call(int itime, int iter, int ialt = 0) {
    OcspitCall k;
    k.ITIME = itime;
    k.ITER = iter;
    k.IALT = ialt;
    return k;
  }
  void run(const OcspitCall& k) { OCSPIT(m, k); }
};

// CP decides whether A needs a new start value and the step decides which copy is kept otherwise.
// On a first step only a CP of exactly 0 is replaced, by total / 50, so a total of 11 gives 0.22.
// On later steps a negative CP is replaced too, provided the total is positive; else the CNUTP
// copy 0.25 stays. A species held fixed (status 3) keeps its value even at 0, and a surface
// pseudo-species starts at 1 with its total set to 0.
TEST(NodeStep, StartValuesOfTheComponentSpecies) {
  struct Case {
    const char* what;
    int ITIME;
    double cp;  // CP(NP, A)
    double tw;  // the total of A at the node
    int status, type;
    bool pseudo;   // A is a surface pseudo-species
    double start;  // guess of A handed on
    double total;  // total of A handed on
  };
  const double prev1 = 0.25;  // CNUTP(A, 1)
  const Case cases[] = {
      {"first step: CP copy kept", 1, 0.5, 11, 0, 1, false, 0.5, 11},
      {"first step: CP exactly 0", 1, 0.0, 11, 0, 1, false, 11 / 50.0, 11},
      {"first step: CP 0, total negative", 1, 0.0, -5, 0, 1, false, -5 / 50.0, -5},
      {"first step: negative CP stays", 1, -0.5, 11, 0, 1, false, -0.5, 11},
      {"later step: CNUTP copy", 2, 0.5, 11, 0, 1, false, prev1, 11},
      {"later step: CP 0", 2, 0.0, 11, 0, 1, false, 11 / 50.0, 11},
      {"later step: CP negative, total positive", 2, -0.5, 11, 0, 1, false, 11 / 50.0, 11},
      {"later step: CP negative, total 0", 2, -0.5, 0, 0, 1, false, prev1, 0},
      {"held fixed", 1, 0.0, 11, 3, 1, false, 0.0, 11},
      {"type 700 and up kept", 2, 0.0, 11, 0, 700, false, prev1, 11},
      {"surface pseudo-species", 2, 0.5, 11, 3, 1, true, 1.0, 0},
      {"surface pseudo-species, total 0", 0, 0.0, 0, 0, 1, true, 1.0, 0},
  };
  for (const Case& c : cases) {
    Step s;
    auto& ch = s.m.state.chem;
    ch.CP(1, 1) = c.cp;
    ch.TW(1, 1) = c.tw;
    ch.ISCN(1, 3) = c.status;
    ch.ISCN(1, 1) = c.type;
    // A counts as a surface pseudo-species once LNBA lists its number within adsorbent_count
    // entries.
    if (c.pseudo) {
      s.m.chem_counts.adsorbent_count = 1;
      ch.LNBA(1) = 1;
    }
    s.run(s.call(c.ITIME, 1));
    const Seen& n1 = s.seen.at(0);
    EXPECT_EQ(n1.CWMOL[0], c.start) << c.what;
    EXPECT_EQ(n1.TOTAC[0], c.total) << c.what;
    // the previous species are the copies, not the start values
    EXPECT_EQ(n1.CPMOL[0], c.ITIME > 1 ? prev1 : c.cp) << c.what;
  }
}

TEST(NodeStep, HydrogenIonStart) {
  struct Case {
    int ITIME, status;
    double start;
  };
  // A free H+ starts at 1e-7 up to step 1 whatever CP holds. Held fixed it keeps CP = 0.5 * 2 = 1,
  // and from step 2 on it takes CNUTP = 0.25 * 2 = 0.5.
  const Case cases[] = {{-1, 0, 1e-7}, {1, 0, 1e-7}, {1, 3, 1.0}, {2, 0, 0.5}};
  for (const Case& c : cases) {
    Step s;
    s.m.state.chem.ISCN(2, 3) = c.status;
    s.run(s.call(c.ITIME, 1));
    EXPECT_EQ(s.seen.at(0).CWMOL[1], c.start) << c.ITIME << ' ' << c.status;
  }
}

// Here species 1 is the water and species 5 the air, so the conversion has an effect. The batch
// returns twice the start values: A = 1 gives the water factor 1 * 0.018 * 1000 = 18, and the
// mineral goes from 4 to 72 in both CW and CMINER, while CNUT keeps the 4.
TEST(NodeStep, StoresSpeciesMineralsRatesAndMineralState) {
  Step s;
  auto& ch = s.m.state.chem;
  s.m.chem_counts.water_species = 1;
  s.m.chem_counts.air_species = 5;
  ch.WTMOL(1) = 0.018;
  s.m.chem_counts.CUNIT = 1000.0;
  s.run(s.call(1, 1));
  ASSERT_EQ(s.seen.size(), 4u);
  for (int np = 1; np <= 4; ++np) {
    EXPECT_EQ(s.seen[np - 1].node, np);
    EXPECT_EQ(s.seen[np - 1].NPRECI, np);
    // CNUT as returned; CW converted (water and air kept, gas times air,
    // the rest times the water factor); CMINER for the mineral only
    const double cn[5] = {2 * 0.5, 2 * 1e-7, 2 * 1.5, 2 * 2.0, 2 * 2.5};
    const double fw = cn[0] * 0.018 * 1000.0, fg = cn[4];
    const double cw[5] = {cn[0], fw * cn[1], fw * cn[2], fw * cn[3], cn[4]};
    (void)fg;
    for (int i = 1; i <= 5; ++i) {
      EXPECT_EQ(ch.CNUT(i, np), cn[i - 1]) << np << ' ' << i;
      EXPECT_DOUBLE_EQ(ch.CW(np, i), cw[i - 1]) << np << ' ' << i;
    }
    EXPECT_DOUBLE_EQ(ch.CMINER(np, 4), cw[3]);
    EXPECT_EQ(ch.CMINER(np, 1), 0.0);
    EXPECT_EQ(ch.TRKIV(np, 1), 100.0 * np + 1);
    EXPECT_EQ(ch.NPRECIN(np), np + 5);
    EXPECT_EQ(ch.INDPSN(np, 1), 1 - np % 2);
    EXPECT_EQ(ch.NPRECIO(np), np);  // the old state is read only
  }
}

// The iterative scheme (IALT 0) replaces T only for an immobile kinetic variable; the split scheme
// (IALT 1) replaces it only for mobile components. Phase totals come from the batch driver only
// when there is no kinetic variable.
TEST(NodeStep, TotalsReplacedByScheme) {
  struct Case {
    const char* what;
    int IALT, nokiv, indtc1, indtc3;
    bool T1, T3;  // T(NP, 1) and T(NP, 3) replaced by the recomputed totals
    bool phases;  // C, S, P of the components from the batch driver
  };
  const Case cases[] = {
      {"iterative, kinetic variable immobile", 0, 1, 1, 0, false, true, false},
      {"iterative, kinetic variable mobile", 0, 1, 1, 1, false, false, false},
      {"iterative, no kinetic variable", 0, 0, 1, 1, false, false, true},
      {"split, mobile component", 1, 1, 1, 0, true, false, false},
      {"split, immobile component", 1, 1, 0, 0, false, false, false},
  };
  for (const Case& c : cases) {
    Step s(c.nokiv);
    auto& ch = s.m.state.chem;
    ch.INDTC(1) = c.indtc1;
    ch.INDTC(3) = c.indtc3;
    // No total can come out as -9, so this value marks entries the step left alone.
    ch.T.fill(-9.0);
    ch.TWK.fill(-9.0);
    s.run(s.call(2, 1, c.IALT));
    // TOTAL_0 of node 2: A = 2 CNUTP(1) = 0.5, B = 2 CNUTP(3) = 1.5
    EXPECT_EQ(ch.T(2, 1), c.T1 ? 0.5 : -9.0) << c.what;
    EXPECT_EQ(ch.T(2, 2), c.IALT == 1 ? 2 * 0.5 : -9.0) << c.what;  // H+ keeps CNUTP 0.5
    EXPECT_EQ(ch.T(2, 3), c.T3 ? 1.5 : -9.0) << c.what;
    if (c.phases) {
      EXPECT_EQ(ch.C(2, 1), 1001.0) << c.what;
      EXPECT_EQ(ch.S(2, 2), 2002.0) << c.what;
      EXPECT_EQ(ch.P(2, 1), 3001.0) << c.what;
      EXPECT_EQ(ch.TWK(2, 1), -9.0) << c.what;
    } else {
      // With both unit factors off, the dissolved total of A is its concentration, 2 * 0.25 = 0.5,
      // and not the driver's 1001.
      EXPECT_EQ(ch.C(2, 1), 0.5) << c.what;  // rewritten from the species
    }
  }
}

// Node 2 should get the kinetic total TW(2, 3) = 23 only in the split scheme, and the stored rate
// TRKIVP(2, 1) = 7 + 2 = 9 only if IAPC is 1 as well. Otherwise RAKVP keeps the -4 set beforehand.
TEST(NodeStep, PreviousRatesAndKineticTotals) {
  for (int ialt : {0, 1})
    for (int iapc : {0, 1}) {
      Step s;
      s.m.state.chem.RAKVP(1) = -4.0;
      OcspitCall k = s.call(3, 1, ialt);
      k.IAPC = iapc;
      s.run(k);
      const Seen& n2 = s.seen.at(1);
      EXPECT_EQ(n2.CKIVP[0], ialt == 1 ? 23.0 : 0.0);
      EXPECT_EQ(n2.RAKVP[0], ialt == 1 && iapc == 1 ? 9.0 : -4.0);
    }
}

// The batch gets the node's row of the shared time scales as it is, in
// every stage; the node step never writes the shared array (the transient
// driver sets its columns).
TEST(NodeStep, TimeScalesAreCopiedNotChanged) {
  struct Case {
    int ITIME, KSS;
  };
  const Case cases[] = {{3, 1}, {-1, 1}, {0, 0}, {2, 0}};
  for (const Case& k : cases) {
    Step s;
    s.m.opt.KSS = k.KSS;
    // A time scale formed anew as 1 / DELT would be 0.25, which differs from both the 0.5 and the
    // 0.125 set below.
    s.m.opt.DELT = 4.0;
    auto& DTI = s.m.state.chem.DTI;
    for (int np = 1; np <= 4; ++np) DTI(np, 1) = 0.5;
    DTI(2, 3) = 0.125;
    s.run(s.call(k.ITIME, 1));
    const Seen& n1 = s.seen.at(0);
    const Seen& n2 = s.seen.at(1);
    EXPECT_EQ(n1.DTI, (std::vector<double>{0.5, 0.0, 0.0})) << k.ITIME;
    EXPECT_EQ(n2.DTI, (std::vector<double>{0.5, 0.0, 0.125})) << k.ITIME;
    for (int np = 1; np <= 4; ++np) {
      EXPECT_EQ(DTI(np, 2), 0.0) << np;
      EXPECT_EQ(DTI(np, 3), np == 2 ? 0.125 : 0.0) << np;
    }
  }
}

TEST(NodeStep, NodePrintoutOnlyAtItsIterations) {
  struct Case {
    int NQWMI, ITER, KPRF, NODEP;
    int level;
  };
  // With NQWMI = 3 the iterations 0, 3 and -3 print while 2 and -4 do not, so the sign of ITER
  // does not matter. NQWMI = 0, KPRF = 0 or NODEP = 0 each suppress the printout.
  const Case cases[] = {{1, -1, 1, 2, 2}, {3, 0, 1, 2, 2}, {3, 3, 1, 2, 2},
                        {3, -3, 1, 2, 2}, {3, 2, 1, 2, 0}, {3, -4, 1, 2, 0},
                        {0, 0, 1, 2, 0},  {1, 1, 0, 2, 0}, {1, 1, 1, 0, 0}};
  for (const Case& c : cases) {
    Step s;
    // Only node 3 asks for output, so node 1 must report level 0 even in the cases that print.
    s.m.state.time.NODEP(3) = c.NODEP;
    OcspitCall k = s.call(0, c.ITER);
    k.NQWMI = c.NQWMI;
    k.KPRF = c.KPRF;
    s.run(k);
    EXPECT_EQ(s.seen.at(2).print_level, c.level) << c.NQWMI << ' ' << c.ITER;
    EXPECT_EQ(s.seen.at(0).print_level, 0);
    EXPECT_EQ(s.seen.at(2).iteration, c.ITER);
  }
}

TEST(NodeStep, ConstantsFollowTheNodeTemperatureOnlyWithHeat) {
  Step s;
  s.run(s.call(1, 1));
  // The fake spoils EKQ(1) and FFKW(1) at every node, so equal values at all four show that the
  // step sets them afresh each time.
  for (const Seen& n : s.seen) {
    EXPECT_EQ(n.EKQ1, std::pow(10.0, 1.5));
    EXPECT_EQ(n.FFK1, 1e-3);
  }
  Step h;
  h.m.gen.KMODT = 1;
  h.m.chem_counts.TEMPK = 298.15;
  h.m.opt.GASCNT = 8.314;
  // This is the enthalpy of the kinetic reaction. From 298.15 to 308.15 it scales the forward rate
  // by exp(20000 / 8.314 * (1 / 298.15 - 1 / 308.15)) = 1.2993; node 3, back at the reference
  // temperature, must see the unscaled 1e-3 again.
  h.m.state.chem.ENTHP(2, 2) = 20000.0;
  h.m.state.heat.TR(1) = 298.15;
  h.m.state.heat.TR(2) = 308.15;
  h.m.state.heat.TR(3) = h.m.state.heat.TR(4) = 298.15;
  h.run(h.call(1, 1));
  EXPECT_EQ(h.seen.at(0).FFK1, 1e-3);
  EXPECT_NEAR(h.seen.at(1).FFK1, 1.2993084492e-3, 1e-12);
  EXPECT_EQ(h.seen.at(2).FFK1, 1e-3);
}

TEST(NodeStep, DerivativesOnlyUnderNewtonCouplingOfKineticVariables) {
  struct Case {
    int ITER, IALT, KSS, IDRNRL;
    bool formed;
  };
  // The first case meets every condition: ITER above 0, IALT 0, KSS not 0 and IDRNRL exactly 1.
  // Each other case changes one of these settings, so a failure points at its condition.
  const Case cases[] = {{1, 0, 1, 1, true},  {0, 0, 1, 1, false}, {-1, 0, 1, 1, false},
                        {1, 1, 1, 1, false}, {1, 0, 0, 1, false}, {1, 0, 1, 0, false},
                        {1, 0, 1, 2, false}};
  for (const Case& c : cases) {
    Step s;
    auto& ch = s.m.state.chem;
    // B made from A: rate k A, one reaction of type 1
    ch.JEQN(1) = 1;
    ch.JEQN(2) = 2;
    ch.JEQN(3) = 3;
    ch.GAMA(2) = 1.0;
    // B has one reaction, number 2 in the global list, which IRXN maps to kinetic index 1. That is
    // why KRTYP, NSPRT, MGSRT and DRXN below are set at index 1.
    ch.NKRKV(1) = 1;
    ch.MGRKV(1, 1) = 2;
    ch.RXCKV(1, 1) = 1.0;
    ch.KRTYP(1) = 1;
    ch.NSPRT(1) = 1;
    ch.MGSRT(1, 1) = 1;
    ch.DRXN(1, 1) = 0.5;
    s.m.opt.KSS = c.KSS;
    s.m.opt.IDRNRL = c.IDRNRL;
    ch.RTE.fill(-7.0);
    s.run(s.call(2, c.ITER, c.IALT));
    // rate 0.5 A with A = T_A: dR/dT_A = 0.5 at every node
    for (int np = 1; np <= 4; ++np)
      EXPECT_NEAR(ch.RTE(1, 1, np), c.formed ? 0.5 : -7.0, 1e-15) << c.ITER << ' ' << c.IALT;
  }
}

// The totals are written seven to a line: nine components give a second line with two values, and
// none gives the bare heading.
TEST(NodeStep, DiagnosticPrintRecords) {
  struct Case {
    int nocm;
    std::string tmc;
  };
  TempDir dir;
  const Case cases[] = {
      {0, "\n TMC(I) =\n"},
      {2, "\n TMC(I) = 0.110D+02 0.120D+02\n"},
      {9, "\n TMC(I) = 0.110D+02 0.120D+02 0.300D+01 0.400D+01 0.500D+01 0.600D+01 0.700D+01\n"
          " 0.800D+01 0.900D+01\n"},
  };
  for (const Case& c : cases) {
    Step s;
    s.m.chem_counts.NOCM = c.nocm;
    // components 3.. counted on the (held) mineral species, totals 3, 4, ...
    for (int i = 3; i <= c.nocm; ++i) {
      s.m.state.chem.ISCMI(i) = 4;
      s.m.state.chem.TW(1, i) = i;
    }
    // Status 3 holds the mineral fixed, so the extra components counted on it do not give it a new
    // start value.
    s.m.state.chem.ISCN(4, 3) = 3;
    s.m.fid.IUNIT_PRINT = 1095;
    const auto path = dir.path() / "print.txt";
    s.m.io.units.open(1095, path);
    OcspitCall k = s.call(-1, -1);
    k.IITR = 2;
    s.m.gen.NNP = 1;
    s.run(k);
    // Closed before reading, so that all buffered output has reached the file.
    s.m.io.units.close(1095);
    const std::string text = read_file(path);
    const std::string head =
        "1*** ITIME =   -1,  ITER =   -1,  NP =    1  NOCM =     " + std::to_string(c.nocm) +
        "  NOSP =    5\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(head.size(), c.tmc.size()), c.tmc) << text;
    // H+ is printed with its CP value 1.0 and not with the start value 1e-7, so this record shows
    // the concentrations from before the guess is formed.
    EXPECT_NE(text.find("\n CW(I) = 0.500D+00 0.100D+01 0.150D+01 0.200D+01 0.250D+01\n"),
              std::string::npos)
        << text;
  }
}

// The result must be checked before anything is stored: the NaN of species 1 raises Stop with the
// species, node, step and iteration in its text, and CW still holds the fill value -3 afterwards.
TEST(NodeStep, NonFiniteResultStopsNamingTheNode) {
  Step s;
  s.bad = std::numeric_limits<double>::quiet_NaN();
  s.m.state.chem.CW.fill(-3.0);
  try {
    s.run(s.call(4, 2));
    FAIL();
  } catch (const Stop& e) {
    EXPECT_NE(e.message().find("SPECIES    1"), std::string::npos) << e.message();
    EXPECT_NE(e.message().find("NODE       1, ITIME =     4, ITER =     2"), std::string::npos)
        << e.message();
  }
  EXPECT_EQ(s.m.state.chem.CW(1, 1), -3.0);  // nothing of the node stored
}

}  // namespace
}  // namespace qwm::testing
