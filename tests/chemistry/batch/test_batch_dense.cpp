// Dense solve with complete pivoting and the index sort.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <vector>

#include "chemistry/batch/batch.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

struct Solve {
  RArr1 R;
  RArr2 A;
  IArr1 IPIV;
  int IER = 99;
  Solve(int nmax, std::vector<std::vector<double>> rows, std::vector<double> r)
      : R(nmax), A(nmax, nmax), IPIV(nmax) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      R(static_cast<int>(i) + 1) = r[i];
      for (std::size_t j = 0; j < rows[i].size(); ++j)
        A(static_cast<int>(i) + 1, static_cast<int>(j) + 1) = rows[i][j];
    }
    IPIV.fill(-5);
  }
  void run(int m, double eps = std::ldexp(1.0, -53)) {
    DGELG(R, A, IPIV, static_cast<int>(R.extent(1)), m, eps, IER);
  }
};

TEST(DenseSolve, SmallCases) {
  {
    Solve s(1, {{4.0}}, {2.0});
    s.run(1);
    EXPECT_EQ(s.IER, 0);
    EXPECT_EQ(s.R(1), 0.5);
    EXPECT_EQ(s.A(1, 1), 4.0);
    EXPECT_EQ(s.IPIV(1), -5);  // never written
  }
  for (int m : {1, 0}) {
    Solve s(1, {{0.0}}, {3.0});
    s.run(m);
    EXPECT_EQ(s.IER, -1);
    EXPECT_EQ(s.R(1), 3.0);
  }
  {
    // the first of three elements of magnitude 4 in row order is the pivot
    Solve s(2, {{2.0, 4.0}, {4.0, 4.0}}, {10.0, 12.0});
    s.run(2);
    EXPECT_EQ(s.IER, 0);
    EXPECT_EQ(s.R(1), 1.0);
    EXPECT_EQ(s.R(2), 2.0);
    EXPECT_EQ(s.IPIV(1), 1);
    EXPECT_EQ(s.A(1, 1), 4.0);
    EXPECT_EQ(s.A(2, 2), 2.0);
    EXPECT_EQ(s.A(1, 2), 0.5);
  }
  {
    Solve s(2, {{1.0, 2.0}, {2.0, 4.0}}, {1.0, 1.0});
    s.run(2);
    EXPECT_EQ(s.IER, -1);
  }
  {
    // loss of significance is reported, the solution still delivered
    Solve s(2, {{1.0, 0.0}, {0.0, std::ldexp(1.0, -60)}}, {1.0, 1.0});
    s.run(2);
    EXPECT_EQ(s.IER, 1);
    EXPECT_EQ(s.R(1), 1.0);
    EXPECT_EQ(s.R(2), std::ldexp(1.0, 60));
  }
}

TEST(DenseSolve, OrderBeyondItsExtentStops) {
  Solve s(2, {{1.0, 0.0}, {0.0, 1.0}}, {1.0, 1.0});
  const Stop st = stop_of([&] { DGELG(s.R, s.A, s.IPIV, 2, 3, 1e-16, s.IER); });
  EXPECT_NE(st.message().find("DGELG"), std::string::npos);
}

TEST(DenseSolve, AgreesWithFullPivotLuOnALargeSystem) {
  const int n = 150, nmax = 160;
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Eigen::MatrixXd E(n, n);
  Eigen::VectorXd b(n);
  Solve s(nmax, {}, {});
  for (int i = 1; i <= n; ++i) {
    b(i - 1) = s.R(i) = u(gen);
    for (int j = 1; j <= n; ++j) E(i - 1, j - 1) = s.A(i, j) = u(gen);
  }
  s.run(n);
  ASSERT_EQ(s.IER, 0);
  const Eigen::VectorXd x = E.fullPivLu().solve(b);
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(s.R(i), x(i - 1), 1e-12 * (1.0 + std::fabs(x(i - 1))));
}

TEST(IndexSort, OrdersOfTheSort) {
  struct Case {
    std::vector<double> keys;
    std::vector<int> order;
  } cases[] = {
      {{7.0}, {1}},
      {{2.0, 1.0}, {2, 1}},
      {{1.0, 2.0}, {1, 2}},
      {{1.0, 1.0}, {2, 1}},
      {{5.0, 5.0, 5.0, 5.0, 5.0}, {2, 3, 4, 5, 1}},
      {{3.0, 1.0, 2.0, 1.0}, {2, 4, 3, 1}},
      {{0.5, 0.25, 0.5, 0.125, 0.25}, {4, 5, 2, 3, 1}},
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.keys.size());
    RArr1 keys(n + 1);
    IArr1 idx(n + 1);
    for (int i = 1; i <= n; ++i) keys(i) = c.keys[i - 1];
    INDEXX(n + 1, n, keys, idx);
    for (int i = 1; i <= n; ++i) {
      EXPECT_EQ(idx(i), c.order[i - 1]) << "case of " << n << " keys, place " << i;
      EXPECT_EQ(keys(i), c.keys[i - 1]);
    }
  }
  IArr1 idx(2);
  idx.fill(9);
  RArr1 keys(2);
  INDEXX(2, 0, keys, idx);
  EXPECT_EQ(idx(1), 9);
}

}  // namespace
}  // namespace qwm::testing
