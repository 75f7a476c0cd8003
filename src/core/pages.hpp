#pragma once
// Page commitment for large blocks about to be written in full.
#include <cstddef>

namespace qwm {

// Makes the whole pages inside the n bytes at p present and writable in one
// call: one call in place of a fault per page.  The contents do not change;
// without the call, nothing.
void commit_bytes(void* p, std::size_t n);

}  // namespace qwm
