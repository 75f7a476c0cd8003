#pragma once
// Vectors of N reals as GCC vector types, for kernels that do on N values at
// once the same IEEE operations, in the same order, that a scalar loop does on
// each (never fused: the build contracts nothing), so the results are the
// same bit for bit.  N = 2 runs on every x86-64 processor; N = 4 needs AVX2:
// such a kernel has a clone compiled for AVX2 (QWM_LANES_4) that is chosen
// at run time where four_lanes() holds.
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#define QWM_LANES_4 1
#endif

namespace qwm::lanes {

template <int N>
struct Vectors;
template <>
struct Vectors<2> {
  typedef double reals __attribute__((vector_size(16)));
  typedef std::int64_t masks __attribute__((vector_size(16)));
};
template <>
struct Vectors<4> {
  typedef double reals __attribute__((vector_size(32)));
  typedef std::int64_t masks __attribute__((vector_size(32)));
};
template <int N>
using Reals = typename Vectors<N>::reals;
// A lane of all bits (-1) or none (0), as comparisons give them.
template <int N>
using Masks = typename Vectors<N>::masks;

// The helpers take and give vectors by reference only: a four-lane vector
// passed by value outside the AVX2 clones would draw the compiler's note on
// how calls pass it, although every call is inlined.
template <int N>
[[gnu::always_inline]] inline void splat(Reals<N>& v, double x) {
  for (int i = 0; i < N; ++i) v[i] = x;
}

template <int N>
[[gnu::always_inline]] inline void load(Reals<N>& v, const double* x) {
  std::memcpy(&v, x, sizeof v);
}

template <int N>
[[gnu::always_inline]] inline void store(double* x, const Reals<N>& v) {
  std::memcpy(x, &v, sizeof v);
}

// t kept in the lanes of `keep`, the bits of `other` elsewhere.
template <int N>
[[gnu::always_inline]] inline void keep_or(Reals<N>& t, const Masks<N>& keep,
                                           const Masks<N>& other) {
  t = reinterpret_cast<Reals<N>>((reinterpret_cast<Masks<N>>(t) & keep) | (other & ~keep));
}

// Whether the processor runs the four-lane clones.
inline bool four_lanes() {
#ifdef QWM_LANES_4
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace qwm::lanes
