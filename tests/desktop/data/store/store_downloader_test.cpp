// The folder downloader against a loopback file server with Range support and
// real MP3 files made with ffmpeg: names on disk, resumes, retries, failures
// with their texts, cancel, covers, and the discard of leftovers.
#include "desktop/data/store/store_downloader.h"

#include "shared/core/audio_ingest/audio_ingest_service.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/store/store_download_failure.h"
#include "tests/support/audio/audio_fixtures.h"
#include "tests/support/store/store_fixtures.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>

namespace vn::desktopstore {
namespace {

using namespace std::chrono_literals;
using store::test::await;
using store::test::ReceivedRequest;
using store::test::ScriptedAnswer;

// Answers a Range request with the rest of `bytes`, anything else whole.
ScriptedAnswer serveFile(const ReceivedRequest& r, const QByteArray& bytes, const QByteArray& type = "audio/mpeg") {
  // Reads only the start of the range, which is all a resume needs; an end in the header would be
  // ignored.
  static const QRegularExpression range(QStringLiteral(R"(bytes=(\d+)-)"));
  const auto match = range.match(QString::fromLatin1(r.header("range")));
  if (match.hasMatch()) {
    const qint64 from = match.captured(1).toLongLong();
    // A start equal to the size already lies past the last byte, as bytes count from 0. The 416
    // answer still tells the full size after the star.
    if (from >= bytes.size()) return ScriptedAnswer{416, {{"Content-Range", "bytes */" + QByteArray::number(bytes.size())}}};
    // The end in Content-Range is inclusive, hence size - 1. For 1000 bytes from 400 the header
    // reads "bytes 400-999/1000" and the body has 600 bytes.
    return ScriptedAnswer{206,
                          {{"Content-Type", type},
                           {"Content-Range", "bytes " + QByteArray::number(from) + "-" +
                                                 QByteArray::number(bytes.size() - 1) + "/" +
                                                 QByteArray::number(bytes.size())}},
                          bytes.mid(from)};
  }
  return ScriptedAnswer{200, {{"Content-Type", type}}, bytes};
}

// Records what the downloader hands to the library, and answers an id.
class RecordingImporter final : public StoreBookImporter {
 public:
  std::vector<StoreImportRequest> requests;
  // Gives the same id for every book, so a download that returns "book-1" went through the import,
  // unlike one answered with an existing book's id.
  QCoro::Task<QString> importBook(StoreImportRequest request) override {
    requests.push_back(std::move(request));
    co_return QStringLiteral("book-1");
  }
};

// A missing file reads as empty, so comparing the result with real bytes also fails when the file
// was never written.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fields are initialised in the order they are declared, and make() reads the importer,
// audioLength and timings. Those must therefore stay above `downloader`, and `downloads` above
// folderSetting.
class StoreDownloaderTest : public store::test::ArchiveFixture {
 protected:
  store::test::ScratchDir downloads;
  // Made once for each test and kept in memory, so the server can cut it anywhere and the result
  // on disk can be compared byte for byte.
  QByteArray mp3 = [this] {
    const QString path = dir.filePath("tone.mp3");
    vn::test::makeSineFile(path, 1000);
    return readAll(path);
  }();
  std::shared_ptr<RecordingImporter> importer = std::make_shared<RecordingImporter>();
  std::optional<QString> folderSetting = downloads.path();
  bool libraryUses = false;
  std::optional<QString> existingBook;
  // Empty by default, so the downloader gets no way to measure audio unless a test sets this and
  // calls make() again.
  std::function<QCoro::Task<std::optional<qint64>>(QString)> audioLength;
  // Waits of a millisecond let a test go through all tries quickly, and the short timeouts end a
  // stalled answer soon. The number of tries keeps its default.
  FolderDownloaderTimings timings = [] {
    FolderDownloaderTimings t;
    t.backoff = {1ms, 1ms, 1ms};
    t.responseTimeout = 400ms;
    t.coverTimeout = 400ms;
    return t;
  }();
  std::unique_ptr<FolderStoreDownloader> downloader = make();
  std::vector<StoreDownloadProgress> reports;

  // Timings and audioLength are copied in, so a test that changes them must build a new
  // downloader. The folder, libraryUses and existingBook are read through `this` on each call, so
  // changing those takes effect at once.
  std::unique_ptr<FolderStoreDownloader> make(std::shared_ptr<clock::Clock> use = clock::systemClock()) {
    FolderStoreDownloader::Services services;
    services.findLiveBook = [this](QString, QString) -> QCoro::Task<std::optional<QString>> { co_return existingBook; };
    services.libraryUsesDirectory = [this](QString) -> QCoro::Task<bool> { co_return libraryUses; };
    services.downloadFolder = [this] { return folderSetting; };
    services.audioLengthMs = audioLength;
    catalog::ArchiveSettings settings;
    // This address appears in the User-Agent header that the first download test expects on every
    // request.
    settings.supportEmail = "help@example.org";
    return std::make_unique<FolderStoreDownloader>(client, importer, services, settings, use, timings);
  }

  // The default title holds a colon and a question mark, which may not stand in a folder name, so
  // the name on disk differs from the title. Chapter n is served at part_n.mp3, counted from 1.
  catalog::CatalogBookDetail book(int chapters, const QString& title = "Tales: Volume 1?") {
    catalog::CatalogBookDetail d;
    d.providerId = "librivox";
    d.sourceId = "tales_vol1";
    d.title = title;
    d.author = "Ann Writer";
    d.coverUrl = server.url("/services/img/tales_vol1").toString();
    for (int i = 0; i < chapters; ++i) {
      d.chapters.push_back({i, QString("Part %1").arg(i + 1),
                            server.url(QString("/download/tales_vol1/part_%1.mp3").arg(i + 1)).toString(), 1,
                            std::nullopt});
    }
    return d;
  }
  // Valid for the default title only: the colon and question mark are gone and the source id
  // follows in brackets. A book with another title lands in another folder.
  QString bookFolder() const { return QDir(downloads.path()).filePath("Tales Volume 1 [tales_vol1]"); }
  // The third argument is the key that cancel() takes. Reports are added to those of earlier calls
  // and not cleared, so a test that downloads twice sees both runs.
  QString download(catalog::CatalogBookDetail d) {
    return await(downloader->download(std::move(d), folderSetting, "librivox/tales_vol1",
                                      [this](const StoreDownloadProgress& p) { reports.push_back(p); }));
  }
  // The text of what the download raised.
  QString failure(catalog::CatalogBookDetail d) {
    // FileSystemError is caught first because its text comes from message(), not what(). An empty
    // result means that nothing was raised.
    try {
      download(std::move(d));
    } catch (const platform::FileSystemError& e) {
      return e.message();
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }
  std::vector<ReceivedRequest> fileRequests() const {
    // Leaves out cover requests, so the size counts tries for chapters. The server's log grows
    // through the whole test, which is why callers compare it with an earlier count.
    std::vector<ReceivedRequest> out;
    for (const auto& r : server.requests()) {
      if (r.target.startsWith("/download/")) out.push_back(r);
    }
    return out;
  }
};

TEST(StoreNamesTest, FolderAndFileNamesAreFolderLocal) {
  EXPECT_EQ(directoryName("Tales: Volume 1?", "tales_vol1"), "Tales Volume 1 [tales_vol1]");
  // A title of dots alone leaves no usable name, so "Book" stands in for it.
  EXPECT_EQ(directoryName("...", "x"), "Book [x]");
  // Slashes in the title and in the id become spaces. What is left is one folder name, which
  // cannot lead out of the downloads folder.
  EXPECT_EQ(directoryName("../../etc/passwd", "../x"), ".. .. etc passwd [.. x]");
  // Windows reserves device names such as CON and LPT3 in any case, so they get an underscore in
  // front and keep their own case.
  EXPECT_EQ(safeName("con", 70), "_con");
  EXPECT_EQ(safeName("LPT3", 70), "_LPT3");
  EXPECT_EQ(safeName(QString(90, 'a') + " b", 70), QString(70, 'a'));
  // Control characters count as spaces, and none is left at the end. The literal is split because
  // "c" is a hex digit and would otherwise be read as part of the \x escape.
  EXPECT_EQ(safeName(QString("a\tb\x01" "c\n"), 70), "a b c");
  auto chapter = [](qint64 index, const QString& title, const QString& url) {
    return catalog::CatalogChapter{index, title, url, std::nullopt, std::nullopt};
  };
  // The number has at least two digits and grows with the chapter count: 12 chapters give "01",
  // 120 give "005". An empty title becomes "Chapter".
  EXPECT_EQ(chapterFileName(chapter(0, "", "https://h/a.mp3"), 0, 12), "01 - Chapter.mp3");
  EXPECT_EQ(chapterFileName(chapter(4, "Five", "https://h/a.mp3"), 4, 120), "005 - Five.mp3");
  // The extension comes from the address, in lower case and without the query. An address with no
  // extension, or with one that is not kept, such as .aac, gives .mp3.
  EXPECT_EQ(chapterFileName(chapter(0, "x", "https://h/A.M4B"), 0, 1), "01 - x.m4b");
  EXPECT_EQ(chapterFileName(chapter(0, "x", "https://h/a.aac"), 0, 1), "01 - x.mp3");
  EXPECT_EQ(chapterFileName(chapter(0, "x", "https://h/download/a"), 0, 1), "01 - x.mp3");
  EXPECT_EQ(chapterFileName(chapter(0, "a/b", "https://h/a.ogg?x=1"), 0, 1), "01 - a b.ogg");
  EXPECT_EQ(chapterFileName(chapter(0, "Part", "https://h/a.mp3"), 1, 2), "02 - Part.mp3") << "the place, not the index";
}

TEST_F(StoreDownloaderTest, SavesEveryChapterAndHandsTheFilesToTheLibrary) {
  script = [this](const ReceivedRequest& r) {
    if (r.target.startsWith("/services/img/")) return ScriptedAnswer{200, {{"Content-Type", "image/png"}}, "PNG!"};
    return serveFile(r, mp3);
  };
  EXPECT_EQ(download(book(3)), "book-1");
  ASSERT_EQ(importer->requests.size(), 1u);
  const StoreImportRequest& request = importer->requests[0];
  ASSERT_EQ(request.files.size(), 3u);
  // The files are handed over in chapter order under their final names; the ".part" name is used
  // only while a chapter is being fetched.
  EXPECT_EQ(request.files[0].path, QDir(bookFolder()).filePath("01 - Part 1.mp3"));
  EXPECT_EQ(request.files[2].sizeBytes, mp3.size());
  EXPECT_EQ(readAll(request.files[1].path), mp3);
  EXPECT_EQ(request.coverBytes, QByteArray("PNG!"));
  EXPECT_EQ(request.coverExtension, ".png");
  EXPECT_FALSE(QFile::exists(request.files[0].path + ".part"));
  for (const auto& r : server.requests()) EXPECT_EQ(r.header("user-agent"), "Varnolet/1.0 (help@example.org)");

  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().phase, StoreDownloadPhase::starting);
  EXPECT_DOUBLE_EQ(reports.front().fraction, 0.01);
  const std::vector<StoreDownloadPhase> tail{StoreDownloadPhase::fetchingCover, StoreDownloadPhase::saving,
                                             StoreDownloadPhase::done};
  // Guards the index arithmetic below: the sizes are unsigned, so with fewer than four reports
  // size() - 4 would wrap round to a huge index.
  ASSERT_GE(reports.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(reports[reports.size() - 3 + i].phase, tail[i]);
  // The fraction may stand still but never fall, even from one chapter to the next or from the
  // last chapter to the cover.
  double last = 0;
  for (const auto& p : reports) {
    EXPECT_GE(p.fraction, last);
    last = p.fraction;
    if (p.phase == StoreDownloadPhase::chapterDownloading) {
      EXPECT_EQ(p.chapterCount, 3);
    }
  }
  // The fourth report from the end is the last one before the cover. By then the chapters have
  // used up their share of 0.85, and the rest is left for cover, saving and done. The tolerance
  // allows for rounding.
  EXPECT_NEAR(reports[reports.size() - 4].fraction, 0.85, 1e-9);

  // A second run finds every chapter complete and fetches none again.
  const size_t before = fileRequests().size();
  // existingBook is still empty, so this run is not cut short by the library but goes through the
  // folder and recognises the finished files there.
  download(book(3));
  EXPECT_EQ(fileRequests().size(), before);
}

TEST_F(StoreDownloaderTest, ChaptersNumberedAlikeInTheCatalogueAreEachDownloaded) {
  // Remembers what was served for each address. The address added to the end of the audio makes
  // each body unique, so a swapped or reused file shows up in the comparison.
  std::map<QByteArray, QByteArray> bodies;
  script = [&](const ReceivedRequest& r) {
    if (r.target.startsWith("/services/img/")) return ScriptedAnswer{404, {}, ""};
    QByteArray body = mp3;
    body.append(r.target);  // each file its own bytes
    bodies[r.target] = body;
    return serveFile(r, body);
  };
  catalog::CatalogBookDetail d = book(3);
  // With equal indexes and titles, only the place in the list tells the chapters apart: "01 -
  // Part.mp3", "02 - Part.mp3" and "03 - Part.mp3".
  for (auto& chapter : d.chapters) {
    chapter.index = 0;
    chapter.title = "Part";
  }
  download(d);
  ASSERT_EQ(importer->requests.size(), 1u);
  const auto& files = importer->requests[0].files;
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(fileRequests().size(), 3u) << "no chapter is taken for another's file";
  QSet<QString> paths;
  for (size_t i = 0; i < files.size(); ++i) {
    paths.insert(files[i].path);
    EXPECT_EQ(readAll(files[i].path), bodies[QString("/download/tales_vol1/part_%1.mp3").arg(i + 1).toUtf8()]) << i;
  }
  EXPECT_EQ(paths.size(), 3);
}

TEST_F(StoreDownloaderTest, APartialFileIsResumedOrRestartedByTheAnswer) {
  // Sets up what an interrupted run leaves behind: the first 1000 bytes under the chapter's
  // ".part" name. The downloader must ask from byte 1000 and append the 206 answer.
  QDir().mkpath(bookFolder());
  const QString part = QDir(bookFolder()).filePath("01 - Part 1.mp3.part");
  QFile f(part);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(mp3.left(1000));
  f.close();
  script = [this](const ReceivedRequest& r) { return serveFile(r, mp3); };
  download(book(1));
  ASSERT_FALSE(fileRequests().empty());
  EXPECT_EQ(fileRequests()[0].header("range"), "bytes=1000-");
  EXPECT_EQ(readAll(QDir(bookFolder()).filePath("01 - Part 1.mp3")), mp3);

  // A server that ignores the range answers 200: the file starts again.
  QFile::remove(QDir(bookFolder()).filePath("01 - Part 1.mp3"));
  // The finished chapter had to be removed first, or it would be taken as complete and nothing
  // fetched. Opening for writing then creates the part file anew with bytes that do not belong to
  // the audio.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("garbage that must not stay");
  f.close();
  // The body is the whole file, so appending it to the part would leave the garbage in front of
  // the audio.
  script = [this](const ReceivedRequest&) { return ScriptedAnswer{200, {}, mp3}; };
  download(book(1));
  EXPECT_EQ(readAll(QDir(bookFolder()).filePath("01 - Part 1.mp3")), mp3);
}

TEST_F(StoreDownloaderTest, AFileShortOfTheCatalogueSizeIsResumedAndNeverBecomesABook) {
  const QString url = server.url("/download/tales_vol1/part_1.mp3").toString();
  const qint64 half = mp3.size() / 2;
  catalog::CatalogBookDetail listed = book(1);
  // The only sign that something is missing: the short answer declares its own length correctly,
  // so as an HTTP body it is complete.
  listed.chapters[0].sizeBytes = mp3.size();
  // The answer calls half the file the whole of it; asked for the rest, it
  // sends the rest.
  script = [&](const ReceivedRequest& r) {
    if (r.target.startsWith("/services/img/")) return ScriptedAnswer{404};
    if (!r.header("range").isEmpty()) return serveFile(r, mp3);
    return ScriptedAnswer{200, {{"Content-Type", "audio/mpeg"}}, mp3.left(half)};
  };
  EXPECT_EQ(download(listed), "book-1");
  // The first request gets half the file; the second asks for the rest from that byte on, within
  // the same download.
  ASSERT_EQ(fileRequests().size(), 2u);
  EXPECT_EQ(fileRequests()[1].header("range"), "bytes=" + QByteArray::number(half) + "-");
  EXPECT_EQ(readAll(QDir(bookFolder()).filePath("01 - Part 1.mp3")), mp3);
  ASSERT_EQ(importer->requests.size(), 1u);
  EXPECT_EQ(importer->requests[0].files[0].sizeBytes, mp3.size());
  const auto chapterReport = std::find_if(reports.begin(), reports.end(), [](const StoreDownloadProgress& p) {
    return p.phase == StoreDownloadPhase::downloading;
  });
  ASSERT_NE(chapterReport, reports.end());
  EXPECT_EQ(chapterReport->totalBytes, mp3.size()) << "progress is out of the catalogue's size";

  // One that never sends more fails, and leaves only the part to resume.
  QDir(bookFolder()).removeRecursively();
  // With the folder gone, the chapter finished above cannot be taken as complete, and the cleared
  // list shows whether this run imports anything.
  importer->requests.clear();
  const size_t before = fileRequests().size();
  // Ignores the Range header, so each retry starts the file again and ends at the same half.
  script = [&](const ReceivedRequest& r) {
    if (r.target.startsWith("/services/img/")) return ScriptedAnswer{404};
    return ScriptedAnswer{200, {{"Content-Type", "audio/mpeg"}}, mp3.left(half)};
  };
  // The handler is written out here, not left to failure(), because classify needs the current
  // exception, which exists only inside a catch block.
  try {
    download(listed);
    ADD_FAILURE() << "a short file was taken";
  } catch (const std::exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QString("Short body: got %1 of %2 bytes: ").arg(half).arg(mp3.size()) + url);
    const store::StoreDownloadFailure shown = store::StoreDownloadFailure::classify(std::current_exception());
    EXPECT_EQ(shown.kind, store::StoreFailureKind::network);
  }
  // One first try and three retries, after which the download gives up.
  EXPECT_EQ(fileRequests().size() - before, 4u);
  EXPECT_TRUE(importer->requests.empty()) << "no book";
  EXPECT_FALSE(QFileInfo::exists(QDir(bookFolder()).filePath("01 - Part 1.mp3")));
  // Still half and not a multiple of it: each 200 answer replaced the part file instead of adding
  // to it.
  EXPECT_EQ(QFileInfo(QDir(bookFolder()).filePath("01 - Part 1.mp3.part")).size(), half);
}

TEST_F(StoreDownloaderTest, WithoutACatalogueSizeTheAudioLengthIsHeldAgainstTheCatalogues) {
  // The real measuring service is used, so the length comes from the audio itself. The function
  // keeps a reference to this local, so no download may run once the test body has ended.
  audioingest::AudioIngestService::Options measuring;
  measuring.lease = std::make_shared<audioingest::AudioProcessingLease>();
  audioingest::AudioIngestService ingest(std::move(measuring));
  audioLength = [&ingest](QString path) { return ingest.heldAudioMs(std::move(path)); };
  downloader = make();
  const QString longTone = dir.filePath("long.mp3");
  vn::test::makeSineFile(longTone, 10000);
  const QByteArray whole = readAll(longTone);
  catalog::CatalogBookDetail listed = book(1);
  // Matches the tone of 10000 ms made above. No size is set, so the length is the only thing the
  // file can be held against.
  listed.chapters[0].durationSecs = 10;
  const QString url = server.url("/download/tales_vol1/part_1.mp3").toString();

  // Half the file, whose header still promises all ten seconds.
  script = [&](const ReceivedRequest& r) {
    if (r.target.startsWith("/services/img/")) return ScriptedAnswer{404};
    return ScriptedAnswer{200, {{"Content-Type", "audio/mpeg"}}, whole.left(whole.size() / 2)};
  };
  // The measured seconds of a cut file are not fixed, so the test checks the text before and after
  // that number.
  const QString text = failure(listed);
  EXPECT_TRUE(text.startsWith("Short body: the file holds ")) << text.toStdString();
  EXPECT_TRUE(text.endsWith(" s of audio of the 10 s the catalogue lists: " + url)) << text.toStdString();
  EXPECT_TRUE(importer->requests.empty()) << "no book";
  // Unlike a file short of a known size, this one leaves no part to resume: neither the chapter
  // nor a ".part" stays behind.
  EXPECT_TRUE(QDir(bookFolder()).entryList(QDir::Files).isEmpty()) << "nothing that could pass for the chapter";

  script = [&](const ReceivedRequest& r) {
    if (r.target.startsWith("/services/img/")) return ScriptedAnswer{404};
    return serveFile(r, whole);
  };
  EXPECT_EQ(download(listed), "book-1");
  EXPECT_EQ(readAll(QDir(bookFolder()).filePath("01 - Part 1.mp3")), whole);
}

TEST_F(StoreDownloaderTest, FailuresCarryTheirTextsAndKeepWhatWasFetched) {
  // The stalled answer waits out this limit on each of its four tries.
  timings.responseTimeout = 200ms;
  downloader = make();
  const QString url = server.url("/download/tales_vol1/part_1.mp3").toString();
  struct Case {
    std::function<ScriptedAnswer(const ReceivedRequest&)> answer;
    QString text;
    size_t tries;
    store::StoreFailureKind kind;
  };
  // Two ways for a body to break off: this one declares the full length but ends after 500 bytes,
  // while the stalled one below sends 100 bytes and then goes silent until the response timeout.
  ScriptedAnswer shortBody{200, {}, mp3.left(500)};
  shortBody.declaredLength = mp3.size();
  ScriptedAnswer stalled{200, {}, mp3};
  stalled.stopAfter = 100;
  stalled.stall = true;
  // A 404 or 401 is final after one try. 503, 429, a short body and a timeout may pass, so they
  // use all four tries and count as network failures.
  const std::vector<Case> cases{
      {[](const ReceivedRequest&) { return ScriptedAnswer{404, {}, "no"}; }, "Download failed (404): " + url, 1,
       store::StoreFailureKind::unavailable},
      {[](const ReceivedRequest&) { return ScriptedAnswer{401, {}, "no"}; }, "Download failed (401): " + url, 1,
       store::StoreFailureKind::unknown},
      {[](const ReceivedRequest&) { return ScriptedAnswer{503, {}, "busy"}; }, "Download failed (503): " + url, 4,
       store::StoreFailureKind::network},
      {[](const ReceivedRequest&) { return ScriptedAnswer{429, {}, "slow"}; }, "Download failed (429): " + url, 4,
       store::StoreFailureKind::network},
      {[shortBody](const ReceivedRequest&) { return shortBody; },
       QString("Short body: got 500 of %1 bytes: ").arg(mp3.size()) + url, 4, store::StoreFailureKind::network},
      {[stalled](const ReceivedRequest&) { return stalled; }, "Download timed out: " + url, 4,
       store::StoreFailureKind::network},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // A part file left by the case before would turn this one into a resume, so each case starts
    // with no folder.
    QDir(bookFolder()).removeRecursively();
    const size_t before = fileRequests().size();
    script = [&c](const ReceivedRequest& r) {
      if (r.target.startsWith("/services/img/")) return ScriptedAnswer{404};
      return c.answer(r);
    };
    try {
      download(book(1));
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), c.text);
      EXPECT_EQ(store::StoreDownloadFailure::classify(std::current_exception()).kind, c.kind);
    }
    EXPECT_EQ(fileRequests().size() - before, c.tries);
  }
  // The cut body stayed as a partial file, and the next try asks for the rest.
  QDir(bookFolder()).removeRecursively();
  script = [shortBody](const ReceivedRequest&) { return shortBody; };
  EXPECT_FALSE(failure(book(1)).isEmpty());
  // Each of the four tries brought 500 bytes. The part stays at 500 and not 2000, because a 200
  // answer to a range request starts the file again.
  EXPECT_EQ(QFileInfo(QDir(bookFolder()).filePath("01 - Part 1.mp3.part")).size(), 500);
  EXPECT_EQ(fileRequests().back().header("range"), "bytes=500-");

  // A folder of spaces counts as none chosen. It is set back afterwards, or the next check would
  // fail on the folder before it got to the chapters.
  folderSetting = QString("   ");
  EXPECT_EQ(failure(book(1)), "No downloads folder chosen");
  folderSetting = downloads.path();
  EXPECT_EQ(failure(book(0)), "No chapters to download for Tales: Volume 1?");
}

// The real waits, and the same mechanism on the system clock's own timers at
// a tenth of them: each try comes no sooner than its wait after the one before.
TEST_F(StoreDownloaderTest, TheRealBackOffWaitsOneTwoAndFourSeconds) {
  const FolderDownloaderTimings real;
  // Four tries have three gaps between them, so there are three waits.
  EXPECT_EQ(real.backoff, (std::array{1000ms, 2000ms, 4000ms}));
  EXPECT_EQ(real.attempts, 4);

  timings.backoff = {100ms, 200ms, 400ms};
  downloader = make();
  QElapsedTimer watch;
  std::vector<qint64> triedAt;
  // Notes the time of chapter tries only; a cover request would shift the gaps that are measured.
  script = [&](const ReceivedRequest& r) {
    if (r.target.startsWith("/services/img/")) return ScriptedAnswer{404};
    triedAt.push_back(watch.elapsed());
    return ScriptedAnswer{503, {}, "busy"};
  };
  watch.start();
  EXPECT_FALSE(failure(book(1)).isEmpty());
  ASSERT_EQ(triedAt.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    // Only a lower bound is checked, at 100, 200 and 400 ms, since a busy machine can make a wait
    // longer but never shorter.
    EXPECT_GE(triedAt[i + 1] - triedAt[i], timings.backoff[i].count()) << "before try " << i + 2;
  }
  EXPECT_EQ(fileRequests().size(), 4u);
}

TEST_F(StoreDownloaderTest, AnExistingBookIsAnsweredWithoutWritingAnything) {
  existingBook = QString("existing-id");
  // With no folder set, any other download fails with "No downloads folder chosen". That this one
  // succeeds shows that the library is asked before the folder is checked.
  folderSetting.reset();
  EXPECT_EQ(download(book(2)), "existing-id");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].phase, StoreDownloadPhase::alreadyInLibrary);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(StoreDownloaderTest, ACancelStopsTheBodyAndKeepsThePartialFile) {
  ScriptedAnswer slow{200, {}, mp3};
  // Stretches the body out, so there is time to cancel between the first bytes and the last.
  slow.pieceBytes = 256;
  slow.pieceDelayMs = 20;
  script = [slow](const ReceivedRequest&) { return slow; };
  std::optional<QString> outcome;
  // The coroutine uses the lambda's captures after it suspends, so the lambda needs a name that
  // outlives the task. The outcome is stored as text because the test has to go on and cancel
  // while the download runs.
  auto run = [&]() -> QCoro::Task<void> {
    try {
      auto d = downloader->download(book(2), folderSetting, "librivox/tales_vol1",
                                    [this](const StoreDownloadProgress& p) { reports.push_back(p); });
      co_await std::move(d);
      outcome = "done";
    } catch (const store::DownloadCancelledException& e) {
      outcome = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
      outcome = QString::fromUtf8(e.what());
    }
  };
  auto task = run();
  // Cancelling before any byte arrived would leave no part file to check, so the test waits for a
  // report that shows received bytes.
  ASSERT_TRUE(vn::test::waitUntil([&] {
    return !reports.empty() && reports.back().receivedBytes.value_or(0) > 0;
  }));
  downloader->cancel("librivox/tales_vol1");
  ASSERT_TRUE(vn::test::waitUntil([&] { return outcome.has_value(); }));
  // The text is the exception's own name, which tells a cancel from a network failure or from
  // "done".
  EXPECT_EQ(*outcome, "DownloadCancelledException");
  const QString part = QDir(bookFolder()).filePath("01 - Part 1.mp3.part");
  // More than nothing and less than everything: the cancel came in the middle of the body, and
  // what had arrived is kept for a later resume.
  EXPECT_GT(QFileInfo(part).size(), 0);
  EXPECT_LT(QFileInfo(part).size(), mp3.size());
  EXPECT_TRUE(importer->requests.empty());
  // Cancelling a key that is not running does nothing.
  downloader->cancel("librivox/other");
}

TEST_F(StoreDownloaderTest, CoversAreKeptOnlyWhenTheyAreImages) {
  struct Case {
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::optional<QString> extension;
  };
  // A missing content type is taken as a JPEG, but a type that is not an image or an empty body
  // gives no cover.
  const std::vector<Case> cases{{{{"Content-Type", "image/jpeg"}}, "J", ".jpg"},
                                {{{"Content-Type", "image/png"}}, "P", ".png"},
                                {{}, "N", ".jpg"},
                                {{{"Content-Type", "text/html"}}, "<html>", std::nullopt},
                                {{{"Content-Type", "image/jpeg"}}, "", std::nullopt}};
  for (const Case& c : cases) {
    importer->requests.clear();
    script = [this, &c](const ReceivedRequest& r) {
      if (r.target.startsWith("/services/img/")) {
        ScriptedAnswer a{200, c.headers, c.body};
        return a;
      }
      return serveFile(r, mp3);
    };
    download(book(1));
    // The book is imported in every case: a cover that cannot be used does not fail the download.
    ASSERT_EQ(importer->requests.size(), 1u);
    EXPECT_EQ(importer->requests[0].coverBytes.has_value(), c.extension.has_value()) << c.body.toStdString();
    if (c.extension) {
      EXPECT_EQ(importer->requests[0].coverExtension, *c.extension);
    }
  }
}

TEST_F(StoreDownloaderTest, DiscardDeletesOnlyTheDownloadersOwnFiles) {
  const QString folder = bookFolder();
  // The same id in brackets under another title. discard() gets only provider and source id, so it
  // must find folders by that ending, and this one matches too.
  const QString other = QDir(downloads.path()).filePath("Notes [tales_vol1]");
  QDir().mkpath(folder);
  QDir().mkpath(other);
  for (const QString& name : {QString("01 - Part 1.mp3"), QString("02 - Part 2.mp3.part")}) {
    QFile f(QDir(folder).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  // One name a downloader could have written, with number, dash and audio extension, and one it
  // could not. Only the first may be deleted.
  for (const QString& name : {QString("letter.txt"), QString("01 - Mine.mp3")}) {
    QFile f(QDir(other).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  QFile keep(QDir(folder).filePath("keep me.txt"));
  ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
  keep.close();

  // While the library uses the folder, finished chapters belong to a book and must stay; only the
  // partial file goes.
  libraryUses = true;
  await(downloader->discard({"librivox", "tales_vol1"}));
  EXPECT_TRUE(QFile::exists(QDir(folder).filePath("01 - Part 1.mp3")));
  EXPECT_FALSE(QFile::exists(QDir(folder).filePath("02 - Part 2.mp3.part")));

  // With no book using the folder, finished chapters go as well. The folder itself stays as long
  // as the foreign file is in it.
  libraryUses = false;
  await(downloader->discard({"librivox", "tales_vol1"}));
  EXPECT_FALSE(QFile::exists(QDir(folder).filePath("01 - Part 1.mp3")));
  EXPECT_TRUE(QFile::exists(QDir(folder).filePath("keep me.txt"))) << "a file the downloader never writes";
  EXPECT_TRUE(QFile::exists(QDir(other).filePath("letter.txt")));
  EXPECT_FALSE(QFile::exists(QDir(other).filePath("01 - Mine.mp3")));

  // The foreign file was the last thing in the folder. A discard that finds nothing of its own to
  // delete still removes the empty folder.
  QFile::remove(QDir(folder).filePath("keep me.txt"));
  await(downloader->discard({"librivox", "tales_vol1"}));
  EXPECT_FALSE(QDir(folder).exists()) << "an emptied book folder goes";
}

}  // namespace
}  // namespace vn::desktopstore
