// A real library database file and the paths of a data folder in a
// temporary folder, seeded with hand-made books, for the browser and
// controller tests.
#pragma once

#include "desktop/data/library/library_seeder.h"
#include "desktop/data/library/sql_library_browser.h"
#include "shared/core/db/app_database.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/data_folder/new_library_file.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::desktoplibrary {

class LibraryFixture : public ::testing::Test {
 public:
  // The browser's clock: 12 October 2026, 19:40 local time.
  static QDateTime now() { return QDateTime(QDate(2026, 10, 12), QTime(19, 40)); }

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    database = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
  }

  static SeedBook book(const QString& id, const QString& title, std::optional<QString> author = std::nullopt) {
    SeedBook s;
    s.id = id;
    s.title = title;
    s.author = std::move(author);
    s.durationMs = 3'600'000;
    s.addedAt = now().addDays(-100);
    return s;
  }

 protected:
  void seed(std::vector<SeedBook> seeds) { test::await(LibrarySeeder::insert(*database, std::move(seeds), &narrators)); }

  // Over `on`, else the fixture's database.
  std::shared_ptr<SqlLibraryBrowser> makeBrowser(std::shared_ptr<db::AppDatabase> on = nullptr) {
    SqlLibraryBrowser::Parts parts;
    parts.database = on ? on : database;
    parts.paths = paths;
    parts.fileHealth = health;
    parts.narrators = std::shared_ptr<NarratorIndex>(std::shared_ptr<void>(), &narrators);
    parts.clock = [] { return now(); };
    return std::make_shared<SqlLibraryBrowser>(std::move(parts));
  }

  QTemporaryDir dir;
  // The data folder's paths; no books folder is remembered, so stored paths
  // are checked as they are.
  std::shared_ptr<storage::AppPaths> paths = vn::test::pathsIn(dir.filePath("support"));
  std::shared_ptr<db::AppDatabase> database;
  MemoryNarratorIndex narrators;
  std::shared_ptr<FileHealthIndex> health;
};

// The ids of a page's entries, in order.
inline QStringList idsOf(const LibraryPage& page) {
  QStringList ids;
  for (const LibraryEntry& e : page.entries) ids << e.book.id;
  return ids;
}

}  // namespace vn::desktoplibrary
