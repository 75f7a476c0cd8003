#include "core/array.hpp"

#include <cstdio>
#include <cstdlib>

namespace qwm {

// A subscript out of range is a programming fault, not a user error: report
// it and abort so that the checked build shows where it happened.
void array_bounds_failure(int dim, std::int64_t index, std::int64_t extent) {
  std::fprintf(stderr, "array subscript %lld of dimension %d outside 1..%lld\n",
               static_cast<long long>(index), dim, static_cast<long long>(extent));
  std::abort();
}

}  // namespace qwm
