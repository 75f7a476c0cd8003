#pragma once
// A stop passed on by a caller that knows more than the routine that threw
// it (the process, the solver code, the step): the same stop with one more
// line, its status and where it was already written kept.
#include <string>

#include "core/stop.hpp"

namespace qwm {

inline Stop with_line(const Stop& s, const std::string& line) {
  const std::string text = s.message() + "\n" + line;
  Stop t = s.for_console() ? Stop(text, s.code()) : Stop::written(text, s.code());
  if (!s.for_error_file()) t.in_error_file();
  return t;
}

}  // namespace qwm
