// Third section of the general deck: the nodes whose chemistry is printed in
// detail, each with its printout indicator.
#include <algorithm>
#include <vector>

#include "core/listread.hpp"
#include "input/general_deck.hpp"
#include "setup/model.hpp"
#include "setup/state/time.hpp"

namespace qwm {

void READGENERAL_03_CPRT(Model& m) {
  // The section exists only with chemistry on and the full reaction network.
  if (m.gen.KMODC != 1 || m.gen.IOPQWM != 0) return;
  Unit& u = general_deck::deck(m);
  general_deck::Echo echo(general_deck::printout(m));
  auto& NODEP = m.state.time.NODEP;
  const int MAXNP = m.maxima.MAXNP;
  int& N = m.opt.NCPRT;

  read_fixed_text(u, 80, "title line");
  ListRead{u}(N, "number of print nodes");
  NODEP.fill(0);
  if (N > 0) {
    general_deck::check_index(m, "ITMPRY", N, 1, MAXNP,
                              general_deck::place_of(u, "number of print nodes"), "MAXNP");
    std::vector<int> node(N), indicator(N);
    std::vector<long long> line(N);
    ListRead r(u);
    for (int k = 0; k < N; ++k) {
      r(node[k], "print node");
      line[k] = r.line();
      r(indicator[k], "print indicator");
    }
    // In list order, so a later pair for the same node wins.
    for (int k = 0; k < N; ++k) {
      general_deck::check_index(m, "NODEP", node[k], 1, MAXNP, {&u, line[k], "print node"},
                                "MAXNP");
      NODEP(node[k]) = indicator[k];
    }
  }

  // Every node of the mesh, eight to a line, the heading before every 50
  // lines.
  const int nnp = std::min(m.gen.NNP, MAXNP);
  constexpr int kPerLine = 8;
  constexpr int kLinesPerPage = 50;
  for (int first = 1, line = 0; first <= nnp; first += kPerLine, ++line) {
    if (line % kLinesPerPage == 0) {
      echo.line("1");
      echo.empty();
      echo.line("     *** LIST OF CHEMICAL PRINTOUT INDICATOR ***");
      echo.empty();
      echo.fmt("(5X,8A)", {" NODE IP ", " NODE IP ", " NODE IP ", " NODE IP ", " NODE IP ",
                           " NODE IP ", " NODE IP ", " NODE IP "});
      echo.fmt("(5X,8A)", {" ---- -- ", " ---- -- ", " ---- -- ", " ---- -- ", " ---- -- ",
                           " ---- -- ", " ---- -- ", " ---- -- "});
      echo.empty();
    }
    std::vector<FmtArg> items;
    for (int n = first; n < first + kPerLine && n <= nnp; ++n) {
      items.emplace_back(n);
      items.emplace_back(NODEP(n));
    }
    echo.line(fortran_format("(1X,4X,8(I5,I2,1X))", items));
  }
}

}  // namespace qwm
