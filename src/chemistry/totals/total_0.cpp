#include "chemistry/totals/totals.hpp"

#include "setup/model.hpp"

namespace qwm {

namespace {

// The terms of one variable's species into column I of the node's rows.
inline void add_species(int NODE, int I, int count, int list_col, const IArr2& MG,
                        const RArr2& SPC, const IArr2& ISCN, const RArr2& CP, double ratio,
                        RArr2& TP, RArr2& C, RArr2& S, RArr2& P) {
  for (int J = 1; J <= count; ++J) {
    const int K = MG(J, list_col);
    const double a = SPC(J, list_col);
    const double c = CP(NODE, K);
    const int type = ISCN(K, 1);
    if (type == 3) {
      const double term = ratio * a * c;
      TP(NODE, I) += term;
      C(NODE, I) += term;
    } else if (type == 1) {
      TP(NODE, I) += a * c;
      C(NODE, I) += a * c;
    } else if (type == 4) {
      TP(NODE, I) += a * c;
      P(NODE, I) += a * c;
    } else if (type > 500 && type < 700) {
      TP(NODE, I) += a * c;
      S(NODE, I) += a * c;
    } else {
      TP(NODE, I) += a * c;
    }
  }
}

void clear_row(RArr2& A, int NODE) {
  const int width = static_cast<int>(A.extent(2));
  for (int I = 1; I <= width; ++I) A(NODE, I) = 0.0;
}

}  // namespace

void TOTAL_0(Model& m, int NODE, const IArr1& NSPCM, const IArr2& MGSCM, const RArr2& SPCCM,
             const IArr2& ISCN, const IArr2& NSPKV, const IArr2& MGSKV, const RArr2& SPCKV,
             const RArr2& CP, const RArr1& THN, const RArr1& FI, RArr2& TP, RArr2& C, RArr2& S,
             RArr2& P) {
  clear_row(TP, NODE);
  clear_row(S, NODE);
  clear_row(P, NODE);
  clear_row(C, NODE);
  VAR_FIK_THNK& f = m.addon.fik;
  f.THNK = THN(NODE);
  f.FIK = FI(NODE);
  SETMINTHG(f, m.prec.EPSM);
  const double ratio = f.THGK / f.THWK;
  const int NOCM = m.chem.NOCM, NOKIV = m.chem.NOKIV;
  for (int I = 1; I <= NOCM; ++I)
    add_species(NODE, I, NSPCM(I), I, MGSCM, SPCCM, ISCN, CP, ratio, TP, C, S, P);
  for (int I = 1; I <= NOKIV; ++I)
    add_species(NODE, NOCM + I, NSPKV(I, 1), I, MGSKV, SPCKV, ISCN, CP, ratio, TP, C, S, P);
}

}  // namespace qwm
