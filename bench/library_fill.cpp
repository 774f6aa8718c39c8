// Filling a library database with synthetic books, series and chapters.
#include "bench/library_fill.h"

#include "desktop/data/library/library_seeder.h"
#include "desktop/data/library/synthetic_library.h"
#include "shared/core/db/app_database.h"

#include <algorithm>

namespace vn::bench {

namespace {

using desktoplibrary::SeedBook;

constexpr int kBatchBooks = 1000;
// Counts positions in the whole seed list, deleted books included, so a deleted book on a fourth
// position leaves its place without a series title.
constexpr int kSeriesEvery = 4;
constexpr int kBooksPerSeries = 7;

const char* const kSeriesNames[] = {"The Larkspur Chronicles", "Tales of Dunmere", "The Eastgate Mysteries",
                                    "The Ashbourne Saga",      "Letters from Wexford", "The Highcliffe Cycle"};

// "<title> (<series>, Book <n>)" for every fourth book.
void addSeries(std::vector<SeedBook>& seeds) {
  // Counts only the books that get a title suffix, so a skipped deleted book leaves no gap in the
  // numbering.
  int shelf = 0;
  for (size_t i = 0; i < seeds.size(); i += kSeriesEvery) {
    if (seeds[i].deletedAt) continue;
    const int series = shelf / kBooksPerSeries;
    const int number = shelf % kBooksPerSeries + 1;
    const char* name = kSeriesNames[series % std::size(kSeriesNames)];
    // The 6 matches the length of kSeriesNames: once all names are used, they repeat with a higher
    // number. Shelf 45 gives series 6 and number 4, hence "The Larkspur Chronicles 2, Book 4".
    seeds[i].title += QStringLiteral(" (%1 %2, Book %3)").arg(QString::fromUtf8(name)).arg(series / 6 + 1).arg(number);
    ++shelf;
  }
}

// Twelve chapters: odd books play one file in stretches, even books one file
// a chapter; chapters before the position are completed.
void addChapters(db::Batch& batch, db::AppDatabase& database, const SeedBook& seed, int index) {
  // Rounds down, so up to 11 ms of the book belong to no chapter; the minimum of 1 keeps chapters
  // from having zero length in very short books.
  const qint64 length = std::max<qint64>(seed.durationMs / kChaptersPerBook, 1);
  const bool oneFile = index % 2 == 1;
  for (int k = 0; k < kChaptersPerBook; ++k) {
    const qint64 start = length * k;
    db::BookChaptersCompanion::InsertOptions o;
    o.chapterId = seed.id + QStringLiteral("-c%1").arg(k);
    const QString file = oneFile ? seed.id + QStringLiteral(".mp3")
                                 : seed.id + QStringLiteral("-%1.mp3").arg(k + 1, 2, 10, QLatin1Char('0'));
    if (oneFile) {
      o.startMs = start;
      o.endMs = std::optional<qint64>(start + length);
    }
    auto row = db::BookChaptersCompanion::insert(seed.id, k, QStringLiteral("Chapter %1").arg(k + 1), file, length, o);
    // With chapters of 1000000 ms and a position of 2500000, chapters 0 and 1 count as completed;
    // chapter 2 ends at 3000000 and stays open.
    if (start + length <= seed.lastPositionMs && seed.lastPlayedAt) {
      // Completion times lie ten minutes apart, from 7200 seconds before the last play for the
      // first chapter to 600 for the twelfth.
      row.completedAt = std::optional<QDateTime>(seed.lastPlayedAt->addSecs(-(kChaptersPerBook - k) * 600));
    }
    batch.insert(database.bookChapters(), row);
  }
}

}  // namespace

QCoro::Task<void> fillLibrary(db::AppDatabase& database, int books, desktoplibrary::NarratorIndex* narrators) {
  std::vector<SeedBook> seeds = desktoplibrary::SyntheticLibrary::generate(books);
  // Must run before the loop, which copies the titles into each batch.
  addSeries(seeds);
  for (size_t from = 0; from < seeds.size(); from += kBatchBooks) {
    // The last batch may be shorter: 2500 books go in as 1000, 1000 and 500.
    const size_t to = std::min(seeds.size(), from + kBatchBooks);
    std::vector<SeedBook> part(seeds.begin() + qsizetype(from), seeds.begin() + qsizetype(to));
    // Books go in before their chapters, whose rows carry the book's id.
    co_await desktoplibrary::LibrarySeeder::insert(database, part, narrators);
    db::Batch chapters;
    for (size_t i = from; i < to; ++i) addChapters(chapters, database, seeds[i], int(i));
    co_await database.batch(std::move(chapters));
  }
  const QString counted = QStringLiteral("UPDATE books SET chapter_count = ?");
  // Has no WHERE clause, so it sets every row in books; this fits because each seed, deleted or
  // not, got twelve chapters.
  co_await database.customStatement(counted, db::sqlArgs(qint64(kChaptersPerBook)));
}

}  // namespace vn::bench
