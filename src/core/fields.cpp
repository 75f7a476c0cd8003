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

char* put_int(char* at, int v, int w) {
  // Digits written backwards into a small buffer: the tables print many
  // short integers, and this is cheaper than a general conversion.
  char buf[16];
  char* end = buf + sizeof buf;
  char* p = end;
  const bool neg = v < 0;
  unsigned u = neg ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  do {
    *--p = static_cast<char>('0' + u % 10u);
    u /= 10u;
  } while (u != 0u);
  if (neg) *--p = '-';
  const int n = static_cast<int>(end - p);
  if (n > w) {
    std::memset(at, '*', static_cast<std::size_t>(w));
  } else {
    std::memset(at, ' ', static_cast<std::size_t>(w - n));
    std::memcpy(at + (w - n), p, static_cast<std::size_t>(n));
  }
  return at + w;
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

// Dw.d (or Ew.d with letter 'E') with scale factor 0 (0.ddd) or 1 (d.ddd), w = 11, d = 3, built from
// correctly rounded digits (round_digits, else to_chars, as FortranFormat
// rounds).  Zero,
// values that are not finite and exponents beyond two digits take the
// general format.
// zero: the general format's text of +0, common in the tables.
char* put_d11_3_scaled(char* at, double v, bool one_p, const FortranFormat& general,
                      const std::string& zero, char letter = 'D') {
  if (std::isfinite(v) && v != 0.0) {
    char buf[32];
    // [-]d.dde[+-]XX (0P: three digits) or [-]d.ddde[+-]XX (1P: four)
    const int digits = one_p ? 4 : 3;
    const bool neg = v < 0.0;
    char* q = buf + (neg ? 1 : 0);
    const char* p = q;
    int r = 0, e10 = 0;
    if (round_digits(std::abs(v), digits, r, e10)) {
      // the same text as to_chars: d.dd or d.ddd
      for (int i = digits; i >= 1; --i) {
        q[i] = static_cast<char>('0' + r % 10);
        r /= 10;
      }
      q[0] = q[1];
      q[1] = '.';
    } else {
      const auto res = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific,
                                     digits - 1);
      *res.ptr = '\0';
      e10 = std::atoi(p + digits + 2);
    }
    const int e = e10 + (one_p ? 0 : 1);
    if (e >= -99 && e <= 99) {
      const int ae = e < 0 ? -e : e;
      char out[12];
      int n = 0;
      if (one_p) {
        out[n++] = p[0];
        out[n++] = '.';
        out[n++] = p[2];
        out[n++] = p[3];
        out[n++] = p[4];
      } else {
        out[n++] = '0';
        out[n++] = '.';
        out[n++] = p[0];
        out[n++] = p[2];
        out[n++] = p[3];
      }
      out[n++] = letter;
      out[n++] = e < 0 ? '-' : '+';
      out[n++] = static_cast<char>('0' + ae / 10);
      out[n++] = static_cast<char>('0' + ae % 10);
      const int blanks = 11 - n - (neg ? 1 : 0);
      std::memset(at, ' ', static_cast<std::size_t>(blanks));
      at += blanks;
      if (neg) *at++ = '-';
      std::memcpy(at, out, static_cast<std::size_t>(n));
      return at + n;
    }
  }
  // The general text is the field's width.
  if (v == 0.0 && !std::signbit(v)) {
    std::memcpy(at, zero.data(), zero.size());
    return at + zero.size();
  }
  const std::string text = general({v});
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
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

}  // namespace

char* put_d11_3(char* at, double v) {
  return put_d11_3_scaled(at, v, false, general_d11_3(0), general_zero(0));
}

char* put_1p_d11_3(char* at, double v) {
  return put_d11_3_scaled(at, v, true, general_d11_3(1), general_zero(1));
}

char* put_1p_e11_3(char* at, double v) {
  return put_d11_3_scaled(at, v, true, general_d11_3(2), general_zero(2), 'E');
}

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
