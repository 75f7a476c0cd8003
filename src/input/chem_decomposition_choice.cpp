// Seventh section: the suspected component species and the decomposition
// choice.
#include <algorithm>
#include <string>
#include <vector>

#include "core/listread.hpp"
#include "input/chemistry_deck.hpp"
#include "input/general_deck.hpp"
#include "setup/model.hpp"

namespace qwm {

// Reads the title, the species list and IDECOM, flags the listed species in IDC, and marks in IW
// the species that take part in equilibrium reactions. The marks come from AAA, so
// READGENERAL_06_RXNET must have filled it first.
void READGENERAL_07_CM(Model& m) {
  constexpr int kSection = 7;
  auto& p = *m.prepos;
  const auto& SPECN = m.state.chem.SPECN;
  const int NOSP = m.chem_counts.NOSP;
  const int NGEQR = m.chem_counts.NGEQR;
  Unit& u = chemistry_deck::deck(m);
  general_deck::Echo echo(general_deck::printout(m));

  p.IW.fill(0);
  p.IDC.fill(0);
  const std::string title = read_fixed_text(u, 80, "title line");
  echo.empty();
  echo.line(title);
  int nsusp = 0;
  ListRead{u}(nsusp, "NSUSP");
  // Checked before the count sizes the list.
  chemistry_deck::check_range(m, kSection, "count record", "NSUSP", nsusp, 0, PREPOS_VAR::kLimit);
  std::vector<int> list(nsusp);
  {
    ListRead r(u);
    for (auto& v : list) r(v, "suspected component species");
  }
  // The upper bound is the array size, not NOSP, so a number above NOSP can pass; the flagging
  // loop below then skips it.
  for (int v : list)
    chemistry_deck::check_range(m, kSection, "species list", "species number", v, 1,
                                std::min(PREPOS_VAR::kLimit, m.maxima.MXSPC));
  int idecom = 0;
  ListRead{u}(idecom, "IDECOM");
  p.IDECMP = idecom;
  if (idecom == 1) {
    echo.empty();
    echo.fmt("(1X,A,I3)", {"INCOMPLETE DECOMPOSITION: ", idecom});
  } else if (idecom == 0) {
    echo.empty();
    echo.fmt("(1X,A,I3)", {"COMPLETE DECOMPOSITION:   ", idecom});
  }
  // A species number beyond the species list names no species: nothing to
  // flag.
  for (int v : list)
    if (v <= NOSP) p.IDC(v) = 1;

  echo.blank();
  echo.line(" ***** SUSPECTED COMPONENT SPECIES *****");
  echo.blank();
  echo.integer(1, "TOTAL NUMBER OF SUSPECTED COMPONENT SPECIES:", nsusp);
  echo.empty();
  echo.line(" " + std::string("   I    SP NO.              SPECIES NAME        "));
  echo.line(" " + std::string(48, '-'));
  for (int k = 1; k <= nsusp; ++k)
    echo.fmt("(1X,I5,4X,I5,15X,A20)", {k, list[k - 1], chemistry_deck::name30(SPECN(list[k - 1]))});

  // Comes after the echo, so that the printout already holds the list when the choice is refused.
  if (idecom != 0 && idecom != 1)
    chemistry_deck::refuse(m, kSection, "decomposition record",
                           "IDECOM = " + std::to_string(idecom) + " is neither 0 nor 1");

  // The first NGEQR columns of AAA are the equilibrium reactions. A species whose coefficients
  // cancel within a reaction has 0 there and is not marked by it.
  p.IW.fill(0);
  for (int i = 1; i <= NOSP; ++i)
    for (int n = 1; n <= NGEQR; ++n)
      if (p.AAA(i, n) != 0.0) {
        p.IW(i) = 1;
        break;
      }
}

}  // namespace qwm
