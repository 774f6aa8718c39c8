// Writing seed books and their listening sessions into a database.
#include "desktop/data/library/library_seeder.h"

#include "desktop/data/library/library_indexes.h"
#include "shared/core/db/app_database.h"

#include <cmath>

namespace vn::desktoplibrary {

using repositories::BookSource;

namespace {

// The narrator has no column in this row; insert() hands it to the narrator index instead.
db::BooksCompanion bookRow(const SeedBook& seed) {
  db::BooksCompanion::InsertOptions o;
  o.author = seed.author;
  o.lastPositionMs = seed.lastPositionMs;
  o.transcriptReady = seed.transcriptReady;
  o.genre = seed.genre;
  o.synopsis = seed.synopsis;
  o.sourceProvider = seed.sourceProvider;
  o.sourceId = seed.sourceId;
  o.audioImportState = seed.audioImportState;
  o.audioImportProgress = qint64(seed.audioImportProgress);
  o.audioImportError = seed.audioImportError;
  o.finishedAt = seed.finishedAt;
  o.deletedAt = seed.deletedAt;
  o.chapterCount = qint64(0);
  return db::BooksCompanion::insert(seed.id, seed.title, seed.id + QStringLiteral(".mp3"), seed.durationMs,
                                    seed.addedAt, o);
}

// Works back from the end: the start lies 1,500 s earlier and the played time is the same span,
// 1,500,000 ms.
db::ListeningSessionsCompanion session(const QString& id, const QString& bookId, const QDateTime& end) {
  db::ListeningSessionsCompanion::InsertOptions o;
  o.endedAt = std::optional<QDateTime>(end);
  o.totalPlayedMs = LibrarySeeder::kSessionSeconds * 1000;
  return db::ListeningSessionsCompanion::insert(id, bookId, end.addSecs(-LibrarySeeder::kSessionSeconds), o);
}

// The numbered sessions hang on the last play, or on the added time for a book never played. With
// a last play on 20 March at 12:00, they end on the 19th at 12:00, the 18th at 11:53 and the 17th
// at 11:46.
std::vector<db::ListeningSessionsCompanion> sessionsOf(const SeedBook& seed) {
  std::vector<db::ListeningSessionsCompanion> out;
  if (seed.lastPlayedAt) out.push_back(session(seed.id + QStringLiteral("-last"), seed.id, *seed.lastPlayedAt));
  const QDateTime anchor = seed.lastPlayedAt.value_or(seed.addedAt);
  for (int k = 0; k < seed.historySessions; ++k) {
    const QDateTime end = anchor.addDays(-(k + 1)).addSecs(-qint64(k) * 7 * 60);
    out.push_back(session(seed.id + QStringLiteral("-h") + QString::number(k), seed.id, end));
  }
  return out;
}

// An added book has no provider, and the caller then leaves its source id unset too.
std::optional<QString> providerOf(BookSource source) {
  switch (source) {
    case BookSource::librivox: return QStringLiteral("librivox");
    case BookSource::internetArchive: return QStringLiteral("internet_archive");
    case BookSource::added: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::vector<SeedBook> seedBooksFromMock(const std::vector<repositories::Book>& books) {
  std::vector<SeedBook> seeds;
  seeds.reserve(books.size());
  for (const repositories::Book& b : books) {
    SeedBook s;
    s.id = b.id;
    s.title = b.title;
    s.author = b.author;
    s.narrator = b.narrator;
    s.genre = b.genre;
    s.durationMs = b.duration.count();
    s.lastPositionMs = b.position.count();
    s.addedAt = b.addedAt;
    // Only the presence of a finish date is taken over; the date written is that of the last play,
    // or else the added time.
    if (b.finishedAt) s.finishedAt = b.lastPlayedAt.value_or(b.addedAt);
    s.transcriptReady = b.transcript == repositories::TranscriptStatus::synced;
    s.sourceProvider = providerOf(b.source);
    if (s.sourceProvider) s.sourceId = b.id;
    // Without progress, or with an error, the seed keeps its defaults of "ready" and 100.
    if (b.importProgress && !b.importError) {
      s.audioImportState = QStringLiteral("importing");
      // Turns a fraction into a rounded percentage: 0.426 becomes 43.
      s.audioImportProgress = int(std::lround(*b.importProgress * 100));
    }
    s.lastPlayedAt = b.lastPlayedAt;
    // A book that has been started gets three older sessions, an untouched one none.
    s.historySessions = b.position.count() > 0 ? 3 : 0;
    seeds.push_back(std::move(s));
  }
  return seeds;
}

// The seeds are taken by value so that they live through the suspensions. The database and the
// index are only referred to, so the caller must keep both alive until the task ends.
QCoro::Task<void> LibrarySeeder::insert(db::AppDatabase& database, std::vector<SeedBook> seeds,
                                        NarratorIndex* narrators) {
  db::Batch batch;
  for (const SeedBook& seed : seeds) batch.insert(database.books(), bookRow(seed));
  // Sessions are queued after all the books, so each follows the book it names.
  for (const SeedBook& seed : seeds) {
    for (const db::ListeningSessionsCompanion& s : sessionsOf(seed)) batch.insert(database.listeningSessions(), s);
  }
  co_await database.batch(std::move(batch));
  // Without an index the books are still written and their narrators are dropped.
  if (!narrators) co_return;
  for (const SeedBook& seed : seeds) {
    // Stored one at a time after the batch, so a batch that throws leaves the index untouched.
    if (seed.narrator) co_await narrators->put(seed.id, *seed.narrator);
  }
}

}  // namespace vn::desktoplibrary
