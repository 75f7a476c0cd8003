// Fortran edit-descriptor output and list-directed output, digit for digit
// as gfortran writes them.
//
// A format is parsed once into a flat list of nodes (a group is a begin and
// an end node around its contents) and then interpreted against the items.
// Every number goes through std::to_chars, which rounds exactly (half-even
// on the binary value), so the digits agree with gfortran's.
#include "core/format.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/stop.hpp"

namespace qwm {
namespace {

// ---------------------------------------------------------------------------
// Exact decimal digits of a double
//
// Every field is appended to the caller's string: its digits come from
// std::to_chars into a buffer on the stack (once a field; an EN field and an
// F field rounded above its units place also take the exponent first), and
// the field is written in place, without temporary strings.

// A character buffer on the stack, on the heap when a request outgrows it.
class CharBuf {
 public:
  CharBuf() = default;
  CharBuf(const CharBuf&) = delete;
  CharBuf& operator=(const CharBuf&) = delete;

  // Room for n characters; earlier pointers into the buffer become invalid.
  char* room(std::size_t n) {
    if (n <= small_.size()) return small_.data();
    big_.resize(n);
    return big_.data();
  }

 private:
  std::array<char, 400> small_;
  std::string big_;
};

// p significant digits of a value (the decimal point after the first) and
// its decimal exponent; the digits lie in a CharBuf.
struct Significant {
  char* digits;
  int exp10;
};

// |v| rounded to p >= 1 significant digits; p zeros and exponent 0 for zero.
Significant round_significant(double av, int p, CharBuf& buf) {
  const auto up = static_cast<std::size_t>(p);
  char* b = buf.room(up + 8);
  if (av == 0.0) {
    std::fill(b, b + up, '0');
    return {b, 0};
  }
  const auto r = std::to_chars(b, b + up + 8, av, std::chars_format::scientific, p - 1);
  // "d.ddde+XX", or "de+XX" for one digit: the first digit moved onto the
  // point leaves the p digits in a row, 'e' right after them.
  char* digits = b;
  if (p > 1) {
    b[1] = b[0];
    digits = b + 1;
  }
  const char* s = digits + up + 1;  // the exponent's sign
  int x = 0;
  for (const char* c = s + 1; c < r.ptr; ++c) x = x * 10 + (*c - '0');
  return {digits, *s == '-' ? -x : x};
}

// Decimal exponent of av > 0 (floor of log10).  Seventeen significant digits
// can round a double a hair below a power of ten that no double holds (the
// one below 1e-305, say) up to that power, one exponent too many; such a
// rounding ("1" and sixteen zeros) is decided by the exact expansion.
int decimal_exponent(double av) {
  CharBuf buf;
  const Significant r = round_significant(av, 17, buf);
  if (r.digits[0] != '1' ||
      std::any_of(r.digits + 1, r.digits + 17, [](char c) { return c != '0'; }))
    return r.exp10;
  return round_significant(av, 780, buf).exp10;  // every digit of a double: no rounding
}

// The integer round(av * 10^q) in decimal, for any q, without leading zeros
// ("0" when it is zero); the digits lie in buf.
std::string_view round_to_decimals(double av, int q, CharBuf& buf) {
  if (q >= 0) {
    const auto uq = static_cast<std::size_t>(q);
    char* b = buf.room(uq + 330);
    const auto r = std::to_chars(b, b + uq + 330, av, std::chars_format::fixed, q);
    char* end = r.ptr;
    if (q > 0) {  // close the gap of the point
      std::memmove(end - uq - 1, end - uq, uq);
      --end;
    }
    const char* first = std::find_if(static_cast<const char*>(b), static_cast<const char*>(end),
                                     [](char c) { return c != '0'; });
    if (first == end) return "0";
    return {first, static_cast<std::size_t>(end - first)};
  }
  if (av == 0.0) return "0";
  // Rounding to a power of ten above the units: the digits come from the
  // significant-digit rounding, or from the exact expansion when the
  // rounding position lies just above the leading digit.
  const int e = decimal_exponent(av);
  const int p = e + 1 + q;
  if (p >= 1) {
    const Significant d = round_significant(av, p, buf);
    auto n = static_cast<std::size_t>(p);
    if (d.exp10 > e) d.digits[n++] = '0';  // rounded up to the next power of ten
    return {d.digits, n};
  }
  if (p == 0) {
    const Significant d = round_significant(av, 780, buf);  // every digit of a double
    bool up = d.digits[0] > '5';
    if (d.digits[0] == '5')
      up = std::any_of(d.digits + 1, d.digits + 780, [](char c) { return c != '0'; });
    return up ? "1" : "0";
  }
  return "0";
}

// ---------------------------------------------------------------------------
// Fields

constexpr int kNone = -1;  // a width or digit count that is not given

std::string stars(int w) { return std::string(static_cast<std::size_t>(w), '*'); }

// Writes a field's parts into room made for them beforehand.
struct Writer {
  char* p;
  // The parts are short: a plain loop beats a call of memset or memcpy.
  void put(char c) { *p++ = c; }
  void fill(std::size_t n, char c) {
    for (; n > 0; --n) *p++ = c;
  }
  void copy(std::string_view s) {
    for (char c : s) *p++ = c;
  }
};

// A field of len characters that write(Writer&) makes, right-justified in w
// columns, or stars when it does not fit; w == 0 means "as wide as needed".
template <class Write>
void justified(std::string& out, int w, std::size_t len, Write write) {
  const std::size_t start = out.size();
  std::size_t blanks = 0;
  if (w != 0) {
    const auto uw = static_cast<std::size_t>(w);
    if (len > uw) {
      out.append(uw, '*');
      return;
    }
    blanks = uw - len;
  }
  // A usual field is made on the stack and appended at once.
  if (blanks + len <= 64) {
    char field[64];
    std::memset(field, ' ', sizeof field);
    Writer to{field + blanks};
    write(to);
    out.append(field, blanks + len);
    return;
  }
  out.resize(start + blanks + len);
  Writer to{out.data() + start};
  to.fill(blanks, ' ');
  write(to);
}

void justify(std::string& out, std::string_view s, int w) {
  justified(out, w, s.size(), [&](Writer& to) { to.copy(s); });
}

std::string sign_text(bool negative, bool plus) { return negative ? "-" : plus ? "+" : ""; }

// Infinity and NaN: the long spelling when it fits, else the short one.
void inf_nan(double x, int w, bool plus, std::string& out) {
  if (std::isnan(x)) {
    if (w != 0 && w < 3) {
      out += stars(w);
    } else {
      justify(out, "NaN", w);
    }
    return;
  }
  const std::string sign = sign_text(std::signbit(x), plus);
  const auto uw = static_cast<std::size_t>(w);
  if (w == 0) {
    out += sign + "Inf";
  } else if (w < 3) {
    out += stars(w);
  } else if (uw >= 8 + sign.size()) {
    justify(out, sign + "Infinity", w);
  } else if (uw >= 3 + sign.size()) {
    justify(out, sign + "Inf", w);
  } else {
    out += std::signbit(x) ? stars(w) : std::string("Inf");  // no room for '+'
  }
}

void format_integer(int v, int w, int m, bool plus, std::string& out) {
  const long long mag = std::llabs(static_cast<long long>(v));
  char digits[24];
  std::size_t nd = 0;
  if (!(m == 0 && v == 0)) {
    nd = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, mag).ptr - digits);
  }
  const auto um = static_cast<std::size_t>(m);
  const std::size_t zeros = m > 0 && nd < um ? um - nd : 0;
  const bool has_sign = v < 0 || plus;
  const std::size_t len = (has_sign ? 1 : 0) + zeros + nd;
  if (w == 0 && len == 0) {  // I0.0 of zero
    out += ' ';
    return;
  }
  justified(out, w, len, [&](Writer& to) {
    if (has_sign) to.put(v < 0 ? '-' : '+');
    to.fill(zeros, '0');
    to.copy({digits, nd});
  });
}

// A (w == kNone) or Aw: the leftmost w characters, or right-justified.
void format_text(std::string_view t, int w, std::string& out) {
  if (w == kNone) {
    out += t;
    return;
  }
  const auto uw = static_cast<std::size_t>(w);
  if (uw <= t.size()) {
    out += t.substr(0, uw);
    return;
  }
  out.append(uw - t.size(), ' ');
  out += t;
}

// Fw.d with scale factor k.  The zero before the decimal point of a value
// below one is optional: it is left out when the field is too narrow for
// it, and (as gfortran does) always for F0.d with d > 0 unless keep_zero.
void format_fixed(double x, int w, int d, int k, bool plus, std::string& out,
                  bool keep_zero = false) {
  if (!std::isfinite(x)) return inf_nan(x, w, plus, out);
  CharBuf buf;
  const std::string_view n = round_to_decimals(std::fabs(x), d + k, buf);
  const auto ud = static_cast<std::size_t>(d);
  // n's leading int_len digits stand before the point; the fraction is
  // frac_zeros zeros and the rest of n (all zeros when n is zero).
  const bool zero = n == "0";
  const std::size_t int_len = !zero && n.size() > ud ? n.size() - ud : 0;
  const std::size_t frac_zeros = zero ? ud : int_len > 0 ? 0 : ud - n.size();
  const std::string_view frac_digits = zero ? std::string_view() : n.substr(int_len);
  const bool negative = std::signbit(x);
  const bool has_sign = negative || plus;
  std::size_t len = (has_sign ? 1 : 0) + (int_len == 0 ? 1 : int_len) + 1 + ud;
  bool drop_zero = false;
  if (int_len == 0 && d > 0 && (w == 0 ? !keep_zero : len > static_cast<std::size_t>(w))) {
    drop_zero = true;
    --len;
  }
  justified(out, w, len, [&](Writer& to) {
    if (has_sign) to.put(negative ? '-' : '+');
    if (int_len > 0) {
      to.copy(n.substr(0, int_len));
    } else if (!drop_zero) {
      to.put('0');
    }
    to.put('.');
    to.fill(frac_zeros, '0');
    to.copy(frac_digits);
  });
}

enum class ExpForm { E, ES, EN };

// E editing admits only -d < k < d+2; the caller names the descriptor.
struct ScaleOutOfRange {};

// The exponent part: the prefix (letter and sign, or the sign alone), then
// zeros and the digits.
struct ExponentPart {
  char prefix[2] = {};
  std::size_t prefix_len = 0;
  std::size_t zeros = 0;
  char digits[12] = {};
  std::size_t digits_len = 0;

  std::size_t size() const { return prefix_len + zeros + digits_len; }
  void write(Writer& to) const {
    to.copy({prefix, prefix_len});
    to.fill(zeros, '0');
    to.copy({digits, digits_len});
  }
};

// The exponent part: with the letter and two digits, or three digits
// without the letter; exactly e digits when e is given; as few digits as
// needed (letter kept) in a zero-width field or with e == 0, where a zero
// exponent is left out altogether.  False when it does not fit.
bool exponent_part(int x, int w, int e, char letter, ExponentPart& p) {
  if (w == 0 && x == 0) return true;
  p.digits_len = static_cast<std::size_t>(
      std::to_chars(p.digits, p.digits + sizeof p.digits, std::abs(x)).ptr - p.digits);
  const char sign = x < 0 ? '-' : '+';
  p.prefix[0] = letter;
  p.prefix[1] = sign;
  p.prefix_len = 2;
  if (e > 0) {
    const auto ue = static_cast<std::size_t>(e);
    if (p.digits_len > ue) return false;
    p.zeros = ue - p.digits_len;
  } else if (w != 0 && e != 0) {
    if (p.digits_len > 3) return false;
    if (p.digits_len == 3) {
      p.prefix[0] = sign;
      p.prefix_len = 1;
    } else if (p.digits_len < 2) {
      p.zeros = 1;
    }
  }
  return true;
}

// Ew.dEe / Dw.d (0.ddd form shifted by the scale factor k), ESw.dEe and
// ENw.dEe (scale factor ignored).  e < 0: not given.
void format_exponential(double x, int w, int d, int e, int k, char letter, ExpForm form, bool plus,
                        std::string& out) {
  if (form == ExpForm::E && !(-d < k && k < d + 2)) throw ScaleOutOfRange{};
  if (!std::isfinite(x)) return inf_nan(x, w, plus, out);
  const double av = std::fabs(x);
  CharBuf buf;
  // The mantissa: the first `before` digits (a zero when there are none),
  // the point, pad zeros, the other digits up to ndigits.
  Significant r{};
  int ndigits = 0;
  int before = 1;
  int pad = 0;
  int exponent = 0;
  if (form == ExpForm::E) {
    ndigits = k > 0 ? d + 1 : d + k;
    r = round_significant(av, ndigits, buf);
    if (av != 0.0) exponent = r.exp10 + 1 - k;
    before = k > 0 ? k : 0;
    pad = k > 0 ? 0 : -k;
  } else if (form == ExpForm::ES) {
    ndigits = d + 1;
    r = round_significant(av, ndigits, buf);
    exponent = r.exp10;
  } else {
    // Engineering: exponent a multiple of three, 1 <= mantissa < 1000.
    const auto mod3 = [](int v) { return ((v % 3) + 3) % 3; };
    const int e0 = av != 0.0 ? decimal_exponent(av) : 0;
    const int p = d + 1 + mod3(e0);
    r = round_significant(av, p, buf);
    before = mod3(r.exp10) + 1;
    ndigits = p;
    if (r.exp10 > e0) {
      // Rounded up to 10^(e0+1): d zeros after the 1 (at most one digit
      // more than p, within the buffer's room).
      ndigits = before + d;
      if (ndigits > p) std::fill(r.digits + p, r.digits + ndigits, '0');
    }
    exponent = r.exp10 - (before - 1);
  }
  const bool negative = std::signbit(x);
  const bool has_sign = negative || plus;
  ExponentPart xp;
  if (!exponent_part(exponent, w, e, letter, xp)) {
    // gfortran's count for w = 0
    out += stars(w > 0 ? w : static_cast<int>(has_sign ? 1 : 0) + d + 1);
    return;
  }
  const auto ub = static_cast<std::size_t>(before);
  const auto un = static_cast<std::size_t>(ndigits);
  std::size_t len = (has_sign ? 1 : 0) + (ub == 0 ? 1 : ub) + 1 + static_cast<std::size_t>(pad) +
                    (un - ub) + xp.size();
  // The optional leading zero of a mantissa "0.ddd" (E form only).
  const bool zero_first = ub == 0 || (ub == 1 && r.digits[0] == '0');
  bool drop_zero = false;
  if (w > 0 && len > static_cast<std::size_t>(w) && zero_first && form == ExpForm::E) {
    drop_zero = true;
    --len;
  }
  justified(out, w, len, [&](Writer& to) {
    if (has_sign) to.put(negative ? '-' : '+');
    if (ub == 0) {
      if (!drop_zero) to.put('0');
    } else {
      const std::size_t skip = drop_zero ? 1 : 0;
      to.copy({r.digits + skip, ub - skip});
    }
    to.put('.');
    to.fill(static_cast<std::size_t>(pad), '0');
    to.copy({r.digits + ub, un - ub});
    xp.write(to);
  });
}

// 10^n for n >= 0 by repeated multiplication (exact up to 10^22).
double power_of_ten(int n) {
  double r = 1.0;
  for (int i = 0; i < n; ++i) r *= 10.0;
  return r;
}

// Gw.dEe: the F form when the value, rounded to d digits, lies between 0.1
// and 10^d, else the E form.  The choice is made as gfortran makes it, by
// comparisons in double precision against 10^n * (1 - 0.5 * 10^-d), so a
// value whose double equals a computed bound counts as reaching it: 0.95
// (just below 0.95 in binary) under G12.1 is written "1." and not "0.9".
// In the F form the scale factor does not apply and e+2 blanks (four
// without e) follow.  Zero takes the F form with d-1 digits.
//
// A zero-width field (G0, G0.d) drops those blanks.  In G0 and list-directed
// output (compact) the E form keeps d significant digits under a positive
// scale factor rather than gaining one.
void format_general(double x, int w, int d, int e, int k, bool plus, bool compact,
                    std::string& out) {
  if (!std::isfinite(x)) return inf_nan(x, w, plus, out);
  const double m = std::fabs(x);
  const double exp_d = power_of_ten(d);
  const double r_sc = 1.0 - 0.5 / exp_d;
  if ((m > 0.0 && (m < 0.1 * r_sc || 0.5 >= exp_d - m)) || d == 0) {
    const int de = compact && k > 0 ? d - 1 : d;
    return format_exponential(x, w, de, e, k, 'E', ExpForm::E, plus, out);
  }
  int n = 0;
  if (m == 0.0) {
    n = 1;
  } else {
    double p10 = 1.0;  // 10^n
    while (n < d && !(m < p10 * r_sc)) {
      ++n;
      p10 *= 10.0;
    }
  }
  int pad = e <= 0 ? 4 : e + 2;
  if (pad >= w) pad = w - 1;
  if (w == 0) pad = 0;
  const int wf = w - pad;
  const std::size_t start = out.size();
  format_fixed(x, wf, d - n, 0, plus, out, /*keep_zero=*/true);
  if (out.size() > start && out[start] == '*') {
    out.resize(start);
    out += stars(w);
    return;
  }
  out.append(static_cast<std::size_t>(pad), ' ');
}

// List-directed widths of gfortran for 32-bit integers and real(8).
constexpr int kListIntWidth = 11;
constexpr int kListRealWidth = 25;
constexpr int kListRealDigits = 17;
constexpr int kListRealExpDigits = 3;

// ---------------------------------------------------------------------------
// Format parsing

enum class Op {
  Integer,      // Iw.m
  Fixed,        // Fw.d
  Exponential,  // Ew.dEe, Dw.d
  Scientific,   // ESw.dEe
  Engineering,  // ENw.dEe
  General,      // Gw.dEe, G0
  Text,         // A, Aw
  Literal,      // '...', "...", nH...
  Skip,         // nX, TRn
  Back,         // TLn
  Tab,          // Tn
  Slash,        // n/
  Colon,        // :
  Scale,        // kP
  Sign,         // S, SP, SS
  GroupBegin,
  GroupEnd,
};

struct Node {
  explicit Node(Op o) : op(o) {}
  Op op;
  int repeat = 1;     // data descriptors, groups and slashes
  int w = 0;          // width; kNone for A without width; position or count for X/T/TL/TR
  int d = 0;          // digits; kNone for G0
  int e = kNone;      // exponent digits
  int m = kNone;      // minimum digits of Iw.m
  int k = 0;          // scale factor of kP
  bool plus = false;  // SP
  char letter = 'E';
  std::string text;  // a literal's text, or a data descriptor's spelling
};

bool is_data(Op op) { return op <= Op::Text; }

class Parser {
 public:
  explicit Parser(std::string_view src) : src_(src) {}

  std::vector<Node> parse() {
    if (next() != '(') fail("it does not begin with '('");
    ++i_;
    list(0);
    if (next() != ')') fail("unbalanced parentheses");
    ++i_;
    if (next() != '\0') fail("text after the closing parenthesis");
    return std::move(nodes_);
  }

  // The last group at the outer level (0 when there is none).
  std::size_t last_group() const { return last_group_; }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw Stop("Format error: " + why + " in \"" + std::string(src_) + "\"");
  }

  // The next non-blank character ('\0' at the end); blanks are not
  // significant outside literals.
  char next() {
    while (i_ < src_.size() && (src_[i_] == ' ' || src_[i_] == '\t')) ++i_;
    if (i_ >= src_.size()) return '\0';
    const char c = src_[i_];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }

  bool digit_next() {
    const char c = next();
    return c >= '0' && c <= '9';
  }

  int number() {
    if (!digit_next()) fail("a number is missing");
    long long v = 0;
    while (digit_next()) {
      v = v * 10 + (src_[i_++] - '0');
      if (v > 1'000'000'000) fail("a number is too large");
    }
    return static_cast<int>(v);
  }

  // Items separated by commas; a comma may be left out between items, and a
  // trailing one is tolerated, as gfortran does.
  void list(int depth) {
    bool any = false;
    bool after_comma = false;
    while (true) {
      const char c = next();
      if (c == ')') return;
      if (c == '\0') fail("unbalanced parentheses");
      if (c == ',') {
        if (!any || after_comma) fail("a misplaced comma");
        ++i_;
        after_comma = true;
        continue;
      }
      item(depth);
      any = true;
      after_comma = false;
    }
  }

  void item(int depth) {
    const std::size_t start = i_;
    const char c = next();
    int count = kNone;
    if (c == '+' || c == '-') {
      ++i_;
      const int k = number();
      if (next() != 'P') fail("a signed number must be a scale factor");
      ++i_;
      push_scale(c == '-' ? -k : k);
      return;
    }
    if (digit_next()) count = number();
    const char d = next();
    switch (d) {
      case 'P':
        if (count == kNone) fail("P needs a scale factor");
        ++i_;
        push_scale(count);
        return;
      case 'X': {
        ++i_;
        if (count == 0) fail("0X");
        Node n(Op::Skip);
        n.w = count == kNone ? 1 : count;
        nodes_.push_back(n);
        return;
      }
      case '/': {
        ++i_;
        if (count == 0) fail("a zero repeat count");
        Node n(Op::Slash);
        n.repeat = count == kNone ? 1 : count;
        nodes_.push_back(n);
        return;
      }
      case 'H': {
        ++i_;
        if (count == kNone || count == 0) fail("H needs a character count");
        if (i_ + static_cast<std::size_t>(count) > src_.size())
          fail("a Hollerith constant runs past the end");
        Node n(Op::Literal);
        n.text = std::string(src_.substr(i_, static_cast<std::size_t>(count)));
        i_ += static_cast<std::size_t>(count);
        nodes_.push_back(std::move(n));
        return;
      }
      case '(': {
        ++i_;
        if (count == 0) fail("a zero repeat count");
        const std::size_t begin = nodes_.size();
        Node g(Op::GroupBegin);
        g.repeat = count == kNone ? 1 : count;
        nodes_.push_back(g);
        list(depth + 1);
        ++i_;  // the ')'
        nodes_.push_back(Node(Op::GroupEnd));
        if (depth == 0) last_group_ = begin;
        return;
      }
      default: break;
    }
    if (count == 0) fail("a zero repeat count");
    if (count != kNone && !(d == 'I' || d == 'F' || d == 'E' || d == 'D' || d == 'G' || d == 'A')) {
      fail("a repeat count before a descriptor that takes none");
    }
    if (d == '\'' || d == '"') {
      literal(d);
      return;
    }
    ++i_;
    Node n(Op::Integer);
    switch (d) {
      case ':': nodes_.push_back(Node(Op::Colon)); return;
      case 'S': {
        n.op = Op::Sign;
        const char s = next();
        if (s == 'P') {
          n.plus = true;
          ++i_;
        } else if (s == 'S') {
          ++i_;
        }
        nodes_.push_back(n);
        return;
      }
      case 'B': {
        const char b = next();
        if (b != 'N' && b != 'Z') fail("unknown descriptor B" + std::string(1, b));
        ++i_;
        return;  // blank interpretation concerns input only
      }
      case 'T': {
        const char t = next();
        n.op = Op::Tab;
        if (t == 'L' || t == 'R') {
          n.op = t == 'L' ? Op::Back : Op::Skip;
          ++i_;
        }
        n.w = number();
        if (n.w == 0) fail("a zero tab position");
        nodes_.push_back(n);
        return;
      }
      case 'I':
        n.op = Op::Integer;
        n.w = number();
        if (next() == '.') {
          ++i_;
          n.m = number();
          if (n.w > 0 && n.m > n.w) fail("minimum digits exceed the field width");
        }
        break;
      case 'F':
        n.op = Op::Fixed;
        real_widths(n, false);
        break;
      case 'D':
        n.op = Op::Exponential;
        n.letter = 'D';
        real_widths(n, false);
        break;
      case 'E': {
        const char x = next();
        n.op = Op::Exponential;
        if (x == 'S' || x == 'N') {
          n.op = x == 'S' ? Op::Scientific : Op::Engineering;
          ++i_;
        }
        real_widths(n, true);
        break;
      }
      case 'G':
        n.op = Op::General;
        if (digit_next()) {
          n.w = number();
          if (n.w == 0 && next() != '.') {
            n.d = kNone;  // G0
            break;
          }
          if (next() != '.') fail("a period is missing after G" + std::to_string(n.w));
          ++i_;
          n.d = number();
          if (next() == 'E') {
            ++i_;
            n.e = number();
          }
        } else {
          fail("G needs a width");
        }
        break;
      case 'A':
        n.op = Op::Text;
        n.w = kNone;
        if (digit_next()) {
          n.w = number();
          if (n.w == 0) fail("A0");
        }
        break;
      default:
        fail(d == '\0' ? std::string("it ends too early")
                       : "unknown descriptor '" + std::string(1, src_[i_ - 1]) + "'");
    }
    n.repeat = count == kNone ? 1 : count;
    n.text = std::string(src_.substr(start, i_ - start));
    const std::size_t first = n.text.find_first_not_of(" \t");
    n.text = n.text.substr(first);
    nodes_.push_back(std::move(n));
  }

  // w.d and, when allowed, Ee.
  void real_widths(Node& n, bool exponent) {
    n.w = number();
    if (next() != '.') fail("a period is missing in a real descriptor");
    ++i_;
    n.d = number();
    if (exponent && next() == 'E') {
      ++i_;
      n.e = number();
    }
  }

  void literal(char quote) {
    ++i_;
    Node n(Op::Literal);
    while (true) {
      if (i_ >= src_.size()) fail("an unterminated literal");
      const char c = src_[i_++];
      if (c == quote) {
        if (i_ < src_.size() && src_[i_] == quote) {
          n.text.push_back(quote);
          ++i_;
          continue;
        }
        break;
      }
      n.text.push_back(c);
    }
    nodes_.push_back(std::move(n));
  }

  void push_scale(int k) {
    Node n(Op::Scale);
    n.k = k;
    nodes_.push_back(n);
  }

  std::string_view src_;
  std::size_t i_ = 0;
  std::vector<Node> nodes_;
  std::size_t last_group_ = 0;
};

// ---------------------------------------------------------------------------
// Output records

class Records {
 public:
  // The records go after what out holds.
  Records(std::string& out, std::size_t expected) : out_(out), start_(out.size()) {
    out_.reserve(start_ + expected);
  }

  // Writes s at the current position, blank-filling any gap before it and
  // overwriting what lies under it.
  void put(std::string_view s) {
    if (pos_ > size()) out_.append(pos_ - size(), ' ');
    const std::size_t overlap = std::min(s.size(), size() - pos_);
    out_.replace(start_ + pos_, overlap, s);
    pos_ += s.size();
  }
  // put() of the text write(std::string&) appends: at the end of the record
  // (the usual case) it is written in place.
  template <class Write>
  void field(Write write) {
    if (pos_ >= size()) {
      out_.append(pos_ - size(), ' ');
      write(out_);
      pos_ = size();
    } else {
      scratch_.clear();
      write(scratch_);
      put(scratch_);
    }
  }
  void skip(int n) { pos_ += static_cast<std::size_t>(n); }
  void back(int n) { pos_ -= std::min(pos_, static_cast<std::size_t>(n)); }
  void tab(int n) { pos_ = static_cast<std::size_t>(n - 1); }
  void end_record() {
    out_ += '\n';
    start_ = out_.size();
    pos_ = 0;
  }

 private:
  std::size_t size() const { return out_.size() - start_; }  // of the current record

  std::string& out_;
  std::size_t start_;  // where the current record begins in out_
  std::string scratch_;
  std::size_t pos_ = 0;
};

// The open groups of format control: on the stack up to a nesting depth of
// eight.
class Frames {
 public:
  struct Frame {
    std::size_t begin;
    int left;
  };
  explicit Frames(std::size_t depth) {
    if (depth > small_.size()) big_.resize(depth);
  }
  void push(Frame f) { data()[size_++] = f; }
  Frame& back() { return data()[size_ - 1]; }
  void pop() { --size_; }

 private:
  Frame* data() { return big_.empty() ? small_.data() : big_.data(); }
  std::array<Frame, 8> small_;
  std::vector<Frame> big_;
  std::size_t size_ = 0;
};

const char* kind_name(const FmtArg& a) {
  if (std::holds_alternative<int>(a)) return "an integer";
  if (std::holds_alternative<double>(a)) return "a real";
  return "text";
}

}  // namespace

struct FortranFormat::Impl {
  std::string source;
  std::vector<Node> nodes;
  std::size_t revert = 0;  // where format control reverts when items remain
  bool revert_has_data = false;
  std::size_t depth = 0;          // the deepest nesting of groups
  std::size_t expected_size = 0;  // about the length of the output

  [[noreturn]] void mismatch(const Node& n, std::size_t index, const FmtArg& a,
                             const char* wanted) const {
    throw Stop("Format " + source + ": item " + std::to_string(index + 1) + " is " + kind_name(a) +
               ", but " + n.text + " needs " + wanted);
  }

  void field(const Node& n, std::size_t index, const FmtArg& a, int k, bool plus,
             std::string& out) const {
    try {
      edit(n, index, a, k, plus, out);
    } catch (const ScaleOutOfRange&) {
      throw Stop("Format " + source + ": scale factor " + std::to_string(k) +
                 "P is out of range for " + n.text + " (E editing needs -d < k < d+2)");
    }
  }

  void edit(const Node& n, std::size_t index, const FmtArg& a, int k, bool plus,
            std::string& out) const {
    const int* iv = std::get_if<int>(&a);
    const double* dv = std::get_if<double>(&a);
    const std::string_view* tv = std::get_if<std::string_view>(&a);
    switch (n.op) {
      case Op::Integer:
        if (!iv) mismatch(n, index, a, "an integer");
        return format_integer(*iv, n.w, n.m, plus, out);
      case Op::Text:
        if (!tv) mismatch(n, index, a, "text");
        return format_text(*tv, n.w, out);
      case Op::General:
        if (iv) return format_integer(*iv, n.w, kNone, plus, out);
        if (tv) return format_text(*tv, n.w == 0 ? kNone : n.w, out);
        if (n.d == kNone) return format_general(*dv, 0, kListRealDigits, n.e, k, plus, true, out);
        return format_general(*dv, n.w, n.d, n.e, k, plus, false, out);
      default: break;
    }
    if (!dv) mismatch(n, index, a, "a real");
    switch (n.op) {
      case Op::Fixed: return format_fixed(*dv, n.w, n.d, k, plus, out);
      case Op::Exponential:
        return format_exponential(*dv, n.w, n.d, n.e, k, n.letter, ExpForm::E, plus, out);
      case Op::Scientific:
        return format_exponential(*dv, n.w, n.d, n.e, k, 'E', ExpForm::ES, plus, out);
      default: return format_exponential(*dv, n.w, n.d, n.e, k, 'E', ExpForm::EN, plus, out);
    }
  }

  void run(std::span<const FmtArg> items, std::string& result) const {
    Frames frames(depth);
    Records out(result, expected_size);
    std::size_t item = 0;
    int k = 0;
    bool plus = false;
    std::size_t pc = 0;
    while (true) {
      if (pc == nodes.size()) {
        if (item == items.size()) break;
        if (!revert_has_data) {
          throw Stop("Format " + source + ": " + std::to_string(items.size() - item) +
                     " item(s) left with no data descriptor to take them");
        }
        out.end_record();
        pc = revert;
        continue;
      }
      const Node& n = nodes[pc];
      switch (n.op) {
        case Op::GroupBegin: frames.push({pc, n.repeat}); break;
        case Op::GroupEnd:
          if (--frames.back().left > 0) {
            pc = frames.back().begin;
          } else {
            frames.pop();
          }
          break;
        case Op::Literal: out.put(n.text); break;
        case Op::Skip: out.skip(n.w); break;
        case Op::Back: out.back(n.w); break;
        case Op::Tab: out.tab(n.w); break;
        case Op::Slash:
          for (int r = 0; r < n.repeat; ++r) out.end_record();
          break;
        case Op::Colon:
          if (item == items.size()) return;
          break;
        case Op::Scale: k = n.k; break;
        case Op::Sign: plus = n.plus; break;
        default:  // data descriptors
          for (int r = 0; r < n.repeat; ++r) {
            if (item == items.size()) return;
            out.field([&](std::string& s) { field(n, item, items[item], k, plus, s); });
            ++item;
          }
          break;
      }
      ++pc;
    }
  }
};

FortranFormat::FortranFormat(std::string_view fmt) : impl_(std::make_unique<Impl>()) {
  Parser p(fmt);
  impl_->source = std::string(fmt);
  impl_->nodes = p.parse();
  // Reversion goes to the last group at the outer level (with its repeat
  // count), or to the start when there is none.
  impl_->revert = p.last_group();
  for (std::size_t i = impl_->revert; i < impl_->nodes.size(); ++i) {
    impl_->revert_has_data = impl_->revert_has_data || is_data(impl_->nodes[i].op);
  }
  // The columns of one pass through the format (16 for a field of no given
  // width), capped: the output's first reservation.
  constexpr std::size_t cap = 4096;
  std::vector<std::size_t> times{1};
  std::size_t size = 0;
  for (const Node& n : impl_->nodes) {
    const std::size_t t = times.back();
    const auto count = [&](std::size_t columns) {
      size = std::min(cap, size + t * std::min(cap, columns));
    };
    switch (n.op) {
      case Op::GroupBegin:
        times.push_back(
            std::min(cap, t * std::min<std::size_t>(cap, static_cast<std::size_t>(n.repeat))));
        impl_->depth = std::max(impl_->depth, times.size() - 1);
        break;
      case Op::GroupEnd: times.pop_back(); break;
      case Op::Literal: count(n.text.size()); break;
      case Op::Skip: count(static_cast<std::size_t>(n.w)); break;
      default:
        if (is_data(n.op)) {
          count(std::min<std::size_t>(cap, static_cast<std::size_t>(n.repeat)) *
                (n.w > 0 ? static_cast<std::size_t>(n.w) : 16));
        }
        break;
    }
  }
  impl_->expected_size = size;
}

FortranFormat::~FortranFormat() = default;
FortranFormat::FortranFormat(FortranFormat&&) noexcept = default;
FortranFormat& FortranFormat::operator=(FortranFormat&&) noexcept = default;

std::string FortranFormat::operator()(std::span<const FmtArg> items) const {
  std::string s;
  impl_->run(items, s);
  return s;
}

void FortranFormat::append(std::string& out, std::span<const FmtArg> items) const {
  impl_->run(items, out);
}

std::string fortran_format(std::string_view fmt, std::span<const FmtArg> items) {
  return FortranFormat(fmt)(items);
}

// List-directed output as gfortran writes it: one record (gfortran never
// splits list-directed output; its default record length is 2^30), opening
// with a blank; a blank separates consecutive items except two texts in a
// row; integers right-justified in 11 columns, reals in the form of
// 1PG25.17E3 (seventeen significant digits, the E form keeping them too).
std::string list_format(std::span<const FmtArg> items) {
  std::string rec;
  bool previous_text = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const FmtArg& a = items[i];
    const bool text = std::holds_alternative<std::string_view>(a);
    if (i == 0 || !(text && previous_text)) rec.push_back(' ');
    if (const int* iv = std::get_if<int>(&a)) {
      format_integer(*iv, kListIntWidth, kNone, false, rec);
    } else if (const double* dv = std::get_if<double>(&a)) {
      format_general(*dv, kListRealWidth, kListRealDigits, kListRealExpDigits, 1, false, true, rec);
    } else {
      rec += std::get<std::string_view>(a);
    }
    previous_text = text;
  }
  return rec;
}

}  // namespace qwm
