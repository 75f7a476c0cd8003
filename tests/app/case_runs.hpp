#pragma once
// Helpers of the end-to-end tests that run qwm on a copy of a case.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "test_support.hpp"

namespace qwm::testing {

// Replaces record `line` (1-based) of a text file.
inline void set_record(const std::filesystem::path& file, int line, const std::string& text) {
  std::istringstream in(read_file(file));
  std::string out, l;
  for (int n = 1; std::getline(in, l); ++n) out += (n == line ? text : l) + "\n";
  write_file(file, out);
}

// Runs qwm on dir, standard output and error into dir/console.out; the exit
// status, -1 when it did not exit.
inline int run_qwm(const std::filesystem::path& dir) {
  const std::string cmd = std::string("\"") + QWM_BINARY + "\" \"" + dir.string() + "\" > \"" +
                          (dir / "console.out").string() + "\" 2>&1 < /dev/null";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Step number of a time-step result file (kind letter '_'), else -1.
inline int step_of(const std::filesystem::path& f) {
  const std::string n = f.filename().string();
  if (n.size() != 26 || n[8] != '_') return -1;
  return std::stoi(n.substr(0, 8));
}

// The rate column of the printout's water-budget discrepancy rows of the
// steps after k, each after its step ("ITIM=" of the table head).
inline std::string rate_discrepancies(const std::string& printout, int k) {
  std::istringstream in(printout);
  std::string out, line;
  int step = -1;
  while (std::getline(in, line)) {
    if (const auto at = line.find(") ITIM="); at != std::string::npos) {
      step = std::stoi(line.substr(at + 7));
    } else if (step > k && line.find("BALANCE DISCREPANCY (PER CENT)") != std::string::npos) {
      std::istringstream row(line.substr(line.find(". . ") + 4));
      std::string rate;
      row >> rate;
      out += std::to_string(step) + " " + rate + "\n";
    }
  }
  return out;
}

// The working directory of case `name` as tests/app/test_cases.cpp builds
// it: the folder of its "input_from", then its own "input" over it.
inline void prepare_case(const std::string& name, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  const fs::path src = QWM_SOURCE_DIR;
  const fs::path c = src / "tests/cases" / name;
  if (fs::exists(c / "input_from")) {
    std::string rel = read_file(c / "input_from");
    rel.erase(rel.find_last_not_of(" \n\r") + 1);
    fs::copy(src / rel, to, fs::copy_options::recursive);
  }
  fs::copy(c / "input", to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace qwm::testing
