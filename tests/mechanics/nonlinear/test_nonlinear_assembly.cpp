// The tangent system of the finite-strain model: the assembled matrix
// against the textbook plane-strain stiffness, the loads against closed
// forms on patches, the stress update, the rejection of inverted and
// collapsed elements, and the scatter rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "mechanics/mech_fixture.hpp"
#include "mechanics/nonlinear/assembly_stages.hpp"
#include "mechanics/nonlinear/deck.hpp"
#include "mechanics/nonlinear/dof_lists.hpp"
#include "mechanics/nonlinear/nonlinear_fixture.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {
namespace {

using testing::MechFixture;
using testing::stop_of;

struct AssemblyFixture : MechFixture {
  RArr2 PROP{16, 3};
  RArr2 DSPLMTT;

  // Mesh, then the model's state as PRE_GMECH leaves it (nothing read),
  // and uniform material data: lambda from the density law, mu = 4e6.
  void setup(const std::vector<std::array<double, 2>>& xz,
             const std::vector<std::array<int, 4>>& elements) {
    m.maxima.MXBW = 18;
    mesh(xz, elements);
    m.maxima.MXJBD = 18;  // the solvers' lists of a row hold both components
    m.gen.KMODM = 0;
    deck("");
    PRE_GMECH(m, {&m.state.mesh.MBES, &m.state.mesh.DCOSLB, &m.state.mesh.ISB, &m.state.mesh.NPBB,
                  nullptr});
    DSPLMTT.allocate(m.maxima.MAXNP, 2);
    auto& mc = m.addon.mech;
    mc.IPNTGG = 1;
    mc.IGRAV = 0;
    m.addon.grav.GRAV = 9.81;
    m.finite_strain.RHOREFG = 1000.0;
    auto& G = m.state.mech.PROPG;
    G(1, 1) = 5.0e6;
    G(1, 2) = 1.0e6;
    PROP(12, 1) = 2000.0;  // reference density
    PROP(13, 1) = 1.0e-3;  // pressure coefficient
    for (int n = 1; n <= m.gen.NNP; ++n) {
      m.finite_strain.THN(n) = 0.3;
      m.finite_strain.PSN(n) = 1.0e5;
      m.state.mech.PSO(n) = 1.0e5;
      m.finite_strain.TR(n) = 20.0;
      m.finite_strain.TRO(n) = 20.0;
      m.state.mech.RHOSN(n) = 2650.0;
      m.finite_strain.RHOAL(1, n) = 1000.0;
    }
  }

  void assemble(int ISTEPG, int IPASSG, int ITN) {
    auto& nonlinear = m.finite_strain;
    auto& t = m.state.mech;
    auto& ms = m.state.mesh;
    GASEMBL(m, ISTEPG, IPASSG, ITN, PROP, t.PROPG, 1.0, m.maxima.MAXNP, nonlinear.MXSPG,
            nonlinear.NSPG, m.geometry.IE, m.maxima.MAXEL, nonlinear.ISCN, nonlinear.COMPSP,
            nonlinear.EXPTSP, t.PSO, nonlinear.CPO, nonlinear.CW, m.maxima.MXBW, m.maxima.MXJBD,
            DSPLMTT, nonlinear.TOXEL, nonlinear.TOXELT, nonlinear.SATRN, nonlinear.HTAL,
            nonlinear.THN, t.RHOSN, nonlinear.PSN, nonlinear.RHOAL, nonlinear.TR, nonlinear.TRO,
            t.EXPTMS, m.geometry.XZ, nonlinear.XYZO, nonlinear.XYZPI, ms.LRN, ms.NT,
            nonlinear.CMATRX, nonlinear.RLD);
  }

  int row(int n, int c) const { return dof_number(m.addon.mech.IPNTGG, m.gen.NNP, 2, n, c); }

  // CMATRX expanded through the neighbour lists into a dense matrix.
  std::vector<double> dense() const {
    const int N = 2 * m.gen.NNP;
    std::vector<double> K(static_cast<std::size_t>(N * N), 0.0);
    const auto& ms = m.state.mesh;
    for (int n = 1; n <= m.gen.NNP; ++n)
      for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 2; ++c)
          for (int k = 1; k <= ms.NT(n); ++k)
            K[(row(n, r) - 1) * N + row(ms.LRN(k, n), c) - 1] =
                m.finite_strain.CMATRX(row(n, r), (c - 1) * ms.NT(n) + k);
    return K;
  }
};

// Two quadrilaterals and two triangles, none of them a rectangle.
const std::vector<std::array<double, 2>> kMixedNodes = {{0, 0},     {1, 0}, {2.1, 0.1}, {0, 1},
                                                        {1.1, 1.2}, {2, 1}, {0.5, 2}};
const std::vector<std::array<int, 4>> kMixedElements = {
    {1, 2, 5, 4}, {2, 3, 6, 5}, {4, 5, 7, 0}, {5, 6, 7, 0}};

// A 2 x 2 patch of distorted quadrilaterals around the interior node 5.
const std::vector<std::array<double, 2>> kPatchNodes = {
    {0, 0}, {1, -0.1}, {2, 0}, {-0.1, 1}, {1.2, 0.9}, {2.1, 1.1}, {0, 2}, {0.9, 2.1}, {2, 2}};
const std::vector<std::array<int, 4>> kPatchElements = {
    {1, 2, 5, 4}, {2, 3, 6, 5}, {4, 5, 8, 7}, {5, 6, 9, 8}};

double point_lambda(AssemblyFixture& f) {
  // The density-law term at one point of the uniform state.
  RArr2 gcw(1, 1), gcpo(1, 1);
  double P = 1.0e5, T = 20.0, th = 0.3, a = 0.0, out = 0.0;
  const ArrayView<const double, 1> p(&P, 1), t(&T, 1), tv(&th, 1), av(&a, 1);
  AQUIRED_GDEQSDR(f.m, 1, 1, 0, f.m.finite_strain.ISCN, p, 2000.0, f.m.finite_strain.COMPSP,
                  f.m.finite_strain.EXPTSP, 1.0e-3, p, tv, array_view(gcw), array_view(gcpo), t, t,
                  av, ArrayView<double, 1>(&out, 1));
  return out;
}

// Textbook plane-strain stiffness B^T D B of the mesh (2 x 2 Gauss points
// in quadrilaterals, the constant strain of triangles), in the fixture's
// numbering.
std::vector<double> textbook(const AssemblyFixture& f, double lambda, double mu) {
  const int N = 2 * f.m.gen.NNP;
  std::vector<double> K(static_cast<std::size_t>(N * N), 0.0);
  const double D[3][3] = {{lambda + 2 * mu, lambda, 0}, {lambda, lambda + 2 * mu, 0}, {0, 0, mu}};
  const auto& X = f.m.geometry.XZ;
  for (int e = 1; e <= f.m.gen.NEL; ++e) {
    const int nn = f.m.geometry.IE(e, 4) == 0 ? 3 : 4;
    std::vector<std::pair<double, std::array<double, 8>>> points;  // weight, dN/dx, dN/dz
    if (nn == 3) {
      double x[3], z[3];
      for (int a = 0; a < 3; ++a) {
        x[a] = X(f.m.geometry.IE(e, a + 1), 1);
        z[a] = X(f.m.geometry.IE(e, a + 1), 2);
      }
      const double A2 = (x[1] - x[0]) * (z[2] - z[0]) - (x[2] - x[0]) * (z[1] - z[0]);
      std::array<double, 8> d{};
      for (int a = 0; a < 3; ++a) {
        const int b = (a + 1) % 3, c = (a + 2) % 3;
        d[a] = (z[b] - z[c]) / A2;
        d[4 + a] = (x[c] - x[b]) / A2;
      }
      points.push_back({A2 / 2, d});
    } else {
      const double g = 1.0 / std::sqrt(3.0), S[4] = {-1, 1, 1, -1}, T[4] = {-1, -1, 1, 1};
      for (int p = 0; p < 4; ++p) {
        const double s = g * S[p], t = g * T[p];
        double ds[4], dt[4], J[2][2] = {{0, 0}, {0, 0}};
        for (int a = 0; a < 4; ++a) {
          ds[a] = 0.25 * S[a] * (1 + T[a] * t);
          dt[a] = 0.25 * T[a] * (1 + S[a] * s);
          const int n = f.m.geometry.IE(e, a + 1);
          J[0][0] += ds[a] * X(n, 1);
          J[0][1] += ds[a] * X(n, 2);
          J[1][0] += dt[a] * X(n, 1);
          J[1][1] += dt[a] * X(n, 2);
        }
        const double det = J[0][0] * J[1][1] - J[0][1] * J[1][0];
        std::array<double, 8> d{};
        for (int a = 0; a < 4; ++a) {
          d[a] = (J[1][1] * ds[a] - J[0][1] * dt[a]) / det;
          d[4 + a] = (-J[1][0] * ds[a] + J[0][0] * dt[a]) / det;
        }
        points.push_back({det, d});
      }
    }
    for (const auto& [w, d] : points) {
      // B columns (node a, component c): strains (xx, zz, xz).
      for (int a = 0; a < nn; ++a)
        for (int b = 0; b < nn; ++b)
          for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= 2; ++c) {
              const double Ba[3] = {r == 1 ? d[a] : 0, r == 2 ? d[4 + a] : 0,
                                    r == 1 ? d[4 + a] : d[a]};
              const double Bb[3] = {c == 1 ? d[b] : 0, c == 2 ? d[4 + b] : 0,
                                    c == 1 ? d[4 + b] : d[b]};
              double s = 0;
              for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) s += Ba[i] * D[i][j] * Bb[j];
              const int na = f.m.geometry.IE(e, a + 1), nb = f.m.geometry.IE(e, b + 1);
              K[(f.row(na, r) - 1) * N + f.row(nb, c) - 1] += w * s;
            }
    }
  }
  return K;
}

TEST(GASEMBL, FirstIncrementIsThePlaneStrainStiffnessInEitherNumbering) {
  for (const int IPNTGG : {1, 4}) {
    AssemblyFixture f;
    f.setup(kMixedNodes, kMixedElements);
    f.m.addon.mech.IPNTGG = IPNTGG;
    f.m.finite_strain.RLD.fill(7.0);
    f.assemble(1, 1, 1);
    const double lambda = point_lambda(f);
    EXPECT_NEAR(lambda, 2000.0 * 0.7 / 1.0e-3, 1e-3 * 1.4e6);
    const std::vector<double> K = f.dense(), R = textbook(f, lambda, 4.0e6);
    double big = 0.0;
    for (double v : R) big = std::max(big, std::abs(v));
    for (std::size_t i = 0; i < K.size(); ++i) ASSERT_NEAR(K[i], R[i], 1e-14 * big) << i;
    // No loads: nothing on the right side, and rows beyond the mesh stay 0.
    for (std::int64_t r = 1; r <= f.m.finite_strain.RLD.extent(1); ++r)
      ASSERT_EQ(f.m.finite_strain.RLD(r), 0.0);
    for (std::int64_t r = 2 * f.m.gen.NNP + 1; r <= f.m.finite_strain.CMATRX.extent(1); ++r)
      for (int s = 1; s <= f.m.maxima.MXBW; ++s) ASSERT_EQ(f.m.finite_strain.CMATRX(r, s), 0.0);
    // The first increment starts from zero stress.
    EXPECT_EQ(f.m.finite_strain.TOXELT(1, 1, 1, 1), 0.0);
  }
}

TEST(GASEMBL, FirstIncrementStartsEveryElementFromZeroStress) {
  // Element 1's infinite modulus makes its point stresses NaN; the elements
  // after it, of another material, must still start from zero stress.
  AssemblyFixture f;
  f.setup(kMixedNodes, kMixedElements);
  auto& G = f.m.state.mech.PROPG;
  for (int e = 2; e <= 4; ++e) f.m.geometry.IE(e, 5) = 2;
  for (int c = 1; c <= 6; ++c) G(2, c) = G(1, c);
  for (int r = 1; r <= 16; ++r) f.PROP(r, 2) = f.PROP(r, 1);
  G(1, 1) = std::numeric_limits<double>::infinity();
  f.m.finite_strain.TOXELT.fill(7.0);
  f.assemble(1, 1, 1);
  const auto& T = f.m.finite_strain.TOXELT;
  ASSERT_TRUE(std::isnan(T(1, 1, 1, 1)));
  for (int e = 2; e <= 4; ++e) {
    const int nn = e == 2 ? 4 : 3;
    for (int k = 1; k <= nn; ++k)
      for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 2; ++b) ASSERT_EQ(T(a, b, k, e), 0.0) << e << ' ' << k;
  }
}

TEST(GASEMBL, WeightOfTheWetMediumLoadsTheVerticalRows) {
  for (const int IGRAV : {0, 1, 2}) {
    AssemblyFixture f;
    f.setup(kMixedNodes, kMixedElements);
    f.m.addon.mech.IGRAV = IGRAV;
    for (int n = 1; n <= f.m.gen.NNP; ++n) f.m.finite_strain.SATRN(1, n) = 1.0;
    f.assemble(1, 1, 1);
    double area = 0.0;  // shoelace over the elements
    for (int e = 1; e <= f.m.gen.NEL; ++e) {
      const int nn = f.m.geometry.IE(e, 4) == 0 ? 3 : 4;
      for (int a = 1; a <= nn; ++a) {
        const int p = f.m.geometry.IE(e, a), q = f.m.geometry.IE(e, a % nn + 1);
        area += 0.5 * (f.m.geometry.XZ(p, 1) * f.m.geometry.XZ(q, 2) -
                       f.m.geometry.XZ(q, 1) * f.m.geometry.XZ(p, 2));
      }
    }
    double sx = 0.0, sz = 0.0;
    for (int n = 1; n <= f.m.gen.NNP; ++n) {
      sx += f.m.finite_strain.RLD(f.row(n, 1));
      sz += f.m.finite_strain.RLD(f.row(n, 2));
    }
    const double unit_weight = (0.3 * 1000.0 + 0.7 * 2650.0) * 9.81;
    EXPECT_EQ(sx, 0.0);
    EXPECT_NEAR(sz, -IGRAV * unit_weight * area, 1e-12 * unit_weight * area) << IGRAV;
  }
}

// Integral of the shape function of node I over the patch (2 x 2 Gauss).
double integral_of_shape(const AssemblyFixture& f, int I) {
  const double g = 1.0 / std::sqrt(3.0), S[4] = {-1, 1, 1, -1}, T[4] = {-1, -1, 1, 1};
  double sum = 0.0;
  for (int e = 1; e <= f.m.gen.NEL; ++e)
    for (int p = 0; p < 4; ++p) {
      const double s = g * S[p], t = g * T[p];
      double J[2][2] = {{0, 0}, {0, 0}}, N = 0.0;
      for (int a = 0; a < 4; ++a) {
        const int n = f.m.geometry.IE(e, a + 1);
        const double ds = 0.25 * S[a] * (1 + T[a] * t), dt = 0.25 * T[a] * (1 + S[a] * s);
        J[0][0] += ds * f.m.geometry.XZ(n, 1);
        J[0][1] += ds * f.m.geometry.XZ(n, 2);
        J[1][0] += dt * f.m.geometry.XZ(n, 1);
        J[1][1] += dt * f.m.geometry.XZ(n, 2);
        if (n == I) N = 0.25 * (1 + S[a] * s) * (1 + T[a] * t);
      }
      sum += N * (J[0][0] * J[1][1] - J[0][1] * J[1][0]);
    }
  return sum;
}

TEST(GASEMBL, PressureScalarLoadsTheBoundaryOnly) {
  // SATPLQ = EXPTMS TR: a uniform p balances at the interior node and gives
  // p times the integral of N n along the boundary; p = x gives
  // -integral of N in x at the interior node.
  const double p = 3.5;
  AssemblyFixture f;
  f.setup(kPatchNodes, kPatchElements);
  for (int n = 1; n <= 9; ++n) {
    f.m.state.mech.EXPTMS(n) = 1.0;
    f.m.finite_strain.TR(n) = f.m.finite_strain.TRO(n) = p;
  }
  f.assemble(1, 1, 1);
  std::map<int, std::array<double, 2>> expected;
  const int ring[8] = {1, 2, 3, 6, 9, 8, 7, 4};  // counter-clockwise
  for (int k = 0; k < 8; ++k) {
    const int a = ring[k], b = ring[(k + 1) % 8];
    const double dx = f.m.geometry.XZ(b, 1) - f.m.geometry.XZ(a, 1),
                 dz = f.m.geometry.XZ(b, 2) - f.m.geometry.XZ(a, 2);
    for (const int n : {a, b}) {  // outward normal times length, half to each end
      expected[n][0] += 0.5 * dz * p;
      expected[n][1] += -0.5 * dx * p;
    }
  }
  expected[5] = {0.0, 0.0};
  for (const auto& [n, v] : expected)
    for (int c = 1; c <= 2; ++c)
      EXPECT_NEAR(f.m.finite_strain.RLD(f.row(n, c)), v[c - 1], 1e-13) << n << " " << c;
  // The thermal part is EXPTMS times the temperature itself, not its change
  // from TRO: another reference temperature loads the same.
  for (int n = 1; n <= 9; ++n) f.m.finite_strain.TRO(n) = 0.0;
  f.assemble(1, 1, 1);
  for (const auto& [n, v] : expected)
    for (int c = 1; c <= 2; ++c)
      EXPECT_NEAR(f.m.finite_strain.RLD(f.row(n, c)), v[c - 1], 1e-13) << n << " " << c;

  for (int n = 1; n <= 9; ++n)
    f.m.finite_strain.TR(n) = f.m.finite_strain.TRO(n) = f.m.geometry.XZ(n, 1);
  f.assemble(1, 1, 1);
  EXPECT_NEAR(f.m.finite_strain.RLD(f.row(5, 1)), -integral_of_shape(f, 5), 1e-13);
  EXPECT_NEAR(f.m.finite_strain.RLD(f.row(5, 2)), 0.0, 1e-13);
}

TEST(GASEMBL, AcceptedStressCarriesOverAndBalancesInside) {
  AssemblyFixture f;
  f.setup(kPatchNodes, kPatchElements);
  const double sigma[2][2] = {{-3.0e4, 1.2e4}, {1.2e4, -5.0e4}};
  auto& T = f.m.finite_strain.TOXEL;
  for (int e = 1; e <= 4; ++e)
    for (int k = 1; k <= 4; ++k)
      for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 2; ++b) T(a, b, k, e) = sigma[a - 1][b - 1];
  f.assemble(2, 1, 1);  // a later step, no displacement since its start
  for (int e = 1; e <= 4; ++e)
    for (int k = 1; k <= 4; ++k)
      for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 2; ++b) ASSERT_EQ(f.m.finite_strain.TOXELT(a, b, k, e), T(a, b, k, e));
  for (int c = 1; c <= 2; ++c) EXPECT_NEAR(f.m.finite_strain.RLD(f.row(5, c)), 0.0, 1e-10);
  // The boundary nodes carry the traction of the stress.
  EXPECT_GT(std::abs(f.m.finite_strain.RLD(f.row(1, 1))), 1.0e3);
}

TEST(GASEMBL, HomogeneousDeformationGivesItsGradient) {
  AssemblyFixture f;
  f.setup(kPatchNodes, kPatchElements);
  const double A[2][2] = {{1.1, 0.2}, {-0.1, 0.9}};
  for (int n = 1; n <= 9; ++n) {
    const double X = f.m.finite_strain.XYZO(n, 1), Z = f.m.finite_strain.XYZO(n, 2);
    f.m.geometry.XZ(n, 1) = A[0][0] * X + A[0][1] * Z;
    f.m.geometry.XZ(n, 2) = A[1][0] * X + A[1][1] * Z;
  }
  auto& strain = f.m.finite_strain;
  auto& t = f.m.state.mech;
  const nonlinear::AssemblyInputs in{
      f.PROP,      t.PROPG,       1.0,           strain.MXSPG, strain.NSPG, f.m.geometry.IE,
      strain.ISCN, strain.COMPSP, strain.EXPTSP, t.PSO,        strain.CPO,  strain.CW,
      f.DSPLMTT,   strain.TOXEL,  strain.SATRN,  strain.HTAL,  strain.THN,  t.RHOSN,
      strain.PSN,  strain.RHOAL,  strain.TR,     strain.TRO,   t.EXPTMS,    f.m.geometry.XZ,
      strain.XYZO, strain.XYZPI};
  nonlinear::AssemblyWork w(2, 4, 0);
  for (int e = 1; e <= 4; ++e) {
    nonlinear::gather(f.m, in, e, 4, 1, w);
    ASSERT_TRUE(nonlinear::kinematics(f.m, in, e, 4, 1, false, 0, w));
    for (int k = 1; k <= 4; ++k)
      for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 2; ++b) EXPECT_NEAR(w.GRDXX(a, b, k), A[a - 1][b - 1], 1e-14);
  }
}

TEST(GASEMBL, InvertedOrCollapsedElementRejectsTheIterate) {
  for (const double factor : {-1.0, 0.0}) {
    AssemblyFixture f;
    f.setup(kMixedNodes, kMixedElements);
    f.m.finite_strain.TOXELT.fill(7.0);
    // Element 1 mirrored (or flattened) in x about its first node.
    for (const int n : {2, 5}) f.m.geometry.XZ(n, 1) = factor * f.m.geometry.XZ(n, 1);
    f.m.geometry.XZ(4, 1) = 0.0;
    f.out.str("");
    f.assemble(1, 1, 2);
    EXPECT_EQ(f.m.finite_strain.ICRACK, 1);
    const std::string console = f.out.str();
    EXPECT_EQ(console, " ERROR IN DEFORMATION,!F!<0\n") << factor;
    // Nothing of element 1 or a later element is stored or assembled.
    EXPECT_EQ(f.m.finite_strain.TOXELT(1, 1, 1, 1), 7.0);
    EXPECT_EQ(f.m.finite_strain.TOXELT(1, 1, 1, 4), 7.0);
    for (int s = 1; s <= f.m.maxima.MXBW; ++s) EXPECT_EQ(f.m.finite_strain.CMATRX(1, s), 0.0);
  }
}

TEST(GASEMBL, NonFiniteDensityTermStopsNamingElementAndPoint) {
  AssemblyFixture f;
  f.setup(kMixedNodes, kMixedElements);
  f.m.finite_strain.PSN(3) = std::numeric_limits<double>::quiet_NaN();  // a node of element 2 only
  const std::string msg = stop_of([&] { f.assemble(1, 1, 1); }).message();
  EXPECT_NE(msg.find("DEQSDR IS NOT FINITE IN ELEMENT           2 AT POINT           1"),
            std::string::npos)
      << msg;
}

TEST(GASEMBL, PairsScatterToTheirRowsAndNeighbourSlots) {
  // Node 5 of 100 with seven neighbours, the element's second node third
  // among them.
  MechFixture f;
  f.m.gen.NNP = 100;
  f.m.maxima.MXBW = 18;
  IArr2 IE(1, 5), LRN(9, 100);
  IArr1 NLRN(100);
  IE(1, 1) = 5;
  IE(1, 2) = 40;
  IE(1, 3) = 41;
  const int list5[7] = {4, 6, 40, 5, 41, 7, 8};
  for (int k = 1; k <= 7; ++k) LRN(k, 5) = list5[k - 1];
  NLRN(5) = 7;
  for (const int n : {40, 41}) {
    LRN(1, n) = 5;
    LRN(2, n) = 40;
    LRN(3, n) = 41;
    NLRN(n) = 3;
  }
  nonlinear::AssemblyWork w(2, 4, 0);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int c = 1; c <= 2; ++c)
        for (int r = 1; r <= 2; ++r) w.DMG(i, j, c, r) = 1000 * i + 100 * j + 10 * c + r;
  struct Case {
    int IPNTGG, row_x, row_z;
  } cases[] = {{1, 5, 105}, {2, 5, 105}, {4, 9, 10}};
  for (const auto& c : cases) {
    f.m.addon.mech.IPNTGG = c.IPNTGG;
    RArr2 C(200, 18);
    RArr1 R(200);
    nonlinear::node_pairs(f.m, 1, 3, IE, w, 1.0, LRN, NLRN, C, R);
    EXPECT_EQ(C(c.row_x, 10), w.DMG(1, 2, 2, 1));
    EXPECT_EQ(C(c.row_z, 3), w.DMG(1, 2, 1, 2));
    EXPECT_EQ(C(c.row_x, 4), w.DMG(1, 1, 1, 1));  // the node's own slot
    double sum = 0.0;
    for (std::int64_t r = 1; r <= 200; ++r)
      for (int s = 1; s <= 18; ++s) sum += std::abs(C(r, s));
    double all = 0.0;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        for (int a = 1; a <= 2; ++a)
          for (int b = 1; b <= 2; ++b) all += std::abs(w.DMG(i, j, a, b));
    EXPECT_EQ(sum, all) << "every value lands once";
  }
  f.m.addon.mech.IPNTGG = 5;  // no numbering: nothing added
  RArr2 C(200, 18);
  RArr1 R(200);
  nonlinear::node_pairs(f.m, 1, 3, IE, w, 1.0, LRN, NLRN, C, R);
  for (std::int64_t r = 1; r <= 200; ++r)
    for (int s = 1; s <= 18; ++s) ASSERT_EQ(C(r, s), 0.0);
  // A column node missing from the row node's list stops, even so.
  NLRN(41) = 2;
  const std::string msg =
      stop_of([&] { nonlinear::node_pairs(f.m, 1, 3, IE, w, 1.0, LRN, NLRN, C, R); }).message();
  EXPECT_NE(msg.find("ELEMENT           1 NODE          41 IS NOT IN THE NEIGHBOUR LIST OF "
                     "NODE          41"),
            std::string::npos)
      << msg;
}

TEST(GASEMBL, SolidElementScattersItsIntegralsInNodeOrder) {
  // One distorted hexahedron, every node a neighbour of every other, in the
  // node-interleaved numbering; its first increment against TQ468_GM with
  // the small-strain tangent.
  AssemblyFixture f;
  auto& m = f.m;
  m.gen.NDIM = 3;
  m.gen.NNP = 8;
  m.gen.NEL = 1;
  m.maxima.MXJBD = 24;
  m.maxima.MXBW = 24;
  m.setup_values.NBES = 0;
  const auto hex = test::distorted_hexahedron();
  m.geometry.XZ.allocate(8, 3);
  m.geometry.IE.allocate(1, 9);
  for (int n = 1; n <= 8; ++n) {
    for (int d = 1; d <= 3; ++d) m.geometry.XZ(n, d) = hex[n - 1][d - 1];
    m.geometry.IE(1, n) = n;
    for (int k = 1; k <= 8; ++k) m.state.mesh.LRN(k, n) = k;
    m.state.mesh.NT(n) = 8;
  }
  m.geometry.IE(1, 9) = 1;
  const IArr2 faces(6, 1);
  f.deck("");
  m.gen.KMODM = 0;
  PRE_GMECH(m, {&m.state.mesh.MBES, &m.state.mesh.DCOSLB, &m.state.mesh.ISB, &m.state.mesh.NPBB,
                &faces});
  f.DSPLMTT.allocate(m.maxima.MAXNP, 3);
  m.addon.mech.IPNTGG = 4;
  m.state.mech.PROPG(1, 1) = 5.0e6;
  m.state.mech.PROPG(1, 2) = 1.0e6;
  f.PROP(12, 1) = 2000.0;
  f.PROP(13, 1) = 1.0e-3;
  for (int n = 1; n <= 8; ++n) {
    m.finite_strain.THN(n) = 0.3;
    m.finite_strain.PSN(n) = m.state.mech.PSO(n) = 1.0e5;
    m.finite_strain.TR(n) = m.finite_strain.TRO(n) = 20.0;
  }
  f.assemble(1, 1, 1);

  test::ElementData oracle(3);
  oracle.set_nodes(hex);
  oracle.isotropic(point_lambda(f), 4.0e6);
  oracle.run3(8, 0);
  const auto DMG = oracle.DMG();
  double big = 0.0;
  for (double v : oracle.dmg) big = std::max(big, std::abs(v));
  for (int i = 1; i <= 8; ++i)
    for (int j = 1; j <= 8; ++j)
      for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
          ASSERT_NEAR(m.finite_strain.CMATRX(3 * (i - 1) + r, (c - 1) * 8 + j), DMG(i, j, c, r),
                      1e-14 * big)
              << i << j << r << c;
  // Rigid translation costs nothing: each row sums to 0 per column component.
  for (int row = 1; row <= 24; ++row)
    for (int c = 1; c <= 3; ++c) {
      double s = 0.0;
      for (int k = 1; k <= 8; ++k) s += m.finite_strain.CMATRX(row, (c - 1) * 8 + k);
      EXPECT_NEAR(s, 0.0, 1e-9 * big);
    }
}

}  // namespace
}  // namespace qwm
