#pragma once
// The key check of the lists kept per network (the column map of the
// Jacobian, the component-sum terms).
#include <algorithm>
#include <cstdint>
#include <vector>

namespace qwm::reaction {

// The key of a kept list: `blocks(f)` hands each table the list rests on to
// f as a run of ints.  True when they equal `key` (compared in place, no
// copy); otherwise `key` becomes them and the result is false.
template <class Blocks>
bool same_key(std::vector<int>& key, Blocks&& blocks) {
  std::size_t at = 0;
  bool same = true;
  blocks([&](const int* p, std::int64_t count) {
    const auto n = static_cast<std::size_t>(count);
    same = same && at + n <= key.size() && std::equal(p, p + n, key.data() + at);
    at += n;
  });
  if (same && at == key.size()) return true;
  key.clear();
  blocks([&](const int* p, std::int64_t count) { key.insert(key.end(), p, p + count); });
  return false;
}

// The same check, made once per stretch of fixed tables: inside stretch
// `fixed` (not 0) a list checked in it already holds; `checked` records the
// stretch of this check.
template <class Blocks>
bool same_key(std::vector<int>& key, Blocks&& blocks, std::uint64_t fixed, std::uint64_t& checked) {
  if (fixed != 0 && checked == fixed) return true;
  checked = fixed;
  return same_key(key, blocks);
}

}  // namespace qwm::reaction
