// The element assemblies into the node-neighbour set: element matrices of a
// rectangle and its triangles, the sharing of rows between elements, element
// sources and wells, reaction terms, and the neighbour-list stop.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "assembly_fixture.hpp"
#include "quadrature/advection_q4.hpp"
#include "quadrature/transport_q3.hpp"
#include "quadrature/transport_q4.hpp"
#include "setup/model.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

using test::AssemblyMesh;

double sum_all(const AssemblyMesh& g, const RArr2& X) {
  double s = 0.0;
  for (int I = 1; I <= g.NNP; ++I)
    for (int k = 1; k <= g.NJBD; ++k) s += X(k, I);
  return s;
}

TEST(ASEMBL, OneRectangleGivesTheMassAndDispersionMatricesOfTheElement) {
  // a x b rectangle: consistent mass theta ab/36 [4 2 1 2; ...], nodal rule
  // theta ab/4 on the diagonal.
  const double a = 2.0, b = 0.5, th = 0.3;
  for (int iquad : {22, 11}) {
    AssemblyMesh g(1, 1, a, b);
    g.s.quad.IQUAD = iquad;
    g.asembl();
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) {
        const int d = std::abs(i - j);
        const double consistent = th * a * b / 36.0 * (d == 0 ? 4.0 : (d == 2 ? 1.0 : 2.0));
        const double want = iquad == 22 ? consistent : (i == j ? th * a * b / 4.0 : 0.0);
        const int I = g.IE(1, i), J = g.IE(1, j);  // local nodes i, j
        EXPECT_NEAR(g.MMTRX(g.slot(I, J), I), want, 1e-15) << iquad << " " << i << j;
        // DTI = 1: the mass over the increment equals the mass.
        EXPECT_NEAR(g.MMTRXT(g.slot(I, J), I), want, 1e-15);
      }
  }
}

TEST(ASEMBL, MassSumsToTheWaterVolumeAndOperatorRowsAndColumnsBalance) {
  // For quadrilaterals and triangles, Gauss and nodal rules, lumped or not,
  // plane and axisymmetric: sum MMTRX = theta * measure (axisymmetric:
  // theta b (x2^2 - x1^2) / 2 per unit angle); dispersion rows sum to 0; the
  // conservative advection matrix's columns sum to 0; lumping leaves only
  // dispersion and advection off the diagonal.
  const double th = 0.3, x0 = 1.0, a = 0.5, b = 0.25;
  const int nx = 3, nz = 2;
  for (bool tri : {false, true})
    for (int iquad : {22, 11})
      for (int ilump : {0, 1})
        for (double cyl : {0.0, 1.0}) {
          SCOPED_TRACE(::testing::Message() << "tri " << tri << " IQUAD " << iquad << " ILUMP "
                                            << ilump << " CYLIND " << cyl);
          AssemblyMesh g(nx, nz, a, b, tri, x0);
          g.s.quad.IQUAD = iquad;
          g.s.quad.ILUMP = ilump;
          g.s.quad.CYLIND = cyl;
          g.s.quad.LGRN = -1;
          g.dispersion(0.7, 0.2, 0.1);
          g.velocity(0.3, -0.2);
          g.asembl();
          const double x1 = x0, x2 = x0 + nx * a, H = nz * b;
          const double measure = cyl == 0.0 ? (x2 - x1) * H : H * (x2 * x2 - x1 * x1) / 2.0;
          EXPECT_NEAR(sum_all(g, g.MMTRX), th * measure, 1e-13);
          for (int I = 1; I <= g.NNP; ++I) {
            double row = 0.0;
            for (int k = 1; k <= g.NJBD; ++k) row += g.SMTRX(k, I);
            EXPECT_NEAR(row, 0.0, 1e-13) << I;
          }
          for (int J = 1; J <= g.NNP; ++J) {
            double col = 0.0;
            for (int I = 1; I <= g.NNP; ++I)
              if (const int k = g.slot(I, J)) col += g.VMTRX(k, I);
            EXPECT_NEAR(col, 0.0, 1e-13) << J;
          }
          if (ilump != 0)
            for (int I = 1; I <= g.NNP; ++I)
              for (int k = 2; k <= g.NJBD; ++k) {
                EXPECT_EQ(g.MMTRX(k, I), 0.0);
                EXPECT_EQ(g.MMTRXT(k, I), 0.0);
                EXPECT_EQ(g.DMTRX(k, I), 0.0);
              }
        }
}

TEST(ASEMBL, RowsAddTheShareOfEveryElementAtTheirNodes) {
  // Nodal rule, theta 1, unit squares (or their halves): each element adds
  // its measure / (nodes) on the diagonal only, so the diagonal counts the
  // elements of the node.
  for (bool tri : {false, true}) {
    AssemblyMesh g(3, 2, 1.0, 1.0, tri);
    g.s.quad.IQUAD = 11;
    g.moisture(1.0);
    g.asembl();
    const double share = tri ? 0.5 / 3.0 : 0.25;
    std::vector<int> count(g.NNP + 1, 0);
    for (int M = 1; M <= g.NEL; ++M)
      for (int p = 1; p <= (tri ? 3 : 4); ++p) ++count[g.IE(M, p)];
    for (int I = 1; I <= g.NNP; ++I) {
      EXPECT_NEAR(g.MMTRX(1, I), share * count[I], 1e-15) << I;
      for (int k = 2; k <= g.NJBD; ++k) EXPECT_EQ(g.MMTRX(k, I), 0.0);
    }
  }
}

TEST(ASEMBL, FullUpstreamWeightingUsesTheNinePointAdvectionInTheAdvectiveFormsOnly) {
  // One quadrilateral with side factors 0.3, -0.2, 0.5, 0.1 and IWET = 1:
  // VMTRX is Q4VH's matrix for LGRN 0 and 1 (with the radius when
  // axisymmetric) and Q4's own conservative matrix for LGRN -1.
  for (int lgrn : {0, 1, -1})
    for (double cyl : {0.0, 1.0}) {
      AssemblyMesh g(1, 1, 0.8, 0.5, false, 1.0);
      g.s.quad.IWET = 1;
      g.s.quad.LGRN = lgrn;
      g.s.quad.CYLIND = cyl;
      g.velocity(0.4, -0.3);
      const double f[4] = {0.3, -0.2, 0.5, 0.1};
      for (int k = 1; k <= 4; ++k) g.WETAB(k, 1) = f[k - 1];
      g.asembl();
      SideWeights wsd;
      for (int k = 1; k <= 4; ++k) wsd(k) = f[k - 1];
      Vec4 XQ, ZQ, VX, VZ;
      for (int p = 1; p <= 4; ++p) {
        XQ(p) = g.XZ(g.IE(1, p), 1);
        ZQ(p) = g.XZ(g.IE(1, p), 2);
        VX(p) = 0.4;
        VZ(p) = -0.3;
      }
      Mat4 QV;
      if (lgrn >= 0) {
        Q4VH(g.s.quad, wsd, XQ, ZQ, VX, VZ, QV);
      } else {
        TransportElementInput in;
        in.XQ = XQ;
        in.ZQ = ZQ;
        in.VXQ = VX;
        in.VZQ = VZ;
        in.PORNE = in.ARCHIE = 1.0;
        for (int p = 1; p <= 4; ++p) in.THG(p) = in.EFPORG(p) = in.RHOG(p) = 1.0;
        ElementVariables var(1);
        TransportMatrices q;
        Q4(g.s.quad, wsd, in, 0, 0, var, q);
        QV = q.QV;
      }
      for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
          const int I = g.IE(1, i), J = g.IE(1, j);
          EXPECT_NEAR(g.VMTRX(g.slot(I, J), I), QV(i, j), 1e-15) << lgrn << " " << cyl;
        }
    }
}

TEST(ASEMBL, WellsAndElementSourcesFollowTheirRuleByForm) {
  // One well at node 1 (water values 3 and 5, density ratio 2/4) and two
  // sources naming element 1: the load and the diagonal sink against a run
  // without them.
  struct Case {
    int LGRN;
    double Q, cyl;
    int profile;
    double load, sink;  // per unit of WCOLD, of the diagonal
  };
  const double d = 6.283185307;
  const Case cases[] = {
      {-1, 2.0, 0.0, 1, 2.0, 0.0},        {-1, -2.0, 0.0, 1, 0.0, 1.0},
      {-1, 1e-100, 0.0, 1, 0.0, 0.0},     {0, 2.0, 0.0, 1, 2.0, 1.0},
      {0, -2.0, 0.0, 1, 0.0, 0.0},        {0, 1e-100, 0.0, 1, 0.0, 0.0},
      {1, 2.0, 0.0, 1, 2.0, 1.0},         {1, -2.0, 0.0, 1, 0.0, 0.0},
      {0, 2.0, 1.0, 1, 2.0 / d, 1.0 / d}, {-1, -2.0, 1.0, 1, 0.0, 1.0 / d},
      {0, 2.0, 0.0, 0, 0.0, 0.0},  // profile 0: no well
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "LGRN " << c.LGRN << " Q " << c.Q << " CYLIND " << c.cyl
                                      << " profile " << c.profile);
    auto make = [&](bool with) {
      AssemblyMesh g(2, 1, 1.0, 1.0, false, 1.0);
      g.s.quad.LGRN = c.LGRN;
      g.s.quad.CYLIND = c.cyl;
      g.WSS(1, 2) = c.Q;
      g.IWTYP(1, 2) = c.profile;
      g.NPW(1) = 1;
      g.WCOLD(1, 1) = 3.0;
      g.WCOLD(1, 2) = 5.0;
      g.RHSTRN(1) = 2.0;
      g.RHSTRW(1) = 4.0;
      g.s.NWNPC = with ? 1 : 0;
      g.asembl();
      return g;
    };
    const AssemblyMesh base = make(false), g = make(true);
    EXPECT_NEAR(g.RLD(1, 1) - base.RLD(1, 1), 3.0 * c.load, 1e-15);
    EXPECT_NEAR(g.RLD(1, 2) - base.RLD(1, 2), 5.0 * c.load, 1e-15);
    EXPECT_NEAR(g.SMTRX(1, 1) - base.SMTRX(1, 1), c.sink, 1e-15);
    for (int I = 2; I <= g.NNP; ++I) EXPECT_EQ(g.RLD(I, 1), base.RLD(I, 1));
  }

  // Element sources: the first that names the element acts; its load is
  // q SQ over the element (not divided in axisymmetric runs); profile 0 is
  // no source.
  for (double cyl : {0.0, 1.0})
    for (int profile : {1, 0}) {
      AssemblyMesh g(2, 1, 1.0, 1.0, false, 1.0);
      g.s.quad.CYLIND = cyl;
      g.s.NSELC = 2;
      g.LES(1) = g.LES(2) = 1;
      g.ISTYP(1, 2) = profile;
      g.ISTYP(2, 2) = 2;
      g.SOS(1, 2) = 2.0;
      g.SOS(2, 2) = 5.0;
      g.SCOLD(1, 1) = 1.0;
      g.SCOLD(2, 1) = 7.0;
      g.asembl();
      double load = 0.0;
      for (int I = 1; I <= g.NNP; ++I) load += g.RLD(I, 1);
      const double measure = cyl == 0.0 ? 1.0 : (4.0 - 1.0) / 2.0;
      EXPECT_NEAR(load, profile == 1 ? 2.0 * measure : 0.0, 1e-14) << cyl << " " << profile;
    }
}

TEST(ASEMBL, KineticVariablesCarryTheirReactionTermsByCouplingForm) {
  // Variable 1 a component, variable 2 a kinetic variable with ALHS 2,
  // RHS 3 and previous rate 5 everywhere.
  struct Case {
    int IALT, IAPC;
    double left, right;  // RMTRX(2) = left * MMTRX; sum RLD(2) = theta right area
  };
  for (const Case c : {Case{0, 0, 2.0, 3.0}, Case{1, 0, 0.0, 0.0}, Case{1, 1, 0.0, 5.0}}) {
    AssemblyMesh g(2, 2, 0.5, 0.5, true);
    g.s.NOCM = 1;
    g.s.NOKIV = 1;
    g.s.IALT = c.IALT;
    g.s.IAPC = c.IAPC;
    for (int I = 1; I <= g.NNP; ++I) {
      g.ALHS(I, 1) = 2.0;
      g.RHS(I, 1) = 3.0;
      g.TRKIVP(I, 1) = 5.0;
    }
    g.asembl();
    double load1 = 0.0, load2 = 0.0;
    for (int I = 1; I <= g.NNP; ++I) {
      load1 += g.RLD(I, 1);
      load2 += g.RLD(I, 2);
      for (int k = 1; k <= g.NJBD; ++k) {
        EXPECT_EQ(g.RMTRX(k, I, 1), 0.0);
        EXPECT_NEAR(g.RMTRX(k, I, 2), c.left * g.MMTRX(k, I), 1e-15);
      }
    }
    EXPECT_EQ(load1, 0.0);
    EXPECT_NEAR(load2, 0.3 * c.right * 1.0, 1e-14) << c.IALT << c.IAPC;
  }
}

// The loads and reaction matrices of ASEMBL (or ASEMBL_LGRN) by the plain
// rule: every row cleared to +0, then each element's own loads and reaction
// matrices (its routine called with its own variable arrays) added entry by
// entry in element order.
struct ReactionRows {
  RArr3 RMTRX;
  RArr2 RLD;
};
ReactionRows plain_reaction_rows(const AssemblyMesh& g, bool lagrangian) {
  const int nvar = g.s.NOCM + g.s.NOKIV;
  ReactionRows x;
  x.RMTRX.allocate(g.MXJBD, g.MAXNP, nvar);
  x.RLD.allocate(g.MAXNP, nvar);
  x.RMTRX.fill(0.0);
  x.RLD.fill(0.0);
  ElementVariables var(nvar);
  TransportMatrices q;
  LagrangianTransportMatrices ql;
  for (int M = 1; M <= g.NEL; ++M) {
    const int nen = g.IE(M, 4) != 0 ? 4 : 3;
    const bool source = g.s.NSELC > 0 && g.LES(1) == M;
    TransportElementInput in;
    in.PORNE = g.PROP(7, 1);
    in.ARCHIE = g.PROP(9, 1);
    in.SOSQ = source ? g.SOS(1, 2) : 0.0;
    for (int P = 1; P <= nen; ++P) {
      const int I = g.IE(M, P);
      in.XQ(P) = g.XZ(I, 1);
      in.ZQ(P) = g.XZ(I, 2);
      in.THG(P) = g.TH(P, M);
      in.EFPORG(P) = g.EFFPOR(P, M);
      in.RHOG(P) = g.RHOM(P, M);
      in.DTQ(P) = 1.0 / g.DTI(I);
      for (int v = 1; v <= nvar; ++v) {
        const int j = v - g.s.NOCM;  // kinetic variables: IALT 0
        var.QRL(P, v) = j > 0 ? g.ALHS(I, j) : 0.0;
        var.TR(P, v) = j > 0 ? g.RHS(I, j) : 0.0;
      }
    }
    for (int v = 1; v <= nvar; ++v) var.SQ(v) = source ? g.SCOLD(1, v) : 0.0;
    const SideWeights wsd;
    if (lagrangian && nen == 4) Q4_L(g.s.quad, in, g.s.DELT, g.s.NOCM, g.s.NOKIV, var, ql);
    if (lagrangian && nen == 3) Q3_L(g.s.quad, in, g.s.DELT, g.s.NOCM, g.s.NOKIV, var, ql);
    if (!lagrangian && nen == 4) Q4(g.s.quad, wsd, in, g.s.NOCM, g.s.NOKIV, var, q);
    if (!lagrangian && nen == 3) Q3(g.s.quad, wsd, in, g.s.NOCM, g.s.NOKIV, var, q);
    for (int v = 1; v <= nvar; ++v)
      for (int P = 1; P <= nen; ++P) {
        const int I = g.IE(M, P);
        x.RLD(I, v) += var.QR(P, v);
        for (int T = 1; T <= nen; ++T) x.RMTRX(g.slot(I, g.IE(M, T)), I, v) += var.QRX(P, T, v);
      }
  }
  return x;
}

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST(ASEMBL, ReactionRowsAreTheElementsEntriesAddedInElementOrderToBitsAndSigns) {
  // Two components and three kinetic variables (IALT 0) on 3 x 3 cells, on
  // outputs full of NaN; every slab and load column equals the plain rule's
  // bit for bit.  Kinetic 1 has its terms (negative coefficient) at the
  // interior node 6 alone: under the nodal rule each element around it has a
  // single nonzero matrix entry and load, at a different local node in each
  // (all four on quadrilaterals, all three on triangles), and the other
  // elements none.  Kinetic 2 varies everywhere with a NaN at node 11, which
  // must reach the rows of node 11's elements.  Kinetic 3 is zero everywhere,
  // as the components are.  A source on one cell away from nodes 6 and 11
  // gives component 1 loads there; component 2 and kinetic 1 have no source
  // value.  Slabs of zero terms are +0 in every slot of every row, their
  // loads +0 off the source.
  struct Rule {
    const char* name;
    int IQUAD, ILUMP;
  };
  const Rule rules[] = {{"nodal", 11, 0}, {"Gauss", 22, 0}, {"Gauss lumped", 22, 1}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const int single = 6, with_nan = 11;
  for (bool tri : {false, true})
    for (const Rule& rule : rules)
      for (bool lagrangian : {false, true}) {
        SCOPED_TRACE(::testing::Message() << (tri ? "triangles " : "quadrilaterals ") << rule.name
                                          << (lagrangian ? " ASEMBL_LGRN" : " ASEMBL"));
        AssemblyMesh g(3, 3, 1.0, 0.5, tri, 0.0, 5);
        g.s.NOCM = 2;
        g.s.NOKIV = 3;
        g.s.IALT = 0;
        g.s.quad.IQUAD = rule.IQUAD;
        g.s.quad.ILUMP = rule.ILUMP;
        g.s.quad.LGRN = lagrangian ? 1 : 0;
        g.dispersion(0.1, 0.05, 0.01);
        g.velocity(0.3, -0.1);
        for (int M = 1; M <= g.NEL; ++M)
          for (int p = 1; p <= 4; ++p) g.TH(p, M) = 0.3 + 0.01 * M + 0.002 * p;
        for (int I = 1; I <= g.NNP; ++I) {
          g.DTI(I) = 0.5 + 0.25 * (I % 3);
          g.ALHS(I, 2) = I == with_nan ? nan : 0.2 + 0.01 * I;
          g.RHS(I, 2) = I == with_nan ? nan : 0.5 - 0.03 * I;
        }
        g.ALHS(single, 1) = -0.7;
        g.RHS(single, 1) = 0.45;
        const int source = tri ? 5 : 3;  // cell 3: nodes 3, 4, 7, 8
        g.source(source, 0.2);
        const double sq[5] = {2.0, 0.0, 0.0, 0.5, 0.0};
        for (int v = 1; v <= 5; ++v) g.SCOLD(1, v) = sq[v - 1];

        for (RArr2* a : {&g.DMTRX, &g.MMTRX, &g.MMTRXT, &g.SMTRX, &g.VMTRX, &g.AMTRX, &g.RLD})
          a->fill(nan);
        g.RMTRX.fill(nan);
        lagrangian ? g.asembl_lgrn() : g.asembl();
        const ReactionRows want = plain_reaction_rows(g, lagrangian);

        std::ostringstream differ;
        const auto same = [&](double got, double expected, int v, int I, int k) {
          if (bits(got) == bits(expected)) return;
          differ << " [var " << v << " node " << I << " slot " << k << ": " << got << " not "
                 << expected << "]";
        };
        std::vector<bool> in_source(static_cast<std::size_t>(g.NNP) + 1, false);
        for (int P = 1; P <= (tri ? 3 : 4); ++P) in_source[g.IE(source, P)] = true;
        for (int v = 1; v <= 5; ++v)
          for (int I = 1; I <= g.NNP; ++I) {
            same(g.RLD(I, v), want.RLD(I, v), v, I, 0);
            for (int k = 1; k <= g.NJBD; ++k) same(g.RMTRX(k, I, v), want.RMTRX(k, I, v), v, I, k);
            const bool zero_terms = v <= 2 || v == 5;
            if (zero_terms)
              for (int k = 1; k <= g.NJBD; ++k) same(g.RMTRX(k, I, v), 0.0, v, I, k);
            if (zero_terms && !(v == 1 && in_source[I])) same(g.RLD(I, v), 0.0, v, I, 0);
            if (v == 1 && in_source[I]) {
              EXPECT_GT(g.RLD(I, v), 0.0) << I;
            }
          }
        EXPECT_EQ(differ.str(), "");
        EXPECT_TRUE(std::isnan(g.RLD(with_nan, 4)));
        EXPECT_TRUE(std::isnan(g.RMTRX(1, with_nan, 4)));
        EXPECT_FALSE(std::isnan(g.RLD(1, 4)));
        // Under the nodal rule kinetic 1 has node 6's diagonal entry and load alone.
        if (rule.IQUAD == 11)
          for (int I = 1; I <= g.NNP; ++I) {
            EXPECT_EQ(g.RLD(I, 3) != 0.0, I == single) << I;
            for (int k = 1; k <= g.NJBD; ++k)
              EXPECT_EQ(g.RMTRX(k, I, 3) != 0.0, I == single && k == 1) << I << " " << k;
          }
      }
}

TEST(ASEMBL, AMissingNeighbourStopsWithTheThreeRecords) {
  // Nodes numbered from 1000: the row node prints as asterisks in its three
  // columns; the stop names the full numbers.
  std::ostringstream out;
  std::istringstream in;
  Model m(out, in);
  testing::TempDir t;
  m.io.units.open(1095, t / "print.out", true);
  AssemblyMesh g(1, 1, 1.0, 1.0, false, 0.0, 2, 1000);
  g.LRN(g.slot(1001, 1002), 1001) = 0;
  g.s.printout = &m.unit(1095);
  const Stop st = testing::stop_of([&] { g.asembl(); });
  EXPECT_NE(st.code(), 0);
  EXPECT_NE(st.message().find("NODE 1002 OF ELEMENT 1"), std::string::npos) << st.message();
  EXPECT_NE(st.message().find("NODE 1001"), std::string::npos);
  m.unit(1095).flush();
  EXPECT_EQ(testing::read_file(t / "print.out"),
            "1\n     *** WARNING: NONE OF THE CONNECTING NODE IN EQUATION***\n"
            "     ***  IS CORRESPONDING TO     1-TH ELEMENT-S 4-TH NODE; STOP AT ASEMBL ****\n");
}

TEST(ASEMBL, StaleOutputsGiveTheBitsOfAFreshCall) {
  // The assemblies clear each output row when the element loop first reaches
  // its node, and the rows of nodes in no element after the loop: a call on
  // arrays full of stale values (NaN) equals a call on cleared arrays bit for
  // bit, in all four assemblies and on both element kinds; after a stop in
  // the loop no stale value is left in the rows either.
  for (bool tri : {false, true}) {
    // 2 x 2 cells, nodes 3 .. 11; nodes 1 and 2 lie in no element
    AssemblyMesh g(2, 2, 1.0, 0.5, tri, 0.0, 3, 3);
    g.s.NOCM = 2;
    g.s.NOKIV = 1;
    g.dispersion(0.1, 0.05, 0.01);
    g.velocity(0.3, -0.1);
    for (int M = 1; M <= g.NEL; ++M)
      for (int k = 1; k <= 4; ++k) g.WETAB(k, M) = 0.1 * k;
    RArr1 u(g.MAXNP), p(g.MAXNP);
    for (int I = 1; I <= g.NNP; ++I) {
      g.DTI(I) = 2.0;
      g.ALHS(I, 1) = 0.2 + 0.01 * I;
      g.RHS(I, 1) = 0.5;
      u(I) = 1.0 + 0.1 * I;
      p(I) = 0.5;
      for (int v = 1; v <= 3; ++v) g.DKRTER(I, v) = 0.1 * v;
    }
    g.well(7, 0.4);
    g.source(2, 0.2);
    for (int v = 1; v <= 3; ++v) g.SCOLD(1, v) = g.WCOLD(1, v) = 1.0 + v;
    g.PROPKD(1, 2, 1) = 0.5;
    g.PROPKD(2, 2, 1) = 0.1;

    struct Form {
      const char* name;
      std::function<void()> call;
      std::vector<RArr2*> rows;    // (slot, node) outputs
      std::vector<RArr2*> tables;  // (node, variable) outputs
      bool slabs;                  // RMTRX
    };
    const std::vector<Form> forms = {
        {"ASEMBL",
         [&] { g.asembl(); },
         {&g.DMTRX, &g.MMTRX, &g.MMTRXT, &g.SMTRX, &g.VMTRX},
         {&g.RLD},
         true},
        {"ASEMBL_LGRN",
         [&] { g.asembl_lgrn(); },
         {&g.DMTRX, &g.MMTRX, &g.MMTRXT, &g.SMTRX, &g.AMTRX},
         {&g.RLD},
         true},
        {"ASEMBL_S",
         [&] { g.asembl_s(2, u, p); },
         {&g.DMTRX, &g.MMTRX, &g.SMTRX, &g.VMTRX},
         {},
         false},
        {"ASEMBL_EQR",
         [&] { g.asembl_eqr(); },
         {&g.DMTRX, &g.MMTRX, &g.SMTRX, &g.VMTRX},
         {&g.RLDR},
         false},
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Form& f : forms) {
      SCOPED_TRACE(std::string(f.name) + (tri ? " triangles" : " quadrilaterals"));
      const auto written = [&] {
        std::vector<double> x;
        for (RArr2* a : f.rows)
          for (int I = 1; I <= g.NNP; ++I)
            for (int k = 1; k <= g.NJBD; ++k) x.push_back((*a)(k, I));
        for (RArr2* a : f.tables)
          for (int v = 1; v <= 3; ++v)
            for (int I = 1; I <= g.NNP; ++I) x.push_back((*a)(I, v));
        if (f.name == std::string("ASEMBL_S"))
          for (int I = 1; I <= g.NNP; ++I) x.push_back(g.RLD(I, 2));
        if (f.slabs)
          for (int v = 1; v <= 3; ++v)
            for (int I = 1; I <= g.NNP; ++I)
              for (int k = 1; k <= g.NJBD; ++k) x.push_back(g.RMTRX(k, I, v));
        return x;
      };
      const auto fill = [&](double x) {
        for (RArr2* a :
             {&g.DMTRX, &g.MMTRX, &g.MMTRXT, &g.SMTRX, &g.VMTRX, &g.AMTRX, &g.RLD, &g.RLDR})
          a->fill(x);
        g.RMTRX.fill(x);
      };
      fill(0.0);
      f.call();
      const std::vector<double> fresh = written();
      for (double x : fresh) ASSERT_TRUE(std::isfinite(x));
      fill(nan);
      f.call();
      const std::vector<double> again = written();
      ASSERT_EQ(fresh.size(), again.size());
      EXPECT_EQ(std::memcmp(fresh.data(), again.data(), fresh.size() * sizeof(double)), 0);

      // Node 11 (the last cell's corner, first reached in the last element)
      // loses neighbour 10: the loop stops there.
      const int k = g.slot(11, 10);
      g.LRN(k, 11) = 0;
      fill(nan);
      const Stop st = testing::stop_of(f.call);
      EXPECT_NE(st.message().find("NODE 10"), std::string::npos) << st.message();
      g.LRN(k, 11) = 10;
      int stale = 0;
      for (double x : written()) stale += std::isnan(x) ? 1 : 0;
      EXPECT_EQ(stale, 0);
    }
  }
}

TEST(ASEMBL, ManyVariablesGiveEachVariableTheRowsOfItsOwnCall) {
  // With many variables the elements' additions are made over blocks of
  // elements, one output at a time: on a mesh of many such blocks, each
  // variable's slab and load column, and the shared matrices, equal those of
  // a call with that variable alone, bit for bit, on outputs full of NaN;
  // both assemblies, both element kinds.  A stop in the last element leaves
  // every row of every block finite.
  constexpr int kVars = 60;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (bool tri : {false, true}) {
    for (bool lagrangian : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (tri ? "triangles" : "quadrilaterals")
                                        << (lagrangian ? " ASEMBL_LGRN" : " ASEMBL"));
      const auto setup = [&](AssemblyMesh& g, int nkiv) {
        g.s.NOCM = 0;
        g.s.NOKIV = nkiv;
        g.s.quad.LGRN = lagrangian ? 1 : 0;
        g.dispersion(0.1, 0.05, 0.01);
        g.velocity(0.3, -0.1);
        for (int M = 1; M <= g.NEL; ++M)
          for (int k = 1; k <= 4; ++k) g.WETAB(k, M) = 0.1 * k;
        for (int I = 1; I <= g.NNP; ++I) g.DTI(I) = 1.0 + 0.01 * I;
        g.source(5, 0.2);
        g.well(9, 0.4);
      };
      // variable v: reaction terms and source values of its own
      const auto alhs = [](int I, int v) { return 0.1 + 0.003 * I + 0.01 * v; };
      const auto rhs = [](int I, int v) { return 0.5 - 0.002 * I * v; };
      AssemblyMesh all(12, 12, 1.0, 0.5, tri, 0.0, kVars);
      setup(all, kVars);
      for (int v = 1; v <= kVars; ++v) {
        for (int I = 1; I <= all.NNP; ++I) {
          all.ALHS(I, v) = alhs(I, v);
          all.RHS(I, v) = rhs(I, v);
        }
        all.SCOLD(1, v) = 1.0 + v;
        all.WCOLD(1, v) = 2.0 + v;
      }
      const auto fill = [&](AssemblyMesh& g) {
        for (RArr2* a : {&g.DMTRX, &g.MMTRX, &g.MMTRXT, &g.SMTRX, &g.VMTRX, &g.AMTRX, &g.RLD})
          a->fill(nan);
        g.RMTRX.fill(nan);
      };
      const auto call = [&](AssemblyMesh& g) { lagrangian ? g.asembl_lgrn() : g.asembl(); };
      fill(all);
      call(all);
      RArr2& fifth = lagrangian ? all.AMTRX : all.VMTRX;
      for (int v : {1, 2, 17, kVars}) {
        SCOPED_TRACE(::testing::Message() << "variable " << v);
        AssemblyMesh one(12, 12, 1.0, 0.5, tri, 0.0, 1);
        setup(one, 1);
        for (int I = 1; I <= one.NNP; ++I) {
          one.ALHS(I, 1) = alhs(I, v);
          one.RHS(I, 1) = rhs(I, v);
        }
        one.SCOLD(1, 1) = 1.0 + v;
        one.WCOLD(1, 1) = 2.0 + v;
        fill(one);
        call(one);
        const RArr2& own_fifth = lagrangian ? one.AMTRX : one.VMTRX;
        int differ = 0;
        for (int I = 1; I <= all.NNP; ++I) {
          const double a = all.RLD(I, v), b = one.RLD(I, 1);
          differ += std::memcmp(&a, &b, sizeof a) != 0;
          for (int k = 1; k <= all.NJBD; ++k) {
            const double pairs[6][2] = {
                {all.RMTRX(k, I, v), one.RMTRX(k, I, 1)}, {all.SMTRX(k, I), one.SMTRX(k, I)},
                {all.DMTRX(k, I), one.DMTRX(k, I)},       {all.MMTRX(k, I), one.MMTRX(k, I)},
                {all.MMTRXT(k, I), one.MMTRXT(k, I)},     {fifth(k, I), own_fifth(k, I)}};
            for (const auto& x : pairs) {
              EXPECT_TRUE(std::isfinite(x[0]));
              differ += std::memcmp(&x[0], &x[1], sizeof(double)) != 0;
            }
          }
        }
        EXPECT_EQ(differ, 0);
      }

      // The last element's last node loses its neighbour 1 place back.
      const int last = all.NNP, k = all.slot(last, last - 1);
      all.LRN(k, last) = 0;
      fill(all);
      const Stop st = testing::stop_of([&] { call(all); });
      all.LRN(k, last) = last - 1;
      EXPECT_NE(st.message().find("NODE " + std::to_string(last - 1)), std::string::npos)
          << st.message();
      int stale = 0;
      for (int I = 1; I <= all.NNP; ++I)
        for (int k2 = 1; k2 <= all.NJBD; ++k2) {
          for (int v = 1; v <= kVars; ++v) stale += std::isnan(all.RMTRX(k2, I, v)) ? 1 : 0;
          for (RArr2* a : {&all.SMTRX, &all.DMTRX, &all.MMTRX, &all.MMTRXT, &fifth})
            stale += std::isnan((*a)(k2, I)) ? 1 : 0;
        }
      for (int v = 1; v <= kVars; ++v)
        for (int I = 1; I <= all.NNP; ++I) stale += std::isnan(all.RLD(I, v)) ? 1 : 0;
      EXPECT_EQ(stale, 0);
    }
  }
}

TEST(ASEMBL, KeptSlotsFollowTheMeshAndItsLists) {
  // The assemblies keep each element's slots between calls.  A model that
  // has been assembled, then changed, then assembled twice equals bit for
  // bit a model assembled once after the same change, in every output of
  // all four assemblies (which keep one set of slots), on both element
  // kinds.  Lists beyond 255 slots do not fit the kept bytes and are
  // searched by every call.
  const std::vector<std::pair<std::string, std::function<void(AssemblyMesh&)>>> changes = {
      {"corners turned",
       [](AssemblyMesh& g) {
         const int nen = g.IE(2, 4) != 0 ? 4 : 3;
         const int first = g.IE(2, 1);
         for (int p = 1; p < nen; ++p) g.IE(2, p) = g.IE(2, p + 1);
         g.IE(2, nen) = first;
       }},
      {"list reordered", [](AssemblyMesh& g) { std::swap(g.LRN(1, 6), g.LRN(3, 6)); }},
      {"lists padded", [](AssemblyMesh& g) { g.pad_lists(1); }},
      {"lists beyond 255 slots", [](AssemblyMesh& g) { g.pad_lists(260); }},
  };
  for (bool tri : {false, true})
    for (const auto& [what, change] : changes) {
      SCOPED_TRACE(what + (tri ? " triangles" : " quadrilaterals"));
      const auto make = [tri] {
        auto g = std::make_unique<AssemblyMesh>(3, 1, 1.0, 0.5, tri, 0.0, 2);
        g->s.NOCM = 1;
        g->s.NOKIV = 1;
        g->dispersion(0.1, 0.05, 0.01);
        g->velocity(0.3, -0.1);
        for (int M = 1; M <= g->NEL; ++M)
          for (int k = 1; k <= 4; ++k) g->WETAB(k, M) = 0.1 * k;
        for (int I = 1; I <= g->NNP; ++I) {
          g->DTI(I) = 1.0 + 0.1 * I;
          g->ALHS(I, 1) = 0.2 + 0.01 * I;
          g->RHS(I, 1) = 0.5 - 0.03 * I;
          for (int v = 1; v <= 2; ++v) g->DKRTER(I, v) = 0.1 * v + 0.01 * I;
        }
        g->well(3, 0.4);
        g->source(2, 0.2);
        for (int v = 1; v <= 2; ++v) g->SCOLD(1, v) = g->WCOLD(1, v) = 1.0 + v;
        g->PROPKD(1, 2, 1) = 0.5;
        return g;
      };
      // Every output after each of the four assemblies in turn, each on
      // cleared outputs (what one does not write stays 0).
      const auto run = [](AssemblyMesh& g) {
        RArr1 u(g.MAXNP), p(g.MAXNP);
        for (int I = 1; I <= g.NNP; ++I) {
          u(I) = 1.0 + 0.1 * I;
          p(I) = 0.5;
        }
        std::vector<double> x;
        const auto clear = [&] {
          for (RArr2* a :
               {&g.DMTRX, &g.MMTRX, &g.MMTRXT, &g.SMTRX, &g.VMTRX, &g.AMTRX, &g.RLD, &g.RLDR})
            a->fill(0.0);
          g.RMTRX.fill(0.0);
        };
        const auto keep = [&] {
          for (const RArr2* a :
               {&g.DMTRX, &g.MMTRX, &g.MMTRXT, &g.SMTRX, &g.VMTRX, &g.AMTRX, &g.RLD, &g.RLDR})
            x.insert(x.end(), a->data(), a->data() + a->size());
          x.insert(x.end(), g.RMTRX.data(), g.RMTRX.data() + g.RMTRX.size());
        };
        clear();
        g.asembl();
        keep();
        clear();
        g.asembl_lgrn();
        keep();
        clear();
        g.asembl_s(2, u, p);
        keep();
        clear();
        g.asembl_eqr();
        keep();
        return x;
      };
      auto used = make(), clean = make();
      run(*used);
      change(*used);
      run(*used);
      const std::vector<double> again = run(*used);
      change(*clean);
      const std::vector<double> fresh = run(*clean);
      ASSERT_EQ(fresh.size(), again.size());
      EXPECT_EQ(std::memcmp(fresh.data(), again.data(), fresh.size() * sizeof(double)), 0);
    }
}

}  // namespace
}  // namespace qwm
