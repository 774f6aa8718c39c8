// The store book importer over the real import service, a real SQLite file
// and real MP3 files made with ffmpeg: the book row with its catalogue
// columns, chapters by position, the intent, the cover, the event, and the
// library's queries of catalogue books.
#include "desktop/data/store/store_book_importer.h"

#include "desktop/data/store/store_book_queries.h"
#include "shared/core/audio_ingest/audio_processing_lease.h"
#include "shared/core/audio_ingest/local_audio_picker.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/core/storage/app_paths.h"
#include "shared/features/library_import/import_service.h"
#include "tests/support/audio/audio_fixtures.h"
#include "tests/support/store/store_fixtures.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QFileInfo>

namespace vn::desktopstore {
namespace {

using store::test::await;

// Imports store books into a real database file and checks the rows, chapters, cover and event
// that result. The fixture wires the importer to services shared with the tests, so a test can
// flip a preference or read a list the importer's callbacks fill. request() makes the audio files
// and the catalogue entry, with separate counts for files and chapters so that the two can
// disagree. Results are read back through the DAO and the store queries, not taken from the
// importer.
class StoreBookImporterTest : public ::testing::Test {
 protected:
  // Declared first and so destroyed last: the database file, the audio files and the covers all
  // live in this folder.
  store::test::ScratchDir dir;
  std::shared_ptr<db::AppDatabase> database = store::test::fileDatabase(dir);
  std::shared_ptr<db::BookDao> dao = std::make_shared<db::BookDao>(*database);
  std::shared_ptr<libraryimport::ImportService> imports = std::make_shared<libraryimport::ImportService>(
      dao, std::make_shared<audioingest::DesktopLocalAudioPicker>(),
      libraryimport::ImportService::Operations{vn::test::pathsIn(dir.path()),
                                               std::make_shared<audioingest::AudioProcessingLease>()});
  std::shared_ptr<events::AppEventBus> bus = std::make_shared<events::AppEventBus>();
  // Read through a callback, so a test can change it after the importer has been built.
  bool autoTranscribe = false;
  QStringList inspected;
  // Filled by a lambda that is called on the spot. It copies the pointers declared above, so this
  // member has to come after them.
  AppCoreStoreBookImporter importer{[this] {
    AppCoreStoreBookImporter::Services s;
    s.database = database;
    s.imports = imports;
    s.events = bus;
    s.autoTranscribe = [this] { return autoTranscribe; };
    // The co_return is never reached, but it makes the lambda a coroutine. The exception is then
    // raised when the task is awaited and not at the call itself.
    s.inspect = [this](QString id) -> QCoro::Task<void> {
      inspected << id;
      throw std::runtime_error("inspection broke");
      co_return;
    };
    s.coverFile = [this](QString id, QString ext) { return dir.filePath(id + "_cover_1" + ext); };
    return s;
  }()};

  StoreImportRequest request(int files, int chapters) {
    StoreImportRequest r;
    r.detail.providerId = "librivox";
    r.detail.sourceId = "tales_1";
    r.detail.title = "Tales";
    r.detail.author = "Ann Writer";
    r.detail.sourceUrl = "https://archive.test/details/tales_1";
    r.detail.genre = "Poetry; Drama";
    r.detail.releaseYear = 1923;
    for (int i = 0; i < chapters; ++i) {
      // The second chapter has no catalogue length; the others have 10 + i seconds, so three
      // chapters give 10, none and 12.
      r.detail.chapters.push_back({i, QString("Catalogue %1").arg(i + 1), "https://h/x.mp3",
                                   i == 1 ? std::nullopt : std::optional<qint64>(10 + i), std::nullopt});
    }
    for (int i = 0; i < files; ++i) {
      const QString path = dir.filePath(QString("%1 - Part.mp3").arg(i + 1, 2, 10, QChar('0')));
      vn::test::makeSineFile(path, 1000);
      // Size and modification time are taken after the file is written, so the request describes
      // the file as it is on disk.
      const QFileInfo info(path);
      r.files.push_back({path, info.size(), info.lastModified().toMSecsSinceEpoch()});
    }
    return r;
  }
};

TEST_F(StoreBookImporterTest, ABookWithItsCatalogueColumnsAndChapters) {
  std::vector<QString> announced;
  // The returned handle is kept in a local so that the subscription lasts through the import.
  auto listening = bus->listen([&](const events::AppEvent& e) {
    if (const auto* imported = std::get_if<events::BookImported>(&e)) announced.push_back(imported->bookId);
  });
  // Three files against five catalogue chapters: the files decide the count, so three chapters are
  // stored.
  StoreImportRequest r = request(3, 5);
  r.coverBytes = QByteArray("JPEG");
  const QString id = await(importer.importBook(r));
  const std::optional<db::Book> book = await(dao->imports().findLiveBySource("librivox", "tales_1"));
  ASSERT_TRUE(book);
  EXPECT_EQ(book->id, id);
  EXPECT_EQ(book->title, "Tales");
  EXPECT_EQ(book->author, "Ann Writer");
  EXPECT_EQ(book->sourceUrl, "https://archive.test/details/tales_1");
  EXPECT_FALSE(book->synopsis.has_value());
  // Only the first of the genres in "Poetry; Drama" is kept.
  EXPECT_EQ(book->genre, "Poetry");
  EXPECT_EQ(book->postImportIntent, "manual");
  // The missing length counts as 0, so the total is 22000 ms; the real length of that file does
  // not fill the gap.
  EXPECT_EQ(book->durationMs, (10 + 12) * 1000) << "the sum of the catalogue lengths";
  ASSERT_TRUE(book->coverPath);
  EXPECT_TRUE(QFileInfo(*book->coverPath).fileName().startsWith(id + "_cover_"));
  EXPECT_TRUE(book->coverPath->endsWith(".jpg"));
  const auto chapters = await(dao->chaptersFor(id));
  ASSERT_EQ(chapters.size(), 3u);
  EXPECT_EQ(chapters[0].title, "Catalogue 1");
  EXPECT_EQ(chapters[1].durationMs, 0);
  EXPECT_EQ(chapters[2].title, "Catalogue 3");
  EXPECT_EQ(inspected, QStringList{id}) << "the inspection ran and its error did not fail the import";
  // The event may be delivered after the import has returned, so the test waits for it.
  ASSERT_TRUE(vn::test::waitUntil([&] { return !announced.empty(); }));
  EXPECT_EQ(announced.front(), id);

  StoreBookQueries queries(*database);
  EXPECT_EQ(await(queries.findLiveBook("librivox", "tales_1")), id);
  EXPECT_EQ(await(queries.ownedStoreBooks()), (std::map<QString, QString>{{"librivox/tales_1", id}}));
  // The folder itself counts as used. A sibling whose path merely begins with the same text does
  // not, so a bare prefix comparison would fail here, and neither does a subfolder that holds no
  // book file.
  EXPECT_TRUE(await(queries.libraryUsesDirectory(dir.path())));
  EXPECT_FALSE(await(queries.libraryUsesDirectory(dir.path() + "-sibling")));
  EXPECT_FALSE(await(queries.libraryUsesDirectory(dir.filePath("sub"))));
}

TEST_F(StoreBookImporterTest, MoreFilesThanChaptersKeepTheirOwnTitlesAndTheIntentFollowsThePreference) {
  autoTranscribe = true;
  // More files than catalogue chapters: the first file takes the catalogue title, and the files
  // beyond the list keep titles of their own.
  StoreImportRequest r = request(3, 1);
  r.detail.synopsis = "<p>Old</p>";
  const QString id = await(importer.importBook(r));
  const std::optional<db::Book> book = await(dao->imports().findLiveBySource("librivox", "tales_1"));
  ASSERT_TRUE(book);
  EXPECT_EQ(book->postImportIntent, "auto_transcribe");
  // The synopsis is stored with its markup as it came.
  EXPECT_EQ(book->synopsis, "<p>Old</p>");
  EXPECT_FALSE(book->coverPath.has_value());
  const auto chapters = await(dao->chaptersFor(id));
  ASSERT_EQ(chapters.size(), 3u);
  EXPECT_EQ(chapters[0].title, "Catalogue 1");
  EXPECT_NE(chapters[2].title, "Catalogue 3");
}

TEST_F(StoreBookImporterTest, AnImportErrorMakesNoBook) {
  // A request without files makes the import throw, and no live book may remain under this source
  // afterwards.
  StoreImportRequest r = request(0, 2);
  EXPECT_THROW(await(importer.importBook(r)), std::exception);
  EXPECT_FALSE(await(dao->imports().findLiveBySource("librivox", "tales_1")).has_value());
}

}  // namespace
}  // namespace vn::desktopstore
