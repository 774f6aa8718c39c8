// Listing the entries of one folder by name.
#include "shared/core/storage/folder_listing.h"

#include <filesystem>

namespace vn::storage {

// Walks one folder without descending, keeps the entries whose own type and name fit, and returns
// their full paths sorted.
QStringList listEntriesMatching(const QString& folder, const QRegularExpression& pattern, EntryKinds kinds) {
  namespace fs = std::filesystem;
  const fs::path root(folder.toStdU16String());
  // The root's own status is taken without following links, so a folder reached through a link as
  // its last component gives an empty list.
  if (!fs::is_directory(fs::symlink_status(root))) return {};
  QStringList found;
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    const fs::file_status status = entry.symlink_status();
    const bool file = fs::is_regular_file(status);
    const bool folderEntry = fs::is_directory(status);
    if (!file && !(folderEntry && kinds == EntryKinds::filesAndFolders)) continue;
    const QString name = QString::fromStdU16String(entry.path().filename().u16string());
    if (pattern.match(name).hasMatch()) found << QString::fromStdU16String(entry.path().u16string());
  }
  // Directory iteration has no defined order; sorting makes the result repeatable.
  found.sort();
  return found;
}

}  // namespace vn::storage
