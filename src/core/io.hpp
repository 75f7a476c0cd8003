#pragma once
// The console and the unit table.
//
// Every deck, printout and record file of a run is reached through a unit
// number, as the rest of the system expects.  Two names for one number (the
// flow, heat and chemistry decks that live in the general deck) are the same
// unit: one stream, one read position.  Units are opened in open-or-create
// mode: an existing file is used from its start, a missing one is created
// empty.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iosfwd>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/format.hpp"
#include "core/listread.hpp"

namespace qwm {

class Console {
 public:
  Console(std::ostream& out, std::istream& in) : out_(&out), in_(&in) {}

  // Writes text (records separated by '\n') and ends the last record.
  void line(std::string_view text);
  // One list-directed record, as WRITE(*,*) writes it.
  void list(std::initializer_list<FmtArg> items);
  // Formatted records under a Fortran format.
  void fmt(std::string_view format, std::initializer_list<FmtArg> items);
  // Waits for ENTER: reads one line; at end of input it simply goes on.
  void wait_enter();
  void flush();
  std::ostream& out() { return *out_; }

 private:
  std::ostream* out_;
  std::istream* in_;
};

// A formatted sequential unit.  It reads whole lines (LineSource) and writes
// whole records.
class Unit final : public LineSource {
 public:
  Unit(int number, std::filesystem::path path);
  ~Unit() override;

  bool next_line(std::string& line) override;
  int unit_number() const override { return number_; }
  std::string file_name() const override { return path_.string(); }
  long long line_number() const override { return static_cast<long long>(next_); }
  const std::filesystem::path& path() const { return path_; }

  // Steps back one line, as BACKSPACE does.
  void backspace();
  void rewind();

  // Writes text (records separated by '\n') and ends the last record.  The
  // first write after opening or rewinding replaces the file's contents.
  void write(std::string_view text);
  void fmt(std::string_view format, std::initializer_list<FmtArg> items);
  void fmt(std::string_view format, std::span<const FmtArg> items);
  void list(std::initializer_list<FmtArg> items);

  void flush();
  void close();

 private:
  void load();

  int number_;
  std::filesystem::path path_;
  // Reading: the file's lines, loaded at the first read after opening.
  bool loaded_ = false;
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  // Writing, through a buffer larger than the stream's default so that a
  // long table costs few system calls.
  std::vector<char> out_buffer_;
  std::ofstream out_;
};

class UnitTable {
 public:
  // Open-or-create.  replace = true empties an existing file (printouts and
  // records).  A unit number already open is closed first.  A path that
  // cannot be opened as a file stops the run (exit code kExitReadError)
  // with a message naming the unit and the path.
  Unit& open(int number, const std::filesystem::path& path, bool replace = false);
  Unit& operator[](int number);
  bool is_open(int number) const;
  void close(int number);
  void flush_all();
  void close_all();
  // Paths of every open unit (files that must survive an emptying of the
  // output tree).
  std::vector<std::filesystem::path> open_paths() const;

 private:
  std::map<int, std::unique_ptr<Unit>> units_;
};

struct Io {
  Io(std::ostream& out, std::istream& in) : console(out, in) {}
  Console console;
  UnitTable units;
};

// Little-endian stream files of 32-bit integers and 64-bit reals (the binary
// result files).
class BinaryWriter {
 public:
  explicit BinaryWriter(const std::filesystem::path& path);  // replaces the file
  void i32(std::int32_t v);
  void f64(double v);
  void i32s(std::span<const std::int32_t> v);
  void f64s(std::span<const double> v);
  void bytes(std::string_view s);  // raw characters (fixed-length texts)
  void close();
  bool good() const { return static_cast<bool>(out_); }

 private:
  std::ofstream out_;
};

class BinaryReader {
 public:
  explicit BinaryReader(const std::filesystem::path& path);
  bool is_open() const { return in_.is_open(); }
  std::int32_t i32();
  double f64();
  void i32s(std::span<std::int32_t> v);
  void f64s(std::span<double> v);
  std::string bytes(std::size_t n);

 private:
  void need(std::size_t n);
  std::filesystem::path path_;
  std::ifstream in_;
};

// Processor time used by this process, in seconds.
double cpu_seconds();

}  // namespace qwm
