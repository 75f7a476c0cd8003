// Node totals from species: the split by species type, the gas/water ratio
// with its floors, and the rows that a call touches.
#include <gtest/gtest.h>

#include <cmath>

#include "chemistry/network_text.hpp"
#include "chemistry/totals/totals.hpp"
#include "setup/model.hpp"

namespace qwm::testing {
namespace {

// One component of five species of the given types, coefficient k (k =
// 1..5) each at concentration 1, and one kinetic variable of species 1
// (coefficient -2), at node 2 of four.
struct Totals {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  Totals(const int (&types)[5], double thn, double fi) {
    size_chemistry_model(m, 6);
    m.chem.NOCM = 1;
    m.chem.NOKIV = 1;
    auto& c = m.st.chem;
    c.NSPCM(1) = 5;
    for (int k = 1; k <= 5; ++k) {
      c.MGSCM(k, 1) = k;
      c.SPCCM(k, 1) = k;
      c.ISCN(k, 1) = types[k - 1];
      c.CP(2, k) = 1.0;
    }
    c.NSPKV(1, 1) = 1;
    c.MGSKV(1, 1) = 1;
    c.SPCKV(1, 1) = -2.0;
    m.st.flow.THNR(2) = thn;
    m.st.flow.FI(2) = fi;
  }
  void run() {
    auto& c = m.st.chem;
    TOTAL_0(m, 2, c.NSPCM, c.MGSCM, c.SPCCM, c.ISCN, c.NSPKV, c.MGSKV, c.SPCKV, c.CP,
            m.st.flow.THNR, m.st.flow.FI, c.TP, c.C, c.S, c.P);
  }
};

TEST(Totals, SplitByType) {
  struct Case {
    int types[5];
    double tp, c, s, p;
  };
  // coefficients 1..5 of the five species
  const Case cases[] = {
      {{1, 4, 501, 699, 2}, 15.0, 1.0, 3.0 + 4.0, 2.0},
      {{500, 700, 1, 1, 1}, 15.0, 12.0, 0.0, 0.0},
      {{4, 4, 4, 600, 0}, 15.0, 0.0, 4.0, 6.0},
  };
  for (const Case& k : cases) {
    Totals t(k.types, 0.3, 0.4);
    t.run();
    const auto& c = t.m.st.chem;
    EXPECT_EQ(c.TP(2, 1), k.tp);
    EXPECT_EQ(c.C(2, 1), k.c);
    EXPECT_EQ(c.S(2, 1), k.s);
    EXPECT_EQ(c.P(2, 1), k.p);
    // the kinetic variable in column NOCM + 1, by species 1's type
    EXPECT_EQ(c.TP(2, 2), -2.0);
  }
}

TEST(Totals, GasScaledByTheFlooredPhaseRatio) {
  const double eps = std::ldexp(1.0, -53);
  struct Case {
    double thn, fi, ratio;
  };
  const Case cases[] = {
      {0.3, 0.4, (0.4 - 0.3) / 0.3},  // about one third
      {0.4, 0.4, eps / 0.4},          // saturated: gas fraction floored
      {0.0, 0.4, 0.4 / eps},          // dry: water floored
  };
  for (const Case& k : cases) {
    Totals t({3, 2, 2, 2, 2}, k.thn, k.fi);
    t.run();
    const auto& c = t.m.st.chem;
    // (ratio x a) x c with a = 1 and c = 1; species 2..5 add 14 to TP only
    EXPECT_EQ(c.C(2, 1), k.ratio) << k.thn;
    EXPECT_EQ(c.TP(2, 1), k.ratio + 14.0) << k.thn;
    EXPECT_EQ(c.TP(2, 2), k.ratio * -2.0) << k.thn;
    EXPECT_EQ(t.m.addon.fik.THNK, k.thn);
  }
  EXPECT_NEAR((0.4 - 0.3) / 0.3, 1.0 / 3.0, 1e-15);
}

TEST(Totals, OnlyTheNodesRowChanges) {
  Totals t({1, 1, 1, 1, 1}, 0.3, 0.4);
  auto& c = t.m.st.chem;
  for (RArr2* a : {&c.TP, &c.C, &c.S, &c.P}) a->fill(8.0);
  t.run();
  const int width = static_cast<int>(c.TP.extent(2));
  for (RArr2* a : {&c.TP, &c.C, &c.S, &c.P}) {
    for (int j = 3; j <= width; ++j) EXPECT_EQ((*a)(2, j), 0.0) << j;
    for (int node : {1, 3, 4})
      for (int j = 1; j <= width; ++j) EXPECT_EQ((*a)(node, j), 8.0);
  }
  EXPECT_EQ(c.S(2, 1), 0.0);
}

}  // namespace
}  // namespace qwm::testing
