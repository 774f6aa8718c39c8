// The real library repository over a real SQLite library, a books folder of
// the test's own and a scripted import engine.
#include "desktop/data/real/real_library_repository.h"

#include "desktop/data/repositories/map_book.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/storage/app_paths.h"
#include "shared/features/library/import_errors/import_exception.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/data_folder/new_library_file.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace vn::repositories {
namespace {

using namespace std::chrono_literals;
using importerrors::ImportException;
using importerrors::ImportProblem;

// A scripted import engine: each scan answers with the next script entry.
class ScriptedEngine final : public OnePathImportEngine {
 public:
  // One entry scripts both halves of an import: scan returns the candidates and importSelected the
  // items. The tests fill it by position, so the order of the fields matters.
  struct Answer {
    std::vector<OnePathCandidate> candidates;
    std::vector<OnePathBatchItem> items;
    bool holdScan = false;  // the scan waits until released
  };
  std::vector<Answer> answers;
  QStringList events;
  // One flag serves every held scan and is not set back, so once it is true a later entry with
  // holdScan passes straight through.
  bool released = false;

  QCoro::Task<OnePathScan> scan(QString path) override {
    // The number is taken before the first suspension, so two scans that overlap would still get
    // different entries. A scan past the end of the script answers with no candidates.
    const size_t n = scans_++;
    events << "scan:" + path;
    const Answer answer = n < answers.size() ? answers[n] : Answer{};
    // Polling with a sleep hands control back to the event loop, so the test body can look at
    // events while the scan hangs. Until release only "scan:" is logged; "scanned:" follows after
    // it.
    if (answer.holdScan) {
      while (!released) co_await QCoro::sleepFor(5ms);
    }
    events << "scanned:" + path;
    // The entry number travels inside the scan result, which lets importSelected find the items of
    // the same entry even if another scan has started since.
    co_return OnePathScan{answer.candidates, std::make_shared<size_t>(n)};
  }
  QCoro::Task<std::vector<OnePathBatchItem>> importSelected(OnePathScan scan) override {
    // The cast is unchecked and must name the type that scan stored, a size_t. The script needs an
    // entry for each import that gets this far, since answers[n] is read without a range check.
    const size_t n = *std::static_pointer_cast<const size_t>(scan.result);
    co_return answers[n].items;
  }

 private:
  size_t scans_ = 0;
};

// Each test gets a new in-memory database, preference store and engine, and a temporary folder.
// Rows go straight into the database, past the repository, so what a test reads back shows how the
// repository maps and orders them.
class RealLibraryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = vn::test::openMemoryLibrary();
    prefs_ = prefs::PreferenceStore::inMemory();
    // Besides returning the folder, this makes it known to paths_. Without it a stored cover path
    // would be mapped as it is and not onto the books folder.
    books_ = paths_->initBooksDir();
    engine_ = std::make_shared<ScriptedEngine>();
    RealLibraryServices s;
    s.database = db_;
    s.prefs = prefs_;
    // withEngine_ is read at each call and not when the repository is built, so a test can take
    // the engine away half way through.
    s.importEngine = [this] { return withEngine_ ? engine_ : nullptr; };
    s.deleteBook = [this](QString id) -> QCoro::Task<void> {
      deleted_ << id;
      co_return;
    };
    s.paths = paths_;
    repo_ = std::make_unique<RealLibraryRepository>(std::move(s));
  }
  void TearDown() override {
    // The repository goes first, because it works over the database that is closed next.
    repo_.reset();
    test::await(db_->close());
  }

  // Books last 600000 ms, ten minutes, and are added at noon on the given day of January 2026, so
  // a higher addedDay is a newer book. It must be 1 to 31 to make a valid date. The id also gives
  // the title and the file name.
  void addBook(const QString& id, qint64 positionMs, bool finished, int addedDay,
               std::optional<QString> coverPath = std::nullopt) {
    auto book = db::BooksCompanion::insert(id, "Title " + id, id + ".mp3", 600000,
                                           QDateTime(QDate(2026, 1, addedDay), QTime(12, 0)));
    book.lastPositionMs = positionMs;
    if (finished) book.finishedAt = std::optional<QDateTime>(QDateTime(QDate(2026, 2, 1), QTime(9, 0)));
    if (coverPath) book.coverPath = coverPath;
    test::await(db_->insert(db_->books(), book));
  }
  // The file is closed and flushed when f goes out of scope, so it has its full size once the path
  // is returned. The bytes are filler, not a real picture: the copying tests depend on name and
  // size alone.
  QString writeFile(const QString& name, qint64 bytes) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'p'));
    return path;
  }
  // Runs the event loop until the first value or error, and gives nullopt after ten seconds
  // without one. A stream passed as a temporary is let go by the caller after this; to see later
  // values, keep it in a variable.
  template <class T>
  static std::optional<services::AsyncValue<T>> settled(const std::shared_ptr<services::ValueStream<T>>& stream) {
    if (!QTest::qWaitFor([&] { return !stream->latest().isLoading(); }, 10000)) return std::nullopt;
    return stream->latest();
  }
  // The pointer must not be null, since rethrowing a null one is undefined; callers check hasError
  // first. An exception outside std::exception would pass through to the test.
  static QString messageOf(std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }

  // Declared before paths_, whose initialiser uses it. Members are destroyed in reverse order, so
  // the folder is removed after everything declared below it.
  QTemporaryDir dir_;
  std::shared_ptr<storage::AppPaths> paths_ = vn::test::pathsIn(dir_.filePath("support"));
  QString books_;
  std::shared_ptr<db::AppDatabase> db_;
  std::shared_ptr<prefs::PreferenceStore> prefs_;
  std::shared_ptr<ScriptedEngine> engine_;
  bool withEngine_ = true;
  QStringList deleted_;
  std::unique_ptr<RealLibraryRepository> repo_;
};

TEST_F(RealLibraryFixture, HomeFeedListsAndOrders) {
  // Position and finish mark together choose the shelf. A book at zero counts as not begun even
  // when finished; one with a place is being listened to unless finished, so "finished-with-place"
  // lands on neither shelf.
  addBook("finished-at-zero", 0, true, 1);
  addBook("new-old", 0, false, 2);
  addBook("new-young", 0, false, 9);
  addBook("listening-a", 5000, false, 3);
  addBook("listening-b", 5000, false, 4);
  addBook("finished-with-place", 5000, true, 5);
  // Stored before the feed is first watched. Book a was added on 3 January and b on the 4th, so
  // without this pause on 1 March b would come first.
  test::await(prefs_->setInt("paused_at_listening-a", QDateTime(QDate(2026, 3, 1), QTime(8, 0)).toMSecsSinceEpoch()));
  const auto feed = settled(repo_->watchHomeFeed());
  ASSERT_TRUE(feed && feed->value);
  QStringList listening, fresh;
  for (const Book& b : feed->value->continueListening) listening << b.id;
  for (const Book& b : feed->value->recentlyAdded) fresh << b.id;
  EXPECT_EQ(listening, (QStringList{"listening-a", "listening-b"})) << "paused later than b was added";
  EXPECT_EQ(fresh, (QStringList{"new-young", "new-old", "finished-at-zero"}));
  EXPECT_TRUE(feed->value->freeAudiobooks.empty());
  EXPECT_EQ(feed->value->continueListening[0].lastPlayedAt,
            std::optional<QDateTime>(QDateTime(QDate(2026, 3, 1), QTime(8, 0))));

  // The stream is held here so that it goes on receiving values. It must settle before the next
  // insert, because the wait below reads the value inside latest() without checking for one.
  auto stream = repo_->watchHomeFeed();
  ASSERT_TRUE(settled(stream));
  addBook("later", 0, false, 20);
  // Three books were on the shelf before, so a size of four can only come from a value read after
  // the insert.
  ASSERT_TRUE(QTest::qWaitFor([&] { return stream->latest().value->recentlyAdded.size() == 4; }, 10000))
      << "a new value on every change of the books table";
}

// A large library: Home holds every book begun and the twenty newest of
// the others, read in the order they were added.
TEST_F(RealLibraryFixture, HomeFeedOfManyBooksHoldsTheNewestTwentyNotBegun) {
  for (int day = 1; day <= 28; ++day) addBook(QStringLiteral("new-%1").arg(day), 0, false, day);
  // These two have a place, so they must not use up any of the twenty slots. The finished one must
  // not show among the begun books either.
  addBook("listening", 5000, false, 1);
  addBook("done", 5000, true, 2);
  const auto feed = settled(repo_->watchHomeFeed());
  ASSERT_TRUE(feed && feed->value);
  QStringList fresh;
  for (const Book& b : feed->value->recentlyAdded) fresh << b.id;
  QStringList newest;
  // Days 28 down to 9 make twenty ids; days 1 to 8 fall off the end.
  for (int day = 28; day > 8; --day) newest << QStringLiteral("new-%1").arg(day);
  EXPECT_EQ(fresh, newest);
  ASSERT_EQ(feed->value->continueListening.size(), 1u);
  EXPECT_EQ(feed->value->continueListening[0].id, "listening");
}

// Many books begun: the Continue listening shelf holds the twenty latest by
// their last pause, else by the day they were added, whichever of them were
// paused; the same after a saved position.
TEST_F(RealLibraryFixture, HomeFeedOfManyBooksBegunHoldsTheTwentyLatestPlayed) {
  for (int day = 1; day <= 28; ++day) {
    const QString id = QStringLiteral("begun-%1").arg(day);
    addBook(id, 5000, false, day);
    // Odd days get a pause in March, later than every adding day in January. So begun-1, the
    // oldest by adding day, still ranks 14th; picking the twenty newest rows before looking at the
    // pauses would lose it.
    if (day % 2 == 1) {
      test::await(prefs_->setInt(prefs::PrefsKeys::pausedAtFor(id),
                                 QDateTime(QDate(2026, 3, day), QTime(8, 0)).toMSecsSinceEpoch()));
    }
  }
  // Fourteen paused books, 27 down to 1, take places 0 to 13. Six unpaused ones, 28, 26, 24, 22,
  // 20 and 18, fill places 14 to 19.
  QStringList expected;
  for (int day = 27; day >= 1; day -= 2) expected << QStringLiteral("begun-%1").arg(day);  // paused, latest first
  for (int day = 28; expected.size() < 20; day -= 2) expected << QStringLiteral("begun-%1").arg(day);  // by the day added
  const auto ids = [](const HomeFeed& feed) {
    QStringList out;
    for (const Book& b : feed.continueListening) out << b.id;
    return out;
  };
  auto stream = repo_->watchHomeFeed();
  const auto feed = settled(stream);
  ASSERT_TRUE(feed && feed->value);
  EXPECT_EQ(ids(*feed->value), expected);

  // begun-28 is the first of the unpaused books, at index 14. Saving a position is not a pause, so
  // it must keep that place and not jump to the front.
  test::await(db_->bookDao().updatePosition(QStringLiteral("begun-28"), std::chrono::milliseconds(9000)));
  // The books start at 5000 ms, so 9000 at index 14 tells the value read after the save from the
  // first one, and also shows that the book has not moved.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return stream->latest().value->continueListening[14].position == std::chrono::milliseconds(9000); }, 10000));
  EXPECT_EQ(ids(*stream->latest().value), expected);
}

TEST_F(RealLibraryFixture, OneBookAndItsChapters) {
  addBook("b1", 0, false, 1);
  const auto book = settled(repo_->watchBook("b1"));
  ASSERT_TRUE(book && book->value);
  EXPECT_EQ(book->value->author, "Unknown author");
  EXPECT_EQ(book->value->formatLabel, QString("MP3"));

  // A stream reports an unknown id as its error state, while bookById throws; both carry the same
  // message.
  const auto missing = settled(repo_->watchBook("nope"));
  ASSERT_TRUE(missing && missing->hasError());
  EXPECT_EQ(messageOf(missing->error), "No book with id nope");
  try {
    test::await(repo_->bookById("nope"));
    ADD_FAILURE() << "no book, no answer";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "No book with id nope");
  }

  int index = 0;
  // Starts are the running sum of the lengths: 0 s, then 60 s, then 60 + 90 = 150 s. The 999
  // written to each row would show up at once if it were used.
  for (qint64 ms : {60000, 90000, 30000}) {
    auto row = db::BookChaptersCompanion::insert("b1", index, QStringLiteral("C%1").arg(index), "b1.mp3", ms);
    row.startMs = 999;  // the rows' own marks are not used
    test::await(db_->insert(db_->bookChapters(), row));
    ++index;
  }
  const std::vector<Chapter> chapters = test::await(repo_->chapters("b1"));
  ASSERT_EQ(chapters.size(), 3u);
  EXPECT_EQ(chapters[0].start, 0s);
  EXPECT_EQ(chapters[1].start, 60s);
  EXPECT_EQ(chapters[2].start, 150s);
  // A chapter holds its start but not its end. The second runs from 60 s up to 150 s, so 150 s
  // belongs to the third alone and no position falls into two chapters.
  EXPECT_TRUE(chapters[2].contains(150s));
  EXPECT_FALSE(chapters[1].contains(150s));

  // Four UTF-8 bytes of one character become two UTF-16 units in a QString, so taking just the
  // first QChar would cut it in half.
  EXPECT_EQ(firstGlyph(QString::fromUtf8("\xF0\x9F\x93\x9A Books")), QString::fromUtf8("\xF0\x9F\x93\x9A"));
  EXPECT_EQ(firstGlyph("Emma"), "E");
  EXPECT_EQ(firstGlyph(""), "");
}

TEST_F(RealLibraryFixture, AddsRunOneAfterAnotherAndMapTheirFailures) {
  // The second script entry answers with this id, and the add then returns the book with that id,
  // so its row has to exist beforehand.
  addBook("made", 0, false, 1);
  OnePathCandidate audio{true, true, std::nullopt};
  // The entries are used in the order of the scans: a failed item whose text becomes the error's
  // detail, an item that was added, a locked candidate, no candidate at all, and a candidate that
  // yields no item. Only the first scan is held.
  engine_->answers = {
      {{audio}, {OnePathBatchItem{false, std::nullopt, nullptr, QStringLiteral("Copy failed")}}, true},
      {{audio}, {OnePathBatchItem{true, QStringLiteral("made"), nullptr, std::nullopt}}, false},
      {{OnePathCandidate{false, true, QStringLiteral("locked.aax")}}, {}, false},
      {{}, {}, false},
      {{audio}, {}, false},
  };
  auto first = repo_->addAudiobook("/in/first.m4b");
  auto second = repo_->addAudiobook("/in/second.m4b");
  std::optional<QString> firstError;
  std::optional<Book> secondBook;
  // The coroutine reads its captures through the closure after it suspends, so run has to be a
  // named variable that outlives both. The first failure is caught here so that the second add is
  // still awaited.
  auto run = [&]() -> QCoro::Task<void> {
    try {
      co_await first;
    } catch (const ImportException& e) {
      firstError = e.detail();
    }
    secondBook = co_await second;
  };
  auto both = run();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !engine_->events.isEmpty(); }, 10000));
  // One more turn of the event loop gives a second scan that started too early the chance to log
  // itself before the check.
  QCoreApplication::processEvents();
  EXPECT_EQ(engine_->events, (QStringList{"scan:/in/first.m4b"})) << "the second waits for the first";
  engine_->released = true;
  test::await(std::move(both));
  // The second scan begins after the first has ended, and the failure of the first add does not
  // stop it.
  EXPECT_EQ(engine_->events,
            (QStringList{"scan:/in/first.m4b", "scanned:/in/first.m4b", "scan:/in/second.m4b", "scanned:/in/second.m4b"}));
  EXPECT_EQ(firstError, QString("Copy failed"));
  ASSERT_TRUE(secondBook);
  EXPECT_EQ(secondBook->id, "made");

  struct Case {
    const char* path;
    ImportProblem problem;
    const char* file;
  };
  // These must stay in step with the last three script entries. The locked case names the file the
  // candidate reported, locked.aax, and not the path given; the other two name the last part of
  // the given path.
  for (const Case& c : {Case{"/in/locked", ImportProblem::drm, "locked.aax"},
                        Case{"/in/notes.txt", ImportProblem::unsupported, "notes.txt"},
                        Case{"/in/empty.mp3", ImportProblem::unknown, "empty.mp3"}}) {
    try {
      test::await(repo_->addAudiobook(c.path));
      ADD_FAILURE() << c.path;
    } catch (const ImportException& e) {
      EXPECT_EQ(e.problem(), c.problem) << c.path;
      EXPECT_EQ(e.path(), c.file) << c.path;
      if (c.problem == ImportProblem::unknown) {
        EXPECT_EQ(e.detail(), QString("The audiobook was not added."));
      }
    }
  }

  // The same repository now finds no engine. That is a logic_error and not an ImportException,
  // because no file is at fault.
  withEngine_ = false;
  try {
    test::await(repo_->addAudiobook("/in/x.mp3"));
    ADD_FAILURE() << "no engine";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "The import engine is not available.");
  }
}

TEST_F(RealLibraryFixture, EditsCopyTheCoverAndDeleteOnlyTheOldManagedCopy) {
  // An empty file will do, as the test only looks at whether it exists. The row below stores the
  // bare file name, so the update has to resolve it against the books folder to find the old copy.
  const QString old = QDir(books_).filePath("b1_cover_100.jpg");
  QFile(old).open(QIODevice::WriteOnly);
  addBook("b1", 0, false, 1, QStringLiteral("b1_cover_100.jpg"));
  {
    // The template is set beforehand; otherwise the later check that a new picture clears it would
    // pass without proving anything.
    db::BooksCompanion v;
    v.coverTemplateId = std::optional<QString>("ember_grid");
    test::await(db_->bookDao().updateEditedDetails("b1", v));
  }
  // The upper-case extension is deliberate: the copy's name must end in ".png".
  const QString picture = writeFile("Holiday.PNG", 2048);
  BookUpdate update{.title = QStringLiteral("  New Title "), .author = QStringLiteral("   "), .genre = QStringLiteral(" Poetry "),
                    .year = 1999, .coverImagePath = picture};
  const Book edited = test::await(repo_->updateBook("b1", update));
  EXPECT_EQ(edited.title, "New Title");
  EXPECT_EQ(edited.author, "Unknown author") << "a blank author is stored as none";
  EXPECT_EQ(edited.genre, QString("Poetry"));
  EXPECT_EQ(edited.releaseYear, 1999);
  EXPECT_FALSE(edited.coverTemplateId.has_value()) << "a new picture clears the template";
  ASSERT_TRUE(edited.coverPath.has_value());
  const QString name = QFileInfo(*edited.coverPath).fileName();
  EXPECT_TRUE(QRegularExpression("^b1_cover_\\d{13}\\.png$").match(name).hasMatch()) << name.toStdString();
  EXPECT_TRUE(QFileInfo::exists(QDir(books_).filePath(name)));
  EXPECT_FALSE(QFileInfo::exists(old)) << "the previous copy is deleted";
  EXPECT_TRUE(QFileInfo::exists(picture)) << "the source stays";

  // A field left out keeps its stored value, as the title does here, so removing a year or a cover
  // takes a flag of its own. Clearing the cover deletes the managed copy as well.
  const Book cleared = test::await(repo_->updateBook("b1", BookUpdate{.clearYear = true, .clearCover = true}));
  EXPECT_FALSE(cleared.coverPath.has_value());
  EXPECT_FALSE(cleared.releaseYear.has_value());
  EXPECT_EQ(cleared.title, "New Title");
  EXPECT_FALSE(QFileInfo::exists(QDir(books_).filePath(name)));

  try {
    // Even an update that changes nothing looks the book up first, so an unknown id is reported
    // and not passed over.
    test::await(repo_->updateBook("gone", BookUpdate{}));
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "No book with id gone");
  }
  test::await(repo_->deleteBook("b1"));
  EXPECT_EQ(deleted_, QStringList{"b1"});
}

TEST_F(RealLibraryFixture, PictureCopiesCheckTypeAndSize) {
  // The limit is inclusive: a file of exactly 26214400 bytes is copied, and one byte more is
  // refused below.
  const QString exact = writeFile("exact.webp", RealLibraryRepository::kMaxPictureBytes);
  // The covers folder is not made by the test, so the copy has to create it.
  const QString copy = test::await(RealLibraryRepository::copyPictureIntoAppData(exact, "b_cover", dir_.path(), "covers"));
  EXPECT_EQ(QFileInfo(copy).absolutePath(), QDir(dir_.filePath("covers")).absolutePath());
  EXPECT_EQ(QFileInfo(copy).size(), RealLibraryRepository::kMaxPictureBytes);

  struct Case {
    QString source;
    ImportProblem problem;
    std::optional<QString> detail;
  };
  const QString tooBig = writeFile("big.jpg", RealLibraryRepository::kMaxPictureBytes + 1);
  // Each file breaks one rule. The absent file and the empty one have accepted extensions, so they
  // get past the type check and fail for their own reason. A case without a detail leaves the
  // detail unchecked.
  for (const Case& c : {Case{tooBig, ImportProblem::corrupt, QStringLiteral("picture larger than 26214400 bytes")},
                        Case{writeFile("doc.gif", 10), ImportProblem::unsupported, std::nullopt},
                        Case{dir_.filePath("absent.png"), ImportProblem::missing, std::nullopt},
                        Case{writeFile("empty.jpeg", 0), ImportProblem::empty, std::nullopt}}) {
    try {
      test::await(RealLibraryRepository::copyPictureIntoAppData(c.source, "b_cover", dir_.path(), "covers"));
      ADD_FAILURE() << c.source.toStdString();
    } catch (const ImportException& e) {
      EXPECT_EQ(e.problem(), c.problem) << c.source.toStdString();
      if (c.detail) {
        EXPECT_EQ(e.detail(), c.detail);
      }
    }
  }
  // The source was copied without trouble above, so the name is the sole reason for refusal.
  // Joined to the covers folder, "../b_cover" would land one level up.
  EXPECT_THROW(test::await(RealLibraryRepository::copyPictureIntoAppData(exact, "../b_cover", dir_.path(), "covers")),
               ImportException)
      << "a book id never names a path outside the folder";
}

TEST_F(RealLibraryFixture, DeleteIfManagedStaysStrictlyInsideTheFolder) {
  const QString inside = QDir(books_).filePath("a_cover_1.jpg");
  QFile(inside).open(QIODevice::WriteOnly);
  const QString outside = writeFile("a_cover_2.jpg", 1);
  // The sibling's path begins with the whole text of books_, so a plain prefix comparison without
  // a separator would take it for a path inside.
  QDir().mkpath(books_ + "2");
  const QString sibling = books_ + "2/a_cover_3.jpg";
  QFile(sibling).open(QIODevice::WriteOnly);
  // Beside the books folder, named through it.
  const QString beside = QDir::cleanPath(books_ + "/../a_cover_4.jpg");
  QFile(beside).open(QIODevice::WriteOnly);
  // The path is what the call is given and the file is what is looked at afterwards. They differ
  // where the path climbs out through "/..": its text starts with the books folder, but the file
  // lies beside it.
  struct Case {
    QString path;
    QString file;
    bool removed;
  };
  for (const Case& c : {Case{outside, outside, false}, Case{sibling, sibling, false},
                        Case{books_ + "/../a_cover_4.jpg", beside, false},
                        Case{books_, books_, false},
                        Case{books_ + "/missing.jpg", {}, false}, Case{inside, inside, true}}) {
    RealLibraryRepository::deleteIfManaged(c.path, books_);
    if (!c.file.isEmpty()) {
      EXPECT_EQ(QFileInfo::exists(c.file), !c.removed) << c.path.toStdString();
    }
  }
  // The loop has already removed the inside file, so these two calls check no more than that the
  // function returns without throwing.
  RealLibraryRepository::deleteIfManaged("", books_);
  RealLibraryRepository::deleteIfManaged(inside, "");
}

}  // namespace
}  // namespace vn::repositories
