#pragma once
// The geomechanics deck as its readers see it: the deck unit, the
// geomechanics printout and the stop of a value the run cannot use.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/listread.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"

namespace qwm::mech_deck {

inline std::string str(std::int64_t v) { return std::to_string(v); }

// The deck, its printout and the stop of a value the run cannot use.
struct Deck {
  Model& m;
  Unit& in;
  Unit& pr;

  explicit Deck(Model& model)
      : m(model), in(model.unit(model.fid.IUNIT_GMECH)), pr(model.unit(model.fid.IUNIT_GMPRINT)) {}

  // " ERROR! <deck>, <section>, <record>: <what>" into the printout and to
  // the console.
  [[noreturn]] void refuse(std::string_view section, std::string_view record,
                           const std::string& what) const {
    const std::string msg = " ERROR! geomechanics deck " + m.fid.FNAME_GMECH + ", " +
                            std::string(section) + ", " + std::string(record) + ": " + what;
    pr.write(msg);
    throw Stop(msg);
  }

  // A value that must lie in lower..upper.
  void check(std::string_view section, std::string_view record, std::string_view name,
             std::int64_t v, std::int64_t lower, std::int64_t upper,
             std::string_view bounds) const {
    if (v >= lower && v <= upper) return;
    refuse(section, record,
           std::string(name) + " = " + str(v) + " is outside " + std::string(bounds));
  }

  // A comment line of the deck, read and not kept.
  void comment(std::string_view section) {
    read_fixed_text(in, 80, "comment line (" + std::string(section) + ")");
  }

  void title(std::string_view section) {
    m.setup_values.title = read_fixed_text(in, 80, "title line (" + std::string(section) + ")");
  }

  static std::string item(std::string_view name, std::string_view section,
                          std::string_view record) {
    return std::string(name) + " (" + std::string(section) + ", " + std::string(record) + ")";
  }
};

}  // namespace qwm::mech_deck
