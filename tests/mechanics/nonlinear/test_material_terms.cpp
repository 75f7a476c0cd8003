// Density law sensitivities, coupled fields at the points and the
// measure-weighted nodal solid properties of the finite-strain model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "mechanics/nonlinear/deck.hpp"
#include "setup/model.hpp"

namespace qwm {
namespace {

struct Model0 {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
};

// One point with the given law inputs; returns DEQSDR(1).
struct PointCase {
  double rho0, beta, alpha, th, P, P0, T, T0;
  double expected, tol;
};

TEST(DensityTerms, LinearLawSensitivities) {
  const PointCase cases[] = {
      // (1 - th)/beta - 1/alpha, times rho0
      {2000.0, 1e-3, 1e-4, 0.3, 5.0, 5.0, 20.0, 20.0, -1.86e7, 1e-7},
      // alpha 0: the temperature term drops
      {2000.0, 1e-3, 0.0, 0.3, 5.0, 5.0, 20.0, 20.0, 2000.0 * 0.7 / 1e-3, 1e-6},
  };
  for (const auto& c : cases) {
    Model0 f;
    IArr1 ISCN(1);
    RArr1 COMPSP(1), EXPTSP(1);
    double gpsn[1] = {c.P}, gpso[1] = {c.P0}, gth[1] = {c.th}, gtr[1] = {c.T}, gtro[1] = {c.T0},
           gexp[1] = {c.alpha}, gcw[1] = {0.0}, gcpo[1] = {0.0}, deq[1] = {0.0};
    const int bad = AQUIRED_GDEQSDR(f.m, 1, 1, 0, ISCN, {gpso, 1}, c.rho0, COMPSP, EXPTSP, c.beta,
                                    {gpsn, 1}, {gth, 1}, {gcw, 1, 1}, {gcpo, 1, 1}, {gtr, 1},
                                    {gtro, 1}, {gexp, 1}, {deq, 1});
    EXPECT_EQ(bad, 0);
    EXPECT_NEAR(deq[0] / c.expected, 1.0, c.tol) << c.alpha;
  }
}

TEST(DensityTerms, SpeciesLawRestoresConcentrationsAndSelectsPhase) {
  // Two points, two species: species 1 of type code 2 (NPHASE + 1), species
  // 2 of another code, which adds nothing.
  Model0 f;
  f.m.gen.KMODC = 1;
  f.m.finite_strain.IDENSL = 1;
  IArr1 ISCN(2);
  ISCN(1) = 2;
  ISCN(2) = 1;
  RArr1 COMPSP(2), EXPTSP(2);
  COMPSP(1) = 1e-3;
  COMPSP(2) = 5.0;
  EXPTSP(1) = 2e-4;
  double gpsn[2] = {3.0, 4.0}, gpso[2] = {1.0, 1.0}, gth[2] = {0.2, 0.2}, gtr[2] = {25.0, 30.0},
         gtro[2] = {20.0, 20.0}, gexp[2] = {0, 0}, deq[2] = {0, 0};
  double gcw[4] = {0.7, 0.3, 0.9, 0.1}, gcpo[4] = {0.5, 0.5, 0.6, 0.6};
  double before[4];
  std::memcpy(before, gcw, sizeof gcw);
  const int bad = AQUIRED_GDEQSDR(f.m, 2, 2, 2, ISCN, {gpso, 2}, 1000.0, COMPSP, EXPTSP, 0.0,
                                  {gpsn, 2}, {gth, 2}, {gcw, 2, 2}, {gcpo, 2, 2}, {gtr, 2},
                                  {gtro, 2}, {gexp, 2}, {deq, 2});
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(std::memcmp(before, gcw, sizeof gcw), 0);  // bitwise restored
  // Base density of point 1 from species 1 alone.
  const double rho = 1000.0 * 0.5 * std::exp(1e-3 * (3.0 * 0.7 - 1.0 * 0.5) - 2e-4 * 5.0);
  const double drdp = rho * 1e-3 * 0.7, drdt = -rho * 2e-4, drdc = rho * 1e-3 * 3.0;
  const double expected = rho * ((1 - 0.2) / drdp + 1 / drdt + 1 / drdc);
  EXPECT_NEAR(deq[0] / expected, 1.0, 2e-2);
  // Species 2 alone on a law that skips it: zero density, zero term.
  ISCN(1) = 3;
  AQUIRED_GDEQSDR(f.m, 2, 2, 2, ISCN, {gpso, 2}, 1000.0, COMPSP, EXPTSP, 0.0, {gpsn, 2}, {gth, 2},
                  {gcw, 2, 2}, {gcpo, 2, 2}, {gtr, 2}, {gtro, 2}, {gexp, 2}, {deq, 2});
  EXPECT_EQ(deq[0], 0.0);
  EXPECT_EQ(deq[1], 0.0);
}

TEST(DensityTerms, SelectorAndNonFiniteValues) {
  Model0 f;
  IArr1 ISCN(1);
  ISCN(1) = 2;
  RArr1 COMPSP(1), EXPTSP(1);
  COMPSP(1) = 1e4;  // exponent far beyond overflow
  double gpsn[1] = {1e3}, gpso[1] = {0.0}, gth[1] = {0.3}, gtr[1] = {0}, gtro[1] = {0},
         gexp[1] = {0}, gcw[1] = {1.0}, gcpo[1] = {1.0}, deq[1] = {0};
  auto run = [&] {
    return AQUIRED_GDEQSDR(f.m, 1, 1, 1, ISCN, {gpso, 1}, 2000.0, COMPSP, EXPTSP, 1e-3, {gpsn, 1},
                           {gth, 1}, {gcw, 1, 1}, {gcpo, 1, 1}, {gtr, 1}, {gtro, 1}, {gexp, 1},
                           {deq, 1});
  };
  // Chemistry off: the linear law whatever the selector held.
  f.m.finite_strain.IDENSL = 1;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(f.m.finite_strain.IDENSL, 0);
  EXPECT_NEAR(deq[0], (2000.0 + 1.0) * 0.7 / 1e-3, 1.0);
  // Species law overflowing: reported at point 1.
  f.m.gen.KMODC = 1;
  f.m.finite_strain.IDENSL = 1;
  EXPECT_EQ(run(), 1);
  // Unknown selector: density 0, never an unset value.
  f.m.finite_strain.IDENSL = 7;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(deq[0], 0.0);
}

TEST(CoupledFields, NodalRuleCopiesAndUniformFieldsStay) {
  for (int iquarg : {11, 12}) {
    double q[6][4], g[6][4];
    for (int a = 0; a < 6; ++a)
      for (int j = 0; j < 4; ++j) {
        q[a][j] = iquarg == 11 ? 10.0 * a + j : 3.0 + a;
        g[a][j] = -1.0;
      }
    double qc[8] = {}, gc[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    const NodeFields Q{{q[0], 4}, {q[1], 4}, {q[2], 4},  {q[3], 4},
                       {q[4], 4}, {q[5], 4}, {qc, 2, 4}, {qc, 2, 4}};
    const PointFields G{{g[0], 4}, {g[1], 4}, {g[2], 4},  {g[3], 4},
                        {g[4], 4}, {g[5], 4}, {gc, 2, 4}, {gc, 2, 4}};
    GETEL_PSTHC(2, 4, iquarg, 0, Q, G);
    for (int a = 0; a < 6; ++a)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(g[a][j], q[a][j], 1e-14) << iquarg << a << j;
    for (double v : gc) EXPECT_EQ(v, -1.0);  // no species: untouched
  }
}

// Two quadrilaterals of areas 1 (material 1) and 3 (material 2) share the
// side 2-3; a triangle of area 0.5 (material 1) hangs on nodes 5-6; node 8
// is in no element.
struct PropertyMesh {
  Model0 f;
  RArr2 XYZ{9, 2}, PROP{16, 2};
  IArr2 IE{3, 5}, LRL{3, 9};
  IArr1 NLRL{9};
  RArr1 RHOSN{9}, PSO{9}, EXPTMS{9}, PROSTY{9};
  PropertyMesh() {
    f.m.gen.NDIM = 2;
    f.m.gen.NNP = 8;
    const double xz[8][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {4, 0}, {4, 1}, {5, 0}, {9, 9}};
    for (int n = 1; n <= 8; ++n)
      for (int d = 1; d <= 2; ++d) XYZ(n, d) = xz[n - 1][d - 1];
    const int ie[3][5] = {{1, 2, 3, 4, 1}, {2, 5, 6, 3, 2}, {5, 7, 6, 0, 1}};
    for (int e = 1; e <= 3; ++e)
      for (int k = 1; k <= 5; ++k) IE(e, k) = ie[e - 1][k - 1];
    for (int e = 1; e <= 3; ++e)
      for (int k = 1; k <= 4; ++k)
        if (const int n = IE(e, k); n != 0) LRL(++NLRL(n), n) = e;
    // rows 3, 12, 14, 15, 16 of materials 1 and 2
    const double rows[5][3] = {
        {3, 0.2, 0.4}, {12, 2.0, 6.0}, {14, 1e-5, 3e-5}, {15, 1.0, 3.0}, {16, 2.0, 2.0}};
    for (const auto& r : rows) {
      PROP(static_cast<int>(r[0]), 1) = r[1];
      PROP(static_cast<int>(r[0]), 2) = r[2];
    }
    RHOSN(9) = PSO(9) = EXPTMS(9) = PROSTY(9) = 77.0;
    SOILPROPND(f.m, XYZ, PROP, IE, NLRL, LRL, RHOSN, PSO, EXPTMS, PROSTY);
  }
};

TEST(NodalSolidProperties, HarmonicMeansWeightedByMeasure) {
  PropertyMesh p;
  struct Case {
    int node;
    double rhosn, pso, exptms, prosty;
  } cases[] = {
      // one material around the node: its values, whatever the size
      {1, 2.0, 3.0, 1e-5, 0.2},
      {7, 2.0, 3.0, 1e-5, 0.2},
      // areas 1 and 3: 4 / (1/2 + 3/6) = 4; PSO two means, 2 + 2
      {2, 4.0, 2.0 + 2.0, 4.0 / (1 / 1e-5 + 3 / 3e-5), 4.0 / (1 / 0.2 + 3 / 0.4)},
      // quadrilateral of area 3 and triangle of area 0.5
      {5, 3.5 / (3 / 6.0 + 0.5 / 2.0), 3.5 / (3 / 3.0 + 0.5 / 1.0) + 2.0,
       3.5 / (3 / 3e-5 + 0.5 / 1e-5), 3.5 / (3 / 0.4 + 0.5 / 0.2)},
      {8, 0.0, 0.0, 0.0, 0.0},  // in no element
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(p.RHOSN(c.node), c.rhosn, 1e-12 * c.rhosn) << c.node;
    EXPECT_NEAR(p.PSO(c.node), c.pso, 1e-12 * c.pso) << c.node;
    EXPECT_NEAR(p.EXPTMS(c.node), c.exptms, 1e-12 * c.exptms) << c.node;
    EXPECT_NEAR(p.PROSTY(c.node), c.prosty, 1e-12 * c.prosty) << c.node;
  }
  EXPECT_EQ(p.RHOSN(9), 77.0);  // above NNP: untouched
  // A term with row 0 stays 0 while the others are formed.
  const int npofp[2] = {0, 12};
  double out[2] = {5, 5};
  PTPRP_NTERMS(p.f.m, 2, 2, npofp, p.XYZ, p.IE, p.LRL, p.NLRL, p.PROP, out);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_NEAR(out[1], 4.0, 1e-12);
}

}  // namespace
}  // namespace qwm
