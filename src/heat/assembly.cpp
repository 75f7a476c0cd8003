// Global assembly of the heat equation: the Eulerian forms (TASEMB) and the
// Lagrangian values of the Lagrangian-Eulerian step (TASEMB_LGRN), which share
// the gather of one element, the source search, the well loop and the search
// of a neighbour slot.
#include <cassert>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/format.hpp"
#include "core/neighbour_slot.hpp"
#include "core/node_matrix.hpp"
#include "core/stop.hpp"
#include "heat/heat.hpp"
#include "quadrature/heat_q3.hpp"
#include "quadrature/heat_q4.hpp"
#include "quadrature/lumped_projection.hpp"
#include "quadrature/point_rules.hpp"
#include "setup/material_rows.hpp"
#include "setup/utilities.hpp"

namespace qwm {

namespace {

// Slot of node NJ in `lrn`, node NI's row of NJBD slots, counted from 0.  A
// missing entry stops the run, after `before_stop` has cleared what the
// call fills.
template <class Clear>
int row_slot(const HeatSettings& s, const int* lrn, int NI, int NJ, int M, int JQ,
             const Clear& before_stop) {
  const int k = slot_in_row(lrn, s.NJBD, NJ);
  if (k == s.NJBD) [[unlikely]] {
    before_stop();
    missing_neighbour_stop(NI, NJ, M, JQ, s.printout, "HEAT");
  }
  return k;
}

// Whether the slots kept in the work serve this call (slots below 256):
// the kept ones stay if the neighbour lists are those they were found in,
// else every element's are found again.
bool keep_slots(const HeatSettings& s, HeatArrays& a) {
  return a.work.kept.prepare(a.LRN, s.NNP, s.NJBD, s.NEL);
}

// The slots of element M's pairs of nodes: slot[4 * (iq - 1) + jq - 1] that
// of local node jq in the row of local node iq, counted from 0.  Kept ones
// when `keep` and the element's nodes are those they were found for, else
// found now, row by row (a missing one stops the run).
template <class Clear>
void element_slots(const HeatSettings& s, HeatArrays& a, bool keep, int M, const int* nodes,
                   int nen, int* slot, const Clear& before_stop) {
  a.work.kept.element(keep, M, nodes, nen, slot, [&](int iq, int jq) {
    return row_slot(s, node_slots(a.LRN, s.NJBD, nodes[iq]), nodes[iq], nodes[jq], M, jq + 1,
                    before_stop);
  });
}

// Well rate of a chemistry well profile: the tabulated rate over 2 pi in
// axisymmetric runs.
double well_rate(const HeatSettings& s, const HeatArrays& a, int I, double& density, int NI) {
  const int p = a.IWTYP(I, s.NOSP + 1);
  const double q = a.WSS(p, s.NOSP + 1) / std::pow(kTwoPi, s.quad.CYLIND);
  density = q > 0.0 ? a.WSS(p, s.NOSP + 2) : a.RHON(NI);
  return q;
}

// What the element gather reads of a node, adjacent per node in the work
// (formed once per call): coordinates, flux, 1/DTI, head and its rate, the
// rate of change of the water's heat capacity, the consolidation factor
// before the material's compressibility and the node's own, heat of
// reaction, old temperature.
enum NodeValue : int { kX, kZ, kVX, kVZ, kDLT, kHW, kDHDT, kDTQ, kCN, kCNSLDA, kRTEM, kTRP };
static_assert(kTRP < HeatAssemblyWork::kNodeValues);
constexpr int kNV = HeatAssemblyWork::kNodeValues;

// Forms the node values of nodes 1..NNP, with the operations the gather of
// an element corner would do (so the same bits).
const double* gather_nodes(const HeatSettings& s, HeatArrays& a) {
  a.work.allocate(s.NNP);
  double* p = a.work.node.data();
  const double Cw = s.SPHTW;
  for (int i = 1; i <= s.NNP; ++i, p += kNV) {
    p[kX] = a.XZ(i, 1);
    p[kZ] = a.XZ(i, 2);
    p[kVX] = a.VXZ(i, 1);
    p[kVZ] = a.VXZ(i, 2);
    p[kDLT] = 1.0 / a.DTI(i, 1);
    p[kHW] = a.HW(i);
    p[kDHDT] = a.DHDT(i);
    const double rt = a.RHON(i) * a.THN(i), rtp = a.RHONP(i) * a.THN(i);
    // No step length (steady-only decks): no change of the water's capacity.
    p[kDTQ] = s.DELT != 0.0 ? Cw * (rt - rtp) / s.DELT : 0.0;
    p[kCN] = Cw * 0.5 * (rt + rtp);
    p[kCNSLDA] = a.CNSLDA(i);
    p[kRTEM] = a.RTENTHP(i);
    p[kTRP] = a.TRP(i);
  }
  return a.work.node.data();
}

// The element work data of element M from the node values `nv`; returns its
// node count and its nodes.
int gather(const HeatSettings& s, const HeatArrays& a, const double* nv, int M,
           HeatElementInput& in, int* nodes) {
  const int nen = a.IE(M, 4) != 0 ? 4 : 3;
  const int mat = material(a.IE, M);
  // The mesh reader refuses materials and nodes outside their ranges.
  assert(mat >= 1 && mat <= a.PROP.extent(2) && mat <= a.PROPT.extent(2));
  const double Cw = s.SPHTW;
  const double ALPHAP = a.PROP(prop::kMediumCompressibility, mat);
  in.SPHTW = Cw;
  for (int iq = 1; iq <= nen; ++iq) nodes[iq - 1] = a.IE(M, iq);
  if (nen == 3) nodes[3] = 0;
  for (int iq = 1; iq <= nen; ++iq) {
    assert(nodes[iq - 1] >= 1 && nodes[iq - 1] <= s.NNP);
    const double* p = nv + static_cast<std::ptrdiff_t>(nodes[iq - 1] - 1) * kNV;
    in.XQ(iq) = p[kX];
    in.ZQ(iq) = p[kZ];
    in.VXQ(iq) = p[kVX];
    in.VZQ(iq) = p[kVZ];
    in.DLTQ(iq) = p[kDLT];
    in.HWG(iq) = p[kHW];
    in.DHDTG(iq) = p[kDHDT];
    in.DTQ(iq) = p[kDTQ];
    in.CNSLDQ(iq) = p[kCN] * ALPHAP * p[kCNSLDA];
    in.RTEMQ(iq) = p[kRTEM];
  }
  for (int iq = 1; iq <= nen; ++iq) {
    in.EFPORG(iq) = a.EFFPOR(iq, M);
    in.DTHG(iq) = a.DTH(iq, M);
    in.AKXG(iq) = a.AKTC(1, iq, M);
    in.AKZG(iq) = a.AKTC(2, iq, M);
    in.AKXZG(iq) = a.AKTC(3, iq, M);
  }
  // A triangle's fourth entries (read by no triangle routine) zero, not left
  // from the element before: the element memo compares every input byte.
  for (int iq = nen + 1; iq <= 4; ++iq)
    in.XQ(iq) = in.ZQ(iq) = in.VXQ(iq) = in.VZQ(iq) = in.DLTQ(iq) = in.HWG(iq) = in.DHDTG(iq) =
        in.DTQ(iq) = in.CNSLDQ(iq) = in.RTEMQ(iq) = in.EFPORG(iq) = in.DTHG(iq) = in.AKXG(iq) =
            in.AKZG(iq) = in.AKXZG(iq) = 0.0;
  const double rbcm = a.PROP(prop::kBulkDensity, mat) * a.PROPT(propt::kMediumHeatCapacity, mat);
  for (int iq = 1; iq <= 4; ++iq) {
    in.RCW(iq) = a.RHO(iq, M) * Cw;
    in.RBCM(iq) = rbcm;
    in.THK(iq) = a.TH(iq, M);
  }
  in.ALPHAP = ALPHAP;
  in.PORNE = a.PROP(prop::kPorosity, mat);
  in.WCRR = a.PROP(prop::kResidualContent, mat);
  // Source: the first chemistry source of the element gives the water rate
  // and density, the first heat source of the element the temperature.
  in.SOSQ = in.RHOSQ = in.TSOSQ = 0.0;
  for (int i = 1; i <= s.NSELC; ++i) {
    if (a.LES(i) != M) continue;
    const int p = a.ISTYP(i, s.NOSP + 1);
    in.SOSQ = a.SOS(p, s.NOSP + 1);
    in.RHOSQ = a.SOS(p, s.NOSP + 2);
    for (int j = 1; j <= s.NSELT; ++j)
      if (a.LEST(j) == M) {
        in.TSOSQ = a.SOST(a.ISTYPT(j));
        break;
      }
    break;
  }
  return nen;
}

// The Eulerian element matrices of element M (its work data gathered from
// the node values `nv`, its side weights from WETAB); returns its node count
// and its nodes.
int element_matrices(const HeatSettings& s, HeatArrays& a, const double* nv, const QuadOptions& opt,
                     int M, HeatElementInput& in, SideWeights& wsd, HeatMatrices& e, int* nodes) {
  const int nen = gather(s, a, nv, M, in, nodes);
  for (int k = 1; k <= 4; ++k) wsd(k) = k <= nen ? a.WETAB(k, M) : 0.0;
  a.work.eulerian.get(
      M, e,
      [&] {
        if (nen == 4)
          Q4T(opt, wsd, in, e);
        else
          Q3T(opt, wsd, in, e);
      },
      nen, opt, wsd, in);
  return nen;
}

// Opens a call of the memo of the Eulerian or of the Lagrangian element
// matrices.
void prepare_eulerian_memo(const HeatSettings& s, HeatArrays& a) {
  a.work.eulerian.prepare(s.NEL,
                          ElementMemo::key_size<int, QuadOptions, SideWeights, HeatElementInput>(),
                          sizeof(HeatMatrices));
}
void prepare_lagrangian_memo(const HeatSettings& s, HeatArrays& a) {
  a.work.lagrangian.prepare(s.NEL, ElementMemo::key_size<int, QuadOptions, HeatElementInput>(),
                            sizeof(LagrangianHeatMatrices));
}

// The element rules of the heat step: the run's quadrature with its
// advection form and steady switch.
QuadOptions element_options(const HeatSettings& s, int LGRNT) {
  QuadOptions opt = s.quad;
  opt.LGRNT = LGRNT;
  opt.KSS = s.KSS;
  return opt;
}

// A node whose rows follow the Eulerian advective form in the Lagrangian
// form: a heat boundary node (codes 1 to 4) when ILEBF is set.
bool eulerian_boundary_row(const HeatSettings& s, const HeatArrays& a, int ni) {
  return s.ILEBF != 0 && a.IBT(ni) != 0 && a.IBT(ni) != 5;
}

// CMATRX := 0 over rows i0..i1: the band's first `width` columns, or the
// rows' first `slots` slots of the node-neighbour form.
void clear_band(RArr2& CMATRX, int i0, int i1, int width) {
  for (int k = 1; k <= width; ++k)
    for (int i = i0; i <= i1; ++i) CMATRX(i, k) = 0.0;
}
void clear_rows(RArr2& CMATRX, int slots, int i0, int i1) {
  NodeRows C = node_rows(CMATRX, slots);
  for (int i = i0; i <= i1; ++i)
    for (int k = 1; k <= slots; ++k) C(i, k) = 0.0;
}

// The least share of an inflow row's own mass terms at its Lagrangian
// neighbours with which they read its rate for it to carry their missing
// terms (inflow_rates_as_read); below it (the nodal rule: none) the rate
// stays as the interpolation left it.
constexpr double kReadShare = 1e-10;

[[noreturn]] void lgrnt_steady_stop(const HeatSettings& s) {
  const std::string text = list_format({"LGRNT SHOULD BE ZERO WHEN KSS.LE.0,STOP"});
  if (s.console) s.console->line(text);
  if (s.printout) s.printout->write(text);
  throw Stop::written("LGRNT SHOULD BE ZERO WHEN KSS.LE.0,STOP");
}

}  // namespace

void TASEMB(const HeatSettings& s, HeatArrays& a) {
  const int nnp = s.NNP, njbd = s.NJBD;
  const bool steady = s.KSS <= 0;
  const double wn = steady ? 1.0 : s.W, wo = steady ? 0.0 : 1.0 - s.W;
  const double d = s.KSS > 0 ? 1.0 / s.DELT : 0.0;
  if (steady)
    for (int i = 1; i <= nnp; ++i) a.DTI(i, 1) = 0.0;
  const bool band = s.IPNTS <= 0;
  NodeRows C = node_rows(a.CMATRX, njbd);
  for (int i = 1; i <= nnp; ++i) {
    a.RVCTR(i) = 0.0;
    a.RLD(i, 1) = 0.0;
  }
  // The rows of MMTRX, SMDVK and SMDVK1 are cleared when the element loop
  // first reaches them (while they are in cache), the rows of nodes outside
  // every element after it.
  const double* nv = gather_nodes(s, a);
  std::vector<unsigned char>& cleared = a.work.reached;
  std::fill(cleared.begin(), cleared.begin() + nnp + 1, 0);
  const auto clear_parts = [&](int i) {
    double* sm = node_slots(a.SMDVK, njbd, i);
    double* sv = node_slots(a.SMDVK1, njbd, i);
    double* mm = node_slots(a.MMTRX, njbd, i);
    for (int k = 0; k < njbd; ++k) sm[k] = sv[k] = mm[k] = 0.0;
    cleared[i] = 1;
  };
  // CMATRX is cleared where it is filled, at the end (nothing reads it in
  // between).  On the way to a stop every array the call fills is cleared:
  // a stopped assembly leaves nothing of an earlier system nor half of its
  // own.
  const auto clear_all = [&] {
    if (band)
      clear_band(a.CMATRX, 1, nnp, s.IBAND);
    else
      clear_rows(a.CMATRX, njbd, 1, nnp);
    for (int i = 1; i <= nnp; ++i) {
      a.RVCTR(i) = 0.0;
      a.RLD(i, 1) = 0.0;
      clear_parts(i);
    }
  };

  // A Lagrangian-Eulerian steady solve stops at its first element
  // coefficient (after that coefficient's slot is found), before any store.
  if (s.LGRNT == 1 && steady && s.NEL >= 1) {
    clear_all();
    const int n1 = a.IE(1, 1);
    row_slot(s, node_slots(a.LRN, njbd, n1), n1, n1, 1, 1, clear_all);
    lgrnt_steady_stop(s);
  }

  const QuadOptions opt = element_options(s, s.LGRNT);
  HeatElementInput in;
  HeatMatrices e;
  SideWeights wsd;
  int nodes[4] = {0, 0, 0, 0};
  prepare_eulerian_memo(s, a);
  const bool conservative = s.LGRNT == -1;
  const bool keep = keep_slots(s, a);
  for (int M = 1; M <= s.NEL; ++M) {
    const int nen = element_matrices(s, a, nv, opt, M, in, wsd, e, nodes);
    double told[4];
    for (int jq = 0; jq < nen; ++jq)
      told[jq] = nv[static_cast<std::ptrdiff_t>(nodes[jq] - 1) * kNV + kTRP];
    // The slots first (a missing one stops the run), then the stores
    // through row pointers: the entries of one row are adjacent.
    int slots[16];
    element_slots(s, a, keep, M, nodes, nen, slots, clear_all);
    for (int iq = 1; iq <= nen; ++iq) {
      const int ni = nodes[iq - 1];
      a.RLD(ni, 1) += e.QR(iq);
      const int* slot = slots + 4 * (iq - 1);
      if (!cleared[ni]) clear_parts(ni);
      double* sm = node_slots(a.SMDVK, njbd, ni);
      double* mm = node_slots(a.MMTRX, njbd, ni);
      // The row's right side is summed in a register, term by term in the
      // same order as into RVCTR itself.
      double r = a.RVCTR(ni);
      if (s.LGRNT != 1 || eulerian_boundary_row(s, a, ni)) {
        double* sv = node_slots(a.SMDVK1, njbd, ni);
        for (int jq = 1; jq <= nen; ++jq) {
          const int k = slot[jq - 1];
          const double S = conservative
                               ? e.QD(iq, jq) + e.QH(iq, jq) + e.QC(iq, jq) + e.QCNSLD(iq, jq)
                               : e.QD(iq, jq) + e.QC(iq, jq) + e.QCNSLD(iq, jq) - e.QFDT(iq, jq);
          sm[k] += S;
          sv[k] += -e.QV(iq, jq);
          r -= wo * (S - e.QV(iq, jq)) * told[jq - 1];
          mm[k] += e.QA(iq, jq) * d;
          r += e.QA(iq, jq) * d * told[jq - 1];
        }
      } else {
        for (int jq = 1; jq <= nen; ++jq) {
          const int k = slot[jq - 1];
          const int nj = nodes[jq - 1];
          sm[k] += e.QD(iq, jq) + e.QC(iq, jq) + e.QCNSLD(iq, jq) - e.QFDT(iq, jq);
          r += wo * e.QAA(iq, jq) * a.RLGRNR(nj, 2, 1);
          mm[k] += e.QAT(iq, jq);
          r += e.QAT(iq, jq) * a.TRS(nj);
        }
      }
      a.RVCTR(ni) = r;
    }
  }

  for (int i = 1; i <= nnp; ++i)
    if (!cleared[i]) clear_parts(i);

  const double Cw = s.SPHTW;
  for (int i = 1; i <= s.NWNPC; ++i) {
    const int ni = a.NPW(i);
    double rho = 0.0;
    const double q = well_rate(s, a, i, rho, ni);
    for (int j = 1; j <= s.NWNPT; ++j) {
      if (a.NPWT(j) != ni) continue;
      const double tw = a.WSST(a.IWTYPT(j));
      const int dk = 1 + row_slot(s, node_slots(a.LRN, njbd, ni), ni, ni, 0, 0, clear_all);
      if (s.LGRNT == -1) {
        if (q > 0.0)
          a.RLD(ni, 1) += q * tw * Cw * rho;
        else
          a.SMDVK(dk, ni) += -rho * Cw * q;
      } else if (q > 0.0) {
        a.RLD(ni, 1) += q * tw * Cw * rho;
        a.SMDVK(dk, ni) += rho * Cw * q;
        if (s.LGRNT == 0 || (s.LGRNT == 1 && s.ILEBF == 1 && a.IBT(ni) != 0 && a.IBT(ni) != 5))
          a.RLD(ni, 1) -= wo * rho * Cw * q * a.TRP(ni);
      }
    }
  }

  for (int i = 1; i <= nnp; ++i) a.RVCTR(i) += a.RLD(i, 1);
  // Rows in blocks: a block's band lines are cleared and filled while they
  // are in cache (the band runs down its columns, a row across them).
  constexpr int kBlock = 64;
  double* const band0 = a.CMATRX.data();
  const std::int64_t ld = a.CMATRX.extent(1);
  for (int i0 = 1; i0 <= nnp; i0 += kBlock) {
    const int i1 = i0 + kBlock - 1 < nnp ? i0 + kBlock - 1 : nnp;
    if (band)
      clear_band(a.CMATRX, i0, i1, s.IBAND);
    else
      clear_rows(a.CMATRX, njbd, i0, i1);
    for (int i = i0; i <= i1; ++i) {
      const int* lrn = node_slots(a.LRN, njbd, i);
      const double* mm = node_slots(a.MMTRX, njbd, i);
      const double* sm = node_slots(a.SMDVK, njbd, i);
      const double* sv = node_slots(a.SMDVK1, njbd, i);
      if (band) {
        // Entry (i, j - i + IHBP) lies at base + j * ld.
        bounds_check(1, i, ld);
        const std::int64_t base = (i - 1) + static_cast<std::int64_t>(s.IHBP - 1 - i) * ld;
        for (int k = 0; k < njbd; ++k) {
          const int j = lrn[k];
          if (j <= 0) continue;
          bounds_check(2, j - i + s.IHBP, a.CMATRX.extent(2));
          band0[base + j * ld] += mm[k] + wn * sm[k] + wn * sv[k];
        }
      } else {
        double* row = C.row(i, njbd);
        for (int k = 0; k < njbd; ++k)
          if (lrn[k] > 0) row[k] += mm[k] + wn * sm[k] + wn * sv[k];
      }
    }
  }
}

void inflow_rates_as_read(const HeatSettings& s, HeatArrays& a,
                          const std::vector<unsigned char>& inflow) {
  const int nnp = s.NNP;
  const std::size_t N = static_cast<std::size_t>(nnp) + 1;
  std::vector<double>&read = a.work.read, &missing = a.work.missing, &own = a.work.own;
  read.assign(N, 0.0);
  missing.assign(N, 0.0);
  own.assign(N, 0.0);
  const auto inflow_row = [&](int n) { return inflow[static_cast<std::size_t>(n)] != 0; };
  const auto lagrangian_row = [&](int n) { return !eulerian_boundary_row(s, a, n); };
  const QuadOptions opt = element_options(s, s.LGRNT);
  HeatElementInput in;
  HeatMatrices e;
  SideWeights wsd;
  int nodes[4] = {0, 0, 0, 0};
  const double* nv = gather_nodes(s, a);
  prepare_eulerian_memo(s, a);
  // The plain mass terms between the inflow rows and their Lagrangian
  // neighbours, element by element (those without an inflow node add none).
  for (int M = 1; M <= s.NEL; ++M) {
    const int nen = a.IE(M, 4) != 0 ? 4 : 3;
    bool any = false;
    for (int iq = 1; iq <= nen; ++iq) any = any || inflow_row(a.IE(M, iq));
    if (!any) continue;
    element_matrices(s, a, nv, opt, M, in, wsd, e, nodes);
    for (int iq = 1; iq <= nen; ++iq) {
      const int I = nodes[iq - 1];
      if (!inflow_row(I)) continue;
      const std::size_t i = static_cast<std::size_t>(I);
      for (int jq = 1; jq <= nen; ++jq) {
        const int J = nodes[jq - 1];
        if (!lagrangian_row(J)) continue;
        missing[i] += e.QAA(iq, jq) * a.RLGRNR(J, 2, 1);
        own[i] += std::abs(e.QAA(iq, jq));
        read[i] += e.QAA(jq, iq);
      }
    }
  }
  for (int I = 1; I <= nnp; ++I) {
    const std::size_t i = static_cast<std::size_t>(I);
    if (inflow_row(I) && read[i] > kReadShare * own[i]) a.RLGRNR(I, 2, 1) = missing[i] / read[i];
  }
}

void LANGVT(const RArr1& RHOBN, const RArr1& RHON, const RArr1& THN, const RArr1& SHTMN,
            const RArr2& VXZ, RArr2& VTRKT, int NNP, double SPHTW) {
  for (int n = 1; n <= NNP; ++n) {
    const double D = SPHTW * RHON(n) * THN(n) + RHOBN(n) * SHTMN(n);
    for (int c = 1; c <= 2; ++c) VTRKT(n, c) = D > 0.0 ? SPHTW * RHON(n) * VXZ(n, c) / D : 0.0;
  }
}

void TASEMB_LGRN(const HeatSettings& s, HeatArrays& a, const std::vector<unsigned char>* inflow) {
  const int nnp = s.NNP;
  // Cleared at the start, and again on the way to a stop.
  const auto clear_all = [&] {
    for (int n = 1; n <= nnp; ++n) a.RLGRNP(n, 1, 1) = a.RLGRNP(n, 2, 1) = 0.0;
  };
  clear_all();
  const QuadOptions opt = element_options(s, 1);
  HeatElementInput in;
  LagrangianHeatMatrices e;
  int nodes[4] = {0, 0, 0, 0};
  const double* nv = gather_nodes(s, a);
  prepare_lagrangian_memo(s, a);
  const bool keep = keep_slots(s, a);
  // The element sums go through the lumped projection frame, so that an
  // axis node of an axisymmetric section under the nodal rule takes the sums
  // without the radius factor that its weight AUNIT holds.
  const ProjectionMesh pm{a.XZ, a.IE, s.NNP, s.NEL};
  const bool links = inflow != nullptr && s.ILEBF == 1 && s.KSS == 1 && s.W < 1.0;
  const auto lagrangian_row = [&](int n) { return !eulerian_boundary_row(s, a, n); };
  const auto inflow_row = [&](int n) { return (*inflow)[static_cast<std::size_t>(n)] != 0; };
  project_elements<2>(
      pm, opt, nodal_rule(s.quad.IQUAD),
      [&](int M, int nen, const QuadOptions& o, const Vec4&, const Vec4&, Mat<2, 4>& R) {
        gather(s, a, nv, M, in, nodes);
        a.work.lagrangian.get(
            M, e,
            [&] {
              if (nen == 4)
                Q4T_L(o, in, e);
              else
                Q3T_L(o, in, e);
            },
            nen, o, in);
        // Every pair of the element's nodes must be in the neighbour lists
        // (a missing one stops the run).
        int slots[16];
        element_slots(s, a, keep, M, nodes, nen, slots, clear_all);
        // The element load QR (injected heat, heat of reaction) enters the
        // Eulerian load in full; column 2 carries only the terms that act on
        // the tracked temperatures.
        for (int iq = 1; iq <= nen; ++iq) {
          double stored = 0.0, gain = 0.0;
          for (int jq = 1; jq <= nen; ++jq) {
            const int nj = nodes[jq - 1];
            gain -= (e.QD(iq, jq) + e.QC(iq, jq) + e.QCNSLD(iq, jq) - e.QFDT(iq, jq)) * a.TRS(nj);
            stored += e.QAT(iq, jq) * a.TRS(nj);
          }
          // With Eulerian boundary rows and an old-time part, a Lagrangian
          // row takes its link to a variable inflow node's row on the old
          // level TRP, the level that row's own old-time term reads: the two
          // then exchange the same heat (on the tracked level the oblique
          // plane was short by 3-10 % from the second step at W 0.5).
          if (links && lagrangian_row(nodes[iq - 1])) {
            const int ni = nodes[iq - 1];
            for (int jq = 1; jq <= nen; ++jq) {
              const int nj = nodes[jq - 1];
              if (lagrangian_row(nj) || !inflow_row(nj)) continue;
              gain -= (e.QD(iq, jq) + e.QC(iq, jq) + e.QCNSLD(iq, jq) - e.QFDT(iq, jq)) *
                      ((a.TRP(nj) - a.TRP(ni)) - (a.TRS(nj) - a.TRS(ni)));
            }
          }
          R(1, iq) = stored;
          R(2, iq) = gain;
        }
      },
      [&](int c, int n, double v) { a.RLGRNP(n, c, 1) += v; });
  const double Cw = s.SPHTW;
  for (int i = 1; i <= s.NWNPC; ++i) {
    const int ni = a.NPW(i);
    double rho = 0.0;
    const double q = well_rate(s, a, i, rho, ni);
    if (q <= 0.0) continue;
    for (int j = 1; j <= s.NWNPT; ++j)
      if (a.NPWT(j) == ni) a.RLGRNP(ni, 2, 1) -= rho * Cw * q * a.TRS(ni);
  }
  for (int c = 1; c <= 2; ++c)
    for (int n = 1; n <= nnp; ++n) a.RLGRNP(n, c, 1) = a.RLGRNP(n, c, 1) / a.AUNIT(n);
}

}  // namespace qwm
