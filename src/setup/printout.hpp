#pragma once
// The main printout: written only while it is open (a run that stops before
// the set-up opens it, or an in-process test without it, writes nothing).
#include <string_view>

#include "core/io.hpp"
#include "setup/model.hpp"

namespace qwm {

// The main printout when it is open, else nullptr.
inline Unit* open_printout(Model& m) {
  const int n = m.fid.IUNIT_PRINT;
  return n != 0 && m.io.units.is_open(n) ? &m.unit(n) : nullptr;
}

// Writes text to the main printout when it is open.
inline void write_printout(Model& m, std::string_view text) {
  if (Unit* u = open_printout(m)) u->write(text);
}

}  // namespace qwm
