// The finite-strain model end to end on one unit quadrilateral: the deck
// section read by PRE_GMECH, the nodal solid properties, and GMECH steps
// with the model's own assembly; stresses against the closed form of the
// material law.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mechanics/nonlinear/driver_fixture.hpp"
#include "test_paths.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {
namespace {

using testing::count_of;
using testing::DriverFixture;

using M2 = std::array<std::array<double, 2>, 2>;

// sigma(F) = L ln(det F) I + PG1 (B - I) + PG2 (B^-1 - I), B = F F^T.
M2 law(const M2& F, double L, double PG1, double PG2) {
  M2 B{};
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) B[a][b] = F[a][0] * F[b][0] + F[a][1] * F[b][1];
  const double det = B[0][0] * B[1][1] - B[0][1] * B[1][0];
  const M2 Bi{{{B[1][1] / det, -B[0][1] / det}, {-B[1][0] / det, B[0][0] / det}}};
  const double J = F[0][0] * F[1][1] - F[0][1] * F[1][0];
  M2 s{};
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) {
      const double I = a == b ? 1.0 : 0.0;
      s[a][b] = L * std::log(J) * I + PG1 * (B[a][b] - I) + PG2 * (Bi[a][b] - I);
    }
  return s;
}

// The one-quad model with the material of the law (rho0 = beta = 1, no
// porosity: Lambda ~ 1; PG1 0.75, PG2 0.25), quadrature code 12.
struct Quad : DriverFixture {
  Quad() {
    m.maxima.MXPRPF = 16;
    m.state.flow.PROPF.allocate(16, m.maxima.MXMAT);
    m.state.flow.PROPF(12, 1) = 1.0;
    m.state.flow.PROPF(13, 1) = 1.0;
    // A porosity for the nodal properties (the law does not read it); rows
    // 14 (expansion) and 15, 16 (reference pressure) stay 0.
    m.state.flow.PROPF(3, 1) = 0.3;
    m.addon.mech.IQUARG = 12;
  }
  void read(const std::string& options, const std::string& conditions) {
    read_deck("PARAMETERS\n1.0 0.0\nMATERIALS\n6\n0.75 0.25 0 0 0 0\nOPTIONS\n" + options +
              conditions);
    // The nodal solid properties the assembly reads, from the material table.
    auto& mech = m.state.mech;
    SOILPROPND(m, XYZ(), m.state.flow.PROPF, m.geometry.IE, m.state.mesh.NLRL, m.state.mesh.LRL,
               mech.RHOSN, mech.PSO, mech.EXPTMS, mech.PROSTY);
    d.assemble = model_assembly();
  }
  void steps(int count) {
    int KPLOTG = 0;
    for (int k = 1; k <= count; ++k) {
      GMECH(m, d, k, 100, KPLOTG, 100, 0, 1.0 * k, 1.0, XYZ());
    }
  }
  void step(int k) {
    int KPLOTG = 0;
    GMECH(m, d, k, 100, KPLOTG, 100, 0, 1.0 * k, 1.0, XYZ());
  }
  // Stress of the final configuration: the trial stress of one more
  // assembly from the accepted state with the last increment's motion.
  void final_stress(const RArr2& XYZO) {
    const AssemblyCall a{2, 1, 1, 1.0, m.state.mech.DSPLMT, XYZ(), XYZO, m.finite_strain.XYZPI};
    model_assembly()(m, a);
  }
  // Largest difference of the point stresses from s.
  double stress_error(const RArr4& T, const M2& s) const {
    double e = 0.0;
    for (int p = 1; p <= 4; ++p)
      for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 2; ++b) e = std::max(e, std::abs(T(a, b, p, 1) - s[a - 1][b - 1]));
    return e;
  }
};

std::string num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// Every node prescribed: zero motion at t = 1, u = (F - I) X at t = 2.
std::string prescribed(const M2& F) {
  const double X[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  std::string s;
  for (int c = 0; c < 2; ++c) {
    s += c == 0 ? "XD\n4 4 3\n" : "ZD\n4 4 3\n";
    for (int k = 0; k < 4; ++k) {
      const double u = F[c][0] * X[k][0] + F[c][1] * X[k][1] - X[k][c];
      s += "0 0 1 0 2 " + num(u) + "\n";
    }
    s += "1 2 3 4\n1 3 1 1 1\n0 0 0 0 0\n";
  }
  return s + "XC\n0 0 0 0\nZC\n0 0 0 0\nXN\n0 0 0 0\nZN\n0 0 0 0\n";
}

// Traction column: node 1 fixed, node 2 on a roller, the nominal traction
// q on the top side 3-4 (zero at t = 1, q from t = 2 on).
std::string column(double q) {
  return "XD\n1 1 2\n0 0 100 0\n1\n1 0 1 1 0\n0 0 0 0 0\n"
         "ZD\n2 1 2\n0 0 100 0\n1 2\n1 1 1 1 0\n0 0 0 0 0\n"
         "XC\n0 0 0 0\nZC\n0 0 0 0\nXN\n0 0 0 0\n"
         "ZN\n1 2 1 4\n0 0 1 0 2 " +
         num(q) + " 100 " + num(q) +
         "\n3 4\n1 1 1 1 0\n0 0 0 0 0\n"
         "1 0 1 1 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
}

std::string options(int first, int last) {
  return std::to_string(first) + " " + std::to_string(last) + " 0 500 1 0\n";
}

TEST(NlFixture, PrescribedMotionsFollowTheLawToFirstOrder) {
  const double r = std::acos(-1.0) / 6.0;
  struct Case {
    const char* name;
    M2 F;
    double at64;  // stress error with 64 increments
  };
  const std::vector<Case> cases{
      {"stretch 1.5", {{{1.5, 0.0}, {0.0, 1.0}}}, 3.0e-3},
      {"shear 0.5", {{{1.0, 0.5}, {0.0, 1.0}}}, 2.9e-3},
      {"rotation 30", {{{std::cos(r), -std::sin(r)}, {std::sin(r), std::cos(r)}}}, 6.3e-3},
  };
  for (const Case& k : cases) {
    const M2 s = law(k.F, 1.0, 0.75, 0.25);
    double previous = 0.0;
    for (int n : {8, 16, 32, 64}) {
      Quad q;
      q.read(options(n, n), prescribed(k.F));
      q.steps(1);
      const RArr2 start = q.m.finite_strain.XYZO;
      q.step(2);
      const double X[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
      for (int node = 1; node <= 4; ++node)
        for (int c = 1; c <= 2; ++c)
          EXPECT_NEAR(q.XYZ()(node, c),
                      k.F[c - 1][0] * X[node - 1][0] + k.F[c - 1][1] * X[node - 1][1], 1e-12);
      q.final_stress(start);
      const double e = q.stress_error(q.m.finite_strain.TOXELT, s);
      if (previous > 0.0) {
        EXPECT_NEAR(previous / e, 2.0, 0.1) << k.name << " n " << n;
      }
      if (n == 64) {
        EXPECT_NEAR(e, k.at64, 0.05 * k.at64) << k.name;
      }
      previous = e;
    }
  }
}


// a sigma_zz = q with sigma_xx = 0 and F = diag(a, c).
struct Column {
  double q, a, c;
};
const Column kColumns[] = {{-0.2, 1.072289, 0.861073}, {0.2, 0.935894, 1.131912}};

// Options of the column: n increments in every attempt from first to last,
// one solve per increment or Newton iterations to 1e-13.
std::string column_options(int first, int last, bool newton) {
  return newton
             ? std::to_string(first) + " " + std::to_string(last) + " 1 500 1 0\n1.0 1e-13 0 100\n"
             : options(first, last);
}

// The column worked out by hand.  Its deformation stays homogeneous,
// x = a X, z = c Z, and every point has the stress diag(sxx, szz), so the
// system of an increment shrinks to two unknowns: the stretch h of the
// increment's motion u = diag(h1, h2) x over the increment-start geometry.
// Per increment k of n:
//   the stress takes the previous increment's motion hp, as a gradient over
//   the increment-start geometry, g = hp / (1 + hp), through the tangent of
//   that geometry: s += L (g1 + g2) + 2 g (PG1 a^2 - PG2 / a^2);
//   the tangent at the geometry x* = diag(A, C) = diag(a (1 + h1),
//   c (1 + h2)) with that stress, applied to the gradient of u over x*,
//   H = h / (1 + h), balances the residual of the nominal load k q / n on
//   the top side (the force of the stress on the sides of x*):
//     L (H1 + H2) + 2 H1 (PG1 A^2 - PG2 / A^2) + sxx H2 = -sxx,
//     L (H1 + H2) + 2 H2 (PG1 C^2 - PG2 / C^2) + szz H1 = k q / (n A) - szz.
// One solve per increment takes x* = the increment-start geometry; Newton
// iterates x* to its fixed point.  L is the density-law term of rho0 =
// beta = 1 formed as the assembly forms it (a forward difference).
struct Stretches {
  double a, c;
};
Stretches reduced_column(double q, int n, bool newton) {
  const double L = 1e-8 / ((1.0 + 1e-8) - 1.0), P1 = 0.75, P2 = 0.25;
  double a = 1.0, c = 1.0, sxx = 0.0, szz = 0.0, hp1 = 0.0, hp2 = 0.0;
  for (int k = 1; k <= n; ++k) {
    const double g1 = hp1 / (1.0 + hp1), g2 = hp2 / (1.0 + hp2);
    sxx += L * (g1 + g2) + 2.0 * g1 * (P1 * a * a - P2 / (a * a));
    szz += L * (g1 + g2) + 2.0 * g2 * (P1 * c * c - P2 / (c * c));
    const double qk = k * q / n;
    double h1 = 0.0, h2 = 0.0;
    for (int it = 0; it < 200; ++it) {
      const double A = a * (1.0 + h1), C = c * (1.0 + h2);
      const double r1 = -sxx, r2 = qk / A - szz;
      const double m11 = L + 2.0 * (P1 * A * A - P2 / (A * A)), m12 = L + sxx;
      const double m21 = L + szz, m22 = L + 2.0 * (P1 * C * C - P2 / (C * C));
      const double det = m11 * m22 - m12 * m21;
      const double H1 = (r1 * m22 - m12 * r2) / det, H2 = (m11 * r2 - m21 * r1) / det;
      const double n1 = H1 * (1.0 + h1), n2 = H2 * (1.0 + h2);
      const bool settled = std::abs(n1 - h1) + std::abs(n2 - h2) < 1e-16;
      h1 = n1;
      h2 = n2;
      if (!newton || settled) break;
    }
    a *= 1.0 + h1;
    c *= 1.0 + h2;
    hp1 = h1;
    hp2 = h2;
  }
  return {a, c};
}

// Every piece of the chain (law, stress update, tangent, load, elimination,
// solve, driver) against the hand reduction, both ways of ending an
// increment.
TEST(NlFixture, TractionColumnFollowsItsHandReduction) {
  for (const Column& k : kColumns)
    for (bool newton : {false, true})
      for (int n : {1, 2, 3, 5, 64}) {
        Quad q;
        q.read(column_options(n, n, newton), column(k.q));
        q.steps(2);
        const Stretches r = reduced_column(k.q, n, newton);
        EXPECT_NEAR(q.XYZ()(4, 1) - q.XYZ()(3, 1), r.a, 1e-11) << k.q << " " << newton << " " << n;
        EXPECT_NEAR(q.XYZ()(3, 2), r.c, 1e-11) << k.q << " " << newton << " " << n;
      }
}

// The closed form of the column to its six digits; the error halves with
// each doubling of the increments.  One solve per increment stays further
// from it than Newton-iterated increments: its stress lags a whole
// increment's motion and its balance is that of the increment-start
// geometry (2.8e-4 against 1.1e-4 at 64 increments for q = -0.2).
TEST(NlFixture, TractionColumnTendsToTheClosedForm) {
  struct Case {
    const Column& k;
    bool newton;
    double at64;  // largest error of a and c with 64 increments
  };
  const Case cases[] = {{kColumns[0], false, 2.76e-4},
                        {kColumns[1], false, 1.49e-4},
                        {kColumns[0], true, 1.13e-4},
                        {kColumns[1], true, 3.51e-5}};
  for (const Case& t : cases) {
    const Column& k = t.k;
    double previous = 0.0;
    for (int n : {16, 32, 64}) {
      Quad q;
      q.read(column_options(n, n, t.newton), column(k.q));
      q.steps(2);
      const double a = q.XYZ()(4, 1) - q.XYZ()(3, 1), c = q.XYZ()(3, 2);
      EXPECT_EQ(q.XYZ()(1, 1), 0.0);
      EXPECT_EQ(q.XYZ()(2, 2), 0.0);
      EXPECT_NEAR(q.XYZ()(4, 2), c, 1e-13);
      const double e = std::max(std::abs(a - k.a), std::abs(c - k.c));
      if (previous > 0.0) {
        EXPECT_NEAR(previous / e, 2.0, 0.2) << k.q << " " << t.newton << " n " << n;
      }
      previous = e;
    }
    EXPECT_NEAR(previous, t.at64, 0.03 * t.at64) << k.q << " " << t.newton;
  }
}

// Attempts of 2, 3, ... increments until two in a row agree to TOLDIF
// (1e-3): each reproduces a fresh run of its increments bit for bit, and
// the DIFMAX lines are the changes of the hand reduction from one count to
// the next (the first against the undeformed column).  One solve per
// increment ends after the fourth attempt (0.140, 1.08e-3, 1.3e-4); Newton
// increments after the fifth (0.147, 3.6e-3, 1.4e-3, 7.1e-4).
TEST(NlFixture, EveryAttemptRepeatsARunOfItsIncrements) {
  for (bool newton : {false, true}) {
    const int last = newton ? 5 : 4;
    Quad fresh;
    fresh.read(column_options(last, last, newton), column(-0.2));
    fresh.steps(2);
    Quad q;
    q.read(column_options(2, 40, newton), column(-0.2));
    q.d.IERPTN = 1;
    q.d.TOLDIF = 1e-3;
    q.steps(2);
    std::vector<std::string> counts;
    std::vector<double> dif[2];
    for (const auto& l : q.lines("fort.116")) {
      if (l.find("ACUMURATE ITERATION STEP=") != std::string::npos) counts.push_back(l.substr(26));
      for (int c = 0; c < 2; ++c)
        if (l.find(c == 0 ? "DIFMAX1=" : "DIFMAX2=") != std::string::npos)
          dif[c].push_back(std::stod(l.substr(l.find('=') + 1)));
    }
    // Step 1 (no load) ends after its first attempt; step 2 after attempt
    // `last`, having run 2 + 3 + ... + last increments.
    ASSERT_EQ(counts.size(), static_cast<std::size_t>(last)) << newton;
    char total[16];
    std::snprintf(total, sizeof total, "%12d", last * (last + 1) / 2 - 1);
    EXPECT_EQ(counts.back(), total) << newton;
    ASSERT_EQ(dif[0].size(), counts.size());
    Stretches before{1.0, 1.0};
    for (int n = 2; n <= last; ++n) {
      const Stretches r = reduced_column(-0.2, n, newton);
      EXPECT_NEAR(dif[0][n - 1], std::abs(r.a - before.a), 1e-10) << newton << " " << n;
      EXPECT_NEAR(dif[1][n - 1], std::abs(r.c - before.c), 1e-10) << newton << " " << n;
      EXPECT_EQ(std::max(dif[0][n - 1], dif[1][n - 1]) < 1e-3, n == last) << newton << " " << n;
      before = r;
    }
    for (int n = 1; n <= 4; ++n)
      for (int c = 1; c <= 2; ++c) EXPECT_EQ(q.XYZ()(n, c), fresh.XYZ()(n, c)) << newton;
  }
}

// Budget of the column: with the stress of the final configuration the
// supports (node 1 in x and z, node 2 in z) carry the nominal load q on the
// top side (reference length 1), no horizontal force, and the free rows
// balance.  What is left is the error of the last increment's
// linearisation: second order in the increment with one solve per
// increment (1.2e-5 at 64 increments, 16 times less than at 16); first
// order with Newton-iterated increments, whose tangent keeps the geometric
// term of a motion already in the geometry (2.3e-4 at 64, 4 times less).
TEST(NlFixture, ReactionsOfTheColumnBalanceTheTraction) {
  for (const Column& k : kColumns)
    for (bool newton : {false, true}) {
      const double tol = newton ? 2.5e-4 : 1.5e-5;  // at 64 increments
      double closure[2];
      for (int i = 0; i < 2; ++i) {
        const int n = i == 0 ? 16 : 64;
        Quad q;
        q.read(column_options(n, n, newton), column(k.q));
        q.steps(1);
        const RArr2 start = q.m.finite_strain.XYZO;
        q.step(2);
        q.final_stress(start);  // RLD = -(internal force): no weight, no pressure
        const auto force = [&](int node, int c) { return -q.m.finite_strain.RLD(q.row(node, c)); };
        const double support_z = force(1, 2) + force(2, 2);  // reactions (upward for q < 0)
        closure[i] = support_z + k.q;
        EXPECT_NEAR(force(3, 2), k.q / 2 - closure[i] / 2, 1e-14) << k.q << " " << newton;
        EXPECT_NEAR(force(4, 2), k.q / 2 - closure[i] / 2, 1e-14) << k.q << " " << newton;
        EXPECT_LE(std::abs(force(1, 1)), 0.5 * std::abs(closure[i]) + 1e-15)
            << k.q << " " << newton;
        EXPECT_NEAR(force(1, 1) + force(2, 1) + force(3, 1) + force(4, 1), 0.0, 1e-15);
      }
      EXPECT_LT(std::abs(closure[1]), tol) << k.q << " " << newton;
      EXPECT_NEAR(closure[0] / closure[1], newton ? 4.0 : 16.0, newton ? 0.3 : 1.5)
          << k.q << " " << newton;
    }
}

TEST(NlFixture, ConstantTractionSettles) {
  // Step 1 under the traction with one increment: pass 1 builds the stress,
  // pass 2 finds it balanced.
  Quad q;
  q.read(options(1, 1), column(-0.2).replace(column(-0.2).find("0 0 1 0 2"), 9, "0 -0.2 1 -0.2 2"));
  q.steps(1);
  for (int n = 1; n <= 4; ++n)
    for (int c = 1; c <= 2; ++c) EXPECT_NEAR(q.XYZ()(n, c), c == 1 ? (n % 2 == 0) : n > 2, 1e-15);
  for (int p = 1; p <= 4; ++p) EXPECT_NEAR(q.m.finite_strain.TOXEL(2, 2, p, 1), -0.2, 1e-15);
  // A load change with four increments: the step after the change takes
  // the last increment's stress; from the second step on nothing moves.
  Quad r;
  r.read(options(4, 4), column(-0.2));
  double z = 1.0;
  for (int k = 1; k <= 6; ++k) {
    r.step(k);
    if (k >= 4) {
      EXPECT_LT(std::abs(r.XYZ()(3, 2) - z), 1e-8) << k;
    }
    z = r.XYZ()(3, 2);
  }
}

TEST(NlFixture, FirstStepCountsAPrescribedMotionOnce) {
  // A stretch of 1.2 prescribed from t = 0: the first pass of step 1 moves
  // nothing and prescribes nothing, the second moves the nodes.
  const M2 F{{{1.2, 0.0}, {0.0, 1.0}}};
  std::string motion = prescribed(F);
  for (std::size_t at = motion.find("0 0 1 0 2 "); at != std::string::npos;
       at = motion.find("0 0 1 0 2 ", at + 1)) {
    const std::size_t end = motion.find('\n', at);
    const std::string u = motion.substr(at + 10, end - at - 10);
    motion.replace(at, end - at, "0 " + u + " 1 " + u + " 2 " + u);
  }
  Quad q;
  q.read(options(1, 1), motion);
  q.steps(1);
  EXPECT_NEAR(q.XYZ()(4, 1), 1.2, 1e-14);
  const RArr2 start = q.m.finite_strain.XYZP;
  q.final_stress(start);
  EXPECT_NEAR(q.m.finite_strain.TOXELT(1, 1, 1, 1), 0.469, 5e-4);
}

// Within an increment the stress stays and only the geometry iterates: the
// Newton changes shrink linearly, not quadratically.
TEST(NlFixture, NewtonIterationOfAnIncrementConvergesLinearly) {
  Quad q;
  q.read("1 1 1 500 1 0\n1.0 1e-13 0 100\n", column(-0.2));
  std::vector<double> z;  // node 3 z of the displacement before each assembly
  const NonlinearAssembly model = model_assembly();
  q.d.assemble = [&](Model& m, const AssemblyCall& a) {
    if (a.KSTEP == 2) z.push_back(m.state.mech.DSPLMT(3, 2));
    model(m, a);
  };
  q.steps(2);
  z.push_back(q.m.state.mech.DSPLMT(3, 2));
  ASSERT_GT(z.size(), 12u);
  for (std::size_t k = 7; k + 1 < z.size() && std::abs(z[k] - z[k - 1]) > 1e-11; ++k)
    EXPECT_NEAR(std::abs(z[k + 1] - z[k]) / std::abs(z[k] - z[k - 1]), 0.41, 0.01) << k;
  EXPECT_EQ(count_of(q.console(), "CAN NOT BE REACHED"), 0);
}

// The files of a short run of the traction column (two increments per
// step, three steps, an interval zone every second step), as reviewed.
TEST(NlFixture, FilesOfAShortRunAsReviewed) {
  Quad q;
  q.read(options(2, 2), column(-0.2));
  int KPLOTG = 0;
  for (int k = 1; k <= 3; ++k) {
    ++KPLOTG;
    GMECH(q.m, q.d, k, 3, KPLOTG, 2, 0, 1.0 * k, 0.5, q.XYZ());
  }
  const std::filesystem::path golden =
      std::filesystem::path(QWM_SOURCE_DIR) / "tests/mechanics/nonlinear/golden";
  const std::string names[] = {"fort.116", "fort.117", "Solution.dat", "DEFORM.dat"};
  for (const std::string& name : names)
    EXPECT_EQ(testing::read_file(q.t / name), testing::read_file(golden / name)) << name;
  EXPECT_EQ(q.out.str(), testing::read_file(golden / "console.txt"));
}

// Patch test: four quadrilaterals (or three and two triangles) with the
// interior node off its place; the boundary nodes follow F.
TEST(NlFixture, PatchOfElementsFollowsAUniformDeformation) {
  const M2 F{{{1.2, 0.1}, {-0.05, 0.9}}};
  for (bool split : {false, true})
    for (int code : {11, 12})
      for (int newton : {0, 1}) {
        Quad q;
        // Two slots per neighbour, nine neighbours at the interior node.
        q.m.maxima.MXBW = q.m.maxima.MXJBD = 18;
        q.m.state.mesh.LRN.allocate(18, q.m.maxima.MAXNP);
        std::vector<std::array<int, 4>> el{{1, 2, 5, 4}, {2, 3, 6, 5}, {4, 5, 8, 7}, {5, 6, 9, 8}};
        if (split) {
          el[0] = {1, 2, 5, 0};
          el.push_back({1, 5, 4, 0});
        }
        q.mesh({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1.13, 0.92}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}, el);
        q.m.setup_values.IHALFB = 4;
        q.m.addon.mech.IQUARG = code;
        // Boundary nodes prescribed: zero at t = 1, (F - I) X at t = 2.
        std::string c;
        const int nodes[8] = {1, 2, 3, 4, 6, 7, 8, 9};
        for (int comp = 0; comp < 2; ++comp) {
          c += comp == 0 ? "XD\n8 8 3\n" : "ZD\n8 8 3\n";
          for (int n : nodes) {
            const double X = q.XYZ()(n, 1), Z = q.XYZ()(n, 2);
            const double u = F[comp][0] * X + F[comp][1] * Z - (comp == 0 ? X : Z);
            c += "0 0 1 0 2 " + num(u) + "\n";
          }
          c += "1 2 3 4 6 7 8 9\n1 7 1 1 1\n0 0 0 0 0\n";
        }
        c += "XC\n0 0 0 0\nZC\n0 0 0 0\nXN\n0 0 0 0\nZN\n0 0 0 0\n";
        q.read(newton ? "4 4 1 500 1 0\n1.0 1e-13 0 50\n" : "4 4 0 500 1 0\n", c);
        q.steps(1);
        const RArr2 start = q.m.finite_strain.XYZO;
        q.step(2);
        EXPECT_NEAR(q.XYZ()(5, 1), F[0][0] * 1.13 + F[0][1] * 0.92, 1e-13) << split << code;
        EXPECT_NEAR(q.XYZ()(5, 2), F[1][0] * 1.13 + F[1][1] * 0.92, 1e-13) << split << code;
        q.final_stress(start);
        const auto& T = q.m.finite_strain.TOXELT;
        for (int e = 1; e <= q.m.gen.NEL; ++e)
          for (int p = 1; p <= (q.m.geometry.IE(e, 4) == 0 ? 3 : 4); ++p)
            for (int a = 1; a <= 2; ++a)
              for (int b = 1; b <= 2; ++b)
                EXPECT_NEAR(T(a, b, p, e), T(a, b, 1, 1), 1e-14)
                    << split << " " << code << " " << newton << " e " << e << " p " << p;
      }
}

TEST(NlFixture, TheFourSolversAgreeOnTheColumn) {
  std::vector<double> first;
  for (int code = 1; code <= 4; ++code) {
    Quad q;
    q.read("8 8 0 500 " + std::to_string(code) + " 0\n", column(-0.2));
    q.steps(2);
    for (int n = 1; n <= 4; ++n)
      for (int c = 1; c <= 2; ++c) {
        if (code == 1)
          first.push_back(q.XYZ()(n, c));
        else
          EXPECT_NEAR(q.XYZ()(n, c), first[2 * (n - 1) + c - 1], 1e-7) << code;
      }
  }
}

}  // namespace
}  // namespace qwm
