#include "chemistry/totals/totals.hpp"

#include "setup/model.hpp"

namespace qwm {

namespace {

// The running sums of one variable over its species, in slot order, from 0.
struct Sums {
  double tp = 0.0, c = 0.0, s = 0.0, p = 0.0;
};

inline Sums sum_species(int NODE, int count, int list_col, const IArr2& MG, const RArr2& SPC,
                        const IArr2& ISCN, const RArr2& CP, double ratio) {
  Sums r;
  for (int J = 1; J <= count; ++J) {
    const int K = MG(J, list_col);
    const double a = SPC(J, list_col);
    const double c = CP(NODE, K);
    const int type = ISCN(K, 1);
    if (type == 3) {
      const double term = ratio * a * c;
      r.tp += term;
      r.c += term;
    } else if (type == 1) {
      r.tp += a * c;
      r.c += a * c;
    } else if (type == 4) {
      r.tp += a * c;
      r.p += a * c;
    } else if (type > 500 && type < 700) {
      r.tp += a * c;
      r.s += a * c;
    } else {
      r.tp += a * c;
    }
  }
  return r;
}

}  // namespace

void TOTAL_0(Model& m, int NODE, const IArr1& NSPCM, const IArr2& MGSCM, const RArr2& SPCCM,
             const IArr2& ISCN, const IArr2& NSPKV, const IArr2& MGSKV, const RArr2& SPCKV,
             const RArr2& CP, const RArr1& THN, const RArr1& FI, RArr2& TP, RArr2& C, RArr2& S,
             RArr2& P) {
  VAR_FIK_THNK& f = m.addon.fik;
  f.THNK = THN(NODE);
  f.FIK = FI(NODE);
  SETMINTHG(f, m.prec.EPSM);
  const double ratio = f.THGK / f.THWK;
  const int NOCM = m.chem.NOCM, NOKIV = m.chem.NOKIV;
  // Each entry of the node's rows written once: the sums of the variables,
  // then 0 over the rest of the declared width.
  const auto store = [&](int I, const Sums& r) {
    TP(NODE, I) = r.tp;
    C(NODE, I) = r.c;
    S(NODE, I) = r.s;
    P(NODE, I) = r.p;
  };
  for (int I = 1; I <= NOCM; ++I)
    store(I, sum_species(NODE, NSPCM(I), I, MGSCM, SPCCM, ISCN, CP, ratio));
  for (int I = 1; I <= NOKIV; ++I)
    store(NOCM + I, sum_species(NODE, NSPKV(I, 1), I, MGSKV, SPCKV, ISCN, CP, ratio));
  const int width = static_cast<int>(TP.extent(2));
  for (int I = NOCM + NOKIV + 1; I <= width; ++I) store(I, Sums{});
}

}  // namespace qwm
