// The journal of one bundle import: a small JSON file beside the import's
// work folder, rewritten whole (through atomicReplace) after every step, so
// that an import cut off by a crash is finished or undone at the next start.
// Also the import's files, the atomic byte write, the scan for another
// import of the same bundle or book, and the discarding of an import.
#pragma once

#include "shared/core/sync/bundle/bundle_errors.h"
#include "shared/core/sync/bundle/bundle_import_plan.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <nlohmann/json_fwd.hpp>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace vn::storage {
class AppPaths;
}

namespace vn::bundle {

enum class DesktopBundleDetail { cover, genre, year, synopsis };

struct DesktopBundleSteps {
  bool cleared = false;
  bool book = false;
  bool details = false;
  std::optional<QString> cover;
  std::set<DesktopBundleDetail> landed;
  bool ebook = false;
  bool transcripts = false;
  bool after = false;

  bool operator==(const DesktopBundleSteps&) const = default;
  nlohmann::ordered_json toJson() const;
  // Throws sync::FormatError("journal steps").
  static DesktopBundleSteps fromJson(const nlohmann::ordered_json& value);
};

struct DesktopBundlePlan {
  std::vector<std::pair<QString, QString>> transcripts;  // bundle chapter id -> local chapter id, in order
  sync::EbookAction ebook = sync::EbookAction::none;
  std::vector<sync::BundleNote> notes;
  bool followUp = false;
  bool restart = false;

  bool operator==(const DesktopBundlePlan&) const = default;
};

struct DesktopBundleJournal {
  static constexpr int kVersion = 1;
  QString importId;
  qint64 createdAtMs = 0;
  QString phase;  // "checking", "committing", "done"
  QString bundleId;
  std::optional<QString> bookId;
  bool newBook = false;
  DesktopBundlePlan plan;
  std::optional<QString> artifactJobId;
  DesktopBundleSteps steps;

  bool operator==(const DesktopBundleJournal&) const = default;
  // Keys in the order v, importId, createdAtMs, phase, bundleId, bookId,
  // newBook, plan, artifactJobId, steps; absent values as null.
  nlohmann::ordered_json toJson() const;
  // Throws sync::FormatError with "bundle journal version", "bundle journal
  // plan", "bundle journal fields" or "journal steps"; an unknown e-book
  // action or note is a std::invalid_argument.
  static DesktopBundleJournal fromJson(const nlohmann::ordered_json& value);
  // The journal in `bytes` when it is one whose import id is `importId`.
  static std::optional<DesktopBundleJournal> parseFor(const QByteArray& bytes, const QString& importId);
};

inline const QString kPhaseChecking = QStringLiteral("checking");
inline const QString kPhaseCommitting = QStringLiteral("committing");
inline const QString kPhaseDone = QStringLiteral("done");
// A committing import whose finish failed at several starts: kept with its
// files, never retried, and no longer in the way of a new import.
inline const QString kPhaseSetAside = QStringLiteral("set-aside");

// "<data>/bundle-import" of `paths`; not created.
QString desktopBundleImportRoot(const storage::AppPaths& paths);
QString journalPathOf(const QString& root, const QString& importId);
QString workFolderOf(const QString& root, const QString& importId);
// Where an extracted entry lies: "<work>/x/" and the entry path's segments.
// None for a path that could leave the folder (empty, "." or ".." segments,
// backslashes, ":" or a leading "/").
std::optional<QString> extractedPathOf(const QString& workFolder, const QString& entryPath);
// Whether `path`'s folder, with every link in it resolved, still lies in
// "<work>/x"; the folder must exist.
bool liesInExtractionFolder(const QString& workFolder, const QString& path);

// Parent folders, "<target>.tmp-<µs>" flushed, then atomicReplace; the
// temporary never outlives the call. Throws platform::FileSystemError.
QCoro::Task<void> writeBytesAtomically(QString target, QByteArray bytes);
QCoro::Task<void> writeJournal(QString root, DesktopBundleJournal journal);

// Deletes the journal and the work folder (links are removed, never
// followed). File-system errors are ignored. An id that is no wire id
// touches nothing.
void discardImport(const QString& root, const QString& importId);

// Whether another journal in `root` (not `ownId`) passes `test`. A journal
// that cannot be read counts when there is no `tiedTo`, and with one when it
// or its manifest copy names that bundle or book.
struct JournalTie {
  std::optional<QString> bookId;
  QString bundleId;
};
bool journalElsewhere(const QString& root, const QString& ownId,
                      const std::function<bool(const DesktopBundleJournal&)>& test,
                      const std::optional<JournalTie>& tiedTo = std::nullopt);

}  // namespace vn::bundle
