// Ninth section: molecular weights and viscosity coefficients; with the full
// reaction network also the unit constant and the per-mineral values, in the
// special chemistry edition the species names.
#include <string>
#include <vector>

#include "core/listread.hpp"
#include "core/stop.hpp"
#include "input/chemistry_deck.hpp"
#include "input/general_deck.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"

namespace qwm {

namespace {

constexpr int kMaxMinerals = 50;  // per-mineral values the section holds

// Reads the NOSP values of v; the place of entry `mark` (0: none) goes to
// *place.
void weights(Model& m, RArr1& v, const char* prefix, const char* item, int mark = 0,
             std::string* place = nullptr) {
  Unit& out = general_deck::printout(m);
  std::string labels = " ";
  // Seven labels, for the seven values that 7G10.4 puts on a line.
  for (int k = 1; k <= 7; ++k) {
    const std::string l = std::string(prefix) + std::to_string(k);
    labels += k == 4 ? "   " + l + "   " : "    " + l + "    ";
  }
  out.write(labels);
  ListRead r(chemistry_deck::deck(m));
  std::vector<FmtArg> items;
  for (int i = 1; i <= m.chem_counts.NOSP; ++i) {
    r(v(i), item);
    // Taken right after the value is read, while line() still belongs to it. Entries count from 1,
    // so mark 0 never matches.
    if (i == mark && place) *place = source_place(chemistry_deck::deck(m), r.line());
    items.emplace_back(v(i));
  }
  out.write(fortran_format("(7G10.4)", items));
}

}  // namespace

// Returns without reading unless KMODC is 1 and IOPQWM is 0 or 1, so the deck holds this section
// only in those cases. Both kinds of run end with the same two lists, WTMOL and AMUWT, one value
// per species.
void READGENERAL_09_WTMOL(Model& m) {
  if (m.gen.KMODC != 1) return;
  const int IOPQWM = m.gen.IOPQWM;
  if (IOPQWM != 0 && IOPQWM != 1) return;
  Unit& u = chemistry_deck::deck(m);
  Unit& out = general_deck::printout(m);
  auto& counts = m.chem_counts;
  auto& s = m.state.chem;
  const int NOSP = counts.NOSP;

  if (IOPQWM == 1) {
    // NOSP meets three bounds because it also becomes NOCM below.
    chemistry_deck::check_range(m, 9, "name records", "NOSP", NOSP, 0, m.maxima.MXSPC);
    chemistry_deck::check_range(m, 9, "name records", "NOSP", NOSP, 0, m.maxima.MXCMP);
    chemistry_deck::check_range(m, 9, "name records", "NOSP", NOSP, 0, m.maxima.MXCKV);
    read_fixed_text(u, 80, "title line");
    for (int i = 1; i <= NOSP; ++i) ListRead{u}.text(s.SPECN(i), 30, "SPECN");
    // Each species becomes its own component, so ISCMI maps j to j and no kinetic variables
    // remain.
    counts.NOCM = NOSP;
    counts.NOKIV = 0;
    read_fixed_text(u, 80, "title line");
    for (int j = 1; j <= counts.NOCM; ++j) {
      s.INDTC(j) = 1;
      s.ISCMI(j) = j;
    }
  } else {
    s.STWP.fill(0.0);
    int k = 0;
    // The solids are counted first because the deck gives values for them alone.
    for (int i = 1; i <= NOSP; ++i)
      if (species::is_solid(s.ISCN, i)) ++k;
    if (k > kMaxMinerals) throw Stop(" PLEASE RESET ARRAY SIZE OF STWK..");
    // LNWAT is a component index, not a species number; it stays as it was if no component is
    // water.
    for (int j = 1; j <= counts.NOCM; ++j)
      if (s.ISCMI(j) == counts.water_species) counts.LNWAT = j;
    read_fixed_text(u, 80, "title line");
    ListRead cunit(u);
    cunit(counts.CUNIT, "CUNIT");
    counts.CUNIT_place = source_place(u, cunit.line());
    std::vector<double> STWK(k);
    // Without solids no STWK record is read.
    if (k != 0) {
      ListRead r(u);
      for (auto& v : STWK) r(v, "STWK");
    }
    int n = 0;
    // Spreads the compact list over the species in the order of the count above: if species 2 and
    // 5 are the solids, STWK[0] goes to STWP(2) and STWK[1] to STWP(5), and the rest stay 0.
    for (int i = 1; i <= NOSP; ++i)
      if (species::is_solid(s.ISCN, i)) s.STWP(i) = STWK[n++];
  }

  out.write(" ** MOLECULAR WEIGHT OF CHEMICAL SPECIES **");
  // The place of water's weight is recorded only when IOPQWM is 0.
  weights(m, s.WTMOL, "W", "WTMOL", IOPQWM == 0 ? counts.water_species : 0,
          &counts.water_weight_place);
  out.write("");
  out.write(" *** VISCOSITY FUNCTION COEFFICIENTS ***");
  weights(m, s.AMUWT, "B", "AMUWT");
}

}  // namespace qwm
