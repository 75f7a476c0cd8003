// The table of flow boundary kinds: the budget rows it gives the kinds, with
// their printout labels, and the order the boundary routines take them in.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "flow/boundary/kinds.hpp"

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
    for (const auto& [row, label] : {std::pair{k.budget_out, k.out_label},
                                     std::pair{k.budget_in, k.in_label}}) {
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

}  // namespace
}  // namespace qwm
