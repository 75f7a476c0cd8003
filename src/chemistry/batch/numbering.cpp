// Equation numbers of the present minerals and the role lists.
#include "chemistry/batch/batch.hpp"
#include "chemistry/decomposition/decomposition.hpp"
#include "setup/model.hpp"

namespace qwm {

namespace {

// Gives the present minerals consecutive equation numbers after a block of fixed length, and the
// absent ones 0, stored by species number rather than mineral number. The two entry points differ
// in where the numbering starts.
void number_minerals(const Model& m, const IArr1& INDPS, IArr1& map, int base) {
  const auto& s = m.state.chem;
  for (int i = 1; i <= m.chem_counts.mineral_species; ++i) {
    const int k = s.ISEQMI(i);
    map(k) = 0;
    // The counter moves for present minerals alone, so no gaps arise: base 10 with INDPS 3, 0, 5
    // gives 11, 0, 12.
    if (INDPS(i) != 0) map(k) = ++base;
  }
}

int fixed_block(const Model& m) {
  const auto& counts = m.chem_counts;
  return counts.NOCM + counts.NOKIV + counts.exchange_species + counts.user_law_species;
}

}  // namespace

void MSP2EQ(const Model& m, const IArr1& INDPS, IArr1& JEQN) {
  number_minerals(m, INDPS, JEQN, fixed_block(m));
}

void MSP2EQF(const Model& m, const IArr1& INDPS, IArr1& JEQNF) {
  number_minerals(m, INDPS, JEQNF, fixed_block(m) + m.chem_counts.equilibrium_species);
}

void INVERSE(Model& m, const IArr2& ISCN) {
  auto& s = m.state.chem;
  decomposition::INVERSEX(m.chem_counts.NOSP, ISCN, s.ISCMI, s.ISKISI, s.ISEQVI, s.ISEQMI, s.ISEQXI,
                          s.ISEQSI);
}

}  // namespace qwm
