// Reading, moving and finding the files kept in place.
#include "desktop/features/library/reach/kept_in_place_files.h"

#include <filesystem>

#include "desktop/data/library/library_providers.h"
#include "shared/core/db/app_database.h"
#include "shared/core/storage/path_name.h"

namespace vn::libraryscreen {

using libraryimport::atOrUnder;
using libraryimport::GrantPathRules;
using libraryimport::grantKey;
using libraryimport::normalizedGrantPath;
using libraryimport::rebasedPath;

namespace {

// A null or a value of another type becomes an empty string instead of an error.
QString textOf(const db::SqlValue& value) {
  if (const auto* text = std::get_if<QString>(&value)) return *text;
  return {};
}

// A size held as a real number is cut to a whole one, so 4096.0 gives 4096. Null or text gives
// none, which later means that any readable length is accepted.
std::optional<qint64> sizeOf(const db::SqlValue& value) {
  if (const auto* n = std::get_if<qint64>(&value)) return *n;
  if (const auto* d = std::get_if<double>(&value)) return static_cast<qint64>(*d);
  return std::nullopt;
}

// The folder joined with a file name, in the folder's own separator.
QString joined(const QString& folder, const QString& name, GrantPathRules rules) {
  // The separator follows the folder's own spelling: "D:\books" gets a backslash, while "D:/books"
  // keeps "/".
  const QChar separator = rules == GrantPathRules::windows && folder.contains(u'\\') ? u'\\' : u'/';
  return normalizedGrantPath(folder + separator + name, rules);
}

const QString kUpdateLocator = QStringLiteral("UPDATE audio_sources SET locator = ? WHERE id = ?");

db::SqlArgs updateArgs(const QString& locator, const QString& id) { return db::sqlArgs(locator, id); }

}  // namespace

// An empty `sizeOf` falls back to the disk, so sizeOf_ can be called without a check.
KeptInPlaceFiles::KeptInPlaceFiles(std::shared_ptr<db::AppDatabase> database, GrantPathRules rules, SizeOf sizeOf)
    : database_(std::move(database)), rules_(rules), sizeOf_(sizeOf ? std::move(sizeOf) : SizeOf(diskSize)) {}

std::optional<qint64> KeptInPlaceFiles::diskSize(const QString& path) {
  std::error_code error;
  const std::filesystem::path file(path.toStdString());
  // The error_code overloads report through `error` instead of throwing. A folder or a missing
  // file gives none, while a link to a regular file counts as that file.
  if (!std::filesystem::is_regular_file(file, error) || error) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  // Checked again because the file can vanish or become unreadable between the two calls.
  if (error) return std::nullopt;
  return static_cast<qint64>(size);
}

bool KeptInPlaceFiles::isThere(const QString& path, std::optional<qint64> recorded) const {
  const std::optional<qint64> length = sizeOf_(path);
  // With 1000 bytes recorded, a file of 999 is not there. With nothing recorded, a length of 0 is
  // enough.
  return length && (!recorded || *length == *recorded);
}

// Takes the executor so that relocate() can read within its own transaction, while the other
// callers read straight from the database. Sources of another kind are filtered out here and so
// are never moved.
QCoro::Task<std::vector<KeptSource>> KeptInPlaceFiles::sourcesIn(db::SqlExecutor& executor) {
  QCoro::Task<std::vector<db::ResultRow>> reading = executor.customSelect(
      QStringLiteral("SELECT id, locator, size_bytes FROM audio_sources WHERE source_kind = 'desktop_path'"));
  const std::vector<db::ResultRow> rows = co_await std::move(reading);
  std::vector<KeptSource> out;
  out.reserve(rows.size());
  for (const db::ResultRow& row : rows) {
    out.push_back(KeptSource{textOf(row.value(QStringLiteral("id"))), textOf(row.value(QStringLiteral("locator"))),
                             sizeOf(row.value(QStringLiteral("size_bytes")))});
  }
  co_return out;
}

QCoro::Task<std::vector<KeptSource>> KeptInPlaceFiles::sources() {
  QCoro::Task<std::vector<KeptSource>> reading = sourcesIn(*database_);
  std::vector<KeptSource> out = co_await std::move(reading);
  co_return out;
}

QCoro::Task<qint64> KeptInPlaceFiles::relocate(QString oldPath, QString newPath) {
  const GrantPathRules rules = rules_;
  // The lambda refers to the paths and rules in this coroutine's frame. They stay valid because
  // the transaction is awaited before the function returns.
  const auto body = [&](db::SqlExecutor& tx) -> QCoro::Task<qint64> {
    QCoro::Task<std::vector<KeptSource>> reading = sourcesIn(tx);
    const std::vector<KeptSource> sources = co_await std::move(reading);
    qint64 rewritten = 0;
    for (const KeptSource& source : sources) {
      // Matters when the new folder lies inside the old one. Moving "/a" to "/a/b" would otherwise
      // turn "/a/b/x.mp3", which is already in place, into "/a/b/b/x.mp3".
      if (atOrUnder(source.locator, newPath, rules)) continue;
      const std::optional<QString> moved = rebasedPath(source.locator, oldPath, newPath, rules);
      // No result means that the locator is not at or under the old path, so its row stays as it
      // is.
      if (!moved) continue;
      db::SqlArgs args = updateArgs(*moved, source.id);
      QCoro::Task<qint64> writing = tx.customUpdate(kUpdateLocator, std::move(args));
      co_await std::move(writing);
      ++rewritten;
    }
    co_return rewritten;
  };
  QCoro::Task<qint64> running = database_->transaction(body);
  const qint64 count = co_await std::move(running);
  co_return count;
}

QCoro::Task<std::optional<QString>> KeptInPlaceFiles::foundIn(QString oldPath, QString chosen) {
  QCoro::Task<std::vector<KeptSource>> reading = sourcesIn(*database_);
  const std::vector<KeptSource> sources = co_await std::move(reading);
  // Both sides are compared as keys made under the same rules, not as raw text.
  const QString oldKey = grantKey(oldPath, rules_);
  // A grant of one file: only that file counts.
  for (const KeptSource& source : sources) {
    if (grantKey(source.locator, rules_) != oldKey) continue;
    const QString name = storage::lastPathComponent(source.locator, rules_ == GrantPathRules::windows
                                                                         ? storage::PathSeparators::windows
                                                                         : storage::PathSeparators::slashOnly);
    // Only the file name is carried over: "/old/x.mp3" with "/new" chosen is looked for at
    // "/new/x.mp3".
    const QString candidate = joined(chosen, name, rules_);
    if (isThere(candidate, source.sizeBytes)) co_return candidate;
    // The first source that matches the grant decides; the folder search below is not tried for a
    // single-file grant.
    co_return std::nullopt;
  }
  for (const KeptSource& source : sources) {
    if (!atOrUnder(source.locator, oldPath, rules_)) continue;
    // Mirrors relocate(): a locator already under the chosen folder is tested where it is, any
    // other at its re-rooted place. The two must agree, or the test would look at paths that the
    // move does not write.
    const std::optional<QString> candidate = atOrUnder(source.locator, chosen, rules_)
                                                 ? std::optional<QString>(source.locator)
                                                 : rebasedPath(source.locator, oldPath, chosen, rules_);
    // One file found is enough, so relocate() may also re-root locators whose files are absent
    // from the new folder. A folder with no kept sources under it never gets here and gives none.
    if (candidate && isThere(*candidate, source.sizeBytes)) co_return chosen;
  }
  co_return std::nullopt;
}

const services::Provider<std::shared_ptr<KeptInPlaceFiles>> keptInPlaceFilesProvider{
    "keptInPlaceFilesProvider", [](services::Ref& ref) {
      // Both are watched, so a change of either builds a new object with the matching database and
      // rules.
      const auto env = ref.watch(desktoplibrary::libraryEnvironmentProvider);
      const auto grants = ref.watch(libraryimport::folderGrantsProvider);
      return std::make_shared<KeptInPlaceFiles>(env->database, grants->rules());
    }};

}  // namespace vn::libraryscreen
