// Whether x * x may stand in for std::pow(x, 2.0) without changing a result:
// compares the two bit for bit over random bit patterns of every finite
// double (subnormal and huge values included), a log-uniform sample of the
// chemistry range, a walk through the subnormals, neighbours of the square
// roots of the range limits, and values whose square lies at a rounding
// halfway.  Prints the first differing values and the count; exit status 1
// when any differ (with this system's C library they do: about 0.7 % of the
// random patterns, the library power being the less accurate one), so the
// mass-action products keep the library power for exponent 2.
// Usage: check_pow_square [samples per section, default 20000000]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <limits>
int main(int argc, char** argv) {
  volatile double two = 2.0;  // hidden from the compiler, which would fold pow(x, 2.0)
  const double e = two;
  std::mt19937_64 rng(12345);
  long long n = argc > 1 ? std::atoll(argv[1]) : 20000000LL, bad = 0, tested = 0;
  auto check = [&](double x) {
    double p = std::pow(x, e), q = x * x;
    ++tested;
    if (std::memcmp(&p, &q, 8) != 0 && !(std::isnan(p) && std::isnan(q))) {
      if (bad < 10) std::printf("differ x=%a pow=%a mul=%a\n", x, p, q);
      ++bad;
    }
  };
  // random bit patterns: every exponent, subnormals, huge, both signs
  for (long long i = 0; i < n; ++i) {
    std::uint64_t b = rng();
    double x;
    std::memcpy(&x, &b, 8);
    if (std::isfinite(x)) check(x);
  }
  // uniform in log scale over the range chemistry sees and around 1
  std::uniform_real_distribution<double> u(-310.0, 155.0);
  for (long long i = 0; i < n; ++i) check(std::pow(10.0, u(rng)));
  // every subnormal of a walk, neighbours of powers of two and of sqrt(max), sqrt(min)
  for (std::uint64_t b = 1; b < (1ull << 52); b += (1ull << 52) / 4000000 + 7) {
    double x;
    std::memcpy(&x, &b, 8);
    check(x);
    check(-x);
  }
  double specials[] = {std::sqrt(std::numeric_limits<double>::max()),
                       std::sqrt(std::numeric_limits<double>::min()),
                       std::sqrt(std::numeric_limits<double>::denorm_min()),
                       1.0,
                       0.0,
                       -0.0};
  for (double s : specials) {
    double x = s;
    for (int k = 0; k < 100000; ++k) {
      check(x);
      check(-x);
      x = std::nextafter(x, INFINITY);
    }
    x = s;
    for (int k = 0; k < 100000; ++k) {
      check(x);
      x = std::nextafter(x, 0.0);
    }
  }
  // values whose square sits at a rounding halfway (x with 27 significant bits)
  for (long long i = 0; i < n / 10; ++i) {
    std::uint64_t m = (rng() >> 37) | (1ull << 26);
    double x = std::ldexp((double)m, (int)(rng() % 600) - 320);
    check(x);
  }
  std::printf("tested %lld, differing %lld\n", tested, bad);
  return bad != 0;
}
