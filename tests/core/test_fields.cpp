// The fast field writers against FortranFormat: every value must give the
// same characters as the general formatter under the same descriptor.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/fields.hpp"
#include "core/format.hpp"

namespace qwm {
namespace {

TEST(FastFields, IntegersMatchGeneralFormat) {
  std::vector<int> v = {0,      1,      -1,      9,       10,          -9,         -10,
                        99,     100,    9999,    10000,   -9999,       -10000,     99999,
                        100000, -99999, INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1};
  std::mt19937_64 rng(15);
  for (int k = 0; k < 200000; ++k) {
    const int bits = static_cast<int>(rng() % 32);
    v.push_back(static_cast<int>(static_cast<std::int64_t>(rng() >> (63 - bits)) *
                                 (rng() % 2 ? 1 : -1)));
  }
  for (int w : {1, 2, 3, 5, 8, 11, 12}) {
    const FortranFormat f("(I" + std::to_string(w) + ")");
    for (int x : v) {
      std::string fast;
      put_int(fast, x, w);
      ASSERT_EQ(fast, f({x})) << "I" << w << " of " << x;
    }
  }
}

// Values around every rounding boundary of three and four significant
// digits (x.xx5, x.xxx5 and their neighbours), across the two-digit exponent
// range and just beyond it, plus zeros, non-finite values, subnormals and
// random bit patterns.
std::vector<double> real_cases() {
  std::vector<double> v = {0.0,
                           -0.0,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::nan(""),
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max()};
  for (int e = -102; e <= 102; ++e) {
    const double p = std::pow(10.0, e);
    for (double m : {1.0, 9.995, 9.9995, 9.99949, 9.9949, 0.9995, 0.99995, 1.0005, 1.00005, 1.2345,
                     1.2355, 5.0, 9.999, 9.9999, 0.125, 0.1235}) {
      const double x = m * p;
      for (double y : {x, std::nextafter(x, 0.0), std::nextafter(x, 2 * x)}) {
        v.push_back(y);
        v.push_back(-y);
      }
    }
  }
  std::mt19937_64 rng(1515);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  for (int k = 0; k < 300000; ++k) {
    v.push_back(std::bit_cast<double>(rng()));
    // decimal half-way points of the printed digits, near which rounding flips
    const double x = std::round(mant(rng) * 1e4) / 1e4 + 0.00005;
    v.push_back(x * std::pow(10.0, static_cast<int>(rng() % 40) - 20) * (k % 2 ? -1 : 1));
    // the same for three digits, and the neighbours of both half-way points
    const double y = (std::round(mant(rng) * 1e3) / 1e3 + 0.0005) *
                     std::pow(10.0, static_cast<int>(rng() % 200) - 100);
    for (double z : {y, std::nextafter(y, 0.0), std::nextafter(y, 2 * y)}) v.push_back(z);
  }
  return v;
}

TEST(FastFields, RealsMatchGeneralFormatAtRoundingBoundaries) {
  const FortranFormat d("(D11.3)"), pd("(1P,D11.3)"), pe("(1P,E11.3)");
  for (double x : real_cases()) {
    std::string a, b, c;
    put_d11_3(a, x);
    put_1p_d11_3(b, x);
    put_1p_e11_3(c, x);
    ASSERT_EQ(a, d({x})) << "D11.3 of " << x;
    ASSERT_EQ(b, pd({x})) << "1P,D11.3 of " << x;
    ASSERT_EQ(c, pe({x})) << "1P,E11.3 of " << x;
  }
}

TEST(FastFields, AppendAfterExistingText) {
  std::string line = "ab";
  put_int(line, 7, 3);
  put_1p_d11_3(line, -1.5);
  put_d11_3(line, 2.5e-3);
  EXPECT_EQ(line, "ab  7 -1.500D+00  0.250D-02");
}

}  // namespace
}  // namespace qwm
