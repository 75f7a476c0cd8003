#include "core/platform.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace qwm {

namespace fs = std::filesystem;

bool folder_exists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

int create_folders(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return ec.value() != 0 ? ec.value() : -1;
  return folder_exists(path) ? 0 : -1;
}

std::string current_directory() {
  std::error_code ec;
  auto p = fs::current_path(ec);
  return ec ? std::string() : p.string();
}

namespace {

// The path without a trailing '/', so that a link is looked at, not its target.
fs::path as_entry(const fs::path& p) { return p.has_filename() ? p : p.parent_path(); }

}  // namespace

bool is_link(const std::string& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(as_entry(fs::path(path)), ec));
}

void delete_files_below(const fs::path& root, const std::vector<fs::path>& keep) {
  std::error_code ec;
  const fs::path top = as_entry(root);
  if (fs::is_symlink(fs::symlink_status(top, ec))) return;
  // A kept file and a candidate can only be one file when their sizes agree;
  // only then is the identity test (two look-ups) made.
  struct Kept {
    fs::path path;
    std::uintmax_t size;
  };
  std::vector<Kept> kept;
  for (const auto& k : keep) {
    const auto size = fs::file_size(k, ec);
    if (!ec) kept.push_back({k, size});
  }
  for (auto it =
           fs::recursive_directory_iterator(top, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& e = *it;
    // recursive_directory_iterator does not enter linked folders; a link to
    // a file is skipped here before anything follows it.
    if (e.is_symlink(ec) || ec || !e.is_regular_file(ec) || ec) {
      ec.clear();
      continue;
    }
    bool open = false;
    if (!kept.empty()) {
      const auto size = e.file_size(ec);
      for (const auto& k : kept) {
        if (!ec && k.size == size && fs::equivalent(k.path, e.path(), ec)) {
          open = true;
          break;
        }
      }
      ec.clear();
    }
    if (!open) fs::remove(e.path(), ec);
    ec.clear();
  }
}

RunLock::~RunLock() { release(); }

std::string RunLock::acquire(const fs::path& path, std::string& holder) {
  release();
  holder.clear();
  // A holder that ends between our open and our flock removes the file we
  // opened: the lock is then on a file no one else will see, so try again on
  // the file now under the name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return std::strerror(errno);
    struct stat own {};
    if (::fstat(fd, &own) != 0 || !S_ISREG(own.st_mode)) {
      ::close(fd);
      return "not a plain file";
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      if (err == EWOULDBLOCK) {
        char text[32] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        for (ssize_t k = 0; k < n && text[k] >= '0' && text[k] <= '9'; ++k) holder += text[k];
      }
      ::close(fd);
      return err == EWOULDBLOCK ? "held" : std::strerror(err);
    }
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || named.st_dev != own.st_dev ||
        named.st_ino != own.st_ino) {
      ::close(fd);
      continue;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
      const int err = errno;
      ::close(fd);
      return std::strerror(err);
    }
    fd_ = fd;
    path_ = path;
    return "";
  }
  return "the file keeps being replaced";
}

void RunLock::release() {
  if (fd_ < 0) return;
  // Removed while held: a run that opened it meanwhile finds it gone once it
  // has the lock, and takes the file now under the name instead.
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

std::int64_t physical_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return 0;
  return static_cast<std::int64_t>(pages) * page;
}

}  // namespace qwm
