// Band and dense front end of the sparse direct solver: the lists it builds,
// its threshold, retries for fill-in space, and stops on other failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/stop.hpp"
#include "solvers/sparse_direct_plugin.hpp"
#include "test_sparse_direct_fixture.hpp"

namespace qwm::sparse_test {
namespace {

constexpr double kEps = 0x1p-53;  // the machine precision as the set-up finds it

// A full band of NB = 2 * halfb + 1 columns in an ld x mxbw array (ld >= n),
// diagonal column halfb + 1; entries outside the band are not allowed.
struct Band {
  int n, nb, icd, ld;
  std::vector<double> a;
  Band(int n_, int halfb, int ld_ = 0, int extra_cols = 0)
      : n(n_), nb(2 * halfb + 1), icd(halfb + 1), ld(ld_ ? ld_ : n_),
        a(static_cast<std::size_t>(ld) * (nb + extra_cols), 0.0) {}
  double& operator()(int row, int col) {
    return a[static_cast<std::size_t>(col - row + icd - 1) * ld + (row - 1)];
  }
};

Band band_of(int n, const std::vector<Entry>& e, int ld = 0, int extra_cols = 0) {
  int halfb = 0;
  for (const auto& x : e) halfb = std::max(halfb, std::abs(x.row - x.col));
  Band b(n, halfb, ld, extra_cols);
  for (const auto& x : e) b(x.row, x.col) = x.value;
  return b;
}

std::vector<double> dense_of(int n, const std::vector<Entry>& e) {
  std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
  for (const auto& x : e) a[static_cast<std::size_t>(x.col - 1) * n + (x.row - 1)] = x.value;
  return a;
}

TEST(SparseDirectFrontEnd, TridiagonalBandListsAndExtents) {
  Band band(4, 1);
  const std::vector<Entry> e = {{1, 1, 4}, {1, 2, -1}, {2, 1, -2}, {2, 2, 5}, {2, 3, -1},
                                {3, 2, -1}, {3, 3, 6}, {3, 4, -3}, {4, 3, -1}, {4, 4, 7}};
  for (const auto& x : e) band(x.row, x.col) = x.value;
  const std::vector<double> bb = {1, 2, 3, 4};

  Y12MEasyWork w;
  Y12M_SET_NNZ_BANDMATRIX(w, 4, band.nb, band.a, band.ld, kEps);
  Y12M_SET_PARAMETER(w);
  EXPECT_EQ(w.Z, 10);
  EXPECT_EQ(w.NN, 30);
  EXPECT_EQ(w.NN1, 30);
  EXPECT_EQ(w.IHA, 5);
  Y12M_ALLOC(w);
  Y12M_SET_VECTOR_BANDMATRIX(w, band.nb, band.icd, band.a, band.ld, bb, kEps);
  for (int p = 1; p <= 10; ++p) {
    EXPECT_EQ(w.RNR(p), e[p - 1].row) << p;
    EXPECT_EQ(w.SNR(p), e[p - 1].col) << p;
    EXPECT_EQ(w.AAV(p), e[p - 1].value) << p;
  }
  for (int p = 11; p <= 30; ++p) EXPECT_EQ(w.SNR(p) + w.RNR(p), 0);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(w.XXC(i), bb[i - 1]);

  std::vector<double> x(4);
  const Y12MEasyRecord rec = Y12M_EASY2USE_BANDMATRIX(4, band.nb, band.icd, band.a, band.ld, bb, x, kEps);
  EXPECT_EQ(rec.IFAIL, 0);
  EXPECT_EQ(rec.Z, 10);
  EXPECT_EQ(rec.retries, 0);
  EXPECT_EQ(rec.IFLAG[0], -2);
  EXPECT_LT(relative_difference(x, reference_solve(4, e, bb)), 1e-15);
  EXPECT_EQ(bb, (std::vector<double>{1, 2, 3, 4}));
}

TEST(SparseDirectFrontEnd, EntriesBelowMachinePrecisionCountAsZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    int z;
  } cases[] = {{1.0e-17, 3}, {-1.0e-17, 3}, {kEps, 4}, {-kEps, 4}, {nan, 3}, {0.0, 3}};
  for (const auto& c : cases) {
    Band band(2, 1);
    band(1, 1) = 2.0;
    band(2, 2) = 3.0;
    band(2, 1) = 1.0;
    band(1, 2) = c.value;
    std::vector<double> x(2);
    const std::vector<double> bb = {2.0, 4.0};
    const auto rec = Y12M_EASY2USE_BANDMATRIX(2, band.nb, band.icd, band.a, band.ld, bb, x, kEps);
    EXPECT_EQ(rec.Z, c.z) << c.value;
    EXPECT_EQ(rec.NN, 3 * c.z) << c.value;
    const double a12 = c.z == 4 ? c.value : 0.0;  // the solution of the system as listed
    EXPECT_NEAR(x[1], (4.0 - 1.0) / (3.0 - a12 / 2.0), 1e-15) << c.value;
  }
}

// Failures other than a shortage of fill-in space stop the run with the
// code, and the solution array keeps what it held.
TEST(SparseDirectFrontEnd, OtherFailuresStopWithTheCode) {
  struct Case {
    const char* what;
    int n;
    std::vector<Entry> e;
    int code;
  } cases[] = {
      {"all-zero band", 3, {}, 13},
      {"order 1", 1, {{1, 1, 2.0}}, 12},
      {"row below the threshold", 3, {{1, 1, 1}, {2, 2, 1e-17}, {3, 3, 1}, {1, 2, 1}}, 17},
      {"cancelling rows", 2, {{1, 1, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}}, 7},
      {"last pivot within the pivot tolerance", 2, {{1, 1, 4}, {2, 2, 2e-12}}, 3},
  };
  for (const auto& c : cases) {
    Band band = band_of(c.n, c.e);
    if (band.nb == 1 && c.n == 3) band = Band(3, 1);
    std::vector<double> x(c.n, -5.0), bb(c.n, 1.0);
    try {
      Y12M_EASY2USE_BANDMATRIX(c.n, band.nb, band.icd, band.a, band.ld, bb, x, kEps);
      ADD_FAILURE() << c.what << ": no stop";
    } catch (const Stop& s) {
      EXPECT_NE(s.message().find("IFAIL =" + std::string(c.code < 10 ? "  " : " ") +
                                 std::to_string(c.code)),
                std::string::npos)
          << c.what << ": " << s.message();
      EXPECT_NE(s.message().find(sparse_direct_failure_text(c.code)), std::string::npos);
    }
    EXPECT_EQ(x, std::vector<double>(c.n, -5.0)) << c.what;
  }

  // A band cell outside the matrix that is not cleared.
  Band band(3, 1);
  for (int i = 1; i <= 3; ++i) band(i, i) = 1.0;
  band.a[0] = 1.0;  // AA(1,1): column 0
  std::vector<double> x(3);
  EXPECT_THROW(Y12M_EASY2USE_BANDMATRIX(3, band.nb, band.icd, band.a, band.ld,
                                        std::vector<double>(3, 1.0), x, kEps),
               Stop);
}

// 3 Z slots run out on these matrices (code 5, and code 6 on the larger one):
// the call starts over with the exhausted list doubled, through both entries.
TEST(SparseDirectFrontEnd, FillInShortageRetriesWithLargerLists) {
  struct Case {
    int n;
    double density;
    unsigned seed;
  } cases[] = {{150, 0.04, 154}, {200, 0.04, 204}};
  for (const auto& c : cases) {
    std::mt19937 gen(c.seed);
    const auto e = random_matrix(c.n, c.density, gen);
    const auto bb = random_vector(c.n, gen);
    const auto ref = reference_solve(c.n, e, bb);

    std::vector<double> x(c.n);
    const auto dense = dense_of(c.n, e);
    const auto rec = Y12M_EASY2USE_FULLMATRIX(c.n, dense, c.n, bb, x, kEps);
    EXPECT_EQ(rec.IFAIL, 0);
    EXPECT_GT(rec.retries, 0) << c.n;
    EXPECT_GT(std::max(rec.NN, rec.NN1), 3 * rec.Z);
    EXPECT_LT(relative_difference(x, ref), 1e-11);

    const Band band = band_of(c.n, e);
    std::vector<double> xb(c.n);
    const auto recb = Y12M_EASY2USE_BANDMATRIX(c.n, band.nb, band.icd, band.a, band.ld, bb, xb, kEps);
    EXPECT_EQ(recb.retries, rec.retries);
    EXPECT_EQ(xb, x);
  }
}

// Mesh matrices in a caller's array larger than the band (MAXNP x MXBW), by
// the dispatch's plug-in; a second right side is a second complete call.
TEST(SparseDirectFrontEnd, MeshBandsAgreeWithEigen) {
  std::mt19937 gen(21);
  for (int trial = 0; trial < 8; ++trial) {
    const int nx = 3 + 2 * trial, nz = 2 + trial % 4, n = nx * nz;
    const auto e = mesh_matrix(nx, nz, gen);
    const Band band = band_of(n, e, n + 3, 2);
    RArr2 cmatrx(n + 3, band.nb + 2);
    std::copy(band.a.begin(), band.a.end(), cmatrx.data());
    Y12MBandFrontEnd front(kEps);
    for (int k = 0; k < 2; ++k) {
      const auto b = random_vector(n, gen);
      RArr1 rl(n + 3), rvctr(n + 3);
      std::copy(b.begin(), b.end(), rl.data());
      front.solve(n, band.nb, band.icd, cmatrx, rl, rvctr);
      const std::vector<double> x(rvctr.data(), rvctr.data() + n);
      EXPECT_LT(relative_difference(x, reference_solve(n, e, b)), 1e-12) << trial;
      EXPECT_EQ(rvctr(n + 1), 0.0);
    }
  }
}

}  // namespace
}  // namespace qwm::sparse_test
