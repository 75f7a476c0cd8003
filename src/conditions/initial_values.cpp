// Initial pressure heads and temperatures: a title line, a mode record and,
// with mode 1, one record (node, value) per node, or with mode 2 generation
// records.  Any other mode ends the section.  Nothing is echoed.
#include <string>
#include <string_view>

#include "conditions/conditions.hpp"
#include "conditions/condition_support.hpp"
#include "core/listread.hpp"
#include "setup/model.hpp"
#include "setup/readseq.hpp"

namespace qwm {

namespace {

// The reader of FIDAT and TIDAT: the deck, the array, its name in messages
// and the extent of the generation records.
void read_initial_values(Model& m, int unit, std::string_view deck_kind,
                         std::string_view section, RArr1& values, std::string_view name,
                         int extent) {
  const conditions::Section s(m, unit, deck_kind, section);
  s.title();
  int mode = 0;
  ListRead{s.deck}(mode, s.item("mode record"));
  const int nnp = m.gen.NNP;
  if (mode == 1) {
    int node = 0;  // a slash before the node keeps the previous one
    const std::string item = s.item("node records");
    for (int k = 1; k <= nnp; ++k) {
      ListRead r(s.deck);
      r(node, item);
      if (node < 1 || node > nnp) {
        std::string array(name.substr(0, name.find(' ')));
        s.refuse("node record " + std::to_string(k), "node " + std::to_string(node) + " of " +
                                                         array + " outside 1.." +
                                                         std::to_string(nnp));
      }
      r(values(node), item);
    }
  } else if (mode == 2) {
    READR(m, unit, name, values, extent, nnp);
  }
}

}  // namespace

void FIDAT(Model& m, int MAXNP, RArr1& H) {
  read_initial_values(m, m.fid.IUNIT_FLOW, "flow deck", "INITIAL PRESSURE HEADS", H, "H     ",
                      MAXNP);
}

void TIDAT(Model& m, int MAXNP, RArr1& TRP) {
  read_initial_values(m, m.fid.IUNIT_HEAT, "heat deck", "INITIAL TEMPERATURES", TRP, "TRP   ",
                      MAXNP);
}

}  // namespace qwm
