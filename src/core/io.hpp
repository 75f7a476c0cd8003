#pragma once
// The console and the unit table.
//
// Every deck, printout and record file of a run is reached through a unit
// number, as the rest of the system expects.  Two names for one number (the
// flow, heat and chemistry decks that live in the general deck) are the same
// unit: one stream, one read position.  Input decks are only ever read;
// output files are created fresh, never through a symbolic link, and every
// write, flush and close is checked.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/format.hpp"
#include "core/listread.hpp"
#include "core/output_log.hpp"
#include "core/platform.hpp"

namespace qwm {

class Console {
 public:
  Console(std::ostream& out, std::istream& in) : out_(&out), in_(&in) {}

  // Standard error, and whether standard input is a terminal (a wait for
  // ENTER makes sense only there).  Without them warnings reach the console
  // only and no wait is taken as interactive.
  void attach(std::ostream* err, bool terminal) {
    err_ = err;
    terminal_ = terminal;
  }
  bool terminal() const { return terminal_; }
  // A warning for the user: on the console and on standard error.
  void warn(std::string_view text);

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
  // Writes go to out, and the standard-error copies of warnings to err,
  // until swapped back; returns the streams they went to before.
  std::pair<std::ostream*, std::ostream*> swap_streams(std::ostream* out, std::ostream* err) {
    std::pair<std::ostream*, std::ostream*> was{out_, err_};
    out_ = out;
    err_ = err;
    return was;
  }
  // Standard error as attached (nullptr when none).
  std::ostream* err() const { return err_; }

 private:
  std::ostream* out_;
  std::istream* in_;
  std::ostream* err_ = nullptr;
  bool terminal_ = false;
};

// An output file written through one descriptor.  It is opened without
// following a symbolic link and refused when its name is held by anything
// but a plain file (a link, a folder, a FIFO, a device); a fresh file
// replaces any plain file of that name (a new file, so that a hard link to a
// file elsewhere is not written through either).  Every write, flush and
// close is checked: a failure stops the run (kExitStop) naming the file and
// the system's reason.
class OutFile {
 public:
  enum class Mode { fresh, append };
  OutFile() = default;
  ~OutFile();  // closes without a check (the checked close is close())
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // label names the kind of file in messages ("RESULT FILE", ...).  Append
  // needs an existing plain file.
  void open(const std::filesystem::path& path, Mode mode, std::string_view label = "FILE");
  bool is_open() const { return fd_ >= 0; }
  void put(std::string_view s);
  void flush();
  void close();
  const std::filesystem::path& path() const { return path_; }

  // The refusal of a name held by a link or by anything but a plain file,
  // or an empty text when the name is free or a plain file.
  static std::string refusal(const std::filesystem::path& path);

 private:
  [[noreturn]] void fail(std::string_view what, int err) const;
  void drain();

  int fd_ = -1;
  std::filesystem::path path_;
  std::string label_;
  // The write buffer, made at the first open and never cleared: only the
  // bytes put into it are read.
  std::unique_ptr<char[]> buf_;
  std::size_t capacity_ = 0, used_ = 0;
};

// A formatted sequential unit.  It reads whole lines (LineSource) and writes
// whole records.  Lines are read from the file as they are asked for, so a
// run holds only the lines it has reached (a deck followed by a gigabyte of
// anything costs nothing while its records end before it); a line longer
// than kMaxLineBytes stops the run (kExitReadError) naming the file and the
// line.
class Unit final : public LineSource {
 public:
  static constexpr std::size_t kMaxLineBytes = std::size_t{1} << 24;  // 16 MiB

  Unit(int number, std::filesystem::path path);
  ~Unit() override;

  bool next_line(std::string& line) override;
  int unit_number() const override { return number_; }
  std::string file_name() const override { return path_.string(); }
  long long line_number() const override { return static_cast<long long>(next_); }
  const std::filesystem::path& path() const { return path_; }

  // Where the warnings of statements that leave values unread go (none:
  // nowhere).
  void on_unread_values(std::function<void(std::string_view)> warn) { warn_ = std::move(warn); }
  void unread_values(std::string_view text) override {
    if (warn_) warn_(text);
  }

  // Steps back one line, as BACKSPACE does (over the last kKeptLines lines
  // read at most).
  void backspace();
  void rewind();

  // Writes text (records separated by '\n') and ends the last record.  The
  // first write after opening or rewinding replaces the file's contents.
  void write(std::string_view text);
  void fmt(std::string_view format, std::initializer_list<FmtArg> items);
  void fmt(std::string_view format, std::span<const FmtArg> items);
  void list(std::initializer_list<FmtArg> items);

  void flush();
  // Checked: a failed flush or close of a written file stops the run.
  void close();

  // How a missing file is met: read as empty (created at its first write),
  // or a stop naming where its name came from (an input deck).
  void must_exist(std::string source) { source_ = std::move(source); }
  // Opens the file for writing now (the printouts), replacing it.
  void open_output() { out_.open(path_, OutFile::Mode::fresh); }
  // Writes go into log (as this unit's records, to be written later) instead
  // of the file; nullptr: to the file again.
  void log_to(OutputLog* log) { log_ = log; }
  OutputLog* log() const { return log_; }

 private:
  void load();
  // The next line of the file into line; false at its end.
  bool read_line(std::string& line);

  static constexpr std::size_t kKeptLines = 64;

  int number_;
  std::filesystem::path path_;
  // Where the name of an input deck came from; empty for other units.
  std::string source_;
  // Reading: the file is opened at the first read after opening, rewinding
  // or writing; lines_ holds the last lines read (for backspace), the first
  // of them line first_ + 1 of the file; next_ lines have been handed out.
  bool loaded_ = false;
  std::ifstream in_;
  std::deque<std::string> lines_;
  std::size_t first_ = 0;
  std::size_t next_ = 0;
  // Writing: opened fresh at the first write after opening or rewinding.
  OutFile out_;
  OutputLog* log_ = nullptr;
  std::function<void(std::string_view)> warn_;
};

class UnitTable {
 public:
  // replace = true: an output file, created fresh now (an existing plain
  // file is replaced; a link or anything but a plain file is refused).
  // Otherwise the file is read from its start, a missing one reads as empty
  // and nothing is created before a write.  A unit number already open is
  // closed first.  A path that cannot be opened as a file stops the run
  // (exit code kExitReadError) with a message naming the unit and the path.
  Unit& open(int number, const std::filesystem::path& path, bool replace = false);
  // An input deck: opened for reading only.  A missing file stops the run
  // with "not found" naming source (where the name came from): at once, or,
  // with when_read, at its first read (a deck a run may never need).
  Unit& open_input(int number, const std::filesystem::path& path, const std::string& source,
                   bool when_read = false);
  Unit& operator[](int number);
  // A unit of that number and path whose writes go into log and never to
  // the file (a worker's stand-in for a unit of the run).
  Unit& open_log(int number, const std::filesystem::path& path, OutputLog& log);
  // The numbers of every open unit, ascending.
  std::vector<int> open_numbers() const;
  bool is_open(int number) const;
  void close(int number);
  void flush_all();
  // Closes every unit; a failed close stops the run (after the others are
  // closed).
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
  // The working directory's lock, held for the run's length (see RunLock).
  RunLock lock;
  // What a restart writes to its printouts until the set-up has accepted
  // it (the units write into it); none otherwise.  Declared before the
  // units, which point into it.
  std::unique_ptr<OutputLog> held_printouts;
  UnitTable units;
  // True while the run's writes are discarded (a probe whose work must
  // leave no trace): the run records are not written either.
  bool muted = false;
};

// Little-endian stream files of 32-bit integers and 64-bit reals (the binary
// result files).  The file is written under a temporary name in its folder
// (the name with kPartSuffix) and takes its own name only when close()
// has written all of it, so that a run killed while writing leaves no
// short file under a result file's name.
inline constexpr std::string_view kPartSuffix = ".part";

class BinaryWriter {
 public:
  // Refuses a name held by a link or by anything but a plain file.
  explicit BinaryWriter(const std::filesystem::path& path);
  void i32(std::int32_t v);
  void f64(double v);
  void i32s(std::span<const std::int32_t> v);
  void f64s(std::span<const double> v);
  void bytes(std::string_view s);  // raw characters (fixed-length texts)
  // Writes the rest, closes and renames (each step checked).
  void close();

 private:
  std::filesystem::path path_;
  OutFile out_;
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
