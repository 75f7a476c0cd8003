#pragma once
// The thread's own CPU time, and paired timings: on a busy machine a share
// measured in wall time is inflated by the time the thread waits for a core,
// and two codes timed minutes apart see different loads.  Paired timings run
// the two codes in alternation and keep the fastest pass of each.
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <time.h>

namespace qwm::bench {

inline double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1.0E-9 * static_cast<double>(ts.tv_nsec);
}

// The fastest of `passes` CPU timings of a and of b, taken in alternation.
template <class A, class B>
std::pair<double, double> fastest_pair(A&& a, B&& b, int passes) {
  double ta = 1.0E99, tb = 1.0E99;
  for (int k = 0; k < passes; ++k) {
    double t0 = thread_seconds();
    a();
    ta = std::min(ta, thread_seconds() - t0);
    t0 = thread_seconds();
    b();
    tb = std::min(tb, thread_seconds() - t0);
  }
  return {ta, tb};
}

// The median of `rounds` CPU timings of each code, the codes run in turn in
// every round (so that all of them see the same load).
template <class... F>
std::array<double, sizeof...(F)> alternated_medians(int rounds, F&&... f) {
  std::array<std::vector<double>, sizeof...(F)> t;
  for (int k = 0; k < rounds; ++k) {
    std::size_t i = 0;
    const auto time = [&](auto& code) {
      const double t0 = thread_seconds();
      code();
      t[i++].push_back(thread_seconds() - t0);
    };
    (time(f), ...);
  }
  std::array<double, sizeof...(F)> m{};
  for (std::size_t i = 0; i < m.size(); ++i) {
    std::sort(t[i].begin(), t[i].end());
    m[i] = t[i][t[i].size() / 2];
  }
  return m;
}

}  // namespace qwm::bench
