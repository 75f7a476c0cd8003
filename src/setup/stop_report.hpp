#pragma once
// How a run that stopped tells why.
#include <iosfwd>

#include "core/stop.hpp"

namespace qwm {

struct Model;

// Writes the reason of stop s: to the console unless the stopping routine
// already wrote it where its lines belong, and always to err (standard
// error) and to the error file (when that is open and does not hold it
// yet), so that the reason is never only in the main printout or behind
// progress lines.  The console is flushed first, keeping the order of the
// two streams.  Returns the exit code.
int report_stop(Model& m, const Stop& s, std::ostream& err);

}  // namespace qwm
