#include "mechanics/assembly.hpp"

#include <string>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "mechanics/elasticity.hpp"
#include "mechanics/system_layout.hpp"
#include "quadrature/mech_elements.hpp"
#include "setup/model.hpp"

namespace qwm {

namespace {

int element_nodes(const IArr2& IE, int L) { return IE(L, 4) == 0 ? 3 : 4; }

void element_coordinates(const Model& m, int L, int nen, Mat24& QXZL) {
  QXZL.zero();
  for (int s = 1; s <= nen; ++s)
    for (int i = 1; i <= 2; ++i) QXZL(i, s) = m.mesh.XZ(m.mesh.IE(L, s), i);
}

[[noreturn]] void not_connected(Model& m, int I, int J, int L, int s) {
  const std::string con =
      list_format({"IN ONE OF THE ELEMENT OF CMATRIX,", J, " IS NOT CONNECTED TO", I});
  m.con().line(con);
  const std::string pr = fortran_format(
      "(A,5X,A,I8,5X,A,1X,I8,A,I2,A)",
      {"1", "*** WARNING: NONE OF THE LOWER-LEFT NODE IN EQUATION", I, "***  IS CORRESPONDING TO",
       L, "-TH ELEMENT-S", s, "-TH NODE; STOP  ****"});
  if (m.fid.IUNIT_GMPRINT != 0 && m.io.units.is_open(m.fid.IUNIT_GMPRINT))
    m.unit(m.fid.IUNIT_GMPRINT).write(pr);
  throw Stop::written(con);
}

}  // namespace

void GASEMBL_LINR(Model& m, const IArr2& LRN, const IArr1& NLRN, int IBANDW,
                  const RArr2& PROPG, const RArr1& H, const RArr1& RHO0N, const RArr1& RHON,
                  const RArr1& SATRNG, const RArr1& PROSTY, const RArr1& EYN, const RArr1& SWLN,
                  const RArr1& TR, const RArr1& TRO, const RArr1& EXPTMS, const RArr1& RHOSN,
                  const RArr1& PSO, const RArr1& PSN, RArr1& PWP, RArr1& SWLP, RArr1& TERML_P,
                  RArr2& CMATRXGM, RArr1& RLDGM) {
  const int NNP = m.gen.NNP, NEL = m.gen.NEL;
  const auto& mc = m.addon.mech;
  const auto& IE = m.mesh.IE;
  const double GRAV = m.addon.grav.GRAV;
  const MechRows rows{NNP, mc.IPNTGG};

  for (int s = 1; s <= IBANDW; ++s)
    for (int r = 1; r <= 2 * NNP; ++r) CMATRXGM(r, s) = 0.0;
  for (int r = 1; r <= 2 * NNP; ++r) RLDGM(r) = 0.0;
  const double G = static_cast<double>(mc.IGRAV);

  for (int k = 1; k <= NNP; ++k) {
    PWP(k) = STS_PWP2(SATRNG(k), RHO0N(k), GRAV, H(k));
    SWLP(k) = STS_SWLP(SATRNG(k), SWLN(k));
    TERML_P(k) = STS_THRMO(EXPTMS(k), TR(k), TRO(k), EYN(k));
  }

  Tensor2222 AK, AKMT;
  Mat24 QXZL;
  MechElement e;
  Vec4 SATPLQ, RHOQ;
  // DN_AK_DN[i][j](r, s): direction j of node s in the equation of
  // direction i of node r.
  Mat4 DN_AK_DN[2][2];
  for (int L = 1; L <= NEL; ++L) {
    const int n = element_nodes(IE, L);
    const int mt = IE(L, 5);
    const double E = PROPG(mt, 1), nu = PROPG(mt, 2), beta = PROPG(mt, 9);
    SATPLQ.zero();
    RHOQ.zero();
    for (int s = 1; s <= n; ++s) {
      const int k = IE(L, s);
      SATPLQ(s) = (PWP(k) + SWLP(k)) + TERML_P(k);
      const double rhos = RHOS_PT(RHOSN(k), beta, PSO(k), PSN(k), EXPTMS(k), TRO(k), TR(k));
      RHOQ(s) = SATRNG(k) * RHON(k) * PROSTY(k) * GRAV + (1.0 - PROSTY(k)) * rhos * GRAV;
    }
    AK_LINR(E, nu, AK);
    SWITCH_AK_LINR(AK, AKMT);
    element_coordinates(m, L, n, QXZL);
    mech_element(n, mc.IQUARG, m.geo.CYLIND, QXZL, e);

    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) {
        Mat4& K = DN_AK_DN[i - 1][j - 1];
        K.zero();
        for (int s = 1; s <= n; ++s)
          for (int r = 1; r <= n; ++r) {
            double v = K(r, s);
            for (int k = 1; k <= 2; ++k)
              for (int l = 1; l <= 2; ++l) v += e.QDNDNL(l, k, r, s) * AKMT(l, k, j, i);
            K(r, s) = v;
          }
      }

    if (!rows.ordered()) continue;
    for (int r = 1; r <= n; ++r) {
      const int I = IE(L, r);
      const int nI = NLRN(I);
      const int zrow = rows.row(I, 2);
      for (int s = 1; s <= n; ++s) {
        const int J = IE(L, s);
        for (int i = 1; i <= 2; ++i) RLDGM(rows.row(I, i)) -= e.QNDNL(i, r, s) * SATPLQ(s);
        RLDGM(zrow) -= G * e.QNNL(r, s) * RHOQ(s);
        int p = 1;
        while (p <= nI && LRN(p, I) != J) ++p;
        if (p > nI) not_connected(m, I, J, L, s);
        for (int i = 1; i <= 2; ++i) {
          const int row = rows.row(I, i);
          for (int j = 1; j <= 2; ++j) CMATRXGM(row, (j - 1) * nI + p) += DN_AK_DN[i - 1][j - 1](r, s);
        }
      }
    }
  }
}

void STRESS_LINR(const Model& m, const RArr2& PROPG, const RArr2& DSPLMT, RArr3& TNODEGM) {
  const int NNP = m.gen.NNP, NEL = m.gen.NEL;
  const auto& IE = m.mesh.IE;
  // Lumped nodal weights: work storage of the call.
  RArr1 weight(NNP);
  TNODEGM.fill(0.0);
  Tensor2222 AK;
  Mat24 QXZL, QDSPLT;
  MechElement e;
  double QSTS[4][2][2];
  for (int L = 1; L <= NEL; ++L) {
    const int n = element_nodes(IE, L);
    const int mt = IE(L, 5);
    AK_LINR(PROPG(mt, 1), PROPG(mt, 2), AK);
    element_coordinates(m, L, n, QXZL);
    QDSPLT.zero();
    for (int a = 1; a <= n; ++a)
      for (int d = 1; d <= 2; ++d) QDSPLT(d, a) = DSPLMT(IE(L, a), d);
    mech_element(n, m.addon.mech.IQUARG, m.geo.CYLIND, QXZL, e);
    for (int a = 1; a <= n; ++a)
      for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
          double v = 0.0;
          for (int b = 1; b <= n; ++b)
            for (int k = 1; k <= 2; ++k)
              for (int l = 1; l <= 2; ++l) v += AK(i, j, l, k) * e.QNDNL(k, a, b) * QDSPLT(l, b);
          QSTS[a - 1][i - 1][j - 1] = v;
        }
    for (int a = 1; a <= n; ++a) {
      const int g = IE(L, a);
      double row = 0.0;
      for (int b = 1; b <= n; ++b) row += e.QNNL(a, b);
      weight(g) += row;
      for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) TNODEGM(g, i, j) += QSTS[a - 1][i - 1][j - 1];
    }
  }
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 2; ++i)
      for (int g = 1; g <= NNP; ++g)
        if (weight(g) != 0.0) TNODEGM(g, i, j) = TNODEGM(g, i, j) / weight(g);
}

}  // namespace qwm
