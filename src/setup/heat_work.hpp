#pragma once
// Work storage of the heat assembly, sized on first use to the node count
// of the call (never per element or node).
#include <vector>

#include "core/array.hpp"
#include "core/element_memo.hpp"
#include "core/kept_slots.hpp"

namespace qwm {

struct HeatAssemblyWork {
  // What the element gather reads of each node, formed once per call and
  // node (the values of one node adjacent): kNodeValues per node.
  static constexpr int kNodeValues = 12;
  RArr2 node;  // (kNodeValues, NNP)
  // 1 for a row the element loop has reached (its parts cleared).
  std::vector<unsigned char> reached;
  // The slots of each element's pairs of nodes in their rows, kept while
  // the element's nodes and the neighbour lists stay what they were.
  KeptSlots kept;
  // Per node (0..NNP), for the old-time rates of the inflow rows as their
  // neighbours read them: what the neighbours read of each, what its own
  // terms would apply of theirs, and the size of those terms.
  std::vector<double> read, missing, own;
  // Each element's matrices of the Eulerian and of the Lagrangian forms,
  // kept with the inputs they were formed from.
  ElementMemo eulerian, lagrangian;

  void allocate(int NNP) {
    if (node.extent(2) < NNP) node.allocate(kNodeValues, NNP);
    if (reached.size() < static_cast<std::size_t>(NNP) + 1)
      reached.resize(static_cast<std::size_t>(NNP) + 1);
  }
};

}  // namespace qwm
