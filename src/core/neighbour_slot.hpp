#pragma once
// The slot of one node in another node's neighbour list, as the heat and
// transport assemblies look it up for every pair of an element's nodes.
#include "core/array.hpp"
#include "core/io.hpp"

namespace qwm {

// The first slot k = 1 .. len with LRN(k, NI) = NJ; 0 when none holds NJ.
inline int find_neighbour_slot(const IArr2& LRN, int len, int NI, int NJ) {
  for (int k = 1; k <= len; ++k)
    if (LRN(k, NI) == NJ) return k;
  return 0;
}

// The first slot k = 1 .. NJBD with LRN(k, NI) = NJ.  When no slot holds NJ
// the three records of the assembly's stop (naming row node NI, element M and
// the column node's local position JQ, in fields of 3, 5 and 2 characters)
// go to `printout` when given, and the run stops with a message that gives
// the full numbers.
int neighbour_slot(const IArr2& LRN, int NJBD, int NI, int NJ, int M, int JQ, Unit* printout,
                   const char* process);

}  // namespace qwm
