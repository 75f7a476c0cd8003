/*
 * Gathers unconverged events into one entry per process and kind, found by linear search, so
 * entries stay in order of first occurrence. Reporting and absorbing raise the counts, and the
 * summary turns the entries into text without changing them.
 */
#include "core/nonconvergence.hpp"

namespace qwm {

void NonConvergence::report(std::string_view process, std::string_view kind, int step, int node) {
  for (auto& e : entries_)
    if (e.process == process && e.kind == kind) {
      ++e.count;
      return;
    }
  entries_.push_back(Entry{std::string(process), std::string(kind), 1, step, node});
}

void NonConvergence::absorb(const NonConvergence& other) {
  for (const auto& o : other.entries_) {
    bool found = false;
    for (auto& e : entries_)
      if (e.process == o.process && e.kind == o.kind) {
        // Only the count is added: this record's events come first, so its first step and node
        // stand, even where other's step is smaller.
        e.count += o.count;
        found = true;
        break;
      }
    if (!found) entries_.push_back(o);
  }
}

long NonConvergence::count(std::string_view process, std::string_view kind) const {
  for (const auto& e : entries_)
    if (e.process == process && e.kind == kind) return e.count;
  return 0;
}

std::vector<std::string> NonConvergence::summary() const {
  std::vector<std::string> lines;
  lines.reserve(entries_.size());
  for (const auto& e : entries_) {
    std::string s = " NOT CONVERGED: " + e.process + " " + e.kind + ": " + std::to_string(e.count) +
                    (e.count == 1 ? " TIME" : " TIMES") + ", FIRST AT STEP " +
                    std::to_string(e.first_step);
    if (e.first_node != 0) s += ", NODE " + std::to_string(e.first_node);
    lines.push_back(std::move(s));
  }
  return lines;
}

}  // namespace qwm
