// User rate laws against a yardstick measured in the same run, on random
// states of every type 4 to 30:
//   BM_RateLaw/<type>:    RUSRLW against the gather and the law's formula
//                         written out by hand for that type ("ratio", at most
//                         1.5 wanted);
//   BM_RateLawLog/<type>: RUSRLW_LOG against RUSRLW plus the powers of 10 it
//                         must take, one per concentration read ("ratio", at
//                         most 1.2 wanted).
// Both report the allocations made by the timed calls (0 wanted).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <sstream>
#include <utility>

#include "chemistry/rate_laws/rate_laws.hpp"
#include "input/user_law_reads.hpp"
#include "setup/model.hpp"
#include "allocation_count.hpp"
#include "cpu_timing.hpp"


namespace {

using namespace qwm;

using qwm::bench::thread_seconds;

constexpr int kStates = 256;  // one reaction per state, each over its own species
// Rows of each per-reaction list, which must hold the longest one a law reads: type 18 goes up to
// parameter 11, type 19 needs one parameter more than it has species.
constexpr int kList = 12;

// kStates reactions of one type, each with its own random values (species
// 10 (r - 1) + i), parameters and time; one species in each list fixed by
// a mass-action row of two components, so that the gather rebuilds it.
struct States {
  // Both streams come before m because members are built in declaration order and m's initializer
  // uses them.
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  int type, n;
  // Ten slots per reaction, then two components shared by every state, at 2561 and 2562 when
  // kStates is 256.
  RArr1 CW = RArr1(10 * kStates + 2), CWLOG = RArr1(10 * kStates + 2);
  IArr1 KRTYP = IArr1(kStates), NSPLAW = IArr1(kStates);
  IArr2 IGSLAW = IArr2(kList, kStates);
  RArr2 PARLAW = RArr2(kList, kStates);
  RArr1 EKMQR = RArr1(1);
  IArr2 ISCN = IArr2(10 * kStates + 2, 5);
  IArr1 NSPQR = IArr1(1);
  IArr2 MGSQR = IArr2(kList, 1);
  RArr2 STCQR = RArr2(kList, 1);
  RArr1 RRATE = RArr1(kStates);
  double t[kStates];

  // Seeding from the type alone gives both benchmarks of a type the same states, so their figures
  // refer to the same inputs.
  explicit States(int ty) : type(ty) {
    // The species count comes first because the parameter count is then asked for that n. It must
    // not exceed 10, the stride between reactions and the size of the array in by_hand.
    n = user_laws::rate_law_reads(type, 5).species;
    const int np = user_laws::rate_law_reads(type, n).parameters;
    std::mt19937_64 g(1234 + type);
    std::uniform_real_distribution<double> value(0.1, 2.0), par(0.5, 2.0), time(0.0, 3.0);
    const int comp1 = 10 * kStates + 1, comp2 = 10 * kStates + 2;
    CW(comp1) = 0.7;
    CW(comp2) = 1.3;
    // The single mass-action row gives 2.0 * 0.7^1 * 1.3^2 = 2.366, whichever reaction reads it.
    EKMQR(1) = 2.0;
    NSPQR(1) = 2;
    MGSQR(1, 1) = comp1;
    MGSQR(2, 1) = comp2;
    STCQR(1, 1) = 1.0;
    STCQR(2, 1) = 2.0;
    for (int r = 1; r <= kStates; ++r) {
      KRTYP(r) = type;
      NSPLAW(r) = n;
      for (int i = 1; i <= n; ++i) {
        // Reaction 3, species 2 lands on slot 22, so no two reactions share a listed species.
        const int s = 10 * (r - 1) + i;
        IGSLAW(i, r) = s;
        CW(s) = value(g);
        ISCN(s, 1) = 1;
      }
      // Species 2 is switched to row 1, and by_hand then ignores its random CW. A law with one
      // species has no second entry to switch and keeps plain reads only.
      if (n >= 2) {
        ISCN(IGSLAW(2, r), 4) = 3;
        ISCN(IGSLAW(2, r), 5) = 1;
      }
      for (int k = 1; k <= np; ++k) PARLAW(k, r) = par(g);
      t[r - 1] = time(g);
    }
    // Has to follow every assignment to CW, or the logarithmic run would see other concentrations
    // than the linear one.
    for (int s = 1; s <= CW.size(); ++s) CWLOG(s) = std::log10(CW(s));
    // The loop over reactions marks only listed species. Entries still at 0, the two components
    // among them, become 1 here; a 4 would make by_hand take 1.0 instead of the component's
    // concentration.
    for (int s = 1; s <= CW.size(); ++s) ISCN(s, 1) = ISCN(s, 1) == 0 ? 1 : ISCN(s, 1);
  }
};

// Time window factor: 0 up to L, a linear rise to 1 at H, then 1; both limits zero switch the
// window off. With L = 0.5, H = 1.5 and t = 1.0 it gives 0.5.
double U(double L, double H, double t) {
  if (L == 0.0 && H == 0.0) return 1.0;
  if (t <= L) return 0.0;
  if (t > H) return 1.0;
  // Reached only when L < t <= H, so the divisor is positive even though the random limits may
  // come in reversed order.
  return (t - L) / (H - L);
}
// Equals 1 at a = 0 and grows with a for positive n: a = 1, K = 0.5, n = 2 gives 9. Laws use it on
// the rate constant, on the half-saturation term P(3), or on both.
double F(double a, double K, double n) { return std::pow(a / K + 1.0, n); }

// The gather and the formula of one type, written out.
template <int T>
double by_hand(const States& s, int r) {
  // Zero-filled because a1 to a6 are copied below whatever n is.
  double a[10] = {};
  const int n = s.NSPLAW(r);
  for (int i = 1; i <= n; ++i) {
    const int sp = s.IGSLAW(i, r);
    if (s.ISCN(sp, 4) == 3) {
      const int m = s.ISCN(sp, 5);
      double v = s.EKMQR(m);
      for (int j = 1; j <= s.NSPQR(m); ++j) {
        const int c = s.MGSQR(j, m);
        v = v * std::pow(s.ISCN(c, 1) == 4 ? 1.0 : s.CW(c), s.STCQR(j, m));
      }
      a[i - 1] = v;
    } else {
      a[i - 1] = s.CW(sp);
    }
  }
  const auto P = [&s, r](int k) { return s.PARLAW(k, r); };
  const double t = s.t[r - 1];
  const double a1 = a[0], a2 = a[1], a3 = a[2], a4 = a[3], a5 = a[4], a6 = a[5];
  // Only the branch for T is compiled in. Keep the grouping and order of operations in these
  // formulas: BM_RateLaw compares results with !=, so a rearrangement that only changes rounding
  // can stop the benchmark.
  if constexpr (T == 4) return P(1) * a1 * a2 / (P(2) * (P(3) + a1));
  if constexpr (T == 5) return U(P(4), P(5), t) * (P(1) * a1 * a2) / (P(2) * (P(3) + a1));
  if constexpr (T == 6)
    return U(P(4), P(5), t) * (P(1) * F(a3, P(6), P(7)) * a1 * a2) / (P(2) * (P(3) + a1));
  if constexpr (T == 7)
    return U(P(4), P(5), t) * (P(1) * a1 * a2) / (P(2) * (P(3) * F(a3, P(6), P(7)) + a1));
  if constexpr (T == 8)
    return U(P(4), P(5), t) * (P(1) * F(a3, P(6), P(7)) * a1 * a2) /
           (P(2) * (P(3) * F(a4, P(8), P(9)) + a1));
  // Types 9 to 13 repeat the pattern of 4 to 8 with a second saturation factor: plain, windowed,
  // then F on the numerator, on P(3), and on both. Types 14 to 18 do so with a third.
  if constexpr (T == 9) return P(1) * a1 * a2 * a3 / (P(2) * (P(3) + a1) * (P(4) + a2));
  if constexpr (T == 10)
    return U(P(5), P(6), t) * (P(1) * a1 * a2 * a3) / (P(2) * (P(3) + a1) * (P(4) + a2));
  if constexpr (T == 11)
    return U(P(5), P(6), t) * (P(1) * F(a4, P(7), P(8)) * a1 * a2 * a3) /
           (P(2) * (P(3) + a1) * (P(4) + a2));
  if constexpr (T == 12)
    return U(P(5), P(6), t) * (P(1) * a1 * a2 * a3) /
           (P(2) * (P(3) * F(a4, P(7), P(8)) + a1) * (P(4) + a2));
  if constexpr (T == 13)
    return U(P(5), P(6), t) * (P(1) * F(a4, P(7), P(8)) * a1 * a2 * a3) /
           (P(2) * (P(3) * F(a5, P(9), P(10)) + a1) * (P(4) + a2));
  if constexpr (T == 14)
    return P(1) * a1 * a2 * a3 * a4 / (P(2) * (P(3) + a1) * (P(4) + a2) * (P(5) + a3));
  if constexpr (T == 15)
    return U(P(6), P(7), t) * (P(1) * a1 * a2 * a3 * a4) /
           (P(2) * (P(3) + a1) * (P(4) + a2) * (P(5) + a3));
  if constexpr (T == 16)
    return U(P(6), P(7), t) * (P(1) * F(a5, P(8), P(9)) * a1 * a2 * a3 * a4) /
           (P(2) * (P(3) + a1) * (P(4) + a2) * (P(5) + a3));
  if constexpr (T == 17)
    return U(P(6), P(7), t) * (P(1) * a1 * a2 * a3 * a4) /
           (P(2) * (P(3) * F(a5, P(8), P(9)) + a1) * (P(4) + a2) * (P(5) + a3));
  if constexpr (T == 18)
    return U(P(6), P(7), t) * (P(1) * F(a5, P(8), P(9)) * a1 * a2 * a3 * a4) /
           (P(2) * (P(3) * F(a6, P(10), P(11)) + a1) * (P(4) + a2) * (P(5) + a3));
  // The one formula whose length follows n: each species is raised to its own exponent, P(2) for
  // the first, so n + 1 parameters are read.
  if constexpr (T == 19) {
    double R = P(1);
    for (int i = 1; i <= n; ++i) R = R * std::pow(a[i - 1], P(i + 1));
    return R;
  }
  if constexpr (T == 20) return P(1) * a1;
  if constexpr (T == 21) return P(1) * a1 - P(2) * (a2 + a3);
  if constexpr (T == 22) return P(1) / P(2) * a1 * a2 / (P(3) + a1) - P(4) * a2;
  if constexpr (T == 23) return P(1) * a1 * a2 / (P(2) + a1) / (P(3) + a2);
  // The factor a3 / P(4) + 1 raises the half-saturation P(3); at a3 = P(4) it doubles it.
  if constexpr (T == 24) return P(1) * a1 * a2 / (P(2) + a1) / (a2 + P(3) * (a3 / P(4) + 1.0));
  if constexpr (T == 25)
    return P(1) * a1 * a2 * std::pow(a4, P(5)) / (P(2) + a1) / (a2 + P(3) * (a3 / P(4) + 1.0));
  if constexpr (T == 26) return P(1) * std::pow(a1, P(2)) - P(3) * a2;
  if constexpr (T == 27) return -(P(1) * a1) + P(2) * std::pow(a2, P(3));
  // The rate vanishes where a1 equals the saturating term in a2, and changes sign there.
  if constexpr (T == 28) return -P(1) * (a1 - P(2) * P(3) * a2 / (P(2) + a2));
  if constexpr (T == 29) return U(P(2), P(3), t) * P(1) * a1;
  if constexpr (T == 30)
    return U(P(5), P(6), t) * (P(1) * a1 * a2 * a3) /
           (P(2) * (P(3) + a1) * (P(4) * std::pow(a4 / P(7) + 1.0 + a5 / P(8), P(9)) + a2));
  return 0.0;
}

using HandFn = double (*)(const States&, int);

template <int... T>
constexpr auto hand_table(std::integer_sequence<int, T...>) {
  // Entry 0 is type 4 and entry 26 is type 30, hence the index type - 4 in BM_RateLaw.
  return std::array<HandFn, sizeof...(T)>{by_hand<T + 4>...};
}
const auto kByHand = hand_table(std::make_integer_sequence<int, 27>{});

// One pass over all states; both modes overwrite RRATE, and log selects CWLOG instead of CW as
// input.
void library(States& s, bool log) {
  for (int r = 1; r <= kStates; ++r) {
    if (log)
      RUSRLW_LOG(s.m, {r, s.CWLOG, s.KRTYP, s.NSPLAW, s.IGSLAW, s.PARLAW, s.t[r - 1], s.EKMQR,
                       s.ISCN, s.NSPQR, s.MGSQR, s.STCQR, 2, s.RRATE});
    else
      RUSRLW(s.m, {r, s.CW, s.KRTYP, s.NSPLAW, s.IGSLAW, s.PARLAW, s.t[r - 1], s.EKMQR, s.ISCN,
                   s.NSPQR, s.MGSQR, s.STCQR, 0, s.RRATE});
  }
  benchmark::DoNotOptimize(s.RRATE.data());
  benchmark::ClobberMemory();
}

void BM_RateLaw(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  States s(type);
  const HandFn hand = kByHand[static_cast<std::size_t>(type - 4)];
  // Fills RRATE for the check below and keeps the first call out of the timing.
  library(s, false);
  for (int r = 1; r <= kStates; ++r)  // the yardstick computes the same rates
    if (hand(s, r) != s.RRATE(r)) state.SkipWithError("hand formula differs from the law");
  double lib = 0.0, ref = 0.0;
  long long allocations = 0;
  for (auto _ : state) {
    // The counter is read around the library pass only, so the hand loop cannot add to it.
    const long long before = g_allocations;
    double t0 = thread_seconds();
    library(s, false);
    lib += thread_seconds() - t0;
    allocations += g_allocations - before;
    t0 = thread_seconds();
    // Summing and handing over the result keeps the compiler from dropping the hand calls.
    double sum = 0.0;
    for (int r = 1; r <= kStates; ++r) sum += hand(s, r);
    benchmark::DoNotOptimize(sum);
    ref += thread_seconds() - t0;
  }
  // Both times add up over the same iterations, so their number cancels. The allocation counter
  // below is a total over the run, not a figure per call.
  state.counters["ratio"] = lib / ref;
  state.counters["ns_per_law"] = 1e9 * lib / (static_cast<double>(state.iterations()) * kStates);
  state.counters["allocations"] = static_cast<double>(allocations);
}

void BM_RateLawLog(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  States s(type);
  double log = 0.0, ref = 0.0;
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = g_allocations;
    double t0 = thread_seconds();
    library(s, true);
    log += thread_seconds() - t0;
    allocations += g_allocations - before;
    t0 = thread_seconds();
    // The reference is a full linear pass plus the powers of 10, so the ratio shows what the
    // logarithmic version costs beyond those two.
    library(s, false);
    double sum = 0.0;
    // the powers of 10 the logarithmic gather takes: one per species read
    for (int r = 1; r <= kStates; ++r)
      for (int i = 1; i <= s.n; ++i) {
        // A mass-action species costs one power per component, here two, and any other costs one:
        // three species with the second on the row make four. Reading row 1 directly holds because
        // States creates no other row.
        const int sp = s.IGSLAW(i, r);
        if (s.ISCN(sp, 4) == 3)
          for (int j = 1; j <= s.NSPQR(1); ++j) sum += std::pow(10.0, s.CWLOG(s.MGSQR(j, 1)));
        else
          sum += std::pow(10.0, s.CWLOG(sp));
      }
    benchmark::DoNotOptimize(sum);
    ref += thread_seconds() - t0;
  }
  state.counters["ratio"] = log / ref;
  state.counters["allocations"] = static_cast<double>(allocations);
}

}  // namespace

// The range has to stay within the 27 entries of kByHand, since BM_RateLaw indexes the table
// without a check.
BENCHMARK(BM_RateLaw)->DenseRange(4, 30);
BENCHMARK(BM_RateLawLog)->DenseRange(4, 30);

BENCHMARK_MAIN();
