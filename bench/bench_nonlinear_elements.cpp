// Element integrals of the finite-strain model against plain B^T D B loops
// on the same elements, and the solid shape functions against an Eigen
// evaluation; every benchmark counts the allocations of its timed loop.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "mechanics/nonlinear/nonlinear.hpp"
#include "mechanics/nonlinear/points.hpp"

// Measures the time per element for stiffness integrals and shape functions, pairing each library
// kernel with a hand-written loop that does comparable work. Every benchmark builds its mesh and
// work arrays first, then reads the global allocation counter, and one timed iteration is a pass
// over all its elements. The kernels take their tangent from one shared builder, and both sides
// use the same two elastic constants. A running sum and the optimisation barriers keep the results
// alive. The counter difference after the loop covers all iterations together, so setup stays out
// of it.
static long long g_allocations = 0;

// Replaces the global allocator for the whole program, and the default array form of new comes
// through here too. A request for 0 bytes is raised to 1, because malloc(0) may return null, which
// would be taken for exhausted memory.
void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Blocks come from malloc above, so both forms of delete must hand them to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace qwm;

constexpr double kLambda = 1.7, kMu = 0.9;
// 1/sqrt(3), the two-point Gauss abscissa. Its weights are 1, so the plain loops multiply by the
// determinant alone.
constexpr double kG = 0.577350269189626;

// n elements of D dimensions and nn nodes: a unit grid cell per element with
// every node moved at random by up to 15 %.
std::vector<double> distorted(int n, int D, int nn) {
  // The fixed seed gives both sides of a comparison the same elements for equal n, D and nn.
  std::mt19937 g(42);
  std::uniform_real_distribution<double> u(-0.15, 0.15);
  // Corner signs in local coordinates: nodes 0 to 3 run round the lower face, 4 to 7 round the
  // upper one. A quadrilateral uses only the first four and ignores U.
  const double S[8] = {-1, 1, 1, -1, -1, 1, 1, -1}, T[8] = {-1, -1, 1, 1, -1, -1, 1, 1},
               U[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
  std::vector<double> x(static_cast<std::size_t>(n) * D * nn);
  for (int e = 0; e < n; ++e)
    for (int k = 0; k < nn; ++k) {
      // Maps the signs from -1..1 to the unit cell 0..1.
      const double ref[3] = {0.5 * (S[k] + 1), 0.5 * (T[k] + 1), 0.5 * (U[k] + 1)};
      // Coordinates run fastest, then nodes, then elements: in 2D, element 2, node 1 starts at (2
      // * 4 + 1) * 2 = 18. The shift e % 97 moves a cell as a whole and leaves its derivatives
      // alone, up to rounding. Edges keep 0.7 to 1.3 along their own axis and at most 0.3 across
      // it, so the Jacobian is diagonally dominant and its determinant positive.
      for (int d = 0; d < D; ++d)
        x[(static_cast<std::size_t>(e) * nn + k) * D + d] = ref[d] + (e % 97) + u(g);
    }
  return x;
}

// The library's small-strain tangent at every point, filed for the integrals.
std::vector<double> isotropic_gat(int D, int points) {
  std::vector<double> I(D * D, 0.0), Z(D * D, 0.0), ak(D * D * D * D), gat(D * D * D * D * points);
  // A step of D + 1 walks the diagonal: entries 0, 4 and 8 for D = 3.
  for (int i = 0; i < D; ++i) I[i * (D + 1)] = 1.0;
  PointMaterial m;
  m.DEQSDR = kLambda;
  m.PG1 = kMu;
  NonlinearOptions o;
  o.NDIM = D;
  AKMT_FORM(m, {I.data(), D, D}, {I.data(), D, D}, {Z.data(), D, D}, 1.0, 0, o,
            {ak.data(), D, D, D, D});
  ArrayView<double, 5> G(gat.data(), D, D, D, D, points);
  // The tangent is formed once and filed for each point, with p counting from 1.
  for (int p = 1; p <= points; ++p) SWITCH_AKFMTX(D, {ak.data(), D, D, D, D}, G.block(p));
  return gat;
}

constexpr int kQuads = 100000;
constexpr int kHexes = 20000;

void BM_TQ4_GM(benchmark::State& state) {
  const std::vector<double> xz = distorted(kQuads, 2, 4);
  std::vector<double> gat = isotropic_gat(2, 4), t0(2 * 2 * 4, 0.0);
  // Output arrays are sized once here and reused for every element, so the loop itself needs no
  // vector.
  std::vector<double> dmg(4 * 4 * 2 * 2), dgrav(16), r12(8), dndx(16), dndz(16);
  NonlinearOptions o;
  o.IQUARG = 22;
  const long long before = g_allocations;
  double check = 0;
  for (auto _ : state) {
    for (int e = 0; e < kQuads; ++e) {
      // An element holds 2 coordinates for each of 4 nodes, hence the stride of 8.
      TQ4_GM(o, {xz.data() + 8 * e, 2, 4}, {gat.data(), 2, 2, 2, 2, 4}, {t0.data(), 2, 2, 4},
             {dmg.data(), 4, 4, 2, 2}, {dgrav.data(), 4, 4}, {r12.data(), 4, 2},
             {dndx.data(), 4, 4}, {dndz.data(), 4, 4});
      check += dmg[5];
    }
    benchmark::DoNotOptimize(check);
  }
  state.counters["allocations"] = static_cast<double>(g_allocations - before);
  state.SetItemsProcessed(state.iterations() * kQuads);
}

// Plain plane strain: K = sum over 2 x 2 Gauss points of B^T D B det J.
void BM_plain_quad_BtDB(benchmark::State& state) {
  const std::vector<double> xz = distorted(kQuads, 2, 4);
  const double S[4] = {-1, 1, 1, -1}, T[4] = {-1, -1, 1, 1};
  // Strains are ordered xx, zz, shear. The shear is the engineering one, so its modulus is kMu and
  // not 2 * kMu; the normal diagonal is 1.7 + 1.8 = 3.5.
  const double Dm[3][3] = {
      {kLambda + 2 * kMu, kLambda, 0}, {kLambda, kLambda + 2 * kMu, 0}, {0, 0, kMu}};
  double K[8][8];
  const long long before = g_allocations;
  double check = 0;
  for (auto _ : state) {
    for (int e = 0; e < kQuads; ++e) {
      const double* x = xz.data() + 8 * e;
      for (auto& row : K)
        for (double& v : row) v = 0.0;
      for (int p = 0; p < 4; ++p) {
        const double s = kG * S[p], t = kG * T[p];
        double ds[4], dt[4];
        for (int k = 0; k < 4; ++k) {
          ds[k] = 0.25 * S[k] * (1 + T[k] * t);
          dt[k] = 0.25 * T[k] * (1 + S[k] * s);
        }
        // The first index is the local direction, s or t, and the second the coordinate, x or z.
        double j11 = 0, j12 = 0, j21 = 0, j22 = 0;
        for (int k = 0; k < 4; ++k) {
          j11 += ds[k] * x[2 * k];
          j12 += ds[k] * x[2 * k + 1];
          j21 += dt[k] * x[2 * k];
          j22 += dt[k] * x[2 * k + 1];
        }
        const double det = j11 * j22 - j12 * j21;
        double B[3][8] = {};
        for (int k = 0; k < 4; ++k) {
          // Inverse Jacobian times local derivatives; the division fails for an element of zero
          // area.
          const double dx = (j22 * ds[k] - j12 * dt[k]) / det,
                       dz = (-j21 * ds[k] + j11 * dt[k]) / det;
          // Unknowns alternate by node: column 2k is the x displacement of node k, column 2k + 1
          // the z displacement.
          B[0][2 * k] = dx;
          B[1][2 * k + 1] = dz;
          B[2][2 * k] = dz;
          B[2][2 * k + 1] = dx;
        }
        double DB[3][8];
        for (int i = 0; i < 3; ++i)
          for (int c = 0; c < 8; ++c)
            DB[i][c] = Dm[i][0] * B[0][c] + Dm[i][1] * B[1][c] + Dm[i][2] * B[2][c];
        for (int r = 0; r < 8; ++r)
          for (int c = 0; c < 8; ++c)
            K[r][c] += (B[0][r] * DB[0][c] + B[1][r] * DB[1][c] + B[2][r] * DB[2][c]) * det;
      }
      // K must count as read and memory as changed for each element; otherwise the compiler could
      // drop every entry but the K[1][2] summed below.
      benchmark::DoNotOptimize(K);
      benchmark::ClobberMemory();
      check += K[1][2];
    }
    benchmark::DoNotOptimize(check);
  }
  state.counters["allocations"] = static_cast<double>(g_allocations - before);
  state.SetItemsProcessed(state.iterations() * kQuads);
}

// Argument 1: a tangent without zero entries (the isotropic one plus a small
// dense part, as a finite-strain tangent with stresses has); the kernel
// leaves out the exact zeros of the isotropic one, not these.
void BM_TQ468_GM_hexahedra(benchmark::State& state) {
  const std::vector<double> xyz = distorted(kHexes, 3, 8);
  std::vector<double> gat = isotropic_gat(3, 8), t0(3 * 3 * 8, 0.0);
  // Adds 0.001 to 0.007 in a cycle of seven. A point has 81 entries, not a multiple of 7, so the
  // added part differs from one point to the next.
  if (state.range(0) != 0)
    for (std::size_t i = 0; i < gat.size(); ++i) gat[i] += 1.0e-3 * double(1 + i % 7);
  std::vector<double> dmg(8 * 8 * 3 * 3), dgrav(64), r12(24), dndx(64), dndy(64), dndz(64);
  NonlinearOptions o;
  o.NDIM = 3;
  o.IQUARG = 22;
  const long long before = g_allocations;
  double check = 0;
  for (auto _ : state) {
    for (int e = 0; e < kHexes; ++e) {
      TQ468_GM(o, 8, {xyz.data() + 24 * e, 3, 8}, {gat.data(), 3, 3, 3, 3, 8}, {t0.data(), 3, 3, 8},
               {dmg.data(), 8, 8, 3, 3}, {dgrav.data(), 8, 8}, {r12.data(), 8, 3},
               {dndx.data(), 8, 8}, {dndy.data(), 8, 8}, {dndz.data(), 8, 8});
      check += dmg[9];
    }
    benchmark::DoNotOptimize(check);
  }
  state.counters["allocations"] = static_cast<double>(g_allocations - before);
  state.SetItemsProcessed(state.iterations() * kHexes);
}

// Plain 8-point B^T D B of the hexahedron (6 strains, 24 unknowns).
void BM_plain_hexahedron_BtDB(benchmark::State& state) {
  const std::vector<double> xyz = distorted(kHexes, 3, 8);
  const double S[8] = {-1, 1, 1, -1, -1, 1, 1, -1}, T[8] = {-1, -1, 1, 1, -1, -1, 1, 1},
               U[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
  double Dm[6][6] = {};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) Dm[i][j] = kLambda;
    Dm[i][i] += 2 * kMu;
    Dm[i + 3][i + 3] = kMu;
  }
  // Static storage keeps its values between elements and calls, so the clearing at the start of
  // each element is required before the sums.
  static double K[24][24];
  const long long before = g_allocations;
  double check = 0;
  for (auto _ : state) {
    for (int e = 0; e < kHexes; ++e) {
      const double* x = xyz.data() + 24 * e;
      for (auto& row : K)
        for (double& v : row) v = 0.0;
      for (int p = 0; p < 8; ++p) {
        const double s = kG * S[p], t = kG * T[p], u = kG * U[p];
        double dl[3][8];
        for (int k = 0; k < 8; ++k) {
          dl[0][k] = 0.125 * S[k] * (1 + T[k] * t) * (1 + U[k] * u);
          dl[1][k] = 0.125 * T[k] * (1 + S[k] * s) * (1 + U[k] * u);
          dl[2][k] = 0.125 * U[k] * (1 + S[k] * s) * (1 + T[k] * t);
        }
        // Rows are local directions, columns coordinates.
        double J[3][3] = {};
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 8; ++k) J[r][c] += dl[r][k] * x[3 * k + c];
        // Cofactors of the first row serve twice, for the determinant and as the first column of
        // the inverse.
        const double c00 = J[1][1] * J[2][2] - J[1][2] * J[2][1],
                     c01 = J[1][2] * J[2][0] - J[1][0] * J[2][2],
                     c02 = J[1][0] * J[2][1] - J[1][1] * J[2][0];
        const double det = J[0][0] * c00 + J[0][1] * c01 + J[0][2] * c02;
        const double inv[3][3] = {{c00 / det, (J[0][2] * J[2][1] - J[0][1] * J[2][2]) / det,
                                   (J[0][1] * J[1][2] - J[0][2] * J[1][1]) / det},
                                  {c01 / det, (J[0][0] * J[2][2] - J[0][2] * J[2][0]) / det,
                                   (J[0][2] * J[1][0] - J[0][0] * J[1][2]) / det},
                                  {c02 / det, (J[0][1] * J[2][0] - J[0][0] * J[2][1]) / det,
                                   (J[0][0] * J[1][1] - J[0][1] * J[1][0]) / det}};
        double B[6][24] = {};
        for (int k = 0; k < 8; ++k) {
          double d[3];
          for (int i = 0; i < 3; ++i)
            d[i] = inv[i][0] * dl[0][k] + inv[i][1] * dl[1][k] + inv[i][2] * dl[2][k];
          // Strain rows are xx, yy, zz, then the shears xy, yz and zx; column 3k + i is component
          // i of node k.
          B[0][3 * k] = d[0], B[1][3 * k + 1] = d[1], B[2][3 * k + 2] = d[2];
          B[3][3 * k] = d[1], B[3][3 * k + 1] = d[0];
          B[4][3 * k + 1] = d[2], B[4][3 * k + 2] = d[1];
          B[5][3 * k] = d[2], B[5][3 * k + 2] = d[0];
        }
        double DB[6][24];
        for (int i = 0; i < 6; ++i)
          for (int c = 0; c < 24; ++c) {
            double v = 0;
            // The full sum runs over the zeros of Dm as well, and the product below does not use
            // the symmetry of K.
            for (int m = 0; m < 6; ++m) v += Dm[i][m] * B[m][c];
            DB[i][c] = v;
          }
        for (int r = 0; r < 24; ++r)
          for (int c = 0; c < 24; ++c) {
            double v = 0;
            for (int m = 0; m < 6; ++m) v += B[m][r] * DB[m][c];
            K[r][c] += v * det;
          }
      }
      benchmark::DoNotOptimize(K);
      benchmark::ClobberMemory();
      check += K[1][2];
    }
    benchmark::DoNotOptimize(check);
  }
  state.counters["allocations"] = static_cast<double>(g_allocations - before);
  state.SetItemsProcessed(state.iterations() * kHexes);
}

// Evaluates one point per element, not all eight, so its time per item is not comparable with the
// integrals above.
void BM_SHAPE3D_point(benchmark::State& state) {
  const std::vector<double> xyz = distorted(kHexes, 3, 8);
  std::array<double, 24> dxyz{};
  Vec8 N, W;
  const Vec12 a{};
  double DJAC, check = 0;
  const long long before = g_allocations;
  for (auto _ : state) {
    for (int e = 0; e < kHexes; ++e) {
      // The low three bits of e choose the Gauss point: e = 5 gives s and u positive, t negative.
      // Eight successive elements visit all eight points.
      const double s = kG * ((e & 1) ? 1 : -1), t = kG * ((e & 2) ? 1 : -1),
                   u = kG * ((e & 4) ? 1 : -1);
      SHAPE3D({xyz.data() + 24 * e, 3, 8}, s, t, u, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, N,
              {dxyz.data(), 3, 8}, W, DJAC, a);
      check += dxyz[4] + DJAC;
    }
    benchmark::DoNotOptimize(check);
  }
  state.counters["allocations"] = static_cast<double>(g_allocations - before);
  state.SetItemsProcessed(state.iterations() * kHexes);
}

// Uses the same elements and points as the SHAPE3D benchmark. All matrices have fixed sizes, so
// Eigen keeps them off the heap.
void BM_Eigen_hexahedron_point(benchmark::State& state) {
  const std::vector<double> xyz = distorted(kHexes, 3, 8);
  const double S[8] = {-1, 1, 1, -1, -1, 1, 1, -1}, T[8] = {-1, -1, 1, 1, -1, -1, 1, 1},
               U[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
  double check = 0;
  const long long before = g_allocations;
  for (auto _ : state) {
    for (int e = 0; e < kHexes; ++e) {
      const double s = kG * ((e & 1) ? 1 : -1), t = kG * ((e & 2) ? 1 : -1),
                   u = kG * ((e & 4) ? 1 : -1);
      Eigen::Matrix<double, 3, 8> dl;
      Eigen::Matrix<double, 8, 1> N;
      for (int k = 0; k < 8; ++k) {
        N(k) = 0.125 * (1 + S[k] * s) * (1 + T[k] * t) * (1 + U[k] * u);
        dl(0, k) = 0.125 * S[k] * (1 + T[k] * t) * (1 + U[k] * u);
        dl(1, k) = 0.125 * T[k] * (1 + S[k] * s) * (1 + U[k] * u);
        dl(2, k) = 0.125 * U[k] * (1 + S[k] * s) * (1 + T[k] * t);
      }
      // Eigen stores columns first by default, so column k is node k of the element, read in place
      // without a copy.
      const Eigen::Map<const Eigen::Matrix<double, 3, 8>> X(xyz.data() + 24 * e);
      const Eigen::Matrix3d J = dl * X.transpose();
      const Eigen::Matrix<double, 3, 8> dx = J.inverse() * dl;
      benchmark::DoNotOptimize(dx);
      // Nothing below reads N, so without this barrier its evaluation could be removed.
      benchmark::DoNotOptimize(N);
      check += J.determinant();
    }
    benchmark::DoNotOptimize(check);
  }
  state.counters["allocations"] = static_cast<double>(g_allocations - before);
  state.SetItemsProcessed(state.iterations() * kHexes);
}

// Times are per pass over all elements: 1 ms means 10 ns per quadrilateral, or 50 ns per
// hexahedron.
BENCHMARK(BM_TQ4_GM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_quad_BtDB)->Unit(benchmark::kMillisecond);
// Argument 0 keeps the isotropic tangent with its exact zeros, argument 1 fills them.
BENCHMARK(BM_TQ468_GM_hexahedra)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_hexahedron_BtDB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SHAPE3D_point)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Eigen_hexahedron_point)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
