// Whole geomechanics evaluations against closed forms: the distorted patch
// under a uniform strain (every element kind, rule and solver), the gravity
// column and a bar under a temperature gradient.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/node_matrix.hpp"
#include "mechanics/assembly.hpp"
#include "mechanics/step.hpp"
#include "mechanics/system_layout.hpp"
#include "solve_fixture.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {
namespace {

using testing::SolveFixture;

// The distorted patch: corners 1-4, interior nodes 5-8, five quadrilaterals
// or the same split into ten triangles.
void patch_mesh(SolveFixture& f, bool triangles) {
  const std::vector<std::array<double, 2>> xz = {{0, 0},       {0.24, 0},    {0.24, 0.12},
                                                 {0, 0.12},    {0.04, 0.02}, {0.18, 0.03},
                                                 {0.16, 0.08}, {0.08, 0.08}};
  const std::vector<std::array<int, 4>> quads = {
      {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 4, 8, 7}, {4, 1, 5, 8}, {5, 6, 7, 8}};
  std::vector<std::array<int, 4>> el;
  for (const auto& q : quads) {
    if (!triangles) {
      el.push_back(q);
      continue;
    }
    el.push_back({q[0], q[1], q[2], 0});
    el.push_back({q[0], q[2], q[3], 0});
  }
  f.mesh(xz, el);
}

TEST(LinearElastic, DistortedPatchReproducesUniformStrain) {
  struct Solver {
    int IPNTGG;
    double u_tol, s_tol;
  };
  for (bool tri : {false, true})
    for (int code : {11, 12, 21, 22})
      for (Solver sv : {Solver{1, 1e-12, 1e-10}, Solver{2, 1e-6, 1e-5}, Solver{3, 1e-8, 1e-7},
                        Solver{4, 1e-6, 1e-5}}) {
        SolveFixture f;
        patch_mesh(f, tri);
        f.material(1, 1.0e6, 0.25);
        f.options(code, sv.IPNTGG);
        auto ux = [](double x, double z) { return 1e-3 * (x + z / 2); };
        auto uz = [](double x, double z) { return 1e-3 * (z + x / 2); };
        for (int n = 1; n <= 4; ++n) {
          const double x = f.m.geometry.XZ(n, 1), z = f.m.geometry.XZ(n, 2);
          f.prescribe(n, 1, ux(x, z));
          f.prescribe(n, 2, uz(x, z));
        }
        f.finish();
        f.run();
        const std::string what = std::string(tri ? "triangles" : "quadrilaterals") + " code " +
                                 std::to_string(code) + " solver " + std::to_string(sv.IPNTGG);
        for (int n = 1; n <= 8; ++n) {
          const double x = f.m.geometry.XZ(n, 1), z = f.m.geometry.XZ(n, 2);
          EXPECT_NEAR(f.u(n, 1), ux(x, z), sv.u_tol * std::abs(ux(x, z))) << what << " node " << n;
          EXPECT_NEAR(f.u(n, 2), uz(x, z), sv.u_tol * std::abs(uz(x, z))) << what << " node " << n;
          const double want[2][2] = {{1600, 400}, {400, 1600}};
          for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) {
              EXPECT_NEAR(f.m.output_copies.mech.STSS_EFF(n, i, j), want[i - 1][j - 1],
                          sv.s_tol * want[i - 1][j - 1])
                  << what << " node " << n;
              // Flow, heat and chemistry off: total = effective.
              EXPECT_EQ(f.m.output_copies.mech.STSS_TOTAL(n, i, j),
                        f.m.output_copies.mech.STSS_EFF(n, i, j));
            }
          EXPECT_EQ(f.m.output_copies.mech.DISPLACEMENT(n, 1), f.u(n, 1));
          EXPECT_EQ(f.m.output_copies.mech.STSS_CHEM(n), 0.0);
        }
      }
}

// A column of nz unit squares, nodes (x, z) row by row from the base.
void column(SolveFixture& f, int nz) {
  std::vector<std::array<double, 2>> xz;
  for (int r = 0; r <= nz; ++r) {
    xz.push_back({0.0, double(r)});
    xz.push_back({1.0, double(r)});
  }
  std::vector<std::array<int, 4>> el;
  for (int r = 0; r < nz; ++r) el.push_back({2 * r + 1, 2 * r + 2, 2 * r + 4, 2 * r + 3});
  f.mesh(xz, el);
}

TEST(LinearElastic, GravityColumnUnderItsOwnWeight) {
  const double E = 1.0e7, nu = 0.3, M = E * (1 - nu) / ((1 + nu) * (1 - 2 * nu));
  const double gamma = 0.8 * 2500 * 9.81;
  for (int code : {11, 22})
    for (int solver : {1, 4}) {
      SolveFixture f;
      column(f, 5);
      f.material(1, E, nu, 0.2, 2500);
      f.options(code, solver, 1, 9.81);
      for (int n = 1; n <= 12; ++n) f.prescribe(n, 1, 0.0);
      f.prescribe(1, 2, 0.0);
      f.prescribe(2, 2, 0.0);
      f.finish();
      f.run();
      const double tol = solver == 1 ? 1e-9 : 1e-6;
      for (int n = 1; n <= 12; ++n) {
        const double z = f.m.geometry.XZ(n, 2);
        const double want = -gamma * (5 * z - z * z / 2) / M;
        EXPECT_NEAR(f.u(n, 2), want, tol * 0.018218571) << "code " << code << " node " << n;
        EXPECT_NEAR(f.u(n, 1), 0.0, 1e-15);
        if (z > 0 && z < 5) {
          EXPECT_NEAR(f.m.output_copies.mech.STSS_EFF(n, 2, 2), -gamma * (5 - z), tol * gamma * 5)
              << "code " << code << " node " << n;
        }
      }
      EXPECT_NEAR(f.u(12, 2), -0.018218571, 1e-9 * (solver == 1 ? 1 : 1000));
    }
}

// The unconstrained system of the solved state: K u - F at every node and
// component, K and F as the assembly forms them (no boundary conditions).
std::vector<std::array<double, 2>> residuals(SolveFixture& f) {
  auto& m = f.m;
  auto& mech = m.state.mech;
  const auto& ms = m.state.mesh;
  const int NNP = m.gen.NNP;
  const MechSizes z = mech_sizes(m);
  NodeMatrix K(z.NDOF, z.IBANDW);
  RArr1 F(z.NDOF);
  GASEMBL_LINR(m, ms.LRN, ms.NT, z.IBANDW, mech.PROPG, m.state.flow.H, m.state.flow.RHO0N,
               m.state.flow.RHON, f.SATRNG, f.PROSTY_C, mech.EYN, mech.SWLN, m.state.heat.TR,
               m.state.heat.TRO, mech.EXPTMS, mech.RHOSN, mech.PSO, mech.PSN, f.PWP, f.SWLP,
               f.TERML_P, K, F);
  const MechRows rows{NNP, m.addon.mech.IPNTGG};
  std::vector<std::array<double, 2>> r(static_cast<std::size_t>(NNP) + 1, {0.0, 0.0});
  for (int n = 1; n <= NNP; ++n)
    for (int c = 1; c <= 2; ++c) {
      const int row = rows.row(n, c);
      double s = -F(row);
      for (int l = 1; l <= 2; ++l)
        for (int k = 1; k <= ms.NT(n); ++k)
          s += K(row, (l - 1) * ms.NT(n) + k) * f.u(ms.LRN(k, n), l);
      r[static_cast<std::size_t>(n)][c - 1] = s;
    }
  return r;
}

// The budget of the gravity column (the mech_gravity case's column): the
// solved state is in equilibrium at every free component, and the reactions
// at the prescribed ones sum to the column's weight, gamma x area (5 m^2),
// upwards, with no net horizontal reaction.
TEST(LinearElastic, GravityColumnReactionsBalanceItsWeight) {
  const double gamma = 0.8 * 2500 * 9.81, weight = gamma * 5.0;
  struct Solver {
    int IPNTGG;
    double tol;  // relative to the weight
  };
  for (Solver sv : {Solver{1, 1e-10}, Solver{2, 1e-6}, Solver{4, 1e-6}}) {
    SolveFixture f;
    column(f, 5);
    f.material(1, 1.0e7, 0.3, 0.2, 2500);
    f.options(22, sv.IPNTGG, 1, 9.81);
    for (int n = 1; n <= 12; ++n) f.prescribe(n, 1, 0.0);
    f.prescribe(1, 2, 0.0);
    f.prescribe(2, 2, 0.0);
    f.finish();
    f.run();
    const auto r = residuals(f);
    double Rx = 0.0, Rz = 0.0;
    for (int n = 1; n <= 12; ++n) {
      Rx += r[n][0];
      if (n <= 2)
        Rz += r[n][1];
      else
        EXPECT_NEAR(r[n][1], 0.0, sv.tol * weight) << "solver " << sv.IPNTGG << " node " << n;
    }
    EXPECT_NEAR(Rz, weight, sv.tol * weight) << "solver " << sv.IPNTGG;
    EXPECT_NEAR(Rx, 0.0, sv.tol * weight) << "solver " << sv.IPNTGG;
  }
}

TEST(LinearElastic, TemperatureActsThroughItsGradient) {
  const double E = 1.0e7, nu = 0.3, M = E * (1 - nu) / ((1 + nu) * (1 - 2 * nu));
  const double alpha = 1.0e-5, g = 2.0, L = 4.0;
  for (bool uniform : {true, false}) {
    SolveFixture f;
    f.strip(4);
    f.material(1, E, nu, 0.0, 0.0, alpha);
    f.options(12, 1);
    for (int n = 1; n <= 10; ++n) f.prescribe(n, 2, 0.0);
    f.prescribe(1, 1, 0.0);
    f.prescribe(6, 1, 0.0);
    f.finish();
    for (int n = 1; n <= 10; ++n) {
      f.m.state.heat.TRO(n) = 10.0;
      f.m.state.heat.TR(n) = 10.0 + (uniform ? 7.0 : g * f.m.geometry.XZ(n, 1));
    }
    f.run();
    for (int n = 1; n <= 10; ++n) {
      const double x = f.m.geometry.XZ(n, 1);
      const double want = uniform ? 0.0 : -alpha * E * g * (L * x - x * x / 2) / M;
      EXPECT_NEAR(f.u(n, 1), want, 1e-12 + 1e-9 * std::abs(want)) << "node " << n;
      const double dT = uniform ? 7.0 : g * x;
      EXPECT_NEAR(f.m.output_copies.mech.STSS_TERML(n), alpha * dT * E, 1e-9);
      if (uniform) {  // no load, no strain: the total stress is -alpha E dT
        EXPECT_NEAR(f.m.output_copies.mech.STSS_TOTAL(n, 1, 1), -alpha * E * 7.0, 1e-9);
      }
    }
  }
}

}  // namespace
}  // namespace qwm

namespace qwm {
namespace {

// Lame's thick cylinder in plane strain: a quarter annulus 1 <= r <= 2 under
// an inner pressure of 1 (per-node traction profiles cos, sin along the
// inner arc), rollers on both cuts.  Returns the largest nodal error of the
// radial displacement.
double lame_error(int nr, int na, bool triangles, int code) {
  SolveFixture f;
  const double E = 1000.0, nu = 0.3;
  std::vector<std::array<double, 2>> xz;
  for (int j = 0; j <= na; ++j)
    for (int i = 0; i <= nr; ++i) {
      const double r = 1.0 + double(i) / nr, t = 0.5 * M_PI * j / na;
      xz.push_back({j == na ? 0.0 : r * std::cos(t), j == 0 ? 0.0 : r * std::sin(t)});
    }
  std::vector<std::array<int, 4>> el;
  for (int j = 0; j < na; ++j)
    for (int i = 0; i < nr; ++i) {
      const int a = j * (nr + 1) + i + 1, b = a + 1, c = a + nr + 2, d = a + nr + 1;
      if (!triangles) {
        el.push_back({a, b, c, d});
      } else {
        el.push_back({a, b, c, 0});
        el.push_back({a, c, d, 0});
      }
    }
  f.mesh(xz, el);
  // Tractions along the inner arc: profile k of node k in both components.
  std::string xs =
      std::to_string(na) + " " + std::to_string(na + 1) + " " + std::to_string(na + 1) + " 2\n";
  std::string zs = xs;
  char buf[128];
  for (int j = 0; j <= na; ++j) {
    const double t = 0.5 * M_PI * j / na;
    const double c = j == na ? 0.0 : std::cos(t), s = j == 0 ? 0.0 : std::sin(t);
    std::snprintf(buf, sizeof buf, "0 %.17g 1 %.17g\n", c, c);
    xs += buf;
    std::snprintf(buf, sizeof buf, "0 %.17g 1 %.17g\n", s, s);
    zs += buf;
  }
  std::string common;
  for (int j = 0; j <= na; ++j) common += std::to_string(j * (nr + 1) + 1) + " ";
  common += "\n1 " + std::to_string(na) + " 1 1 1\n0 0 0 0 0\n";
  const int m0 = triangles ? 2 : 1, dm = triangles ? 2 * nr : nr;
  common += "1 " + std::to_string(na - 1) + " " + std::to_string(m0) + " 1 2 1 " +
            std::to_string(dm) + " 1 1\n0 0 0 0 0 0 0 0 0\n";
  f.deck("XD\n0 0 0\nZD\n0 0 0\nXN\n" + xs + common + "ZN\n" + zs + common);
  f.read_bc();
  f.material(1, E, nu);
  f.options(code, 1);
  for (int i = 0; i <= nr; ++i) {
    f.prescribe(i + 1, 2, 0.0);                  // theta = 0: z fixed
    f.prescribe(na * (nr + 1) + i + 1, 1, 0.0);  // theta = 90: x fixed
  }
  f.finish();
  f.run();
  double worst = 0.0;
  for (int n = 1; n <= f.m.gen.NNP; ++n) {
    const double x = f.m.geometry.XZ(n, 1), z = f.m.geometry.XZ(n, 2), r = std::hypot(x, z);
    const double ur = (f.u(n, 1) * x + f.u(n, 2) * z) / r;
    const double want = (1 + nu) / (E * 3.0) * ((1 - 2 * nu) * r + 4.0 / r);
    worst = std::max(worst, std::abs(ur - want));
  }
  return worst;
}

TEST(LinearElastic, LameCylinderConvergesToTheClosedForm) {
  const double ur1 = 1.9066666666666667e-3;
  for (int code : {11, 22}) {
    const double coarse = lame_error(8, 16, false, code), fine = lame_error(16, 32, false, code);
    EXPECT_LE(coarse, 0.01 * ur1) << "code " << code;
    EXPECT_GE(coarse / fine, 3.5) << "code " << code;
  }
  const double coarse = lame_error(16, 32, true, 22), fine = lame_error(32, 64, true, 22);
  EXPECT_LE(coarse, 0.01 * ur1);
  EXPECT_GE(coarse / fine, 3.0);
}

}  // namespace
}  // namespace qwm
