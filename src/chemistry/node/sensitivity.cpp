// Numbering of the node variable list and the rate sensitivities of a node.
#include <algorithm>

#include "chemistry/node/node_chemistry.hpp"
#include "setup/model.hpp"

namespace qwm {

// Maps each slot of a fixed variable list to its packed column, 0 where the variable is absent.
// Slots run NOCM components, NOKIV kinetic variables, NOKIV rate unknowns, then species, and
// columns keep that order. With NOCM 3, NOKIV 2 and only the second kinetic variable present, its
// NKRKV non-zero, slot 5 gets column 4, slot 7 column 5, and a species with JEQN 2 column 7.
void ARRVA(int NOSP, int NOCM, int NOKIV, const IArr1& NKRKV, const IArr1& JEQN, int nexch,
           int nmin, const IArr1& ISEQMI, int nuser, const IArr1& INDTC, IArr1& NARRV, int& NEQ,
           int& NKVM, int& NKRX, int& NMINA) {
  NARRV.fill(0);
  for (int p = 1; p <= NOCM; ++p) NARRV(p) = p;
  NKVM = 0;
  for (int j = 1; j <= NOKIV; ++j)
    if (INDTC(NOCM + j) != 0) {
      ++NKVM;
      NARRV(NOCM + j) = NOCM + NKVM;
    }
  NMINA = 0;
  for (int j = 1; j <= nmin; ++j)
    if (JEQN(ISEQMI(j)) != 0) ++NMINA;
  NKRX = 0;
  for (int j = 1; j <= NOKIV; ++j)
    if (INDTC(NOCM + j) != 0 && NKRKV(j) != 0) {
      ++NKRX;
      NARRV(NOCM + NOKIV + j) = NOCM + NKVM + NKRX;
    }
  // Needs the final NKVM and NKRX, as species columns start after both groups.
  for (int k = 1; k <= NOSP; ++k)
    if (JEQN(k) != 0) NARRV(NOCM + 2 * NOKIV + k) = NOCM + NKVM + NKRX + JEQN(k);
  NEQ = NOKIV + NOCM + NKRX + nexch + nuser + NMINA;
}

void rate_sensitivities(int NOCM, int NOKIV, const IArr1& INDTC, const IArr1& NKRKV, int NP,
                        NODE_CHEM_WORK& w, RArr3& RTE) {
  const int NEQ = w.NEQ, NKVM = w.NKVM, NKRX = w.NKRX;
  const int ntot = NOCM + NKVM;
  // Cleared before the determinant test, so a singular block leaves zero sensitivities, not those
  // of an earlier call.
  for (int mm = 1; mm <= NKRX; ++mm)
    for (int j = 1; j <= ntot; ++j) RTE(mm, j, NP) = 0.0;
  const RArr2& J = w.AJAC;
  // column c of the block: NEQ contiguous entries of a column of AJAC
  auto column = [&J](int c) { return J.data() + static_cast<std::ptrdiff_t>(c - 1) * J.extent(1); };
  auto copy_block = [&](RArr2& B) {
    for (int c = 1; c <= NEQ; ++c) {
      const double* from = column(ntot + c);
      std::copy(from, from + NEQ, &B(1, c));
    }
  };
  bounds_check(1, NEQ, J.extent(1));
  bounds_check(2, ntot + NEQ, J.extent(2));
  copy_block(w.AJD);
  const int lda = static_cast<int>(w.AJD.extent(1));
  double plain = 0.0;
  const LuOutcome d = lu_determinant(w.AJD.data(), NEQ, lda, w.VV.data(), w.INDX.data(), plain);
  // An all-zero row or a floored pivot: the block is singular, no derivative.
  if (d.zero_row || d.floored) return;
  // Must advance under the same test as NKRX in ARRVA, so that mm is the block column of this rate
  // unknown.
  int mm = 0;
  for (int i = 1; i <= NOKIV; ++i) {
    if (INDTC(NOCM + i) == 0 || NKRKV(i) == 0) continue;
    ++mm;
    for (int j = 1; j <= ntot; ++j) {
      // Cramer's rule: column mm of a fresh block is replaced by the derivatives to total j, and
      // the determinant ratio is negated because that column moves to the right-hand side.
      copy_block(w.AJN);
      std::copy(column(j), column(j) + NEQ, &w.AJN(1, mm));
      const LuOutcome n = lu_determinant(w.AJN.data(), NEQ, lda, w.VV.data(), w.INDX.data(), plain);
      RTE(mm, j, NP) = 0.0 - det_ratio(n.det, d.det);
    }
  }
}

void DERIV(Model& m, const IArr2& NSPKV, const RArr1& DTI, double AFCN, double DLTHN, int NP,
           NODE_CHEM_WORK& w, RArr3& RTE) {
  // Must come first: the sensitivities read the Jacobian and the counts from w.
  FUNCT(m, NSPKV, DTI, AFCN, DLTHN, w);
  rate_sensitivities(m.chem_counts.NOCM, m.chem_counts.NOKIV, m.state.chem.INDTC,
                     m.state.chem.NKRKV, NP, w, RTE);
}

}  // namespace qwm
