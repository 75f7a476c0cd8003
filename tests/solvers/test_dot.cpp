// Inner products: ascending order from 0, N = 0.
#include <gtest/gtest.h>

#include "solvers/dot.hpp"

namespace qwm {
namespace {

RArr1 vec(std::initializer_list<double> v) {
  RArr1 a(static_cast<int>(v.size()));
  int i = 0;
  for (double x : v) a(++i) = x;
  return a;
}

TEST(DotProducts, ValuesAndSummationOrder) {
  struct Case {
    RArr1 u, v;
    int n;
    double expected;
  } cases[] = {
      {vec({1, 2, 3}), vec({4, 5, 6}), 3, 32.0},
      {vec({1, 2, 3}), vec({4, 5, 6}), 0, 0.0},
      {vec({1, 2, 3}), vec({4, 5, 6}), 2, 14.0},
      // Ascending order: (1e16 + 1) rounds back to 1e16, so the sum is 0;
      // any other order would give 1.
      {vec({1e16, 1, -1e16}), vec({1, 1, 1}), 3, 0.0},
  };
  for (const auto& c : cases) {
    double s = 99.0;
    INNERP(c.u, c.v, c.n, s);
    EXPECT_EQ(s, c.expected);
    EXPECT_EQ(DOTPRD(c.u, c.v, c.n), c.expected);
  }
}

}  // namespace
}  // namespace qwm
