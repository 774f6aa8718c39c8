// The insights cells: the demo history by default, the real one with the
// real-data override, one stream per range that ends once nothing watches it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "desktop/data/insights/insights_providers.h"
#include "desktop/data/repositories/app_providers.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/database_provider.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/wait_until.h"

namespace vn::insights {
namespace {

using vn::test::await;
using vn::test::waitUntil;

// Reads insights through a services registry whose clock and database are overridden, so results
// depend on neither the day of the run nor a user's library. Providers deliver their values
// asynchronously: each test both watches a provider and reads it once, then waits until either way
// has given a value. Without the repository override the same registry serves the demo history.
qint64 sessionsSeen(services::Registry& registry, const TimeRange& range) {
  QObject context;
  std::optional<qint64> count;
  registry.watch(insightsDataSummaryProvider(range), &context,
                 [&](const services::AsyncValue<InsightsDataSummary>& v) {
                   if (v.value) count = v.value->sessionCount;
                 });
  // Takes a value that was there already, while the watch catches one that arrives later.
  if (const auto& now = registry.read(insightsDataSummaryProvider(range)); now.value) count = now.value->sessionCount;
  EXPECT_TRUE(waitUntil([&] { return count.has_value(); }));
  // On a timeout -1 is returned, which cannot be mistaken for a library with no sessions.
  return count.value_or(-1);
}

TEST(InsightsProviders, TheRealOverrideReadsTheLibraryAndTheDefaultTheDemoHistory) {
  auto library = vn::test::openMemoryLibrary();
  await(library->customStatement(QStringLiteral(
      "INSERT INTO listening_sessions(id, book_id, started_at, total_played_ms) VALUES('s', 'b', 1717000000, 5000)")));
  const auto fixedClock = repositories::clockProvider.overrideWithValue(
      [] { return QDateTime(QDate(2024, 6, 8), QTime(12, 0), Qt::LocalTime); });
  // The lambda holds the shared pointer, so both registries below read the same in-memory
  // database.
  const auto theLibrary = db::databaseProvider.overrideWith([library](services::Ref&) { return library; });

  // The demo registry gets the library as well; 1800 instead of 1 proves that the default ignores
  // it.
  services::Registry demo({fixedClock, theLibrary});
  EXPECT_EQ(sessionsSeen(demo, TimeRange::all()), 1800) << "the demo's full history, not the library";

  services::Registry real({fixedClock, theLibrary, insightsRepositoryProvider.overrideWith(realInsightsRepository)});
  EXPECT_EQ(sessionsSeen(real, TimeRange::all()), 1);
  EXPECT_EQ(sessionsSeen(real, TimeRange::last7Days()), 1) << "a second range has a stream of its own";
}

TEST(InsightsProviders, ABooksStoredCoverIsFoundInTheBooksFolderAsTheLibraryFindsIt) {
  QTemporaryDir folder;
  const auto paths = test::pathsIn(folder.filePath("data"));
  // QImage::save creates no folders, so the books folder has to be there first.
  const QString books = paths->initBooksDir();
  // The cover a book's import took out of its audio, stored by name as the
  // library stores it.
  QImage(8, 8, QImage::Format_RGB32).save(QDir(books).filePath("b.jpg"));
  auto library = vn::test::openMemoryLibrary();
  await(library->customStatement(QStringLiteral(
      "INSERT INTO books(id, title, audio_path, duration_ms, last_position_ms, cover_path, added_at) "
      "VALUES('b', 'Book', 'b.mp3', 60000, 5000, 'b.jpg', 1717000000)")));
  services::Registry real({repositories::clockProvider.overrideWithValue(
                               [] { return QDateTime(QDate(2024, 6, 8), QTime(12, 0), Qt::LocalTime); }),
                           db::databaseProvider.overrideWith([library](services::Ref&) { return library; }),
                           test::pathsOverride(paths), insightsRepositoryProvider.overrideWith(realInsightsRepository)});
  QObject context;
  std::optional<BookProgressList> seen;
  // Serves both the watch and the direct read, and leaves seen empty while the value is still
  // loading.
  const auto take = [&](const services::AsyncValue<BookProgressList>& v) {
    if (v.value) seen = v.value;
  };
  real.watch(insightsBookProgressProvider, &context, take);
  take(real.read(insightsBookProgressProvider));
  ASSERT_TRUE(waitUntil([&] { return seen.has_value(); }));
  ASSERT_EQ(seen->books.size(), 1u);
  // The row holds the bare name b.jpg, but the summary must give the full path, since the insights
  // page has no folder to resolve it against.
  EXPECT_EQ(seen->books[0].coverPath, QDir(books).filePath("b.jpg"));
  // Checks the disk too, so a path that only looks right does not pass.
  EXPECT_TRUE(QFileInfo::exists(seen->books[0].coverPath.value_or(QString())));
}

}  // namespace
}  // namespace vn::insights
