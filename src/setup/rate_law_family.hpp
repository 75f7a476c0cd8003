#pragma once
// The families of the kinetic rate laws (KRTYP of a kinetic reaction): every
// routine that treats a law by its family asks rate_law_family, so that the
// ranges of law numbers are written down once.
//   1, 2  elementary forward/backward mass action (a law 2 reaction may carry
//         the equilibrium constant of a kinetic mineral, kMineralElementaryLaw)
//   3     kinetic ion exchange
//   4 ..  user rate laws of the library (kFirstUserRateLaw up to its last law;
//         a number beyond it stops the run in the library)
//   0 and below: no law (the reader refuses them; the rates stop on one).

namespace qwm {

enum class RateLawFamily { elementary, ion_exchange, user, none };

inline constexpr int kMineralElementaryLaw = 2;
inline constexpr int kIonExchangeLaw = 3;
inline constexpr int kFirstUserRateLaw = 4;

constexpr RateLawFamily rate_law_family(int type) {
  if (type >= kFirstUserRateLaw) return RateLawFamily::user;
  if (type == kIonExchangeLaw) return RateLawFamily::ion_exchange;
  if (type >= 1) return RateLawFamily::elementary;
  return RateLawFamily::none;
}

// The laws given by a forward and a backward rate constant (elementary and
// ion exchange): the reader takes them and the printouts show them.
constexpr bool has_rate_constants(int type) {
  const RateLawFamily f = rate_law_family(type);
  return f == RateLawFamily::elementary || f == RateLawFamily::ion_exchange;
}

}  // namespace qwm
