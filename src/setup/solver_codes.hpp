#pragma once
// Solver codes as the set-up reads them.

namespace qwm {

// Whether the set-up sorts the neighbour lists (CONECT) for these solver
// codes: for code 3 of either, and wherever a process runs ILUCG (flow code
// 4, heat code 3, transport code 4), which needs ascending lists.
inline bool sorted_lists_for(int IPNTSF, int IPNTS) {
  return IPNTSF == 3 || IPNTS == 3 || IPNTSF == 4 || IPNTS == 4;
}

}  // namespace qwm
