#pragma once
// The stand-in of a service-table entry in tests: a call is logged with its
// scalar arguments in Model::seam_log (a silent stand-in does nothing).
#include <charconv>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "setup/model.hpp"

namespace qwm {

namespace standin_detail {

// Scalar arguments of a call as they appear in the log; arrays are left out,
// a call struct that names its logged_fields gives those.
template <class T>
void append_value(std::string& out, const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
    out += ' ';
    out += v;
  } else if constexpr (std::is_arithmetic_v<U>) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out += ' ';
    out.append(buf, r.ptr);
  } else if constexpr (std::is_pointer_v<U>) {
    if (v != nullptr) append_value(out, *v);
  } else if constexpr (requires { logged_fields(v); }) {
    std::apply([&out](const auto&... f) { (append_value(out, f), ...); }, logged_fields(v));
  }
}

}  // namespace standin_detail

// A stand-in for an entry of any signature; a table entry holds one exactly
// when is_standin says so.
struct Standin {
  const char* name;
  bool silent = false;
  template <class... A>
  void operator()(Model& m, A&&... args) const {
    if (silent) return;
    std::string call = name;
    (standin_detail::append_value(call, args), ...);
    m.seam_log.push_back(std::move(call));
  }
};

template <class Entry>
bool is_standin(const Entry& e) {
  return e.template target<Standin>() != nullptr;
}

}  // namespace qwm
