// Role lists, species-to-equation maps and transport types; the table of
// services through which the set-up reaches the chemistry readers and steps.
#include <string>

#include "chemistry/decomposition/decomposition.hpp"
#include "core/stop.hpp"
#include "input/chemistry_deck.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"
#include "setup/services.hpp"

namespace qwm {

using namespace decomposition;

namespace decomposition {

// Turns ISCN round: from role and position per species to one list per role that gives the species
// at each position. PREPOS_07_SP calls it before its own loop, so a species without a valid role
// stops the run before an equation number is assigned.
void INVERSEX(int NOSP, const IArr2& ISCN, IArr1& ISCMI, IArr1& ISKISI, IArr1& ISEQVI,
              IArr1& ISEQMI, IArr1& ISEQXI, IArr1& ISEQSI) {
  // Names, maxima and lists share one order, that of the role codes, because role - 1 indexes all
  // three. A new role needs an entry at the same place in each.
  static constexpr const char* kNames[] = {"ISCMI",  "ISKISI", "ISEQVI",
                                           "ISEQMI", "ISEQXI", "ISEQSI"};
  // the maxima of the array-size file that size each list
  static constexpr const char* kMaxima[] = {"MXCMP", "MXKIV", "MXSPV", "MXSPM", "MXSPX", "MXSPS"};
  IArr1* lists[] = {&ISCMI, &ISKISI, &ISEQVI, &ISEQMI, &ISEQXI, &ISEQSI};
  for (int i = 1; i <= NOSP; ++i) {
    const int role = ISCN(i, species::kRole), pos = ISCN(i, species::kIndex);
    if (role < species::kComponent || role > species::kUserLaw)
      throw Stop(" ERROR! SPECIES " + std::to_string(i) +
                 " HAS NO ROLE IN THE REACTION NETWORK (ROLE " + std::to_string(role) + ")");
    IArr1& list = *lists[role - 1];
    // The position is tested against the real extent of the list before the write, so a position
    // of 0, left when none was assigned, also ends here.
    if (pos < 1 || pos > list.extent(1))
      throw Stop(" ERROR! SPECIES " + std::to_string(i) + ": POSITION " + std::to_string(pos) +
                 " IS OUTSIDE 1 .. " + std::to_string(list.extent(1)) + " OF " + kNames[role - 1] +
                 "\n The list holds " + kMaxima[role - 1] + " = " + std::to_string(list.extent(1)) +
                 " entries (array-size file); the position comes from the species list of the "
                 "general deck");
    list(pos) = i;
  }
}

}  // namespace decomposition

void PREPOS_07_SP(Model& m) {
  auto& s = m.state.chem;
  const auto& counts = m.chem_counts;
  INVERSEX(counts.NOSP, s.ISCN, s.ISCMI, s.ISKISI, s.ISEQVI, s.ISEQMI, s.ISEQXI, s.ISEQSI);
  // The equations are numbered in blocks, and these counts are the block lengths. Each must agree
  // with the positions given out for its role, or two species would share an equation.
  const int NC = counts.NOCM, NK = counts.kinetic_species, NX = counts.exchange_species,
            NS = counts.user_law_species, NV = counts.equilibrium_species;
  for (int i = 1; i <= counts.NOSP; ++i) {
    const int p = s.ISCN(i, species::kIndex);
    switch (s.ISCN(i, species::kRole)) {
      case species::kComponent: s.JEQN(i) = s.JEQNF(i) = p; break;
      case species::kKinetic: s.JEQN(i) = s.JEQNF(i) = NC + p; break;
      case species::kExchangeLaw: s.JEQN(i) = s.JEQNF(i) = NC + NK + p; break;
      case species::kUserLaw: s.JEQN(i) = s.JEQNF(i) = NC + NK + NX + p; break;
      case species::kEquilibriumLaw:
        s.JEQN(i) = 0;  // eliminated through its mass-action law
        s.JEQNF(i) = NC + NK + NX + NS + p;
        break;
      case species::kMineralLaw:
        // JEQN has no block for the equilibrium species, JEQNF has one before the minerals. With
        // NC = 3, NK = 2, NX = 1, NS = 0 and NV = 4, the first mineral gets 7 in JEQN and 11 in
        // JEQNF.
        s.JEQN(i) = NC + NK + NX + NS + p;
        s.JEQNF(i) = NC + NK + NX + NS + NV + p;
        break;
      default: break;
    }
  }
}

// Derives the transport type of each component and kinetic variable from the mobility codes of its
// species, so the tables and their lengths must be complete.
void PREPOS_08_IMOBL(Model& m) {
  auto& s = m.state.chem;
  const auto& counts = m.chem_counts;
  int V = 0;
  // One solid species with a non-zero VOLMOL is enough to rule out type 2 for all components.
  for (int i = 1; i <= counts.NOSP; ++i)
    if (species::is_solid(s.ISCN, i) && s.VOLMOL(i) != 0.0) ++V;
  for (int j = 1; j <= counts.NOCM; ++j) {
    int m0 = 0;
    bool mobile = false;
    for (int l = 1; l <= s.NSPCM(j); ++l) {
      const int k = s.ISCN(s.MGSCM(l, j), species::kMobility);
      m0 += k == 0;
      mobile = mobile || k == 1;
    }
    s.INDTC(j) = mobile ? 1 : 0;
    // Replaces the type just set. With V = 0, species codes 1 and 1 give type 2, codes 1 and 0
    // give type 1, and 0 and 0 give type 0; with V above 0 the first case stays at type 1.
    if (m0 == 0 && V == 0) s.INDTC(j) = 2;
  }
  for (int j = 1; j <= counts.NOKIV; ++j) {
    int m0 = 0;
    bool mobile = false;
    for (int l = 1; l <= s.NSPKV(j, 1); ++l) {
      const int k = s.ISCN(s.MGSKV(l, j), species::kMobility);
      m0 += k == 0;
      mobile = mobile || k == 1;
    }
    int t = mobile ? 1 : 0;
    // Holds when every species has code 0, and also for a variable without species, since both
    // counts are then zero.
    if (m0 == s.NSPKV(j, 1)) t = m.setup_values.IALTF == 1 ? 3 : 0;
    // Kinetic variables follow the components in INDTC, the same order as in the equation numbers.
    s.INDTC(counts.NOCM + j) = t;
  }
  // The earlier steps dereference this pointer, so none of them can run after this point.
  m.prepos.reset();  // the work state is not needed after the set-up
}

void register_chemistry_services(SetupServices& s) {
  s.READGENERAL_05_SPECIS = READGENERAL_05_SPECIS;
  s.READGENERAL_06_RXNET = READGENERAL_06_RXNET;
  s.READGENERAL_07_CM = READGENERAL_07_CM;
  s.READGENERAL_08_ZRX_NUM = READGENERAL_08_ZRX_NUM;
  s.READGENERAL_09_WTMOL = READGENERAL_09_WTMOL;
  s.PREPOS_01_DCOMP = PREPOS_01_DCOMP;
  s.PREPOS_02_PDCOMP = PREPOS_02_PDCOMP;
  s.PREPOS_03_EQV = PREPOS_03_EQV;
  s.PREPOS_04_MASSACT = PREPOS_04_MASSACT;
  s.PREPOS_05 = PREPOS_05;
  s.PREPOS_06_KM = PREPOS_06_KM;
  s.PREPOS_07_SP = PREPOS_07_SP;
  s.PREPOS_08_IMOBL = PREPOS_08_IMOBL;
}

}  // namespace qwm
