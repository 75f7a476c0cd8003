#include "core/fields.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/format.hpp"

namespace qwm {

char* put_int_general(char* at, int v, int w) {
  const bool neg = v < 0;
  const unsigned u = neg ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  int n = 1 + (neg ? 1 : 0);
  for (unsigned t = u; t >= 10u; t /= 10u) ++n;
  char* const end = at + w;
  if (n > w) {
    for (char* q = at; q != end; ++q) *q = '*';
    return end;
  }
  char* p = end;
  unsigned x = u;
  do {
    *--p = static_cast<char>('0' + x % 10u);
    x /= 10u;
  } while (x != 0u);
  if (neg) *--p = '-';
  while (p != at) *--p = ' ';
  return end;
}

void put_int(std::string& line, int v, int w) {
  if (w <= 32) {
    char buf[32];
    line.append(buf, static_cast<std::size_t>(put_int(buf, v, w) - buf));
    return;
  }
  const std::size_t at = line.size();
  line.resize(at + static_cast<std::size_t>(w));
  put_int(line.data() + at, v, w);
}

namespace {

// 10^k for k = -300 .. 300, each the double nearest to it.
std::array<double, 601> make_powers_of_ten() {
  std::array<double, 601> t{};
  for (int k = -300; k <= 300; ++k) {
    const std::string text = "1e" + std::to_string(k);
    t[static_cast<std::size_t>(k + 300)] = std::strtod(text.c_str(), nullptr);
  }
  return t;
}
const std::array<double, 601> kPowersOfTen = make_powers_of_ten();

// The `digits` significant digits of a > 0, correctly rounded, as an integer
// r (10^(digits-1) <= r < 10^digits), and the decimal exponent e of the first
// digit.  The scaled value carries a relative error below 3E-16, so its
// rounding is certain unless it lies within 1E-9 of a half: those values,
// and magnitudes near the ends of the range, return false (to_chars decides).
bool round_digits(double a, int digits, int& r, int& e) {
  if (!(a > 1.0E-280 && a < 1.0E280)) return false;
  const double* p10 = kPowersOfTen.data() + 300;
  // floor(log10(2) * (binary exponent)), at most one below floor(log10(a))
  const int b = static_cast<int>((std::bit_cast<std::uint64_t>(a) >> 52) & 0x7ff) - 1023;
  e = (b * 78913) >> 18;
  if (a >= p10[e + 1]) ++e;
  const int k = digits - 1 - e;
  const double x = k >= 0 ? a * p10[k] : a / p10[-k];
  const auto whole = static_cast<std::int64_t>(x);  // floor: x > 0
  const double frac = x - static_cast<double>(whole);
  if (std::abs(frac - 0.5) < 1.0E-9) return false;
  r = static_cast<int>(frac > 0.5 ? whole + 1 : whole);
  const int top = digits == 3 ? 1000 : 10000;
  if (r == top) {
    r = top / 10;
    ++e;
  }
  return r >= top / 10 && r < top;
}

const FortranFormat& general_d11_3(int which) {
  static const FortranFormat d("(D11.3)"), pd("(1P,D11.3)"), pe("(1P,E11.3)");
  return which == 0 ? d : which == 1 ? pd : pe;
}

const std::string& general_zero(int which) {
  static const std::string zeros[3] = {general_d11_3(0)({0.0}), general_d11_3(1)({0.0}),
                                       general_d11_3(2)({0.0})};
  return zeros[which];
}

// The general format's text of v (its field width); +0 is common in the
// tables and kept ready.
[[gnu::noinline]] char* put_general(char* at, double v, int which) {
  if (v == 0.0 && !std::signbit(v)) {
    const std::string& zero = general_zero(which);
    std::memcpy(at, zero.data(), zero.size());
    return at + zero.size();
  }
  const std::string text = general_d11_3(which)({v});
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// Dw.d (or Ew.d with letter 'E') with scale factor 0 (0.ddd) or 1 (d.ddd),
// w = 11, d = 3, built from correctly rounded digits (round_digits, else
// to_chars, as FortranFormat rounds).  Zero, values that are not finite and
// exponents beyond two digits take the general format (which: 0 D11.3,
// 1 1P,D11.3, 2 1P,E11.3).
char* put_d11_3_scaled(char* at, double v, bool one_p, int which, char letter = 'D') {
  if (!std::isfinite(v) || v == 0.0) return put_general(at, v, which);
  // digits d1 d2 d3 [d4]: 0P shows three, 1P four
  const int digits = one_p ? 4 : 3;
  const bool neg = v < 0.0;
  char d[4];
  int r = 0, e10 = 0;
  if (round_digits(std::abs(v), digits, r, e10)) {
    for (int i = digits - 1; i >= 0; --i) {
      d[i] = static_cast<char>('0' + r % 10);
      r /= 10;
    }
  } else {
    // [-]d.dde[+-]XX or [-]d.ddde[+-]XX
    char buf[32];
    const auto res =
        std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific, digits - 1);
    *res.ptr = '\0';
    const char* p = buf + (neg ? 1 : 0);
    d[0] = p[0];
    for (int i = 1; i < digits; ++i) d[i] = p[i + 1];
    e10 = std::atoi(p + digits + 2);
  }
  const int e = e10 + (one_p ? 0 : 1);
  if (e < -99 || e > 99) return put_general(at, v, which);
  const int ae = e < 0 ? -e : e;
  // nine characters after the blanks and the sign
  at[0] = ' ';
  at[1] = ' ';
  char* q = at + 1;
  if (neg) *q = '-';
  ++q;
  if (one_p) {
    q[0] = d[0];
    q[1] = '.';
    q[2] = d[1];
    q[3] = d[2];
    q[4] = d[3];
  } else {
    q[0] = '0';
    q[1] = '.';
    q[2] = d[0];
    q[3] = d[1];
    q[4] = d[2];
  }
  q[5] = letter;
  q[6] = e < 0 ? '-' : '+';
  q[7] = static_cast<char>('0' + ae / 10);
  q[8] = static_cast<char>('0' + ae % 10);
  return at + 11;
}

}  // namespace

char* put_d11_3(char* at, double v) { return put_d11_3_scaled(at, v, false, 0); }

char* put_1p_d11_3(char* at, double v) { return put_d11_3_scaled(at, v, true, 1); }

char* put_1p_e11_3(char* at, double v) { return put_d11_3_scaled(at, v, true, 2, 'E'); }

namespace {

template <class Put>
void append_field(std::string& line, double v, Put put) {
  char buf[64];
  line.append(buf, static_cast<std::size_t>(put(buf, v) - buf));
}

}  // namespace

void put_d11_3(std::string& line, double v) {
  append_field(line, v, [](char* at, double x) { return put_d11_3(at, x); });
}

void put_1p_d11_3(std::string& line, double v) {
  append_field(line, v, [](char* at, double x) { return put_1p_d11_3(at, x); });
}

void put_1p_e11_3(std::string& line, double v) {
  append_field(line, v, [](char* at, double x) { return put_1p_e11_3(at, x); });
}

}  // namespace qwm
