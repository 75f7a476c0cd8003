// The tangent system of one Newton iteration of the finite-strain model:
// element by element, the state of its nodes, its kinematics, stress update
// and tangent, its integrals, and their share of CMATRX and RLD.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/format.hpp"
#include "core/io.hpp"
#include "core/stop.hpp"
#include "mechanics/nonlinear/assembly_stages.hpp"
#include "mechanics/nonlinear/deck.hpp"
#include "mechanics/nonlinear/dof_lists.hpp"
#include "mechanics/nonlinear/nonlinear.hpp"
#include "mechanics/nonlinear/points.hpp"
#include "setup/model.hpp"

namespace qwm {

namespace nonlinear {

AssemblyWork::AssemblyWork(int D, int P, int NSPG_) : NDIM(D), MXNPEG(P), NSPG(NSPG_) {
  const std::int64_t S = NSPG + 1;
  const std::int64_t need = 6 * D * P + 15 * P + 4 * S * P + 6 * D * D * P + D * D * D * D * P +
                            P * P * D * D + P * D + 4 * P * P;
  store.assign(static_cast<std::size_t>(need), 0.0);
  double* next = store.data();
  auto take = [&](auto& view, auto... n) {
    using V = std::remove_reference_t<decltype(view)>;
    view = V(next, n...);
    next += view.size();
  };
  for (auto* v : {&QXZ, &XZQ1, &XZQ1P, &QXZP, &XZQ0, &DSPMT}) take(*v, D, P);
  for (auto* v : {&SATPLQ, &RHOQ, &QPSN, &QPSO, &QTH, &QTR, &QTRO, &QEXPN, &GPSN, &GPSO, &GTH, &GTR,
                  &GTRO, &GEXPN, &DEQSDR})
    take(*v, P);
  for (auto* v : {&QCPO, &QCW, &GCPO, &GCW}) take(*v, S, P);
  for (auto* v : {&GRDXU, &GRDXX, &GRDXXP, &T0, &BFFT, &BIVFT}) take(*v, D, D, P);
  take(GAT, D, D, D, D, P);
  take(DMG, P, P, D, D);
  take(R12, P, D);
  for (auto* v : {&DGRAV, &DNDX, &DNDY, &DNDZ}) take(*v, P, P);
  for (int k = 0; k < 9; ++k)
    QN[k] = ArrayView<double, 2>(QN_store[k], kElementCapacity, kElementCapacity);
}

namespace {

// The 2 x 2 stresses of nn points, stored point after point: one point's
// four values per step, read before they are written (a short copy that
// stays in place rather than becoming a library call).
void copy_points(int nn, const double* from, double* to) {
  for (int k = 0; k < 4 * nn; k += 4) {
    const double a = from[k], b = from[k + 1], c = from[k + 2], d = from[k + 3];
    to[k] = a;
    to[k + 1] = b;
    to[k + 2] = c;
    to[k + 3] = d;
  }
}

}  // namespace

int element_head(int NDIM, const IArr2& IE, int e, int& material) {
  if (NDIM == 2) {
    material = IE(e, 5);
    return IE(e, 4) == 0 ? 3 : 4;
  }
  int NNODE = 0, NFACE = 0, KIND = 0;
  ELENOD3D(IE(e, 5), IE(e, 7), NNODE, NFACE, KIND);
  material = IE(e, 9);
  return NNODE;
}

void gather(Model& m, const AssemblyInputs& in, int e, int nn, int material, AssemblyWork& w) {
  const NONLINEAR_GMECH& nonlinear = m.finite_strain;
  const int NDIM = w.NDIM, NSPG = in.NSPG;
  const double GRAV = m.addon.grav.GRAV, RHOREFG = nonlinear.RHOREFG;
  for (int i = 1; i <= nn; ++i) {
    const int n = in.IE(e, i);
    for (int c = 1; c <= NDIM; ++c) {
      w.QXZ(c, i) = in.XYZ(n, c);
      w.XZQ1P(c, i) = in.XYZPI(n, c);
      w.XZQ1(c, i) = w.QXZ(c, i);
      w.XZQ0(c, i) = in.XYZO(n, c);
      w.QXZP(c, i) = in.XYZPI(n, c);
      w.DSPMT(c, i) = in.DSPLMTT(n, c);
    }
    double S = 0.0, W = 0.0;
    for (int a = 1; a <= nonlinear.NPHG; ++a) {
      S = S + ((in.SATRN(a, n) * in.HTAL(a, n)) * RHOREFG) * GRAV;
      W = W + in.SATRN(a, n) * in.RHOAL(a, n);
    }
    W = W * in.THN(n);
    S = S + in.EXPTMS(n) * in.TR(n);
    for (int s = 1; s <= NSPG; ++s) S = S + in.EXPTSP(s) * in.CW(s, n);
    w.SATPLQ(i) = S;
    w.RHOQ(i) = (W + (1.0 - in.THN(n)) * in.RHOSN(n)) * GRAV;
    w.QPSN(i) = in.PSN(n);
    w.QTH(i) = in.THN(n);
    w.QPSO(i) = in.PSO(n);
    w.QTR(i) = in.TR(n);
    w.QTRO(i) = in.TRO(n);
    w.QEXPN(i) = in.EXPTMS(n);
    for (int s = 1; s <= NSPG; ++s) {
      w.QCPO(s, i) = in.CPO(s, n);
      w.QCW(s, i) = in.CW(s, n);
    }
  }
  const NodeFields Q{w.QPSN, w.QPSO, w.QTH, w.QTR, w.QTRO, w.QEXPN, w.QCPO, w.QCW};
  const PointFields G{w.GPSN, w.GPSO, w.GTH, w.GTR, w.GTRO, w.GEXPN, w.GCPO, w.GCW};
  // GETEL_PSTHC with the shape table of this element kind made once per call.
  if (!w.QN_ready[nn]) {
    point_shape_table(NDIM, nn, m.addon.mech.IQUARG, w.QN[nn]);
    w.QN_ready[nn] = true;
  }
  point_fields(nn, NSPG, w.QN[nn], Q, G);
  const int bad = AQUIRED_GDEQSDR(m, nn, in.MXSPG, NSPG, in.ISCN, w.GPSO, in.PROP(12, material),
                                  in.COMPSP, in.EXPTSP, in.PROP(13, material), w.GPSN, w.GTH, w.GCW,
                                  w.GCPO, w.GTR, w.GTRO, w.GEXPN, w.DEQSDR);
  // A non-finite term (an overflowing exponential, a zero density) would
  // spread NaN through the tangent, the system and the stresses.
  if (bad != 0)
    throw Stop(list_format({"ERROR! THE DENSITY-LAW TERM DEQSDR IS NOT FINITE IN ELEMENT", e,
                            "AT POINT", bad}));
}

bool kinematics(Model& m, const AssemblyInputs& in, int e, int nn, int material,
                bool first_increment, int IFIRST, AssemblyWork& w) {
  const int NDIM = w.NDIM, P = w.MXNPEG;
  NonlinearOptions opt;
  opt.NDIM = NDIM;
  opt.IQUARG = m.addon.mech.IQUARG;
  opt.KSSG = m.addon.kssg.KSSG;
  if (first_increment) {
    for (int k = 1; k <= P; ++k)
      for (int b = 1; b <= NDIM; ++b)
        for (int a = 1; a <= NDIM; ++a) {
          w.GRDXU(a, b, k) = 0.0;
          w.GRDXX(a, b, k) = a == b ? 1.0 : 0.0;
          w.GRDXXP(a, b, k) = a == b ? 1.0 : 0.0;
          w.T0(a, b, k) = 0.0;
        }
  } else {
    if (NDIM == 2) {
      // The two gradients on the step-start geometry share its derivatives.
      PlaneDerivatives D;
      plane_point_derivatives(nn, w.QXZP, opt.IQUARG, D);
      plane_gradients(nn, D, w.DSPMT, w.GRDXU);
      plane_point_derivatives(nn, w.XZQ0, opt.IQUARG, D);
      plane_gradients(nn, D, w.XZQ1P, w.GRDXXP);
      plane_gradients(nn, D, w.XZQ1, w.GRDXX);
    } else {
      GETEL_GRDXU3D(nn, w.QXZP, opt.IQUARG, w.DSPMT, w.GRDXU);
      GETEL_GRDXU3D(nn, w.XZQ0, opt.IQUARG, w.XZQ1P, w.GRDXXP);
      GETEL_GRDXU3D(nn, w.XZQ0, opt.IQUARG, w.XZQ1, w.GRDXX);
    }
    // The element's point stresses lie together in TOXEL (point by point,
    // each in column order), as in T0.
    if (NDIM == 2 && in.TOXEL.extent(1) == 2 && in.TOXEL.extent(2) == 2)
      copy_points(nn, &in.TOXEL(1, 1, 1, e), w.T0.data());
    else
      for (int k = 1; k <= nn; ++k)
        for (int b = 1; b <= NDIM; ++b)
          for (int a = 1; a <= NDIM; ++a) w.T0(a, b, k) = in.TOXEL(a, b, k, e);
  }

  for (int k = 1; k <= nn; ++k) {
    const auto F = w.GRDXX.block(k);
    double det;
    if (NDIM == 2) {
      det = F(2, 2) * F(1, 1) - F(2, 1) * F(1, 2);
    } else {
      det = F(3, 3) * F(2, 2) * F(1, 1) + F(2, 1) * F(3, 2) * F(1, 3) +
            F(1, 2) * F(2, 3) * F(3, 1) - F(1, 3) * F(2, 2) * F(3, 1) -
            F(2, 1) * F(1, 2) * F(3, 3) - F(1, 1) * F(2, 3) * F(3, 2);
    }
    // A collapsed element (det = 0) or a NaN would put NaN into the system
    // and the stresses: rejected like an inverted one.
    if (!(det > 0.0)) {
      m.con().list({"ERROR IN DEFORMATION,!F!<0"});
      m.finite_strain.ICRACK = 1;
      return false;
    }
  }

  PointMaterial mat;
  mat.PG1 = in.PROPG(material, 1);
  mat.PG2 = in.PROPG(material, 2);
  mat.PG3 = in.PROPG(material, 3);
  mat.PG4 = in.PROPG(material, 4);
  mat.PG5 = in.PROPG(material, 5);
  mat.PG6 = in.PROPG(material, 6);
  // Per point: the stress update on the previous geometry's B, then the
  // tangent on the present one, filed as SWITCH_AKFMTX files it.
  if (NDIM == 2) {
    for (int k = 1; k <= nn; ++k) {
      mat.DEQSDR = w.DEQSDR(k);
      plane_point_tangent(mat, w.GRDXXP.block(k).data(), w.GRDXU.block(k).data(),
                          w.GRDXX.block(k).data(), in.DTINC, IFIRST, opt, w.T0.block(k).data(),
                          w.GAT.block(k).data());
    }
  } else {
    for (int k = 1; k <= nn; ++k) {
      mat.DEQSDR = w.DEQSDR(k);
      BFFTCP(NDIM, w.GRDXXP.block(k), w.BFFT.block(k), w.BIVFT.block(k));
      AKMT_GRDXU(mat, w.BFFT.block(k), w.BIVFT.block(k), w.GRDXU.block(k), in.DTINC, opt,
                 w.T0.block(k));
      BFFTCP(NDIM, w.GRDXX.block(k), w.BFFT.block(k), w.BIVFT.block(k));
      switched_tangent(mat, w.BFFT.block(k), w.BIVFT.block(k), w.T0.block(k), in.DTINC, IFIRST, opt,
                       w.GAT.block(k));
    }
  }

  if (NDIM == 2) {
    if (nn == 4) TQ4_GM(opt, w.QXZ, w.GAT, w.T0, w.DMG, w.DGRAV, w.R12, w.DNDX, w.DNDZ);
    if (nn == 3) TQ3_GM(opt, w.QXZ, w.GAT, w.T0, w.DMG, w.DGRAV, w.R12, w.DNDX, w.DNDZ);
  } else {
    TQ468_GM(opt, nn, w.QXZ, w.GAT, w.T0, w.DMG, w.DGRAV, w.R12, w.DNDX, w.DNDY, w.DNDZ);
  }
  return true;
}

namespace {

// node_pairs with the dimension Dc and node count NNc fixed when non-zero
// (the loops then unroll), read at run time when zero.
template <int Dc, int NNc>
void scatter_pairs(const Model& m, int e, int nn_, const IArr2& IE, const AssemblyWork& w,
                   double wgrav, const IArr2& LRN, const IArr1& NLRN, RArr2& CMATRX, RArr1& RLD) {
  const int NDIM = Dc ? Dc : w.NDIM, nn = NNc ? NNc : nn_;
  const int NNP = m.gen.NNP, IPNTGG = m.addon.mech.IPNTGG;
  // DMG(i, j, c, r) at dmg[(i - 1) + (j - 1) s2 + (c - 1) s3 + (r - 1) s4].
  const double* dmg = w.DMG.data();
  const std::int64_t s2 = w.DMG.stride(2), s3 = w.DMG.stride(3), s4 = w.DMG.stride(4);
  const bool numbered = IPNTGG >= 1 && IPNTGG <= 4;
  int col[kElementCapacity];
  for (int j = 1; j <= nn; ++j) col[j - 1] = IE(e, j);
  for (int i = 1; i <= nn; ++i) {
    const int n = col[i - 1];
    const int len = NLRN(n);
    // Slot of every column node in the row node's list (its first
    // position), counted from 0.
    int slot[kElementCapacity];
    const int* list = node_slots(LRN, len, n);
    for (int j = 0; j < nn; ++j) {
      slot[j] = slot_in_row(list, len, col[j]);
      if (slot[j] == len)
        throw Stop(list_format({"ERROR! ELEMENT", e, "NODE", col[j],
                                "IS NOT IN THE NEIGHBOUR LIST OF NODE", n}));
    }
    if (!numbered) continue;
    int row[3] = {0, 0, 0};
    for (int c = 1; c <= NDIM; ++c) row[c - 1] = dof_number(IPNTGG, NNP, NDIM, n, c);
    // The right side of the row node in registers, the terms in the order
    // of the pairs.
    const int v = row[NDIM - 1];
    double f0 = RLD(row[0]) - w.R12(i, 1);
    double f1 = NDIM == 3 ? RLD(row[1]) - w.R12(i, 2) : 0.0;
    double fv = RLD(v) - w.R12(i, NDIM);
    for (int j = 1; j <= nn; ++j) {
      const double s = w.SATPLQ(j);
      f0 = f0 + w.DNDX(i, j) * s;
      if (NDIM == 3) f1 = f1 + w.DNDY(i, j) * s;
      fv = (fv - (w.DGRAV(i, j) * wgrav) * w.RHOQ(j)) + w.DNDZ(i, j) * s;
    }
    RLD(row[0]) = f0;
    if (NDIM == 3) RLD(row[1]) = f1;
    RLD(v) = fv;
    for (int r = 1; r <= NDIM; ++r) {
      double* C = &CMATRX(row[r - 1], 1);
      const std::int64_t ld = CMATRX.extent(1);
      for (int j = 1; j <= nn; ++j)
        for (int c = 1; c <= NDIM; ++c) {
          double* q = &C[((c - 1) * len + slot[j - 1]) * ld];
          // Each entry lies in its own column; a later element (on a mesh
          // numbered along rows, the one 8 nodes on) adds to the same column
          // a line further down.  Too many columns for the hardware to
          // follow: that line is asked for now.  A hint only (no fault).
          __builtin_prefetch(q + 8, 1);
          *q += dmg[(i - 1) + (j - 1) * s2 + (c - 1) * s3 + (r - 1) * s4];
        }
    }
  }
}

}  // namespace

void node_pairs(const Model& m, int e, int nn, const IArr2& IE, const AssemblyWork& w, double wgrav,
                const IArr2& LRN, const IArr1& NLRN, RArr2& CMATRX, RArr1& RLD) {
  if (w.NDIM == 2 && nn == 4)
    scatter_pairs<2, 4>(m, e, nn, IE, w, wgrav, LRN, NLRN, CMATRX, RLD);
  else if (w.NDIM == 2 && nn == 3)
    scatter_pairs<2, 3>(m, e, nn, IE, w, wgrav, LRN, NLRN, CMATRX, RLD);
  else
    scatter_pairs<0, 0>(m, e, nn, IE, w, wgrav, LRN, NLRN, CMATRX, RLD);
}

void store_stress(int nn, int e, const AssemblyWork& w, RArr4& TOXELT) {
  const int NDIM = w.NDIM;
  if (NDIM == 2 && TOXELT.extent(1) == 2 && TOXELT.extent(2) == 2) {
    copy_points(nn, w.T0.data(), &TOXELT(1, 1, 1, e));
    return;
  }
  for (int l = 1; l <= nn; ++l)
    for (int b = 1; b <= NDIM; ++b)
      for (int a = 1; a <= NDIM; ++a) TOXELT(a, b, l, e) = w.T0(a, b, l);
}

}  // namespace nonlinear

void GASEMBL(Model& m, int ISTEPG, int IPASSG, int ITN, const RArr2& PROP, const RArr2& PROPG,
             double DTINC, int MAXNP, int MXSPG, int NSPG, const IArr2& IE, int MAXEL,
             const IArr1& ISCN, const RArr1& COMPSP, const RArr1& EXPTSP, const RArr1& PSO,
             const RArr2& CPO, const RArr2& CW, int MXBW, int MXJBD, const RArr2& DSPLMTT,
             const RArr4& TOXEL, RArr4& TOXELT, const RArr2& SATRN, const RArr2& HTAL,
             const RArr1& THN, const RArr1& RHOSN, const RArr1& PSN, const RArr2& RHOAL,
             const RArr1& TR, const RArr1& TRO, const RArr1& EXPTMS, const RArr2& XYZ,
             const RArr2& XYZO, const RArr2& XYZPI, const IArr2& LRN, const IArr1& NLRN,
             RArr2& CMATRX, RArr1& RLD) {
  (void)MAXEL, (void)MXJBD;
  const int NDIM = m.gen.NDIM;
  const int IFIRST = ISTEPG == 1 && IPASSG == 1 ? 1 : 0;
  const double wgrav = static_cast<double>(m.addon.mech.IGRAV);
  const std::int64_t rows = static_cast<std::int64_t>(MAXNP) * NDIM;
  for (std::int64_t r = 1; r <= rows; ++r) RLD(r) = 0.0;
  // A node's rows are cleared when an element first reaches them, so that
  // the scatter finds their lines at hand rather than after a separate pass
  // over the whole matrix; the rows no element reaches (and every row when
  // the numbering adds nothing) are cleared at the end, in storage order.
  const int NNP = m.gen.NNP, IPNTGG = m.addon.mech.IPNTGG;
  const bool numbered = IPNTGG >= 1 && IPNTGG <= 4;
  std::vector<unsigned char> cleared(static_cast<std::size_t>(rows) + 1, 0);
  const auto clear_row = [&](std::int64_t r) {
    for (int s = 1; s <= MXBW; ++s) CMATRX(r, s) = 0.0;
    cleared[static_cast<std::size_t>(r)] = 1;
  };
  const auto clear_rest = [&] {
    for (int s = 1; s <= MXBW; ++s)
      for (std::int64_t r = 1; r <= rows; ++r)
        if (!cleared[static_cast<std::size_t>(r)]) CMATRX(r, s) = 0.0;
  };
  nonlinear::AssemblyWork w(NDIM, m.finite_strain.MXNPEG, NSPG);
  const nonlinear::AssemblyInputs in{
      PROP,  PROPG, DTINC, MXSPG, NSPG,  IE,  ISCN,  COMPSP, EXPTSP, PSO,    CPO, CW,   DSPLMTT,
      TOXEL, SATRN, HTAL,  THN,   RHOSN, PSN, RHOAL, TR,     TRO,    EXPTMS, XYZ, XYZO, XYZPI};
  const bool first_increment = ISTEPG == 1 && ITN == 1 && IPASSG == 1;
  for (int e = 1; e <= m.gen.NEL; ++e) {
    int material = 0;
    const int nn = nonlinear::element_head(NDIM, IE, e, material);
    nonlinear::gather(m, in, e, nn, material, w);
    if (!nonlinear::kinematics(m, in, e, nn, material, first_increment, IFIRST, w)) {
      clear_rest();
      return;
    }
    if (numbered)
      for (int i = 1; i <= nn; ++i)
        for (int c = 1; c <= NDIM; ++c) {
          const int r = dof_number(IPNTGG, NNP, NDIM, IE(e, i), c);
          if (!cleared[static_cast<std::size_t>(r)]) clear_row(r);
        }
    nonlinear::node_pairs(m, e, nn, IE, w, wgrav, LRN, NLRN, CMATRX, RLD);
    nonlinear::store_stress(nn, e, w, TOXELT);
  }
  clear_rest();
}

}  // namespace qwm
