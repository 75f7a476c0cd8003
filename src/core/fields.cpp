#include "core/fields.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/format.hpp"

namespace qwm {

void put_int(std::string& line, int v, int w) {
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
  const std::size_t at = line.size();
  line.resize(at + static_cast<std::size_t>(w), n > w ? '*' : ' ');
  if (n <= w) std::memcpy(line.data() + at + (w - n), p, static_cast<std::size_t>(n));
}

namespace {

// Dw.d (or Ew.d with letter 'E') with scale factor 0 (0.ddd) or 1 (d.ddd), w = 11, d = 3, built from
// the correctly rounded digits of to_chars (as FortranFormat rounds).  Zero,
// values that are not finite and exponents beyond two digits take the
// general format.
// zero: the general format's text of +0, common in the tables.
void put_d11_3_scaled(std::string& line, double v, bool one_p, const FortranFormat& general,
                      const std::string& zero, char letter = 'D') {
  if (std::isfinite(v) && v != 0.0) {
    char buf[32];
    // [-]d.dde[+-]XX (0P: three digits) or [-]d.ddde[+-]XX (1P: four)
    const int digits = one_p ? 4 : 3;
    const auto res = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific,
                                   digits - 1);
    *res.ptr = '\0';
    const bool neg = buf[0] == '-';
    const char* p = buf + (neg ? 1 : 0);
    const int e = std::atoi(p + digits + 2) + (one_p ? 0 : 1);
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
      line.append(static_cast<std::size_t>(11 - n - (neg ? 1 : 0)), ' ');
      if (neg) line += '-';
      line.append(out, static_cast<std::size_t>(n));
      return;
    }
  }
  if (v == 0.0 && !std::signbit(v)) {
    line += zero;
    return;
  }
  line += general({v});
}

}  // namespace

void put_d11_3(std::string& line, double v) {
  static const FortranFormat general("(D11.3)");
  static const std::string zero = general({0.0});
  put_d11_3_scaled(line, v, false, general, zero);
}

void put_1p_d11_3(std::string& line, double v) {
  static const FortranFormat general("(1P,D11.3)");
  static const std::string zero = general({0.0});
  put_d11_3_scaled(line, v, true, general, zero);
}

}  // namespace qwm

namespace qwm {

void put_1p_e11_3(std::string& line, double v) {
  static const FortranFormat general("(1P,E11.3)");
  static const std::string zero = general({0.0});
  put_d11_3_scaled(line, v, true, general, zero, 'E');
}

}  // namespace qwm
