// BookInspectionDao: what inspection learns about a book's audio files
// (chapters inside a container, tags, durations, fingerprints) written to its
// rows, and the fingerprint lookups of duplicate detection.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <vector>

#include "shared/core/db/daos/book_rows_dao.h"

namespace vn::db {

class BookInspectionDao : private BookRowsDao {
 public:
  explicit BookInspectionDao(AppDatabase& db) : BookRowsDao(db) {}

  QCoro::Task<void> applyInspectedAudioSource(InspectedAudioSource inspected);
  QCoro::Task<void> applyPreDecodeAudioTopology(QString bookId, qint64 probedDurationMs,
                                                std::vector<InspectedAudioChapter> containerChapters,
                                                QString displayName, QString sourceId);
  QCoro::Task<void> updateDiscoveredChapterDuration(QString bookId, QString chapterId, qint64 durationMs);
  QCoro::Task<qint64> updateFingerprint(QString bookId, std::optional<QString> fingerprint);
  QCoro::Task<std::optional<Book>> findLiveByFingerprint(QString fingerprint,
                                                         std::optional<QString> excludingId = std::nullopt);
  QCoro::Task<std::optional<Book>> findDeletedByFingerprint(QString fingerprint,
                                                            std::optional<QString> excludingId = std::nullopt);

 private:
  // Rebuilds the chapters from the container's when the book plays from that
  // one source alone (and `allowRebuild`), or gives its one chapter of that
  // source the probed length; true when it rebuilt.
  QCoro::Task<bool> applyContainerChapters(SqlExecutor& ex, QString bookId, qint64 probedDurationMs,
                                           std::vector<InspectedAudioChapter> containerChapters, QString displayName,
                                           QString sourceId, bool allowRebuild, bool deleteBySource);
};

}  // namespace vn::db
