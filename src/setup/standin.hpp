#pragma once
// Stand-ins for the entries of the service tables: a call is logged with its
// scalar arguments in Model::seam_log; a reporting stand-in also notes the
// routine, once, in Model::not_built and on the console and main printout.
#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>

#include "setup/model.hpp"

namespace qwm::standin_detail {

// Scalar arguments of a call as they appear in the log; arrays are left out.
template <class T> void append_value(std::string& out, const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
    out += ' ';
    out += v;
  } else if constexpr (std::is_arithmetic_v<U>) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out += ' ';
    out.append(buf, r.ptr);
  }
}

inline void reached(Model& m, const char* name, bool report, std::string call) {
  m.seam_log.push_back(std::move(call));
  if (!report) return;
  for (const auto& n : m.not_built)
    if (n == name) return;
  m.not_built.emplace_back(name);
  const std::string note = std::string(" NOTE: ") + name + " IS NOT BUILT YET; SKIPPED";
  m.con().line(note);
  if (m.fid.IUNIT_PRINT != 0 && m.io.units.is_open(m.fid.IUNIT_PRINT))
    m.unit(m.fid.IUNIT_PRINT).write(note);
}

// A stand-in for an entry of any signature.
inline auto standin(const char* name, bool report, bool silent = false) {
  return [name, report, silent](Model& m, auto&&... args) {
    if (silent) return;
    std::string call = name;
    (append_value(call, args), ...);
    reached(m, name, report, std::move(call));
  };
}

}  // namespace qwm::standin_detail
