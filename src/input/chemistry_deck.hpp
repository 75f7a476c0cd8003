#pragma once
// Readers of the chemistry data base and the last general section: species
// (section 5), reactions (6), decomposition choice (7), reaction-solver
// numerics (8) and molecular weights (9).  They read the chemistry deck (the
// general deck unless separate decks were chosen) from where the previous
// reader stopped and echo into the main printout.  Sections 5 to 8 are read
// only with chemistry on and the full reaction network.
//
// A count, index or code that the tables cannot hold stops the run before
// anything of it is stored, with a message naming deck, section, record and
// value.
#include <string>

#include "core/io.hpp"

namespace qwm {

struct Model;

// Section 5.  Makes the decomposition work state (Model::prepos), sets the
// counts of ChemCounts and the driver's count of reactions.
void READGENERAL_05_SPECIS(Model& m);
// Section 6.  Fills the reaction tables and the work state's stoichiometry.
void READGENERAL_06_RXNET(Model& m);
// Section 7.  Sets IDECMP, IDC and IW of the work state.
void READGENERAL_07_CM(Model& m);
// Section 8.  Sets Model::reaction_numerics and LNH, LNE, TEMPK of ChemCounts.
void READGENERAL_08_ZRX_NUM(Model& m);
// Section 9, read in every run with chemistry on.
void READGENERAL_09_WTMOL(Model& m);

namespace chemistry_deck {

Unit& deck(Model& m);

// A species name as the printouts take it: 30 characters, blank-padded, so
// that An takes its first n characters.
inline std::string name30(const std::string& name) {
  std::string s = name.substr(0, 30);
  s.resize(30, ' ');
  return s;
}

// Stops the run for a value of the deck that the run cannot take: the
// message, naming the deck, the section, the record and the value, goes into
// the main printout and to the console.
[[noreturn]] void refuse(Model& m, int section, const std::string& record, const std::string& what);

// value must lie in lower..upper, else the run stops as above; with a line
// (of the chemistry deck) a second line names where the value was read, and
// `bound` says what sets the range.
void check_range(Model& m, int section, const std::string& record, const char* item, int value,
                 int lower, int upper, long long line = 0, const std::string& bound = {});

}  // namespace chemistry_deck
}  // namespace qwm
