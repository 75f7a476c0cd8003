#pragma once
// The few file-system services a run needs, on top of std::filesystem.
#include <cstdint>
#include <filesystem>
#include <string>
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

// The machine's physical memory in bytes; 0 when it cannot be told.
std::int64_t physical_memory();

}  // namespace qwm
