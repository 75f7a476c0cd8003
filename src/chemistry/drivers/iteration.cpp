// The change measure, relaxation and printed table shared by the transport
// drivers.
#include "chemistry/drivers/iteration.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"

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
  throw Stop(msg);
}

}  // namespace

namespace {

// True when no node of b..e - 1 (t[NP] = T(NP, K), tw[NP] = TW(NP, K)) can
// replace DIFMAX, shown by a test a little stricter than the node loop's:
//   a < |TW| (DIFMAX (1 - 2E-14)) + the smallest subnormal,
// which holds for a = 0 and, for a bound of the normal range, is the test
// without the addition.
// With |TW| > 1E-99 and DIFMAX >= 1E-200 (no product below the normal
// range) the first puts a below the node loop's DIFMAX |TW| (1 - 1E-14)
// whatever the roundings; with |TW| <= 1E-99 it puts a below DIFMAX; a zero
// change never replaces a DIFMAX >= 0.  A NaN or an infinity fails it.  A
// negative DIFMAX (nothing measured yet), or one in (0, 1E-200), leaves the
// block to the node loop.  Node codes are not looked at (a node left out
// only costs the node loop's pass).  Two nodes at a time in the compiler's
// generic vectors (one SSE2 register on x86-64): a comparison gives -1 in a
// lane where it holds, 0 where not; the absolute value clears the sign bit.
bool block_below(const double* t, const double* tw, std::int64_t b, std::int64_t e,
                 double DIFMAX) {
  if (!(DIFMAX == 0.0 || DIFMAX >= 1.0e-200)) return false;
  typedef double V __attribute__((vector_size(16)));
  typedef std::int64_t M __attribute__((vector_size(16)));
  constexpr std::int64_t W = 2;
  const double scaled = DIFMAX * (1.0 - 2.0e-14);
  // The smallest subnormal added to the bound lets a zero change pass and
  // leaves a bound of the normal range as it is.
  const double least = std::numeric_limits<double>::denorm_min();
  const V D = V{} + scaled, L = V{} + least;
  const M magnitude = M{} + std::numeric_limits<std::int64_t>::max();  // all but the sign
  M above = {};
  std::int64_t i = b;
  for (; i + W <= e; i += W) {
    V tv, twv;
    std::memcpy(&tv, t + i, sizeof tv);
    std::memcpy(&twv, tw + i, sizeof twv);
    const V a = reinterpret_cast<V>(reinterpret_cast<M>(tv - twv) & magnitude);
    const V atw = reinterpret_cast<V>(reinterpret_cast<M>(twv) & magnitude);
    above |= ~(a < atw * D + L);
  }
  if ((above[0] | above[1]) != 0) return false;
  for (; i < e; ++i) {
    const double a = std::abs(t[i] - tw[i]);
    if (!(a < std::abs(tw[i]) * scaled + least)) return false;
  }
  return true;
}

}  // namespace

namespace {

// The nodes first..last of variable K in the measure (the node loop of the
// rule, after the quick pass over the block).
void measure_block(Model& m, const MeasureSite& site, const RArr2& T, const RArr2& TW,
                   const IArr1& IB, int K, int first, int last, Change& c) {
  const double* t = T.data() + (K - 1) * T.extent(1) - 1;  // t[NP] = T(NP, K)
  const double* tw = TW.data() + (K - 1) * TW.extent(1) - 1;
  if (block_below(t, tw, first, last + 1, c.DIFMAX)) return;
  for (int NP = first; NP <= last; ++NP) {
    if (IB(NP) == 1) continue;
    const double tv = T(NP, K);
    const double twv = TW(NP, K);
    const double a = std::abs(tv - twv);
    const double atw = std::abs(twv);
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

// The relaxation TW := OME T + (1 - OME) TW of nodes first..last of
// variable K.
void relax_nodes(RArr2& TW, const RArr2& T, double OME, int K, int first, int last) {
  for (int NP = first; NP <= last; ++NP) TW(NP, K) = OME * T(NP, K) + (1.0 - OME) * TW(NP, K);
}

// Nodes are taken in blocks: a block that cannot change the maximum is
// passed over after one pass over its two columns; DIFMAX only grows, so a
// block passed over with the value held at its start holds no node that the
// node loop would take later.
constexpr int kBlock = 512;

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
      measure_block(m, site, T, TW, IB, K, first, std::min(NNP, first + kBlock - 1), c);
  }
  return c;
}

Change measure_and_relax(Model& m, const MeasureSite& site, const RArr2& T, RArr2& TW,
                         const IArr1& IB, int NNP, int K2, const IArr1* INDTC, double start,
                         double OME, int KR) {
  Change c;
  c.DIFMAX = start;
  assert(NNP <= T.extent(1) && NNP <= TW.extent(1));
  for (int K = 1; K <= std::max(K2, KR); ++K) {
    const bool measure = K <= K2 && measured(INDTC, K);
    for (int first = 1; first <= NNP; first += kBlock) {
      const int last = std::min(NNP, first + kBlock - 1);
      if (measure) measure_block(m, site, T, TW, IB, K, first, last, c);
      if (K <= KR) relax_nodes(TW, T, OME, K, first, last);
    }
  }
  return c;
}

void relax_column(RArr2& TW, const RArr2& T, double OME, int NNP, int K) {
  relax_nodes(TW, T, OME, K, 1, NNP);
}

void copy_columns(RArr2& TW, const RArr2& T, int NNP, int NV) {
  for (int K = 1; K <= NV; ++K)
    for (int NP = 1; NP <= NNP; ++NP) TW(NP, K) = T(NP, K);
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

void reset_dti_column(Model& m, int K) {
  auto& DTI = m.st.chem.DTI;
  const double r = 1.0 / m.opt.DELT;
  for (int NP = 1; NP <= m.gen.NNP; ++NP) DTI(NP, K) = r;
}

void driver_print(Model& m, const std::string& text) {
  if (m.fid.IUNIT_PRINT != 0 && m.io.units.is_open(m.fid.IUNIT_PRINT))
    m.unit(m.fid.IUNIT_PRINT).write(text);
}

}  // namespace qwm
