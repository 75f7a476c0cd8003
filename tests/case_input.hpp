#pragma once
// The input of an end-to-end case laid out in a working directory as the
// case runner does it: the folder named in its "input_from" (relative to the
// source tree) first, then its own "input" over it.
#include <filesystem>
#include <string>

#include "test_support.hpp"

namespace qwm::testing {

inline void copy_case_input(const std::string& name, const std::filesystem::path& dest) {
  namespace fs = std::filesystem;
  const fs::path root = QWM_SOURCE_DIR;
  const fs::path c = root / "tests/cases" / name;
  if (fs::exists(c / "input_from")) {
    std::string from = read_file(c / "input_from");
    from.erase(from.find_last_not_of(" \n\r") + 1);
    fs::copy(root / from, dest, fs::copy_options::recursive);
  }
  if (fs::exists(c / "input"))
    fs::copy(c / "input", dest, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace qwm::testing
