// Whether the exponent 1 of a power can be taken without calling the library
// power: compares std::pow(x, 1.0) with x bit for bit over random bit
// patterns of every double (subnormal, huge and infinite values included), a
// log-uniform sample of the chemistry range, a walk through the subnormals
// and neighbours of 0, 1 and the range limits.  A NaN is left to the library
// (it returns a NaN of its own sign and payload), and so is the exponent 0
// (the library returns 1 for every x but a signalling NaN).  Prints the first
// differing values and the count; exit status 1 when any differ.  The
// mass-action and activity products raise to stoichiometric coefficients,
// almost always 1: they skip the call for the exponent 1 and a number
// (core/unit_power.hpp) only because this check passes on the system's C
// library.
// Usage: check_pow_unit [samples per section, default 20000000]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

int main(int argc, char** argv) {
  volatile double one_v = 1.0;  // hidden from the compiler, which would fold the call
  const double one = one_v;
  std::mt19937_64 rng(2024);
  long long n = argc > 1 ? std::atoll(argv[1]) : 20000000LL, bad = 0, tested = 0;
  auto check = [&](double x) {
    if (std::isnan(x)) return;
    const double p = std::pow(x, one);
    ++tested;
    if (std::memcmp(&p, &x, 8) != 0) {
      if (bad < 10) std::printf("differ x=%a pow(x,1)=%a\n", x, p);
      ++bad;
    }
  };
  for (long long i = 0; i < n; ++i) {
    const std::uint64_t b = rng();
    double x;
    std::memcpy(&x, &b, 8);
    check(x);
  }
  std::uniform_real_distribution<double> u(-310.0, 155.0);
  for (long long i = 0; i < n; ++i) {
    const double x = std::pow(10.0, u(rng));
    check(x);
    check(-x);
  }
  for (std::uint64_t b = 1; b < (1ull << 52); b += (1ull << 52) / 4000000 + 7) {
    double x;
    std::memcpy(&x, &b, 8);
    check(x);
    check(-x);
  }
  const double specials[] = {0.0, 1.0, std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min()};
  for (double s : specials) {
    double x = s;
    for (int k = 0; k < 100000; ++k, x = std::nextafter(x, INFINITY)) check(x), check(-x);
    x = s;
    for (int k = 0; k < 100000; ++k, x = std::nextafter(x, 0.0)) check(x), check(-x);
  }
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  for (double x : {inf, -inf, nan, -nan, 0.0, -0.0}) check(x);
  std::printf("tested %lld, differing %lld\n", tested, bad);
  return bad != 0;
}
