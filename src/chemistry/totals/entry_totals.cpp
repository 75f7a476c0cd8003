// Totals of the boundary and source entries from the species values of
// their profiles: one walk over the species lists, with a routing table per
// routine saying which species types count and where their terms go.
#include "chemistry/totals/totals.hpp"
#include "setup/model.hpp"

namespace qwm {

namespace {

// Which species of a list count, by type (ISCN column 1): aqueous (1)
// always; gas (3) when `gas`, times the node's gas/water ratio when
// `gas_ratio`; any other type when `others`, into the whole total only.
struct Route {
  bool gas = false, gas_ratio = false, others = false;
  bool kinetic_always = false;  // kinetic-variable sums also when IOPQWM = 1
};

constexpr Route kDirichlet{true, true, true, false};
constexpr Route kSources{false, false, false, false};
constexpr Route kVariableSides{false, false, false, true};
constexpr Route kFluxSides{true, false, false, true};

// The terms of one list (count entries of column `list` of MG, SPC) at entry
// IENT into column K: aqueous and counted gas terms into C (and TP when
// given), other counted types into TP.
void walk(const Route& r, int IENT, int K, int count, int list, const IArr2& MG,
          const RArr2& SPC, const IArr2& ISCN, const RArr2& CP, const IArr2& IDTYP,
          double ratio, RArr2* TP, RArr2& C) {
  for (int J = 1; J <= count; ++J) {
    const int L = MG(J, list);
    const int KP = IDTYP(IENT, L);
    if (KP == 0) continue;
    const double A = SPC(J, list), V = CP(KP, L);
    const int type = ISCN(L, 1);
    if (type == 1 || (type == 3 && r.gas)) {
      const double term = (type == 3 && r.gas_ratio) ? (ratio * A) * V : A * V;
      if (TP != nullptr) (*TP)(IENT, K) += term;
      C(IENT, K) += term;
    } else if (r.others && type != 3) {
      (*TP)(IENT, K) += A * V;
    }
  }
}

// The whole row IENT of one routine.
void entry_totals(Model& m, const Route& r, int IENT, const RArr2& CP, const IArr2& IDTYP,
                  double ratio, RArr2* TP, RArr2& C) {
  const auto& c = m.st.chem;
  const int NOCM = m.chem.NOCM, NOKIV = m.chem.NOKIV;
  if (TP != nullptr)
    for (int K = 1; K <= NOCM + NOKIV; ++K) (*TP)(IENT, K) = 0.0;
  for (int K = 1; K <= NOCM + NOKIV; ++K) C(IENT, K) = 0.0;
  const bool network = m.gen.IOPQWM == 0;
  if (network) {
    for (int I = 1; I <= NOCM; ++I)
      walk(r, IENT, I, c.NSPCM(I), I, c.MGSCM, c.SPCCM, c.ISCN, CP, IDTYP, ratio, TP, C);
  } else {
    // Chemical I is component I.
    RArr2& out = TP != nullptr ? *TP : C;
    for (int I = 1; I <= NOCM; ++I) {
      const int KP = IDTYP(IENT, I);
      if (KP != 0) out(IENT, I) += CP(KP, I);
    }
  }
  if (network || r.kinetic_always)
    for (int I = 1; I <= NOKIV; ++I)
      walk(r, IENT, NOCM + I, c.NSPKV(I, 1), I, c.MGSKV, c.SPCKV, c.ISCN, CP, IDTYP, ratio, TP,
           C);
}

}  // namespace

void TOTAL_DB(Model& m, int IENT, const RArr2& CP, const IArr2& IDTYP, const RArr1& THNR,
              const RArr1& FI, RArr2& TP, RArr2& C) {
  VAR_FIK_THNK& f = m.addon.fik;
  const int N = m.st.chem.NPDB(IENT);
  f.THNK = THNR(N);
  f.FIK = FI(N);
  SETMINTHG(f, m.prec.EPSM);
  entry_totals(m, kDirichlet, IENT, CP, IDTYP, f.THGK / f.THWK, &TP, C);
  // Without a reaction network every chemical is mobile: the split form's
  // Dirichlet value (C) is the whole total.
  if (m.gen.IOPQWM == 1)
    for (int K = 1; K <= m.chem.NOCM; ++K) C(IENT, K) = TP(IENT, K);
}

void TOTAL_SS(Model& m, int IENT, const RArr2& CP, const IArr2& IDTYP, RArr2& C) {
  entry_totals(m, kSources, IENT, CP, IDTYP, 0.0, nullptr, C);
}

void TOTAL_VB(Model& m, int IENT, const RArr2& CP, const IArr2& IDTYP, RArr2& C) {
  entry_totals(m, kVariableSides, IENT, CP, IDTYP, 0.0, nullptr, C);
}

void TOTAL_CNB(Model& m, int IENT, const RArr2& CP, const IArr2& IDTYP, RArr2& C) {
  entry_totals(m, kFluxSides, IENT, CP, IDTYP, 0.0, nullptr, C);
}

void TOTALEV_SS(Model& m, int IENT, const RArr2& CP, const IArr2& IDTYP, RArr2& C) {
  if (m.gen.IOPQWM == 1) return;
  const auto& e = m.addon.eqx;
  const int NOEQR = m.chem.NOEQR;
  for (int R = 1; R <= NOEQR; ++R) C(IENT, R) = 0.0;
  for (int R = 1; R <= NOEQR; ++R)
    walk(kSources, IENT, R, e.NSPEV(R), R, e.MGSEV, e.SPCEV, m.st.chem.ISCN, CP, IDTYP, 0.0,
         nullptr, C);
}

}  // namespace qwm
