#pragma once
// Free-form record of the finite-strain geomechanics messages and plot
// files: integers as I12, reals as 1PG24.15E3, texts as they are, with one
// blank before a text that begins a line or follows a number and nothing
// between two texts; a number that no longer fits in 80 columns begins the
// next line.  Lines separated by '\n', no final newline.  (list_format in
// format.hpp is the list-directed layout of the other processes.)
#include <initializer_list>
#include <span>
#include <string>

#include "core/format.hpp"

namespace qwm {

std::string free_form(std::span<const FmtArg> items);
inline std::string free_form(std::initializer_list<FmtArg> items) {
  return free_form(std::span<const FmtArg>(items.begin(), items.size()));
}

}  // namespace qwm
