// AudioSourceDao: the audio-source rows a book's chapters play from: found by
// id or reference, their access state written, detached from a book, counted
// and released once nothing names them.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <vector>

#include "shared/core/db/daos/book_rows_dao.h"

namespace vn::db {

class AudioSourceDao : private BookRowsDao {
 public:
  explicit AudioSourceDao(AppDatabase& db) : BookRowsDao(db) {}

  QCoro::Task<std::optional<AudioSourceRecord>> findAudioSource(QString sourceId);
  QCoro::Task<std::optional<AudioSourceRecord>> findAudioSourceByReference(QString locator, QString sourceKind);
  QCoro::Task<qint64> updateAudioSourceState(QString sourceId, QString accessState, AudioSourceStateUpdate values = {});
  // Clears audio_source_id on the book and its chapters; returns the ids cleared.
  QCoro::Task<std::set<QString>> detachAudioSourcesForBook(QString bookId);
  // Book rows (live or not) plus chapter rows that name the source.
  QCoro::Task<qint64> audioSourceReferenceCount(QString sourceId);
  // Deletes the source row only while nothing names it, checked and deleted in one statement.
  QCoro::Task<void> deleteAudioSourceIfUnreferenced(QString sourceId);
};

}  // namespace vn::db
