// BookRelinkDao: a live book or its chapters relinked to new audio files, and
// what no longer fits a different recording reset.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <vector>

#include "shared/core/db/daos/book_rows_dao.h"

namespace vn::db {

class BookRelinkDao : private BookRowsDao {
 public:
  explicit BookRelinkDao(AppDatabase& db) : BookRowsDao(db) {}

  // Returns the source ids the changed rows no longer refer to.
  QCoro::Task<std::set<QString>> replaceReferencedAudioSource(QString bookId, std::optional<QString> chapterId,
                                                              QString path, bool wholeBook,
                                                              AudioSourceRecordsCompanion source);
  QCoro::Task<std::set<QString>> replaceReferencedAudioSources(
      QString bookId, std::vector<ReferencedAudioSourceReplacement> replacements);
  // After a relink to a different recording: positions, durations, transcript
  // state, fingerprint, notes, bookmarks and listening records of the book go.
  QCoro::Task<void> resetAfterMismatchedRelink(QString bookId, std::optional<QString> chapterId);
};

}  // namespace vn::db
