/*
 * Carries the program's console text, its numbered Fortran-style units and its little-endian
 * binary files. File output gathers in an OutFile buffer that is written out when full, on flush
 * or on close, so a write error can surface in a later call than the one that supplied the data. A
 * unit reads its file line by line, keeping a sliding window of recent lines for backspace, and a
 * table finds units by number. Binary results are built under a side name and renamed when closed.
 * File errors are thrown as Stop, except in the OutFile destructor.
 */
#include "core/io.hpp"
#include "core/output_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <istream>
#include <optional>
#include <ostream>

#include "core/stop.hpp"

namespace qwm {

// BinaryWriter and BinaryReader copy numbers as they lie in memory, without swapping bytes, so the
// file layout follows the host's order.
static_assert(std::endian::native == std::endian::little,
              "result files are written in little-endian order");

// ---------------------------------------------------------------- Console

void Console::line(std::string_view text) { *out_ << text << '\n'; }

void Console::list(std::initializer_list<FmtArg> items) { line(list_format(items)); }

void Console::fmt(std::string_view format, std::initializer_list<FmtArg> items) {
  line(fortran_format(format, items));
}

void Console::warn(std::string_view text) {
  const std::string shown = escape_controls(std::string(text));
  line(shown);
  if (err_) {
    *err_ << shown << '\n';
    err_->flush();
  }
}

// The flush makes a prompt still in the buffer visible before the wait. End of input counts as
// Enter, and clear() resets the stream state so that a later read is tried again.
void Console::wait_enter() {
  out_->flush();
  std::string dummy;
  if (in_ && !std::getline(*in_, dummy)) in_->clear();
}

void Console::flush() { out_->flush(); }

// ---------------------------------------------------------------- OutFile

namespace {

constexpr std::size_t kOutBuffer = std::size_t{1} << 16;

std::string quoted(const std::filesystem::path& p) {
  std::string q(1, '"');
  q.append(p.string());
  q.push_back('"');
  return q;
}

}  // namespace

// A destructor must not throw, so a failed write ends the loop and the rest of the buffer is
// dropped. Callers that need to learn of errors have to call close() themselves.
OutFile::~OutFile() {
  if (fd_ < 0) return;
  // Unchecked: a stop is already on its way, or close() was not reached.
  for (std::size_t done = 0; done < used_;) {
    const ssize_t n = ::write(fd_, buf_.get() + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd_);
}

// Returns why path must not be written, or an empty string when there is no objection. lstat
// examines the name itself, so a link is refused even when it leads to a plain file. A name that
// cannot be examined, such as a missing one, gets no objection here and is left to the caller's
// next system call.
std::string OutFile::refusal(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  if (S_ISLNK(st.st_mode))
    return quoted(path) + " is a symbolic link; output is never written through a link";
  if (!S_ISREG(st.st_mode)) {
    const char* kind = S_ISDIR(st.st_mode)    ? "a folder"
                       : S_ISFIFO(st.st_mode) ? "a FIFO"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "a device";
    return quoted(path) + " is " + kind + ", not a plain file; output goes to plain files only";
  }
  return {};
}

void OutFile::fail(std::string_view what, int err) const {
  std::string msg =
      " ERROR! CANNOT WRITE " + label_ + ": " + path_.string() + "\n " + std::string(what);
  if (err != 0) msg += ": " + std::string(std::strerror(err));
  throw Stop(msg);
}

// The previous file is closed before path_ and label_ change, so an error from that close names
// the old file. Both are set before the first fail(), which prints them.
void OutFile::open(const std::filesystem::path& path, Mode mode, std::string_view label) {
  if (fd_ >= 0) close();
  path_ = path;
  label_ = label;
  used_ = 0;
  const std::string refused = refusal(path);
  if (!refused.empty()) throw Stop(" ERROR! " + refused, kExitReadError);
  // A fresh file: a plain file of that name goes first, so that the new one
  // is nobody else's (O_EXCL).  O_NONBLOCK keeps the open from waiting on a
  // FIFO put in the name's place meanwhile; the type is checked again below.
  int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  if (mode == Mode::fresh) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      fail("the old file cannot be replaced", errno);
    flags |= O_CREAT | O_EXCL;
  } else {
    // Without O_CREAT a missing file is an error here rather than a new, empty file.
    flags |= O_APPEND;
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    const int err = errno;
    if (mode == Mode::append && err == ENOENT) fail("the file no longer exists", 0);
    fail("the file cannot be opened", err);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    fail("not a plain file", 0);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Set only after the type check, so a failed open leaves the object closed. The buffer outlives
  // the file and serves the next open.
  fd_ = fd;
  if (!buf_) {
    buf_ = std::make_unique_for_overwrite<char[]>(kOutBuffer);
    capacity_ = kOutBuffer;
  }
}

// A write may take fewer bytes than asked: with 65536 pending and 40000 taken, the next pass sends
// the remaining 25536 from offset 40000.
void OutFile::drain() {
  std::size_t done = 0;
  while (done < used_) {
    const ssize_t n = ::write(fd_, buf_.get() + done, used_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      // The bytes are given up before the throw, so neither close() nor the destructor tries them
      // again.
      used_ = 0;
      fail("a write failed", err);
    }
    done += static_cast<std::size_t>(n);
  }
  used_ = 0;
}

void OutFile::put(std::string_view s) {
  // Text longer than the free space is split: 70000 bytes put into an empty 65536-byte buffer fill
  // it, drain it, and leave 4464 pending. A buffer filled exactly stays unwritten until the next
  // put, flush or close.
  while (!s.empty()) {
    if (used_ == capacity_) drain();
    const std::size_t n = std::min(s.size(), capacity_ - used_);
    std::memcpy(buf_.get() + used_, s.data(), n);
    used_ += n;
    s.remove_prefix(n);
  }
}

void OutFile::flush() {
  if (fd_ >= 0) drain();
}

void OutFile::close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  // The descriptor is released whether or not the drain succeeds. fd_ is reset before any error
  // leaves, since a second close could hit a descriptor number that has been reused.
  try {
    drain();
  } catch (...) {
    fd_ = -1;
    ::close(fd);
    throw;
  }
  fd_ = -1;
  if (::close(fd) != 0) fail("closing the file failed", errno);
}

// ---------------------------------------------------------------- Unit

Unit::Unit(int number, std::filesystem::path path) : number_(number), path_(std::move(path)) {}

Unit::~Unit() = default;

void Unit::load() {
  lines_.clear();
  first_ = 0;
  next_ = 0;
  loaded_ = true;
  if (in_.is_open()) in_.close();
  in_.clear();
  in_.open(path_, std::ios::binary);
  if (!in_ && !source_.empty()) {
    std::error_code ec;
    throw Stop(" ERROR! Input file \"" + path_.string() + "\" (" + source_ + ") " +
                   (std::filesystem::exists(path_, ec) ? "cannot be read" : "not found"),
               kExitReadError);
  }
}

bool Unit::read_line(std::string& line) {
  line.clear();
  if (!in_.is_open()) return false;  // a missing file reads as empty
  std::streambuf* sb = in_.rdbuf();
  // Tells an empty line from the end of the file: "\n" yields one empty line, while a final
  // newline adds no further line.
  bool any = false;
  for (;;) {
    const int c = sb->sbumpc();
    if (c == std::char_traits<char>::eof()) break;
    any = true;
    if (c == '\n') break;
    // The \r of a \r\n ending, or of a last line, is no part of the line
    // (and does not count against the bound).
    if (c == '\r') {
      const int next = sb->sgetc();
      if (next == '\n' || next == std::char_traits<char>::eof()) {
        if (next == '\n') sb->sbumpc();
        break;
      }
    }
    if (line.size() == kMaxLineBytes) {
      // first_ + lines_.size() lines have been read before this one, so adding 1 gives its number
      // counted from 1. A line of exactly kMaxLineBytes still passes.
      throw Stop("Error reading unit " + std::to_string(number_) + ", " +
                     source_place(*this, static_cast<long long>(first_ + lines_.size()) + 1) +
                     ": the line is longer than " + std::to_string(kMaxLineBytes) +
                     " bytes, more than any record of a deck needs",
                 kExitReadError);
    }
    line.push_back(static_cast<char>(c));
  }
  if (!any) return false;
  return true;
}

bool Unit::next_line(std::string& line) {
  // Pending output must reach the file before it is read back through in_.
  out_.flush();
  if (!loaded_) load();
  // first_ is the index of the oldest kept line and next_ that of the line to return, both counted
  // from the start of the file. With first_ 10 and 5 lines kept, next_ 12 comes from lines_[2],
  // while next_ 15 needs a fresh read.
  if (next_ < first_ + lines_.size()) {
    line = lines_[next_ - first_];
    ++next_;
    return true;
  }
  if (!read_line(line)) return false;
  lines_.push_back(line);
  if (lines_.size() > kKeptLines) {
    lines_.pop_front();
    ++first_;
  }
  ++next_;
  return true;
}

void Unit::backspace() {
  // Can go back no further than the oldest kept line; beyond that the call does nothing.
  if (next_ > first_) --next_;
}

void Unit::rewind() {
  // Closing, unlike a flush, also makes the next write open the file afresh and replace its
  // contents. The window is cleared later, by load().
  out_.close();
  loaded_ = false;
  next_ = 0;
}

void Unit::write(std::string_view text) {
  if (log_ != nullptr) {
    log_->unit_record(number_, text);
    return;
  }
  if (!out_.is_open()) {
    if (!source_.empty()) {
      throw Stop(" ERROR! Unit " + std::to_string(number_) + " is the input file \"" +
                 path_.string() + "\" (" + source_ + "), which is never written");
    }
    out_.open(path_, OutFile::Mode::fresh);
    // The kept lines came from the file just replaced, so the next read must load again.
    loaded_ = false;
  }
  out_.put(text);
  out_.put("\n");
}

void Unit::fmt(std::string_view format, std::initializer_list<FmtArg> items) {
  write(fortran_format(format, items));
}

void Unit::fmt(std::string_view format, std::span<const FmtArg> items) {
  write(fortran_format(format, items));
}

void Unit::list(std::initializer_list<FmtArg> items) { write(list_format(items)); }

void Unit::flush() { out_.flush(); }

void Unit::close() {
  loaded_ = false;
  lines_.clear();
  if (in_.is_open()) in_.close();
  out_.close();
}

// ---------------------------------------------------------------- UnitTable

namespace {

[[noreturn]] void open_error(int number, const std::filesystem::path& path,
                             const std::string& why) {
  throw Stop("Error opening unit " + std::to_string(number) + ", file \"" + path.string() +
                 "\": " + why,
             kExitReadError);
}

// Why an existing path cannot be read as a file (empty when it can, or when
// it does not exist).
std::string unreadable(const std::filesystem::path& path) {
  struct stat st {};
  // stat follows links, so a linked input file is accepted, unlike the output names refusal()
  // checks. A missing path returns no reason; callers decide whether that matters.
  if (::stat(path.c_str(), &st) != 0) return {};
  if (S_ISDIR(st.st_mode)) return "the path names a folder, not a file";
  if (!S_ISREG(st.st_mode)) return "the path names a FIFO or device, not a plain file";
  if (::access(path.c_str(), R_OK) != 0) return std::strerror(errno);
  return {};
}

}  // namespace

Unit& UnitTable::open(int number, const std::filesystem::path& path, bool replace) {
  // Destroys any unit already held under this number, so references to it obtained earlier become
  // invalid.
  close(number);
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    open_error(number, path, "the path names a folder, not a file");
  auto unit = std::make_unique<Unit>(number, path);
  if (replace) {
    try {
      unit->open_output();
    } catch (const Stop& s) {
      throw Stop("Error opening unit " + std::to_string(number) + ":\n" + s.message(),
                 kExitReadError);
    }
  } else if (const std::string why = unreadable(path); !why.empty()) {
    open_error(number, path, why);
  }
  // The slot is made only after the checks, so a failed open leaves the number unconnected instead
  // of mapped to a null pointer that operator[] would dereference.
  auto& slot = units_[number];
  slot = std::move(unit);
  return *slot;
}

Unit& UnitTable::open_input(int number, const std::filesystem::path& path,
                            const std::string& source, bool when_read) {
  close(number);
  std::error_code ec;
  const bool there = std::filesystem::exists(path, ec);
  // With when_read set, a missing file is accepted here and left to the first read.
  if (!there && !when_read) {
    throw Stop(" ERROR! Input file \"" + path.string() + "\" (" + source + ") not found",
               kExitReadError);
  }
  if (const std::string why = unreadable(path); !why.empty())
    open_error(number, path, why + " (" + source + ")");
  auto& slot = units_[number];
  slot = std::make_unique<Unit>(number, path);
  slot->must_exist(source);
  return *slot;
}

Unit& UnitTable::operator[](int number) {
  auto it = units_.find(number);
  if (it == units_.end()) {
    throw Stop("Unit " + std::to_string(number) + " is not connected to a file", kExitReadError);
  }
  return *it->second;
}

Unit& UnitTable::open_log(int number, const std::filesystem::path& path, OutputLog& log) {
  close(number);
  auto& slot = units_[number];
  slot = std::make_unique<Unit>(number, path);
  slot->log_to(&log);
  return *slot;
}

std::vector<int> UnitTable::open_numbers() const {
  std::vector<int> v;
  for (const auto& [n, u] : units_) v.push_back(n);
  return v;
}

bool UnitTable::is_open(int number) const { return units_.count(number) != 0; }

void UnitTable::close(int number) { units_.erase(number); }

void UnitTable::flush_all() {
  for (auto& [n, u] : units_) u->flush();
}

void UnitTable::close_all() {
  // Every unit is closed; the first failure is reported after that.
  std::optional<Stop> first;
  for (auto& [n, u] : units_) {
    try {
      u->close();
    } catch (const Stop& s) {
      if (!first) first = s;
    }
  }
  units_.clear();
  if (first) throw *first;
}

std::vector<std::filesystem::path> UnitTable::open_paths() const {
  std::vector<std::filesystem::path> v;
  for (const auto& [n, u] : units_) v.push_back(u->path());
  return v;
}

// ---------------------------------------------------------------- binary files

BinaryWriter::BinaryWriter(const std::filesystem::path& path) : path_(path) {
  // Checks the final name at once, before any results are written; open() checks the side name
  // itself.
  const std::string refused = OutFile::refusal(path);
  if (!refused.empty()) throw Stop(" ERROR! " + refused, kExitReadError);
  std::filesystem::path part = path;
  part += kPartSuffix;
  out_.open(part, OutFile::Mode::fresh, "RESULT FILE");
}

void BinaryWriter::i32(std::int32_t v) { out_.put({reinterpret_cast<const char*>(&v), 4}); }
void BinaryWriter::f64(double v) { out_.put({reinterpret_cast<const char*>(&v), 8}); }
void BinaryWriter::i32s(std::span<const std::int32_t> v) {
  out_.put({reinterpret_cast<const char*>(v.data()), v.size() * 4});
}
void BinaryWriter::f64s(std::span<const double> v) {
  out_.put({reinterpret_cast<const char*>(v.data()), v.size() * 8});
}
void BinaryWriter::bytes(std::string_view s) { out_.put(s); }
void BinaryWriter::close() {
  if (!out_.is_open()) return;
  const std::filesystem::path part = out_.path();
  // An error here comes before the rename, so the final name keeps whatever it held.
  out_.close();
  // rename replaces a link or file of the name itself, never what it points at.
  const std::string refused = OutFile::refusal(path_);
  if (!refused.empty()) throw Stop(" ERROR! " + refused, kExitReadError);
  if (::rename(part.c_str(), path_.c_str()) != 0) {
    throw Stop(" ERROR! CANNOT WRITE RESULT FILE: " + path_.string() + "\n " +
               std::strerror(errno));
  }
}

BinaryReader::BinaryReader(const std::filesystem::path& path)
    : path_(path), in_(path, std::ios::binary) {}

// Called after each read, as the constructor does not test the open: a missing file shows up at
// the first read. n is only the item size for the message, so an array read reports 4 or 8, not
// its total length.
void BinaryReader::need(std::size_t n) {
  if (!in_) {
    throw Stop("Error reading binary file \"" + path_.string() + "\": end of file after " +
                   std::to_string(n) + "-byte item",
               kExitReadError);
  }
}

std::int32_t BinaryReader::i32() {
  std::int32_t v = 0;
  in_.read(reinterpret_cast<char*>(&v), 4);
  need(4);
  return v;
}
double BinaryReader::f64() {
  double v = 0;
  in_.read(reinterpret_cast<char*>(&v), 8);
  need(8);
  return v;
}
void BinaryReader::i32s(std::span<std::int32_t> v) {
  in_.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
  need(4);
}
void BinaryReader::f64s(std::span<double> v) {
  in_.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * 8));
  need(8);
}
std::string BinaryReader::bytes(std::size_t n) {
  std::string s(n, ' ');
  in_.read(s.data(), static_cast<std::streamsize>(n));
  need(1);
  return s;
}

// Processor time used by the program, not elapsed time. The cast comes before the division so that
// fractions of a second survive.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace qwm
