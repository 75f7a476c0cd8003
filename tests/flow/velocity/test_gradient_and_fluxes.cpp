// Density-gradient term and chemical mass fluxes.
#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"
#include "velocity_fixture.hpp"

namespace qwm::testing {
namespace {

struct MeshCase {
  const char* name;
  std::vector<Node> nodes;
  std::vector<Element> els;
};

// A parallelogram numbered both ways, a triangle pair and the mixed column.
std::vector<MeshCase> meshes() {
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
        RHON(n) = 2.0 * (1.0 + 0.1 * mm.x(n) + 0.2 * mm.z(n));
      }
      const RArr2 RHOM = mm.uniform_points(1.25);
      RArr2 G(4, E);
      G.fill(9.0);
      struct Step {
        int KSS;
        double W, vx, vz;
      };
      for (const Step s : {Step{0, 0.3, 1.0, 2.0}, Step{1, 1.0, 1.0, 2.0},
                           Step{1, 0.25, 0.25 * 1.0 + 0.75 * -7.0, 0.25 * 2.0 + 0.75 * 5.0}}) {
        GRDROV(mm.m, VXZ, VXZP, RHOM, RHO0N, s.KSS, s.W, RHON, G);
        const double expected = (0.1 * s.vx + 0.2 * s.vz) / 1.25;
        for (int e = 1; e <= E; ++e) {
          const int P = mm.m.mesh.IE(e, 4) ? 4 : 3;
          for (int k = 1; k <= P; ++k) EXPECT_NEAR(G(k, e), expected, 1e-13) << e << " " << k;
          if (P == 3) EXPECT_EQ(G(4, e), 9.0) << "a triangle's fourth slot is left alone";
        }
      }
    }
  }
}

// Fluxes of c = 1 + 2x + 3z under a uniform dispersion tensor.
struct FluxRun {
  RArr3 F;
  MassFluxWork w;
};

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
          RArr2 R(N, 3), V(N, 2);
          RArr3 AKDC(3, 4, mm.NEL()), F(N, 2, 3);
          flux_field(mm, R, V, AKDC, dxx, dzz, dxz);
          F.fill(8.0);
          MassFluxWork w;
          MVELT(mm.m, w, F, R, V, AKDC);
          for (int n = 1; n <= N; ++n) {
            SCOPED_TRACE("node " + std::to_string(n));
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
  T.fill(3.0);
  IArr2 ISCN(2, 5);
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
      EXPECT_EQ(FMASS(n, 1, 2), 0.0) << "immobile species";
      EXPECT_EQ(FMASS(n, 2, 2), 0.0);
    }
  }
}

TEST(MassFluxes, ConsistentMatrixIsFactoredOncePerMeshAndRule) {
  MeshModel mm(column_nodes(), column_elements(), 0.0, 11, 22);
  mm.m.gen.NOCM = 2;
  RArr2 R(6, 2), V(6, 2);
  RArr3 AKDC(3, 4, 3), F(6, 2, 2), Ffresh(6, 2, 2);
  flux_field(mm, R, V, AKDC, 0.5, 0.7, 0.1);
  for (int n = 1; n <= 6; ++n) R(n, 2) = mm.x(n) * mm.x(n) + mm.z(n);  // not linear
  MassFluxWork kept;
  MVELT(mm.m, kept, F, R, V, AKDC);
  MVELT(mm.m, kept, F, R, V, AKDC);
  EXPECT_EQ(kept.consistent.factorisations, 1);
  MassFluxWork fresh;
  MVELT(mm.m, fresh, Ffresh, R, V, AKDC);
  for (int n = 1; n <= 6; ++n)
    for (int c = 1; c <= 2; ++c)
      for (int K = 1; K <= 2; ++K) EXPECT_EQ(F(n, c, K), Ffresh(n, c, K));
  // Another rule or a moved node factors afresh.
  mm.m.opt.IQUAD = 12;
  MVELT(mm.m, kept, F, R, V, AKDC);
  mm.m.mesh.XZ(6, 1) = 1.5;
  MVELT(mm.m, kept, F, R, V, AKDC);
  EXPECT_EQ(kept.consistent.factorisations, 3);
}

}  // namespace
}  // namespace qwm::testing
