#pragma once
// The one way a run ends early.  A fatal condition throws Stop; main writes
// the message to the console (unless the routine already wrote it where it
// belongs), to standard error and to the error file, flushes and closes
// every unit and exits with the code.  Routines never call exit() themselves.
#include <stdexcept>
#include <string>
#include <utility>

namespace qwm {

inline constexpr int kExitStop = 1;       // every stop but a failed read or open
inline constexpr int kExitReadError = 2;  // a failed read or open of a file
// 3 is not used (kept free so that the other statuses keep their numbers);
// an unconverged end is kExitNotConverged, 4 (core/nonconvergence.hpp).

// text with every control byte but the line end and the tab written as
// \0 (NUL) or \xNN, so that a message holding a byte from a file shows it
// and is not cut there.
inline std::string escape_controls(std::string text) {
  const auto is_control = [](unsigned char c) {
    return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7f;
  };
  bool any = false;
  for (const char c : text) any = any || is_control(static_cast<unsigned char>(c));
  if (!any) return text;
  std::string out;
  out.reserve(text.size() + 8);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (!is_control(b)) {
      out += c;
    } else if (b == 0) {
      out += "\\0";
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xf];
    }
  }
  return out;
}

class Stop : public std::runtime_error {
 public:
  // message: console text still to be written (lines separated by '\n', no
  // final newline); its control bytes are shown escaped.
  explicit Stop(std::string message = {}, int code = kExitStop)
      : std::runtime_error(escape_controls(std::move(message))), code_(code) {}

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
