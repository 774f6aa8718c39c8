// SqlLibraryBrowser: answers the library screen's pages, sections and tab
// counts with SQL over the library database. Every statement is built from
// fixed fragments with "?" marks; every value is bound.
#pragma once

#include "desktop/data/library/library_environment.h"
#include "desktop/data/library/library_name_order.h"
#include "desktop/data/library/library_sql.h"

#include <memory>
#include <optional>

namespace vn::db {
class ResultRow;
class SqlExecutor;
}
namespace vn::storage {
class AppPaths;
}

namespace vn::desktoplibrary {

class SqlLibraryBrowser : public LibraryBrowser {
  Q_OBJECT
 public:
  struct Parts {
    std::shared_ptr<db::AppDatabase> database;
    // The books folder the entries' stored paths are re-rooted onto.
    std::shared_ptr<const storage::AppPaths> paths;
    // None: a new index over the same database and paths with real probes.
    std::shared_ptr<FileHealthIndex> fileHealth;
    std::shared_ptr<NarratorIndex> narrators;
    std::shared_ptr<NewBooksIndex> newBooks;
    // None: the system clock.
    WallClock clock;
    // Awaited before every query; none is ready at once.
    std::function<QCoro::Task<void>()> ready;
  };

  explicit SqlLibraryBrowser(Parts parts);
  ~SqlLibraryBrowser() override;

  // At most `limit` entries from `offset`. A page of every live book costs no
  // count query when the first page holds fewer than 60 rows; a filtered or
  // searched page counts in the pass that orders it.
  QCoro::Task<LibraryPage> page(LibraryQuery query, int limit, int offset) override;
  QCoro::Task<LibrarySections> sections(LibraryQuery query) override;
  // Status counts (search only), missing and changed counts, counts by
  // origin and the library total, one query after another.
  QCoro::Task<LibraryCounts> counts(LibraryQuery query) override;
  QCoro::Task<LibrarySnapshot> snapshot(LibraryQuery query, int limit) override;
  // Ids only, without paging.
  QCoro::Task<QStringList> ids(LibraryQuery query) override;
  QCoro::Task<int> missingCount() override;
  QCoro::Task<void> refreshFileHealth() override;
  // Ends the books subscription and closes the file-health index.
  void dispose() override;

  const std::shared_ptr<FileHealthIndex>& fileHealth() const { return fileHealth_; }

 private:
  QCoro::Task<LibrarySql> builder();
  // Each reads through `ex`: the database, or a transaction of it.
  QCoro::Task<int> count(db::SqlExecutor& ex, SqlFragment where);
  QCoro::Task<LibraryPage> pageOn(db::SqlExecutor& ex, LibrarySql sql, LibraryQuery query, int limit, int offset);
  QCoro::Task<LibrarySections> sectionsOn(db::SqlExecutor& ex, LibrarySql sql, LibraryQuery query);
  QCoro::Task<LibraryCounts> countsOn(db::SqlExecutor& ex, LibrarySql sql, LibraryQuery query);
  // Writes the name keys of every book whose title or author changed since
  // they were last written; the title and author sorts read them.
  QCoro::Task<void> fillNameKeys(db::SqlExecutor& ex);
  // Every id `where` keeps, in the query's order (name keys already filled).
  QCoro::Task<QStringList> orderedIds(db::SqlExecutor& ex, LibraryQuery query, SqlFragment where);
  LibraryEntry entryOf(const db::ResultRow& row, const QDateTime& now) const;
  QDateTime now() const;
  void unsubscribe();

  std::shared_ptr<db::AppDatabase> database_;
  std::shared_ptr<const storage::AppPaths> paths_;
  std::shared_ptr<FileHealthIndex> fileHealth_;
  std::shared_ptr<NarratorIndex> narrators_;
  std::shared_ptr<NewBooksIndex> newBooks_;
  WallClock clock_;
  std::function<QCoro::Task<void>()> ready_;
  int changesToken_ = 0;
};

}  // namespace vn::desktoplibrary
