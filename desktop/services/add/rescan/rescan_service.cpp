// The rescan of a remembered library folder.
#include "desktop/services/add/rescan/rescan_service.h"

#include <QFileInfo>

#include <map>

#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/typed/codec.h"

namespace vn::rescan {

using importscanner::ScanCandidate;
using importscanner::ScanFile;

namespace {

// Rescans one remembered folder in a fixed order: load the index, scan, heal moved files, sort the
// books into new and known, then remember the root and flush the index. Healing looks for database
// sources whose file is gone and matches them to scanned files, first by size and then by
// fingerprint. Each match updates the database and the index together, and the sorting relies on
// that index. A missing folder or a cancelled scan ends the run before anything is healed or
// remembered.
constexpr char kReferencePrefix[] = "reference-v2:";

}  // namespace

RescanService::RescanService(db::AppDatabase& db, const importscanner::ImportScanner& scanner,
                             importindex::ImportIndex& index, Fingerprint fingerprint)
    : db_(db), scanner_(scanner), index_(index), fingerprint_(std::move(fingerprint)) {
  // An empty function means the caller gave none, so the resolver's own file fingerprint is used;
  // passing another replaces the file reading.
  if (!fingerprint_) {
    fingerprint_ = [](QString path) { return audio::AudioSourceResolver::fingerprintFile(std::move(path)); };
  }
}

QCoro::Task<RescanResult> RescanService::rescan(importindex::LibraryRoot root, importscanner::ScanCancelToken* cancel,
                                                importscanner::ImportScanner::ProgressCallback onProgress) {
  RescanResult result;
  result.root = root;
  // Checked before the scan so that a folder that is gone, such as one on an unplugged drive, is
  // reported as missing and not as a folder without books.
  if (!QFileInfo(root.path).isDir()) {
    result.rootMissing = true;
    co_return result;
  }
  co_await index_.load();
  QStringList inputs{root.path};
  const importscanner::ScanResult scan = co_await scanner_.scan(std::move(inputs), cancel, root.mode, onProgress);
  // A cancelled result has no candidates and rootMissing false, just like a folder with nothing
  // new, so the caller has to ask its token to tell them apart.
  if (scan.cancelled) co_return result;
  // Must come before the lookups below: healing records the moved files in the index under their
  // new paths, and without that a moved book could be offered as new.
  const std::pair<QSet<QString>, int> healing = co_await heal(scan.candidates);
  result.healedFiles = healing.second;
  for (ScanCandidate candidate : scan.candidates) {
    // Books with no playable audio, such as those with only DRM files, count neither as new nor as
    // known.
    if (candidate.audio.empty()) continue;
    if (co_await index_.isAlreadyInLibrary(candidate)) {
      candidate.flags.insert(importscanner::ScanFlag::alreadyInLibrary);
      candidate.selected = false;
      ++result.alreadyKnown;
    } else {
      result.candidates.push_back(std::move(candidate));
    }
  }
  index_.rememberRoot(root.path, root.mode);
  co_await index_.flush();
  co_return result;
}

QCoro::Task<std::vector<RescanService::Lost>> RescanService::missingSources() {
  db::SqlArgs kind;
  kind.emplace_back(QStringLiteral("desktop_path"));
  // Oldest sources come first, and that order carries through to the matching, so among equal
  // fingerprints the oldest source is healed first.
  const auto rows = co_await db_.customSelect(
      QStringLiteral("SELECT id, locator, fingerprint, size_bytes FROM audio_sources WHERE source_kind = ? "
                     "ORDER BY created_at"),
      std::move(kind));
  std::vector<Lost> lost;
  for (const db::ResultRow& row : rows) {
    const auto fingerprint = db::Codec<std::optional<QString>>::fromSql(row.value(QStringLiteral("fingerprint")));
    const auto size = db::Codec<std::optional<qint64>>::fromSql(row.value(QStringLiteral("size_bytes")));
    const QString locator = db::Codec<QString>::fromSql(row.value(QStringLiteral("locator")));
    // Only fingerprints with this prefix can be compared with those computed during healing, and
    // the size is needed for grouping, so sources lacking either are passed over.
    if (!fingerprint || !fingerprint->startsWith(QLatin1String(kReferencePrefix)) || !size || *size < 1) continue;
    if (QFileInfo::exists(locator)) continue;
    const QString id = db::Codec<QString>::fromSql(row.value(QStringLiteral("id")));
    db::SqlArgs sourceArg;
    sourceArg.emplace_back(id);
    const auto users = co_await db_.customSelect(
        QStringLiteral("SELECT DISTINCT c.book_id AS id FROM book_chapters c JOIN books b ON b.id = c.book_id "
                       "WHERE c.audio_source_id = ? AND b.deleted_at IS NULL"),
        std::move(sourceArg));
    // A source used only by deleted books is not worth healing.
    if (users.empty()) continue;
    Lost source;
    source.sourceId = id;
    source.fingerprint = *fingerprint;
    source.size = *size;
    for (const db::ResultRow& user : users) source.bookIds << db::Codec<QString>::fromSql(user.value(QStringLiteral("id")));
    lost.push_back(std::move(source));
  }
  co_return lost;
}

// The candidates are taken by reference across awaits, so the caller must keep them alive until
// the task ends, as rescan does by awaiting it at once.
QCoro::Task<std::pair<QSet<QString>, int>> RescanService::heal(const std::vector<ScanCandidate>& candidates) {
  QSet<QString> touched;
  int healed = 0;
  const std::vector<Lost> lost = co_await missingSources();
  if (lost.empty()) co_return std::pair{touched, healed};
  // Grouping by exact size keeps fingerprinting rare: with one lost source of 5000 bytes, a file
  // of 4999 bytes is skipped without being fingerprinted.
  std::map<qint64, std::vector<Lost>> bySize;
  for (const Lost& source : lost) bySize[source.size].push_back(source);
  for (const ScanCandidate& candidate : candidates) {
    for (const ScanFile& file : candidate.audio) {
      const auto group = bySize.find(file.size);
      if (group == bySize.end() || group->second.empty()) continue;
      // A file the index already ties to a book is not taken as the new place of another source.
      if (co_await index_.bookHolding(file)) continue;
      const std::optional<QString> fingerprint = co_await fingerprint_(file.path);
      if (!fingerprint) continue;
      auto& sources = group->second;
      const auto match = std::find_if(sources.begin(), sources.end(),
                                      [&](const Lost& s) { return s.fingerprint == *fingerprint; });
      if (match == sources.end()) continue;
      db::AudioSourceStateUpdate update;
      update.refreshedLocator = file.path;
      update.revision = QString::number(file.modified.toMSecsSinceEpoch());
      update.sizeBytes = file.size;
      co_await db_.bookDao().audioSources().updateAudioSourceState(match->sourceId, QStringLiteral("available"),
                                                                   update);
      // Copied first, because the erase below invalidates match. Erasing the source keeps a second
      // identical file from healing it again.
      const QStringList bookIds = match->bookIds;
      sources.erase(match);
      for (const QString& bookId : bookIds) {
        touched.insert(bookId);
        index_.record(bookId, {file});
      }
      ++healed;
    }
  }
  co_return std::pair{touched, healed};
}

}  // namespace vn::rescan
