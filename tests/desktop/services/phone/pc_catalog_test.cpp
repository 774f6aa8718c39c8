// The PC catalogue over a real library database: which books are offered,
// each with which files in which order, and the per-book check the book
// page's offer follows.
#include "desktop/services/phone/pc_catalog.h"

#include "desktop/data/phone/link/mock_phone_link.h"
#include "desktop/services/phone/phone_link_state.h"
#include "shared/core/db/database_provider.h"
#include "tests/support/data_folder/book_library.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

namespace vn::phone {
namespace {

using vn::test::await;

using phoneengine::PcCatalogBook;

QString idOf(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

class PcCatalogTest : public vn::test::BookLibraryFixture {
 protected:
  std::vector<PcCatalogBook> catalogue(std::optional<QString> bookId = std::nullopt) {
    return await(desktopPcCatalog(db, paths, std::move(bookId)));
  }
  // The offered files of each book, by book id.
  std::map<QString, QStringList> offered(std::optional<QString> bookId = std::nullopt) {
    std::map<QString, QStringList> files;
    for (const PcCatalogBook& book : catalogue(std::move(bookId))) files[book.id] = book.audioPaths;
    return files;
  }
  QString inBooks(const QString& name) const { return QDir(books).filePath(name); }
  void addChapter(const QString& bookId, qint64 index, const QString& audioPath, std::optional<QString> sourceId) {
    db::BookChaptersCompanion::InsertOptions options;
    options.chapterId = QStringLiteral("x%1").arg(index);
    options.audioSourceId = sourceId;
    await(db->insert(db->bookChapters(), db::BookChaptersCompanion::insert(bookId, index, "Extra", audioPath, 1000, options)));
  }
  void addSource(const QString& id, const QString& kind, const QString& locator) {
    await(db->insert(db->audioSourceRecords(),
                     db::AudioSourceRecordsCompanion::insert(id, kind, locator, "file", QDateTime::fromSecsSinceEpoch(1))));
  }
};

TEST_F(PcCatalogTest, BooksAreOfferedWithEachChapterFileOnceInFirstChapterOrder) {
  addBook(idOf(1), 9'000, {{"single.mp3", "s"}}, 100);
  addBook(idOf(2), 9'000, {{"a.mp3", "a"}, {"b.mp3", "b"}, {"a.mp3", "a"}}, 200);
  addBook(idOf(3), 9'000, {{"same.mp3", "x"}, {"same.mp3", "x"}}, 300);
  // Files in folders of their own are reached through desktop audio sources.
  addBook(idOf(4), 9'000, {{"e/one.mp3", "1"}, {"e/two.mp3", "2"}}, 400);
  // One chapter plays from a source of another kind: the whole book goes.
  addBook(idOf(5), 9'000, {{"d1.mp3", "1"}, {"d2.mp3", "2"}}, 500);
  addSource("src-uri", "content_uri", "content://phone/d3");
  addChapter(idOf(5), 2, "d3.mp3", QStringLiteral("src-uri"));
  // A chapter with neither a source nor a path cannot be named.
  addBook(idOf(6), 9'000, {{"g1.mp3", "1"}, {"g2.mp3", "2"}}, 600);
  addChapter(idOf(6), 2, "", std::nullopt);
  // No chapters and no file.
  addBook(idOf(7), 9'000, {{"h.mp3", "h"}}, 700, [](db::BooksCompanion& row) { row.audioPath = QString(); });
  addBook(idOf(8), 9'000, {{"gone.mp3", "g"}}, 800, [](db::BooksCompanion& row) {
    row.deletedAt = std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(900));
  });
  addBook(idOf(9), 9'000, {{"busy.mp3", "b"}}, 900, [](db::BooksCompanion& row) {
    row.audioImportState = QStringLiteral("importing");
  });
  addBook(idOf(10), 9'000, {{"notes.txt", "t"}}, 1000);

  const std::map<QString, QStringList> files = offered();
  const std::map<QString, QStringList> expected = {
      {idOf(1), {inBooks("single.mp3")}},
      {idOf(2), {inBooks("a.mp3"), inBooks("b.mp3")}},
      {idOf(3), {inBooks("same.mp3")}},
      {idOf(4), {inBooks("e/one.mp3"), inBooks("e/two.mp3")}},
  };
  EXPECT_EQ(files, expected);
  std::vector<QString> order;
  for (const PcCatalogBook& book : catalogue()) order.push_back(book.id);
  EXPECT_EQ(order, (std::vector<QString>{idOf(1), idOf(2), idOf(3), idOf(4)})) << "oldest added first";

  // One book asked for by id.
  EXPECT_EQ(offered(idOf(2)), (std::map<QString, QStringList>{{idOf(2), {inBooks("a.mp3"), inBooks("b.mp3")}}}));
  EXPECT_EQ(offered(idOf(4)), (std::map<QString, QStringList>{{idOf(4), {inBooks("e/one.mp3"), inBooks("e/two.mp3")}}}));
  for (int n : {5, 6, 7, 8, 9, 10, 77}) EXPECT_TRUE(catalogue(idOf(n)).empty()) << n;

  // The import ends: the book is offered.
  await(db->customUpdate("UPDATE books SET audio_import_state = 'ready' WHERE id = ?", db::sqlArgs(idOf(9))));
  EXPECT_EQ(offered(idOf(9)), (std::map<QString, QStringList>{{idOf(9), {inBooks("busy.mp3")}}}));

  const struct {
    QString id;
    bool lists;
  } checks[] = {{idOf(1), true}, {idOf(4), true}, {idOf(5), false}, {idOf(8), false}, {idOf(10), false}, {"77", false}};
  for (const auto& c : checks) EXPECT_EQ(await(pcListsBook(db, paths, c.id)), c.lists) << c.id.toStdString();
}

// Stored paths of another computer are looked for in the books folder of
// the paths the catalogue is given, not of another data folder.
TEST_F(PcCatalogTest, StoredPathsAreReRootedOntoTheBooksFolderOfTheGivenPaths) {
  addBook(idOf(1), 9'000, {{"moved.mp3", "m"}}, 100, [](db::BooksCompanion& row) {
    row.audioPath = QStringLiteral("D:\\old\\books\\moved.mp3");
    row.coverPath = std::optional<QString>(QStringLiteral("D:\\old\\books\\moved_cover_1.jpg"));
  });
  ASSERT_EQ(catalogue().size(), 1u);
  EXPECT_EQ(catalogue()[0].audioPaths, QStringList{inBooks("moved.mp3")});
  EXPECT_EQ(catalogue()[0].coverPath, inBooks("moved_cover_1.jpg"));
  QTemporaryDir other;
  const std::shared_ptr<storage::AppPaths> elsewhere = vn::test::pathsIn(other.path());
  const QDir otherBooks(elsewhere->initBooksDir());
  const std::vector<PcCatalogBook> there = await(desktopPcCatalog(db, elsewhere, std::nullopt));
  ASSERT_EQ(there.size(), 1u);
  EXPECT_EQ(there[0].audioPaths, QStringList{otherBooks.filePath("moved.mp3")});
  EXPECT_EQ(there[0].coverPath, otherBooks.filePath("moved_cover_1.jpg"));
}

TEST_F(PcCatalogTest, ABookWithABlankTitleIsCataloguedButNotListed) {
  addBook(idOf(1), 9'000, {{"t.mp3", "t"}}, 100, [](db::BooksCompanion& row) { row.title = QStringLiteral("   "); });
  EXPECT_EQ(catalogue().size(), 1u);
  EXPECT_FALSE(await(pcListsBook(db, paths, idOf(1))));
}

// The book page's offer: no without a library pull or for a refused book,
// without asking the catalogue; else the catalogue's answer, followed as the
// chapters change.
TEST_F(PcCatalogTest, TheOfferFollowsTheLinksLibraryTheRefusalsAndTheCatalogue) {
  addBook(idOf(1), 9'000, {{"a.mp3", "a"}, {"b.mp3", "b"}}, 100);
  auto link = std::make_shared<phonelink::MockPhoneLink>();
  phonelink::PhoneLinkState state = link->current();
  state.libraryAvailable = false;
  link->debugSet(state);
  int asked = 0;
  services::Registry registry({
      phonelink::phoneLinkProvider.overrideWithValue(std::static_pointer_cast<phonelink::PhoneLink>(link)),
      db::databaseProvider.overrideWithValue(db),
      vn::test::pathsOverride(paths),
      phonescreen::pcCatalogListsBookProvider.overrideWith([&](services::Ref& ref, const QString& bookId) {
        ++asked;
        return realPcCatalogListsBook(ref, bookId);
      }),
  });
  QObject watcher;
  std::optional<services::AsyncValue<bool>> seen;
  registry.watch(phonescreen::pcListsBookProvider(idOf(1)), &watcher,
                 [&](const services::AsyncValue<bool>& answer) { seen = answer; });
  const auto offer = [&] { return phonescreen::answeredYes(registry.read(phonescreen::pcListsBookProvider(idOf(1)))); };
  EXPECT_FALSE(offer());
  EXPECT_EQ(asked, 0) << "no library pull: the catalogue is not asked";

  state.libraryAvailable = true;
  link->debugSet(state);
  ASSERT_TRUE(vn::test::waitUntil(offer));
  state.refusedBookIds = {idOf(1)};
  link->debugSet(state);
  ASSERT_TRUE(vn::test::waitUntil([&] { return !offer(); }));

  // A chapter on a file of another kind: the catalogue no longer lists it.
  state.refusedBookIds = {};
  link->debugSet(state);
  ASSERT_TRUE(vn::test::waitUntil(offer));
  addSource("src-uri", "content_uri", "content://phone/c");
  addChapter(idOf(1), 2, "c.mp3", QStringLiteral("src-uri"));
  EXPECT_TRUE(vn::test::waitUntil([&] { return !offer(); }));
}

// A catalogue that cannot be read makes no offer.
TEST_F(PcCatalogTest, AFailedCatalogueCheckIsNoOffer) {
  auto link = std::make_shared<phonelink::MockPhoneLink>();
  phonelink::PhoneLinkState state = link->current();
  state.libraryAvailable = true;
  link->debugSet(state);
  services::Registry registry({
      phonelink::phoneLinkProvider.overrideWithValue(std::static_pointer_cast<phonelink::PhoneLink>(link)),
      phonescreen::pcCatalogListsBookProvider.overrideWith([](services::Ref&, const QString&) {
        return std::make_shared<services::FutureNotifier<bool>>(
            services::AsyncValue<bool>::failure(std::make_exception_ptr(std::runtime_error("database is locked"))));
      }),
  });
  QObject watcher;
  registry.watch(phonescreen::pcListsBookProvider(idOf(1)), &watcher, [](const services::AsyncValue<bool>&) {});
  const services::AsyncValue<bool> answer = registry.read(phonescreen::pcListsBookProvider(idOf(1)));
  EXPECT_TRUE(answer.hasError());
  EXPECT_FALSE(phonescreen::answeredYes(answer));
}

}  // namespace
}  // namespace vn::phone
