#pragma once
// The slot of one node in another node's neighbour list, as the heat and
// transport assemblies look it up for every pair of an element's nodes.
#include <cstdint>

#include "core/array.hpp"
#include "core/io.hpp"

namespace qwm {

// The `len` slots of node n's row in an array stored slot by slot per node
// (LRN, MMTRX, SMDVK, SMDVK1: (slot, node)), slot k at the result's [k - 1].
// The checked build asserts once here that the whole row lies inside the
// array, so that a walk through the row needs no check per slot.
template <class A>
auto node_slots(A& a, int len, int n) -> decltype(a.data()) {
  bounds_check(2, n, a.extent(2));
  if (len > 0) bounds_check(1, len, a.extent(1));
  return a.data() + (static_cast<std::int64_t>(n) - 1) * a.extent(1);
}

// The first of the `len` slots of `row` that holds NJ, counted from 0; len
// when none does: the one search of every lookup of a slot.
inline int slot_in_row(const int* row, int len, int NJ) {
  int k = 0;
  while (k < len && row[k] != NJ) ++k;
  return k;
}

// The first slot k = 1 .. len with LRN(k, NI) = NJ; 0 when none holds NJ.
inline int find_neighbour_slot(const IArr2& LRN, int len, int NI, int NJ) {
  const int k = slot_in_row(node_slots(LRN, len, NI), len, NJ);
  return k < len ? k + 1 : 0;
}

// The assembly's stop for node NJ missing from node NI's list: the three
// records naming row node NI, element M and the column node's local position
// JQ (in fields of 3, 5 and 2 characters) go to `printout` when given, and
// the run stops with a message that gives the full numbers.
[[noreturn]] void missing_neighbour_stop(int NI, int NJ, int M, int JQ, Unit* printout,
                                         const char* process);

// The first slot k = 1 .. NJBD with LRN(k, NI) = NJ; a missing one stops
// the run (missing_neighbour_stop).
inline int neighbour_slot(const IArr2& LRN, int NJBD, int NI, int NJ, int M, int JQ, Unit* printout,
                          const char* process) {
  if (const int k = find_neighbour_slot(LRN, NJBD, NI, NJ); k != 0) return k;
  missing_neighbour_stop(NI, NJ, M, JQ, printout, process);
}

}  // namespace qwm
