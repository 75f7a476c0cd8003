// Stiffness and load assembly, the displacement solve's choices and failure
// paths, and every solver against a direct sparse factorisation.
#include <gtest/gtest.h>

#include <Eigen/Sparse>
#include <cmath>
#include <string>
#include <vector>

#include "core/stop.hpp"
#include "mechanics/assembly.hpp"
#include "mechanics/boundary_conditions.hpp"
#include "mechanics/system_layout.hpp"
#include "solve_fixture.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {
namespace {

using testing::SolveFixture;

// An n x n grid on [0, 1]^2 with moved interior nodes; cells of odd index
// split into two triangles.
void distorted_mixed(SolveFixture& f, int n, bool mixed = true) {
  std::vector<std::array<double, 2>> xz;
  for (int r = 0; r <= n; ++r)
    for (int i = 0; i <= n; ++i) {
      double x = double(i) / n, z = double(r) / n;
      if (i > 0 && i < n && r > 0 && r < n) {
        // Interior nodes move by at most a fifth of a cell in each direction while the boundary
        // stays on the unit square. Sine and cosine of the indices give an irregular mesh that is
        // the same on every run.
        x += 0.2 / n * std::sin(7.0 * i + 3.0 * r);
        z += 0.2 / n * std::cos(5.0 * i - 2.0 * r);
      }
      xz.push_back({x, z});
    }
  std::vector<std::array<int, 4>> el;
  for (int r = 0; r < n; ++r)
    for (int i = 1; i <= n; ++i) {
      // Nodes are numbered row by row from 1, and the corners run counter-clockwise. With n = 4
      // the first cell is 1, 2, 7, 6.
      const int a = r * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
      // Split cells share the diagonal a-c; a zero fourth node marks a triangle. With mixed false
      // every cell stays a quadrilateral.
      if (mixed && (i + r) % 2 == 1) {
        el.push_back({a, b, c, 0});
        el.push_back({a, c, d, 0});
      } else {
        el.push_back({a, b, c, d});
      }
    }
  f.mesh(xz, el);
}

// C holds rows in compressed form, NDOF by IBANDW, so a column index is a slot in the node's
// neighbour list and not a global unknown. F is the load of the same rows.
struct System {
  NodeMatrix C;
  RArr1 F;
  MechSizes z;
};

System assemble(SolveFixture& f) {
  System s;
  // The sizes come from the model's current options, and the arrays passed below are filled by
  // finish(), which must run first. Besides C and F, the call fills nodal arrays of the fixture
  // such as TERML_P.
  s.z = mech_sizes(f.m);
  s.C.allocate(s.z.NDOF, s.z.IBANDW);
  s.F.allocate(s.z.NDOF);
  auto& mech = f.m.state.mech;
  const auto& ms = f.m.state.mesh;
  GASEMBL_LINR(f.m, ms.LRN, ms.NT, s.z.IBANDW, mech.PROPG, f.m.state.flow.H, f.m.state.flow.RHO0N,
               f.m.state.flow.RHON, f.SATRNG, f.PROSTY_C, mech.EYN, mech.SWLN, f.m.state.heat.TR,
               f.m.state.heat.TRO, mech.EXPTMS, mech.RHOSN, mech.PSO, mech.PSN, f.PWP, f.SWLP,
               f.TERML_P, s.C, s.F);
  return s;
}

// K v for a nodal field v(node, component), rows in the order of IPNTGG.
std::vector<double> apply(const SolveFixture& f, const System& s,
                          const std::function<double(int, int)>& v) {
  const MechRows rows{f.m.gen.NNP, f.m.addon.mech.IPNTGG};
  std::vector<double> out(s.z.NDOF, 0.0);
  for (int I = 1; I <= f.m.gen.NNP; ++I) {
    // Row slots 1 to nI hold the x unknowns of the node's neighbours and the next nI their z
    // unknowns. With four neighbours, the z unknown of the third is slot 7.
    const int nI = f.m.state.mesh.NT(I);
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j)
        for (int k = 1; k <= nI; ++k)
          out[rows.row(I, i) - 1] +=
              s.C(rows.row(I, i), (j - 1) * nI + k) * v(f.m.state.mesh.LRN(k, I), j);
  }
  return out;
}

TEST(GASEMBL_LINR, RigidMotionsCostNothingAndUniformStressesLoadNothing) {
  for (int code : {11, 22}) {
    SolveFixture f;
    distorted_mixed(f, 4);
    f.material(1, 3.0e6, 0.3, 0.0, 0.0, 2.0e-5);
    f.options(code, 1);
    f.finish();
    // Uniform temperature rise and uniform swelling: a uniform stress sum.
    for (int n = 1; n <= f.m.gen.NNP; ++n) {
      f.m.state.heat.TR(n) = 30.0;
      f.m.state.heat.TRO(n) = 10.0;
    }
    const System s = assemble(f);
    double scale = 0.0;
    for (int r = 1; r <= s.z.NDOF; ++r) scale = std::max(scale, std::abs(s.C(r, 1)));
    for (double v : apply(f, s, [](int, int c) { return c == 1 ? 1.0 : 0.0; }))
      EXPECT_NEAR(v, 0.0, 1e-9 * scale);
    for (double v : apply(f, s, [](int, int c) { return c == 2 ? 1.0 : 0.0; }))
      EXPECT_NEAR(v, 0.0, 1e-9 * scale);
    const auto& XZ = f.m.geometry.XZ;
    // The field (-z, x) is an infinitesimal rotation: its strain is zero, so it must cost no
    // force, just like the two translations above.
    for (double v : apply(f, s, [&](int n, int c) { return c == 1 ? -XZ(n, 2) : XZ(n, 1); }))
      EXPECT_NEAR(v, 0.0, 1e-9 * scale);
    // The loop runs over all rows, boundary nodes included. The tolerance is relative to the
    // thermal stress E * alpha * dT = 3.0e6 * 2.0e-5 * 20 = 1200.
    for (int r = 1; r <= s.z.NDOF; ++r) EXPECT_NEAR(s.F(r), 0.0, 1e-9 * 2.0e-5 * 20.0 * 3.0e6);
    EXPECT_NEAR(f.TERML_P(1), 2.0e-5 * 20.0 * 3.0e6, 1e-6);
  }
}

TEST(GASEMBL_LINR, GravityLoadSumsToTheWeight) {
  for (int code : {11, 12, 21, 22})
    for (int G : {1, -1, 2}) {
      SolveFixture f;
      f.mesh({{0, 0}, {2, 0.2}, {2.5, 1.5}, {0.3, 1.0}}, {{1, 2, 3, 4}});
      f.material(1, 1.0e6, 0.25, 0.25, 2000.0);
      f.options(code, 1, G, 10.0);
      f.finish();
      const System s = assemble(f);
      // Shoelace formula; the terms with node 1 vanish because it lies at the origin. Here 0.5 *
      // (2.5 + 2.05) = 2.275.
      const double area = 0.5 * std::abs((2 * 1.5 - 2.5 * 0.2) + (2.5 * 1.0 - 0.3 * 1.5));
      double fz = 0.0, fx = 0.0;
      for (int n = 1; n <= 4; ++n) {
        // Under IPNTGG 1 the four x rows come first, so 4 + n is the z row of node n.
        fz += s.F(4 + n);
        fx += s.F(n);
      }
      // The solid fraction 1 - 0.25 times 2000 * 10 gives 15000 per unit area. IGRAV acts as a
      // signed factor: -1 turns the load upward and 2 doubles it.
      EXPECT_NEAR(fz, -G * 0.75 * 2000.0 * 10.0 * area, 1e-9 * 15000 * area) << code;
      EXPECT_EQ(fx, 0.0);
    }
}

TEST(GASEMBL_LINR, RowOrdersShareTheirSlotsAndAnInvalidOrderAssemblesNothing) {
  SolveFixture f;
  distorted_mixed(f, 3);
  f.material(1, 1.0e6, 0.2, 0.3, 2500.0, 1e-5);
  f.options(22, 1, 1);
  f.finish();
  // A temperature that varies with x gives a thermal load, so the comparison of F covers more than
  // gravity.
  for (int n = 1; n <= f.m.gen.NNP; ++n) f.m.state.heat.TR(n) = f.m.geometry.XZ(n, 1);
  const System a = assemble(f);
  f.m.addon.mech.IPNTGG = 4;
  const System b = assemble(f);
  const int NNP = f.m.gen.NNP;
  for (int I = 1; I <= NNP; ++I)
    for (int c = 1; c <= 2; ++c) {
      // Order 1 lists all x rows and then all z rows, order 4 alternates them per node. With 16
      // nodes, the z row of node 5 is 21 in one and 10 in the other. Only rows move; slots within
      // a row stay, hence the exact equality.
      const int ra = (c - 1) * NNP + I, rb = 2 * (I - 1) + c;
      EXPECT_EQ(a.F(ra), b.F(rb));
      for (int q = 1; q <= a.z.IBANDW; ++q) EXPECT_EQ(a.C(ra, q), b.C(rb, q));
    }
  f.m.addon.mech.IPNTGG = 5;
  const System c = assemble(f);
  for (int r = 1; r <= c.z.NDOF; ++r) {
    EXPECT_EQ(c.F(r), 0.0);
    for (int q = 1; q <= c.z.IBANDW; ++q) EXPECT_EQ(c.C(r, q), 0.0);
  }
  EXPECT_NE(f.TERML_P(2), 0.0);  // the nodal stresses are still formed
}

TEST(GASEMBL_LINR, ANodeMissingFromANeighbourListStops) {
  SolveFixture f;
  f.strip(2);
  f.material(1, 1.0e6, 0.2);
  f.finish();
  // Node 6 forgets node 2.
  auto& LRN = f.m.state.mesh.LRN;
  // The entry is overwritten rather than removed, so NT(6) stays valid and the search for node 2
  // runs through the whole list without a match.
  for (int k = 1; k <= f.m.state.mesh.NT(6); ++k)
    if (LRN(k, 6) == 2) LRN(k, 6) = 1;
  EXPECT_THROW(assemble(f), Stop);
  const std::string con = f.out.str();
  EXPECT_NE(con.find("IN ONE OF THE ELEMENT OF CMATRIX,"), std::string::npos) << con;
  EXPECT_NE(con.find("IS NOT CONNECTED TO"), std::string::npos);
  EXPECT_NE(f.printout().find(
                "1     *** WARNING: NONE OF THE LOWER-LEFT NODE IN EQUATION       6"
                "     ***  IS CORRESPONDING TO        2-TH ELEMENT-S 1-TH NODE; STOP  ****"),
            std::string::npos)
      << f.printout();
}

TEST(DISPLACEMENT_LINR, InvalidSolverZeroesTheDisplacementsAndStops) {
  for (int ipntgg : {0, 5}) {
    SolveFixture f;
    f.strip(1);
    f.material(1, 1.0e6, 0.2);
    f.options(22, ipntgg);
    f.finish();
    // A nonzero start value makes the later zero prove that the displacement was reset before the
    // stop.
    f.m.state.mech.DSPLMT(1, 1) = 7.0;
    try {
      f.run();
      ADD_FAILURE();
    } catch (const Stop& e) {
      EXPECT_FALSE(e.for_console());
    }
    EXPECT_NE(f.out.str().find("ERROR! IPNTGG= "), std::string::npos);
    EXPECT_NE(f.out.str().find(" IS INVALID!"), std::string::npos);
    EXPECT_EQ(f.m.state.mech.DSPLMT(1, 1), 0.0);
  }
}

TEST(DISPLACEMENT_LINR, AFreeBodyStopsNamingNodeAndComponent) {
  for (int ipntgg : {1}) {
    SolveFixture f;
    f.strip(2);
    // Gravity loads the strip but nothing is prescribed, so rigid motions remain free and the
    // stiffness matrix is singular.
    f.material(1, 1.0e6, 0.2, 0.2, 2000.0);
    f.options(22, ipntgg, 1);
    f.finish();
    try {
      f.run();
      ADD_FAILURE() << ipntgg;
    } catch (const Stop& e) {
      EXPECT_NE(e.message().find("COMPONENT"), std::string::npos) << e.message();
      EXPECT_NE(e.message().find("NODE"), std::string::npos) << e.message();
    }
  }
}

TEST(DISPLACEMENT_LINR, ColumnIndexTableIsListedOnceInTheFirstSolve) {
  // 6 x 9 nodes: 108 unknowns, interior rows with 9 neighbours (IBANDW 18);
  // headers before rows 1, 51, 101.
  SolveFixture f;
  f.grid(5, 8);
  f.material(1, 1.0e6, 0.2);
  for (int n = 1; n <= 6; ++n) {
    f.prescribe(n, 1, 0.0);
    f.prescribe(n, 2, 0.0);
  }
  f.finish();
  f.run();
  // The second run must add nothing to the listing; printing the table again would give six
  // headers instead of three.
  f.run();
  const auto lines = f.printout_lines();
  int headers = 0, first = -1;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == "     ** CONNECTING VARIABLES TO EACH OF ALL VARIABLES **") {
      ++headers;
      if (first < 0) first = static_cast<int>(i);
    }
  EXPECT_EQ(headers, 3);
  ASSERT_GE(first, 3);
  // 108 rows times 18 slots make 1944 entries.
  EXPECT_EQ(lines[first - 2], "      IBANDW = 18  NMAX =    1944");
  EXPECT_EQ(lines[first + 1].substr(0, 26), "        NP       1       2");
  // Row 1: node 1's x row lists the x, then the z unknowns of its
  // neighbours (node 1 itself first), then zeros.
  EXPECT_EQ(lines[first + 4].substr(0, 2 + 8 * 6),
            "         1       1       2       8       7      55");
  EXPECT_EQ(lines[first + 4].size(), 2u + 8 * 19);
}

TEST(DISPLACEMENT_LINR, LongRowsRunOverSecondLines) {
  // A fan of 12 triangles: the centre has 13 neighbours (IBANDW 26), so its
  // rows take 19 numbers, then 8.
  SolveFixture f;
  std::vector<std::array<double, 2>> xz = {{0, 0}};
  std::vector<std::array<int, 4>> el;
  for (int k = 0; k < 12; ++k) {
    xz.push_back({std::cos(k * M_PI / 6), std::sin(k * M_PI / 6)});
    // Node 1 is the centre and 2 to 13 form the rim; the modulo closes the fan, so the last
    // triangle is 1, 13, 2.
    el.push_back({1, 2 + k, 2 + (k + 1) % 12, 0});
  }
  f.mesh(xz, el);
  f.material(1, 1.0e6, 0.2);
  // Fixing the whole rim leaves only the two unknowns of the centre free, so the solve is trivial
  // and the listing is what is tested.
  for (int n = 2; n <= 13; ++n) {
    f.prescribe(n, 1, 0.0);
    f.prescribe(n, 2, 0.0);
  }
  f.finish();
  const MechSizes z = mech_sizes(f.m);
  f.run();
  const auto lines = f.printout_lines();
  std::size_t i = 0;
  while (i < lines.size() && lines[i].find("IBANDW =") == std::string::npos) ++i;
  ASSERT_LT(i, lines.size());
  // Row 1 is printed six lines below the IBANDW line, the same offset as in the test above; it
  // belongs to the centre node.
  const int first_row = static_cast<int>(i) + 6;
  ASSERT_EQ(z.IBANDW, 26);
  EXPECT_EQ(lines[first_row].size(), 2u + 8 * 19);
  EXPECT_EQ(lines[first_row + 1].size(), 2u + 8 * 8);
}

// The constrained system of a 32 x 32 distorted mixed mesh solved by every
// solver against Eigen's SparseLU of the same system.
TEST(DISPLACEMENT_LINR, EverySolverMatchesASparseFactorisation) {
  const int n = 32;
  for (int ipntgg : {1, 2, 3, 4}) {
    SolveFixture f;
    distorted_mixed(f, n);
    f.material(1, 2.0e7, 0.3, 0.25, 2300.0, 1.0e-5);
    f.options(22, ipntgg, 1, 9.81, 20000);
    // The bottom row is held in both directions. The top row is only given an x displacement,
    // growing linearly from 0 to 1e-4, and stays free in z.
    for (int i = 1; i <= n + 1; ++i) {
      f.prescribe(i, 1, 0.0);
      f.prescribe(i, 2, 0.0);
      f.prescribe(n * (n + 1) + i, 1, 1e-4 * (i - 1) / n);
    }
    f.finish();
    for (int q = 1; q <= f.m.gen.NNP; ++q) f.m.state.heat.TR(q) = 5.0 * f.m.geometry.XZ(q, 2);
    // The same system, in component blocks, for Eigen.
    f.m.addon.mech.IPNTGG = 1;
    System s = assemble(f);
    RArr2 HDBG(f.m.maxima.MXDPRG, 2), QNBG(f.m.maxima.MXNPRG, 2);
    for (int c = 1; c <= 2; ++c)
      for (int k = 1; k <= f.m.addon.mech.NDPRG[c - 1]; ++k)
        HDBG(k, c) = f.m.state.mech.HDBGG(1, k, c);
    auto& mech = f.m.state.mech;
    // Puts the prescribed displacements into C and F, so the reference factorises the constrained
    // system and not the singular free one.
    GBC_LINR(f.m, f.m.state.mesh.LRN, f.m.state.mesh.NT, s.z.IBANDW, mech.NPNBG, mech.INTYPG, QNBG,
             mech.ISNG, mech.DCSLNG, mech.NPDBG, mech.IDTYPG, HDBG, s.C, s.F);
    const int NNP = f.m.gen.NNP;
    std::vector<Eigen::Triplet<double>> t;
    Eigen::VectorXd b(s.z.NDOF);
    for (int I = 1; I <= NNP; ++I) {
      const int nI = f.m.state.mesh.NT(I);
      for (int i = 1; i <= 2; ++i) {
        const int r = (i - 1) * NNP + I;
        b(r - 1) = s.F(r);
        for (int j = 1; j <= 2; ++j)
          for (int k = 1; k <= nI; ++k) {
            const double v = s.C(r, (j - 1) * nI + k);
            // LRN turns the slot back into a global column. Zero entries, unused slots among them,
            // are dropped to keep the matrix sparse.
            if (v != 0.0) t.emplace_back(r - 1, (j - 1) * NNP + f.m.state.mesh.LRN(k, I) - 1, v);
          }
      }
    }
    Eigen::SparseMatrix<double> K(s.z.NDOF, s.z.NDOF);
    K.setFromTriplets(t.begin(), t.end());
    Eigen::SparseLU<Eigen::SparseMatrix<double>> lu(K);
    ASSERT_EQ(lu.info(), Eigen::Success);
    const Eigen::VectorXd u = lu.solve(b);

    f.m.addon.mech.IPNTGG = ipntgg;
    f.run();
    const double umax = u.cwiseAbs().maxCoeff();
    // Solver 1 has to match almost to rounding, 3 to 1e-9, and 2 and 4 to 1e-6, each relative to
    // the largest displacement.
    const double tol = ipntgg == 1 ? 1e-12 : ipntgg == 3 ? 1e-9 : 1e-6;
    double worst = 0.0;
    for (int I = 1; I <= NNP; ++I)
      for (int c = 1; c <= 2; ++c)
        worst = std::max(worst, std::abs(f.u(I, c) - u((c - 1) * NNP + I - 1)));
    EXPECT_LE(worst, tol * umax) << "solver " << ipntgg;
  }
}

}  // namespace
}  // namespace qwm
