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
#include <string>
#include <utility>

#include "core/stop.hpp"

namespace qwm {
namespace {

// ---------------------------------------------------------------------------
// Exact decimal digits of a double

// value = digits[0].digits[1..] x 10^exp10; digits are all '0' for zero.
struct Decimal {
  std::string digits;
  int exp10 = 0;
};

// Runs std::to_chars with a buffer that always suffices.
template <class... Args>
std::string to_chars_string(std::size_t room, double v, Args... args) {
  std::array<char, 128> small;
  if (room <= small.size()) {
    auto r = std::to_chars(small.data(), small.data() + small.size(), v, args...);
    return std::string(small.data(), r.ptr);
  }
  std::string big(room, '\0');
  auto r = std::to_chars(big.data(), big.data() + big.size(), v, args...);
  big.resize(static_cast<std::size_t>(r.ptr - big.data()));
  return big;
}

// |v| rounded to p >= 1 significant digits.
Decimal round_significant(double av, int p) {
  const std::string s =
      to_chars_string(static_cast<std::size_t>(p) + 16, av, std::chars_format::scientific, p - 1);
  Decimal r;
  r.digits.reserve(static_cast<std::size_t>(p));
  std::size_t i = 0;
  for (; i < s.size() && s[i] != 'e'; ++i) {
    if (s[i] != '.') r.digits.push_back(s[i]);
  }
  r.exp10 = std::atoi(s.c_str() + i + 1);
  return r;
}

// Decimal exponent of av > 0 (floor of log10).  Seventeen significant digits
// never round a double up to the next power of ten, so this is exact.
int decimal_exponent(double av) { return round_significant(av, 17).exp10; }

// The integer round(av * 10^q) in decimal, for any q; "0" when it is zero.
std::string round_to_decimals(double av, int q) {
  std::string n;
  if (q >= 0) {
    const std::string s =
        to_chars_string(static_cast<std::size_t>(q) + 330, av, std::chars_format::fixed, q);
    for (char c : s) {
      if (c != '.') n.push_back(c);
    }
  } else if (av != 0.0) {
    // Rounding to a power of ten above the units: the digits come from the
    // significant-digit rounding, or from the exact expansion when the
    // rounding position lies just above the leading digit.
    const int e = decimal_exponent(av);
    const int p = e + 1 + q;
    if (p >= 1) {
      const Decimal d = round_significant(av, p);
      n = d.digits;
      if (d.exp10 > e) n.push_back('0');  // rounded up to the next power of ten
    } else if (p == 0) {
      const Decimal d = round_significant(av, 780);  // every digit of a double
      bool up = d.digits[0] > '5';
      if (d.digits[0] == '5') up = d.digits.find_first_not_of('0', 1) != std::string::npos;
      n = up ? "1" : "0";
    }
  }
  const std::size_t first = n.find_first_not_of('0');
  return first == std::string::npos ? std::string("0") : n.substr(first);
}

// ---------------------------------------------------------------------------
// Fields

constexpr int kNone = -1;  // a width or digit count that is not given

std::string stars(int w) { return std::string(static_cast<std::size_t>(w), '*'); }

// s right-justified in w columns, or stars when it does not fit; w == 0
// means "as wide as needed".
std::string justify(std::string s, int w) {
  if (w == 0) return s;
  const auto uw = static_cast<std::size_t>(w);
  if (s.size() > uw) return stars(w);
  s.insert(0, uw - s.size(), ' ');
  return s;
}

std::string sign_text(bool negative, bool plus) { return negative ? "-" : plus ? "+" : ""; }

// Infinity and NaN: the long spelling when it fits, else the short one.
std::string inf_nan(double x, int w, bool plus) {
  if (std::isnan(x)) return (w != 0 && w < 3) ? stars(w) : justify("NaN", w);
  const std::string sign = sign_text(std::signbit(x), plus);
  if (w == 0) return sign + "Inf";
  if (w < 3) return stars(w);
  const auto uw = static_cast<std::size_t>(w);
  if (uw >= 8 + sign.size()) return justify(sign + "Infinity", w);
  if (uw >= 3 + sign.size()) return justify(sign + "Inf", w);
  return std::signbit(x) ? stars(w) : std::string("Inf");  // no room for '+'
}

std::string format_integer(int v, int w, int m, bool plus) {
  const long long mag = std::llabs(static_cast<long long>(v));
  std::string digits = (m == 0 && v == 0) ? std::string() : std::to_string(mag);
  if (m > 0 && digits.size() < static_cast<std::size_t>(m)) {
    digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
  }
  std::string s = sign_text(v < 0, plus) + digits;
  if (w == 0 && s.empty()) return " ";  // I0.0 of zero
  return justify(std::move(s), w);
}

// A (w == kNone) or Aw: the leftmost w characters, or right-justified.
std::string format_text(std::string_view t, int w) {
  if (w == kNone) return std::string(t);
  const auto uw = static_cast<std::size_t>(w);
  if (uw <= t.size()) return std::string(t.substr(0, uw));
  return std::string(uw - t.size(), ' ') + std::string(t);
}

// Fw.d with scale factor k.  The zero before the decimal point of a value
// below one is optional: it is left out when the field is too narrow for
// it, and (as gfortran does) always for F0.d with d > 0 unless keep_zero.
std::string format_fixed(double x, int w, int d, int k, bool plus, bool keep_zero = false) {
  if (!std::isfinite(x)) return inf_nan(x, w, plus);
  const std::string n = round_to_decimals(std::fabs(x), d + k);
  const auto ud = static_cast<std::size_t>(d);
  std::string int_part;  // empty when the value is below one
  std::string frac;
  if (n == "0") {
    frac.assign(ud, '0');
  } else if (n.size() > ud) {
    int_part = n.substr(0, n.size() - ud);
    frac = n.substr(n.size() - ud);
  } else {
    frac = std::string(ud - n.size(), '0') + n;
  }
  const std::string sign = sign_text(std::signbit(x), plus);
  const bool optional_zero = int_part.empty() && d > 0;
  std::string s = sign + (int_part.empty() ? "0" : int_part) + "." + frac;
  if (optional_zero && (w == 0 ? !keep_zero : s.size() > static_cast<std::size_t>(w))) {
    s = sign + "." + frac;
  }
  return justify(std::move(s), w);
}

enum class ExpForm { E, ES, EN };

// E editing admits only -d < k < d+2; the caller names the descriptor.
struct ScaleOutOfRange {};

// The exponent part: with the letter and two digits, or three digits
// without the letter; exactly e digits when e is given; as few digits as
// needed (letter kept) in a zero-width field or with e == 0, where a zero
// exponent is left out altogether.
bool exponent_text(int x, int w, int e, char letter, std::string& out) {
  if (w == 0 && x == 0) {
    out.clear();
    return true;
  }
  std::string digits = std::to_string(std::abs(x));
  const char sign = x < 0 ? '-' : '+';
  if (e > 0) {
    if (digits.size() > static_cast<std::size_t>(e)) return false;
    digits.insert(0, static_cast<std::size_t>(e) - digits.size(), '0');
  } else if (w != 0 && e != 0) {
    if (digits.size() > 3) return false;
    if (digits.size() == 3) {
      out = std::string(1, sign) + digits;
      return true;
    }
    if (digits.size() < 2) digits.insert(0, 1, '0');
  }
  out = std::string(1, letter) + sign + digits;
  return true;
}

// Ew.dEe / Dw.d (0.ddd form shifted by the scale factor k), ESw.dEe and
// ENw.dEe (scale factor ignored).  e < 0: not given.
std::string format_exponential(double x, int w, int d, int e, int k, char letter, ExpForm form,
                               bool plus) {
  if (form == ExpForm::E && !(-d < k && k < d + 2)) throw ScaleOutOfRange{};
  if (!std::isfinite(x)) return inf_nan(x, w, plus);
  const double av = std::fabs(x);
  std::string mantissa;
  int exponent = 0;
  const auto ud = static_cast<std::size_t>(d);
  if (form == ExpForm::E) {
    const int p = k > 0 ? d + 1 : d + k;
    Decimal r = av == 0.0 ? Decimal{std::string(static_cast<std::size_t>(p), '0'), 0}
                          : round_significant(av, p);
    if (av != 0.0) exponent = r.exp10 + 1 - k;
    if (k > 0) {
      const auto uk = static_cast<std::size_t>(k);
      mantissa = r.digits.substr(0, uk) + "." + r.digits.substr(uk);
    } else {
      mantissa = "0." + std::string(static_cast<std::size_t>(-k), '0') + r.digits;
    }
  } else if (form == ExpForm::ES) {
    Decimal r = av == 0.0 ? Decimal{std::string(ud + 1, '0'), 0} : round_significant(av, d + 1);
    exponent = r.exp10;
    mantissa = r.digits.substr(0, 1) + "." + r.digits.substr(1);
  } else {
    // Engineering: exponent a multiple of three, 1 <= mantissa < 1000.
    Decimal r{std::string(ud + 1, '0'), 0};
    if (av != 0.0) {
      const int e0 = decimal_exponent(av);
      const int shift = ((e0 % 3) + 3) % 3;
      r = round_significant(av, d + 1 + shift);
      if (r.exp10 > e0) {  // rounded up to 10^(e0+1): all zeros after the 1
        const int shift1 = ((r.exp10 % 3) + 3) % 3;
        r.digits = "1" + std::string(ud + static_cast<std::size_t>(shift1), '0');
      }
    }
    const int lead = ((r.exp10 % 3) + 3) % 3 + 1;
    exponent = r.exp10 - (lead - 1);
    mantissa = r.digits.substr(0, static_cast<std::size_t>(lead)) + "." +
               r.digits.substr(static_cast<std::size_t>(lead));
  }
  std::string exp_part;
  const std::string sign = sign_text(std::signbit(x), plus);
  if (!exponent_text(exponent, w, e, letter, exp_part)) {
    return stars(w > 0 ? w : static_cast<int>(sign.size()) + d + 1);  // gfortran's count for w = 0
  }
  std::string s = sign + mantissa + exp_part;
  if (w > 0 && s.size() > static_cast<std::size_t>(w) && mantissa.size() > 1 &&
      mantissa.compare(0, 2, "0.") == 0 && form == ExpForm::E) {
    s = sign + mantissa.substr(1) + exp_part;  // the optional leading zero
  }
  return justify(std::move(s), w);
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
std::string format_general(double x, int w, int d, int e, int k, bool plus, bool compact) {
  if (!std::isfinite(x)) return inf_nan(x, w, plus);
  const double m = std::fabs(x);
  const double exp_d = power_of_ten(d);
  const double r_sc = 1.0 - 0.5 / exp_d;
  if ((m > 0.0 && (m < 0.1 * r_sc || 0.5 >= exp_d - m)) || d == 0) {
    const int de = compact && k > 0 ? d - 1 : d;
    return format_exponential(x, w, de, e, k, 'E', ExpForm::E, plus);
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
  std::string s = format_fixed(x, wf, d - n, 0, plus, /*keep_zero=*/true);
  if (!s.empty() && s[0] == '*') return stars(w);
  s.append(static_cast<std::size_t>(pad), ' ');
  return s;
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
  // Writes s at the current position, blank-filling any gap before it and
  // overwriting what lies under it.
  void put(std::string_view s) {
    if (pos_ > rec_.size()) rec_.append(pos_ - rec_.size(), ' ');
    const std::size_t overlap = std::min(s.size(), rec_.size() - pos_);
    rec_.replace(pos_, overlap, s);
    pos_ += s.size();
  }
  void skip(int n) { pos_ += static_cast<std::size_t>(n); }
  void back(int n) { pos_ -= std::min(pos_, static_cast<std::size_t>(n)); }
  void tab(int n) { pos_ = static_cast<std::size_t>(n - 1); }
  void end_record() {
    out_ += rec_;
    out_ += '\n';
    rec_.clear();
    pos_ = 0;
  }
  std::string finish() && {
    out_ += rec_;
    return std::move(out_);
  }

 private:
  std::string out_;
  std::string rec_;
  std::size_t pos_ = 0;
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

  [[noreturn]] void mismatch(const Node& n, std::size_t index, const FmtArg& a,
                             const char* wanted) const {
    throw Stop("Format " + source + ": item " + std::to_string(index + 1) + " is " + kind_name(a) +
               ", but " + n.text + " needs " + wanted);
  }

  std::string field(const Node& n, std::size_t index, const FmtArg& a, int k, bool plus) const {
    try {
      return edit(n, index, a, k, plus);
    } catch (const ScaleOutOfRange&) {
      throw Stop("Format " + source + ": scale factor " + std::to_string(k) +
                 "P is out of range for " + n.text + " (E editing needs -d < k < d+2)");
    }
  }

  std::string edit(const Node& n, std::size_t index, const FmtArg& a, int k, bool plus) const {
    const int* iv = std::get_if<int>(&a);
    const double* dv = std::get_if<double>(&a);
    const std::string_view* tv = std::get_if<std::string_view>(&a);
    switch (n.op) {
      case Op::Integer:
        if (!iv) mismatch(n, index, a, "an integer");
        return format_integer(*iv, n.w, n.m, plus);
      case Op::Text:
        if (!tv) mismatch(n, index, a, "text");
        return format_text(*tv, n.w);
      case Op::General:
        if (iv) return format_integer(*iv, n.w, kNone, plus);
        if (tv) return format_text(*tv, n.w == 0 ? kNone : n.w);
        if (n.d == kNone) return format_general(*dv, 0, kListRealDigits, n.e, k, plus, true);
        return format_general(*dv, n.w, n.d, n.e, k, plus, false);
      default: break;
    }
    if (!dv) mismatch(n, index, a, "a real");
    switch (n.op) {
      case Op::Fixed: return format_fixed(*dv, n.w, n.d, k, plus);
      case Op::Exponential:
        return format_exponential(*dv, n.w, n.d, n.e, k, n.letter, ExpForm::E, plus);
      case Op::Scientific: return format_exponential(*dv, n.w, n.d, n.e, k, 'E', ExpForm::ES, plus);
      default: return format_exponential(*dv, n.w, n.d, n.e, k, 'E', ExpForm::EN, plus);
    }
  }

  std::string run(std::span<const FmtArg> items) const {
    struct Frame {
      std::size_t begin;
      int left;
    };
    std::vector<Frame> frames;
    Records out;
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
        case Op::GroupBegin: frames.push_back({pc, n.repeat}); break;
        case Op::GroupEnd:
          if (--frames.back().left > 0) {
            pc = frames.back().begin;
          } else {
            frames.pop_back();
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
          if (item == items.size()) return std::move(out).finish();
          break;
        case Op::Scale: k = n.k; break;
        case Op::Sign: plus = n.plus; break;
        default:  // data descriptors
          for (int r = 0; r < n.repeat; ++r) {
            if (item == items.size()) return std::move(out).finish();
            out.put(field(n, item, items[item], k, plus));
            ++item;
          }
          break;
      }
      ++pc;
    }
    return std::move(out).finish();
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
}

FortranFormat::~FortranFormat() = default;
FortranFormat::FortranFormat(FortranFormat&&) noexcept = default;
FortranFormat& FortranFormat::operator=(FortranFormat&&) noexcept = default;

std::string FortranFormat::operator()(std::span<const FmtArg> items) const {
  return impl_->run(items);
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
      rec += format_integer(*iv, kListIntWidth, kNone, false);
    } else if (const double* dv = std::get_if<double>(&a)) {
      rec +=
          format_general(*dv, kListRealWidth, kListRealDigits, kListRealExpDigits, 1, false, true);
    } else {
      rec += std::get<std::string_view>(a);
    }
    previous_text = text;
  }
  return rec;
}

}  // namespace qwm
