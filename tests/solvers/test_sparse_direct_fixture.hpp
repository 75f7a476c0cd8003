#pragma once
// Shared fixtures of the sparse direct solver tests: a system held in arrays
// of exactly the declared extents (so the sanitizers see any write past
// them), random and mesh matrices, and Eigen's SparseLU as the reference.
#include <gtest/gtest.h>

#include <Eigen/Sparse>
#include <Eigen/SparseLU>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "solvers/sparse_direct.hpp"

namespace qwm::sparse_test {

struct Entry {
  int row, col;
  double value;
};

// The solver's arguments.  Extents default to the front end's choice:
// NN = NN1 = 3 Z, IHA = N + 1.
struct System {
  int N, Z, NN, NN1, IHA;
  std::vector<double> A, PIVOT, B;
  std::vector<int> SNR, RNR, HA;
  std::array<double, 8> AFLAG{};
  std::array<int, 10> IFLAG{};
  int IFAIL = -99;

  System(int n, const std::vector<Entry>& entries, std::vector<double> b = {}, int nn = -1,
         int nn1 = -1, int iha = -1)
      : N(n), Z(static_cast<int>(entries.size())), NN(nn >= 0 ? nn : 3 * Z),
        NN1(nn1 >= 0 ? nn1 : 3 * Z), IHA(iha >= 0 ? iha : n + 1), A(NN), PIVOT(std::max(n, 0)),
        B(std::move(b)), SNR(NN), RNR(NN1), HA(static_cast<std::size_t>(std::max(IHA, 0)) * 11) {
    if (B.empty()) B.assign(std::max(n, 0), 1.0);
    load(entries);
  }
  // Refills the coordinate lists (after a failure or for a series).
  void load(const std::vector<Entry>& entries) {
    for (std::size_t k = 0; k < entries.size() && k < A.size() && k < RNR.size(); ++k) {
      A[k] = entries[k].value;
      SNR[k] = entries[k].col;
      RNR[k] = entries[k].row;
    }
  }
  int& ha(int i, int k) { return HA[static_cast<std::size_t>((k - 1) * IHA + (i - 1))]; }

  void driver_parameters() {
    AFLAG[0] = 16.0;
    AFLAG[1] = 1.0e-12;
    AFLAG[2] = 1.0e16;
    AFLAG[3] = 1.0e-12;
    IFLAG[1] = 2;
    IFLAG[2] = 1;
    IFLAG[3] = 0;
    IFLAG[4] = 1;
  }
  int solve() {
    Y12MAF(N, Z, A, SNR, NN, RNR, NN1, PIVOT, B, HA, IHA, AFLAG, IFLAG, IFAIL);
    return IFAIL;
  }
  int prepare() {
    Y12MBF(N, Z, A, SNR, NN, RNR, NN1, HA, IHA, AFLAG, IFLAG, IFAIL);
    return IFAIL;
  }
  int factorise() {
    Y12MCF(N, Z, A, SNR, NN, RNR, NN1, PIVOT, B, HA, IHA, AFLAG, IFLAG, IFAIL);
    return IFAIL;
  }
  int substitute() {
    Y12MDF(N, A, NN, B, PIVOT, SNR, HA, IHA, IFLAG, IFAIL);
    return IFAIL;
  }
};

inline std::vector<Entry> diagonal(std::vector<double> d) {
  std::vector<Entry> e;
  for (std::size_t i = 0; i < d.size(); ++i) e.push_back({int(i) + 1, int(i) + 1, d[i]});
  return e;
}

// A random sparse matrix that is a row permutation of a diagonally dominant
// one: well conditioned, yet its pivots lie off the diagonal.  Entries come
// in random order.
inline std::vector<Entry> random_matrix(int n, double density, std::mt19937& gen,
                                        bool permute = true) {
  std::uniform_real_distribution<double> val(-1.0, 1.0), unit(0.0, 1.0);
  std::vector<int> perm(n);
  for (int i = 0; i < n; ++i) perm[i] = i + 1;
  if (permute) std::shuffle(perm.begin(), perm.end(), gen);
  std::vector<Entry> e;
  for (int i = 1; i <= n; ++i) {
    double sum = 0.0;
    for (int k = 1; k <= n; ++k) {
      if (k == i || unit(gen) >= density) continue;
      const double v = val(gen);
      sum += std::fabs(v);
      e.push_back({perm[i - 1], k, v});
    }
    e.push_back({perm[i - 1], i, (unit(gen) < 0.5 ? -1.0 : 1.0) * (sum + 0.5 + unit(gen))});
  }
  std::shuffle(e.begin(), e.end(), gen);
  return e;
}

// Node-coupling matrix of an nx x nz mesh numbered row by row, half of the
// cells quadrilaterals and half split into two triangles, with an
// unsymmetric convection-diffusion-like coefficient per node pair.
inline std::vector<Entry> mesh_matrix(int nx, int nz, std::mt19937& gen) {
  std::uniform_real_distribution<double> val(-0.3, 0.3);
  std::map<std::pair<int, int>, double> m;
  auto node = [&](int i, int k) { return (k - 1) * nx + i; };
  auto element = [&](std::vector<int> nodes) {
    const double a = val(gen), b = val(gen);
    for (std::size_t p = 0; p < nodes.size(); ++p)
      for (std::size_t q = 0; q < nodes.size(); ++q) {
        const double d = p == q ? 3.0 : -1.0;
        m[{nodes[p], nodes[q]}] += d + (p < q ? a : b);
      }
  };
  for (int k = 1; k < nz; ++k)
    for (int i = 1; i < nx; ++i) {
      const int n1 = node(i, k), n2 = node(i + 1, k), n3 = node(i + 1, k + 1), n4 = node(i, k + 1);
      if ((i + k) % 2 == 0) {
        element({n1, n2, n3, n4});
      } else {
        element({n1, n2, n3});
        element({n1, n3, n4});
      }
    }
  for (int i = 1; i <= nx * nz; ++i) m[{i, i}] += 0.5;  // storage term
  std::vector<Entry> e;
  for (const auto& [rc, v] : m) e.push_back({rc.first, rc.second, v});
  return e;
}

// Eigen's reference solution.
inline std::vector<double> reference_solve(int n, const std::vector<Entry>& entries,
                                           const std::vector<double>& b) {
  std::vector<Eigen::Triplet<double>> t;
  for (const auto& e : entries) t.emplace_back(e.row - 1, e.col - 1, e.value);
  Eigen::SparseMatrix<double> a(n, n);
  a.setFromTriplets(t.begin(), t.end());
  a.makeCompressed();
  Eigen::SparseLU<Eigen::SparseMatrix<double>> lu;
  lu.compute(a);
  EXPECT_EQ(lu.info(), Eigen::Success);
  Eigen::VectorXd rhs = Eigen::Map<const Eigen::VectorXd>(b.data(), n);
  Eigen::VectorXd x = lu.solve(rhs);
  return {x.data(), x.data() + n};
}

// Largest difference relative to the largest magnitude of the reference.
inline double relative_difference(const std::vector<double>& x, const std::vector<double>& ref) {
  double diff = 0.0, scale = 0.0;
  for (std::size_t i = 0; i < ref.size(); ++i) {
    diff = std::max(diff, std::fabs(x[i] - ref[i]));
    scale = std::max(scale, std::fabs(ref[i]));
  }
  return diff / scale;
}

inline std::vector<double> random_vector(int n, std::mt19937& gen) {
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::vector<double> b(n);
  for (auto& x : b) x = val(gen);
  return b;
}

// The randomized cases of the factorisation tests: 60 random and mesh
// matrices, each with a right side and the pivotal strategy (IFLAG(3)) and
// search width (IFLAG(2)) it runs with.  f(trial, n, entries, b, strategy,
// search).
template <class F>
void for_each_random_case(F f) {
  std::mt19937 gen(7);
  struct Setting {
    int strategy, search;
    bool permuted;
  } settings[] = {{1, 2, true}, {1, 1, true}, {1, 4, true}, {2, 2, false}, {0, 2, false}};
  for (int trial = 0; trial < 60; ++trial) {
    const Setting& set = settings[trial % 5];
    const bool mesh = trial % 3 == 0;
    const int nx = 2 + trial % 7, nz = 2 + (trial / 7) % 5;
    const int n = mesh ? nx * nz : 2 + (trial * 7) % 45;
    const auto e = mesh ? mesh_matrix(nx, nz, gen)
                        : random_matrix(n, 0.05 + 0.1 * (trial % 4), gen, set.permuted);
    const auto b = random_vector(n, gen);
    f(trial, n, e, b, set.strategy, set.search);
  }
}

}  // namespace qwm::sparse_test
