// The change measure, relaxation and printed table shared by the transport
// drivers.
#include "chemistry/drivers/iteration.hpp"

#include <cmath>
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

Change measure_change(Model& m, const MeasureSite& site, const RArr2& T, const RArr2& TW,
                      const IArr1& IB, int NNP, int K1, int K2, const IArr1* INDTC, double start) {
  Change c;
  c.DIFMAX = start;
  for (int K = K1; K <= K2; ++K) {
    if (INDTC && ((*INDTC)(K) == 0 || (*INDTC)(K) == 2)) continue;
    for (int NP = 1; NP <= NNP; ++NP) {
      if (IB(NP) == 1) continue;
      const double t = T(NP, K);
      const double tw = TW(NP, K);
      const double a = std::abs(t - tw);
      const double atw = std::abs(tw);
      const bool relative = atw > 1.0e-99;
      // Without the division where the change is surely below the maximum
      // held: a < DIFMAX |TW| (1 - 1E-14) puts a / |TW| below DIFMAX after
      // every rounding.  NaN and infinity never pass this test.
      if (relative ? a < c.DIFMAX * atw * (1.0 - 1.0e-14) : a <= c.DIFMAX) continue;
      const double d = relative ? a / atw : a;
      // Only a change that is not below the maximum held can replace it; a
      // NaN or an infinity always lands here (the maximum held is finite).
      if (!(d <= c.DIFMAX)) {
        if (!std::isfinite(d)) stop_not_finite(m, site, K, NP, t, tw);
        c.DIFMAX = d;
        c.KMX = K;
        c.NPMAX = NP;
      }
    }
  }
  return c;
}

void relax_column(RArr2& TW, const RArr2& T, double OME, int NNP, int K) {
  for (int NP = 1; NP <= NNP; ++NP) TW(NP, K) = OME * T(NP, K) + (1.0 - OME) * TW(NP, K);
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
