// The chapter appender over a real library file, real ffprobe and ffmpeg on
// tones made here, the add flow's real scanner and preflight and the import
// service's real copy: what is added, what is left out and why, and what a
// stop, a full disk or a failure leaves behind.
#include "desktop/services/book/add_chapters/chapter_appender.h"

#include "desktop/data/library/file_health_index.h"
#include "desktop/services/add/import_preflight/import_preflight.h"
#include "desktop/services/add/import_scanner/import_scanner.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio_ingest/local_audio_picker.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/util/uuid/uuid_v4.h"
#include "shared/features/library_import/import_service.h"
#include "shared/features/library_import/os_file_info.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/transcripts/transcript_file_writer.h"
#include "tests/support/audio/ingest_fixtures.h"
#include "tests/shared/core/audio_ingest/library_book_fixture.h"

#include <QFile>

namespace vn::addchapters {
namespace {

using audioingest::test::makeChapteredM4b;
using audioingest::test::makeTone;
using vn::test::await;

// Knows the free space the test sets; every drive is fixed.
class FreeSpace final : public libraryimport::OsFileInfo {
 public:
  // Unset means that the free space is unknown, which is not the same as a full disk: the copy is
  // then allowed to run.
  std::optional<qint64> free;
  std::optional<std::uint32_t> attributes(const QString&) const override { return std::nullopt; }
  std::optional<qint64> freeBytes(const QString&) const override { return free; }
  // Fixed for every path, so the network share in the failed copy test is recognised from the form
  // of its path and not from this answer.
  libraryimport::DriveKind driveKind(const QString&) const override { return libraryimport::DriveKind::fixed; }
};

class ChapterAppenderTest : public audioingest::test::LibraryBookFixture {
 protected:
  void SetUp() override {
    // The base fixture goes first, because the media folder and the database used by the next
    // lines come from it.
    LibraryBookFixture::SetUp();
    makeTone(media("one.mp3"), 1.0);
    // Book "b" starts with this one chapter, titled "Part 1", so the tests expect added chapters
    // from index 1 on.
    addBook("b", "The Book", {media("one.mp3")});
  }

  std::shared_ptr<ChapterAppender> appender() {
    ChapterAppenderParts parts;
    parts.books = dao_;
    parts.scanner = std::make_shared<importscanner::ImportScanner>(importscanner::ioScanFileSystemOf(paths()));
    parts.preflight = std::make_shared<importpreflight::ImportPreflight>(space_);
    parts.ingest = ingest_;
    // Read through the fixture at each call, so a test may switch `copyFiles_` at any time before
    // the add.
    parts.storageSettings = [this] { return importpreflight::ImportStorageSettings{false, copyFiles_}; };
    parts.libraryFolder = [this] { return books(); };
    parts.sidecars = transcripts::TranscriptSidecars::standard(paths());
    auto health = std::make_shared<desktoplibrary::FileHealthIndex>(
        db_.get(), desktoplibrary::FileHealthIndex::ExistsProbe{}, desktoplibrary::FileHealthIndex::resolveIn(log_->paths()));
    // True only when the book is listed as `missing`; a book without a state counts as present.
    // `ids` is a local of the coroutine, so it lives until the check has been awaited.
    parts.ownFilesMissing = [health](QString bookId) -> QCoro::Task<bool> {
      const QStringList ids{bookId};
      QCoro::Task<std::map<QString, desktoplibrary::FileState>> checking = health->checkIds(ids);
      const auto states = co_await std::move(checking);
      co_return states.contains(bookId) && states.at(bookId) == desktoplibrary::FileState::missing;
    };
    libraryimport::ImportService::Operations operations;
    operations.paths = paths();
    operations.lease = lease_;
    operations.ingest = ingest_;
    // Replaced each time an appender is built; the copy callback below looks up `imports_` when it
    // runs and so uses the latest service.
    imports_ = std::make_shared<libraryimport::ImportService>(
        dao_, std::make_shared<audioingest::DesktopLocalAudioPicker>(), std::move(operations));
    parts.copyIntoBook = [this](QString bookId, QStringList files) -> QCoro::Task<void> {
      // Counted before the forced failure, so a broken copy also shows as one run.
      ++copyRuns_;
      if (copyFails_) throw std::runtime_error(kBroken);
      co_await imports_->appendToBook(bookId, files);
    };
    parts.phoneJobLive = [this](QString) -> QCoro::Task<bool> { co_return phoneBusy_; };
    parts.fingerprint = [](QString path) { return audio::AudioSourceResolver::fingerprintFile(std::move(path)); };
    parts.newId = [] { return uuid::uuidV4(); };
    parts.now = [] { return audioingest::test::kBookAdded; };
    // Set to Windows whatever system the tests run on.
    parts.platform = platform::VnPlatform::windows;
    parts.sidecars = sidecars();
    return std::make_shared<ChapterAppender>(std::move(parts));
  }

  // Collects the progress messages of this one call in `seen_` before passing each on. A refusal
  // is not caught here. `cancel_` is shared by all adds of a test, so once cancelled it stays so.
  AddChaptersResult add(const QStringList& paths, std::function<void(const AddChaptersProgress&)> onProgress = {}) {
    seen_.clear();
    auto report = [this, onProgress](const AddChaptersProgress& p) {
      seen_ << p.message;
      if (onProgress) onProgress(p);
    };
    return await(appender()->append("b", paths, cancel_, report));
  }
  // The refusal of an add, or a failure of the test when there is none.
  AddChaptersException refusal(const QStringList& paths, const QString& bookId = "b") {
    try {
      await(appender()->append(bookId, paths, cancel_, {}));
    } catch (const AddChaptersException& e) {
      return e;
    }
    // ADD_FAILURE marks the test as failed but does not leave the function, so a value still has
    // to be returned.
    ADD_FAILURE() << "not refused";
    return AddChaptersException(AddChaptersProblem::failed, {});
  }
  QStringList titles() {
    QStringList out;
    for (const auto& c : chapters("b")) out << c.title;
    return out;
  }
  // Opening for writing creates the file with no content, or empties one that exists.
  QString empty(const QString& name) {
    QFile f(media(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return media(name);
  }

  // The chapters' transcript state files, in the test's folder.
  transcripts::TranscriptSidecars sidecars() {
    // One state file per chapter, such as "b.0.transcript.state.json" for the first chapter of
    // "b". `transcribed` writes to the same path that the appender and the reconcile calls read.
    return {[this](const QString& bookId, int index) -> std::optional<QString> {
              return at(bookId + "." + QString::number(index) + ".transcript.state.json");
            },
            [](const QString&) -> std::optional<QString> { return std::nullopt; }, log_->paths()};
  }
  // Chapter `index` of book "b" transcribed through, as a finished run leaves it.
  void transcribed(int index) {
    // The completed range runs from 0 to the chapter's own length. Total and range have to agree,
    // or the chapter would not count as transcribed through.
    const qint64 total = chapters("b")[size_t(index)].durationMs;
    const auto coverage =
        transcripts::TranscriptCoverage::empty(QString("fp"), total, 0, QString("fp"), QString("separateFiles"), total)
            .markCompleted(0, total);
    QFile f(*sidecars().chapterState("b", index));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(transcripts::encodeCoverage(coverage));
  }

  inline static const std::string kBroken = "the copy broke";
  std::shared_ptr<FreeSpace> space_ = std::make_shared<FreeSpace>();
  std::shared_ptr<libraryimport::ImportService> imports_;
  std::shared_ptr<importscanner::ScanCancelToken> cancel_ = std::make_shared<importscanner::ScanCancelToken>();
  bool copyFiles_ = false;
  bool copyFails_ = false;
  bool phoneBusy_ = false;
  int copyRuns_ = 0;
  QStringList seen_;
};

// The ready flag belongs to the whole book, so one chapter without a transcript is enough to take
// it away.
TEST_F(ChapterAppenderTest, AChapterAddedToATranscribedBookLeavesItUntranscribedUntilTheChapterHasItsOwn) {
  transcribed(0);
  await(dao_->markTranscriptReady("b", QString("b.transcript.json")));
  ASSERT_TRUE(book("b").transcriptReady);
  makeTone(media("two.mp3"), 1.0);
  EXPECT_EQ(add({media("two.mp3")}).added, 1);
  EXPECT_FALSE(book("b").transcriptReady) << "the new chapter has no transcript";
  EXPECT_FALSE(await(transcripts::readTranscriptProgress(*dao_, "b", sidecars())).complete);

  // Its transcript written, the book is transcribed through again.
  transcribed(1);
  // Returns true when the flag was changed, which is why the second call, with nothing left to do,
  // returns false.
  EXPECT_TRUE(await(transcripts::reconcileTranscriptFlag(*dao_, "b", sidecars())));
  EXPECT_TRUE(book("b").transcriptReady);
  EXPECT_FALSE(await(transcripts::reconcileTranscriptFlag(*dao_, "b", sidecars()))) << "nothing more to change";
}

TEST_F(ChapterAppenderTest, FilesKeptInPlaceBecomeChaptersInNaturalOrderWithSourcesOfTheirOwn) {
  makeTone(media("Part 10.mp3"), 1.0, {"-metadata", "title=Tenth"});
  makeTone(media("Part 2.mp3"), 1.2, {"-metadata", "title=Second"});
  // The picks come in the wrong order and one has spaces around it. Natural order puts "Part 2"
  // before "Part 10", where plain text order would do the reverse.
  const AddChaptersResult result = add({media("Part 10.mp3"), " " + media("Part 2.mp3") + " "});

  EXPECT_EQ(result.added, 2);
  EXPECT_EQ(result.copied, 0);
  EXPECT_TRUE(result.skipped.empty());
  EXPECT_EQ(titles(), (QStringList{"Part 1", "Second", "Tenth"}));
  EXPECT_EQ(seen_, (QStringList{"Looking at the files", "Reading 1 of 2: Part 2.mp3", "Reading 2 of 2: Part 10.mp3"}));
  const auto rows = chapters("b");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].chapterIndex, 1);
  // The length is measured from an encoded file, so it may differ a little from the 1.2 seconds
  // asked for.
  EXPECT_NEAR(double(rows[1].durationMs), 1200, 100);
  const auto source = findSource(*rows[1].audioSourceId);
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(source->sourceKind, "desktop_path");
  EXPECT_EQ(source->locator, media("Part 2.mp3"));
  EXPECT_EQ(source->displayName, "Part 2.mp3");
  // The revision is the file's modification time in milliseconds, so it changes when the file is
  // written again.
  EXPECT_EQ(source->revision, QString::number(QFileInfo(media("Part 2.mp3")).lastModified().toMSecsSinceEpoch()));
  ASSERT_TRUE(source->fingerprint.has_value());
  EXPECT_TRUE(source->fingerprint->startsWith("reference-v2:"));
  EXPECT_TRUE(source->metadataInspected);
  EXPECT_EQ(source->mimeType, QString("audio/mpeg"));
}

// A batch that adds nothing throws, with a message of its own for one reason and a general one for
// mixed reasons. A batch that adds something returns normally and lists the files left out.
TEST_F(ChapterAppenderTest, EveryFileLeftOutHasItsReasonAndANothingToAddBatchSaysWhy) {
  makeTone(media("again.mp3"), 1.0);
  QFile::copy(media("again.mp3"), media("again copy.mp3"));
  makeTone(media("gone.mp3"), 1.0);
  // These files have no content, yet the reason is copy protection and not emptiness, so the
  // extension decides first.
  for (const char* name : {"book.aax", "book2.m4p"}) empty(name);
  // The file is made and then removed, so only its path is left to be picked.
  QFile::remove(media("gone.mp3"));
  addBook("other", "Other", {media("elsewhere.mp3")});
  makeTone(media("elsewhere.mp3"), 1.0);

  struct Case {
    const char* name;
    QStringList paths;
    QString message;
  };
  const Case cases[] = {
      {"one protected file", {media("book.aax")},
       "book.aax is copy-protected (DRM), so Varnolet can't add it, and it never removes copy protection."},
      {"protected files", {media("book.aax"), media("book2.m4p")},
       "Those files are copy-protected (DRM), so Varnolet can't add them, and it never removes copy protection."},
      {"a chapter of the book", {media("one.mp3")}, "one.mp3 is already a chapter of this book."},
      {"not audio", {media("notes.txt")}, "notes.txt was not added. Not an audio file Varnolet can play."},
      {"gone", {media("gone.mp3")}, "gone.mp3 was not added. Not there any more."},
      {"empty", {empty("silence.mp3")}, "silence.mp3 was not added. The file is empty."},
      {"in another book", {media("elsewhere.mp3")}, "elsewhere.mp3 was not added. Already in your library."},
      {"several reasons", {media("book.aax"), media("gone.mp3")}, "None of those files could be added."},
      {"nothing", {"  "}, "There was nothing to add."},
  };
  for (const Case& c : cases) {
    const AddChaptersException e = refusal(c.paths);
    EXPECT_EQ(e.problem(), AddChaptersProblem::nothingToAdd) << c.name;
    EXPECT_EQ(e.message(), c.message) << c.name;
  }
  EXPECT_EQ(refusal({media("book.aax"), media("book2.m4p")}).skipped().front().reason, ChapterSkip::protectedFile);
  EXPECT_EQ(chapters("b").size(), 1u) << "nothing was written";

  // The same recording under two names: the second is the same audio.
  const AddChaptersResult twice = add({media("again.mp3"), media("AGAIN.mp3"), media("again copy.mp3")});
  // The two spellings of again.mp3 count as one pick, leaving two files with equal content. "again
  // copy.mp3" sorts first and is added, so "again.mp3" is the one left out.
  EXPECT_EQ(twice.added, 1);
  ASSERT_EQ(twice.skipped.size(), 1u) << "the path in another case is the same pick, not a skip";
  EXPECT_EQ(twice.skipped[0].reason, ChapterSkip::sameContent);
  EXPECT_EQ(twice.skipped[0].name(), "again.mp3") << "the later one in natural order";
}

TEST_F(ChapterAppenderTest, AnOlderSourceWithoutFingerprintStillMatchesByNameAndSize) {
  // With no fingerprints stored, a match on content is impossible; the copy in another folder
  // rules out a match on the path. Only name and size remain.
  await(db_->customStatement("UPDATE audio_sources SET fingerprint = NULL"));
  QDir().mkpath(media("twin"));
  ASSERT_TRUE(QFile::copy(media("one.mp3"), media("twin/one.mp3")));
  const AddChaptersException e = refusal({media("twin/one.mp3")});
  EXPECT_EQ(e.message(), "one.mp3 is already a chapter of this book.");
}

// A file with chapters of its own adds one chapter for each, so `added` is 3 for a single file.
// The blank title of the middle one becomes "Chapter 2", after its place in the file, and it runs
// from 1000 to the next start at 2000.
TEST_F(ChapterAppenderTest, AnM4bWithContainerChaptersAddsEachOneAndCountsChapters) {
  makeChapteredM4b(media("whole.m4b"), 3.0, {{0, "Opening"}, {1000, " "}, {2000, "Close"}});
  const AddChaptersResult result = add({media("whole.m4b")});
  EXPECT_EQ(result.added, 3);
  EXPECT_EQ(titles(), (QStringList{"Part 1", "Opening", "Chapter 2", "Close"}));
  const auto rows = chapters("b");
  EXPECT_EQ(rows[2].startMs, 1000);
  EXPECT_EQ(rows[2].endMs, 2000);
  EXPECT_EQ(rows[2].durationMs, 1000);
  EXPECT_EQ(rows[1].audioSourceId, rows[3].audioSourceId) << "one source for the file";
}

// Both files are to be copied and follow each other, so they go to the import service in one call
// with one progress message.
TEST_F(ChapterAppenderTest, CopiedRunsGoThroughTheImportServiceAndOnlyThoseCount) {
  makeTone(media("a1.mp3"), 1.0);
  makeTone(media("a2.mp3"), 1.0);
  copyFiles_ = true;
  const AddChaptersResult result = add({media("a2.mp3"), media("a1.mp3")});
  EXPECT_EQ(result.added, 2);
  EXPECT_EQ(result.copied, 2);
  EXPECT_EQ(copyRuns_, 1) << "one run of consecutive copies";
  EXPECT_EQ(seen_, (QStringList{"Looking at the files", "Copying 2 files"}));
  const auto rows = chapters("b");
  ASSERT_EQ(rows.size(), 3u);
  // A missing id and an empty one are both accepted: a copied chapter has no source row and is
  // found through `audioPath`.
  EXPECT_FALSE(rows[1].audioSourceId.has_value() && !rows[1].audioSourceId->isEmpty()) << "the app's own copy";
  EXPECT_TRUE(QFile::exists(QDir(books()).filePath(rows[1].audioPath))) << "copied into the books folder";
}

TEST_F(ChapterAppenderTest, TooLittleSpaceForTheCopiesRefusesBeforeAnyWrite) {
  makeTone(media("a1.mp3"), 1.0);
  copyFiles_ = true;
  // Far less than even a one-second tone needs, so the check fails before the copy callback is
  // reached.
  space_->free = 10;
  const AddChaptersException e = refusal({media("a1.mp3")});
  EXPECT_EQ(e.problem(), AddChaptersProblem::diskFull);
  EXPECT_EQ(e.message(),
            "There isn't enough space on this PC to copy those files into Varnolet. Free some space, or keep them "
            "where they are in Settings.");
  EXPECT_EQ(copyRuns_, 0);
  space_->free = std::nullopt;
  EXPECT_EQ(add({media("a1.mp3")}).copied, 1) << "unknown free space lets the copy run";
}

// Files kept in place are written as one run after all of them are read. Stopping at the second
// therefore also drops the first, although it was already read.
TEST_F(ChapterAppenderTest, StoppingWhileAFileIsReadWritesNothingOfThatRun) {
  makeTone(media("a1.mp3"), 1.0);
  makeTone(media("a2.mp3"), 1.0);
  const AddChaptersException e = [&] {
    try {
      add({media("a1.mp3"), media("a2.mp3")}, [this](const AddChaptersProgress& p) {
        if (p.message.startsWith("Reading 2")) cancel_->cancel();
      });
    } catch (const AddChaptersException& e) {
      return e;
    }
    // Reached only if the add was not stopped; this problem differs from the expected `failed`, so
    // the test then fails on the next check.
    return AddChaptersException(AddChaptersProblem::nothingToAdd, {});
  }();
  EXPECT_EQ(e.problem(), AddChaptersProblem::failed);
  EXPECT_EQ(e.message(), "Adding chapters was stopped.");
  EXPECT_EQ(e.added(), 0);
  EXPECT_EQ(chapters("b").size(), 1u);
}

TEST_F(ChapterAppenderTest, AFailedCopyAfterAWrittenRunSaysWhatWasAddedAndWhatWasNot) {
  // "a1" stays in place; "b1" is on a network share, so it is copied, and the copy fails.
  makeTone(media("a1.mp3"), 1.0);
  makeTone(media("b1.mp3"), 1.0);
  copyFails_ = true;
  const QString share = "/" + media("b1.mp3");  // "//..." reads as a network share
  // The two files form two runs, as one stays in place and the other is copied. The first run is
  // written before the copy breaks and is not taken back, so the exception has to report both
  // sides.
  AddChaptersException e = refusal({media("a1.mp3"), share});
  EXPECT_EQ(e.problem(), AddChaptersProblem::failed);
  EXPECT_EQ(e.added(), 1);
  EXPECT_EQ(e.notAdded(), QStringList{"b1.mp3"});
  EXPECT_EQ(chapters("b").size(), 2u) << "the first run stays written";
  EXPECT_EQ(copyRuns_, 1);
}

// Each refusal is tried on its own, with the same valid file, so only the state of the book can be
// the cause.
TEST_F(ChapterAppenderTest, TheBookMustBeLiveFreeOfPhoneWorkAndHaveItsOwnFiles) {
  makeTone(media("a1.mp3"), 1.0);
  EXPECT_EQ(refusal({media("a1.mp3")}, "nope").message(), "This book is no longer in your library.");
  phoneBusy_ = true;
  EXPECT_EQ(refusal({media("a1.mp3")}).message(),
            "This computer is still working on this book for your phone. Wait for it to finish, then edit the "
            "chapters.");
  // Cleared so that the last case gets past the phone check and fails on the files.
  phoneBusy_ = false;
  // This is the book's only chapter file, so without it the book as a whole counts as missing.
  QFile::remove(media("one.mp3"));
  const AddChaptersException missing = refusal({media("a1.mp3")});
  EXPECT_EQ(missing.problem(), AddChaptersProblem::bookFilesMissing);
  EXPECT_EQ(missing.message(),
            "Some of this book's own files can't be found, so chapters can't be added to it yet. Find or restore those "
            "files first.");
}

// 1 of 4 gives 0.25, and 9 of 4 is held at 1.0. With a total of 0 there is no fraction at all,
// which avoids a division by zero.
TEST(NothingToAddText, ProgressFractions) {
  EXPECT_EQ((AddChaptersProgress{"x", 1, 4}).fraction(), 0.25);
  EXPECT_EQ((AddChaptersProgress{"x", 9, 4}).fraction(), 1.0);
  EXPECT_EQ((AddChaptersProgress{"x", 0, 0}).fraction(), std::nullopt);
}

}  // namespace
}  // namespace vn::addchapters
