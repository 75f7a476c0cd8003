#pragma once
// The one way a run ends early.  A fatal condition throws Stop; main writes
// the message to the console (unless the routine already wrote it where it
// belongs), to standard error and to the error file, flushes and closes
// every unit and exits with the code.  Routines never call exit() themselves.
#include <stdexcept>
#include <string>

namespace qwm {

inline constexpr int kExitStop = 1;       // every stop but a failed read or open
inline constexpr int kExitReadError = 2;  // a failed read or open of a file
// 3 is not used (kept free so that the other statuses keep their numbers);
// an unconverged end is kExitNotConverged, 4 (core/nonconvergence.hpp).

class Stop : public std::runtime_error {
 public:
  // message: console text still to be written (lines separated by '\n', no
  // final newline).
  explicit Stop(std::string message = {}, int code = kExitStop)
      : std::runtime_error(message), code_(code) {}

  // A stop whose routine has already written its lines where they belong
  // (the main printout, or the console itself): text, the reason in short,
  // goes only to standard error and the error file.
  static Stop written(std::string text, int code = kExitStop) {
    Stop s(std::move(text), code);
    s.on_console_ = false;
    return s;
  }
  // The routine has written the message into the error file as well.
  Stop& in_error_file() {
    in_error_file_ = true;
    return *this;
  }

  int code() const noexcept { return code_; }
  std::string message() const { return what(); }
  // Whether the message is still to be written to the console.
  bool for_console() const noexcept { return on_console_; }
  // Whether the message is still to be written to the error file.
  bool for_error_file() const noexcept { return !in_error_file_; }

 private:
  int code_;
  bool on_console_ = true;
  bool in_error_file_ = false;
};

}  // namespace qwm
