#include "core/platform.hpp"

#include <algorithm>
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

void delete_files_below(const fs::path& root, const std::vector<fs::path>& keep) {
  std::error_code ec;
  std::vector<fs::path> keep_abs;
  for (const auto& k : keep) keep_abs.push_back(fs::weakly_canonical(k, ec));
  std::vector<fs::path> doomed;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    auto p = fs::weakly_canonical(it->path(), ec);
    if (std::find(keep_abs.begin(), keep_abs.end(), p) == keep_abs.end()) doomed.push_back(p);
  }
  for (const auto& p : doomed) fs::remove(p, ec);
}

}  // namespace qwm
