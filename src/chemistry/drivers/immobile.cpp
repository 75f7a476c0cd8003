// Node-local updates of the transient reactive step: the immobile components
// and immobile kinetic variables (one backward-Euler kernel) and the
// linearisation of the kinetic sources.
#include <string>

#include "chemistry/drivers/drivers.hpp"
#include "core/format.hpp"
#include "core/stop.hpp"

namespace qwm {

namespace {

// T(j, k) = TW(j, k) := THN (TP + DELT rhs) / (THN + DELT (DTHN + AFAN THN
// CNSLDA + THN alhs)), the implicit step of
// THN (T - TP) / DELT = THN (rhs - alhs T) - (DTHN + AFAN THN CNSLDA) T.
// Without a source (rhs = alhs = 0) the same operations give the plain
// immobile update bit for bit.  A denominator that is not positive (a dry
// node, or a drying rate that outruns the water) would give a total of the
// wrong sign or no number at all: it stops the run.
void backward_euler(const char* routine, RArr2& T, RArr2& TW, const RArr2& TP, int k,
                    const RArr1& THN, const RArr1& DTHN, double DELT, int NNP, const RArr1& CNSLDA,
                    const RArr1& AFAN, const RArr2* RHS, const RArr2* ALHS, int kv) {
  for (int j = 1; j <= NNP; ++j) {
    const double rhs = RHS ? (*RHS)(j, kv) : 0.0;
    const double alhs = ALHS ? (*ALHS)(j, kv) : 0.0;
    const double th = THN(j);
    const double den = th + DELT * (DTHN(j) + AFAN(j) * th * CNSLDA(j) + th * alhs);
    if (!(den > 0.0))
      throw Stop(std::string(routine) + ": DENOMINATOR " +
                 fortran_format("(1PE13.5)", {den}).substr(1) + " NOT POSITIVE AT NODE " +
                 std::to_string(j) + ", VARIABLE " + std::to_string(k) +
                 ", DELT =" + fortran_format("(1PE13.5)", {DELT}));
    T(j, k) = th * (TP(j, k) + DELT * rhs) / den;
    TW(j, k) = T(j, k);
  }
}

}  // namespace

void TACADZ(RArr2& T, RArr2& TW, const RArr2& TP, const IArr1& INDTC, const RArr1& THN,
            const RArr1& DTHN, double DELT, int NNP, int NOCM, const RArr1& CNSLDA,
            const RArr1& AFAN) {
  for (int i = 1; i <= NOCM; ++i)
    if (INDTC(i) == 0)
      backward_euler("TACADZ", T, TW, TP, i, THN, DTHN, DELT, NNP, CNSLDA, AFAN, nullptr, nullptr,
                     0);
}

void TACKINIM(RArr2& T, RArr2& TW, const RArr2& TP, const IArr1& INDTC, const RArr1& THN,
              const RArr1& DTHN, double DELT, int NNP, int NOCM, int NOKIV, const RArr1& CNSLDA,
              const RArr1& AFAN, const RArr2& RHS, const RArr2& ALHS) {
  for (int KV = 1; KV <= NOKIV; ++KV)
    if (INDTC(NOCM + KV) == 3)
      backward_euler("TACKINIM", T, TW, TP, NOCM + KV, THN, DTHN, DELT, NNP, CNSLDA, AFAN, &RHS,
                     &ALHS, KV);
}

void PRTYLR(int KV, int NP, const RArr2& TW, const RArr2& T, const RArr3& RTE, const RArr2& TRKIV,
            const IArr1& NKRKV, const IArr1& INDTC, int NOCM, int NOKIV, int IDRNRL, IArr1& MOB,
            RArr2& RHS, RArr2& ALHS) {
  if (INDTC(NOCM + KV) == 0 || NKRKV(KV) == 0) return;
  const int row = ++MOB(NP);
  RHS(NP, KV) = TRKIV(NP, KV);
  if (IDRNRL == 0) {
    ALHS(NP, KV) = 0.0;
    return;
  }
  // First-order expansion about TW in every other transported total of
  // non-zero type; the variable's own new total stays implicit (ALHS).
  double r = RHS(NP, KV);
  for (int i = 1; i <= NOCM; ++i)
    if (INDTC(i) != 0) r += RTE(row, i, NP) * (T(NP, i) - TW(NP, i));
  int col = 0, own = 0;
  for (int j = 1; j <= NOKIV; ++j) {
    if (INDTC(NOCM + j) == 0) continue;
    ++col;
    if (j == KV)
      own = NOCM + col;
    else
      r += RTE(row, NOCM + col, NP) * (T(NP, NOCM + j) - TW(NP, NOCM + j));
  }
  r -= RTE(row, own, NP) * TW(NP, NOCM + KV);
  RHS(NP, KV) = r;
  ALHS(NP, KV) = -RTE(row, own, NP);
}

}  // namespace qwm
