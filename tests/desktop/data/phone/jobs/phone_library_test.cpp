// The library pull over real files in a temporary phone folder, a real hash
// cache and pull roster, a catalogue and a planner the test scripts, and a
// manual clock: pages and cursors, the five-phone limit, manifests that stay
// byte-identical, refusals that come and go, blobs that stop being served
// once their file changes, and covers.
#include "desktop/data/phone/jobs/phone_library.h"

#include "desktop/data/phone/jobs/pull_errors.h"
#include "desktop/data/phone/link/pairing_controller.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/bundle/bundle_errors.h"
#include "shared/core/sync/canonical_json.h"
#include "shared/core/sync/link/base64url.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/desktop/data/phone/jobs/engine_fixture.h"
#include "tests/desktop/data/phone/jobs/job_engine_fixture.h"
#include "tests/support/await_task.h"
#include "tests/support/file_bytes.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace vn::phoneengine {
namespace {

using namespace std::chrono_literals;
using vn::test::await;
using testing::errorOf;

// The manual clock starts here, so a manifest made before the clock is advanced carries exactly
// this value as createdAtMs.
constexpr qint64 kStartMs = 1'700'000'000'000;

// "00000000-0000-4000-8000-00000000000<n>"
QString bookId(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

// The name can be passed on its own so that a test can present the same phone id under a new name,
// which the library reports as a change.
phonelink::PairedPhoneRecord phone(const QString& id, const QString& name = QStringLiteral("Pixel")) {
  phonelink::PairedPhoneRecord record;
  record.phoneId = id;
  record.name = name;
  return record;
}

// Books may be added before or after make(). The catalogue read at start-up stays in use for two
// seconds of the manual clock, so a book added after make() shows up only once later() has moved
// the clock on.
class PhoneLibraryTest : public ::testing::Test {
 protected:
  // This sets only a path. Book files are written straight into `dir`, so they stay apart from the
  // hash cache, roster and part files kept below `folder`.
  void SetUp() override { folder = dir.filePath("phone"); }
  void TearDown() override {
    // The callbacks given to the library capture this fixture, and its background work reads files
    // in the temporary folder. Waiting for idle after dispose() keeps that work from running on
    // into the destruction of both. A test may already have disposed the library itself, as a
    // repeated dispose() is allowed.
    if (library) {
      library->dispose();
      await(library->backgroundIdle());
    }
  }

  // Writing to a name already in use replaces that file, which is how the tests change audio or a
  // cover behind the library's back.
  QString write(const QString& name, const QByteArray& bytes) { return vn::test::writeFile(dir.filePath(name), bytes); }
  // A listable book with one audio file per name, added at `addedAtMs`.
  PcCatalogBook& addBook(int n, qint64 addedAtMs, QStringList files = {}, const QByteArray& bytes = "audio") {
    PcCatalogBook book;
    book.id = bookId(n);
    // The blanks around the title are there for the library to trim: pages are expected to show
    // "Book 1".
    book.title = QStringLiteral("  Book %1  ").arg(n);
    book.durationMs = 60'000;
    book.addedAt = QDateTime::fromMSecsSinceEpoch(addedAtMs, Qt::UTC);
    if (files.isEmpty()) files << QStringLiteral("b%1.mp3").arg(n);
    // Each file gets the same bytes, so two files of one book share a SHA-256 until a test
    // rewrites one of them. The default "audio" is 5 bytes, the figure the size checks build on.
    for (const QString& name : files) book.audioPaths << write(name, bytes);
    catalogue.push_back(book);
    // The reference points into a vector, so the next addBook may invalidate it. Use it at once,
    // as in `addBook(1, 1'000).title = ...`.
    return catalogue.back();
  }

  // The plan of a book: its audio files on disk and an in-memory part.
  QCoro::Task<sync::BundleWritePlan> plan(QString id, QString bundleId) {
    // Counted before anything can throw, so failed attempts are included. The retry test relies on
    // this to see two attempts.
    ++plans;
    // A throwing hook stands in for a planner failure. It runs ahead of the lookup, so the failure
    // does not depend on the state of the catalogue or the files.
    if (planHook) planHook(id);
    const auto found = std::find_if(catalogue.begin(), catalogue.end(), [&](const auto& b) { return b.id == id; });
    if (found == catalogue.end()) throw PullUnavailable("gone");
    sync::BundleWritePlan planned;
    planned.manifest.bundleId = bundleId;
    // A filler value: the finished manifest is expected to carry the library's own creation time,
    // kStartMs in the first case, and not this 1.
    planned.manifest.createdAtMs = 1;
    planned.manifest.book.title = manifestTitle.value_or(found->title);
    planned.manifest.book.category = QStringLiteral("audiobook");
    int i = 0;
    for (const QString& path : found->audioPaths) {
      // The reason text matters. A book refused for "missing_file" is listed again once its file
      // is back, while one refused for "layout" stays refused after a new catalogue read.
      if (!QFileInfo::exists(path)) throw PullUnavailable("missing_file");
      // The counter goes up before it is used in the path, and the file id below uses the same
      // value: the first file becomes audio/1.mp3 with id f1.
      sync::BundlePart part = sync::BundlePart::onDisk(QStringLiteral("audio/%1.mp3").arg(++i), "audio", path);
      part.mime = QStringLiteral("audio/mpeg");
      part.fileId = QStringLiteral("f%1").arg(i);
      planned.parts.push_back(std::move(part));
    }
    planned.parts.push_back(sync::BundlePart::inMemory("transcripts/0.json", "transcript", memoryPart));
    // Runs when the parts are planned but not yet handed back for hashing, so a hook that rewrites
    // the file here makes it differ from what was planned. front() is valid because addBook gives
    // a book at least one file.
    if (afterPlan) afterPlan(found->audioPaths.front());
    co_return planned;
  }

  std::shared_ptr<PhoneLibrary> make() {
    hashes = LibraryHashes::create(folder, clock, [this](const QString& tag, std::exception_ptr) { failures << tag; },
                                   [this](QString path) -> QCoro::Task<QString> {
                                     // Counts real hashing of files, so a number that stays the
                                     // same shows that the cache answered. The in-memory part does
                                     // not pass through here: a book with two audio files and that
                                     // part adds 2.
                                     ++fileHashes;
                                     co_return co_await hashFileInIsolate(path);
                                   });
    roster = std::make_shared<PullRoster>(QDir(folder).filePath("pull-roster.json"), clock,
                                          [this](const QString& tag, std::exception_ptr) { failures << tag; });
    PhoneLibrary::Options options;
    options.clock = clock;
    options.onError = [this](const QString& tag, std::exception_ptr) { failures << tag; };
    // Ids are numbered in the order they are asked for, so "bundle-2" after an unchanged request
    // in between also proves that the unchanged request took no new id.
    options.newBundleId = [this] { return QStringLiteral("bundle-%1").arg(++bundleIds); };
    library = PhoneLibrary::create(
        [this]() -> QCoro::Task<std::vector<PcCatalogBook>> {
          // Counted before the failure below, so a failed read can be told from a read that was
          // not tried.
          ++reads;
          if (catalogueFails) throw std::runtime_error("database is locked");
          // A copy: a co_returned member would be moved from.
          std::vector<PcCatalogBook> books = catalogue;
          co_return books;
        },
        hashes, [this](QString id, QString bundleId) { return plan(std::move(id), std::move(bundleId)); }, roster, options);
    // Subscribed before start-up has settled, so a change told during start-up would be counted
    // too. The roster test expects exactly 5 after five new phones, which leaves no room for one.
    changes = library->followChanges([this] { ++changed; });
    // The start-up read queues the cover warm-up behind itself.
    await(library->backgroundIdle());
    await(library->backgroundIdle());
    return library;
  }

  sync::LibraryPage page(const QString& phoneId = QStringLiteral("phone-a"), std::optional<QString> cursor = std::nullopt,
                         int limit = 50) {
    // A refusal leaves await() as an exception, which lets errorOf() and EXPECT_THROW check it
    // around a plain call.
    return await(library->page(phoneId, std::move(cursor), limit));
  }
  QStringList ids(const sync::LibraryPage& p) const {
    QStringList out;
    for (const auto& item : p.items) out << item.desktopBookId;
    return out;
  }
  QByteArray manifestOf(int n, const QString& phoneId = QStringLiteral("phone-a")) {
    // The book number need not be in the catalogue. The request counts for the roster either way:
    // a phone not yet in it is added if there is room.
    return await(library->manifest(phone(phoneId), bookId(n)));
  }
  // Lets the catalogue be read again.
  void later() { clock->advance(2001ms); }

  // Members are destroyed in reverse order, so the folder goes last, after the library, roster and
  // hash cache that keep files in it. The counters and `failures` likewise outlive the objects
  // whose callbacks write to them.
  QTemporaryDir dir;
  QString folder;
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(kStartMs);
  std::vector<PcCatalogBook> catalogue;
  bool catalogueFails = false;
  int reads = 0;
  int plans = 0;
  int fileHashes = 0;
  int bundleIds = 0;
  int changed = 0;
  // Both hooks are read at each plan, so a test can set, swap or clear them between requests
  // without calling make() again.
  std::function<void(const QString& id)> planHook;
  std::function<void(const QString& path)> afterPlan;
  std::optional<QString> manifestTitle;
  QByteArray memoryPart = R"([[{"w":"Hello","s":0,"e":400}]])";
  QStringList failures;
  std::shared_ptr<LibraryHashes> hashes;
  std::shared_ptr<PullRoster> roster;
  std::shared_ptr<PhoneLibrary> library;
  std::shared_ptr<void> changes;
};

TEST_F(PhoneLibraryTest, PagesListNewerBooksFirstThenByIdAndCursorsResume) {
  // Started with an empty catalogue to check the empty page first. That empty read is then the one
  // being reused, hence later() after the books are added.
  make();
  const sync::LibraryPage empty = page();
  EXPECT_TRUE(empty.items.empty());
  EXPECT_FALSE(empty.next);
  EXPECT_TRUE(empty.pullAllowed);
  // With nothing to follow, the JSON leaves `next` out altogether and does not send a null.
  EXPECT_EQ(sync::compactJson(empty.toJson()), R"({"items":[],"pullAllowed":true})");

  addBook(3, 5'000);
  addBook(2, 9'000);
  addBook(1, 9'000);  // the same millisecond as book 2: ordered by id
  addBook(4, -50);    // before the epoch: listed as 0
  addBook(5, 7'000);
  // Book 5 would stand between books 2 and 3 at 7,000, but a title of blanks is empty once
  // trimmed. The full order is therefore 1, 2, 3, 4.
  catalogue.back().title = QStringLiteral("   ");  // not listable
  later();

  const sync::LibraryPage first = page("phone-a", std::nullopt, 2);
  EXPECT_EQ(ids(first), QStringList({bookId(1), bookId(2)}));
  ASSERT_TRUE(first.next);
  // The cursor names the last book given, not the first of the next page, so it stays usable when
  // the following book disappears.
  EXPECT_EQ(*first.next, sync::b64urlEncode(QByteArray("9000:") + bookId(2).toUtf8()));
  EXPECT_EQ(first.items[0].title, QStringLiteral("Book 1"));
  EXPECT_EQ(first.items[0].addedAtMs, 9'000);

  // A cursor between the two books of one millisecond resumes with the second.
  const sync::LibraryPage between = page("phone-a", libraryCursorOf(9'000, bookId(1)), 50);
  EXPECT_EQ(ids(between), QStringList({bookId(2), bookId(3), bookId(4)}));
  EXPECT_FALSE(between.next) << "exactly the remaining entries";
  EXPECT_EQ(between.items.back().addedAtMs, 0);

  // Two books are left and the limit is 2. A full page alone must not produce a cursor, or the
  // phone would fetch one more page just to find it empty.
  const sync::LibraryPage rest = page("phone-a", first.next, 2);
  EXPECT_EQ(ids(rest), QStringList({bookId(3), bookId(4)}));
  EXPECT_FALSE(rest.next);
  // Book 4's cursor is built from the listed time 0, not from its stored -50. Nothing sorts after
  // it, so the page is empty and not an error.
  EXPECT_TRUE(page("phone-a", libraryCursorOf(0, bookId(4)), 5).items.empty());
  // A cursor whose book has left the list still works.
  const sync::LibraryPage gone = page("phone-a", libraryCursorOf(6'000, bookId(99)), 5);
  EXPECT_EQ(ids(gone), QStringList({bookId(3), bookId(4)}));
  EXPECT_EQ(roster->phones().size(), 0u) << "pages never add a phone to the roster";
}

// A row kept from before texts were cleaned on the way in passes no NUL, line
// break or direction override to another phone.
TEST_F(PhoneLibraryTest, ListedTextsCarryNoControls) {
  make();
  // The direction override and the NUL vanish without a trace, while the line break becomes a
  // blank so that the words on either side do not run together: "Eviltxtexe Two".
  addBook(1, 1'000).title = QStringLiteral("Evil\u202Etxt") + QChar(0) + QStringLiteral("exe\nTwo");
  catalogue.back().author = QStringLiteral("\u2067Ann\u2069");
  // Cleaning comes before the check for an empty title. Checked the other way round, this title
  // would count as present and be listed as an empty text.
  addBook(2, 2'000).title = QStringLiteral("\u202E") + QChar(0);  // nothing left: not listable
  later();
  const sync::LibraryPage listed = page();
  ASSERT_EQ(listed.items.size(), 1u);
  EXPECT_EQ(listed.items[0].title, "Eviltxtexe Two");
  EXPECT_EQ(listed.items[0].author, "Ann");
}

TEST_F(PhoneLibraryTest, BadLimitsAndCursorsAreRefusedAsBadRequests) {
  make();
  const std::string badLimit = R"(400 {"error":{"code":"BAD_REQUEST","message":"bad limit"}})";
  const std::string badCursor = R"(400 {"error":{"code":"BAD_REQUEST","message":"bad cursor"}})";
  const auto encoded = [](const QByteArray& text) { return sync::b64urlEncode(text); };
  // Limits run from 1 to 200. Number parsers commonly accept "+5" and " 5", so these rows hold the
  // cursor to plain digits. Five base64url characters cannot be valid: four make three bytes and
  // the fifth carries just 6 bits. The good cursor names a book that is not in the catalogue,
  // which is no reason to refuse it.
  const struct {
    const char* what;
    std::optional<QString> cursor;
    int limit;
    std::string refusal;
  } cases[] = {
      {"limit 0", std::nullopt, 0, badLimit},
      {"limit 201", std::nullopt, 201, badLimit},
      {"limit 200", std::nullopt, 200, "no refusal"},
      {"not the cursor pattern", QStringLiteral("ab=c"), 5, badCursor},
      {"no colon", encoded("12345"), 5, badCursor},
      {"a negative number", encoded("-5:" + bookId(1).toUtf8()), 5, badCursor},
      {"no number", encoded(":" + bookId(1).toUtf8()), 5, badCursor},
      {"a signed number", encoded("+5:" + bookId(1).toUtf8()), 5, badCursor},
      {"a blank before the number", encoded(" 5:" + bookId(1).toUtf8()), 5, badCursor},
      {"not a wire id", encoded("5:a b"), 5, badCursor},
      {"not UTF-8", encoded("5:\xff\xfe"), 5, badCursor},
      {"a base64url length that cannot be", QStringLiteral("abcde"), 5, badCursor},
      {"a good cursor", encoded("5:" + bookId(1).toUtf8()), 5, "no refusal"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorOf([&] { page("phone-a", c.cursor, c.limit); }), c.refusal) << c.what;
  }
}

TEST_F(PhoneLibraryTest, ASixthPhoneIsRefusedItsManifestAndAdmissionComesBeforeTheBookCheck) {
  addBook(1, 1'000);
  make();
  // Four phones take four of the five places. The fifth goes to a phone whose request then fails,
  // which shows that admission comes first.
  for (int i = 1; i <= 4; ++i) manifestOf(1, QStringLiteral("phone-%1").arg(i));
  // A manifest for a book that does not exist still admits the phone.
  EXPECT_EQ(errorOf([&] { manifestOf(77, "phone-5"); }), R"(404 {"error":{"code":"BOOK_UNKNOWN"}})");
  EXPECT_TRUE(roster->has("phone-5"));
  EXPECT_EQ(changed, 5) << "each new phone is a change";
  EXPECT_EQ(library->pullPhones().size(), 5u);

  // Book 1 exists, so the full roster is the sole ground for this refusal. The page of the same
  // phone still answers, but with pullAllowed false.
  EXPECT_EQ(errorOf([&] { manifestOf(1, "phone-6"); }), R"(403 {"error":{"code":"PULL_LIMIT","details":{"limit":5}}})");
  EXPECT_FALSE(page("phone-6").pullAllowed);
  EXPECT_TRUE(page("phone-2").pullAllowed);
  // A phone already in the roster is always admitted, and a renamed one is a change.
  EXPECT_FALSE(manifestOf(1, "phone-3").isEmpty());
  EXPECT_EQ(changed, 5);
  // The same id with another name adds no entry to the full roster, yet the stored name differs,
  // so listeners are told once more.
  await(library->manifest(phone("phone-3", "Renamed"), bookId(1)));
  EXPECT_EQ(changed, 6);

  await(library->removePullPhone("phone-3"));
  EXPECT_EQ(changed, 7);
  // The removal freed a place, so phone-6 may now pull. Asking for the page does not take that
  // place.
  EXPECT_TRUE(page("phone-6").pullAllowed);
  await(library->removePullPhone("phone-3"));
  EXPECT_EQ(changed, 7) << "removing a phone not in the roster changes nothing";
  // An ack is a change for a phone in the roster. For phone-9, which is not in it, it passes
  // without an error, a new entry or a notice.
  await(library->ack("phone-2"));
  EXPECT_EQ(changed, 8);
  await(library->ack("phone-9"));
  EXPECT_EQ(changed, 8);
}

TEST_F(PhoneLibraryTest, AnUnchangedBookGivesTheSameBytesAndAChangedOneANewBundle) {
  addBook(1, 1'000, {"one.mp3", "two.mp3"});
  // Gives the second file its own SHA-256. With equal bytes both files would share one hash, and
  // the blob check below could not tell which file it should be answered from.
  write("two.mp3", "other audio");
  make();
  const QByteArray first = manifestOf(1);
  const sync::WireJson json = testing::parse(first);
  EXPECT_EQ(json.at("bundleId"), "bundle-1");
  EXPECT_EQ(json.at("createdAtMs"), kStartMs);
  EXPECT_EQ(sync::canonicalJson(json), first.toStdString()) << "canonical JSON";
  ASSERT_EQ(json.at("files").size(), 3u);
  EXPECT_EQ(fileHashes, 2);

  // A minute is well past the two seconds for which a catalogue read is reused, so the equal bytes
  // come from the content being unchanged and not from a repeated answer within that time.
  clock->advance(60s);
  EXPECT_EQ(manifestOf(1), first) << "same bundle id, same creation time";
  EXPECT_EQ(fileHashes, 2) << "the cached hashes serve again";

  // Every file of the manifest is served by its SHA-256: the audio from its
  // own file, the in-memory part from its part file.
  const auto shaOf = [&](const sync::WireJson& manifest, const char* path) {
    for (const auto& f : manifest.at("files")) {
      if (f.at("path") == path) return QString::fromStdString(f.at("sha256").get<std::string>());
    }
    return QString();
  };
  const QString audioSha = shaOf(json, "audio/1.mp3");
  const auto audio = await(library->blob(audioSha));
  ASSERT_TRUE(audio);
  EXPECT_EQ(*audio, (BlobHandle{catalogue[0].audioPaths[0], 5, "audio/mpeg"}));
  const auto part = await(library->blob(shaOf(json, "transcripts/0.json")));
  ASSERT_TRUE(part);
  EXPECT_EQ(part->contentType, "application/json");
  EXPECT_EQ(QFileInfo(part->file).dir().dirName(), "library-parts");
  EXPECT_EQ(testing::readAll(part->file), memoryPart);
  // A well-formed digest that no manifest has named: nothing is served, and this is an empty
  // answer, not an error.
  EXPECT_FALSE(await(library->blob(QString(64, 'e'))));
  EXPECT_FALSE(library->indexed(QString(64, 'e')));

  // The first file changes: its blob is no longer served, though it is still
  // indexed, and the next manifest carries a new bundle id.
  write("one.mp3", "changed audio");
  // The file grew from 5 to 13 bytes. The blob is compared with the file as it is now, so the
  // phone does not receive bytes that no longer match the hash it asked for.
  EXPECT_FALSE(await(library->blob(audioSha)));
  EXPECT_TRUE(library->indexed(audioSha));
  const QByteArray changedBytes = manifestOf(1);
  const sync::WireJson after = testing::parse(changedBytes);
  EXPECT_EQ(after.at("bundleId"), "bundle-2");
  // The new bundle takes the time at which it was made. The clock was moved once, by 60 s, since
  // the first manifest.
  EXPECT_EQ(after.at("createdAtMs"), kStartMs + 60'000);
  EXPECT_NE(shaOf(after, "audio/1.mp3"), audioSha);
  EXPECT_TRUE(await(library->blob(shaOf(after, "audio/1.mp3"))));
  EXPECT_EQ(manifestOf(1), changedBytes);
}

TEST_F(PhoneLibraryTest, ABookWithADeletedFileIsRefusedUntilTheFileIsBack) {
  addBook(1, 1'000);
  addBook(2, 2'000);
  make();
  const QByteArray before = manifestOf(1);
  const QString audioSha =
      QString::fromStdString(testing::parse(before).at("files").at(0).at("sha256").get<std::string>());
  ASSERT_TRUE(await(library->blob(audioSha)));
  // Kept so that the very same content can be put back: the later answers then depend on the
  // refusal and not on a changed hash.
  const QByteArray bytes = testing::readAll(catalogue[0].audioPaths[0]);
  QFile::remove(catalogue[0].audioPaths[0]);
  const int changesBefore = changed;

  EXPECT_EQ(errorOf([&] { manifestOf(1); }), R"(404 {"error":{"code":"BOOK_UNKNOWN"}})");
  EXPECT_EQ(library->refusedBookIds(), QSet<QString>{bookId(1)});
  EXPECT_EQ(changed, changesBefore + 1);
  // The clock has not moved, so the catalogue read is still the earlier one. The refusal is
  // applied on top of it at once.
  EXPECT_EQ(ids(page()), QStringList{bookId(2)});
  EXPECT_EQ(errorOf([&] { manifestOf(1); }), R"(404 {"error":{"code":"BOOK_UNKNOWN"}})");
  EXPECT_EQ(changed, changesBefore + 1) << "refused once";
  write("b1.mp3", bytes);
  EXPECT_FALSE(await(library->blob(audioSha))) << "a refused book's files are not served";
  EXPECT_FALSE(await(library->cover(bookId(1))));

  // The file is back: the next catalogue read lifts the refusal.
  later();
  EXPECT_EQ(ids(page()), QStringList({bookId(2), bookId(1)}));
  EXPECT_TRUE(library->refusedBookIds().isEmpty());
  // Two changes in total since the deletion: one when the book was refused and one when the
  // refusal was lifted.
  EXPECT_EQ(changed, changesBefore + 2);
  EXPECT_FALSE(manifestOf(1).isEmpty());

  // Other refusals last.
  planHook = [](const QString& id) {
    if (id == bookId(2)) throw PullUnavailable("layout");
  };
  EXPECT_EQ(errorOf([&] { manifestOf(2); }), R"(404 {"error":{"code":"BOOK_UNKNOWN"}})");
  later();
  // With the hook gone the planner would succeed, yet the book stays off the page although the
  // catalogue has been read again. This refusal is remembered and not worked out anew.
  planHook = {};
  EXPECT_EQ(ids(page()), QStringList{bookId(1)});
  EXPECT_EQ(library->refusedBookIds(), QSet<QString>{bookId(2)});
}

TEST_F(PhoneLibraryTest, PassingFailuresAreTriedOnceMoreThenGivenAsRetryable) {
  addBook(1, 1'000);
  make();
  struct Case {
    const char* what;
    std::function<void()> failure;  // thrown by the planner while `left` > 0
    int failures;
    std::optional<QString> reason;
    std::optional<QString> cause;
  };
  // An empty `reason` means that the second attempt succeeds. `cause` holds the type name of a
  // foreign exception turned into a PullRetryable; one thrown by the planner itself passes through
  // without a cause.
  const Case cases[] = {
      {"a source changed once", [] { throw sync::BundleSourceChanged(); }, 1, std::nullopt, std::nullopt},
      {"a source changed twice", [] { throw sync::BundleSourceChanged(); }, 2, "changed", "BundleSourceChanged"},
      {"a retryable failure once", [] { throw PullRetryable("book_changed"); }, 1, std::nullopt, std::nullopt},
      {"a retryable failure twice", [] { throw PullRetryable("book_changed"); }, 2, "book_changed", std::nullopt},
      {"an unreadable file twice",
       [] { throw platform::FileSystemError("Cannot open file", "/x", platform::OsError{13, "denied"}); }, 2, "unreadable",
       "vn::platform::FileSystemError"},
  };
  for (const Case& c : cases) {
    int left = c.failures;
    plans = 0;
    // The hook refers to this round's `left` and `c`, so it must be replaced or cleared before it
    // runs again after the round. The next round, or the reset after the loop, does that.
    planHook = [&](const QString&) {
      if (left-- > 0) c.failure();
    };
    std::optional<PullRetryable> caught;
    try {
      manifestOf(1);
    } catch (const PullRetryable& retryable) {
      caught = retryable;
    }
    // Both kinds of case end at two plans. A single failure is followed by one good attempt, and a
    // double failure is not followed by a third attempt.
    EXPECT_EQ(plans, 2) << c.what;
    EXPECT_EQ(caught.has_value(), c.reason.has_value()) << c.what;
    if (caught) {
      EXPECT_EQ(caught->reason(), *c.reason) << c.what;
      EXPECT_EQ(caught->causeType(), c.cause) << c.what;
    }
  }

  // A file that changes between planning and hashing is seen by the filled
  // manifest: one more attempt, then "changed".
  planHook = {};
  write("b1.mp3", "new audio");
  // One touch: the first attempt finds the file rewritten to 30 bytes, and the second leaves it
  // alone and succeeds.
  int touches = 1;
  afterPlan = [&](const QString& path) {
    // A new length each time, so the change shows within one millisecond.
    if (touches-- > 0) write(QFileInfo(path).fileName(), QByteArray(30 + touches, 'n'));
  };
  plans = 0;
  EXPECT_FALSE(manifestOf(1).isEmpty());
  EXPECT_EQ(plans, 2);
  write("b1.mp3", "audio that changes");
  // More touches than attempts. The counter drops before the length is worked out, so the two
  // attempts write 34 and then 33 bytes and neither sees a file that holds still.
  touches = 5;
  try {
    manifestOf(1);
    ADD_FAILURE() << "a file that keeps changing";
  } catch (const PullRetryable& retryable) {
    EXPECT_EQ(retryable.reason(), "changed");
  }
  // A manifest over 1 MiB is refused.
  afterPlan = {};
  // 1,100,000 one-byte characters already exceed the 1,048,576 bytes of 1 MiB, whatever else the
  // manifest holds.
  manifestTitle = QString(1'100'000, 'x');
  EXPECT_EQ(errorOf([&] { manifestOf(1); }),
            R"(413 {"error":{"code":"PAYLOAD_TOO_LARGE","details":{"limit":"answer"}}})");
}

TEST_F(PhoneLibraryTest, CoversUpToTenMebibytesOfFourTypesAreServedAndHashedInTheBackground) {
  struct Case {
    const char* name;
    qint64 size;
    bool servable;
  };
  // 10,485,760 is 10 × 1024 × 1024, the largest size served; one byte more is not. The extension
  // decides the type whatever its case, and an empty file is not served.
  const Case cases[] = {
      {"c1.jpg", 10'485'760, true}, {"c2.JPEG", 10, true},       {"c3.png", 10, true}, {"c4.webp", 10, true},
      {"c5.jpg", 10'485'761, false}, {"c6.gif", 10, false},      {"c7.png", 0, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    PcCatalogBook& book = addBook(n, 1'000 * n);
    book.coverPath = write(c.name, QByteArray(c.size, 'c'));
  }
  ++n;
  addBook(n, 1'000 * n).coverPath = dir.filePath("missing.jpg");
  make();
  // The start warm-up already hashed the servable covers.
  EXPECT_EQ(fileHashes, 4);
  const sync::LibraryPage p = page();
  ASSERT_EQ(p.items.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Pages run from newest to oldest while the cases were added from oldest to newest, so the
    // index is mirrored: of 8 items, case 0 is at index 7. The book without a cover file is the
    // newest, at index 0.
    const sync::LibraryItem& item = p.items[p.items.size() - 1 - i];
    EXPECT_EQ(item.sizeBytes, 5 + c.size) << c.name << ": the cover counts even when it is not servable";
    EXPECT_EQ(item.coverSha256.has_value(), c.servable) << c.name;
    const auto cover = await(library->cover(bookId(int(i) + 1)));
    EXPECT_EQ(cover.has_value(), c.servable) << c.name;
    if (cover) {
      EXPECT_EQ(cover->sha256, storage::sha256Hex(QByteArray(c.size, 'c'))) << c.name;
      EXPECT_EQ(cover->sha256, item.coverSha256) << c.name;
    }
  }
  EXPECT_EQ(p.items.front().sizeBytes, 5) << "a missing cover counts 0";
  EXPECT_FALSE(await(library->cover("not a wire id")));

  // A cover replaced after the warm-up is hashed in the background after
  // the page that shows it, so the next page carries its hash.
  write("c3.png", "a new picture");
  later();
  const std::vector<sync::LibraryItem> shown = page().items;
  // Index 8 - 3 = 5 is case 2, c3.png. The old hash must not be shown for the new picture, so the
  // field stays empty until the new one is known.
  EXPECT_FALSE(shown[shown.size() - 3].coverSha256);
  await(library->backgroundIdle());
  // The counter goes up when hashing starts, not when it ends, so another wait for idle follows
  // before the hash is expected on the page.
  ASSERT_TRUE(vn::test::waitUntil([&] { return fileHashes == 5; }));
  await(library->backgroundIdle());
  const std::vector<sync::LibraryItem> again = page().items;
  EXPECT_EQ(again[again.size() - 3].coverSha256, storage::sha256Hex(QByteArray("a new picture")));
  EXPECT_TRUE(failures.isEmpty()) << failures.join(", ").toStdString();
}

TEST_F(PhoneLibraryTest, TheCatalogueIsReadAtMostOnceInTwoSecondsAndAFailedReadIsNotKept) {
  addBook(1, 1'000);
  make();
  const int atStart = reads;
  EXPECT_EQ(atStart, 1) << "the start warm-up reads once";
  page();
  await(library->cover(bookId(1)));
  EXPECT_EQ(reads, atStart);
  later();
  catalogueFails = true;
  EXPECT_THROW(page(), std::runtime_error);
  // The clock stands still between the two requests, so a kept failure would show as a single
  // read. Both calls reach the catalogue and the count rises by 2.
  EXPECT_THROW(manifestOf(1), std::runtime_error);
  EXPECT_EQ(reads, atStart + 2) << "a failed read is not reused";
  catalogueFails = false;
  // No later() is needed here: the failed reads left nothing to reuse, so this page reads again at
  // once.
  EXPECT_EQ(ids(page()), QStringList{bookId(1)});
}

TEST_F(PhoneLibraryTest, AfterDisposalNoChangeIsToldAndTheHashesAreWritten) {
  addBook(1, 1'000);
  make();
  manifestOf(1);
  library->dispose();
  await(library->backgroundIdle());
  // The cache file may appear after backgroundIdle() has returned, so the test polls for it.
  ASSERT_TRUE(vn::test::waitUntil([&] { return QFileInfo::exists(QDir(folder).filePath("library-hashes.json")); }));
  const int before = changed;
  // phone-a entered the roster with its manifest, so before disposal this ack would have been told
  // as a change. Now it still completes, but silently.
  await(library->ack("phone-a"));
  EXPECT_EQ(changed, before);
  library->dispose();
}

}  // namespace
}  // namespace vn::phoneengine
