// Totals of the boundary and source entries from the species values of
// their profiles: one walk over the species lists, with a routing table per
// routine saying which species types count and where their terms go.
#include "chemistry/totals/substance_walk.hpp"
#include "chemistry/totals/totals.hpp"
#include "setup/model.hpp"

namespace qwm {

namespace {

using totals::SpeciesRoute;

// Aqueous species always count; Dirichlet entries take gas by the node's
// gas/water ratio and every other type into the whole total; flux sides
// take gas with its plain coefficient.
constexpr SpeciesRoute kDirichlet{true, true, true, false};
constexpr SpeciesRoute kSources{false, false, false, false};
constexpr SpeciesRoute kFluxSides{true, false, false, false};

// The sums of one list (count entries of column `list` of MG, SPC) at entry
// IENT into column K: the mobile part into C, the whole total into TP when
// given.  A species without a profile at the entry (0) adds nothing.
template <SpeciesRoute R>
void walk(int IENT, int K, int count, int list, const IArr2& MG, const RArr2& SPC,
          const IArr2& ISCN, const RArr2& CP, const IArr2& IDTYP, double ratio, RArr2* TP,
          RArr2& C) {
  const totals::Sums r =
      totals::sum_species<R>(count, list, MG, SPC, ISCN, ratio, [&](int L, double& v) {
        const int KP = IDTYP(IENT, L);
        if (KP == 0) return false;
        v = CP(KP, L);
        return true;
      });
  if (TP != nullptr) (*TP)(IENT, K) = r.tp;
  C(IENT, K) = r.c;
}

// The whole row IENT of one routine; the side kinds sum the kinetic
// variables also when IOPQWM = 1 (kinetic_always).
template <SpeciesRoute R>
void entry_totals(Model& m, bool kinetic_always, int IENT, const RArr2& CP, const IArr2& IDTYP,
                  double ratio, RArr2* TP, RArr2& C) {
  const auto& c = m.state.chem;
  const int NOCM = m.chem_counts.NOCM, NOKIV = m.chem_counts.NOKIV;
  if (TP != nullptr)
    for (int K = 1; K <= NOCM + NOKIV; ++K) (*TP)(IENT, K) = 0.0;
  for (int K = 1; K <= NOCM + NOKIV; ++K) C(IENT, K) = 0.0;
  const bool network = m.gen.IOPQWM == 0;
  if (network) {
    for (int I = 1; I <= NOCM; ++I)
      walk<R>(IENT, I, c.NSPCM(I), I, c.MGSCM, c.SPCCM, c.ISCN, CP, IDTYP, ratio, TP, C);
  } else {
    // Chemical I is component I.
    RArr2& out = TP != nullptr ? *TP : C;
    for (int I = 1; I <= NOCM; ++I) {
      const int KP = IDTYP(IENT, I);
      if (KP != 0) out(IENT, I) += CP(KP, I);
    }
  }
  if (network || kinetic_always)
    for (int I = 1; I <= NOKIV; ++I)
      walk<R>(IENT, NOCM + I, c.NSPKV(I, 1), I, c.MGSKV, c.SPCKV, c.ISCN, CP, IDTYP, ratio, TP, C);
}

}  // namespace

void TOTAL_DB(Model& m, int IENT, const RArr2& CP, const IArr2& IDTYP, const RArr1& THNR,
              const RArr1& FI, RArr2& TP, RArr2& C) {
  VAR_FIK_THNK& fik = m.addon.fik;
  const int N = m.state.chem.NPDB(IENT);
  fik.THNK = THNR(N);
  fik.FIK = FI(N);
  SETMINTHG(fik, m.precision.EPSM);
  entry_totals<kDirichlet>(m, false, IENT, CP, IDTYP, fik.THGK / fik.THWK, &TP, C);
  // Without a reaction network every chemical is mobile: the split form's
  // Dirichlet value (C) is the whole total.
  if (m.gen.IOPQWM == 1)
    for (int K = 1; K <= m.chem_counts.NOCM; ++K) C(IENT, K) = TP(IENT, K);
}

void TOTAL_SS(Model& m, int IENT, const RArr2& CP, const IArr2& IDTYP, RArr2& C) {
  entry_totals<kSources>(m, false, IENT, CP, IDTYP, 0.0, nullptr, C);
}

void TOTAL_VB(Model& m, int IENT, const RArr2& CP, const IArr2& IDTYP, RArr2& C) {
  entry_totals<kSources>(m, true, IENT, CP, IDTYP, 0.0, nullptr, C);
}

void TOTAL_CNB(Model& m, int IENT, const RArr2& CP, const IArr2& IDTYP, RArr2& C) {
  entry_totals<kFluxSides>(m, true, IENT, CP, IDTYP, 0.0, nullptr, C);
}

void TOTALEV_SS(Model& m, int IENT, const RArr2& CP, const IArr2& IDTYP, RArr2& C) {
  if (m.gen.IOPQWM == 1) return;
  const auto& e = m.addon.eqx;
  const int NOEQR = m.chem_counts.NOEQR;
  for (int R = 1; R <= NOEQR; ++R) C(IENT, R) = 0.0;
  for (int R = 1; R <= NOEQR; ++R)
    walk<kSources>(IENT, R, e.NSPEV(R), R, e.MGSEV, e.SPCEV, m.state.chem.ISCN, CP, IDTYP, 0.0,
                   nullptr, C);
}

}  // namespace qwm
