// The key-value preference store the whole app shares: five value types,
// reads from memory, writes that change memory at once and complete when the
// backing file has been written.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace vn::storage {
class AppPaths;
}

namespace vn::prefs {

using PrefValue = std::variant<bool, qint64, double, QString, QStringList>;
using PrefMap = std::map<QString, PrefValue>;

// Used from the main thread only; the file is written by a background writer,
// one atomic rewrite at a time (a burst of writes is saved once).
class PreferenceStore {
 public:
  // A store over "preferences.json" in the support folder of `paths` (the
  // run's paths follow VARNOLET_DATA_DIR). The start-up opens it once and
  // hands it on; a second store over the same file would write over the
  // first.
  static std::shared_ptr<PreferenceStore> openInDataFolder(const storage::AppPaths& paths);
  // A store over `path`. A file that cannot be read or parsed is set aside
  // under a new name and the store starts empty.
  static std::shared_ptr<PreferenceStore> openFile(const QString& path);
  // A store that lives in memory only (demo data, tests).
  static std::shared_ptr<PreferenceStore> inMemory(PrefMap initial = {});

  ~PreferenceStore();
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  bool containsKey(const QString& key) const;
  QStringList keys() const;
  PrefMap values() const;
  std::optional<PrefValue> get(const QString& key) const;
  // Typed reads answer none when the key is absent or holds another type
  // (an integer reads as a double too).
  std::optional<bool> getBool(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  std::optional<QString> getString(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;

  // Each write changes the in-memory copy at once; the task completes when
  // the file holds it and fails when it could not be written. A double must
  // be finite (std::invalid_argument otherwise).
  QCoro::Task<void> set(const QString& key, PrefValue value);
  QCoro::Task<void> setBool(const QString& key, bool value);
  QCoro::Task<void> setInt(const QString& key, qint64 value);
  QCoro::Task<void> setDouble(const QString& key, double value);
  QCoro::Task<void> setString(const QString& key, const QString& value);
  QCoro::Task<void> setStringList(const QString& key, const QStringList& value);
  QCoro::Task<void> remove(const QString& key);
  // Replaces every value (the demo store's seeding).
  QCoro::Task<void> replaceAll(PrefMap values);

  std::optional<QString> filePath() const;
  // Blocks until every write handed to the writer has finished.
  void waitForWrites();

 private:
  struct Writer;
  explicit PreferenceStore(std::optional<QString> path);
  QCoro::Task<void> persist();

  std::optional<QString> path_;
  PrefMap values_;
  std::shared_ptr<Writer> writer_;
};

}  // namespace vn::prefs
