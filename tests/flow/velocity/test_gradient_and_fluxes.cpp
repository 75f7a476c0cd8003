// Density-gradient term and chemical mass fluxes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "quadrature/projection_q3.hpp"
#include "quadrature/projection_q4.hpp"
#include "solvers/sparse_direct.hpp"
#include "test_support.hpp"
#include "velocity_fixture.hpp"

namespace qwm::testing::test_gradient_and_fluxes {
namespace {

// Checks the density-gradient term of GRDROV and the chemical and species mass fluxes of MVELT and
// MVELT_SP. Linear fields give exact values to compare with; for nonlinear fields a reference
// routine assembles and solves the consistent projection anew for each right side. The patch
// helpers build one mesh under two node numberings, so results can be matched node by node. Work
// objects and the Jacobian cache are deliberately kept across calls, and their counters show when
// a matrix, a set of weights or a table was formed again.
struct MeshCase {
  const char* name;
  std::vector<Node> nodes;
  std::vector<Element> els;
};

// A parallelogram numbered both ways, a triangle pair and the mixed column.
std::vector<MeshCase> meshes() {
  // In a parallelogram the mapping from the reference square has a constant Jacobian; listing the
  // corners clockwise reverses its sign, which must not alter a gradient.
  const std::vector<Node> par = {{0, 0}, {2, 0}, {3, 1}, {1, 1}};
  return {{"parallelogram", par, {{1, 2, 3, 4, 1}}},
          {"parallelogram clockwise", par, {{1, 4, 3, 2, 1}}},
          {"two triangles", par, {{1, 2, 3, 0, 1}, {1, 3, 4, 0, 1}}},
          {"mixed column", column_nodes(), column_elements()}};
}

TEST(DensityGradient, GivesTheExactGradientOfALinearRatioAtEveryPoint) {
  for (const auto& mc : meshes()) {
    for (int IQUAD : {11, 22}) {
      SCOPED_TRACE(std::string(mc.name) + ", IQUAD " + std::to_string(IQUAD));
      MeshModel mm(mc.nodes, mc.els, 0.0, 11, IQUAD);
      const int N = mm.NNP(), E = mm.NEL();
      RArr2 VXZ(N, 2), VXZP(N, 2);
      RArr1 RHON(N), RHO0N(N);
      for (int n = 1; n <= N; ++n) {
        VXZ(n, 1) = 1.0;
        VXZ(n, 2) = 2.0;
        VXZP(n, 1) = -7.0;  // read only in transient steps
        VXZP(n, 2) = 5.0;
        RHO0N(n) = 2.0;
        // The density over its reference is 1 + 0.1 x + 0.2 z, so its exact gradient is (0.1, 0.2)
        // everywhere; the factor 2 has to cancel.
        RHON(n) = 2.0 * (1.0 + 0.1 * mm.x(n) + 0.2 * mm.z(n));
      }
      const RArr2 RHOM = mm.uniform_points(1.25);
      RArr2 G(4, E);
      // G is not refilled between the steps, so a triangle's fourth slot must survive all three
      // calls with this value.
      G.fill(9.0);
      struct Step {
        int KSS;
        double W, vx, vz;
      };
      // The steady step carries W = 0.3, which must have no effect: its velocity is the current
      // one. The last step mixes a quarter of the current with three quarters of the previous
      // velocity, giving (-5, 4.25).
      for (const Step s : {Step{0, 0.3, 1.0, 2.0}, Step{1, 1.0, 1.0, 2.0},
                           Step{1, 0.25, 0.25 * 1.0 + 0.75 * -7.0, 0.25 * 2.0 + 0.75 * 5.0}}) {
        GRDROV(mm.m, VXZ, VXZP, RHOM, RHO0N, s.KSS, s.W, RHON, G);
        // The first two steps give (0.1 + 0.4) / 1.25 = 0.4, the last one (-0.5 + 0.85) / 1.25 =
        // 0.28.
        const double expected = (0.1 * s.vx + 0.2 * s.vz) / 1.25;
        for (int e = 1; e <= E; ++e) {
          const int P = mm.m.geometry.IE(e, 4) ? 4 : 3;
          for (int k = 1; k <= P; ++k) EXPECT_NEAR(G(k, e), expected, 1e-13) << e << " " << k;
          if (P == 3) {
            EXPECT_EQ(G(4, e), 9.0) << "a triangle's fourth slot is left alone";
          }
        }
      }
    }
  }
}

TEST(DensityGradient, KeptJacobiansGiveTheBitsOfFreshOnes) {
  // One cache through every mesh and rule: nonlinear ratios and velocities,
  // steady and transient weights; a triangle's fourth slot stays untouched.
  PointFactorCache cache;
  for (const auto& mc : meshes()) {
    // Rule 11 returns after 22, so the cache must hold both tables side by side. The model is
    // rebuilt on every pass, which means that a match has to rest on the mesh data and not on the
    // model object.
    for (int IQUAD : {11, 22, 11}) {
      SCOPED_TRACE(std::string(mc.name) + ", IQUAD " + std::to_string(IQUAD));
      MeshModel mm(mc.nodes, mc.els, 0.0, 11, IQUAD);
      const int N = mm.NNP(), E = mm.NEL();
      RArr2 VXZ(N, 2), VXZP(N, 2);
      RArr1 RHON(N), RHO0N(N);
      for (int n = 1; n <= N; ++n) {
        VXZ(n, 1) = std::sin(1.0 + n);
        VXZ(n, 2) = std::cos(0.3 * n);
        VXZP(n, 1) = 0.7 / n;
        VXZP(n, 2) = -1.1 * n;
        RHO0N(n) = 1000.0 + n;
        RHON(n) = 1000.0 * std::exp(0.01 * mm.x(n) * mm.z(n)) + 3.0 * n;
      }
      const RArr2 RHOM = mm.points([](int e, int k) { return 1.0 + 0.01 * e + 0.003 * k; });
      for (const auto& [KSS, W] : {std::pair{0, 0.3}, std::pair{1, 0.6}}) {
        RArr2 fresh(4, E), kept(4, E);
        // Both arrays need the same fill: the byte comparison covers the whole storage, including
        // the fourth slots of triangles that are not written.
        fresh.fill(9.0);
        kept.fill(9.0);
        GRDROV(mm.m, VXZ, VXZP, RHOM, RHO0N, KSS, W, RHON, fresh);
        GRDROV(mm.m, VXZ, VXZP, RHOM, RHO0N, KSS, W, RHON, kept, &cache);
        EXPECT_EQ(std::memcmp(fresh.data(), kept.data(), sizeof(double) * 4 * E), 0)
            << "KSS " << KSS;
      }
    }
  }
  // Each mesh formed the tables afresh; the repeated rule did not.
  EXPECT_EQ(cache.jacobians[1].forms, 4);
  EXPECT_EQ(cache.jacobians[0].forms, 4);
}

// Fluxes of c = 1 + 2x + 3z under a uniform dispersion tensor.
struct FluxRun {
  RArr3 F;
  MassFluxWork w;
};

// The first column has the constant gradient (2, 3) and the second has none, so dispersion acts on
// the first alone. Columns beyond the second are not set here. The velocities depend on the node
// number, so these fields cannot be used to compare two numberings.
void flux_field(MeshModel& mm, RArr2& R, RArr2& V, RArr3& AKDC, double dxx, double dzz,
                double dxz) {
  const int N = mm.NNP();
  for (int n = 1; n <= N; ++n) {
    R(n, 1) = 1.0 + 2.0 * mm.x(n) + 3.0 * mm.z(n);
    R(n, 2) = 4.0;
    V(n, 1) = 0.1 * n;
    V(n, 2) = -0.2 * n;
  }
  for (int e = 1; e <= mm.NEL(); ++e)
    for (int k = 1; k <= 4; ++k) {
      AKDC(1, k, e) = dxx;
      AKDC(2, k, e) = dzz;
      AKDC(3, k, e) = dxz;
    }
}

TEST(MassFluxes, AdvectionMinusTheExactDispersiveFluxOfALinearField) {
  const double dxx = 0.5, dzz = 0.7, dxz = 0.1;
  for (const auto& mc : meshes()) {
    // The clockwise mesh serves the gradient tests alone.
    if (std::string(mc.name).find("clockwise") != std::string::npos) continue;
    for (double CYLIND : {0.0, 1.0})
      for (int IQUAD : {11, 22})
        for (int IVML : {0, 1}) {
          SCOPED_TRACE(std::string(mc.name) + ", CYLIND " + std::to_string(CYLIND) + ", IQUAD " +
                       std::to_string(IQUAD) + (IVML ? ", lumped" : ", consistent"));
          MeshModel mm(mc.nodes, mc.els, CYLIND, 11, IQUAD);
          mm.m.gen.NOCM = 2;
          mm.m.addon.ivml.IVML = IVML;
          const int N = mm.NNP();
          // Room for three chemicals with NOCM at 2, so a loop running to the array size instead
          // of NOCM would overwrite the marker in the third slot.
          RArr2 R(N, 3), V(N, 2);
          RArr3 AKDC(3, 4, mm.NEL()), F(N, 2, 3);
          flux_field(mm, R, V, AKDC, dxx, dzz, dxz);
          F.fill(8.0);
          MassFluxWork w;
          MVELT(mm.m, w, F, R, V, AKDC);
          for (int n = 1; n <= N; ++n) {
            SCOPED_TRACE("node " + std::to_string(n));
            // The dispersive part is 0.5 * 2 + 0.1 * 3 = 1.3 along x and 0.1 * 2 + 0.7 * 3 = 2.3
            // along z, the same at every node.
            EXPECT_NEAR(F(n, 1, 1), V(n, 1) * R(n, 1) - (dxx * 2 + dxz * 3), 1e-12);
            EXPECT_NEAR(F(n, 2, 1), V(n, 2) * R(n, 1) - (dxz * 2 + dzz * 3), 1e-12);
            EXPECT_NEAR(F(n, 1, 2), V(n, 1) * 4.0, 1e-13) << "uniform c: advection only";
            EXPECT_EQ(F(n, 1, 3), 8.0) << "slots above NOCM untouched";
          }
        }
  }
}

TEST(MassFluxes, WithoutDispersionAreExactlyTheAdvection) {
  MeshModel mm(column_nodes(), column_elements(), 0.0, 11, 22);
  mm.m.gen.NOCM = 1;
  RArr2 R(6, 2), V(6, 2);
  RArr3 AKDC(3, 4, 3), F(6, 2, 1);
  flux_field(mm, R, V, AKDC, 0.0, 0.0, 0.0);
  MassFluxWork w;
  MVELT(mm.m, w, F, R, V, AKDC);
  for (int n = 1; n <= 6; ++n) {
    // Exact equality can be asked because a zero tensor gives zero right sides and a zero
    // solution, and combining that with the product leaves its bits unchanged.
    EXPECT_EQ(F(n, 1, 1), V(n, 1) * R(n, 1));
    EXPECT_EQ(F(n, 2, 1), V(n, 2) * R(n, 1));
  }
}

TEST(MassFluxes, SpeciesFluxesOnlyForMobileSpeciesFromTheChosenSource) {
  MeshModel mm(column_nodes(), column_elements(), 0.0, 11, 22);
  mm.m.gen.NOSP = 2;
  RArr2 CW(6, 2), T(6, 2), V(6, 2);
  RArr3 AKDC(3, 4, 3), FMASS(6, 2, 2);
  flux_field(mm, CW, V, AKDC, 0.5, 0.5, 0.0);
  // The alternative source is uniform, so with IOPQWM 1 the dispersive part drops out and the two
  // sources cannot be confused.
  T.fill(3.0);
  IArr2 ISCN(2, 5);
  // The second column marks species 1 as mobile and species 2 as immobile.
  ISCN(1, 2) = 1;
  ISCN(2, 2) = 0;
  FMASS.fill(6.0);
  MassFluxWork w;
  for (int IOPQWM : {0, 1}) {
    SCOPED_TRACE("IOPQWM " + std::to_string(IOPQWM));
    mm.m.gen.IOPQWM = IOPQWM;
    MVELT_SP(mm.m, w, FMASS, CW, T, V, AKDC, ISCN);
    for (int n = 1; n <= 6; ++n) {
      const double c = IOPQWM == 0 ? CW(n, 1) : 3.0;
      const double disp = IOPQWM == 0 ? 0.5 * 2 : 0.0;
      EXPECT_NEAR(FMASS(n, 1, 1), V(n, 1) * c - disp, 1e-12);
      // The array was filled with 6, so an immobile species has its flux set to zero, unlike the
      // slots above NOCM in MVELT, which keep their old content.
      EXPECT_EQ(FMASS(n, 1, 2), 0.0) << "immobile species";
      EXPECT_EQ(FMASS(n, 2, 2), 0.0);
    }
  }
}

// The consistent fluxes as the step list forms them, with a fresh sparse
// direct factorisation for every right side: the element matrices in full
// band storage (diagonal in column IHBP), the right sides of chemical K, one
// one-call solve per component, then the advection.
RArr3 fluxes_fresh_per_right_side(MeshModel& mm, const RArr2& R, const RArr2& V, const RArr3& AKDC,
                                  int count) {
  const int N = mm.NNP(), IHBP = mm.m.setup_values.IHBP, IBAND = mm.m.setup_values.IBAND;
  // Takes the quadrature options from the model itself, so the reference follows the rule under
  // test.
  const QuadOptions q = velocity_quad_options(mm.m);
  RArr3 F(N, 2, count);
  for (int K = 1; K <= count; ++K) {
    RArr2 band(N, IBAND);
    RArr2 rhs(N, 2);
    for (int e = 1; e <= mm.NEL(); ++e) {
      const int P = mm.m.geometry.IE(e, 4) ? 4 : 3;
      FluxProjectionInput in;
      for (int i = 1; i <= P; ++i) {
        const int n = mm.m.geometry.IE(e, i);
        in.XQ(i) = mm.x(n);
        in.ZQ(i) = mm.z(n);
        in.RQ(i) = R(n, K);
        in.AKXQ(i) = AKDC(1, i, e);
        in.AKZQ(i) = AKDC(2, i, e);
        in.AKXZQ(i) = AKDC(3, i, e);
      }
      FluxProjection out;
      if (P == 4)
        Q4D(q, in, out);
      else
        Q3D(q, in, out);
      for (int i = 1; i <= P; ++i) {
        const int ni = mm.m.geometry.IE(e, i);
        // The offset of the column node from the row node picks the band column. With ni = 9 and
        // nj = 1 the entry lies 8 columns left of the diagonal, with the two swapped 8 columns to
        // its right.
        for (int j = 1; j <= P; ++j) band(ni, mm.m.geometry.IE(e, j) - ni + IHBP) += out.QB(i, j);
        rhs(ni, 1) += out.QRX(i);
        rhs(ni, 2) += out.QRZ(i);
      }
    }
    for (int c = 1; c <= 2; ++c) {
      std::vector<double> b(N), x(N);
      for (int n = 1; n <= N; ++n) b[n - 1] = rhs(n, c);
      Y12M_EASY2USE_BANDMATRIX(N, IBAND, IHBP, std::span<const double>(band.data(), band.size()), N,
                               b, x, 0x1p-53);
      // The solved part already has the sign of the dispersive flux, so the advection is added to
      // it. The solver's vectors count from 0, the arrays from 1.
      for (int n = 1; n <= N; ++n) F(n, c, K) = x[n - 1] + V(n, c) * R(n, K);
    }
  }
  return F;
}

// A 3 x 3 node patch of two distorted quadrilaterals under four triangles,
// numbered naturally or scrambled so that element rows hold band entries on
// both sides of the diagonal (perm: natural node -> its number).
MeshModel patch(const std::array<int, 9>& perm, double CYLIND, int IQUAD) {
  // Every x is at least 0.5, so the patch stays off the axis when CYLIND is 1.
  const std::vector<Node> natural = {{0.5, 0},   {1.6, 0.1}, {2.5, 0},   {0.6, 1.1}, {1.5, 0.9},
                                     {2.6, 1.2}, {0.5, 2},   {1.4, 2.1}, {2.5, 2}};
  const std::vector<Element> els = {{1, 2, 5, 4, 1}, {2, 3, 6, 5, 1}, {4, 5, 8, 0, 1},
                                    {4, 8, 7, 0, 1}, {5, 6, 9, 0, 1}, {5, 9, 8, 0, 1}};
  std::vector<Node> nodes(9);
  // perm is indexed from 0 but holds numbers from 1: under the scrambled order natural node 1
  // becomes number 5 and is stored at nodes[4].
  for (int i = 0; i < 9; ++i) nodes[perm[i] - 1] = natural[i];
  std::vector<Element> renumbered = els;
  // The loop stops before the fifth entry, since the material must not be renumbered, and it keeps
  // the 0 that marks a triangle. Scrambled, {1, 2, 5, 4, 1} becomes {5, 9, 1, 7, 1}.
  for (auto& e : renumbered)
    for (int j = 0; j < 4; ++j)
      if (e[j]) e[j] = perm[e[j] - 1];
  return MeshModel(nodes, renumbered, CYLIND, 11, IQUAD);
}

// Concentrations that vary inside the elements, velocities and an
// anisotropic tensor that differ from point to point.
void patch_fields(MeshModel& mm, RArr2& R, RArr2& V, RArr3& AKDC, double scale) {
  // Everything nodal depends on position and not on the node number, so both numberings describe
  // the same problem. scale changes the concentrations alone: the right sides vary while the
  // matrix stays.
  for (int n = 1; n <= mm.NNP(); ++n) {
    const double x = mm.x(n), z = mm.z(n);
    R(n, 1) = scale * (x * x + x * z + 2.0 * z * z);
    R(n, 2) = scale * (1.0 + x * z * z);
    V(n, 1) = x - z;
    V(n, 2) = x * z;
  }
  for (int e = 1; e <= mm.NEL(); ++e)
    for (int k = 1; k <= 4; ++k) {
      AKDC(1, k, e) = 0.5 + 0.1 * e + 0.01 * k;
      AKDC(2, k, e) = 0.7 - 0.05 * e;
      AKDC(3, k, e) = 0.1 + 0.02 * k;
    }
}

constexpr std::array<int, 9> kNatural = {1, 2, 3, 4, 5, 6, 7, 8, 9};
// A permutation of 1 to 9 that puts 9 and 1 into the same element, the widest spread nine nodes
// allow.
constexpr std::array<int, 9> kScrambled = {5, 9, 3, 7, 1, 8, 2, 6, 4};

// After the first call the kept factors serve every right side: each call
// (two components, two right sides each, concentrations changed between
// calls) equals fresh factorisations per right side within 1e-12; the
// matrix is factored once per mesh and rule.
TEST(MassFluxes, FactorOnceEqualsAFreshFactorisationPerRightSide) {
  for (const auto& perm : {kNatural, kScrambled})
    for (double CYLIND : {0.0, 1.0})
      for (int IQUAD : {22, 12, 21}) {
        SCOPED_TRACE(std::string(perm == kNatural ? "natural" : "scrambled") + ", CYLIND " +
                     std::to_string(CYLIND) + ", IQUAD " + std::to_string(IQUAD));
        MeshModel mm = patch(perm, CYLIND, IQUAD);
        mm.m.gen.NOCM = 2;
        RArr2 R(9, 2), V(9, 2);
        RArr3 AKDC(3, 4, mm.NEL()), F(9, 2, 2);
        MassFluxWork w;
        // The work object lives outside this loop, so the second and third calls must run on the
        // factors of the first; the count after the loop confirms it.
        for (double scale : {1.0, -3.0, 0.25}) {
          patch_fields(mm, R, V, AKDC, scale);
          MVELT(mm.m, w, F, R, V, AKDC);
          const RArr3 fresh = fluxes_fresh_per_right_side(mm, R, V, AKDC, 2);
          for (int K = 1; K <= 2; ++K)
            for (int c = 1; c <= 2; ++c)
              for (int n = 1; n <= 9; ++n)
                EXPECT_NEAR(F(n, c, K), fresh(n, c, K), 1e-12 * (1.0 + std::fabs(fresh(n, c, K))))
                    << "scale " << scale << ", K " << K << ", c " << c << ", node " << n;
        }
        EXPECT_EQ(w.consistent.factorisations, 1);
      }
}

// Band entries on both sides of the diagonal: the scrambled numbering gives
// at every node the fluxes of the natural one, and a linear field its exact
// flux.
TEST(MassFluxes, ScrambledNumberingGivesTheFluxesOfTheNaturalOne) {
  for (int IQUAD : {22, 11})
    for (int IVML : {0, 1}) {
      SCOPED_TRACE("IQUAD " + std::to_string(IQUAD) + (IVML ? ", lumped" : ", consistent"));
      RArr3 out[2];
      for (int s = 0; s < 2; ++s) {
        MeshModel mm = patch(s ? kScrambled : kNatural, 0.0, IQUAD);
        mm.m.gen.NOCM = 3;
        mm.m.addon.ivml.IVML = IVML;
        RArr2 R(9, 3), V(9, 2);
        RArr3 AKDC(3, 4, mm.NEL());
        out[s].allocate(9, 2, 3);
        patch_fields(mm, R, V, AKDC, 1.0);
        // Must follow patch_fields, which writes a tensor that varies from point to point; the
        // exact flux of a linear field needs a uniform one.
        for (int e = 1; e <= mm.NEL(); ++e)
          for (int k = 1; k <= 4; ++k) {  // uniform tensor for the linear field
            AKDC(1, k, e) = 0.5;
            AKDC(2, k, e) = 0.7;
            AKDC(3, k, e) = 0.1;
          }
        // patch_fields sets the first two columns, so the third is filled here.
        for (int n = 1; n <= 9; ++n) R(n, 3) = 1.0 + 2.0 * mm.x(n) + 3.0 * mm.z(n);
        MassFluxWork w;
        MVELT(mm.m, w, out[s], R, V, AKDC);
        for (int n = 1; n <= 9; ++n) {
          EXPECT_NEAR(out[s](n, 1, 3), V(n, 1) * R(n, 3) - (0.5 * 2 + 0.1 * 3), 1e-12) << n;
          EXPECT_NEAR(out[s](n, 2, 3), V(n, 2) * R(n, 3) - (0.1 * 2 + 0.7 * 3), 1e-12) << n;
        }
      }
      // Pairs each natural node with its scrambled number: for i = 0, node 5 of the second run is
      // compared with node 1 of the first.
      for (int i = 0; i < 9; ++i)
        for (int c = 1; c <= 2; ++c)
          for (int K = 1; K <= 3; ++K)
            EXPECT_NEAR(out[1](kScrambled[i], c, K), out[0](i + 1, c, K), 1e-12)
                << "natural node " << i + 1 << ", c " << c << ", K " << K;
    }
}

TEST(MassFluxes, AnotherRuleOrAMovedNodeFactorsAfresh) {
  MeshModel mm = patch(kScrambled, 0.0, 22);
  mm.m.gen.NOCM = 2;
  RArr2 R(9, 2), V(9, 2);
  RArr3 AKDC(3, 4, mm.NEL()), F(9, 2, 2);
  patch_fields(mm, R, V, AKDC, 1.0);
  MassFluxWork w;
  MVELT(mm.m, w, F, R, V, AKDC);
  MVELT(mm.m, w, F, R, V, AKDC);
  EXPECT_EQ(w.consistent.factorisations, 1);
  // The count adds up over the life of the work object: 1 after the two equal calls, 2 after the
  // new rule and 3 after the moved node.
  mm.m.opt.IQUAD = 12;
  MVELT(mm.m, w, F, R, V, AKDC);
  mm.m.geometry.XZ(6, 1) += 0.1;
  MVELT(mm.m, w, F, R, V, AKDC);
  EXPECT_EQ(w.consistent.factorisations, 3);
  // Formed after both changes, so it matches the last call; factors kept from the earlier rule or
  // geometry would fail here.
  const RArr3 fresh = fluxes_fresh_per_right_side(mm, R, V, AKDC, 2);
  for (int n = 1; n <= 9; ++n)
    EXPECT_NEAR(F(n, 1, 1), fresh(n, 1, 1), 1e-12 * (1.0 + std::fabs(fresh(n, 1, 1)))) << n;
}

TEST(MassFluxes, LumpedWeightsAreFormedOncePerMeshAndRule) {
  // Three chemicals in two calls with one work: one forming of the weights,
  // and every call bit for bit the fluxes of a fresh work; a moved node forms
  // them again.
  MeshModel mm = patch(kScrambled, 0.0, 22);
  mm.m.gen.NOCM = 3;
  mm.m.addon.ivml.IVML = 1;
  RArr2 R(9, 3), V(9, 2);
  RArr3 AKDC(3, 4, mm.NEL()), F(9, 2, 3), G(9, 2, 3);
  patch_fields(mm, R, V, AKDC, 1.0);
  for (int n = 1; n <= 9; ++n) R(n, 3) = std::exp(0.3 * mm.x(n)) * (1.0 + mm.z(n) * mm.z(n));
  MassFluxWork w;
  // Runs the kept work and a brand-new one on the current mesh and compares all 54 flux values
  // byte for byte.
  auto same_as_fresh = [&] {
    MVELT(mm.m, w, F, R, V, AKDC);
    MassFluxWork fresh;
    MVELT(mm.m, fresh, G, R, V, AKDC);
    return std::memcmp(F.data(), G.data(), sizeof(double) * 9 * 2 * 3) == 0;
  };
  EXPECT_TRUE(same_as_fresh());
  EXPECT_TRUE(same_as_fresh());
  EXPECT_EQ(w.weights.forms, 1);
  mm.m.geometry.XZ(6, 1) += 0.1;
  EXPECT_TRUE(same_as_fresh());
  EXPECT_EQ(w.weights.forms, 2);
  // The lumped path must not build the consistent matrix at all.
  EXPECT_EQ(w.consistent.factorisations, 0);
}

}  // namespace
}  // namespace qwm::testing::test_gradient_and_fluxes
