#include "mechanics/assembly.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/format.hpp"
#include "core/pages.hpp"
#include "core/stop.hpp"
#include "mechanics/elasticity.hpp"
#include "mechanics/system_layout.hpp"
#include "quadrature/mech_elements.hpp"
#include "setup/material_rows.hpp"
#include "setup/model.hpp"

namespace qwm {

namespace {

int element_nodes(const IArr2& IE, int L) { return IE(L, 4) == 0 ? 3 : 4; }

void element_coordinates(const Model& m, int L, int nen, Mat24& QXZL) {
  QXZL.zero();
  for (int s = 1; s <= nen; ++s)
    for (int i = 1; i <= 2; ++i) QXZL(i, s) = m.geometry.XZ(m.geometry.IE(L, s), i);
}

[[noreturn]] void not_connected(Model& m, int I, int J, int L, int s) {
  const std::string con =
      list_format({"IN ONE OF THE ELEMENT OF CMATRIX,", J, " IS NOT CONNECTED TO", I});
  m.con().line(con);
  const std::string pr =
      fortran_format("(A,5X,A,I8,5X,A,1X,I8,A,I2,A)",
                     {"1", "*** WARNING: NONE OF THE LOWER-LEFT NODE IN EQUATION", I,
                      "***  IS CORRESPONDING TO", L, "-TH ELEMENT-S", s, "-TH NODE; STOP  ****"});
  if (m.fid.IUNIT_GMPRINT != 0 && m.io.units.is_open(m.fid.IUNIT_GMPRINT))
    m.unit(m.fid.IUNIT_GMPRINT).write(pr);
  throw Stop::written(con);
}

// The coupling of direction j of node s in the equation of direction i of
// node r is the sum over k (outer) and l (inner) of QDNDNL(l, k, r, s)
// AKMT(l, k, j, i).  Of the four terms only two can be non-zero for the
// isotropic tensor: (l, k) = (1, 1), (2, 2) when i = j, (2, 1), (1, 2)
// otherwise.  The other two are exact zeros whose products add nothing to a
// finite sum, so they are left out; the kept ones are added in the same
// order, from the same cleared entry.  QDNDNL(l, k, r, s) and
// QDNDNL(k, l, s, r) are the same products in the same order, and the two
// couplings of i /= j share lambda and mu, so K[i][j](r, s) = K[j][i](s, r)
// to the bit: each pair is formed once.
void element_stiffness(int n, const Tensor2222& AKMT, const MechDNDN& Q, Mat4 (&K)[2][2]) {
  for (int i = 1; i <= 2; ++i) {
    const double c1 = AKMT(1, 1, i, i), c2 = AKMT(2, 2, i, i);
    const Mat4 &Q1 = Q.d[0][0], &Q2 = Q.d[1][1];
    Mat4& KK = K[i - 1][i - 1];
    for (int r = 0; r < n; ++r)
      for (int s = r; s < n; ++s) {
        double v = 0.0;
        v += Q1.a[r][s] * c1;
        v += Q2.a[r][s] * c2;
        KK.a[r][s] = KK.a[s][r] = v;
      }
  }
  const double c1 = AKMT(2, 1, 2, 1), c2 = AKMT(1, 2, 2, 1);
  const Mat4 &Q1 = Q.d[1][0], &Q2 = Q.d[0][1];
  for (int r = 0; r < n; ++r)
    for (int s = 0; s < n; ++s) {
      double v = 0.0;
      v += Q1.a[r][s] * c1;
      v += Q2.a[r][s] * c2;
      K[0][1].a[r][s] = K[1][0].a[s][r] = v;
    }
}

}  // namespace

void GASEMBL_LINR(Model& m, const IArr2& LRN, const IArr1& NLRN, int IBANDW, const RArr2& PROPG,
                  const RArr1& H, const RArr1& RHO0N, const RArr1& RHON, const RArr1& SATRNG,
                  const RArr1& PROSTY, const RArr1& EYN, const RArr1& SWLN, const RArr1& TR,
                  const RArr1& TRO, const RArr1& EXPTMS, const RArr1& RHOSN, const RArr1& PSO,
                  const RArr1& PSN, RArr1& PWP, RArr1& SWLP, RArr1& TERML_P, NodeRows CMATRXGM,
                  RArr1& RLDGM) {
  const int NNP = m.gen.NNP, NEL = m.gen.NEL;
  const auto& mc = m.addon.mech;
  const auto& IE = m.geometry.IE;
  const double GRAV = m.addon.grav.GRAV;
  const MechRows rows{NNP, mc.IPNTGG};

  // Every page of the system at once rather than faulted in one by one.  A
  // node's two rows are cleared when an element first reaches them (while
  // they are at hand anyway), the rows of nodes that none reaches at the end.
  commit_bytes(CMATRXGM.data(), static_cast<std::size_t>(2 * NNP) * IBANDW * sizeof(double));
  std::vector<unsigned char> rows_cleared(static_cast<std::size_t>(NNP) + 1, 0);
  const auto clear_rows = [&](int I) {
    for (int c = 1; c <= 2; ++c) {
      const int r = rows.ordered() ? rows.row(I, c) : (c - 1) * NNP + I;
      std::fill_n(CMATRXGM.row(r, IBANDW), IBANDW, 0.0);
    }
    rows_cleared[I] = 1;
  };
  for (int r = 1; r <= 2 * NNP; ++r) RLDGM(r) = 0.0;
  const double G = static_cast<double>(mc.IGRAV);

  for (int k = 1; k <= NNP; ++k) {
    PWP(k) = STS_PWP2(SATRNG(k), RHO0N(k), GRAV, H(k));
    SWLP(k) = STS_SWLP(SATRNG(k), SWLN(k));
    TERML_P(k) = STS_THRMO(EXPTMS(k), TR(k), TRO(k), EYN(k));
  }

  // Solid density of each node and the material whose beta formed it: a node
  // met again in an element of the same material reuses its value.
  RArr1 RHOSNGM(NNP);
  IArr1 rhos_material(NNP);
  commit_bytes(RHOSNGM.data(), static_cast<std::size_t>(NNP) * sizeof(double));
  commit_bytes(rhos_material.data(), static_cast<std::size_t>(NNP) * sizeof(int));

  Tensor2222 AK, AKMT;
  int tensor_material = 0;  // material of AK and AKMT (none yet)
  Mat24 QXZL;
  MechElement e;
  Vec4 SATPLQ, RHOQ;
  // DN_AK_DN[i][j](r, s): direction j of node s in the equation of
  // direction i of node r.
  Mat4 DN_AK_DN[2][2];
  for (int L = 1; L <= NEL; ++L) {
    const int n = element_nodes(IE, L);
    const int mt = material(IE, L);
    const double beta = PROPG(mt, 9);
    SATPLQ.zero();
    RHOQ.zero();
    for (int s = 1; s <= n; ++s) {
      const int k = IE(L, s);
      SATPLQ(s) = (PWP(k) + SWLP(k)) + TERML_P(k);
      if (rhos_material(k) != mt) {
        RHOSNGM(k) = RHOS_PT(RHOSN(k), beta, PSO(k), PSN(k), EXPTMS(k), TRO(k), TR(k));
        rhos_material(k) = mt;
      }
      RHOQ(s) = SATRNG(k) * RHON(k) * PROSTY(k) * GRAV + (1.0 - PROSTY(k)) * RHOSNGM(k) * GRAV;
    }
    if (mt != tensor_material) {
      AK_LINR(PROPG(mt, 1), PROPG(mt, 2), AK);
      SWITCH_AK_LINR(AK, AKMT);
      tensor_material = mt;
    }
    element_coordinates(m, L, n, QXZL);
    mech_element(n, mc.IQUARG, m.tilt.CYLIND, QXZL, e);
    element_stiffness(n, AKMT, e.QDNDNL, DN_AK_DN);

    if (!rows.ordered()) continue;
    for (int r = 1; r <= n; ++r) {
      const int I = IE(L, r);
      const int nI = NLRN(I);
      // Slot of each column node in the row node's list: its first position,
      // found for all of them in one pass from the end of the list.  Four
      // named scalars stay in registers (an array of them went through the
      // stack, its reads stalled on the store of the whole array).
      const int c1 = IE(L, 1), c2 = IE(L, 2), c3 = IE(L, 3), c4 = n == 4 ? IE(L, 4) : 0;
      int p1 = 0, p2 = 0, p3 = 0, p4 = 0;
      const int* list = &LRN(1, I);
      for (int p = nI; p >= 1; --p) {
        const int v = list[p - 1];
        p1 = v == c1 ? p : p1;
        p2 = v == c2 ? p : p2;
        p3 = v == c3 ? p : p3;
        p4 = v == c4 ? p : p4;
      }
      const int col[4] = {c1, c2, c3, c4}, slot[4] = {p1, p2, p3, p4};
      for (int s = 1; s <= n; ++s)
        if (slot[s - 1] == 0) not_connected(m, I, col[s - 1], L, s);
      if (!rows_cleared[I]) clear_rows(I);
      const int xrow = rows.row(I, 1), zrow = rows.row(I, 2);
      double fx = RLDGM(xrow), fz = RLDGM(zrow);
      for (int s = 1; s <= n; ++s) {
        fx -= e.QNDNL(1, r, s) * SATPLQ(s);
        fz -= e.QNDNL(2, r, s) * SATPLQ(s);
        fz -= G * e.QNNL(r, s) * RHOQ(s);
        for (int i = 1; i <= 2; ++i) {
          const int row = i == 1 ? xrow : zrow;
          for (int j = 1; j <= 2; ++j)
            CMATRXGM(row, (j - 1) * nI + slot[s - 1]) += DN_AK_DN[i - 1][j - 1](r, s);
        }
      }
      RLDGM(xrow) = fx;
      RLDGM(zrow) = fz;
    }
  }
  for (int I = 1; I <= NNP; ++I)
    if (!rows_cleared[I]) clear_rows(I);
}

void STRESS_LINR(const Model& m, const RArr2& PROPG, const RArr2& DSPLMT, RArr3& TNODEGM) {
  const int NNP = m.gen.NNP, NEL = m.gen.NEL;
  const auto& IE = m.geometry.IE;
  // Lumped nodal weights: work storage of the call, every page of it written
  // below, so committed at once rather than faulted in page by page.
  RArr1 weight(NNP);
  commit_bytes(weight.data(), static_cast<std::size_t>(NNP) * sizeof(double));
  // Cleared by writing: the scatter below reads every entry back at once,
  // so handing the pages back (Array::fill) would only fault them in again.
  std::fill(TNODEGM.begin(), TNODEGM.end(), 0.0);
  Tensor2222 AK;
  int tensor_material = 0;  // material of AK (none yet)
  Mat24 QXZL, QDSPLT;
  MechElement e;
  // QSTS[a][c]: stress component (1, 1), (2, 2) and (1, 2) = (2, 1) of node a.
  double QSTS[4][3];
  for (int L = 1; L <= NEL; ++L) {
    const int n = element_nodes(IE, L);
    const int mt = material(IE, L);
    if (mt != tensor_material) {
      AK_LINR(PROPG(mt, 1), PROPG(mt, 2), AK);
      tensor_material = mt;
    }
    element_coordinates(m, L, n, QXZL);
    QDSPLT.zero();
    for (int a = 1; a <= n; ++a)
      for (int d = 1; d <= 2; ++d) QDSPLT(d, a) = DSPLMT(IE(L, a), d);
    mech_element(n, m.addon.mech.IQUARG, m.tilt.CYLIND, QXZL, e, MechSums::no_stiffness);
    // QSTS(a, i, j) sums AK(i, j, l, k) QNDNL(k, a, b) QDSPLT(l, b) over b,
    // then k, then l.  For the isotropic tensor only (l, k) = (1, 1), (2, 2)
    // (i = j) or (2, 1), (1, 2) (i /= j) can be non-zero; the exact zeros
    // add nothing to a finite sum and are left out.  AK(1, 2, ., .) and
    // AK(2, 1, ., .) are the same values, so (1, 2) and (2, 1) are one sum.
    const double A11[2] = {AK(1, 1, 1, 1), AK(1, 1, 2, 2)};
    const double A22[2] = {AK(2, 2, 1, 1), AK(2, 2, 2, 2)};
    const double A12[2] = {AK(1, 2, 2, 1), AK(1, 2, 1, 2)};
    for (int a = 1; a <= n; ++a) {
      double s11 = 0.0, s22 = 0.0, s12 = 0.0;
      for (int b = 1; b <= n; ++b) {
        const double q1 = e.QNDNL(1, a, b), q2 = e.QNDNL(2, a, b);
        const double u1 = QDSPLT(1, b), u2 = QDSPLT(2, b);
        s11 += A11[0] * q1 * u1;
        s11 += A11[1] * q2 * u2;
        s22 += A22[0] * q1 * u1;
        s22 += A22[1] * q2 * u2;
        s12 += A12[0] * q1 * u2;
        s12 += A12[1] * q2 * u1;
      }
      QSTS[a - 1][0] = s11;
      QSTS[a - 1][1] = s22;
      QSTS[a - 1][2] = s12;
    }
    for (int a = 1; a <= n; ++a) {
      const int g = IE(L, a);
      double row = 0.0;
      for (int b = 1; b <= n; ++b) row += e.QNNL(a, b);
      weight(g) += row;
      TNODEGM(g, 1, 1) += QSTS[a - 1][0];
      TNODEGM(g, 2, 1) += QSTS[a - 1][2];
      TNODEGM(g, 1, 2) += QSTS[a - 1][2];
      TNODEGM(g, 2, 2) += QSTS[a - 1][1];
    }
  }
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 2; ++i)
      for (int g = 1; g <= NNP; ++g)
        if (weight(g) != 0.0) TNODEGM(g, i, j) = TNODEGM(g, i, j) / weight(g);
}

}  // namespace qwm
