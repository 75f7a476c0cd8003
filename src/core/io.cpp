#include "core/io.hpp"

#include <bit>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <istream>
#include <ostream>

#include "core/stop.hpp"

namespace qwm {

static_assert(std::endian::native == std::endian::little,
              "result files are written in little-endian order");

// ---------------------------------------------------------------- Console

void Console::line(std::string_view text) {
  *out_ << text << '\n';
}

void Console::list(std::initializer_list<FmtArg> items) { line(list_format(items)); }

void Console::fmt(std::string_view format, std::initializer_list<FmtArg> items) {
  line(fortran_format(format, items));
}

void Console::wait_enter() {
  out_->flush();
  std::string dummy;
  if (in_ && !std::getline(*in_, dummy)) in_->clear();
}

void Console::flush() { out_->flush(); }

// ---------------------------------------------------------------- Unit

Unit::Unit(int number, std::filesystem::path path) : number_(number), path_(std::move(path)) {}

Unit::~Unit() { close(); }

void Unit::load() {
  lines_.clear();
  next_ = 0;
  loaded_ = true;
  std::ifstream in(path_, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
  }
}

bool Unit::next_line(std::string& line) {
  if (out_.is_open()) out_.flush();
  if (!loaded_) load();
  if (next_ >= lines_.size()) return false;
  line = lines_[next_++];
  return true;
}

void Unit::backspace() {
  if (next_ > 0) --next_;
}

void Unit::rewind() {
  if (out_.is_open()) out_.close();
  loaded_ = false;
  next_ = 0;
}

void Unit::write(std::string_view text) {
  if (!out_.is_open()) {
    constexpr std::size_t kBuffer = std::size_t{1} << 16;
    if (out_buffer_.empty()) out_buffer_.resize(kBuffer);
    // The buffer must be installed before the file is opened.
    out_.rdbuf()->pubsetbuf(out_buffer_.data(), static_cast<std::streamsize>(kBuffer));
    out_.open(path_, std::ios::binary | std::ios::trunc);
    loaded_ = false;
  }
  // Straight into the buffer: no stream sentry or field width per line.
  auto* buf = out_.rdbuf();
  if (buf->sputn(text.data(), static_cast<std::streamsize>(text.size())) !=
          static_cast<std::streamsize>(text.size()) ||
      buf->sputc('\n') == std::char_traits<char>::eof()) {
    out_.setstate(std::ios::badbit);
  }
}

void Unit::fmt(std::string_view format, std::initializer_list<FmtArg> items) {
  write(fortran_format(format, items));
}

void Unit::fmt(std::string_view format, std::span<const FmtArg> items) {
  write(fortran_format(format, items));
}

void Unit::list(std::initializer_list<FmtArg> items) { write(list_format(items)); }

void Unit::flush() {
  if (out_.is_open()) out_.flush();
}

void Unit::close() {
  if (out_.is_open()) out_.close();
  loaded_ = false;
  lines_.clear();
}

// ---------------------------------------------------------------- UnitTable

Unit& UnitTable::open(int number, const std::filesystem::path& path, bool replace) {
  close(number);
  std::error_code ec;
  const bool is_dir = std::filesystem::is_directory(path, ec);
  std::string why;
  if (is_dir) {
    why = "the path names a folder, not a file";
  } else {
    // Open-or-create: make sure the file exists (empty when it did not).
    std::ofstream probe(path, replace ? (std::ios::binary | std::ios::trunc)
                                      : (std::ios::binary | std::ios::app));
    if (!probe) why = std::strerror(errno);
  }
  if (!why.empty()) {
    throw Stop("Error opening unit " + std::to_string(number) + ", file \"" + path.string() +
                   "\": " + why,
               kExitReadError);
  }
  auto& slot = units_[number];
  slot = std::make_unique<Unit>(number, path);
  return *slot;
}

Unit& UnitTable::operator[](int number) {
  auto it = units_.find(number);
  if (it == units_.end()) {
    throw Stop("Unit " + std::to_string(number) + " is not connected to a file", kExitReadError);
  }
  return *it->second;
}

bool UnitTable::is_open(int number) const { return units_.count(number) != 0; }

void UnitTable::close(int number) { units_.erase(number); }

void UnitTable::flush_all() {
  for (auto& [n, u] : units_) u->flush();
}

void UnitTable::close_all() { units_.clear(); }

std::vector<std::filesystem::path> UnitTable::open_paths() const {
  std::vector<std::filesystem::path> v;
  for (const auto& [n, u] : units_) v.push_back(u->path());
  return v;
}

// ---------------------------------------------------------------- binary files

BinaryWriter::BinaryWriter(const std::filesystem::path& path)
    : out_(path, std::ios::binary | std::ios::trunc) {}

void BinaryWriter::i32(std::int32_t v) { out_.write(reinterpret_cast<const char*>(&v), 4); }
void BinaryWriter::f64(double v) { out_.write(reinterpret_cast<const char*>(&v), 8); }
void BinaryWriter::i32s(std::span<const std::int32_t> v) {
  out_.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
}
void BinaryWriter::f64s(std::span<const double> v) {
  out_.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 8));
}
void BinaryWriter::bytes(std::string_view s) {
  out_.write(s.data(), static_cast<std::streamsize>(s.size()));
}
void BinaryWriter::close() { out_.close(); }

BinaryReader::BinaryReader(const std::filesystem::path& path)
    : path_(path), in_(path, std::ios::binary) {}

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

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace qwm
