// The set of minerals present at a node under the phase rule: minerals held
// at fixed activity and supersaturated minerals join it when their formation
// reaction is independent of the fixed species and of the minerals already
// in it; kinetic minerals are freed or held by saturation and amount.
#include <cmath>
#include <string>

#include "chemistry/batch/batch.hpp"
#include "core/format.hpp"
#include "core/stop.hpp"
#include "core/unit_power.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"
#include "setup/printout.hpp"

namespace qwm {

namespace {

// Decides which minerals can coexist at a node by Gaussian elimination on their formation
// reactions, where each accepted mineral claims one species column as its pivot. Rows are handled
// in the order added, so an earlier mineral takes precedence over a later one that depends on it.
// NPPT builds or extends the set during a solve, DISOLV takes marked minerals out, and
// restored_precipitation_set derives the set from stored concentrations. They share the convention
// that INDPS holds the pivot species of a present mineral and 0 for an absent one.
constexpr double kPivot = 1.0e-8;
constexpr int kMaxSpecies = 100;  // extent of the phase-rule work of a re-evaluation

// With a printout the full text goes there and the exception carries the short reason; without one
// the exception carries the full text.
[[noreturn]] void fatal(Model& m, const std::string& text, const std::string& reason) {
  if (Unit* printout = open_printout(m)) {
    printout->write(text);
    throw Stop::written(reason);
  }
  throw Stop(text);
}

// The matrix of the minerals' formation reactions, row by row, and its
// elimination in the order the rows were added.
struct PhaseRule {
  Model& m;
  IArr2& ISCN;
  // A 1 marks a species column that cannot serve as pivot, being fixed or already claimed by an
  // earlier row.
  IArr1& ICELI;
  // The mineral behind each matrix row, needed to get from a row back to its mineral.
  IArr1& IAP;
  RArr2& AW;
  // first_mineral_row is the offset before the first mineral in the reaction tables, so mineral 1
  // sits one row further. User-law species have no row there and are not counted.
  int nosp, nm, first_mineral_row;
  int IA = 0;

  PhaseRule(Model& m_, IArr2& iscn, IArr1& iceli, IArr1& iap, RArr2& aw)
      : m(m_), ISCN(iscn), ICELI(iceli), IAP(iap), AW(aw), nosp(m_.chem_counts.NOSP),
        nm(m_.chem_counts.mineral_species),
        first_mineral_row(m_.chem_counts.equilibrium_species + m_.chem_counts.exchange_species) {}

  // Needed before a new set of rows: add writes just the species of one reaction, so old
  // coefficients would otherwise survive in the row.
  void clear() {
    for (int r = 1; r <= nm; ++r) IAP(r) = 0;
    for (int j = 1; j <= nosp; ++j)
      for (int r = 1; r <= nm; ++r) AW(r, j) = 0.0;
    for (int j = 1; j <= nosp; ++j) ICELI(j) = 0;
    IA = 0;
  }
  // Sets marks but does not remove any, so it relies on clear having reset ICELI.
  void mark_fixed() {
    for (int i = 1; i <= nosp; ++i) {
      if (ISCN(i, species::kRole) == species::kComponent) {
        if (species::is_held(ISCN, i) || species::is_solid(ISCN, i)) ICELI(i) = 1;
      } else if (ISCN(i, species::kRole) == species::kKinetic) {
        if (species::is_held(ISCN, i)) ICELI(i) = 1;
      }
    }
  }
  void add(int mineral) {
    const auto& s = m.state.chem;
    IAP(++IA) = mineral;
    const int row = first_mineral_row + mineral;
    for (int n = 1; n <= s.NSPQR(row); ++n) AW(IA, s.MGSQR(n, row)) = s.STCQR(n, row);
  }
  // Pivot column of row r, 0 when none.
  int pivot(int r) const {
    // Takes the lowest-numbered usable column, not the one with the largest coefficient.
    for (int j = 1; j <= nosp; ++j)
      if (ICELI(j) != 1 && std::fabs(AW(r, j)) > kPivot) return j;
    return 0;
  }
  // Reduces just the rows below r, so rows must be taken in ascending order. With pivot row (2, 1)
  // and a later row (4, 5), f is -2 and the later row becomes (0, 3).
  void eliminate(int r, int col) {
    const double p = AW(r, col);
    // Marked before the loop, so the inner update skips this column; its entry is set to an exact
    // 0 instead.
    ICELI(col) = 1;
    for (int k = r + 1; k <= IA; ++k) {
      if (!(std::fabs(AW(k, col)) > kPivot)) continue;
      const double f = -AW(k, col) / p;
      AW(k, col) = 0.0;
      for (int l = 1; l <= nosp; ++l)
        if (ICELI(l) != 1 && std::fabs(AW(r, l)) > kPivot) AW(k, l) = AW(k, l) + f * AW(r, l);
    }
  }
};

// Multiplies the constant by each activity raised to its coefficient. A constant of 100 with
// activities 0.1 and 0.2 and coefficients 1 gives 2, which counts as saturated.
double kinetic_saturation(const Model& m, int km, const RArr1& CW, const RArr1& GAMA) {
  const auto& s = m.state.chem;
  double omega = s.EKM(km);
  for (int n = 1; n <= s.NSPKM(km); ++n) {
    const int j = s.MGSKM(n, km);
    omega *= stoich_pow(CW(j) * GAMA(j), s.STCKM(n, km));
  }
  return omega;
}

}  // namespace

// NPCHG selects the path on entry: 0 goes straight to the re-evaluation, -1 rebuilds the set and
// returns, and another nonzero value rebuilds and goes on. The re-evaluation adds to it one for
// each change, in either direction.
void NPPT(Model& m, const PrecipitationCall& call) {
  const auto& s = m.state.chem;
  const auto& counts = m.chem_counts;
  IArr2& ISCN = call.ISCN;
  const RArr1 &CW = call.CW, &GAMA = call.GAMA, &RIAP = call.RIAP;
  const IArr1& INDTB = call.INDTB;
  IArr1 &IAP = call.IAP, &ITCPS = call.ITCPS, &INDPS = call.INDPS;
  int &NPRECI = call.NPRECI, &NPRECT = call.NPRECT, &NPCHG = call.NPCHG;
  PhaseRule pr(m, ISCN, call.ICELI, IAP, call.AW);
  const int nm = pr.nm;
  if (NPCHG != 0) {
    for (int k = 1; k <= nm; ++k) INDPS(k) = ITCPS(k) = 0;
    NPRECI = 0;
    pr.clear();
    pr.mark_fixed();
    for (int k = 1; k <= nm; ++k)
      if (species::is_held(ISCN, s.ISEQMI(k))) pr.add(k);
    // A row without a pivot is a combination of the fixed species and earlier held minerals. These
    // minerals were demanded by the input, so this stops the run, whereas a dependent candidate
    // below is merely passed over.
    for (int r = 1; r <= pr.IA; ++r) {
      const int col = pr.pivot(r);
      if (col == 0)
        fatal(m,
              " \n PHASE RULE IS VIOLATED BY SPECIFYING TOO MANY SPECIES WITH FIXED ACTIVITY:  "
              "STOP\n" +
                  fortran_format("(1X,'I =',I3,'NPRECI =',I3)", {s.ISEQMI(IAP(r)), NPRECI}),
              "PHASE RULE IS VIOLATED BY SPECIFYING TOO MANY SPECIES WITH FIXED ACTIVITY");
      INDPS(IAP(r)) = col;
      pr.eliminate(r, col);
      NPRECT = ++NPRECI;
    }
    // Kinetic minerals: free while saturated or present, held otherwise.
    int free_kinetic = 0;
    // Stays false when no kinetic mineral was classified, and NPRECT then keeps its value.
    bool decided = false;
    for (int k = 1; k <= counts.NOKIV; ++k) {
      const int sp = s.ISKISI(k), km = s.KI(k);
      if (km == 0 || ISCN(sp, species::kStatus) == species::kFixed) continue;
      const double omega = kinetic_saturation(m, km, CW, GAMA);
      if (omega >= 1.0 || CW(sp) > 0.0) {
        ISCN(sp, species::kStatus) = species::kFree;
        ++free_kinetic;
        decided = true;
      } else if (omega < 1.0 && CW(sp) <= 0.0) {
        ISCN(sp, species::kStatus) = species::kHeld;
        decided = true;
      }
    }
    if (decided) NPRECT = NPRECI + free_kinetic;
    if (NPCHG == -1) return;
  }
  // Re-evaluation.
  if (counts.NOSP > kMaxSpecies || nm > kMaxSpecies)
    fatal(m, list_format({"INCREASE THE SIZE OF AW IN SUBROUTINE NPPT"}),
          "INCREASE THE SIZE OF AW IN SUBROUTINE NPPT");
  pr.clear();
  // Rows up to n0 are minerals already in the set and later rows are candidates, which is how the
  // elimination loop tells what to count as new.
  const int n0 = NPRECI;
  NPRECT = NPRECI;
  for (int k = 1; k <= nm; ++k)
    if (ITCPS(k) != 0) pr.add(k);
  // The marks in ITCPS and the count NPRECI describe the same set, and n0 is a valid boundary
  // between rows just when they agree.
  if (pr.IA != n0)
    fatal(m, list_format({"ERROR IN SUBROUTINE NPPT: IA NE NPRECP"}),
          "ERROR IN SUBROUTINE NPPT: IA NE NPRECP");
  // Candidates by decreasing saturation; a ratio that is not at least 1
  // (NaN included) is passed over.
  for (int t = nm; t >= 1; --t) {
    const int k = INDTB(t);
    if (ITCPS(k) != 0 || !(RIAP(k) >= 1.0)) continue;
    pr.add(k);
  }
  pr.mark_fixed();
  for (int r = 1; r <= pr.IA; ++r) {
    const int col = pr.pivot(r);
    if (col == 0) continue;
    INDPS(IAP(r)) = col;
    pr.eliminate(r, col);
    if (r > n0) {
      NPRECT = ++NPRECI;
      ++NPCHG;
    }
  }
  for (int k = 1; k <= counts.NOKIV; ++k) {
    const int sp = s.ISKISI(k), km = s.KI(k);
    if (km == 0 || ISCN(sp, species::kStatus) == species::kFixed) continue;
    const double omega = kinetic_saturation(m, km, CW, GAMA);
    // Either saturation or a remaining amount frees the mineral; holding it again takes both
    // undersaturation and no amount left.
    if (ISCN(sp, species::kStatus) == species::kHeld && (omega >= 1.0 || CW(sp) > 0.0)) {
      ISCN(sp, species::kStatus) = species::kFree;
      ++NPRECT;
      ++NPCHG;
    } else if (ISCN(sp, species::kStatus) == species::kFree && omega < 1.0 && CW(sp) <= 0.0) {
      ISCN(sp, species::kStatus) = species::kHeld;
      --NPRECT;
      ++NPCHG;
    }
  }
}

// Works from held status and stored amounts, without saturation ratios. A mineral with a positive
// amount but a dependent reaction still gets 0 and is not counted. The work arrays in the
// chemistry state are overwritten.
void restored_precipitation_set(Model& m, int NP) {
  auto& s = m.state.chem;
  PhaseRule pr(m, s.ISCN, s.ICELI, s.IAP, s.AW);
  pr.clear();
  for (int k = 1; k <= pr.nm; ++k) {
    s.INDPSO(NP, k) = 0;
    const int sp = s.ISEQMI(k);
    if (species::is_held(s.ISCN, sp) || s.CW(NP, sp) > 0.0) pr.add(k);
  }
  pr.mark_fixed();
  int n = 0;
  for (int r = 1; r <= pr.IA; ++r) {
    const int col = pr.pivot(r);
    if (col == 0) continue;
    s.INDPSO(NP, s.IAP(r)) = col;
    pr.eliminate(r, col);
    ++n;
  }
  s.NPRECIO(NP) = n;
}

void DISOLV(const Model& m, const DissolutionCall& c) {
  const auto& s = m.state.chem;
  const int nm = m.chem_counts.mineral_species;
  for (int k = 1; k <= nm; ++k) {
    // ITCPS equal to 1 marks a mineral for removal here; kinetic minerals have their marks after
    // the nm equilibrium ones.
    if (c.INDPS(k) == 0 || c.ITCPS(k) != 1) continue;
    --c.NPRECI;
    --c.NPRECT;
    // INDPS still names the pivot species at this point, so this must come before it is zeroed.
    c.ICELI(c.INDPS(k)) = 1;
    c.INDPS(k) = 0;
  }
  for (int k = 1; k <= m.chem_counts.NOKIV; ++k) {
    const int sp = s.ISKISI(k);
    if (species::is_solid(c.ISCN, sp) && c.ISCN(sp, species::kStatus) == species::kFree &&
        c.ITCPS(nm + k) == 1) {
      --c.NPRECT;
      c.ISCN(sp, species::kStatus) = species::kHeld;
    }
  }
}

}  // namespace qwm
