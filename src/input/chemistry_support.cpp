// Shared pieces of the chemistry-deck readers.
#include <string>

#include "input/chemistry_deck.hpp"
#include "input/general_deck.hpp"
#include "setup/model.hpp"

namespace qwm::chemistry_deck {

// Looks the unit up through IUNIT_CHEM at each call, so readers and messages follow the same deck
// choice.
Unit& deck(Model& m) { return m.unit(m.fid.IUNIT_CHEM); }

// Puts file, section and record ahead of the reason, then hands over to the general deck's
// refusal, which does not return.
void refuse(Model& m, int section, const std::string& record, const std::string& what) {
  general_deck::refuse(m, " ERROR! " + deck(m).file_name() + ", section " +
                              std::to_string(section) + ", " + record + ": " + what);
}

// Both limits are allowed values: 5 passes 0 .. 5, while 6 is refused.
void check_range(Model& m, int section, const std::string& record, const char* item, int value,
                 int lower, int upper, long long line, const std::string& bound) {
  if (value >= lower && value <= upper) return;
  std::string what = std::string(item) + " = " + std::to_string(value) + " is outside " +
                     std::to_string(lower) + " .. " + std::to_string(upper);
  if (!bound.empty()) what += " (" + bound + ")";
  if (line > 0) what += "\n The value comes from " + source_place(deck(m), line) + ", item " + item;
  refuse(m, section, record, what);
}

}  // namespace qwm::chemistry_deck
