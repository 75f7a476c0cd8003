// Shared pieces of the general-deck readers: units, stops and echo lines.
#include <cctype>
#include <climits>
#include <string>

#include "core/listread.hpp"
#include "core/stop.hpp"
#include "input/general_deck.hpp"
#include "setup/model.hpp"

namespace qwm::general_deck {

namespace {

// The format of a label line: "(nX,A," and the value's descriptor.
std::string label_format(int indent, std::string_view descriptor) {
  std::string f = "(";
  // Indent 5 with descriptor "I8" gives "(5X,A,I8)"; an indent of 0 or less drops the X item and
  // gives "(A,I8)".
  if (indent > 0) {
    f += std::to_string(indent);
    f += "X,";
  }
  f += "A,";
  f += descriptor;
  f += ')';
  return f;
}

[[noreturn]] void not_an_integer(const LineSource& src, std::string_view field,
                                 std::string_view item, std::string_view why) {
  std::string what = "\"";
  what += field;
  what += "\" ";
  what += why;
  read_error(src, item, what);
}

}  // namespace

Unit& deck(Model& m) { return m.unit(m.fid.IUNIT_GEN); }

Unit& printout(Model& m) { return m.unit(m.fid.IUNIT_PRINT); }

// The text goes to the printout before the throw, since nothing after the throw runs. Control
// characters are escaped for the printout only; the Stop carries the text as given.
void refuse(Model& m, const std::string& text) {
  printout(m).write(escape_controls(text));
  throw Stop(text);
}

void in_printout(Model& m, const std::function<void()>& check) {
  try {
    check();
  } catch (const Stop& s) {
    // A Stop without a message adds no line. The bare throw passes on the same exception object,
    // and exceptions other than Stop go through unprinted.
    if (!s.message().empty()) printout(m).write(s.message());
    throw;
  }
}

// Takes the line the list read stands on now, so call it right after the item is read: a later
// item may come from another line. The place keeps a pointer to src, which must outlive it.
DeckPlace place_of(const LineSource& src, const ListRead& r, std::string_view item) {
  return {&src, r.line(), item};
}

DeckPlace place_of(const LineSource& src, std::string_view item) {
  return {&src, src.line_number(), item};
}

// Both bounds are inclusive. The long long index lets a caller pass a count plus one without int
// overflow, as is done for TDTCH.
void check_index(Model& m, const char* array, long long index, long long lower, long long upper,
                 const DeckPlace& from, const char* maximum) {
  if (index >= lower && index <= upper) return;
  std::string msg = " ERROR! Index " + std::to_string(index) + " of array " + array;
  if (index < lower) {
    msg += " below lower bound of " + std::to_string(lower);
  } else {
    msg += " above upper bound of " + std::to_string(upper);
  }
  if (from.src) {
    msg += "\n The value comes from " + source_place(*from.src, from.line) + ", item " +
           std::string(from.item);
  }
  if (maximum != nullptr && index > upper)
    msg += "\n " + std::string(array) + " needs " + std::to_string(index) +
           " entries, above its maximum " + maximum + " = " + std::to_string(upper) +
           " of the array-size file";
  refuse(m, msg);
}

void refuse_value(Model& m, const std::string& what, const DeckPlace& from) {
  std::string msg = " ERROR! " + what;
  if (from.src)
    msg += "\n The value comes from " + source_place(*from.src, from.line) + ", item " +
           std::string(from.item);
  refuse(m, msg);
}

// Blanks and tabs are dropped even between digits, so "1 2" reads as 12, and a blank field reads
// as 0.
int read_integer_field(const LineSource& src, std::string_view field, std::string_view item) {
  std::string digits;
  for (char c : field)
    if (c != ' ' && c != '\t') digits += c;
  if (digits.empty()) return 0;
  std::size_t k = 0;
  const bool negative = digits[0] == '-';
  if (digits[0] == '+' || digits[0] == '-') k = 1;
  if (k == digits.size()) not_an_integer(src, field, item, "is not an integer");
  long long v = 0;
  for (; k < digits.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(digits[k])))
      not_an_integer(src, field, item, "is not an integer");
    v = v * 10 + (digits[k] - '0');
    // Checked at each digit so that v cannot overflow. The limit is one above INT_MAX because the
    // sign is applied later: "-2147483648" must pass here, while the same digits without the minus
    // are refused below.
    if (v > static_cast<long long>(INT_MAX) + 1)
      not_an_integer(src, field, item, "is out of the integer range");
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) not_an_integer(src, field, item, "is out of the integer range");
  return static_cast<int>(v);
}

void Echo::integer(int indent, std::string_view label, int v, int w) {
  std::string descriptor = "I";
  descriptor += std::to_string(w);
  u_.fmt(label_format(indent, descriptor), {label, v});
}

// The 1P scale puts one digit before the point: 0.5 prints as 5.000000D-01, whereas real_short
// gives 0.500D+00.
void Echo::real(int indent, std::string_view label, double v) {
  u_.fmt(label_format(indent, "1P,D15.6"), {label, v});
}

void Echo::real_short(std::string_view label, double v) { u_.fmt("(1X,A,D10.3)", {label, v}); }

}  // namespace qwm::general_deck
