// Folder removal that never follows links.
#include "shared/core/storage/folder_removal.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace vn::storage {

namespace {

// Removes a tree depth first: a folder's entries go before the folder itself, and each call
// reports whether its whole subtree went. An entry that is already gone counts as removed.
bool removeEntry(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  if (error) return error == std::errc::no_such_file_or_directory;
  if (status.type() == std::filesystem::file_type::not_found) return true;
  bool whole = true;
  if (status.type() == std::filesystem::file_type::directory) {
    std::filesystem::directory_iterator entries(path, error);
    if (error) return false;
    // The recursive call stands left of && so that it still runs after an earlier entry has
    // failed.
    for (const auto& entry : entries) whole = removeEntry(entry.path()) && whole;
  }
  std::filesystem::remove(path, error);  // a link is removed as a link
  return whole && !error;
}

}  // namespace

bool removeFolderTree(const QString& path) {
  // An empty path is refused rather than reported as already removed.
  if (path.isEmpty()) return false;
  return removeEntry(std::filesystem::path(QFile::encodeName(path).toStdString()));
}

}  // namespace vn::storage
