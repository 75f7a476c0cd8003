// Node totals from species: the split by species type, the gas/water ratio
// with its floors, and the rows that a call touches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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
    m.chem_counts.NOCM = 1;
    m.chem_counts.NOKIV = 1;
    auto& c = m.state.chem;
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
    m.state.flow.THNR(2) = thn;
    m.state.flow.FI(2) = fi;
  }
  void run() {
    auto& c = m.state.chem;
    TOTAL_0(m, 2, c.NSPCM, c.MGSCM, c.SPCCM, c.ISCN, c.NSPKV, c.MGSKV, c.SPCKV, c.CP,
            m.state.flow.THNR, m.state.flow.FI, c.TP, c.C, c.S, c.P);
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
    const auto& c = t.m.state.chem;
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
    const auto& c = t.m.state.chem;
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
  auto& c = t.m.state.chem;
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

// All nodes at once gives, bit for bit, what node-by-node calls give, over
// stale contents: parts that no species feeds are cleared, rows beyond NNP
// kept, the last node's phase values left.
TEST(Totals, AllNodesAsNodeByNode) {
  const int type_sets[][5] = {
      {1, 4, 501, 699, 2}, {3, 2, 2, 2, 2}, {1, 1, 1, 1, 1}, {500, 700, 0, 2, 2}};
  const int nnp = 3;
  for (const auto& types : type_sets) {
    Totals by_node(types, 0.3, 0.4), all(types, 0.3, 0.4);
    for (Totals* t : {&by_node, &all}) {
      auto& c = t->m.state.chem;
      for (RArr2* a : {&c.TP, &c.C, &c.S, &c.P}) a->fill(8.0);
      for (int node = 1; node <= 4; ++node) {
        for (int k = 1; k <= 5; ++k) c.CP(node, k) = node - 0.3 * k;
        t->m.state.flow.THNR(node) = 0.1 * node;
        t->m.state.flow.FI(node) = 0.35;
      }
    }
    auto& b = by_node.m.state.chem;
    for (int node = 1; node <= nnp; ++node) {
      TOTAL_0(by_node.m, node, b.NSPCM, b.MGSCM, b.SPCCM, b.ISCN, b.NSPKV, b.MGSKV, b.SPCKV, b.CP,
              by_node.m.state.flow.THNR, by_node.m.state.flow.FI, b.TP, b.C, b.S, b.P);
    }
    auto& a = all.m.state.chem;
    totals_at_nodes(all.m, {.NNP = nnp,
                            .NSPCM = a.NSPCM,
                            .MGSCM = a.MGSCM,
                            .SPCCM = a.SPCCM,
                            .ISCN = a.ISCN,
                            .NSPKV = a.NSPKV,
                            .MGSKV = a.MGSKV,
                            .SPCKV = a.SPCKV,
                            .CP = a.CP,
                            .THN = all.m.state.flow.THNR,
                            .FI = all.m.state.flow.FI,
                            .TP = a.TP,
                            .C = a.C,
                            .S = a.S,
                            .P = a.P});
    const RArr2* got[] = {&a.TP, &a.C, &a.S, &a.P};
    const RArr2* want[] = {&b.TP, &b.C, &b.S, &b.P};
    for (int k = 0; k < 4; ++k) {
      ASSERT_EQ(got[k]->size(), want[k]->size());
      EXPECT_EQ(std::memcmp(got[k]->data(), want[k]->data(),
                            static_cast<std::size_t>(got[k]->size()) * sizeof(double)),
                0)
          << "array " << k << ", types " << types[0];
    }
    EXPECT_EQ(all.m.addon.fik.THNK, by_node.m.addon.fik.THNK);
    EXPECT_EQ(all.m.addon.fik.THGK, by_node.m.addon.fik.THGK);
  }
}

}  // namespace
}  // namespace qwm::testing
