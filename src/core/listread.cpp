// Free-format (list-directed) input, following gfortran's list-directed READ
// where the language leaves room:
//  - a comma after a value, on its line or after line ends, is that value's
//    separator; so is a comma after a blank first line of the statement, and
//    so is a further comma alone on its line after such a comma; any other
//    comma gives a null value;
//  - a quoted text may run over line ends, which add nothing to it, and the
//    end of the file closes it; a separator must follow the closing quote;
//  - repeat counts run from 1 to 200000000;
//  - reals take D or Q exponents as well as E, an exponent without letter
//    (1.0+3), Inf, Infinity, NaN and NaN(...) in any case; overflow gives
//    an infinity and underflow zero, both keeping the sign;
//  - a value longer than its text item keeps its leftmost characters.
// Two habits of gfortran 12 are not copied: a semicolon is an ordinary
// character here (gfortran 12 takes it for a comma), and a slash always
// leaves the items not yet read unchanged (gfortran 12 still gives the item
// a value written right after a slash that starts a continuation line).
// The statement's first line is taken when the ListRead is made, so a
// statement without items still skips one line, as READ (u,*) does (but at
// the end of the file it does nothing, having no item to name in an error).
#include "core/listread.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <system_error>
#include <utility>

#include "core/stop.hpp"

namespace qwm {
namespace {

constexpr int kMaxRepeat = 200000000;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_quote(char c) { return c == '\'' || c == '"'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != b[i]) return false;
  return true;
}

// A value as it appears in a message: in double quotes, a long one shortened.
std::string shown(std::string_view v) {
  constexpr std::size_t kMax = 40;
  std::string s = "\"";
  if (v.size() > kMax) {
    s.append(v.substr(0, kMax));
    s += "...";
  } else {
    s.append(v);
  }
  s += '"';
  return s;
}

std::string what_of(std::string_view value, bool quoted, std::string_view kind) {
  return (quoted ? "quoted text " : "") + shown(value) + " is not " + std::string(kind);
}

// Optional sign and digits, within 32 bits.
enum class IntResult { kOk, kBad, kRange };
IntResult parse_int(std::string_view s, int& out) {
  std::size_t start = (!s.empty() && s[0] == '+') ? 1 : 0;
  std::size_t digits = start + ((start == 0 && !s.empty() && s[0] == '-') ? 1 : 0);
  if (digits == s.size()) return IntResult::kBad;
  for (std::size_t i = digits; i < s.size(); ++i)
    if (!is_digit(s[i])) return IntResult::kBad;
  int v = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data() + start, end, v);
  if (ec == std::errc::result_out_of_range) return IntResult::kRange;
  if (ec != std::errc() || ptr != end) return IntResult::kBad;
  out = v;
  return IntResult::kOk;
}

// A Fortran real constant: checks the form, rewrites it as [-]mantissa e exp
// in scratch and converts that with from_chars (correctly rounded).
bool parse_real(std::string_view s, std::string& scratch, double& out) {
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  const std::string_view rest = s.substr(i);
  const double sign = neg ? -1.0 : 1.0;
  if (equals_nocase(rest, "inf") || equals_nocase(rest, "infinity")) {
    out = sign * std::numeric_limits<double>::infinity();
    return true;
  }
  if (rest.size() >= 3 && equals_nocase(rest.substr(0, 3), "nan")) {
    // NaN or NaN(anything without a closing parenthesis); the payload is
    // not kept.
    if (rest.size() == 3 || (rest[3] == '(' && rest.find(')', 4) == rest.size() - 1)) {
      out = std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
      return true;
    }
    return false;
  }

  // Mantissa: digits with an optional decimal point, at least one digit.
  const std::size_t int_begin = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  const std::size_t int_end = i;
  std::size_t frac_begin = i, frac_end = i;
  if (i < s.size() && s[i] == '.') {
    frac_begin = ++i;
    while (i < s.size() && is_digit(s[i])) ++i;
    frac_end = i;
  }
  if (int_end == int_begin && frac_end == frac_begin) return false;

  // Exponent: a letter E, D or Q with an optional sign, or a sign alone.
  std::int64_t exp = 0;
  if (i < s.size()) {
    const char c = lower(s[i]);
    if (c == 'e' || c == 'd' || c == 'q') {
      ++i;
    } else if (c != '+' && c != '-') {
      return false;
    }
    bool exp_neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_neg = s[i++] == '-';
    if (i == s.size()) return false;
    constexpr std::int64_t kExpCap = 1'000'000'000;  // far beyond any double
    for (; i < s.size(); ++i) {
      if (!is_digit(s[i])) return false;
      if (exp < kExpCap) exp = exp * 10 + (s[i] - '0');
    }
    if (exp_neg) exp = -exp;
  }

  scratch.clear();
  if (neg) scratch += '-';
  scratch.append(s.substr(int_begin, int_end - int_begin));
  if (frac_end > frac_begin) {
    if (int_end == int_begin) scratch += '0';
    scratch += '.';
    scratch.append(s.substr(frac_begin, frac_end - frac_begin));
  }
  char buf[24];
  buf[0] = 'e';
  auto tc = std::to_chars(buf + 1, buf + sizeof buf, exp);
  scratch.append(buf, tc.ptr);

  double v = 0.0;
  const char* end = scratch.data() + scratch.size();
  auto [ptr, ec] = std::from_chars(scratch.data(), end, v);
  if (ec == std::errc::result_out_of_range) {
    // Overflow or underflow: tell them apart by the decimal exponent of the
    // leading nonzero digit.
    std::int64_t lead = exp;
    std::size_t k = int_begin;
    while (k < int_end && s[k] == '0') ++k;
    if (k < int_end) {
      lead += static_cast<std::int64_t>(int_end - k);
    } else {
      k = frac_begin;
      while (k < frac_end && s[k] == '0') ++k;
      lead -= static_cast<std::int64_t>(k - frac_begin);
    }
    v = lead > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    out = std::copysign(v, sign);
    return true;
  }
  if (ec != std::errc() || ptr != end) return false;
  out = v;
  return true;
}

}  // namespace

ListRead::ListRead(LineSource& src) : src_(src), unwinding_(std::uncaught_exceptions()) {
  next_line();
}

namespace {

// Whether a token reads as a number (a repeat count n* before it allowed);
// a word, even "NaN" or "Inf", is taken for a comment.
bool reads_as_number(std::string_view t, std::string& scratch) {
  if (const auto star = t.find('*'); star != std::string_view::npos) {
    for (std::size_t k = 0; k < star; ++k)
      if (!is_digit(t[k])) return false;
    t.remove_prefix(star + 1);
  }
  bool digit = false;
  for (const char c : t) digit = digit || is_digit(c);
  int i = 0;
  double d = 0.0;
  return digit && (parse_int(t, i) != IntResult::kBad || parse_real(t, scratch, d));
}

}  // namespace

std::string ListRead::unread_number() const {
  if (slashed_ || value_line_ == 0 || value_line_ != src_.line_number()) return {};
  std::size_t b = pos_;
  while (b < line_.size() && (is_blank(line_[b]) || line_[b] == ',')) ++b;
  std::size_t e = b;
  while (e < line_.size() && !ends_value(line_[e])) ++e;
  std::string scratch;
  if (e == b || !reads_as_number(std::string_view(line_).substr(b, e - b), scratch)) return {};
  return line_.substr(b);
}

ListRead::~ListRead() {
  if (std::uncaught_exceptions() > unwinding_) return;
  try {
    const std::string rest = unread_number();
    if (rest.empty()) return;
    src_.unread_values("WARNING! " + source_place(src_, value_line_) + ", item " + last_item_ +
                       ": the values " + shown(rest) +
                       " after it on the line are not read (the next record starts on the "
                       "next line)");
  } catch (...) {
    // A warning that cannot be written is no reason to end the run here.
  }
}

bool ListRead::next_line() {
  pos_ = 0;
  if (at_eof_ || !src_.next_line(line_)) {
    at_eof_ = true;
    line_.clear();
    return false;
  }
  return true;
}

bool ListRead::take(std::string_view item) {
  if (slashed_) return false;
  if (repeat_left_ == 0 && scan(item) != Scan::kValue) return false;
  --repeat_left_;
  last_item_.assign(item);
  return !repeat_null_;
}

// Moves to the next value and sets repeat_left_, repeat_null_, quoted_ and
// value_ for it.  kNull: a comma gave one null value (already counted out);
// kSlash: the statement has ended.
ListRead::Scan ListRead::scan(std::string_view item) {
  for (;;) {
    while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
    if (pos_ == line_.size()) {
      if (!next_line()) read_error(src_, item, "end of file");
      if (sep_ != Sep::kNull) sep_ = Sep::kAfterLine;
      continue;
    }
    const char c = line_[pos_];
    if (c == ',') {
      ++pos_;
      if (sep_ == Sep::kAfterValue) {
        sep_ = Sep::kNull;
        continue;
      }
      if (sep_ == Sep::kAfterLine) {
        sep_ = Sep::kTakenAfterLine;
        continue;
      }
      sep_ = Sep::kNull;
      return Scan::kNull;
    }
    if (c == '/') {
      ++pos_;
      slashed_ = true;
      return Scan::kSlash;
    }
    break;
  }

  sep_ = Sep::kAfterValue;
  value_line_ = src_.line_number();
  const std::size_t start = pos_;
  repeat_left_ = 1;
  repeat_null_ = false;
  quoted_ = false;

  // A repeat count: digits and '*'.
  std::size_t p = pos_;
  while (p < line_.size() && is_digit(line_[p])) ++p;
  if (p > pos_ && p < line_.size() && line_[p] == '*') {
    std::int64_t n = 0;
    for (std::size_t k = pos_; k < p && n <= kMaxRepeat; ++k) n = n * 10 + (line_[k] - '0');
    if (n < 1 || n > kMaxRepeat) {
      std::size_t e = p;
      while (e < line_.size() && !ends_value(line_[e])) ++e;
      read_error(src_, item,
                 shown(std::string_view(line_).substr(start, e - start)) +
                     " has a repeat count outside 1 to " + std::to_string(kMaxRepeat));
    }
    repeat_left_ = static_cast<int>(n);
    pos_ = p + 1;
    if (pos_ == line_.size() || ends_value(line_[pos_])) {
      repeat_null_ = true;
      return Scan::kValue;
    }
  }

  if (is_quote(line_[pos_])) {
    scan_quoted(item);
  } else {
    const std::size_t b = pos_;
    while (pos_ < line_.size() && !ends_value(line_[pos_])) ++pos_;
    value_.assign(line_, b, pos_ - b);
  }
  return Scan::kValue;
}

// A quoted text from the opening quote at pos_: a doubled quote stands for
// one, line ends are dropped, a separator must follow the closing quote, and
// the end of the file ends the text as a closing quote would.
void ListRead::scan_quoted(std::string_view item) {
  const char q = line_[pos_++];
  quoted_ = true;
  value_.clear();
  for (;;) {
    const std::size_t close = line_.find(q, pos_);
    if (close == std::string::npos) {
      value_.append(line_, pos_, std::string::npos);
      if (!next_line()) return;  // the end of the file closes the text
      continue;
    }
    value_.append(line_, pos_, close - pos_);
    pos_ = close + 1;
    if (pos_ < line_.size() && line_[pos_] == q) {
      value_ += q;
      ++pos_;
      continue;
    }
    break;
  }
  if (pos_ < line_.size() && !ends_value(line_[pos_]))
    read_error(src_, item,
               "quoted text " + shown(value_) + " is followed by " +
                   shown(std::string_view(line_).substr(pos_, 1)) + " without a separator");
}

ListRead& ListRead::operator()(int& v, std::string_view item) {
  if (!take(item)) return *this;
  switch (quoted_ ? IntResult::kBad : parse_int(value_, v)) {
    case IntResult::kOk: break;
    case IntResult::kBad: read_error(src_, item, what_of(value_, quoted_, "an integer"));
    case IntResult::kRange: read_error(src_, item, shown(value_) + " is out of the integer range");
  }
  return *this;
}

ListRead& ListRead::operator()(double& v, std::string_view item) {
  if (!take(item)) return *this;
  if (quoted_ || !parse_real(value_, scratch_, v))
    read_error(src_, item, what_of(value_, quoted_, "a real number"));
  // Nothing the run computes with may be NaN or infinite; refused here, the
  // deck's own text is still at hand for the message.
  if (finite_only_ && !std::isfinite(v))
    read_error(src_, item, shown(value_) + " is not a finite real number");
  return *this;
}

ListRead& ListRead::text(std::string& v, std::size_t len, std::string_view item) {
  if (!take(item)) return *this;
  // Texts are names (species, minerals, files): a NUL byte in one cuts it
  // wherever it is used as a C string.
  if (value_.find('\0') != std::string::npos)
    read_error(src_, item, shown(value_) + " holds a NUL byte");
  v.assign(value_, 0, len);
  return *this;
}

std::string read_fixed_text(LineSource& src, std::size_t len, std::string_view item) {
  std::string line;
  if (!src.next_line(line)) read_error(src, item, "end of file");
  line.resize(len, ' ');
  return line;
}

std::string source_place(const LineSource& src, long long line) {
  std::string s = "file \"" + src.file_name() + "\"";
  if (line > 0) s += ", line " + std::to_string(line);
  return s;
}

void read_error(const LineSource& src, std::string_view item, std::string_view what) {
  std::string msg = "Error reading unit " + std::to_string(src.unit_number()) + ", " +
                    source_place(src, src.line_number()) + ", item " + std::string(item) + ": " +
                    std::string(what);
  throw Stop(std::move(msg), kExitReadError);
}

}  // namespace qwm
