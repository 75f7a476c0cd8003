/*
 * Turns a failed solver check into an exception: each function builds one Fortran-formatted line
 * that names the routine and throws it as a Stop. Only the extent check can return to its caller;
 * the other three throw on every call, so the caller does the testing first.
 */
#include "solvers/checks.hpp"

#include <string>

#include "core/format.hpp"
#include "core/stop.hpp"

namespace qwm::solvers_detail {

void require_extent(std::string_view routine, std::string_view what, std::int64_t needed,
                    std::int64_t extent) {
  // Equality passes, so 10 entries fit an extent of 10 and 11 do not. The comparison runs in 64
  // bits; the counts are narrowed to int only for the message.
  if (needed <= extent) return;
  std::string r(routine), w(what);
  throw Stop(fortran_format("(1X,A,A,A,A,I12,A,I12)",
                            {"ERROR! ", r, ": ", w, static_cast<int>(needed),
                             " EXCEEDS THE STORAGE EXTENT", static_cast<int>(extent)}));
}

void bad_argument(std::string_view routine, std::string_view what, int value) {
  std::string r(routine), w(what);
  throw Stop(fortran_format("(1X,A,A,A,A,A,I12)", {"ERROR! ", r, ": ", w, " =", value}));
}

void non_finite_iterate(std::string_view routine, int node, int it) {
  std::string r(routine);
  // The iteration diverged on this system: name what the user can change.
  throw Stop(fortran_format("(1X,A,A,A,I10,A,I10,A)",
                            {"ERROR! NON-FINITE VALUE IN ", r, " AT NODE", node, " IN ITERATION",
                             it,
                             ": THE ITERATIVE SOLVER DIVERGES ON THIS SYSTEM; CHOOSE ANOTHER "
                             "SOLVER CODE (IPNTSF FOR FLOW, IPNTS FOR TRANSPORT AND HEAT) OR A "
                             "SMALLER TIME STEP"}));
}

void bad_pivot(std::string_view routine, int row, double value) {
  std::string r(routine);
  throw Stop(fortran_format("(1X,A,A,A,I10,A,1P,E12.4)", {"ERROR! ZERO OR NON-FINITE PIVOT IN ", r,
                                                          " AT ROW", row, " :", value}));
}

}  // namespace qwm::solvers_detail
