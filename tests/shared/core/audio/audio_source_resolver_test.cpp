// The source resolver over a library database file and real audio files:
// record checks, leases, what is recorded and what is refused, lease
// verification, coverage fingerprints, write failures, and the phone source
// kinds through a scripted document-access channel.
#include "shared/core/audio/audio_source_resolver.h"

#include "shared/core/audio/audio_fingerprint.h"
#include "shared/core/audio/mpv_audio_player.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/storage/app_paths.h"
#include "tests/support/audio/audio_fixtures.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/data_folder/new_library_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace vn::audio {
namespace {

using db::AudioSourceRecord;
using db::AudioSourceRecordsCompanion;
using test::await;

// Answers each call with the next scripted reply for its method.
class ScriptedChannel : public DocumentAccessChannel {
 public:
  // Holds a value or an error; if the error is set it is thrown and the value is not looked at.
  struct Reply {
    QVariant value;
    std::optional<PlatformChannelError> error;
  };
  // One queue for each method: replies to different methods can be scripted in any order, those to
  // the same method are used first in, first out.
  std::map<QString, std::deque<Reply>> replies;
  // Calls in the order they came, including refused and unscripted ones, because a call is noted
  // before its reply is looked up.
  std::vector<std::pair<QString, QVariantMap>> calls;

  void answer(const QString& method, QVariant value) { replies[method].push_back({std::move(value), std::nullopt}); }
  void refuse(const QString& method, const QString& code, std::optional<QString> message = std::nullopt) {
    replies[method].push_back({{}, PlatformChannelError(code, std::move(message))});
  }
  int count(const QString& method) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.first == method; }));
  }

  QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override {
    calls.emplace_back(method, arguments);
    auto& queue = replies[method];
    // A call nobody scripted fails like a platform error, so it takes the resolver's error path
    // and does not pass for an empty answer.
    if (queue.empty()) throw PlatformChannelError(QStringLiteral("UNSCRIPTED"), method);
    // Copied before the pop, which destroys the front element.
    Reply reply = queue.front();
    queue.pop_front();
    if (reply.error) throw *reply.error;
    co_return reply.value;
  }
};

class ResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library database in a file of the test's own, on its worker thread.
    db_ = vn::test::openNewLibraryOnWorker(dir_.filePath(QStringLiteral("library.sqlite")));
    // Points at the database's own DAO but shares ownership of the database, so the database
    // object lives as long as this pointer is held and the DAO is not deleted on its own.
    dao_ = std::shared_ptr<db::BookDao>(db_, &db_->bookDao());
    channel_ = std::make_shared<ScriptedChannel>();
    // The last argument supplies the read parameters: it notes the URI and hands out the next
    // scripted text. With none left it answers with an empty text, which the resolver takes for a
    // provider that could not open the file.
    resolver_ =
        std::make_unique<AudioSourceResolver>(dao_, paths_, channel_, [this](QString uri) -> QCoro::Task<QString> {
          readParameterCalls_.push_back(uri);
          co_return readParameters_.empty() ? QString() : readParameters_.takeFirst();
        });
  }
  void TearDown() override {
    // The resolver goes before the database it uses is closed. The close is awaited, so the file
    // is no longer open when the temporary folder is removed.
    resolver_.reset();
    await(db_->close());
  }

  // Writes over a file of the same name, which is how a case makes a recorded file grow or shrink.
  // The default length of 4000 matches the size the cases usually record.
  QString file(const QString& name, const QByteArray& bytes = QByteArray(4000, 'a')) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  void addSource(const QString& id, const QString& kind, const QString& locator, std::optional<qint64> size,
                 std::optional<QString> fingerprint = std::nullopt, const QString& accessState = "available",
                 std::optional<QString> revision = std::nullopt) {
    // The row is inserted past the resolver, so a case can record a size, state or fingerprint
    // that does not agree with the file.
    AudioSourceRecordsCompanion::InsertOptions options;
    options.sizeBytes = size;
    options.fingerprint = fingerprint;
    options.revision = revision;
    auto row = AudioSourceRecordsCompanion::insert(id, kind, locator, QFileInfo(locator).fileName(),
                                                   QDateTime::fromSecsSinceEpoch(1714557600), options);
    row.accessState = accessState;
    await(db_->insert(db_->audioSourceRecords(), row));
  }
  void addDesktop(const QString& id, const QString& path, std::optional<qint64> size,
                  std::optional<QString> fingerprint = std::nullopt, const QString& accessState = "available") {
    addSource(id, "desktop_path", path, size, std::move(fingerprint), accessState);
  }
  // Reads the record from the database on each call, so a case sees what was really stored. The id
  // must exist, since the result is dereferenced unchecked.
  AudioSourceRecord row(const QString& id) { return *await(dao_->audioSources().findAudioSource(id)); }
  QString stateOf(const QString& id) { return row(id).accessState; }
  void failWrites() {
    // The trigger aborts updates of this table only; reads and inserts still work, so a case can
    // add rows afterwards.
    await(db_->customStatement(QStringLiteral(
        "CREATE TRIGGER no_source_writes BEFORE UPDATE ON audio_sources BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
  }
  // The refusal of an acquire.
  std::optional<AudioSourceResolutionException> refusal(std::optional<QString> id, bool verify = true) {
    // Only the resolver's own exception becomes a value. A granted lease gives an empty result,
    // while format and database errors pass through to the case.
    try {
      await(resolver_->acquire(std::move(id), std::nullopt, verify));
    } catch (const AudioSourceResolutionException& e) {
      return e;
    }
    return std::nullopt;
  }

  QTemporaryDir dir_;
  // Fresh paths: no books folder is known under them yet.
  std::shared_ptr<storage::AppPaths> paths_ = test::pathsIn(dir_.filePath("support"));
  std::shared_ptr<db::AppDatabase> db_;
  std::shared_ptr<db::BookDao> dao_;
  std::shared_ptr<ScriptedChannel> channel_;
  std::unique_ptr<AudioSourceResolver> resolver_;
  // Taken from the front, one for each request; a case that leaves this empty has a provider that
  // opens nothing.
  QStringList readParameters_;
  QStringList readParameterCalls_;
};

TEST_F(ResolverTest, StoredPathLeaseIsReRootedAndRecordsNothing) {
  auto lease = await(resolver_->acquire(std::nullopt, QStringLiteral("/old/books/a.mp3")));
  EXPECT_EQ(lease->path(), QStringLiteral("/old/books/a.mp3")) << "before the books folder is known";
  EXPECT_EQ(lease->uri(), QUrl::fromLocalFile("/old/books/a.mp3"));
  EXPECT_EQ(await(lease->fingerprint()), std::nullopt);

  // Once the folder is known, only the file name of a stored path counts: C:\Users\x\books\b.mp3
  // becomes b.mp3 in the books folder. The empty id in the next call is treated like no id.
  const QString books = paths_->initBooksDir();
  lease = await(resolver_->acquire(QString(), QStringLiteral("C:\\Users\\x\\books\\b.mp3")));
  EXPECT_EQ(lease->input(), QDir(books).filePath("b.mp3"));
  EXPECT_EQ(await(lease->openFfmpegInput()), lease->input()) << "a missing file still gives a lease";
  EXPECT_TRUE(channel_->calls.empty());
}

TEST_F(ResolverTest, UnknownSourceIdIsAMissingReference) {
  const auto e = refusal(QStringLiteral("nope"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->state(), AudioSourceAccessState::missing);
  EXPECT_EQ(e->message(), "Audiobook file reference is missing.");
  // An unknown id throws only from acquire(); check() reports it as a state and
  // coverageFingerprint() as an empty result.
  EXPECT_EQ(await(resolver_->check(QStringLiteral("nope"), std::nullopt)), AudioSourceAccessState::missing);
  EXPECT_EQ(await(resolver_->coverageFingerprint(QStringLiteral("nope"), 1000, std::nullopt)), std::nullopt);
}

TEST_F(ResolverTest, AvailableDesktopSourceOpensTheLocator) {
  const QString path = file("a.mp3");
  addDesktop("s1", path, 4000);
  // The record wins over the path passed along with it: the lease opens the locator, not a.mp3 in
  // the books folder.
  auto lease = await(resolver_->acquire(QStringLiteral("s1"), QStringLiteral("a.mp3")));
  EXPECT_EQ(lease->uri(), QUrl::fromLocalFile(path));
  EXPECT_EQ(lease->path(), path);
  EXPECT_EQ(await(lease->openFfmpegInput()), path);
  EXPECT_EQ(await(lease->openFfmpegInput()), path);
  EXPECT_EQ(await(lease->fingerprint()), await(audioSourceFingerprint(path)));
  EXPECT_EQ(stateOf("s1"), "available");
  await(lease->close());
  EXPECT_EQ(await(lease->fingerprint()), std::nullopt);
  EXPECT_THROW(await(lease->openFfmpegInput()), std::logic_error);
}

TEST_F(ResolverTest, ALeaseOnARecordedFilePlaysInTheEngine) {
  const QString path = dir_.filePath(QStringLiteral("tone.mp3"));
  test::makeSineFile(path, 1500);
  // The size is taken from the finished file, so the record check finds no difference.
  addDesktop("s1", path, QFileInfo(path).size());
  auto lease = await(resolver_->acquire(QStringLiteral("s1"), std::nullopt));
  EXPECT_EQ(await(lease->openFfmpegInput()), path);

  MpvPlayerOptions options;
  // mpv's null output plays without a sound device, so the case also runs on a machine that has
  // none.
  options.audioOutput = QStringLiteral("null");
  MpvAudioPlayer player(options);
  const auto duration = await(player.setAudioSource(EngineSource{QStringLiteral("s1"), lease->uri(), std::nullopt, {}},
                                                    std::chrono::milliseconds(0)));
  ASSERT_TRUE(duration.has_value());
  // An MP3 consists of whole frames, so its length only comes close to the 1500 ms asked for.
  EXPECT_NEAR(duration->count(), 1500, 80);
  EXPECT_EQ(player.processingState(), ProcessingState::ready);
  // The player lets go of the file before the lease that covers it is closed.
  await(player.dispose());
  await(lease->close());
}

TEST_F(ResolverTest, AGrownFileIsRecordedChangedAndRefused) {
  // One byte more than recorded is enough. No fingerprint is stored, so the size alone shows the
  // change.
  const QString path = file("a.mp3", QByteArray(4001, 'a'));
  addDesktop("s1", path, 4000);
  const auto e = refusal(QStringLiteral("s1"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->state(), AudioSourceAccessState::changed);
  EXPECT_EQ(e->message(), "This audiobook file changed. Relink it to continue safely.");
  EXPECT_EQ(stateOf("s1"), "changed");
}

TEST_F(ResolverTest, WithoutVerificationOnlyAStoredSourceFingerprintCountsAChange) {
  const QString path = file("a.mp3");
  const QString other = file("b.mp3");
  // Taken before the file is rewritten below, so it describes content that is no longer there.
  const QString original = *await(audioSourceFingerprint(path));
  // Bare hex digits without the reference-v2: prefix, which is what sets it apart from a source
  // fingerprint.
  const QString plainDigest = await(computeAudioFingerprint(other, 1000));
  // Both grown and rewritten after their records were made.
  file("a.mp3", QByteArray(4001, 'b'));
  file("b.mp3", QByteArray(4001, 'b'));
  // The blanks around the text do not keep it from being recognised as a source fingerprint.
  addDesktop("v2", path, 4000, "  " + original + " ");
  addDesktop("plain", other, 4000, plainDigest);

  // With verification on, the size check would refuse this file, 4001 bytes against 4000. Without
  // it the lease is granted, and the change comes out only when verifyLeaseUnchanged() compares
  // fingerprints.
  auto lease = await(resolver_->acquire(QStringLiteral("v2"), std::nullopt, false));
  EXPECT_EQ(await(resolver_->verifyLeaseUnchanged(QStringLiteral("v2"), lease)), AudioSourceAccessState::changed);
  EXPECT_EQ(stateOf("v2"), "changed");

  auto plain = await(resolver_->acquire(QStringLiteral("plain"), std::nullopt, false));
  EXPECT_EQ(await(resolver_->verifyLeaseUnchanged(QStringLiteral("plain"), plain)), AudioSourceAccessState::available)
      << "a plain digest is never compared";
  EXPECT_EQ(stateOf("plain"), "available");

  // A closed lease gives no fingerprint, so there is nothing to compare and the answer is
  // available, although this same source was found changed above.
  await(lease->close());
  EXPECT_EQ(await(resolver_->verifyLeaseUnchanged(QStringLiteral("v2"), lease)), AudioSourceAccessState::available)
      << "a closed lease cannot tell";
  EXPECT_EQ(await(resolver_->verifyLeaseUnchanged(QStringLiteral("gone"), plain)), AudioSourceAccessState::missing);
}

TEST_F(ResolverTest, TheRecordCheckReadsOnlyTheSize) {
  const QString path = file("a.mp3");
  addDesktop("s1", path, 4000, QStringLiteral("reference-v2:") + QString(64, '0'));
  EXPECT_NO_THROW(await(resolver_->acquire(QStringLiteral("s1"), std::nullopt)))
      << "a stored fingerprint that differs is not consulted when acquiring";
  // With no recorded size there is nothing to hold the 17 bytes against, so the file counts as
  // available.
  addDesktop("nosize", file("b.mp3", QByteArray(17, 'x')), std::nullopt);
  EXPECT_NO_THROW(await(resolver_->acquire(QStringLiteral("nosize"), std::nullopt)));
  EXPECT_EQ(await(resolver_->check(QStringLiteral("nosize"), std::nullopt)), AudioSourceAccessState::available);
}

TEST_F(ResolverTest, AFileThatCameBackIsAvailableAgain) {
  const QString path = file("a.mp3");
  // The row says missing while the file is there with the right size. Acquiring goes by the file,
  // not by the state stored earlier, and corrects the row.
  addDesktop("s1", path, 4000, std::nullopt, "missing");
  EXPECT_NO_THROW(await(resolver_->acquire(QStringLiteral("s1"), std::nullopt)));
  EXPECT_EQ(stateOf("s1"), "available");
  addDesktop("s2", file("b.mp3"), 4000, std::nullopt, "changed");
  EXPECT_NO_THROW(await(resolver_->acquire(QStringLiteral("s2"), std::nullopt, false)));
  EXPECT_EQ(stateOf("s2"), "available") << "acquisition records available when the row said otherwise";
}

TEST_F(ResolverTest, AFileThatIsGoneIsRecordedMissingAndRefused) {
  addDesktop("s1", dir_.filePath("gone.mp3"), 4000);
  // With verification the record check meets the missing file, without it the opening does; both
  // have to end in the same state, message and stored text.
  for (bool verify : {true, false}) {
    const auto e = refusal(QStringLiteral("s1"), verify);
    ASSERT_TRUE(e) << verify;
    EXPECT_EQ(e->state(), AudioSourceAccessState::missing);
    EXPECT_EQ(e->message(), "Audiobook file is unavailable. Relink it to continue.");
    EXPECT_EQ(stateOf("s1"), "missing");
  }
  EXPECT_EQ(await(resolver_->check(QStringLiteral("s1"), std::nullopt)), AudioSourceAccessState::missing);
}

TEST_F(ResolverTest, ALibraryThatRefusesWritesStillGetsItsAnswers) {
  addDesktop("s1", file("a.mp3"), 4000, std::nullopt, "missing");
  addDesktop("gone", dir_.filePath("gone.mp3"), 4000);
  // Read-only or full: the state a check learns cannot be stored.
  await(db_->customStatement(QStringLiteral("PRAGMA query_only = 1")));
  // A library that is read-only as a whole is forgiven, unlike a single update that a trigger
  // aborts: check() lets that error through, as the case on write failures shows.
  EXPECT_EQ(await(resolver_->check(QStringLiteral("s1"), std::nullopt)), AudioSourceAccessState::available);
  EXPECT_EQ(await(resolver_->check(QStringLiteral("gone"), std::nullopt)), AudioSourceAccessState::missing);
  EXPECT_NO_THROW(await(resolver_->acquire(QStringLiteral("s1"), std::nullopt)));
  EXPECT_EQ(stateOf("s1"), "missing") << "nothing was stored";
}

TEST_F(ResolverTest, CheckAnswersForPathsWithoutRecording) {
  const QString path = file("a.mp3");
  EXPECT_EQ(await(resolver_->check(std::nullopt, path)), AudioSourceAccessState::available);
  EXPECT_EQ(await(resolver_->check(QString(), dir_.filePath("none.mp3"))), AudioSourceAccessState::missing);
  // With neither an id nor a path there is no file to look for, which counts as missing.
  EXPECT_EQ(await(resolver_->check(std::nullopt, std::nullopt)), AudioSourceAccessState::missing);
  // Records 10 bytes for a file of 4000, so the check finds a change.
  addDesktop("s1", path, 10);
  EXPECT_EQ(await(resolver_->check(QStringLiteral("s1"), std::nullopt)), AudioSourceAccessState::changed);
  EXPECT_EQ(stateOf("s1"), "changed");
  // The file now has the 10 bytes of the record. Finding a change did not alter the recorded size,
  // or this check would not find a match.
  file("a.mp3", QByteArray(10, 'c'));
  EXPECT_EQ(await(resolver_->check(QStringLiteral("s1"), std::nullopt)), AudioSourceAccessState::available)
      << "each check overwrites the state with what it found";
  EXPECT_EQ(stateOf("s1"), "available");
}

TEST_F(ResolverTest, PathLeasesVerifyByTheirFile) {
  const QString path = file("a.mp3");
  // No record stands behind this lease, so there is no size or fingerprint to compare: the answer
  // depends on whether the file is still there.
  auto lease = await(resolver_->acquire(std::nullopt, path));
  EXPECT_EQ(await(resolver_->verifyLeaseUnchanged(std::nullopt, lease)), AudioSourceAccessState::available);
  QFile::remove(path);
  EXPECT_EQ(await(resolver_->verifyLeaseUnchanged(QString(), lease)), AudioSourceAccessState::missing);
}

TEST_F(ResolverTest, UnknownKindsAreRefusedAsFormatErrors) {
  addSource("s1", "network_share", file("a.mp3"), 4000);
  for (bool verify : {true, false}) {
    // Caught here and not through refusal(), which handles resolution exceptions only. An unknown
    // kind is a fault in the record, not a state of the file, and it is refused with and without
    // verification.
    try {
      await(resolver_->acquire(QStringLiteral("s1"), std::nullopt, verify));
      FAIL();
    } catch (const SourceFormatError& e) {
      EXPECT_STREQ(e.what(), "Unknown local audio source kind: network_share");
    }
  }
}

TEST_F(ResolverTest, ChapterLeasesUseTheChaptersSourceAndPath) {
  const QString path = file("a.mp3");
  addDesktop("s1", path, 4000);
  db::BookChapter chapter;
  chapter.audioSourceId = QStringLiteral("s1");
  // Differs from the locator on purpose: as long as the chapter has a source id, its path is not
  // used.
  chapter.audioPath = QStringLiteral("elsewhere.mp3");
  EXPECT_EQ(await(resolver_->acquireForChapter(chapter))->path(), path);
  chapter.audioSourceId.reset();
  chapter.audioPath = path;
  EXPECT_EQ(await(resolver_->acquireForChapter(chapter))->path(), path);
}

TEST_F(ResolverTest, CoverageFingerprints) {
  const QString path = file("a.mp3");
  // A stored fingerprint decides alone: it is trimmed and gets the prefix reference-content:, and
  // the duration of 0 passed below does not matter.
  addDesktop("fp", path, 4000, QStringLiteral("  reference-v2:abc "));
  // Without a fingerprint the text is built from the record as id, size and revision, with a
  // question mark for each unknown part. The file does not exist, which shows that it is not read.
  addDesktop("bare", dir_.filePath("d.mp3"), std::nullopt);
  // The revision is trimmed as well, so " r7 " ends up as r7.
  addSource("sized", "desktop_path", dir_.filePath("b.mp3"), 123, std::nullopt, "available", QStringLiteral(" r7 "));
  // A fingerprint of blanks only is treated as none, so this source gets the form built from the
  // record.
  addDesktop("blank", dir_.filePath("c.mp3"), std::nullopt, QStringLiteral("   "));
  EXPECT_EQ(await(resolver_->coverageFingerprint(QStringLiteral("fp"), 0, std::nullopt)),
            QStringLiteral("reference-content:reference-v2:abc"));
  EXPECT_EQ(await(resolver_->coverageFingerprint(QStringLiteral("bare"), 0, std::nullopt)),
            QStringLiteral("reference-v1:bare:?:?"));
  EXPECT_EQ(await(resolver_->coverageFingerprint(QStringLiteral("sized"), 0, std::nullopt)),
            QStringLiteral("reference-v1:sized:123:r7"));
  EXPECT_EQ(await(resolver_->coverageFingerprint(QStringLiteral("blank"), 0, std::nullopt)),
            QStringLiteral("reference-v1:blank:?:?"));

  // Without a record the file itself is hashed, with the duration as the trailer. A duration of 0
  // gives no fingerprint, even though the file is readable.
  EXPECT_EQ(await(resolver_->coverageFingerprint(std::nullopt, 0, path)), std::nullopt);
  EXPECT_EQ(await(resolver_->coverageFingerprint(std::nullopt, 5000, path)), await(computeAudioFingerprint(path, 5000)));
  // computeAudioFingerprint() would throw for the missing file and return a digest for the empty
  // one; here both come back as no fingerprint.
  EXPECT_EQ(await(resolver_->coverageFingerprint(QString(), 5000, dir_.filePath("none.mp3"))), std::nullopt);
  EXPECT_EQ(await(resolver_->coverageFingerprint(std::nullopt, 5000, file("empty.mp3", {}))), std::nullopt);
}

TEST_F(ResolverTest, ContentFingerprintAndReleaseOfDesktopSources) {
  const QString path = file("a.mp3");
  addDesktop("s1", path, 4000);
  EXPECT_EQ(await(resolver_->contentFingerprint(row("s1"))), await(audioSourceFingerprint(path)));
  // A desktop path is released without asking the platform, so the channel sees no call.
  await(resolver_->releasePersistedSource(row("s1")));
  EXPECT_TRUE(channel_->calls.empty());
  addDesktop("gone", dir_.filePath("gone.mp3"), 4000);
  EXPECT_EQ(await(resolver_->contentFingerprint(row("gone"))), std::nullopt);
}

TEST_F(ResolverTest, WriteFailuresWhileRecordingAreIgnoredButNotInTheCheck) {
  const QString path = file("a.mp3");
  addDesktop("back", path, 4000, std::nullopt, "missing");
  addDesktop("gone", dir_.filePath("gone.mp3"), 4000);
  failWrites();
  // The row says missing and the file is there, so the check has a new state to write, and the
  // trigger aborts that write.
  EXPECT_THROW(await(resolver_->acquire(QStringLiteral("back"), std::nullopt)), std::exception)
      << "the record check's own write propagates";
  EXPECT_THROW(await(resolver_->check(QStringLiteral("back"), std::nullopt)), std::exception);
  // Skips the record check, so the only write left is the one that marks the source available, and
  // its failure does not cost the caller the lease.
  EXPECT_NO_THROW(await(resolver_->acquire(QStringLiteral("back"), std::nullopt, false)))
      << "recording available is best effort";
  const auto e = refusal(QStringLiteral("gone"), false);
  ASSERT_TRUE(e) << "recording missing is best effort; the refusal still comes";
  EXPECT_EQ(e->state(), AudioSourceAccessState::missing);
}

// ---- phone source kinds ----

QVariantMap checked(const QString& state, std::optional<qint64> size = std::nullopt,
                    std::optional<QVariant> revision = std::nullopt, std::optional<QString> refreshed = std::nullopt) {
  // Builds a provider's answer to checkSource. A value that is not given is left out of the map
  // and not sent as null, so the cases can tell a silent provider from one that reports a
  // difference. The revision is a variant because it can arrive as text or as a number.
  QVariantMap map{{"state", state}};
  if (size) map["sizeBytes"] = *size;
  if (revision) map["revision"] = *revision;
  if (refreshed) map["refreshedLocator"] = *refreshed;
  return map;
}

TEST_F(ResolverTest, ThisHostServesNoDocumentChannel) {
  // Built without a channel and without a source of read parameters, so a phone source cannot be
  // opened.
  AudioSourceResolver desktop(dao_, paths_);
  addSource("p1", "android_saf", "content://books/1", 100);
  try {
    await(desktop.acquire(QStringLiteral("p1"), std::nullopt));
    FAIL();
  } catch (const AudioSourceResolutionException& e) {
    EXPECT_EQ(e.state(), AudioSourceAccessState::temporarilyUnavailable);
    EXPECT_EQ(e.message(), "Unable to open audiobook file.");
  }
  EXPECT_EQ(stateOf("p1"), "temporarily_unavailable");
  // The same lack of a channel gives an empty fingerprint here and no exception.
  EXPECT_EQ(await(desktop.contentFingerprint(row("p1"))), std::nullopt);
}

TEST_F(ResolverTest, PhoneRecordCheckReadsTheProvidersReport) {
  // The cases below are measured against this size of 100 and revision of r1.
  addSource("p1", "ios_bookmark", "bookmark:1", 100, std::nullopt, "available", QStringLiteral("r1"));
  struct Case {
    QVariantMap report;
    AudioSourceAccessState expected;
  };
  // Only a value that is present and different counts as a change: 101 against 100, or r2 against
  // r1. A size or revision left out, or an empty revision, is not compared, and a state text
  // nobody knows becomes temporarily unavailable.
  const std::vector<Case> cases = {
      {checked("available", 100, QVariant("r1")), AudioSourceAccessState::available},
      {checked("available", 101), AudioSourceAccessState::changed},
      {checked("available", std::nullopt, QVariant("r2")), AudioSourceAccessState::changed},
      {checked("available", std::nullopt, QVariant("")), AudioSourceAccessState::available},
      {checked("permission_revoked"), AudioSourceAccessState::permissionRevoked},
      {checked("gibberish"), AudioSourceAccessState::temporarilyUnavailable},
  };
  for (const Case& c : cases) {
    channel_->answer("checkSource", c.report);
    EXPECT_EQ(await(resolver_->check(QStringLiteral("p1"), std::nullopt)), c.expected);
    EXPECT_EQ(stateOf("p1"), audioSourceAccessStateText(c.expected));
  }
  // The request carries the stored text of the kind and the locator, and nothing else from the
  // record.
  EXPECT_EQ(channel_->calls.back().second, (QVariantMap{{"sourceKind", "ios_bookmark"}, {"locator", "bookmark:1"}}));
}

TEST_F(ResolverTest, PhoneRecordCheckStoresWhatItLearned) {
  addSource("p1", "android_saf", "content://old", 100, std::nullopt, "available", QStringLiteral("r1"));
  // The revision comes as a number here; 42 is not r1, so the source counts as changed. The
  // refreshed locator is stored all the same.
  channel_->answer("checkSource", checked("available", std::nullopt, QVariant(qint64(42)), QString("content://new")));
  EXPECT_EQ(await(resolver_->check(QStringLiteral("p1"), std::nullopt)), AudioSourceAccessState::changed);
  EXPECT_EQ(row("p1").locator, "content://new");
  EXPECT_EQ(row("p1").revision, QStringLiteral("r1")) << "revision and size are stored only when available";
  // The revision matches, so the change comes from the size, 250 against the recorded 100.
  channel_->answer("checkSource", checked("available", 250, QVariant("r1")));
  EXPECT_EQ(await(resolver_->check(QStringLiteral("p1"), std::nullopt)), AudioSourceAccessState::changed);
  // r1 still matches, so the two changed reports before it left the recorded revision alone.
  channel_->answer("checkSource", checked("available", std::nullopt, QVariant("r1")));
  EXPECT_EQ(await(resolver_->check(QStringLiteral("p1"), std::nullopt)), AudioSourceAccessState::available);
}

TEST_F(ResolverTest, PhoneFingerprintVerification) {
  const QString stored = QStringLiteral("reference-v2:") + QString(64, 'a');
  addSource("p1", "android_saf", "content://1", 100, stored);
  // The report names no size or revision, so by itself it would pass. The digests, which differ in
  // their digits, turn the answer into changed.
  channel_->answer("checkSource", checked("available"));
  channel_->answer("fingerprintSource", QStringLiteral("reference-v2:") + QString(64, 'b'));
  const auto e = refusal(QStringLiteral("p1"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->state(), AudioSourceAccessState::changed);
  channel_->answer("checkSource", checked("available"));
  // This reply stays in its queue: check() does not ask for it, and the one call counted below is
  // the earlier acquire.
  channel_->answer("fingerprintSource", QString());
  EXPECT_EQ(await(resolver_->check(QStringLiteral("p1"), std::nullopt)), AudioSourceAccessState::available)
      << "checks without verification ask for no fingerprint";
  EXPECT_EQ(channel_->count("fingerprintSource"), 1);
}

TEST_F(ResolverTest, PlatformErrorsMapToStates) {
  addSource("p1", "ios_bookmark", "bookmark:1", 100);
  // The code alone decides the state: two codes mean missing, and one with no state of its own,
  // such as IO, becomes temporarily unavailable.
  const std::vector<std::tuple<QString, AudioSourceAccessState, std::optional<QString>>> cases = {
      {"PERMISSION_REVOKED", AudioSourceAccessState::permissionRevoked, QString("Access was withdrawn.")},
      {"FILE_MISSING", AudioSourceAccessState::missing, std::nullopt},
      {"SOURCE_MISSING", AudioSourceAccessState::missing, std::nullopt},
      {"IO", AudioSourceAccessState::temporarilyUnavailable, std::nullopt},
  };
  for (const auto& [code, state, message] : cases) {
    channel_->refuse("checkSource", code, message);
    const auto e = refusal(QStringLiteral("p1"));
    ASSERT_TRUE(e) << code.toStdString();
    EXPECT_EQ(e->state(), state);
    // A message from the platform is passed on; without one the general text stands in.
    EXPECT_EQ(e->message(), message.value_or("Unable to open audiobook file."));
    EXPECT_EQ(stateOf("p1"), audioSourceAccessStateText(state));
  }
}

TEST_F(ResolverTest, MalformedReportsAreFormatErrors) {
  addSource("p1", "ios_bookmark", "bookmark:1", 100);
  channel_->answer("checkSource", QStringLiteral("not a map"));
  try {
    await(resolver_->check(QStringLiteral("p1"), std::nullopt));
    FAIL();
  } catch (const SourceFormatError& e) {
    EXPECT_STREQ(e.what(), "Document resolver returned no payload");
  }
  // An empty state is treated as one left out, which is a broken report and not an unknown state.
  channel_->answer("checkSource", QVariantMap{{"state", ""}});
  try {
    await(resolver_->check(QStringLiteral("p1"), std::nullopt));
    FAIL();
  } catch (const SourceFormatError& e) {
    EXPECT_STREQ(e.what(), "Document resolver omitted state");
  }
  // acquire() checks the record first and resolves the document second, so it needs both replies
  // to get as far as the missing path.
  channel_->answer("checkSource", checked("available"));
  channel_->answer("resolve", QVariantMap{{"leaseId", "L1"}});
  try {
    await(resolver_->acquire(QStringLiteral("p1"), std::nullopt));
    FAIL();
  } catch (const SourceFormatError& e) {
    EXPECT_STREQ(e.what(), "Document resolver omitted path");
  }
}

TEST_F(ResolverTest, BookmarkLeasesReleaseOnce) {
  const QString path = file("resolved.m4b");
  addSource("p1", "ios_bookmark", "bookmark:1", std::nullopt, std::nullopt, "missing");
  // One reply brings the lease id for the later release, the path to read and a new locator, which
  // goes into the record. No checkSource reply is needed, because the acquire below skips
  // verification.
  channel_->answer("resolve", QVariantMap{{"leaseId", "L1"}, {"path", path}, {"refreshedLocator", "bookmark:2"}});
  channel_->answer("releaseLease", QVariant());
  auto lease = await(resolver_->acquire(QStringLiteral("p1"), std::nullopt, false));
  EXPECT_EQ(lease->path(), path);
  EXPECT_EQ(lease->uri(), QUrl::fromLocalFile(path));
  EXPECT_EQ(await(lease->fingerprint()), await(audioSourceFingerprint(path)));
  EXPECT_EQ(row("p1").locator, "bookmark:2");
  EXPECT_EQ(stateOf("p1"), "available");
  // Both closes are started before either is awaited, so the second one must join the first and
  // not send another releaseLease.
  auto first = lease->close();
  auto second = lease->close();
  await(std::move(first));
  await(std::move(second));
  EXPECT_EQ(channel_->count("releaseLease"), 1);
  // The lease is given back by its id; the kind and the locator play no part.
  EXPECT_EQ(channel_->calls.back().second, (QVariantMap{{"leaseId", "L1"}}));
}

TEST_F(ResolverTest, ContentLeasesHandOutFreshReadParameters) {
  addSource("p1", "android_saf", "content://books/7", 100, QStringLiteral("reference-v2:x"));
  // Two texts for three openings, so the last one finds the provider empty.
  readParameters_ = {"fd:10", "fd:11"};
  channel_->answer("fingerprintSource", QStringLiteral("reference-v2:y"));
  auto lease = await(resolver_->acquire(QStringLiteral("p1"), std::nullopt, false));
  EXPECT_EQ(lease->uri(), QUrl("content://books/7"));
  EXPECT_EQ(lease->path(), std::nullopt);
  // The first text is fetched while acquiring and kept for the first opening, so a provider that
  // cannot open the file is noticed before a lease exists.
  EXPECT_EQ(lease->input(), "fd:10");
  EXPECT_EQ(await(lease->openFfmpegInput()), "fd:10") << "the first input once";
  EXPECT_EQ(await(lease->openFfmpegInput()), "fd:11");
  // No text is left, so the callback answers with an empty one, and that becomes a refusal.
  try {
    await(lease->openFfmpegInput());
    FAIL();
  } catch (const AudioSourceResolutionException& e) {
    EXPECT_EQ(e.state(), AudioSourceAccessState::temporarilyUnavailable);
    EXPECT_EQ(e.message(), "Audio provider could not open this file.");
  }
  // One request while acquiring, none for the first opening, and one for each of the two after it.
  EXPECT_EQ(readParameterCalls_, (QStringList{"content://books/7", "content://books/7", "content://books/7"}));
  EXPECT_EQ(await(lease->fingerprint()), QStringLiteral("reference-v2:y"));
  // The lease must keep hold of the channel itself. Its next question finds no scripted reply, and
  // that platform error comes back as an empty fingerprint.
  resolver_.reset();
  EXPECT_EQ(await(lease->fingerprint()), std::nullopt) << "the lease outlives the resolver (channel unscripted now)";

  readParameters_.clear();
  // This provider answers with an empty text from the start, so acquire() itself refuses and no
  // lease is made.
  AudioSourceResolver fresh(dao_, paths_, channel_, [](QString) -> QCoro::Task<QString> { co_return QString(); });
  try {
    await(fresh.acquire(QStringLiteral("p1"), std::nullopt, false));
    FAIL();
  } catch (const AudioSourceResolutionException& e) {
    EXPECT_EQ(e.message(), "Audio provider could not open this file.");
  }
}

TEST_F(ResolverTest, PhoneSourcesAreReleasedThroughTheChannel) {
  addSource("p1", "android_saf", "content://books/7", 100);
  channel_->answer("releaseSource", QVariant());
  await(resolver_->releasePersistedSource(row("p1")));
  // Checked with ASSERT because the next line reads the last call, which needs at least one to be
  // there.
  ASSERT_EQ(channel_->count("releaseSource"), 1);
  EXPECT_EQ(channel_->calls.back().second, (QVariantMap{{"sourceKind", "android_saf"}, {"locator", "content://books/7"}}));
}

TEST(ResolverProvider, IsBuiltOverTheBookDao) {
  // The database is replaced by one in memory, so the provider chain runs without a library file.
  services::Registry registry({db::databaseProvider.overrideWith([](services::Ref& ref) {
    return db::ownDatabase(ref, vn::test::openMemoryLibrary());
  })});
  auto resolver = registry.read(audioSourceResolverProvider);
  ASSERT_TRUE(resolver);
  // A second read gives the same resolver, so those who read it from one registry share it.
  EXPECT_EQ(registry.read(audioSourceResolverProvider), resolver);
  // The answer comes from a lookup in the empty library, which shows that the resolver is really
  // connected to the replaced database.
  EXPECT_EQ(await(resolver->check(QStringLiteral("none"), std::nullopt)), AudioSourceAccessState::missing);
}

}  // namespace
}  // namespace vn::audio
