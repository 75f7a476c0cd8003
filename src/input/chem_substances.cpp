// Fifth section: the species table, the water species, the adsorption model
// with its surface parameters, the ion-exchange sites and the species
// enthalpies.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/listread.hpp"
#include "core/stop.hpp"
#include "input/chemistry_deck.hpp"
#include "input/general_deck.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"

namespace qwm {

using chemistry_deck::check_range;
using general_deck::Echo;

namespace {

// Goes into each range check of this file and into the stop on mismatched exchange sites, so that
// their messages name the same section.
constexpr int kSection = 5;

// Runs only when the species table holds a species counted as adsorbed. The caller sets the model
// index and the site count to 0 beforehand, so these stay 0 when the block is absent.
void read_adsorption(Model& m, Echo& echo) {
  Unit& u = chemistry_deck::deck(m);
  auto& counts = m.chem_counts;
  auto& s = m.state.chem;
  const std::string title = read_fixed_text(u, 80, "title line");
  echo.empty();
  echo.line(title);
  int model = 0, sites = 0;
  ListRead{u}(model, "adsorption model index")(sites, "number of adsorbing sites");
  // Tested before it is stored or used, because it becomes the first subscript of the surface
  // tables below; 0 is accepted.
  check_range(m, kSection, "adsorption record", "number of adsorbing sites", sites, 0,
              m.maxima.MXSITE);
  counts.adsorption_model = model;
  counts.adsorbent_count = sites;
  echo.blank();
  echo.integer(5, "INDEX OF ADSORPTION MODEL . . . . . . . . . . . . . .", model);
  echo.integer(1, "# OF ADSORBING SITES  . . . . . . . . . . . . . . . .", sites);
  // With an index of 0 or less the block ends here, and the deck must then hold no surface
  // parameters: the next read takes the water species' successor in the deck, not material values.
  if (model <= 0) return;
  check_range(m, kSection, "adsorption record", "number of materials NMAT", m.opt.NMAT, 0,
              m.maxima.MXMAT);
  // Each material has its own list, running site by site. With 2 materials and 3 sites that is two
  // lists of nine values, each starting CAP1M, CAP2M, SREAM of site 1.
  for (int mt = 1; mt <= m.opt.NMAT; ++mt) {
    ListRead r(u);
    for (int j = 1; j <= sites; ++j)
      r(s.CAP1M(j, mt), "CAP1M")(s.CAP2M(j, mt), "CAP2M")(s.SREAM(j, mt), "SREAM");
  }
}

// exchanged is the number of ion-exchanged species counted in the species table; the site lists
// must add up to it. IONEX must already be cleared, since only listed species are written here.
void read_exchange_sites(Model& m, Echo& echo, int exchanged) {
  Unit& u = chemistry_deck::deck(m);
  auto& s = m.state.chem;
  const std::string title = read_fixed_text(u, 80, "title line");
  echo.empty();
  echo.line(title);
  int nsites = 0;
  ListRead{u}(nsites, "number of exchange sites");
  check_range(m, kSection, "site count record", "number of exchange sites", nsites, 0,
              m.maxima.MXZI);
  m.chem_counts.exchange_sites = nsites;
  int listed = 0;
  for (int st = 1; st <= nsites; ++st) {
    const std::string record = "record of exchange site " + std::to_string(st);
    // One reader takes both the count and the species numbers of a site, so the numbers continue
    // the list that NOMZI opens.
    ListRead r(u);
    int n = 0;
    r(n, "NOMZI");
    check_range(m, kSection, record, "NOMZI", n, 0, m.maxima.MXNSZ);
    // The numbers wait in local vectors until the whole list has passed, so a bad entry leaves
    // nothing of its site in the tables. The line is kept for each value because a list may run
    // over several lines.
    std::vector<int> species(n);
    std::vector<long long> line(n);
    for (int k = 0; k < n; ++k) {
      r(species[k], "MGSZI");
      line[k] = r.line();
    }
    // A species number subscripts IONEX below, so it must lie in 1 .. NOSP; NOSP has to be stored
    // before this reader is called.
    for (int k = 0; k < n; ++k)
      check_range(m, kSection, record, "species number", species[k], 1, m.chem_counts.NOSP, line[k],
                  "NOSP");
    s.NOMZI(st) = n;
    for (int k = 1; k <= n; ++k) {
      s.MGSZI(k, st) = species[k - 1];
      s.IONEX(species[k - 1]) = st;  // a species on two sites keeps the later
    }
    // Counts list entries, not distinct species. For 3 exchanged species, lists of 2 and 1 agree,
    // while lists of 2 and 2 give 4 and stop the run even if one species appears twice.
    listed += n;
  }
  if (listed != exchanged) {
    const std::string text = list_format({"NOMZ.NE.NCOUNT IN DATAIO, PLEASE CHECK BOTH",
                                          " THE TOTAL NUMBER OF ION-EXCHANGED SPECIES ",
                                          "AND THE NUMBER OF ION-EXCHANGED SPECIES IN ",
                                          "EACH SITE ------ STOP RUNNING"});
    general_deck::printout(m).write(text);
    // The second line names the deck, the section and both numbers.
    throw Stop::written(text + "\n " + chemistry_deck::deck(m).file_name() + ", section " +
                        std::to_string(kSection) +
                        ", exchange sites: their species lists (NOMZI) "
                        "hold " +
                        std::to_string(listed) +
                        " species, but the species list "
                        "gives " +
                        std::to_string(exchanged) + " ion-exchanged species");
  }
}

}  // namespace

// The counts come first because they size the work state and the species loop. The types found in
// that loop then decide whether the adsorption and exchange blocks are read at all, so a changed
// ISCN1 can change which records the deck must contain.
void READGENERAL_05_SPECIS(Model& m) {
  Unit& u = chemistry_deck::deck(m);
  Echo echo(general_deck::printout(m));
  auto& counts = m.chem_counts;
  auto& s = m.state.chem;

  std::string title = read_fixed_text(u, 80, "title line");
  echo.empty();
  echo.line(title);
  int nosp = 0, ngeqr = 0, nokir = 0;
  long long counts_line = 0;
  {
    ListRead r(u);
    r(nosp, "NOSP")(ngeqr, "NGEQR")(nokir, "NOKIR");
    // Kept for the checks below, which run after this reader is gone and all refer to the same
    // record.
    counts_line = r.line();
  }
  const int limit = PREPOS_VAR::kLimit;
  const auto& x = m.maxima;
  // What makes each upper bound: a maximum of the array-size file (with
  // the maxima it is the sum of) or the readers' fixed limit.
  const std::string mxa = " of the array-size file \"" + m.fid.FNAME_MXA + "\"";
  const std::string fixed = "the fixed limit of " + std::to_string(limit) + " of the readers";
  // Must mirror the std::min in the checks: it names whichever limit is the smaller, and the
  // array-size maximum when the two are equal.
  const auto bound = [&](int maximum, const std::string& made) {
    return maximum <= limit ? made + mxa : fixed;
  };
  const std::string mxspc =
      "MXSPC = MXCMP + MXSPV + MXSPX + MXSPM + MXKIV + MXSPS = " + std::to_string(x.MXCMP) + " + " +
      std::to_string(x.MXSPV) + " + " + std::to_string(x.MXSPX) + " + " + std::to_string(x.MXSPM) +
      " + " + std::to_string(x.MXKIV) + " + " + std::to_string(x.MXSPS);
  const std::string mxrxn =
      "MXRXN = MXKIR + MXSPV + MXSPX + MXSPM + MXSPS = " + std::to_string(x.MXKIR) + " + " +
      std::to_string(x.MXSPV) + " + " + std::to_string(x.MXSPX) + " + " + std::to_string(x.MXSPM) +
      " + " + std::to_string(x.MXSPS);
  check_range(m, kSection, "count record", "NOSP", nosp, 0, std::min(x.MXSPC, limit), counts_line,
              bound(x.MXSPC, mxspc));
  // NGEQR has no maximum of its own here; the array sizes restrict it only through the sum with
  // NOKIR.
  check_range(m, kSection, "count record", "NGEQR", ngeqr, 0, limit, counts_line, fixed);
  check_range(m, kSection, "count record", "NOKIR", nokir, 0, std::min(x.MXKIR, limit), counts_line,
              bound(x.MXKIR, "MXKIR"));
  // Each count can pass alone while the sum does not: 20 and 20 fail against a bound of 30.
  check_range(m, kSection, "count record", "NGEQR + NOKIR", ngeqr + nokir, 0,
              std::min(x.MXRXN, limit), counts_line, bound(x.MXRXN, mxrxn));
  counts.NOSP = nosp;
  counts.NGEQR = ngeqr;
  counts.NOKIR = nokir;
  const int nrxn = ngeqr + nokir;
  m.setup_values.reactions = nrxn;
  // Built only after the checks, since the counts are its sizes. Any earlier work state is
  // released, and the enthalpies at the end are read into this one.
  m.prepos = std::make_unique<PREPOS_VAR>(nosp, nrxn, nokir);
  m.prepos->NGEQR = ngeqr;

  echo.blank();
  echo.line(" ------------ INPUT INFORMATION ------------");
  echo.integer(1, "1.  NO. OF GIVEN SPECIES:               ", nosp);
  echo.integer(1, "2.  NO. OF GIVEN EQUILIBRIUM REACTIONS: ", ngeqr);
  echo.integer(1, "3.  NO. OF GIVEN KINETIC REACTIONS:     ", nokir);
  echo.empty();
  echo.empty();

  title = read_fixed_text(u, 80, "title line");
  echo.empty();
  echo.line(title);
  echo.blank();
  echo.line(" " + std::string("    SP.NO.  SP.NAME        ISCN1   ISCN2    ISCN3   VAL    VOL"));
  echo.line(" " + std::string("    ------  -------        -----   -----    -----   ---    ---"));
  int adsorbed = 0, exchanged = 0;
  for (int i = 1; i <= nosp; ++i) {
    ListRead{u}.text(s.SPECN(i), 30, "SPECN")(s.ISCN(i, 1), "ISCN1")(s.ISCN(i, 2), "ISCN2")(
        s.ISCN(i, 3), "ISCN3")(s.VJ(i), "VJ")(s.VOLMOL(i), "VOLMOL");
    // The name is padded to 30 characters, but A15 prints only its first 15.
    echo.fmt("(5X,I3,5X,A15,I3,2I9,3X,F5.2,E12.3)",
             {i, chemistry_deck::name30(s.SPECN(i)), s.ISCN(i, 1), s.ISCN(i, 2), s.ISCN(i, 3),
              s.VJ(i), s.VOLMOL(i)});
    const int type = s.ISCN(i, species::kType);
    // Both comparisons are strict, so a species whose type equals kAdsorbed or kExchanged itself
    // adds to neither count.
    if (type > species::kAdsorbed && type < species::kExchanged) ++adsorbed;
    if (type > species::kExchanged && type < species::kSurfacePlane) ++exchanged;
  }

  ListRead{u}(counts.water_species, "water species index");
  // The index addresses the species tables: 0 (no water species) or a species.
  check_range(m, kSection, "water species record", "water species index", counts.water_species, 0,
              nosp);
  // One past the last given species, so it cannot coincide with a species of the table: 12 species
  // give 13.
  counts.air_species = nosp + 1;

  counts.adsorption_model = 0;
  counts.adsorbent_count = 0;
  if (adsorbed != 0) read_adsorption(m, echo);

  // Cleared for the whole table first, so that species on no exchange site keep 0 whether or not
  // the site block is read.
  for (int i = 1; i <= nosp; ++i) s.IONEX(i) = 0;
  counts.exchange_sites = 0;
  if (exchanged != 0) read_exchange_sites(m, echo, exchanged);

  if (nrxn != 0 && m.gen.KMODT != 0) {
    // This title is consumed without an echo. Without reactions, or with KMODT at 0, neither it
    // nor the enthalpies may be in the deck. The enthalpies form one list over all species.
    read_fixed_text(u, 80, "title line");
    ListRead r(u);
    for (int i = 1; i <= nosp; ++i) r(m.prepos->ENTHPS(i), "ENTHPS");
  }
}

}  // namespace qwm
