// KeptInPlaceFiles: the audio sources whose files stay in the user's own
// folders ("desktop_path" rows of audio_sources), moved from one folder to
// another in one transaction, and the test whether a folder holds them.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "shared/core/services/registry.h"
#include "shared/features/library_import/folder_grants.h"

namespace vn::db {
class AppDatabase;
class SqlExecutor;
}  // namespace vn::db

namespace vn::libraryscreen {

struct KeptSource {
  QString id;
  QString locator;
  std::optional<qint64> sizeBytes;
  bool operator==(const KeptSource&) const = default;
};

class KeptInPlaceFiles {
 public:
  // A file's length, or none when it cannot be read.
  using SizeOf = std::function<std::optional<qint64>(const QString& path)>;

  KeptInPlaceFiles(std::shared_ptr<db::AppDatabase> database, libraryimport::GrantPathRules rules,
                   SizeOf sizeOf = diskSize);

  // The length of a regular file on disk; none for anything else or any error.
  static std::optional<qint64> diskSize(const QString& path);

  QCoro::Task<std::vector<KeptSource>> sources();
  // Re-roots every locator at or under `oldPath` onto `newPath` in one
  // transaction (rolled back on any error) and counts the rows rewritten;
  // locators already at or under `newPath` are left alone.
  QCoro::Task<qint64> relocate(QString oldPath, QString newPath);
  // Where a grant of `oldPath` should move when the user picked `chosen`:
  // for a grant of a single kept file, that file's new path when the chosen
  // folder holds it with its recorded size; for a folder, the chosen folder
  // once any of the files under it is found there. None otherwise.
  QCoro::Task<std::optional<QString>> foundIn(QString oldPath, QString chosen);

  // A file with a recorded size is there only with exactly that length;
  // without one, whenever its length can be read.
  bool isThere(const QString& path, std::optional<qint64> recorded) const;

 private:
  static QCoro::Task<std::vector<KeptSource>> sourcesIn(db::SqlExecutor& executor);
  std::shared_ptr<db::AppDatabase> database_;
  libraryimport::GrantPathRules rules_;
  SizeOf sizeOf_;
};

// Over the library environment's database and the folder grants' path rules.
extern const services::Provider<std::shared_ptr<KeptInPlaceFiles>> keptInPlaceFilesProvider;

}  // namespace vn::libraryscreen
