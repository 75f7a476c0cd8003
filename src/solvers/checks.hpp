#pragma once
// Argument guards shared by the solvers.  They cost O(1) or one pass and turn
// what would be out-of-range memory access or silent infinities into a stop
// with a message.
#include <cmath>
#include <cstdint>
#include <string_view>

namespace qwm::solvers_detail {

// Stops the run when `needed` exceeds `extent`: "<routine>: <what> needs
// <needed> but the storage holds <extent>".
void require_extent(std::string_view routine, std::string_view what, std::int64_t needed,
                    std::int64_t extent);

// Stops the run: argument `what` of `routine` has the invalid value `value`.
[[noreturn]] void bad_argument(std::string_view routine, std::string_view what, int value);

// Stops the run: the value of node `node` became non-finite in iteration `it`.
[[noreturn]] void non_finite_iterate(std::string_view routine, int node, int it);

// Stops the run: a zero or non-finite pivot (or diagonal divisor) at `row`.
[[noreturn]] void bad_pivot(std::string_view routine, int row, double value);

}  // namespace qwm::solvers_detail
