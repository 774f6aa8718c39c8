// The database and book cells of the registry: what each yields, when it
// queries again, and closing the database once when the registry goes.
#include <QTest>

#include "shared/core/db/book_providers.h"
#include "shared/core/db/database_provider.h"
#include "tests/shared/core/db/book_dao_fixture.h"

namespace vn::db {
namespace {

using services::AsyncValue;
using services::Registry;
using test::await;

// A registry whose databaseProvider is an owned in-memory database counting
// its statements and closes.
class BookProviders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The connection keeps pointers to the fixture's counters and adds to them as it runs
    // statements and closes.
    auto db = std::make_unique<AppDatabase>(
        std::make_unique<test::CountingConnection>(QStringLiteral(":memory:"), &statements, nullptr, &closes));
    database = std::shared_ptr<AppDatabase>(std::move(db));
    // The override hands the database to the registry, which closes it when it goes. The test's
    // own pointer keeps the object alive beyond that, so it can still be used to check the closed
    // state.
    registry = std::make_unique<Registry>(std::vector<services::Override>{
        databaseProvider.overrideWith([this](services::Ref& ref) { return ownDatabase(ref, database); })});
    await(database->insert(database->books(), test::minimalBook(QStringLiteral("b"))));
  }

  // Asking for the notifier starts the cell, and the event loop then runs until the cell leaves
  // its loading state, for at most 5 seconds. An error also ends the wait, so callers must check
  // which state they got. The state is returned as a copy.
  template <class P>
  auto settled(const P& provider) {
    auto notifier = registry->notifier(provider);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notifier->state().isLoading(); }, 5000));
    return notifier->state();
  }

  // Members are destroyed in reverse order: first the registry, then the database, and last the
  // counters that the connection points to. Keep them declared in this order.
  int statements = 0;
  int closes = 0;
  std::shared_ptr<AppDatabase> database;
  std::unique_ptr<Registry> registry;
};

TEST_F(BookProviders, TheBookDaoIsTheDatabasesOwnAndFollowsAnOverride) {
  // Compares addresses: the cell must yield the DAO inside the overriding database, not one built
  // separately.
  EXPECT_EQ(registry->read(bookDaoProvider).get(), &database->bookDao());
  EXPECT_EQ(registry->read(bookDaoProvider), registry->read(bookDaoProvider));
  const AsyncValue<std::optional<Book>> book = settled(bookByIdFutureProvider(QStringLiteral("b")));
  ASSERT_TRUE(book.hasValue());
  EXPECT_EQ(book.value->value().id, QStringLiteral("b"));
}

TEST_F(BookProviders, FutureCellsQueryOnceUntilInvalidated) {
  settled(bookByIdFutureProvider(QStringLiteral("b")));
  // The second read must be answered from the cell, so the statement count may not grow.
  const int afterFirst = statements;
  EXPECT_EQ(settled(bookByIdFutureProvider(QStringLiteral("b"))).value->value().title, QStringLiteral("Title b"));
  EXPECT_EQ(statements, afterFirst);

  await(database->customStatement(QStringLiteral("UPDATE books SET title = 'New' WHERE id = 'b'")));
  // Taken after the update, because the update is counted as well. The stale read then adds
  // nothing and the read after invalidation adds exactly one.
  const int beforeAgain = statements;
  EXPECT_EQ(settled(bookByIdFutureProvider(QStringLiteral("b"))).value->value().title, QStringLiteral("Title b"))
      << "a future cell does not follow the table";
  registry->invalidate(bookByIdFutureProvider(QStringLiteral("b")));
  EXPECT_EQ(settled(bookByIdFutureProvider(QStringLiteral("b"))).value->value().title, QStringLiteral("New"));
  EXPECT_EQ(statements, beforeAgain + 1);
}

TEST_F(BookProviders, UnknownIdsGiveNoneAndEmptyListsNeverErrors) {
  // There are two layers here: the cell holds data, and that data is an empty optional. An unknown
  // id is thus a normal result and not an error, for future and stream cells alike.
  for (const AsyncValue<std::optional<Book>>& none :
       {settled(bookByIdFutureProvider(QStringLiteral("nope"))),
        settled(bookByIdIncludingDeletedFutureProvider(QStringLiteral("nope"))),
        settled(bookByIdStreamProvider(QStringLiteral("nope")))}) {
    EXPECT_EQ(none.kind, AsyncValue<std::optional<Book>>::Kind::data);
    ASSERT_TRUE(none.hasValue());
    EXPECT_FALSE(none.value->has_value());
  }
  const auto chapters = settled(chaptersStreamProvider(QStringLiteral("nope")));
  ASSERT_TRUE(chapters.hasValue());
  EXPECT_TRUE(chapters.value->empty());
}

TEST_F(BookProviders, FeaturedCellsHoldTheFeaturedBooks) {
  // Written before either cell is first read, so both are built from the changed row.
  await(database->customStatement(QStringLiteral("UPDATE books SET last_position_ms = 10")));
  EXPECT_EQ(settled(featuredBookProvider).value->value().id, QStringLiteral("b"));
  ASSERT_EQ(settled(featuredBooksProvider).value->size(), 1u);
}

TEST_F(BookProviders, ASoftDeletedBookLeavesTheStreamButNotTheIncludingDeletedCell) {
  auto stream = registry->notifier(bookByIdStreamProvider(QStringLiteral("b")));
  // The book has to be seen in the stream first; otherwise its absence later would not prove that
  // the deletion was noticed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return stream->state().value && stream->state().value->has_value(); }, 5000));
  settled(bookByIdIncludingDeletedFutureProvider(QStringLiteral("b")));
  await(database->bookDao().markFinished(QStringLiteral("b")));
  await(database->customStatement(QStringLiteral("UPDATE books SET deleted_at = 100 WHERE id = 'b'")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return stream->state().value && !stream->state().value->has_value(); }, 5000));
  // The read above stored the row as it was before the deletion, and a future cell does not update
  // itself. Without this call deletedAt would still be empty.
  registry->invalidate(bookByIdIncludingDeletedFutureProvider(QStringLiteral("b")));
  const auto stillThere = settled(bookByIdIncludingDeletedFutureProvider(QStringLiteral("b")));
  ASSERT_TRUE(stillThere.value && stillThere.value->has_value());
  EXPECT_TRUE((*stillThere.value)->deletedAt.has_value());
}

TEST_F(BookProviders, TheChapterStreamFollowsChapterChanges) {
  auto stream = registry->notifier(chaptersStreamProvider(QStringLiteral("b")));
  // Waits for the first result before inserting, so the one chapter seen later must come from an
  // update of the stream.
  ASSERT_TRUE(QTest::qWaitFor([&] { return stream->state().hasValue(); }, 5000));
  await(database->insert(database->bookChapters(), test::chapterRow(QStringLiteral("b"), 0, QStringLiteral("c0"))));
  EXPECT_TRUE(QTest::qWaitFor([&] { return stream->state().value && stream->state().value->size() == 1; }, 5000));
}

TEST_F(BookProviders, FinishedBooksStartAfreshAfterTheirLastWatcherWent) {
  // The watch lives as long as this object, so destroying it ends the watch.
  auto context = std::make_unique<QObject>();
  std::vector<size_t> seen;
  registry->watch(finishedBooksProvider, context.get(), [&](const AsyncValue<std::vector<Book>>& v) {
    if (v.hasValue()) seen.push_back(v.value->size());
  });
  auto first = registry->notifier(finishedBooksProvider);
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->state().hasValue(); }, 5000));
  EXPECT_TRUE(first->state().value->empty());
  await(database->bookDao().markFinished(QStringLiteral("b")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.empty() && seen.back() == 1; }, 5000));

  // Both the notifier and the watch must go before the cell is dropped; either one would keep it
  // alive. The removal may happen later in the event loop, hence the wait.
  first.reset();
  context.reset();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !registry->exists(finishedBooksProvider); }, 5000));
  auto again = registry->notifier(finishedBooksProvider);
  ASSERT_TRUE(QTest::qWaitFor([&] { return again->state().hasValue(); }, 5000));
  // The new cell runs its own query and finds the book that was marked finished while the old cell
  // existed.
  EXPECT_EQ(again->state().value->size(), 1u);
}

TEST_F(BookProviders, AFailingQueryPutsTheCellInItsErrorState) {
  // Taking away both table names makes the queries themselves fail, for one-time and stream cells
  // alike.
  await(database->customStatement(QStringLiteral("DROP TABLE book_chapters")));
  await(database->customStatement(QStringLiteral("ALTER TABLE books RENAME TO gone")));
  EXPECT_TRUE(settled(featuredBooksProvider).hasError());
  EXPECT_TRUE(settled(bookByIdFutureProvider(QStringLiteral("b"))).hasError());
  const auto stream = settled(bookByIdStreamProvider(QStringLiteral("b")));
  EXPECT_TRUE(stream.hasError());
  const auto chapters = settled(chaptersStreamProvider(QStringLiteral("b")));
  EXPECT_TRUE(chapters.hasError());
}

TEST_F(BookProviders, DisposingTheRegistryClosesTheDatabaseOnce) {
  registry->read(bookDaoProvider);
  settled(featuredBooksProvider);
  // Leaves a chapter stream started, so the registry is torn down with a query cell still in use.
  registry->notifier(chaptersStreamProvider(QStringLiteral("b")));
  registry.reset();
  // Closing may finish only after the reset has returned, so the test waits for the count and then
  // checks it again.
  EXPECT_TRUE(QTest::qWaitFor([&] { return closes == 1; }, 5000));
  EXPECT_EQ(closes, 1);
  // The object still exists through the test's pointer, but its connection is closed and a query
  // must throw.
  EXPECT_THROW(await(database->customSelect(QStringLiteral("SELECT 1"))), std::exception);
}

}  // namespace
}  // namespace vn::db
