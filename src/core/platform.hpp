#pragma once
// The few file-system services a run needs, on top of std::filesystem.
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
// Deletes every plain file below root, in every sub-folder, keeping the
// folders and the files listed in keep.
void delete_files_below(const std::filesystem::path& root,
                        const std::vector<std::filesystem::path>& keep);

}  // namespace qwm
