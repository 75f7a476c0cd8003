#pragma once
// The slots of every element's pairs of nodes in their rows of the neighbour
// lists, kept between calls of an assembly: found again only for an element
// whose nodes changed, or for every element when the lists changed.  Shared
// by the heat and the transport assemblies (each keeps its own).
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/array.hpp"

namespace qwm {

struct KeptSlots {
  // 16 per element: the slot (from 0) of local node jq in the row of local
  // node iq at [4 iq + jq] (iq, jq from 0).
  std::vector<unsigned char> slots;
  // 4 per element: the nodes the slots were found for (0 for none yet and
  // for a triangle's fourth).
  std::vector<int> nodes;
  // A copy of the neighbour rows 1 .. NNP they were found in, and NJBD then.
  std::vector<int> lists;
  int len = 0;

  // Whether kept slots serve a call over NEL elements on the lists LRN
  // (rows 1 .. NNP, NJBD slots used): only with NJBD 1 .. 255, so that a slot
  // fits a byte.  The lists are compared with the kept copy; any change
  // drops every element's slots.
  bool prepare(const IArr2& LRN, int NNP, int NJBD, int NEL) {
    if (NJBD < 1 || NJBD > 255) return false;
    assert(NNP <= LRN.extent(2));
    const std::size_t n =
        static_cast<std::size_t>(NNP > 0 ? NNP : 0) * static_cast<std::size_t>(LRN.extent(1));
    const int* lrn = LRN.data();
    if (len != NJBD || lists.size() != n ||
        (n > 0 && std::memcmp(lrn, lists.data(), n * sizeof(int)) != 0)) {
      lists.assign(lrn, lrn + n);
      len = NJBD;
      std::fill(nodes.begin(), nodes.end(), 0);
    }
    const std::size_t nel = static_cast<std::size_t>(NEL > 0 ? NEL : 0);
    if (nodes.size() < 4 * nel) {
      nodes.resize(4 * nel, 0);
      slots.resize(16 * nel);
    }
    return true;
  }

  // Element M's slots into slot[16] (layout of `slots`; pairs beyond its nen
  // nodes 0): the kept ones when `keep` and its nodes en[0 .. 3] (en[3] 0 for
  // a triangle) are those they were kept for; else find(iq, jq) for every
  // pair, row by row (it may stop the run), then kept when `keep`.
  template <class Find>
  void element(bool keep, int M, const int* en, int nen, int* slot, const Find& find) {
    int* kept = keep ? nodes.data() + 4 * static_cast<std::size_t>(M - 1) : nullptr;
    unsigned char* held = keep ? slots.data() + 16 * static_cast<std::size_t>(M - 1) : nullptr;
    if (keep && kept[0] == en[0] && kept[1] == en[1] && kept[2] == en[2] && kept[3] == en[3]) {
      for (int k = 0; k < 16; ++k) slot[k] = held[k];
      return;
    }
    std::fill(slot, slot + 16, 0);
    for (int iq = 0; iq < nen; ++iq)
      for (int jq = 0; jq < nen; ++jq) slot[4 * iq + jq] = find(iq, jq);
    if (!keep) return;
    for (int k = 0; k < 16; ++k) held[k] = static_cast<unsigned char>(slot[k]);
    for (int q = 0; q < 4; ++q) kept[q] = en[q];
  }
};

}  // namespace qwm
