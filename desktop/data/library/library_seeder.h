// Seed books for a demo database: the record of one book to write, the demo
// catalogue as seeds, and the seeder that writes books and their listening
// sessions in one batch.
#pragma once

#include "desktop/data/repositories/library_models.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vn::db {
class AppDatabase;
}

namespace vn::desktoplibrary {

class NarratorIndex;

struct SeedBook {
  QString id;
  QString title;
  std::optional<QString> author;
  std::optional<QString> narrator;
  std::optional<QString> genre;
  std::optional<QString> synopsis;
  qint64 durationMs = 0;
  qint64 lastPositionMs = 0;
  QDateTime addedAt;
  std::optional<QDateTime> finishedAt;
  bool transcriptReady = false;
  std::optional<QString> sourceProvider;
  std::optional<QString> sourceId;
  QString audioImportState = QStringLiteral("ready");
  int audioImportProgress = 100;
  std::optional<QString> audioImportError;
  std::optional<QDateTime> deletedAt;
  std::optional<QDateTime> lastPlayedAt;
  // Older listening sessions to create.
  int historySessions = 0;
  bool operator==(const SeedBook&) const = default;
};

// One seed per screen book, in order.
std::vector<SeedBook> seedBooksFromMock(const std::vector<repositories::Book>& books);

class LibrarySeeder {
 public:
  static constexpr qint64 kSessionSeconds = 1500;

  // One batch of book rows ("<id>.mp3", no chapters, no audio source) and
  // 1,500 s listening sessions: "<id>-last" ending at the last play, then
  // "<id>-h<k>" ending k x 7 minutes and k + 1 days before it (or before the
  // added time). Narrators go to the index after the batch.
  static QCoro::Task<void> insert(db::AppDatabase& database, std::vector<SeedBook> seeds, NarratorIndex* narrators);
};

}  // namespace vn::desktoplibrary
