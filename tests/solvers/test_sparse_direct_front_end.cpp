// Band and dense front end of the sparse direct solver: the lists it builds,
// its threshold, retries for fill-in space, and stops on other failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/stop.hpp"
#include "grid_element.hpp"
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
  const std::vector<Entry> e = {{1, 1, 4},  {1, 2, -1}, {2, 1, -2}, {2, 2, 5},  {2, 3, -1},
                                {3, 2, -1}, {3, 3, 6},  {3, 4, -3}, {4, 3, -1}, {4, 4, 7}};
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
  Y12M_SET_VECTOR_BANDMATRIX(w, band.nb, band.icd, band.a, band.ld, bb);
  for (int p = 1; p <= 10; ++p) {
    EXPECT_EQ(w.RNR(p), e[p - 1].row) << p;
    EXPECT_EQ(w.SNR(p), e[p - 1].col) << p;
    EXPECT_EQ(w.AAV(p), e[p - 1].value) << p;
  }
  for (int p = 11; p <= 30; ++p) EXPECT_EQ(w.SNR(p) + w.RNR(p), 0);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(w.XXC(i), bb[i - 1]);

  std::vector<double> x(4);
  const Y12MEasyRecord rec =
      Y12M_EASY2USE_BANDMATRIX(4, band.nb, band.icd, band.a, band.ld, bb, x, kEps);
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
    // The largest magnitude is 1, so the threshold is EPSM itself.
    Band band(2, 1);
    band(1, 1) = 0.5;
    band(2, 2) = 1.0;
    band(2, 1) = 0.25;
    band(1, 2) = c.value;
    std::vector<double> x(2);
    const std::vector<double> bb = {0.5, 1.0};
    const auto rec = Y12M_EASY2USE_BANDMATRIX(2, band.nb, band.icd, band.a, band.ld, bb, x, kEps);
    EXPECT_EQ(rec.Z, c.z) << c.value;
    EXPECT_EQ(rec.NN, 3 * c.z) << c.value;
    const double a12 = c.z == 4 ? c.value : 0.0;  // the solution of the system as listed
    EXPECT_NEAR(x[1], 0.75 / (1.0 - a12 / 2.0), 1e-15) << c.value;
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
    const auto recb =
        Y12M_EASY2USE_BANDMATRIX(c.n, band.nb, band.icd, band.a, band.ld, bb, xb, kEps);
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
      front.solve(Process::heat_transient, n, band.nb, band.icd, cmatrx, rl, rvctr);
      const std::vector<double> x(rvctr.data(), rvctr.data() + n);
      EXPECT_LT(relative_difference(x, reference_solve(n, e, b)), 1e-12) << trial;
      EXPECT_EQ(rvctr(n + 1), 0.0);
    }
  }
}

// Units make the scale of a matrix: the tolerances follow the largest
// magnitude entered, so a diagonally dominant band (order 60, half band 2)
// scaled by s gives the solution of the unscaled one divided by s.  With an
// absolute drop tolerance the small scales lost every update (relative
// errors up to 5e5 reported as success); at 1e-20 an absolute threshold
// left no entry at all.
TEST(SparseDirectFrontEnd, ScaledMatrixGivesTheScaledSolution) {
  const int n = 60;
  std::mt19937 gen(60);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::vector<Entry> e;
  for (int i = 1; i <= n; ++i) {
    double sum = 0.0;
    for (int j = std::max(1, i - 2); j <= std::min(n, i + 2); ++j) {
      if (j == i) continue;
      const double v = val(gen);
      sum += std::fabs(v);
      e.push_back({i, j, v});
    }
    e.push_back({i, i, sum + 0.25 + 0.5 * std::fabs(val(gen))});
  }
  const auto b = random_vector(n, gen);
  const auto x1 = reference_solve(n, e, b);
  for (double s : {1.0, 1e-10, 3e-11, 1e-12, 1e-13, 1e-20, 1e10}) {
    std::vector<Entry> es = e;
    for (auto& x : es) x.value *= s;
    const Band band = band_of(n, es);
    std::vector<double> x(n);
    const auto rec = Y12M_EASY2USE_BANDMATRIX(n, band.nb, band.icd, band.a, band.ld, b, x, kEps);
    EXPECT_EQ(rec.Z, static_cast<int>(e.size())) << s;
    EXPECT_LT(rec.RESIDUAL, 1e-15) << s;
    std::vector<double> xs(n);
    for (int i = 0; i < n; ++i) xs[i] = x[i] * s;
    EXPECT_LT(relative_difference(xs, x1), 1e-12) << s;
    EXPECT_LT(relative_difference(x, reference_solve(n, es, b)), 1e-12) << s;
  }
}

// The threshold is relative too: an entry just below EPSM times the largest
// magnitude is left out, one at it is kept, at any scale.
TEST(SparseDirectFrontEnd, ThresholdFollowsTheLargestEntry) {
  for (double s : {1.0, 0x1p-40, 0x1p+40}) {
    for (double f : {0.5, 1.0}) {
      Band band(2, 1);
      band(1, 1) = 4.0 * s;  // the largest entry
      band(2, 2) = 3.0 * s;
      band(2, 1) = 1.0 * s;
      band(1, 2) = f * 4.0 * kEps * s;
      std::vector<double> x(2);
      const auto rec = Y12M_EASY2USE_BANDMATRIX(2, band.nb, band.icd, band.a, band.ld,
                                                std::vector<double>{1.0, 1.0}, x, kEps);
      EXPECT_EQ(rec.THRESHOLD, 4.0 * kEps * s);
      EXPECT_EQ(rec.Z, f == 1.0 ? 4 : 3) << s << " " << f;
    }
  }
}

// The check of the returned solution: a relative residual above the bound
// (or not a number) stops the run naming the process and the residual.
TEST(SparseDirectFrontEnd, ResidualAboveTheBoundStops) {
  EXPECT_NO_THROW(check_sparse_direct_residual("FLOW", 0.0));
  EXPECT_NO_THROW(check_sparse_direct_residual("FLOW", kSparseDirectResidualBound));
  struct Case {
    const char* process;
    double residual;
    const char* text;
  } cases[] = {{"HEAT", 2.5e-3, "HEAT FAILS ITS CHECK: RELATIVE RESIDUAL 2.500000E-03 ABOVE"},
               {"", 1.5e-8, "THE SYSTEM FAILS ITS CHECK: RELATIVE RESIDUAL 1.500000E-08"},
               {"TRANSPORT", std::numeric_limits<double>::quiet_NaN(), "TRANSPORT FAILS"}};
  for (const auto& c : cases) {
    try {
      check_sparse_direct_residual(c.process, c.residual);
      ADD_FAILURE() << c.process << ": no stop";
    } catch (const Stop& s) {
      EXPECT_NE(s.message().find(c.text), std::string::npos) << s.message();
    }
  }
}

// Per process the front end keeps the list lengths the last factorisation
// needed: the first solve of a matrix that outgrows 3 Z restarts, later ones
// of that process start there and give the same solution bit for bit; the
// other processes keep their own lengths.
TEST(SparseDirectFrontEnd, LaterSolvesStartWithTheListsTheLastOneNeeded) {
  std::mt19937 gen(154);
  const int n = 150;
  const auto e = random_matrix(n, 0.04, gen);
  const Band band = band_of(n, e);
  RArr2 cmatrx(n, band.nb);
  std::copy(band.a.begin(), band.a.end(), cmatrx.data());
  Y12MBandFrontEnd front(kEps);
  std::vector<double> first;
  for (int k = 0; k < 3; ++k) {
    RArr1 rl(n), rvctr(n);
    for (int i = 1; i <= n; ++i) rl(i) = 1.0 + 0.01 * i;
    front.solve(Process::flow_transient, n, band.nb, band.icd, cmatrx, rl, rvctr);
    const std::vector<double> x(rvctr.data(), rvctr.data() + n);
    if (k == 0) {
      EXPECT_GT(front.last().retries, 0);
      first = x;
    } else {
      EXPECT_EQ(front.last().retries, 0) << k;
      EXPECT_EQ(x, first) << k;
    }
    EXPECT_EQ(front.lengths(Process::flow_steady).NN, front.last().NN);
    EXPECT_EQ(front.lengths(Process::flow_steady).NN1, front.last().NN1);
  }
  EXPECT_EQ(front.lengths(Process::heat_steady).NN, 0);
  EXPECT_EQ(front.lengths(Process::transport).NN1, 0);
}

// A random matrix of order n and one of the same structure with its values
// rescaled.
std::pair<std::vector<Entry>, std::vector<Entry>> matrix_and_rescaled_copy(int n,
                                                                           std::mt19937& gen) {
  auto e = random_matrix(n, 0.04, gen);
  auto other = e;
  std::uniform_real_distribution<double> scale(0.5, 2.0);
  for (auto& x : other) x.value *= scale(gen);
  return {std::move(e), std::move(other)};
}

// The processes of a run share one set of kept lists: solves of flow and
// transport in turn on matrices of one structure give each the solution of
// a fresh front end bit for bit, and no process holds lists of its own (a
// run holds the lists of one solve, not one set per process).
TEST(SparseDirectFrontEnd, ProcessesShareOneSetOfKeptLists) {
  std::mt19937 gen(156);
  const int n = 120;
  const auto [e, other] = matrix_and_rescaled_copy(n, gen);
  const Band b1 = band_of(n, e), b2 = band_of(n, other);
  RArr2 c1(n, b1.nb), c2(n, b2.nb);
  std::copy(b1.a.begin(), b1.a.end(), c1.data());
  std::copy(b2.a.begin(), b2.a.end(), c2.data());
  RArr1 rl(n);
  for (int i = 1; i <= n; ++i) rl(i) = 1.0 - 0.02 * i;
  const auto fresh = [&](const Band& b, const RArr2& c) {
    Y12MBandFrontEnd f(kEps);
    RArr1 x(n);
    f.solve(Process::transport, n, b.nb, b.icd, c, rl, x);
    return std::vector<double>(x.data(), x.data() + n);
  };
  const auto x1 = fresh(b1, c1), x2 = fresh(b2, c2);
  Y12MBandFrontEnd front(kEps);
  for (int k = 0; k < 4; ++k) {
    const bool flow = k % 2 == 0;
    RArr1 x(n);
    front.solve(flow ? Process::flow_transient : Process::transport, n, flow ? b1.nb : b2.nb,
                flow ? b1.icd : b2.icd, flow ? c1 : c2, rl, x);
    EXPECT_EQ(std::vector<double>(x.data(), x.data() + n), flow ? x1 : x2) << k;
    for (const Process p : {Process::flow_steady, Process::heat_steady, Process::transport}) {
      EXPECT_EQ(front.lengths(p).AAV.size(), 0) << k;
      EXPECT_EQ(front.lengths(p).RNR.size(), 0) << k;
    }
  }
}

// Later solves of a process fill and factorise in the lists the last one
// left.  Whatever those hold (the values of another matrix of the same
// structure, or poison: NaN values and column and row numbers in every
// slot), the solution and the solver's record equal those of a solve in
// fresh zeroed lists of the same extents, bit for bit.
TEST(SparseDirectFrontEnd, ListsKeptFromTheLastSolveGiveTheFactorsOfFreshOnes) {
  std::mt19937 gen(155);
  const int n = 150;
  const auto [e, other] = matrix_and_rescaled_copy(n, gen);
  const Band band = band_of(n, e), band2 = band_of(n, other);
  std::vector<double> bb(n);
  for (int i = 0; i < n; ++i) bb[i] = 1.0 + 0.01 * i;
  const auto solve = [&](const Band& b, Y12MListLengths& lengths, std::vector<double>& x) {
    x.assign(n, 0.0);
    return Y12M_EASY2USE_BANDMATRIX(n, b.nb, b.icd, b.a, b.ld, bb, x, kEps, &lengths);
  };
  for (const bool poison : {false, true}) {
    Y12MListLengths kept;
    std::vector<double> x_kept, x_fresh;
    solve(band2, kept, x_kept);
    ASSERT_GT(kept.AAV.size(), 0);
    ASSERT_EQ(kept.AAV.size(), kept.NN);
    ASSERT_EQ(kept.RNR.size(), kept.NN1);
    if (poison) {
      kept.AAV.fill(std::numeric_limits<double>::quiet_NaN());
      kept.SNR.fill(1);
      kept.RNR.fill(1);
    }
    Y12MListLengths fresh;
    fresh.NN = kept.NN;
    fresh.NN1 = kept.NN1;
    const Y12MEasyRecord a = solve(band, kept, x_kept);
    const Y12MEasyRecord b = solve(band, fresh, x_fresh);
    EXPECT_EQ(a.retries, 0);
    EXPECT_EQ(std::memcmp(x_kept.data(), x_fresh.data(), n * sizeof(double)), 0) << poison;
    EXPECT_EQ(a.IFLAG, b.IFLAG) << poison;
    EXPECT_EQ(std::memcmp(a.AFLAG.data(), b.AFLAG.data(), sizeof a.AFLAG), 0) << poison;
    EXPECT_EQ(kept.AAV.size(), kept.NN);  // kept again for the next solve
  }
}

// Factor once, solve many: every right side substituted with the kept
// factors equals a fresh one-call factorisation for that right side, on
// unsymmetric mesh bands and on a random matrix that needs longer lists;
// the right side may be the solution array, and the residual of each solve
// is recorded.
TEST(SparseDirectFrontEnd, FactorOnceEqualsAFreshFactorisationPerRightSide) {
  std::mt19937 gen(77);
  struct Case {
    int n;
    std::vector<Entry> e;
  };
  std::vector<Case> cases;
  for (int trial = 0; trial < 3; ++trial) {
    const int nx = 3 + 3 * trial, nz = 4;
    cases.push_back({nx * nz, mesh_matrix(nx, nz, gen)});
  }
  cases.push_back({150, random_matrix(150, 0.04, gen)});
  for (const auto& c : cases) {
    SCOPED_TRACE("order " + std::to_string(c.n));
    const Band band = band_of(c.n, c.e, c.n + 2);
    Y12MBandFactors f;
    f.factor(c.n, band.nb, band.icd, band.a, band.ld, kEps, "MASS FLUXES");
    ASSERT_TRUE(f.factored());
    for (int k = 0; k < 4; ++k) {
      const auto b = random_vector(c.n, gen);
      std::vector<double> fresh(c.n), kept(c.n), inplace = b;
      Y12M_EASY2USE_BANDMATRIX(c.n, band.nb, band.icd, band.a, band.ld, b, fresh, kEps);
      f.solve(b, kept);
      EXPECT_LT(relative_difference(kept, fresh), 1e-12) << k;
      EXPECT_LT(f.record().RESIDUAL, 1e-13) << k;
      f.solve(inplace, inplace);
      EXPECT_EQ(inplace, kept) << k;
    }
  }
}

// Unit bilinear squares on a side x side grid: diffusion, Galerkin
// advection (vx, vz) and a lumped sink, 2 x 2 Gauss points; non-symmetric.
std::vector<Entry> advection_mesh(int side, double vx, double vz, double sigma) {
  double K[4][4];
  ::bench::unit_square_element(vx, vz, sigma, K);
  std::map<std::pair<int, int>, double> m;
  for (int j = 0; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i) {
      const int a0 = j * side + i + 1;
      const int e[4] = {a0, a0 + 1, a0 + side + 1, a0 + side};
      for (int a = 0; a < 4; ++a)
        for (int c = 0; c < 4; ++c) m[{e[a], e[c]}] += K[a][c];
    }
  std::vector<Entry> e;
  for (const auto& [rc, v] : m) e.push_back({rc.first, rc.second, v});
  return e;
}

// The pivots a threshold search admits depend on where fill-ins find room,
// and on these 40 x 40 advection meshes some sequences let the elements grow
// by 1e8 to 1e10: the kept factors (first row) or the one-call factors
// (second row) then give a residual of 5e-8 to 2e-7 and the run used to stop
// on a well-conditioned system.  The kept factors refine such a solution;
// the one-call entry factors once more keeping its multipliers.  Both must
// pass the check and match Eigen; a system whose first solution passes
// (third row) is returned as solved.
TEST(SparseDirectFrontEnd, SolutionsLosingDigitsToGrowthAreRefined) {
  struct Case {
    double vx, vz, sigma;
    bool kept_refines, one_call_refactors;
  } cases[] = {{6.0, -0.7, 0.1, true, false},
               {6.0, -0.7, 1.0, false, true},
               {1.5, -0.7, 0.01, false, false}};
  const int side = 40, n = side * side;
  std::vector<double> b(n);
  for (int i = 0; i < n; ++i) b[i] = 1.0 + std::sin(0.001 * i);
  for (const auto& c : cases) {
    SCOPED_TRACE("sigma " + std::to_string(c.sigma) + " vx " + std::to_string(c.vx));
    const auto e = advection_mesh(side, c.vx, c.vz, c.sigma);
    const Band band = band_of(n, e);
    const auto ref = reference_solve(n, e, b);

    Y12MBandFactors f;
    f.factor(n, band.nb, band.icd, band.a, band.ld, kEps, "MASS FLUXES");
    std::vector<double> kept(n);
    ASSERT_NO_THROW(f.solve(b, kept));
    EXPECT_EQ(f.record().refinements > 0, c.kept_refines) << f.record().refinements;
    EXPECT_LE(f.record().RESIDUAL, kSparseDirectResidualBound);
    EXPECT_LT(relative_difference(kept, ref), 1e-9);

    std::vector<double> once(n);
    Y12MEasyRecord rec;
    ASSERT_NO_THROW(rec = Y12M_EASY2USE_BANDMATRIX(n, band.nb, band.icd, band.a, band.ld, b, once,
                                                   kEps, nullptr, "FLOW"));
    EXPECT_EQ(rec.refactored, c.one_call_refactors);
    EXPECT_LE(rec.RESIDUAL, kSparseDirectResidualBound);
    EXPECT_LT(relative_difference(once, ref), 1e-9);
    if (c.one_call_refactors) {
      EXPECT_EQ(once, kept);
    }
  }
}

TEST(SparseDirectFrontEnd, FactorOnceStopsWithoutFactorsOrOnASingularBand) {
  Y12MBandFactors f;
  std::vector<double> b(3, 1.0), x(3);
  EXPECT_THROW(f.solve(b, x), Stop);
  Band band(3, 1);
  band(1, 1) = 1.0;
  band(1, 2) = 0.5;
  band(2, 2) = 2.0;  // row 3 empty
  try {
    f.factor(3, band.nb, band.icd, band.a, band.ld, kEps);
    ADD_FAILURE() << "no stop";
  } catch (const Stop& s) {
    EXPECT_NE(s.message().find("IFAIL = 17"), std::string::npos) << s.message();
  }
  EXPECT_FALSE(f.factored());
}

}  // namespace
}  // namespace qwm::sparse_test
