#pragma once
// The one way a run ends early.  A fatal condition throws Stop; main writes the
// message (if any) to the console, flushes and closes every unit and exits with
// the code.  Routines never call exit() themselves.
#include <stdexcept>
#include <string>

namespace qwm {

inline constexpr int kExitStop = 1;       // every stop but a failed read or open
inline constexpr int kExitReadError = 2;  // a failed read or open of a file
inline constexpr int kExitIncomplete = 3; // a normal end after skipping routines not built yet

class Stop : public std::runtime_error {
 public:
  // message: console text still to be written (lines separated by '\n', no
  // final newline); empty when the routine already wrote its own lines.
  explicit Stop(std::string message = {}, int code = kExitStop)
      : std::runtime_error(message), code_(code) {}
  int code() const noexcept { return code_; }
  std::string message() const { return what(); }

 private:
  int code_;
};

}  // namespace qwm
