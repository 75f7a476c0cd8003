#pragma once
// Fast writers of the edit descriptors that long echo tables use most.  Each
// appends exactly the text FortranFormat gives for the same descriptor, at a
// fraction of its cost; cases outside the fast form go through FortranFormat.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace qwm {

// Iw: v right-aligned in w columns, w asterisks when it does not fit.
void put_int(std::string& line, int v, int w);

// D11.3 (0.ddd form, exponent letter D).
void put_d11_3(std::string& line, double v);

// 1P,D11.3 (d.ddd form, exponent letter D).
void put_1p_d11_3(std::string& line, double v);

// 1P,E11.3 (d.ddd form, exponent letter E).
void put_1p_e11_3(std::string& line, double v);

// The same fields written at `at`, which has room for them (w characters
// for Iw, at most 64 for the reals: the general format's text of a value
// outside the fast form is the field width); each returns the end.
char* put_int_general(char* at, int v, int w);

// Inline so that a constant width (the tables' I3, I5) becomes a few fixed
// stores.  The field is built in a register, eight blanks to start with (a
// digit is blank | 0x10 + d, the sign blank | 0x0D): byte stores of a buffer
// read back as a word stall the store forwarding.
inline char* put_int(char* at, int v, int w) {
  static_assert(std::endian::native == std::endian::little);
  if (w < 1 || w > 8) return put_int_general(at, v, w);
  const bool neg = v < 0;
  unsigned u = neg ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  std::uint64_t word = 0x2020202020202020u;
  int left = w;  // columns still blank
  do {
    if (left == 0) return put_int_general(at, v, w);  // asterisks
    --left;
    word |= static_cast<std::uint64_t>(0x10u + u % 10u) << (8 * left);
    u /= 10u;
  } while (u != 0u);
  if (neg) {
    if (left == 0) return put_int_general(at, v, w);
    --left;
    word |= std::uint64_t{0x0D} << (8 * left);
  }
  std::memcpy(at, &word, static_cast<std::size_t>(w));
  return at + w;
}
char* put_d11_3(char* at, double v);
char* put_1p_d11_3(char* at, double v);
char* put_1p_e11_3(char* at, double v);

}  // namespace qwm
