#pragma once
// Formatted output under Fortran edit descriptors, and list-directed output.
//
//   FortranFormat f("(1X,A,1P,E15.6)");
//   std::string rec = f({"TMAX ....", 1.0e99});
//
// The result holds every record the items produce, records separated by
// '\n', without a final newline.  Items are 32-bit integers, doubles and
// texts.  When the items outlast the format, the format reverts to its last
// top-level group (or the whole format) and starts a new record, as Fortran
// does; when the format outlasts the items, output stops at the first data
// descriptor that has no item (or at a colon).
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qwm {

using FmtArg = std::variant<int, double, std::string_view>;

class FortranFormat {
 public:
  explicit FortranFormat(std::string_view fmt);  // parses once; throws Stop on a bad format
  ~FortranFormat();
  FortranFormat(FortranFormat&&) noexcept;
  FortranFormat& operator=(FortranFormat&&) noexcept;

  std::string operator()(std::span<const FmtArg> items) const;
  std::string operator()(std::initializer_list<FmtArg> items) const {
    return (*this)(std::span<const FmtArg>(items.begin(), items.size()));
  }
  // The same records appended to out (which, after a Stop, may hold part
  // of them).  No text item may view out itself: appending can move it.
  void append(std::string& out, std::span<const FmtArg> items) const;
  void append(std::string& out, std::initializer_list<FmtArg> items) const {
    append(out, std::span<const FmtArg>(items.begin(), items.size()));
  }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One-shot form: parses fmt and formats items.
std::string fortran_format(std::string_view fmt, std::span<const FmtArg> items);
inline std::string fortran_format(std::string_view fmt, std::initializer_list<FmtArg> items) {
  return fortran_format(fmt, std::span<const FmtArg>(items.begin(), items.size()));
}

// List-directed output (WRITE(*,*) / PRINT *) in gfortran's layout: the
// record begins with a blank and each item takes gfortran's field (integers
// 11 columns, reals 1PG25.17E3, texts as they are, one blank between items
// but not between two texts).  One record, never wrapped; no items give an
// empty record.
std::string list_format(std::span<const FmtArg> items);
inline std::string list_format(std::initializer_list<FmtArg> items) {
  return list_format(std::span<const FmtArg>(items.begin(), items.size()));
}

}  // namespace qwm
