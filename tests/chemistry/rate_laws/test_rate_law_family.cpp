// The families of the kinetic law numbers, and the library's reach: every
// user law number up to the last one reads its parameters, none beyond it.
#include <gtest/gtest.h>

#include "input/user_law_reads.hpp"
#include "setup/rate_law_family.hpp"

namespace qwm::testing {
namespace {

TEST(RateLawFamily, EveryLawNumberInItsFamily) {
  using F = RateLawFamily;
  const struct {
    int type;
    F family;
    bool constants;
  } cases[] = {
      {-6, F::none, false},
      {-1, F::none, false},
      {0, F::none, false},
      {1, F::elementary, true},
      {2, F::elementary, true},
      {3, F::ion_exchange, true},
      {4, F::user, false},
      {user_laws::kLastRateLaw, F::user, false},
      // beyond the library: still a user law, which the library stops on
      {user_laws::kLastRateLaw + 1, F::user, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rate_law_family(c.type), c.family) << "type " << c.type;
    EXPECT_EQ(has_rate_constants(c.type), c.constants) << "type " << c.type;
  }
  EXPECT_EQ(rate_law_family(kMineralElementaryLaw), F::elementary);
  EXPECT_EQ(kFirstUserRateLaw, 4);
}

TEST(RateLawFamily, LibraryReadsEveryUserLawAndNoOther) {
  for (int type = kFirstUserRateLaw; type <= user_laws::kLastRateLaw; ++type)
    EXPECT_GT(user_laws::rate_law_reads(type, 1).parameters, 0) << "type " << type;
  for (int type : {kIonExchangeLaw, user_laws::kLastRateLaw + 1}) {
    const auto r = user_laws::rate_law_reads(type, 1);
    EXPECT_EQ(r.species + r.parameters, 0) << "type " << type;
  }
}

}  // namespace
}  // namespace qwm::testing
