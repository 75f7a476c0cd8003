// Global flow assembly: the three storages agree, hydrostatic heads solve
// the assembled system, the row forms respond to the right inputs, sources
// and wells, the Lagrangian rows reduce to the Eulerian theta scheme, the
// Lagrangian nodal values, and the missing-neighbour stop.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>

#include "flow/assembly/assembly_fixture.hpp"
#include "flow/assembly/flow_assembly.hpp"
#include "quadrature/projection_q4.hpp"
#include "quadrature/projection_q3.hpp"
#include "setup/condition_counts.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/track.hpp"

namespace qwm {
namespace {

using namespace flowtest;

struct Assembled {
  Dense A;
  std::vector<double> R;
};

Assembled assemble(AssemblyFixture& fx) {
  FASEMB(fx.m, fx.m.state.mat.CMATRX, fx.m.state.mat.RVCTR);
  return {fx.dense(), fx.rhs()};
}

void expect_same(const Assembled& a, const Assembled& b, double tol, const char* what) {
  for (size_t i = 1; i < a.A.size(); ++i) {
    for (size_t j = 1; j < a.A.size(); ++j)
      EXPECT_NEAR(a.A[i][j], b.A[i][j], tol) << what << " A(" << i << "," << j << ")";
    EXPECT_NEAR(a.R[i - 1], b.R[i - 1], tol) << what << " R(" << i << ")";
  }
}

// Full band, mirrored half band and node-neighbour rows give one system.
TEST(FlowAssembly, StoragesAgree) {
  struct Case {
    int LGRNF, LGRNF2;
  } cases[] = {{-1, 0}, {0, 0}, {0, 1}, {1, 0}, {1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "LGRNF " << c.LGRNF << " LGRNF2 " << c.LGRNF2);
    AssemblyFixture fx;
    fx.m.opt.LGRNF = c.LGRNF;
    fx.m.opt.LGRNF2 = c.LGRNF2;
    fx.m.state.mesh.IBF(1) = 1;
    fx.m.state.mesh.IBF(5) = 2;
    fx.m.opt.IPNTSF = 0;
    ASSERT_NE(fx.form(), StorageForm::node_neighbour);
    const Assembled band = assemble(fx);
    fx.m.opt.IPNTSF = 2;
    ASSERT_EQ(fx.form(), StorageForm::node_neighbour);
    const Assembled rows = assemble(fx);
    expect_same(band, rows, 1e-13, "");
    if (c.LGRNF == -1) {  // symmetric: the half band drops nothing that matters
      for (size_t i = 1; i < rows.A.size(); ++i)
        for (size_t j = 1; j < rows.A.size(); ++j) EXPECT_NEAR(rows.A[i][j], rows.A[j][i], 1e-13);
    }
  }
}

// Whatever the matrix array held (a factorisation, another system), each band
// form is rebuilt from zero in its cleared columns, with rows 1..NNP filling
// the array's first extent or leaving spare rows; the spare rows and the
// columns beyond the band keep what they held.
TEST(FlowAssembly, BandIsRebuiltFromZeroWhateverTheArrayHeld) {
  for (const int LGRNF : {-1, 0}) {
    for (const int spare : {0, 3}) {
      SCOPED_TRACE(::testing::Message() << "LGRNF " << LGRNF << " spare rows " << spare);
      AssemblyFixture fx;
      fx.m.opt.LGRNF = LGRNF;
      fx.m.opt.IPNTSF = 0;
      const Assembled clean = assemble(fx);
      auto& C = fx.m.state.mat.CMATRX;
      const int nnp = fx.m.gen.NNP;
      C.allocate(nnp + spare, fx.m.maxima.MXBW);
      for (int c = 1; c <= C.extent(2); ++c)
        for (int i = 1; i <= C.extent(1); ++i) C(i, c) = 7.0;
      const Assembled again = assemble(fx);
      expect_same(clean, again, 0.0, "");
      const int width = LGRNF == -1 ? fx.m.setup_values.IHBP : 2 * fx.m.setup_values.IHALFB + 1;
      for (int c = 1; c <= C.extent(2); ++c)
        for (int i = 1; i <= C.extent(1); ++i)
          if (i > nnp || c > width) {
            EXPECT_EQ(C(i, c), 7.0) << "(" << i << ", " << c << ")";
          }
    }
  }
}

// A fluid at rest in a tilted section, h = -rho (x SNFE + z CSFE), solves
// the assembled system (R - A h = 0 at every node) in every storage, steady
// and transient (HP = h), when every row carries the gravity integral.
TEST(FlowAssembly, HydrostaticHeadsSolveTheSystem) {
  struct Case {
    int LGRNF, LGRNF2, IPNTSF, KSSF, IBF;
  } cases[] = {
      {-1, 0, 0, 0, 0}, {-1, 0, 0, 1, 0}, {-1, 0, 2, 1, 0}, {0, 1, 0, 1, 3}, {0, 1, 1, 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "LGRNF " << c.LGRNF << " IPNTSF " << c.IPNTSF << " KSSF " << c.KSSF);
    AssemblyFixture fx;
    auto& m = fx.m;
    m.opt.LGRNF = c.LGRNF;
    m.opt.LGRNF2 = c.LGRNF2;
    m.opt.IPNTSF = c.IPNTSF;
    m.opt.KSSF = c.KSSF;
    m.tilt.SNFE = std::sin(0.4);
    m.tilt.CSFE = std::cos(0.4);
    const double rho = 1.03;
    for (int L = 1; L <= m.gen.NEL; ++L)
      for (int k = 1; k <= 4; ++k) m.state.flow.RHOM(k, L) = rho;
    std::vector<double> h(m.gen.NNP + 1);
    for (int n = 1; n <= m.gen.NNP; ++n) {
      h[n] = -rho * (m.geometry.XZ(n, 1) * m.tilt.SNFE + m.geometry.XZ(n, 2) * m.tilt.CSFE);
      m.state.flow.HP(n) = h[n];
      m.state.heat.TRP(n) = m.state.heat.TR(n);
      m.state.mesh.IBF(n) = c.IBF;
    }
    const Assembled s = assemble(fx);
    for (int i = 1; i <= m.gen.NNP; ++i) {
      double r = s.R[i - 1];
      for (int j = 1; j <= m.gen.NNP; ++j) r -= s.A[i][j] * h[j];
      EXPECT_NEAR(r, 0.0, 1e-12) << i;
    }
  }
}

// A saturated column with flow: uniform K, rho = 1, total head fixed at the
// bottom and top rows, vertical sides without flow.  The assembled system with those rows replaced by
// the heads, solved densely, gives the linear total head (pressure head
// H(z) - z) at every node, in every storage, steady and transient.
TEST(FlowAssembly, ColumnBetweenTwoHeadsGivesLinearHeads) {
  struct Case {
    int LGRNF, LGRNF2, IPNTSF, KSSF, IBF;
  } cases[] = {
      {-1, 0, 0, 0, 0}, {-1, 0, 2, 0, 0}, {-1, 0, 3, 1, 0}, {0, 1, 0, 0, 1}, {0, 1, 1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "LGRNF " << c.LGRNF << " IPNTSF " << c.IPNTSF << " KSSF " << c.KSSF);
    AssemblyFixture fx(2, 6);  // with a column of triangles
    auto& m = fx.m;
    // vertical sides (no flow across them), rows tilted and unevenly spaced
    for (int i = 0; i <= fx.nx; ++i)
      for (int j = 0; j <= fx.nz; ++j) {
        m.geometry.XZ(fx.node(i, j), 1) = 1.0 + 1.2 * i;
        m.geometry.XZ(fx.node(i, j), 2) = 0.8 * j + 0.03 * j * j + 0.05 * i;
      }
    m.opt.LGRNF = c.LGRNF;
    m.opt.LGRNF2 = c.LGRNF2;
    m.opt.IPNTSF = c.IPNTSF;
    m.opt.KSSF = c.KSSF;
    for (int L = 1; L <= m.gen.NEL; ++L)
      for (int k = 1; k <= 4; ++k) {
        m.state.flow.RHOM(k, L) = 1.0;
        m.state.flow.AKHC(1, k, L) = 2.0;
        m.state.flow.AKHC(2, k, L) = 2.0;
        m.state.flow.AKHC(3, k, L) = 0.0;
      }
    const int nnp = m.gen.NNP;
    // total head 12 at z = 0 falling by 0.1 per unit of z (not hydrostatic)
    auto exact = [&](int n) { return 12.0 - 0.1 * m.geometry.XZ(n, 2) - m.geometry.XZ(n, 2); };
    for (int n = 1; n <= nnp; ++n) {
      m.state.flow.HP(n) = exact(n);
      m.state.heat.TRP(n) = m.state.heat.TR(n);
      m.state.mesh.IBF(n) = c.IBF;
    }
    const Assembled s = assemble(fx);
    Eigen::MatrixXd A(nnp, nnp);
    Eigen::VectorXd b(nnp);
    for (int i = 1; i <= nnp; ++i) {
      for (int j = 1; j <= nnp; ++j) A(i - 1, j - 1) = s.A[i][j];
      b(i - 1) = s.R[i - 1];
    }
    for (int i = 0; i <= fx.nx; ++i)
      for (int j : {0, fx.nz}) {  // bottom and top rows: prescribed heads
        const int n = fx.node(i, j);
        A.row(n - 1).setZero();
        A(n - 1, n - 1) = 1.0;
        b(n - 1) = exact(n);
      }
    const Eigen::VectorXd h = A.fullPivLu().solve(b);
    for (int n = 1; n <= nnp; ++n) EXPECT_NEAR(h(n - 1), exact(n), 1e-11) << n;
  }
}

// Row forms.  Each row is probed by what it responds to: a Lagrangian row to
// HSTAR and not to HP, an Eulerian row the reverse; an advective row to the
// point velocities; IMIDF doubles the storage of Eulerian rows only; the
// Eulerian rows of the Lagrangian form keep 1/DELT in the steady phase.
TEST(FlowAssembly, RowFormTable) {
  enum Kind { E0, EV, LG };  // Eulerian without / with advection, Lagrangian
  struct Case {
    int LGRNF, LGRNF2;
    Kind boundary, inner;
  } cases[] = {
      {-1, 0, E0, E0}, {-1, 1, E0, E0}, {0, 0, EV, EV}, {0, 1, E0, EV},
      {0, 2, EV, EV},  {1, 0, EV, LG},  {1, 1, E0, LG}, {1, 2, LG, LG},
  };
  for (const auto& c : cases)
    for (int KSSF : {1, 0}) {
      SCOPED_TRACE(::testing::Message()
                   << "LGRNF " << c.LGRNF << " LGRNF2 " << c.LGRNF2 << " KSSF " << KSSF);
      auto setup = [&](AssemblyFixture& fx) {
        fx.m.opt.LGRNF = c.LGRNF;
        fx.m.opt.LGRNF2 = c.LGRNF2;
        fx.m.opt.IPNTSF = 2;
        fx.m.opt.KSSF = KSSF;
        for (int n = 1; n <= fx.m.gen.NNP; ++n) fx.m.state.mesh.IBF(n) = n % 3 == 0 ? 1 : 0;
      };
      AssemblyFixture base, hstar, hp, vel, mid;
      for (auto* f : {&base, &hstar, &hp, &vel, &mid}) setup(*f);
      for (int n = 1; n <= base.m.gen.NNP; ++n) {
        hstar.m.state.flow.HSTAR(n) += 0.5;
        hp.m.state.flow.HP(n) += 0.5 * n;
      }
      for (int L = 1; L <= base.m.gen.NEL; ++L)
        for (int k = 1; k <= 4; ++k) vel.m.state.flow.VHGRV(1, k, L) += 1.0;
      mid.m.opt.IMIDF = 1;
      const Assembled a0 = assemble(base), aS = assemble(hstar), aH = assemble(hp),
                      aV = assemble(vel), aM = assemble(mid);
      for (int i = 1; i <= base.m.gen.NNP; ++i) {
        const bool bnd = base.m.state.mesh.IBF(i) != 0;
        const Kind k = bnd ? c.boundary : c.inner;
        const bool storage = KSSF > 0 || c.LGRNF == 1;  // Eulerian time term present
        EXPECT_EQ(aS.R[i - 1] != a0.R[i - 1], k == LG) << "HSTAR row " << i;
        EXPECT_EQ(aH.R[i - 1] != a0.R[i - 1], k != LG && storage) << "HP row " << i;
        EXPECT_EQ(aV.A[i] != a0.A[i], k == EV) << "velocity row " << i;
        EXPECT_EQ(aM.A[i] != a0.A[i], k != LG && storage) << "IMIDF row " << i;
      }
    }
}

// Sources: the first entry of an element wins (withdrawal at the point
// density, injection at the entry's ratio); wells are divided by 6.283185307
// when axisymmetric, and two wells on one node both add; the reaction water
// comes from mineral species (ISCN type 4) only.
TEST(FlowAssembly, SourcesWellsAndReactionWater) {
  auto total = [](const Assembled& a) {
    double s = 0.0;
    for (double r : a.R) s += r;
    return s;
  };
  AssemblyFixture fx;
  auto& m = fx.m;
  m.opt.LGRNF = -1;
  m.opt.KSSF = 0;
  m.opt.KGRAV = 0;
  m.opt.IPNTSF = 0;
  for (int n = 1; n <= m.gen.NNP; ++n) m.state.flow.QLND(n) = 0.0;
  const double base = total(assemble(fx));
  // element 1 listed twice: only the first entry counts
  m.flow_condition_counts.NSEL = 2;
  m.state.flow.LES(1) = 1;
  m.state.flow.ISTYP(1) = 2;
  m.state.flow.LES(2) = 1;
  m.state.flow.ISTYP(2) = 1;
  m.state.flow.SOS(1) = 100.0;
  m.state.flow.SOS(2) = 3.0;
  m.state.flow.RHSTRM(1) = 1.5;
  m.state.flow.RHSTRM(2) = 7.0;
  // area of element 1: the parallelogram of the shear
  const double area1 = 1.2 * 0.8 - 0.1 * 0.05;
  EXPECT_NEAR(total(assemble(fx)) - base, 3.0 * 1.5 * area1, 1e-12);
  m.state.flow.SOS(2) = -3.0;
  double rho_int = 0.0;  // sum of the point densities (equal point weights)
  for (int k = 1; k <= 4; ++k) rho_int += m.state.flow.RHOM(k, 1);
  EXPECT_NEAR(total(assemble(fx)) - base, -3.0 * rho_int * area1 / 4.0, 1e-12);
  m.flow_condition_counts.NSEL = 0;
  // wells
  m.flow_condition_counts.NWNP = 2;
  m.state.flow.NPW(1) = 4;
  m.state.flow.NPW(2) = 4;
  m.state.flow.IWTYP(1) = 1;
  m.state.flow.IWTYP(2) = 2;
  m.state.flow.WSS(1) = 2.0;
  m.state.flow.WSS(2) = -1.0;
  m.state.flow.RHSTRN(1) = 1.1;
  m.state.flow.RHSTRN(2) = 1.2;
  const double wells = 2.0 * 1.1 - 1.0 * 1.2;
  Assembled w = assemble(fx);
  EXPECT_NEAR(total(w) - base, wells, 1e-12);
  m.tilt.CYLIND = 1.0;
  const double base_cyl = [&] {
    m.flow_condition_counts.NWNP = 0;
    const double t = total(assemble(fx));
    m.flow_condition_counts.NWNP = 2;
    return t;
  }();
  EXPECT_NEAR(total(assemble(fx)) - base_cyl, wells / 6.283185307, 1e-12);
  m.tilt.CYLIND = 0.0;
  m.flow_condition_counts.NWNP = 0;
  // reaction water: species 1 mineral, 2 aqueous
  m.gen.NOSP = 2;
  m.state.chem.ISCN(1, 1) = 4;
  m.state.chem.ISCN(2, 1) = 1;
  m.state.chem.STWP(1) = 2.0;
  m.state.chem.STWP(2) = 5.0;
  for (int n = 1; n <= m.gen.NNP; ++n) m.state.chem.RATEP(n, 2) = 9.0;
  EXPECT_NEAR(total(assemble(fx)), base, 1e-12);
  for (int n = 1; n <= m.gen.NNP; ++n) m.state.chem.RATEP(n, 1) = 0.5;
  // a mineral's water: -0.018069 STWP RATEP
  EXPECT_LT(total(assemble(fx)) - base, 0.0);
  for (int n = 1; n <= m.gen.NNP; ++n) m.state.chem.RATEP(n, 1) = -0.5;
  EXPECT_GT(total(assemble(fx)) - base, 0.0);
}

// Lagrangian rows reduce to the Eulerian theta scheme: rectangles, nodal
// rule, zero velocity, HSTAR = HP, uniform DTI = 1/DELT, RLGRNR := RLGRNP
// from FASEMB_LGRN with lumped weights AUNIT, WF = 0.5: the system of
// LGRNF 1 / LGRNF2 2 equals that of LGRNF 0 / LGRNF2 0.
TEST(FlowAssembly, LagrangianRowsAreTheEulerianThetaScheme) {
  for (double WF : {0.5, 1.0, 0.0}) {
    SCOPED_TRACE(WF);
    AssemblyFixture fx(3, 2, AssemblyFixture::none);
    auto& m = fx.m;
    m.opt.IQUARF = 11;
    m.opt.WF = WF;
    m.opt.WVF = 0.3;
    m.opt.IPNTSF = 0;
    for (int L = 1; L <= m.gen.NEL; ++L) {
      // rectangles
      for (int k = 1; k <= 4; ++k) {
        m.state.flow.VHGRV(1, k, L) = 0.0;
        m.state.flow.VHGRV(2, k, L) = 0.0;
      }
    }
    for (int i = 0; i <= fx.nx; ++i)
      for (int j = 0; j <= fx.nz; ++j) {
        m.geometry.XZ(fx.node(i, j), 1) = 1.0 + 1.2 * i;
        m.geometry.XZ(fx.node(i, j), 2) = 0.8 * j;
      }
    QuadOptions q;
    q.IQUARF = 11;
    for (int n = 1; n <= m.gen.NNP; ++n) {
      m.state.flow.HSTAR(n) = m.state.flow.HP(n);
      m.state.chem.DTI(n, 1) = 1.0 / m.opt.DELT;
      m.state.mesh.AUNIT(n) = 0.0;
    }
    for (int L = 1; L <= m.gen.NEL; ++L) {
      Vec4 X, Z;
      for (int k = 1; k <= 4; ++k) {
        X(k) = m.geometry.XZ(m.geometry.IE(L, k), 1);
        Z(k) = m.geometry.XZ(m.geometry.IE(L, k), 2);
      }
      Mat4 QA;
      Q4ND(q, X, Z, QA);
      for (int k = 1; k <= 4; ++k) m.state.mesh.AUNIT(m.geometry.IE(L, k)) += QA(k, k);
    }
    m.flow_condition_counts.NSEL = 1;
    m.state.flow.LES(1) = 2;
    m.state.flow.ISTYP(1) = 1;
    m.state.flow.SOS(1) = -0.7;
    m.opt.LGRNF = 1;
    m.opt.LGRNF2 = 2;
    FASEMB_LGRN(m);
    for (int n = 1; n <= m.gen.NNP; ++n)
      for (int c = 1; c <= 2; ++c) m.state.track.RLGRNR(n, c, 1) = m.state.chem.RLGRNP(n, c, 1);
    const Assembled lag = assemble(fx);
    m.opt.LGRNF = 0;
    m.opt.LGRNF2 = 0;
    const Assembled eul = assemble(fx);
    expect_same(lag, eul, 1e-12, "");
  }
}

// Lagrangian nodal values: uniform HP, no sources, QLND 0 and TR = TRP give
// column 2 zero; column 1 is zero; IMIDF doubles the temperature term.
TEST(FlowAssembly, LagrangianNodalValues) {
  AssemblyFixture fx;
  auto& m = fx.m;
  for (int n = 1; n <= m.gen.NNP; ++n) {
    m.state.flow.HP(n) = -0.4;
    m.state.flow.QLND(n) = 0.0;
    m.state.heat.TRP(n) = m.state.heat.TR(n);
    m.state.mesh.AUNIT(n) = 0.1 + 0.01 * n;
    m.state.chem.RLGRNP(n, 1, 1) = 5.0;
  }
  FASEMB_LGRN(m);
  for (int n = 1; n <= m.gen.NNP; ++n) {
    EXPECT_EQ(m.state.chem.RLGRNP(n, 1, 1), 0.0);
    EXPECT_NEAR(m.state.chem.RLGRNP(n, 2, 1), 0.0, 1e-13);
  }
  for (int n = 1; n <= m.gen.NNP; ++n) m.state.heat.TR(n) += 1.0 + 0.1 * n;
  FASEMB_LGRN(m);
  std::vector<double> once(m.gen.NNP + 1);
  for (int n = 1; n <= m.gen.NNP; ++n) once[n] = m.state.chem.RLGRNP(n, 2, 1);
  m.opt.IMIDF = 1;
  FASEMB_LGRN(m);
  for (int n = 1; n <= m.gen.NNP; ++n) {
    EXPECT_NE(once[n], 0.0);
    EXPECT_NEAR(m.state.chem.RLGRNP(n, 2, 1), 2.0 * once[n], 1e-12);
  }
}

// A node pair missing from the neighbour lists: three printout records, a
// stop with a non-zero exit status, and no later element assembled.  A node
// number above 999 is printed in full.
TEST(FlowAssembly, MissingNeighbourStops) {
  struct Case {
    int nx;
    int row, column;  // node whose list loses the column node
    const char* text;
  } cases[] = {
      {3, 5, 2,
       "1\n     *** WARNING: NONE OF THE LOWER-LEFT NODE IN EQUATION  5\n"
       "     ***  IS CORRESPONDING TO     1-TH ELEMENT-S 4-TH NODE; STOP AT FASEEMB ****\n"},
      {333, 1000, 997,
       "1\n     *** WARNING: NONE OF THE LOWER-LEFT NODE IN EQUATION1000\n"
       "     ***  IS CORRESPONDING TO   665-TH ELEMENT-S 1-TH NODE; STOP AT FASEEMB ****\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    testing::TempDir t;
    AssemblyFixture fx(c.nx, 2, AssemblyFixture::none);
    auto& m = fx.m;
    m.fid.IUNIT_PRINT = 1095;
    m.io.units.open(1095, t / "p.out", true);
    m.opt.IPNTSF = 1;
    m.opt.LGRNF = -1;
    for (int k = 1; k <= m.state.mesh.NT(c.row); ++k)
      if (m.state.mesh.LRN(k, c.row) == c.column) m.state.mesh.LRN(k, c.row) = -7;
    const Stop s = testing::stop_of([&] { FASEMB(m, m.state.mat.CMATRX, m.state.mat.RVCTR); });
    EXPECT_NE(s.code(), 0);
    m.io.units.flush_all();
    const std::string p = testing::read_file(t / "p.out");
    EXPECT_NE(p.find(c.text), std::string::npos) << p;
    // no element after the failing one: the last node's row stays zero
    auto rows = node_rows(m.state.mat.CMATRX, m.geometry.NJBD);
    for (int k = 1; k <= m.geometry.NJBD; ++k) EXPECT_EQ(rows(m.gen.NNP, k), 0.0);
  }
}

}  // namespace
}  // namespace qwm
