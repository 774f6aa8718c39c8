// Planning and writing real books as bundles, checked with Info-ZIP.
#include "desktop/services/bundle/desktop_bundle_exporter.h"

#include "desktop/data/phone/jobs/pull_errors.h"
#include "shared/core/audio/transcript_offset/transcript_offset_origin.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/sync/bundle/bundle_errors.h"
#include "shared/core/sync/bundle/bundle_worker.h"
#include "tests/support/bundle/bundle_export_fixture.h"
#include "tests/support/data_folder/app_log_lines.h"

#include <QProcess>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

namespace vn::bundle {
namespace {

using test::BundleExportFixture;
using vn::test::await;

class DesktopBundleExporterTest : public BundleExportFixture {};

// Follows one export from end to end: the outcome, the archive on disk, the progress reports and
// the manifest inside. The book has two chapters, and the second has a transcript that is not
// complete.
TEST_F(DesktopBundleExporterTest, WritesABundleWithOnlyTheCompleteTranscripts) {
  addBook(QStringLiteral("b1"), {1500, 1200});
  addTranscript(QStringLiteral("b1"), 0, 1500);
  addTranscript(QStringLiteral("b1"), 1, 1200, false);
  DesktopBundleExporter exporter(services());
  const QString file = out(QStringLiteral("b1.varnolet"));
  std::vector<std::pair<qint64, qint64>> progress;
  const auto outcome = exportTo(exporter, QStringLiteral("b1"), file, {},
                                [&](qint64 done, qint64 total) { progress.emplace_back(done, total); });
  // The outcome carries the bare file name, not the full path that was passed in.
  EXPECT_EQ(outcome, DesktopExportOutcome::written(QStringLiteral("b1.varnolet")));
  EXPECT_EQ(unzipTest(file), 0);
  // The bundle is written under a ".part" name first, so a finished export must leave nothing
  // there.
  EXPECT_FALSE(QFile::exists(file + QStringLiteral(".part")));
  ASSERT_FALSE(progress.empty());
  // The last report has to reach its own total, or a progress bar would stop short of the end.
  EXPECT_EQ(progress.back().first, progress.back().second);

  const auto manifest = manifestOf(file);
  EXPECT_EQ(manifest["createdBy"], nlohmann::json::parse(R"({"app":"varnolet-desktop","appVersion":"1.0.1","platform":"windows"})"));
  EXPECT_EQ(manifest["requires"], nlohmann::json::parse(R"({"minPhoneApp":"1.0.0","minDesktopApp":"0.1.0"})"));
  EXPECT_EQ(manifest["producer"]["whisperModel"], "base");
  EXPECT_EQ(manifest["producer"]["timingVersion"], 3);
  EXPECT_EQ(manifest["book"]["title"], "Title b1");
  EXPECT_EQ(manifest["book"]["topology"], "separateFiles");
  std::vector<std::string> roles;
  for (const auto& entry : manifest["files"]) roles.push_back(entry["role"]);
  // Transcripts come ahead of audio. The incomplete one is left out of the list, yet the audio of
  // its chapter still travels, which gives one transcript and two audio files.
  EXPECT_EQ(roles, (std::vector<std::string>{"transcript", "audio", "audio"}));
  EXPECT_EQ(manifest["files"][0]["chapterId"], "c0");
}

// Both chapters last 1500 ms. A total of 1600 is 100 off and is kept; 1601 is 101 off and its
// transcript is left out, so the limit itself still counts as a match.
TEST_F(DesktopBundleExporterTest, ACoverageTotalMayMissTheChapterByAHundredMilliseconds) {
  addBook(QStringLiteral("b1"), {1500, 1500});
  addTranscript(QStringLiteral("b1"), 0, 1600);
  addTranscript(QStringLiteral("b1"), 1, 1601);
  DesktopBundleExporter exporter(services());
  // Planning alone is enough here, as the plan already lists the parts that a write would put in
  // the bundle.
  const auto plan = await(exporter.planLocked(QStringLiteral("b1"), QStringLiteral("id"), {}));
  std::vector<QString> transcripts;
  for (const auto& part : plan.parts) {
    if (part.role == QLatin1String("transcript")) transcripts.push_back(*part.chapterId);
  }
  EXPECT_EQ(transcripts, std::vector<QString>{QStringLiteral("c0")});
}

// A transcript exists but is incomplete, so it has to count as none: with no transcript part there
// is nothing for a producer to describe.
TEST_F(DesktopBundleExporterTest, WithoutTranscriptsThereIsNoProducer) {
  addBook(QStringLiteral("b1"), {1500});
  addTranscript(QStringLiteral("b1"), 0, 1500, false);
  DesktopBundleExporter exporter(services());
  const auto plan = await(exporter.planLocked(QStringLiteral("b1"), QStringLiteral("id"), {}));
  EXPECT_FALSE(plan.manifest.producer);
  ASSERT_EQ(plan.parts.size(), 1u);
  EXPECT_EQ(plan.parts[0].role, QStringLiteral("audio"));
}

// Each refusal is looked at from two sides: exportTo turns it into a text for the user, and
// planFor throws an exception whose message holds the reason for a pull.
TEST_F(DesktopBundleExporterTest, RefusalsAndMissingFilesHaveTheirTextsAndPullReasons) {
  addBook(QStringLiteral("aiff"), {1000}, QStringLiteral(".aiff"));
  addBook(QStringLiteral("gone"), {1000});
  // Just the audio file goes and the book's row stays, so this case fails later than "nobook",
  // which has no row at all.
  QFile::remove(inBooks(QStringLiteral("gone__0.mp3")));
  DesktopBundleExporter exporter(services());
  struct Case {
    QString bookId;
    QString text;
    QString pull;
  };
  // An unknown book and a missing file give the same text to the user but different pull reasons,
  // so the two columns cannot be derived from each other.
  const std::vector<Case> cases{
      {QStringLiteral("nobook"), exportcopy::kCouldNotExport, QStringLiteral("PullUnavailable: gone")},
      {QStringLiteral("aiff"), exportcopy::kAudioFormat, QStringLiteral("PullUnavailable: audio_type")},
      {QStringLiteral("gone"), exportcopy::kCouldNotExport, QStringLiteral("PullUnavailable: missing_file")},
  };
  for (const Case& c : cases) {
    const QString file = out(c.bookId + QStringLiteral(".varnolet"));
    EXPECT_EQ(exportTo(exporter, c.bookId, file), DesktopExportOutcome::failure(c.text)) << c.bookId.toStdString();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".part")));
    try {
      (void)await(exporter.planFor(c.bookId, QStringLiteral("id")));
      // Reached when planFor returns without throwing; without it, a plan that wrongly succeeds
      // would pass unnoticed.
      ADD_FAILURE() << "planned " << c.bookId.toStdString();
    } catch (const std::exception& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), c.pull);
    }
  }
  // The log is written in the background, so the text may be read only after the pending writes
  // are done.
  diagnostics::AppLog::waitForWrites();
  const QByteArray text = vn::test::appLogText(dir.path());
  EXPECT_TRUE(text.contains("DesktopBundleExportFailure: vn::platform::FileSystemError")) << text.toStdString();
  // The failure is logged by its type, and the name of the user's file must not appear.
  EXPECT_FALSE(text.contains("gone__0.mp3"));
}

// The audio format alone raises both versions: the MP3 book in the first test asks for 1.0.0 and
// 0.1.0.
TEST_F(DesktopBundleExporterTest, MatroskaAudioRaisesTheRequiredVersions) {
  addBook(QStringLiteral("b1"), {1000}, QStringLiteral(".mka"));
  DesktopBundleExporter exporter(services());
  const auto plan = await(exporter.planLocked(QStringLiteral("b1"), QStringLiteral("id"), {}));
  EXPECT_EQ(plan.manifest.requirements.minPhoneApp, QStringLiteral("1.3.4"));
  EXPECT_EQ(plan.manifest.requirements.minDesktopApp, QStringLiteral("0.1.1"));
}

// The library file under a count of the statements sent to it.
class CountingConnection final : public db::Connection {
 public:
  // The database takes ownership of the connection, so the count is a shared pointer that the test
  // can still read and reset from outside.
  explicit CountingConnection(const QString& path, std::shared_ptr<int> count)
      : inner_(path), count_(std::move(count)) {}
  QCoro::Task<db::StatementResult> run(db::Statement st) override {
    ++*count_;
    return inner_.run(std::move(st));
  }
  // A batch adds the number of its statements and not one for the call, so batching cannot hide
  // work from the count.
  QCoro::Task<db::StatementResult> runBatch(std::vector<db::Statement> statements) override {
    *count_ += int(statements.size());
    return inner_.runBatch(std::move(statements));
  }
  QCoro::Task<void> close() override { return inner_.close(); }

 private:
  db::InlineConnection inner_;
  std::shared_ptr<int> count_;
};

// A book of 2,000 chapter marks over one file (a phone may send one) is
// planned with about as many statements as a book of 20: the chapters are
// read once, not once for each chapter.
TEST_F(DesktopBundleExporterTest, ALongBookIsPlannedWithTheStatementsOfAShortOne) {
  // The counting database takes the place of the fixture's own before any book is added, so the
  // rows, the helpers and the exporter all use the counted one.
  auto statements = std::make_shared<int>(0);
  db = std::make_shared<db::AppDatabase>(
      std::make_unique<CountingConnection>(dir.filePath(QStringLiteral("counted.sqlite")), statements));
  // At 5 ms a chapter, even the book of 2,000 chapters needs just 10 seconds of audio.
  constexpr qint64 kEach = 5;
  const auto plannedWith = [&](const QString& id, int chapters) {
    const QString audio = inBooks(id + QStringLiteral(".wav"));
    vn::test::makeSineFile(audio, int(kEach * chapters));
    await(db->insert(db->books(), db::BooksCompanion::insert(id, QStringLiteral("Marks"), audio, kEach * chapters,
                                                             QDateTime::fromSecsSinceEpoch(1714557600))));
    db::Batch rows;
    for (int i = 0; i < chapters; ++i) {
      db::BookChaptersCompanion::InsertOptions options;
      options.chapterId = QStringLiteral("m") + QString::number(i);
      // The marks follow each other without a gap: m0 runs from 0 to 5, m1 from 5 to 10, and the
      // last ends where the audio does.
      options.startMs = kEach * i;
      options.endMs = kEach * (i + 1);
      rows.insert(db->bookChapters(), db::BookChaptersCompanion::insert(id, qint64(i), QStringLiteral("Mark %1").arg(i + 1),
                                                                        audio, kEach, options));
    }
    await(db->batch(std::move(rows)));
    // Every 97th chapter gets a transcript, which makes 1 for the short book and 21 for the long
    // one, so the step that handles transcripts is measured too.
    for (int i = 0; i < chapters; i += 97) addTranscript(id, i, kEach);
    // The exporter is built before the count is reset, so the figure returned covers the planning
    // and neither the inserts nor the setup.
    DesktopBundleExporter exporter(services());
    *statements = 0;
    const auto plan = await(exporter.planLocked(id, QStringLiteral("id"), {}));
    EXPECT_EQ(plan.manifest.book.chapters.size(), size_t(chapters));
    EXPECT_EQ(plan.manifest.book.topology, sync::WireTopology::embeddedTimeline);
    return *statements;
  };
  const int few = plannedWith(QStringLiteral("short"), 20);
  const int many = plannedWith(QStringLiteral("long"), 2000);
  // The allowance of 10 is smaller than the 20 extra transcripts of the long book, so even one
  // more statement for each transcript would break it, and one for each chapter far more so.
  EXPECT_LE(many, few + 10) << "statements for 20 chapters: " << few;
}

// The bundle of a one-second book is tiny, yet 512 MiB free is refused and 514 MiB is enough. The
// check therefore keeps a reserve on top of the size of the bundle.
TEST_F(DesktopBundleExporterTest, FreeSpaceIsCheckedBeforeAnyByteIsWritten) {
  addBook(QStringLiteral("b1"), {1000});
  auto s = services();
  s.freeDiskBytes = [](const QString&) { return std::optional<qint64>(512LL * 1024 * 1024); };
  DesktopBundleExporter tight(s);
  const QString file = out(QStringLiteral("b1.varnolet"));
  EXPECT_EQ(exportTo(tight, QStringLiteral("b1"), file), DesktopExportOutcome::failure(exportcopy::kNoSpace));
  EXPECT_FALSE(QFile::exists(file + QStringLiteral(".part")));
  s.freeDiskBytes = [](const QString&) { return std::optional<qint64>(514LL * 1024 * 1024); };
  // The exporter above was given s with the smaller figure, so a second one is built after the
  // function has been replaced.
  DesktopBundleExporter roomy(s);
  EXPECT_TRUE(exportTo(roomy, QStringLiteral("b1"), file).saved);
}

TEST_F(DesktopBundleExporterTest, CancellingEndsSilentlyAndLeavesNoPartFile) {
  // Long enough (about 10 MB) that the cancel made at the first progress
  // report reaches the writer before it is done, even on a busy machine.
  addBook(QStringLiteral("b1"), {240000}, QStringLiteral(".wav"));
  DesktopBundleExporter exporter(services());
  const QString file = out(QStringLiteral("b1.varnolet"));
  CancelSignal before;
  // Completed before the export starts, so this case ends without waiting for any progress. Silent
  // is an outcome of its own, neither saved nor a failure with a text.
  before.complete(std::monostate{});
  EXPECT_EQ(exportTo(exporter, QStringLiteral("b1"), file, before), DesktopExportOutcome::silent());

  CancelSignal during;
  // The callback holds its own copy of the signal, and completing that copy has to reach the
  // exporter: copies share one state. A report of 0 bytes is ignored, so the cancel falls after
  // writing has begun.
  const auto outcome = exportTo(exporter, QStringLiteral("b1"), file, during, [during](qint64 done, qint64) {
    if (done > 0) during.complete(std::monostate{});
  });
  EXPECT_EQ(outcome, DesktopExportOutcome::silent());
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(QFile::exists(file + QStringLiteral(".part")));
}

// Replaces the writer with one that leaves a half-written file and then fails in a chosen way, so
// that each error is tested without a drive that really has the fault.
TEST_F(DesktopBundleExporterTest, WriteFailuresOnTheDestinationAreNamed) {
  addBook(QStringLiteral("b1"), {1000});
  const QString file = out(QStringLiteral("b1.varnolet"));
  struct Case {
    std::function<void()> fail;
    QString text;
  };
  const QString part = file + QStringLiteral(".part");
  // Builds failures whose path is the part file, which marks them as faults of the destination.
  // The same ENOSPC on a source path, as in the fourth case, gives the general text and not the
  // one about space.
  const auto onPart = [part](int error) {
    return [part, error] { throw platform::FileSystemError(QStringLiteral("Cannot write"), part, platform::OsError::fromErrno(error)); };
  };
  const std::vector<Case> cases{
      {onPart(EFBIG), exportcopy::kTooLarge},
      {onPart(ENOSPC), exportcopy::kNoSpace},
      {onPart(EROFS), exportcopy::kAccessDenied},
      {[] { throw platform::FileSystemError(QStringLiteral("Cannot read"), QStringLiteral("/x/a.mp3"),
                                            platform::OsError::fromErrno(ENOSPC)); },
       exportcopy::kCouldNotExport},
      {[] { throw sync::BundleSourceChanged(); }, exportcopy::kChanged},
      {[] { throw std::runtime_error("secret path /home/x"); }, exportcopy::kCouldNotExport},
  };
  for (const Case& c : cases) {
    auto s = services();
    // Writing "half" first gives the exporter something to clean up. The co_return makes this a
    // coroutine, so the exception arrives where the task is awaited, as it would from a real
    // writer.
    s.writeBundle = [this, part, fail = c.fail](sync::BundleWritePlan, QString, ExportProgress, CancelSignal) -> QCoro::Task<void> {
      write(part, "half");
      fail();
      co_return;
    };
    DesktopBundleExporter exporter(s);
    EXPECT_EQ(exportTo(exporter, QStringLiteral("b1"), file), DesktopExportOutcome::failure(c.text)) << c.text.toStdString();
    EXPECT_FALSE(QFile::exists(part));
  }
  diagnostics::AppLog::waitForWrites();
  // The last case carries a path in its message; the message of an unknown exception must stay out
  // of the log.
  EXPECT_FALSE(vn::test::appLogText(dir.path()).contains("secret"));
}

// Makes the real writer hit a real limit of the system, where the test before threw the error
// itself. At about 10 MB for 240 seconds, this 40-second WAV comes to roughly 1.7 MB, more than
// the 1 MiB allowed.
TEST_F(DesktopBundleExporterTest, AFileSizeLimitOfTheDriveIsReportedAsTheFourGigabyteLimit) {
  addBook(QStringLiteral("b1"), {40000}, QStringLiteral(".wav"));
  DesktopBundleExporter exporter(services());
  const QString file = out(QStringLiteral("b1.varnolet"));
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored the
  // write fails with EFBIG, which the exporter can report.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // Lowers the soft limit and leaves the hard one alone, so that an ordinary process may raise it
  // again afterwards.
  limited.rlim_cur = 1024 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const auto outcome = exportTo(exporter, QStringLiteral("b1"), file);
  // Restored before any check runs, because the limit covers every file the process writes, and a
  // failed check must not leave it in place for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(outcome, DesktopExportOutcome::failure(exportcopy::kTooLarge));
  EXPECT_FALSE(QFile::exists(file + QStringLiteral(".part")));
}

// Uses a 1 MiB memory file system as the destination, so the drive fills up partway through a book
// of roughly 1.7 MB.
TEST_F(DesktopBundleExporterTest, AFullDriveStopsTheWriteWithItsText) {
  const QString small = out(QStringLiteral("small"));
  ASSERT_TRUE(QDir().mkpath(small));
  // Mounting needs rights that a test run often lacks, so the test is skipped then and not failed.
  if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  addBook(QStringLiteral("b1"), {40000}, QStringLiteral(".wav"));
  DesktopBundleExporter exporter(services());
  const QString file = QDir(small).filePath(QStringLiteral("b1.varnolet"));
  const auto outcome = exportTo(exporter, QStringLiteral("b1"), file);
  // Listed before the unmount, since afterwards the folder shows what lies beneath the mount and
  // would look empty in any case. The checks wait until the mount is gone, so a failure does not
  // leave it behind.
  const QStringList left = QDir(small).entryList(QDir::Files);
  ::umount(QFile::encodeName(small).constData());
  EXPECT_EQ(outcome, DesktopExportOutcome::failure(exportcopy::kNoSpace));
  EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

// An offset belongs to the words it was set on. The exporter is given one with the current stamp
// and one with another stamp, and just the first may go into the plan.
TEST_F(DesktopBundleExporterTest, OffsetsTravelOnlyWhileTheyStillHold) {
  addBook(QStringLiteral("b1"), {1500});
  addTranscript(QStringLiteral("b1"), 0, 1500);
  const std::vector<ebook::WordTiming> words = await(transcriptWordsOf(paths->chapterTranscript(QStringLiteral("b1"), 0)));
  // Guards the setup: the identity below is computed from these words, so an unreadable transcript
  // should stop the test here.
  ASSERT_EQ(words.size(), 2u);
  const auto identity = transcriptoffset::transcriptOffsetIdentity(words);
  for (const bool holds : {true, false}) {
    auto s = services();
    // Stands in for the preference store, so the origin can be made to match or not. The word
    // count is right in both passes, which leaves the stamp as the only difference.
    s.heldTranscriptOffset = [&](const QString&) -> std::optional<HeldTranscriptOffset> {
      transcriptoffset::TranscriptOffsetOrigin origin{0, holds ? identity.stamp : QStringLiteral("0123456789abcdef"),
                                                      identity.words, 1.25};
      return HeldTranscriptOffset{-300, origin};
    };
    // A non-zero offset with a hash is offered in both passes, so its absence from the plan cannot
    // be due to there being nothing to carry.
    s.heldEbookOffset = [](const QString&) { return std::optional<HeldEbookOffset>(HeldEbookOffset{200, QString(64, QLatin1Char('a'))}); };
    DesktopBundleExporter exporter(s);
    const auto plan = await(exporter.planLocked(QStringLiteral("b1"), QStringLiteral("id"), {}));
    EXPECT_EQ(plan.manifest.transcriptOffset.has_value(), holds);
    if (holds) {
      EXPECT_EQ(plan.manifest.transcriptOffset->offsetMs, -300);
      // The origin holds index 0, and the manifest names that chapter by its id, the reverse of
      // what an import does.
      EXPECT_EQ(plan.manifest.transcriptOffset->chapterId, QStringLiteral("c0"));
      EXPECT_EQ(plan.manifest.transcriptOffset->speed, 1.25);
    }
    // No aligned read-along file, so no e-book offset.
    EXPECT_FALSE(plan.manifest.ebookNarrationOffset);
  }
}

// Both aliases point at the same book and the one with the scheme "other" comes first, so the
// result shows that the scheme is looked at and not merely the order.
TEST_F(DesktopBundleExporterTest, AStoredPhoneAliasGivesTheIdentity) {
  addBook(QStringLiteral("b1"), {1000});
  write(QDir(phoneDir()).filePath(QStringLiteral("jobs.json")),
        R"({"version":1,"aliases":[{"scheme":"other","value":"x","desktopBookId":"b1"},)"
        R"({"scheme":"src-multi1","value":"multi","desktopBookId":"b1"}],"jobs":[]})");
  DesktopBundleExporter exporter(services());
  const auto plan = await(exporter.planLocked(QStringLiteral("b1"), QStringLiteral("id"), {}));
  // Asserted before the fields are read, because the identity is optional.
  ASSERT_TRUE(plan.manifest.book.identity);
  EXPECT_EQ(plan.manifest.book.identity->scheme, QStringLiteral("src-multi1"));
  EXPECT_EQ(plan.manifest.book.identity->value, QStringLiteral("multi"));
}

// The inputs stand for the transcripts of one bundle, each with or without a record of its models.
// Agreement gives the name itself, and two known names that differ give "mixed".
TEST(BundleWhisperModel, OneModelMixedOrUnknown) {
  const auto with = [](QStringList models) {
    sync::TranscriptProvenance p;
    // An empty list leaves the models unset, so with({}) is a record that exists but names no
    // model, unlike std::nullopt, which is no record at all.
    if (!models.isEmpty()) p.models = models;
    return std::optional<sync::TranscriptProvenance>(p);
  };
  using List = std::vector<std::optional<sync::TranscriptProvenance>>;
  EXPECT_EQ(bundleWhisperModelOf(List{with({"base"}), with({"base"})}), QStringLiteral("base"));
  EXPECT_EQ(bundleWhisperModelOf(List{with({"base"}), with({"tiny"})}), QStringLiteral("mixed"));
  // One transcript without a record outweighs a known one: the answer is "unknown", neither "base"
  // nor "mixed".
  EXPECT_EQ(bundleWhisperModelOf(List{with({"base"}), std::nullopt}), QStringLiteral("unknown"));
  EXPECT_EQ(bundleWhisperModelOf(List{with({"base"}), with({})}), QStringLiteral("unknown"));
  // With no transcripts there is nothing to disagree, and the answer is still "unknown" and not an
  // empty name.
  EXPECT_EQ(bundleWhisperModelOf(List{}), QStringLiteral("unknown"));
}

}  // namespace
}  // namespace vn::bundle
