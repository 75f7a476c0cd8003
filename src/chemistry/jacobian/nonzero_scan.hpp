#pragma once
// Checked builds' scan of a table's storage for entries written where none
// may be.
#include <cstdint>
#include <cstring>

namespace qwm {

#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
// Whether any of the n values at p differs from zero (-0.0 counts as zero,
// a NaN as nonzero): whether any bit but the sign is set.  The reads are not
// instrumented: the range is the caller's, inside one array's storage by
// its extents (the Newton matrix, the relation-derivative table), and this
// runs at every assembly over a whole table, whose extents follow the
// array-size file's maxima.  The bits are gathered in
// four words side by side, which the compiler runs two to an instruction:
// about a fifth of the time of one comparison a value.
__attribute__((no_sanitize("address", "undefined"))) inline bool any_nonzero(const double* p,
                                                                             std::int64_t n) {
  std::uint64_t bits[4] = {0, 0, 0, 0};
  std::int64_t k = 0;
  for (; k + 4 <= n; k += 4)
    for (int j = 0; j < 4; ++j) {
      std::uint64_t w;
      std::memcpy(&w, p + k + j, sizeof w);
      bits[j] |= w << 1;
    }
  for (; k < n; ++k) {
    std::uint64_t w;
    std::memcpy(&w, p + k, sizeof w);
    bits[0] |= w << 1;
  }
  return (bits[0] | bits[1] | bits[2] | bits[3]) != 0;
}
#endif

}  // namespace qwm
