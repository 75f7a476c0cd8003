#pragma once
// What each user law reads: the number of species of its list and of
// parameters that its formula takes by position.  The reaction reader
// refuses a law that gives fewer; the laws themselves name exactly these
// values when they stop on a result that is not finite.

#include "setup/rate_law_family.hpp"

namespace qwm::user_laws {

// Capacity of the work array of a user rate law and of a user mass-action law.
inline constexpr int kRateLawSpecies = 10;
inline constexpr int kMassActionSpecies = 9;
// Highest rate-law type and lowest mass-action type of the library.
inline constexpr int kLastRateLaw = 30;
inline constexpr int kLastMassAction = -6;

struct Reads {
  int species = 0;
  int parameters = 0;
};

// Rate-law type kFirstUserRateLaw..kLastRateLaw with n species in its list (type 19 reads them all,
// each with its exponent); {0, 0} for any other type.
constexpr Reads rate_law_reads(int type, int n) {
  switch (type) {
    case 4: return {2, 3};
    case 5: return {2, 5};
    case 6:
    case 7: return {3, 7};
    case 8: return {4, 9};
    case 9: return {3, 4};
    case 10: return {3, 6};
    case 11:
    case 12: return {4, 8};
    case 13: return {5, 10};
    case 14: return {4, 5};
    case 15: return {4, 7};
    case 16:
    case 17: return {5, 9};
    case 18: return {6, 11};
    case 19: return {n, n + 1};
    case 20: return {1, 1};
    case 21: return {3, 2};
    case 22: return {2, 4};
    case 23: return {2, 3};
    case 24: return {3, 4};
    case 25: return {4, 5};
    case 26:
    case 27:
    case 28: return {2, 3};
    case 29: return {1, 3};
    case 30: return {5, 9};
    default: return {0, 0};
  }
}

// Whether P2 of the rate-law type divides the whole rate (or, in type 22,
// the rate coefficient), so that a P2 of 0 can never give a finite rate.
constexpr bool rate_law_divides_by_p2(int type) {
  return (type >= kFirstUserRateLaw && type <= 18) || type == 22 || type == 30;
}

// Mass-action type -4..-6; {0, 0} for any other type.
constexpr Reads mass_action_reads(int type) {
  switch (type) {
    case -4: return {1, 1};
    case -5:
    case -6: return {2, 2};
    default: return {0, 0};
  }
}

}  // namespace qwm::user_laws
