// The free-form record writer (free_form.hpp).
#include <algorithm>
#include <string>
#include <type_traits>

#include "core/free_form.hpp"

namespace qwm {

std::string free_form(std::span<const FmtArg> items) {
  constexpr std::size_t kWidth = 80;
  static const FortranFormat integer("(I12)");
  static const FortranFormat real("(1PG24.15E3)");
  std::string out;
  std::size_t col = 0;
  bool after_number = false;
  for (const FmtArg& item : items) {
    if (const auto* text = std::get_if<std::string_view>(&item)) {
      if (col == 0 || after_number) {
        out += ' ';
        ++col;
      }
      out += *text;
      col += text->size();
      after_number = false;
      continue;
    }
    const std::string field = std::holds_alternative<int>(item) ? integer({item}) : real({item});
    // The min keeps the unsigned subtraction from wrapping when a long text has pushed col past
    // 80; the room left is then 0 and the number begins a new line. At col 72, 8 columns are left,
    // so a 12-column integer moves down.
    if (kWidth - std::min(col, kWidth) < field.size()) {
      out += '\n';
      col = 0;
    }
    out += field;
    col += field.size();
    after_number = true;
  }
  return out;
}

}  // namespace qwm
