#pragma once
// The few file-system services a run needs, on top of std::filesystem.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qwm {

// True only for an existing folder (a plain file of that name does not count).
bool folder_exists(const std::string& path);
// Creates the folder and any missing parents; 0 on success, else a non-zero
// status (the system error number, or -1).
int create_folders(const std::string& path);
// The current directory of the process; empty when it cannot be obtained.
std::string current_directory();
// True when the path itself is a symbolic link (a trailing '/' ignored).
bool is_link(const std::string& path);
// Empties the folder tree below root: descends into real sub-folders and
// deletes every regular file there, keeping the folders, every symbolic link
// (neither followed nor deleted) and the files of keep, which are compared by
// identity (the same file under any spelling or hard link), not by name.  A
// root that is itself a link is left alone.  A file that cannot be deleted
// is skipped without a word.
void delete_files_below(const std::filesystem::path& root,
                        const std::vector<std::filesystem::path>& keep);

// The lock of a working directory for the length of a run: an open file in
// the output folder with an exclusive flock(2) on it and the holder's process
// id as its text.  The kernel drops the lock when the process ends, however
// it ends, so a file left by a killed run blocks no one.  A held lock is
// never waited for: acquire() refuses at once.
class RunLock {
 public:
  RunLock() = default;
  ~RunLock();  // release()
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  // A model may be moved (test fixtures build one and return it): the lock
  // goes with it, the moved-from one holds none.
  RunLock(RunLock&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }
  RunLock& operator=(RunLock&& o) noexcept {
    if (this != &o) {
      release();
      fd_ = o.fd_;
      path_ = std::move(o.path_);
      o.fd_ = -1;
    }
    return *this;
  }

  // Takes the lock on the file at path (created when missing).  Returns an
  // empty text when taken; otherwise why not: "held" and the holder's process
  // id as the file gives it (empty when unreadable) in holder, or the
  // system's reason for a file that cannot be opened or locked.
  std::string acquire(const std::filesystem::path& path, std::string& holder);
  // Removes the file (while still holding it) and drops the lock.
  void release();
  bool held() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

// The machine's physical memory in bytes; 0 when it cannot be told.
std::int64_t physical_memory();

}  // namespace qwm
