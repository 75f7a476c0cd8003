// The table of flow boundary kinds: the budget rows it gives the kinds, with
// their printout labels, and the order the boundary routines take them in.
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "flow/boundary/kinds.hpp"
#include "setup/condition_counts.hpp"

namespace qwm {
namespace {

using flow_boundary::FlowKind;
using flow_boundary::kFlowKinds;

// Rows 1-6 and 10 belong to the kinds, each to one; 7-9 are the region's.
// A label names its row ("  A." for row 10).
TEST(FlowKinds, BudgetRowsOnceEachWithTheirLabels) {
  std::multiset<int> rows;
  for (const auto& k : kFlowKinds) {
    rows.insert(k.budget_out);
    if (k.budget_in != k.budget_out) rows.insert(k.budget_in);
    for (const auto& [row, label] :
         {std::pair{k.budget_out, k.out_label}, std::pair{k.budget_in, k.in_label}}) {
      const std::string want = row == 10 ? "  A." : "  " + std::to_string(row) + ".";
      EXPECT_EQ(std::string(label).substr(0, 4), want) << label;
    }
  }
  EXPECT_EQ(rows, (std::multiset<int>{1, 2, 3, 4, 5, 6, 10}));
}

// The order of the system terms: the flux kinds, the sides without a
// condition, then the kinds that hold heads (their nodes are eliminated
// after every flux term); the codes are those of the node and side arrays.
TEST(FlowKinds, OrderAndCodes) {
  std::vector<FlowKind> order;
  std::vector<int> codes;
  for (const auto& k : kFlowKinds) {
    order.push_back(k.kind);
    codes.push_back(code_value(k.code));
  }
  EXPECT_EQ(order, (std::vector<FlowKind>{FlowKind::river, FlowKind::cauchy, FlowKind::neumann,
                                          FlowKind::no_condition, FlowKind::rainfall_seepage,
                                          FlowKind::dirichlet}));
  EXPECT_EQ(codes, (std::vector<int>{5, 3, 4, 6, 2, 1}));
  // Only the sides without a condition are FBC_1's alone, and they alone
  // have neither Lagrangian heads nor nodes of their own.
  for (const auto& k : kFlowKinds) {
    const bool none = k.kind == FlowKind::no_condition;
    EXPECT_EQ(k.fbc1_only, none);
    EXPECT_EQ(k.lagrangian_heads == nullptr, none);
    EXPECT_EQ(k.nodes == nullptr, none);
  }
}

// Each kind's time profile: every kind with nodes has one entry, each entry
// belongs to one kind, and at the steps an entry is in use exactly when its
// kind has nodes (a run with one kind's nodes alone forms that kind's values
// alone).  The order of the entries is the order the values are formed in.
TEST(FlowKinds, ProfilesOnePerKindInUseWithItsNodes) {
  std::set<const FlowBoundaryProfile*> seen;
  for (const auto& k : kFlowKinds) {
    EXPECT_EQ(k.profile == nullptr, k.nodes == nullptr);
    if (k.profile == nullptr) continue;
    EXPECT_TRUE(seen.insert(k.profile).second);
    Model m(std::cout, std::cin);
    // the kind's nodes alone (the river's sides too)
    auto& flow_counts = m.flow_condition_counts;
    switch (k.kind) {
      case FlowKind::river:
        flow_counts.NRNP = 2;
        flow_counts.NRES = 1;
        break;
      case FlowKind::cauchy: flow_counts.NCNP = 2; break;
      case FlowKind::neumann: flow_counts.NNNP = 2; break;
      case FlowKind::dirichlet: flow_counts.NDNP = 2; break;
      default: m.gen.NVNPF = 2; break;
    }
    EXPECT_EQ(k.node_count(m), 2);
    for (const auto& p : kFlowBoundaryProfiles)
      EXPECT_EQ(p.in_use(m, false), &p == k.profile) << static_cast<int>(k.kind);
  }
  EXPECT_EQ(seen.size(), kFlowBoundaryProfiles.size());
  std::vector<const FlowBoundaryProfile*> order;
  for (const auto& p : kFlowBoundaryProfiles) order.push_back(&p);
  EXPECT_EQ(order, (std::vector<const FlowBoundaryProfile*>{kCauchyProfile, kNeumannProfile,
                                                            kRainfallSeepageProfile,
                                                            kDirichletProfile, kRiverProfile}));
}

}  // namespace
}  // namespace qwm
