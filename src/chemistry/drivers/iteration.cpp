// The change measure, relaxation and printed table shared by the transport
// drivers.
#include "chemistry/drivers/iteration.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "setup/condition_counts.hpp"
#include "quadrature/side_integrals.hpp"
#include "setup/model.hpp"
#include "setup/printout.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/track.hpp"
#include "setup/utilities.hpp"
#include "tracking/inflow_exits.hpp"
#include "tracking/tracking.hpp"

namespace qwm {

namespace {

std::string value_text(double v) {
  std::string s = fortran_format("(1PE14.6)", {v});
  const auto b = s.find_first_not_of(' ');
  return b == std::string::npos ? s : s.substr(b);
}

[[noreturn]] void stop_not_finite(Model& m, const MeasureSite& site, int K, int NP, double t,
                                  double tw) {
  const std::string msg = std::string("NON-FINITE CHANGE IN ") + site.driver + " AT STEP " +
                          std::to_string(site.ITIME) + ", ITERATION " + std::to_string(site.ITER) +
                          ": VARIABLE " + std::to_string(K) + ", NODE " + std::to_string(NP) +
                          ", T = " + value_text(t) + ", TW = " + value_text(tw);
  driver_print(m, " " + msg);
  throw Stop(msg + divergence_hint(m, "a smaller time step DELT or another solver code IPNTS",
                                   deck_named(m, m.fid.IUNIT_CHEM, "chemistry deck")));
}

}  // namespace

namespace {

// The quick pass over a block of nodes b..e - 1 of one variable (t[i] =
// T(i, K), tw[i] = TW(i, K)): true when no node of the block can replace
// DIFMAX, shown by a test a little stricter than the node loop's:
//   a < |TW| (DIFMAX (1 - 2E-14)) + the smallest subnormal,
// which holds for a = 0 and, for a bound of the normal range, is the test
// without the addition.
// With |TW| > 1E-99 and DIFMAX >= 1E-200 (no product below the normal
// range) the first puts a below the node loop's DIFMAX |TW| (1 - 1E-14)
// whatever the roundings; with |TW| <= 1E-99 it puts a below DIFMAX; a zero
// change never replaces a DIFMAX >= 0.  A NaN or an infinity fails it.  A
// negative DIFMAX (nothing measured yet), or one in (0, 1E-200), leaves the
// block to the node loop.  Node codes are not looked at (a node left out
// only costs the node loop's pass).
//
// Two nodes at a time in the compiler's generic vectors (one SSE2 register
// on x86-64), four per loop turn: a comparison gives -1 in a lane where it
// holds, 0 where not, and the lanes are and-ed together; the absolute value
// clears the sign bit.  No branch depends on the data and the arrays do not
// overlap, so the loop is one straight vector sequence.
//
// With relax, the same pass also relaxes TW := OME T + (1 - OME) TW and
// keeps the old TW of node i in keep[i - b] for the node loop.
typedef double V __attribute__((vector_size(16)));
typedef std::int64_t M __attribute__((vector_size(16)));

bool quick_test_usable(double DIFMAX) { return DIFMAX == 0.0 || DIFMAX >= 1.0e-200; }

template <bool relax>
using ColumnPtr = std::conditional_t<relax, double*, const double*>;

template <bool relax>
bool quick_pass(const double* __restrict t, ColumnPtr<relax> __restrict tw, double* __restrict keep,
                std::int64_t b, std::int64_t e, double DIFMAX, double OME, double floor) {
  const bool usable = quick_test_usable(DIFMAX);
  if (!relax && !usable) return false;
  const double scaled = DIFMAX * (1.0 - 2.0e-14);
  // The smallest subnormal added to the bound lets a zero change pass and
  // leaves a bound of the normal range as it is.
  const double least = std::numeric_limits<double>::denorm_min();
  const V D = V{} + scaled, L = V{} + least, F = V{} + floor;
  const V W1 = V{} + OME, W0 = V{} + (1.0 - OME);
  const M magnitude = M{} + std::numeric_limits<std::int64_t>::max();  // all but the sign
  M below0 = M{} - 1, below1 = M{} - 1;
  auto lane = [&](std::int64_t i, M& below) {
    V tv, twv;
    std::memcpy(&tv, t + i, sizeof tv);
    std::memcpy(&twv, tw + i, sizeof twv);
    const V a = reinterpret_cast<V>(reinterpret_cast<M>(tv - twv) & magnitude);
    V atw = reinterpret_cast<V>(reinterpret_cast<M>(twv) & magnitude);
    if (floor > 0.0) atw = atw < F ? F : atw;
    below &= a < atw * D + L;
    if constexpr (relax) {
      std::memcpy(keep + (i - b), &twv, sizeof twv);
      const V r = W1 * tv + W0 * twv;
      std::memcpy(tw + i, &r, sizeof r);
    }
  };
  std::int64_t i = b;
  for (; i + 4 <= e; i += 4) {
    lane(i, below0);
    lane(i + 2, below1);
  }
  for (; i + 2 <= e; i += 2) lane(i, below0);
  below0 &= below1;
  bool pass = (below0[0] & below0[1]) == -1;
  for (; i < e; ++i) {
    const double tv = t[i], twv = tw[i];
    const double atw = std::abs(twv);
    pass = pass && std::abs(tv - twv) < (atw < floor ? floor : atw) * scaled + least;
    if constexpr (relax) {
      keep[i - b] = twv;
      tw[i] = OME * tv + (1.0 - OME) * twv;
    }
  }
  return usable && pass;
}

}  // namespace

namespace {

// The node loop of the rule over nodes first..last of variable K: t[NP] =
// T(NP, K), tw[NP - shift] = TW(NP, K) before any relaxation.
void measure_nodes(Model& m, const MeasureSite& site, const double* t, const double* tw, int shift,
                   const IArr1& IB, int K, int first, int last, double floor, Change& c) {
  for (int NP = first; NP <= last; ++NP) {
    if (IB(NP) == 1) continue;
    const double tv = t[NP];
    const double twv = tw[NP - shift];
    const double a = std::abs(tv - twv);
    const double atw = std::abs(twv) < floor ? floor : std::abs(twv);
    const bool relative = atw > 1.0e-99;
    // Without the division where the change is surely below the maximum
    // held: a < DIFMAX |TW| (1 - 1E-14) puts a / |TW| below DIFMAX after
    // every rounding.  NaN and infinity never pass this test.
    if (relative ? a < c.DIFMAX * atw * (1.0 - 1.0e-14) : a <= c.DIFMAX) continue;
    const double d = relative ? a / atw : a;
    // Only a change that is not below the maximum held can replace it; a
    // NaN or an infinity always lands here (the maximum held is finite).
    if (!(d <= c.DIFMAX)) {
      if (!std::isfinite(d)) stop_not_finite(m, site, K, NP, tv, twv);
      c.DIFMAX = d;
      c.KMX = K;
      c.NPMAX = NP;
    }
  }
}

// Nodes are taken in blocks: a block that cannot change the maximum is
// passed over after one pass over its two columns; DIFMAX only grows, so a
// block passed over with the value held at its start holds no node that the
// node loop would take later.
constexpr int kBlock = 512;

// Column K of an array, indexed by node: p[NP] is entry (NP, K).
const double* column_base(const RArr2& A, int K) { return A.data() + (K - 1) * A.extent(1) - 1; }
double* column_base(RArr2& A, int K) { return A.data() + (K - 1) * A.extent(1) - 1; }

// The measure of nodes first..last of variable K.
void measure_block(Model& m, const MeasureSite& site, const RArr2& T, const RArr2& TW,
                   const IArr1& IB, int K, int first, int last, double floor, Change& c) {
  const double* t = column_base(T, K);
  const double* tw = column_base(TW, K);
  if (quick_pass<false>(t, tw, nullptr, first, last + 1, c.DIFMAX, 0.0, floor)) return;
  measure_nodes(m, site, t, tw, 0, IB, K, first, last, floor, c);
}

// The relaxation TW := OME T + (1 - OME) TW of nodes first..last of
// variable K.
void relax_nodes(RArr2& TW, const RArr2& T, double OME, int K, int first, int last) {
  const double* __restrict t = column_base(T, K);
  double* __restrict tw = column_base(TW, K);
  for (int NP = first; NP <= last; ++NP) tw[NP] = OME * t[NP] + (1.0 - OME) * tw[NP];
}

// Both on nodes first..last of variable K in one pass over the two columns;
// the node loop, when the quick test fails, reads the kept old values.
void measure_and_relax_block(Model& m, const MeasureSite& site, const RArr2& T, RArr2& TW,
                             const IArr1& IB, int K, int first, int last, double OME, double floor,
                             Change& c) {
  double keep[kBlock];
  const double* t = column_base(T, K);
  if (quick_pass<true>(t, column_base(TW, K), keep, first, last + 1, c.DIFMAX, OME, floor)) return;
  measure_nodes(m, site, t, keep, first, IB, K, first, last, floor, c);
}

bool measured(const IArr1* INDTC, int K) {
  return !INDTC || ((*INDTC)(K) != 0 && (*INDTC)(K) != 2);
}

}  // namespace

Change measure_change(Model& m, const MeasureSite& site, const RArr2& T, const RArr2& TW,
                      const IArr1& IB, int NNP, int K1, int K2, const IArr1* INDTC, double start) {
  Change c;
  c.DIFMAX = start;
  assert(NNP <= T.extent(1) && NNP <= TW.extent(1));
  for (int K = K1; K <= K2; ++K) {
    if (!measured(INDTC, K)) continue;
    for (int first = 1; first <= NNP; first += kBlock)
      measure_block(m, site, T, TW, IB, K, first, std::min(NNP, first + kBlock - 1), 0.0, c);
  }
  return c;
}

Change measure_and_relax(Model& m, const MeasureSite& site, const RArr2& T, RArr2& TW,
                         const IArr1& IB, int NNP, int K2, const IArr1* INDTC, double start,
                         double OME, int KR, const RArr1* FLOOR) {
  Change c;
  c.DIFMAX = start;
  assert(NNP <= T.extent(1) && NNP <= TW.extent(1));
  for (int K = 1; K <= std::max(K2, KR); ++K) {
    const bool measure = K <= K2 && measured(INDTC, K);
    const double floor = FLOOR && measure ? (*FLOOR)(K) : 0.0;
    for (int first = 1; first <= NNP; first += kBlock) {
      const int last = std::min(NNP, first + kBlock - 1);
      if (measure && K <= KR)
        measure_and_relax_block(m, site, T, TW, IB, K, first, last, OME, floor, c);
      else if (measure)
        measure_block(m, site, T, TW, IB, K, first, last, floor, c);
      else if (K <= KR)
        relax_nodes(TW, T, OME, K, first, last);
    }
  }
  return c;
}

void relax_column(RArr2& TW, const RArr2& T, double OME, int NNP, int K) {
  relax_nodes(TW, T, OME, K, 1, NNP);
}

void copy_columns(RArr2& TW, const RArr2& T, int NNP, int NV) {
  assert(NNP <= TW.extent(1) && NNP <= T.extent(1) && NV <= TW.extent(2) && NV <= T.extent(2));
  if (NNP <= 0) return;
  for (int K = 1; K <= NV; ++K)
    std::memcpy(TW.data() + static_cast<std::ptrdiff_t>(K - 1) * TW.extent(1),
                T.data() + static_cast<std::ptrdiff_t>(K - 1) * T.extent(1),
                static_cast<std::size_t>(NNP) * sizeof(double));
}

std::string iteration_heading(double TIME, double DELT) {
  return fortran_format(
      "(A,' ITERATION INFORMATION IN TIME =',1PD12.4,', (DELT =',1PD12.4,')'///"
      "' TABLE OF ITERATION PARAMETERS'//6X,'ITERATION',7X,' MAX DIF',6X,'TOLERANCE',"
      "' KMX  NPMAX')",
      {" ", TIME, DELT});
}

std::string transport_iteration_line(int IT, double DIFMAX, double TOL, int KMX, int NPMAX) {
  return fortran_format("(5X,I10,D12.4,3X,D12.4,2I5)", {IT, DIFMAX, TOL, KMX, NPMAX});
}

std::string steady_warning(int ITER, int NITER, double DIFMAX, double TOLA) {
  return " \n" +
         fortran_format("(5X,A,A,I4,A)",
                        {"** WARNING: STEADY TRANSPORT IS NG", " AFTER", ITER, " ITERATIONS"}) +
         "\n" +
         fortran_format("(8X,'NITER =',I4,' DIFMAX =',D12.4,A,D12.4)",
                        {NITER, DIFMAX, " TOLA =", TOLA});
}

std::string transient_warning(int ITIME, int ITER, int NITER, double DIFMAX, double TOLB) {
  return " \n" +
         fortran_format("(5X,A,I4,A,A,I4,A)", {"** WARNING: TRANSIENT TRANSPORT IS NG AT", ITIME,
                                               "-TH", " TIME STEP AFTER", ITER, " ITERATIONS"}) +
         "\n" +
         fortran_format("(8X,'NITER =',I4,' DIFMAX =',D12.4,A,D12.4)",
                        {NITER, DIFMAX, " TOLB =", TOLB});
}

std::string inflow_warning(int ITIME, int PASSES, double CHANGE, double TOLB) {
  return " \n" +
         fortran_format("(5X,A,I4,A,A,I4,A)",
                        {"** WARNING: TRANSPORT INFLOW CONCENTRATIONS ARE NG AT", ITIME, "-TH",
                         " TIME STEP AFTER", PASSES, " PASSES"}) +
         "\n" + fortran_format("(8X,'CHANGE =',D12.4,A,D12.4)", {CHANGE, " TOLB =", TOLB});
}

void reset_dti_column(Model& m, int K) {
  auto& DTI = m.state.chem.DTI;
  const double r = 1.0 / m.opt.DELT;
  for (int NP = 1; NP <= m.gen.NNP; ++NP) DTI(NP, K) = r;
}

void release_variable_inflow(Model& m) {
  const auto& c = m.state.chem;
  const auto& IB = m.state.mesh.IB;
  auto& DTI = m.state.chem.DTI;
  const double r = 1.0 / m.opt.DELT;
  for (int i = 1; i <= m.chem_condition_counts.NVNPC; ++i) {
    const int n = c.NPVB(i);
    if (IB(n) == 2 && DTI(n, 1) == 1.0E30) DTI(n, 1) = r;
  }
}

InflowExits& inflow_exits(Model& m, int K) {
  auto& p = m.reactive_driver.inflow_exits;
  if (!p) p = std::make_shared<std::vector<InflowExits>>();
  if (static_cast<int>(p->size()) < K)
    p->resize(static_cast<std::size_t>(std::max(K, m.maxima.MXCKV)));
  return (*p)[static_cast<std::size_t>(K - 1)];
}

namespace {

// The matrix and vector of variable side k (Q2VB, as BC forms them), with
// the normal Darcy velocities FA, FB at its element nodes A, B (IE rows 3,
// 4 of the side; negative where water enters).
struct VariableSide {
  int A, B;
  double FA, FB;
  Mat2 BQ;
  Vec2 RQ;
};
void variable_side(const Model& m, const QuadOptions& opt, int k, VariableSide& v) {
  const auto& c = m.state.chem;
  const auto& VXZ = m.state.flow.VXZ;
  const auto& IE = m.geometry.IE;
  const int M = c.MVES(k);
  v.A = IE(M, c.ISV(3, k));
  v.B = IE(M, c.ISV(4, k));
  const double nx = c.DCOSLV(1, k), nz = c.DCOSLV(2, k);
  v.FA = VXZ(v.A, 1) * nx + VXZ(v.A, 2) * nz;
  v.FB = VXZ(v.B, 1) * nx + VXZ(v.B, 2) * nz;
  const double L = side_mean_radius(m.geometry.XZ, m.tilt.CYLIND, v.A, v.B) * c.DCOSLV(3, k);
  Q2VB(opt, v.BQ, v.RQ, L, v.FA, v.FB, kSideVariable, 0.0);
}

QuadOptions side_options(const Model& m) {
  QuadOptions opt;
  opt.IQUAD = m.opt.IQUAD;
  opt.LGRN = m.opt.LGRN;
  return opt;
}

}  // namespace

// The variable sides' inflow of the step for the exits: what enters at each
// node (the column sums of the sides' inflow terms, as BC forms them), the
// nodes' lumped masses, and the sides between two inflow nodes with their
// direction along the flow.  Only a side that water enters along its whole
// length carries water on: along a side where it leaves, the water leaves.
void inflow_sides(Model& m, View1<const double> retardation, InflowSides& s) {
  const auto& c = m.state.chem;
  const auto& VXZ = m.state.flow.VXZ;
  const auto& THNR = m.state.flow.THNR;
  const auto& AUNIT = m.state.mesh.AUNIT;
  const auto& XZ = m.geometry.XZ;
  const auto& IB = m.state.mesh.IB;
  const int NNP = m.gen.NNP, NVESC = m.chem_condition_counts.NVESC;
  const std::size_t N = static_cast<std::size_t>(NNP) + 1;
  s.inflow.assign(N, 0.0);
  s.mass.assign(N, 0.0);
  s.edges.clear();
  s.edges.reserve(static_cast<std::size_t>(NVESC));
  for (int n = 1; n <= NNP; ++n)
    s.mass[static_cast<std::size_t>(n)] =
        THNR(n) * (retardation.extent() >= n ? retardation(n) : 1.0) * AUNIT(n);
  const QuadOptions opt = side_options(m);
  VariableSide v;
  for (int k = 1; k <= NVESC; ++k) {
    variable_side(m, opt, k, v);
    const int A = v.A, B = v.B;
    const int nodes[2] = {c.NPVB(c.ISV(1, k)), c.NPVB(c.ISV(2, k))};
    for (int a = 0; a < 2; ++a)
      s.inflow[static_cast<std::size_t>(nodes[a])] +=
          (v.BQ(1, a + 1) + v.BQ(2, a + 1)) * m.opt.DELT;
    if (IB(A) != 2 || IB(B) != 2 || !(v.FA < 0.0 && v.FB < 0.0)) continue;
    // The flux along the side, from A towards B.
    const double nx = c.DCOSLV(1, k), nz = c.DCOSLV(2, k);
    const double tx = -nz, tz = nx;
    const double t = 0.5 * ((VXZ(A, 1) + VXZ(B, 1)) * tx + (VXZ(A, 2) + VXZ(B, 2)) * tz);
    const double sx = XZ(B, 1) - XZ(A, 1), sz = XZ(B, 2) - XZ(A, 2);
    const double along = t * (sx * tx + sz * tz >= 0.0 ? 1.0 : -1.0);
    if (along > 0.0)
      s.edges.push_back({A, B, along});
    else if (along < 0.0)
      s.edges.push_back({B, A, -along});
  }
}

void find_inflow_exits(Model& m, int K, View1<const double> COLD, View1<const double> CS,
                       View1<const double> retardation) {
  const ElementWeights weights = element_weights(m);
  // Finite-element inflow rows (ILEBF 0) take the water moved along the
  // sides through their tracked values, Eulerian ones (ILEBF 1, transient)
  // into their rows.
  const bool eulerian = m.opt.ILEBF == 1 && m.opt.KSS == 1;
  InflowExits& x = inflow_exits(m, K);
  InflowSides& sides = x.sides();
  if (m.opt.ILEBF == 0 || eulerian) inflow_sides(m, retardation, sides);
  x.find(m.state.track, table(m.geometry.XZ), table(m.geometry.IE), m.gen.NNP,
         view(m.state.mesh.IB), COLD, CS, m.opt.DELT, kTolTrack, 3, m.gen.NNP, &weights,
         m.opt.ILEBF == 0 || eulerian ? &sides : nullptr, eulerian);
}

bool inflow_row_faces(Model& m, int K, View1<const double> COLD, bool own_side) {
  const auto& o = m.opt;
  InflowExits& x = inflow_exits(m, K);
  if (o.LGRN != 1 || o.ILEBF != 1 || o.KSS != 1 || x.empty()) return false;
  const auto& c = m.state.chem;
  const auto& IB = m.state.mesh.IB;
  const int NVESC = m.chem_condition_counts.NVESC, NNP = m.gen.NNP, NJBD = m.geometry.NJBD;
  const QuadOptions opt = side_options(m);
  VariableSide v;
  // The rows kept Eulerian: water enters at the node on one of its variable
  // sides, and its code is neither 0 nor 5.
  std::vector<unsigned char> eulerian(static_cast<std::size_t>(NNP) + 1, 0);
  for (int k = 1; k <= NVESC; ++k) {
    variable_side(m, opt, k, v);
    for (const auto& [n, f] : {std::pair{v.A, v.FA}, std::pair{v.B, v.FB}})
      if (f < 0.0 && IB(n) != 0 && IB(n) != 5) eulerian[static_cast<std::size_t>(n)] = 1;
  }
  const auto kept = [&](int n) { return eulerian[static_cast<std::size_t>(n)] != 0; };
  const auto face = [&](int n) { return kept(n) && x.inlet(n); };
  x.begin_faces();
  for (int k = 1; k <= NVESC; ++k) {
    const int nodes[2] = {c.NPVB(c.ISV(1, k)), c.NPVB(c.ISV(2, k))};
    if (!face(nodes[0]) && !face(nodes[1])) continue;
    variable_side(m, opt, k, v);
    const Mat2& BQ = v.BQ;
    for (int a = 0; a < 2; ++a) {
      if (!face(nodes[a])) continue;
      if (own_side) {
        x.add_face(nodes[a], nodes[a], BQ(a + 1, 1) + BQ(a + 1, 2));
      } else {
        x.add_face(nodes[a], nodes[0], BQ(a + 1, 1));
        x.add_face(nodes[a], nodes[1], BQ(a + 1, 2));
      }
      x.add_inflow(nodes[a], BQ(a + 1, 1) + BQ(a + 1, 2));
    }
  }
  const auto& VM = m.state.mat.VMTRX;
  const auto& MM = m.state.mat.MMTRX;
  const auto& DTI = c.DTI;
  const auto& LRN = m.state.mesh.LRN;
  for (int n = 1; n <= NNP; ++n) {
    if (!face(n)) continue;
    for (int j = 1; j <= NJBD; ++j)
      if (LRN(j, n) >= 1) x.add_face(n, LRN(j, n), VM(j, n));
    // The weight of n in its Lagrangian neighbours' rows, and the own row's
    // mass terms at them.
    double weight = 0.0, old = 0.0;
    for (int j = 1; j <= NJBD; ++j) {
      const int L = LRN(j, n);
      if (L < 1 || kept(L)) continue;
      for (int s = 1; s <= NJBD; ++s)
        if (LRN(s, L) == n) weight += MM(s, L) * DTI(L, 1);
      old += MM(j, n) / o.DELT * COLD(L);
    }
    if (!(weight > 0.0)) continue;
    x.add_carried(n, COLD(n) - old / weight);
    for (int j = 1; j <= NJBD; ++j) {
      const int L = LRN(j, n);
      if (L >= 1 && !kept(L)) x.add_carried_term(L, MM(j, n) / o.DELT / weight);
    }
  }
  x.end_faces();
  return x.faces();
}

void driver_print(Model& m, const std::string& text) { write_printout(m, text); }

}  // namespace qwm
