// The stoichiometric power: the library power bit for bit, its call skipped
// only where that cannot show (exponent 1 on a number).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/unit_power.hpp"

namespace qwm {
namespace {

TEST(StoichPow, IsTheLibraryPowerBitForBit) {
  volatile double hide = 1.0;  // keeps the compiler from folding the reference calls
  const double inf = std::numeric_limits<double>::infinity();
  const double xs[] = {0.0,
                       -0.0,
                       1.0,
                       -1.0,
                       2.5e-7,
                       -3.75,
                       6.02e23,
                       std::numeric_limits<double>::denorm_min(),
                       -std::numeric_limits<double>::denorm_min(),
                       std::numeric_limits<double>::min(),
                       std::numeric_limits<double>::max(),
                       std::nextafter(1.0, 2.0),
                       inf,
                       -inf,
                       std::nan(""),
                       -std::nan("")};
  const double ss[] = {1.0, 2.0, 0.5, -1.0, 0.0, -0.0, 3.0, 1.0 + 1e-15};
  for (double s : ss)
    for (double x : xs) {
      const double want = std::pow(x, s * hide), got = stoich_pow(x, s);
      // A NaN goes to the library whatever the exponent, so even its sign is the library's.
      EXPECT_EQ(std::memcmp(&want, &got, sizeof got), 0) << "x " << x << " s " << s;
    }
}

}  // namespace
}  // namespace qwm
