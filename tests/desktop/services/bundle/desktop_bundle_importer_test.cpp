// Importing real bundles into a fresh library: a new book end to end, the
// answers of a second import, damaged and refused files, cancelling, the
// space checks, a commit that fails and is finished at the next start.
#include "desktop/services/bundle/desktop_bundle_importer.h"

#include "shared/core/platform/file_system_error.h"
#include "shared/core/platform/read_file.h"
#include "shared/core/sync/bundle/bundle_errors.h"
#include "shared/core/sync/wire_patterns.h"
#include "tests/support/bundle/bundle_import_fixture.h"
#include "tests/support/transcript_views/transcript_views_probe.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <sys/mount.h>

namespace vn::bundle {
namespace {

using test::BundleImportFixture;
using vn::test::await;

// Adds two helpers to the shared import fixture: one records what an importer tells its listeners,
// the other leaves an import stopped in mid-commit for the recovery tests.
class DesktopBundleImporterTest : public BundleImportFixture {
 protected:
  // What one listener heard. Start events are kept whole, because their progress, cancellable and
  // done members go on changing after the event and are read once the import has ended.
  struct Seen {
    int started = 0;
    std::vector<DesktopImportOutcome> finished;
    std::vector<BundleImportStarted> events;
  };
  // The callback holds `seen` by reference, so `seen` must outlive the returned handle. Tests
  // declare it first, which destroys the handle before it. An event that is no start is read as a
  // finish, and std::get would throw on any third kind.
  std::shared_ptr<void> watch(DesktopBundleImporter& importer, Seen& seen) {
    return importer.listen([&seen](const BundleImportEvent& e) {
      if (const auto* s = std::get_if<BundleImportStarted>(&e)) {
        ++seen.started;
        seen.events.push_back(*s);
      } else {
        seen.finished.push_back(std::get<BundleImportFinished>(e).outcome);
      }
    });
  }
  // Book "b1" of two chapters, both transcribed.
  QString twoChapterBundle() {
    // The durations are in milliseconds, and each transcript below is given the length of its
    // chapter.
    addBook(QStringLiteral("b1"), {1500, 1200});
    addTranscript(QStringLiteral("b1"), 0, 1500);
    addTranscript(QStringLiteral("b1"), 1, 1200);
    return exported(QStringLiteral("b1"));
  }
  std::vector<db::Book> liveBooks() { return await(dao->listLiveBooks()); }
  // An import of `file` cut off at its book step; answers its import id, the
  // name of the journal it leaves committing and of that journal's folder.
  QString importCutOffAtTheBookStep(DesktopBundleImporter& importer, const QString& file) {
    // The hook runs once a step is done, so throwing at "book" stops after the book step, with the
    // journal already committing and the later steps still to do.
    stepHook = [](const QString& step) {
      if (step == QLatin1String("book")) throw std::runtime_error("cut off");
    };
    // A plain runtime_error gives the general "could not add" answer. An error that carries ENOSPC
    // is answered differently, as the out-of-space test shows.
    EXPECT_EQ(await(importer.run(file)), DesktopImportOutcome::error(importcopy::kCouldNotAdd));
    // Without this reset, the recovery or second import that a test runs next would be cut off at
    // the same step.
    stepHook = {};
    // The listing does not descend into folders, so the manifest.json inside the work folder is
    // not counted as a journal.
    const QStringList journals = QDir(root()).entryList({QStringLiteral("*.json")}, QDir::Files);
    EXPECT_EQ(journals.size(), 1);
    // Chops the five characters of ".json", which leaves the import id. With no journal the answer
    // is empty, and as EXPECT does not stop a test, callers must assert on it before building
    // paths from it.
    return journals.isEmpty() ? QString() : journals[0].chopped(5);
  }
};

TEST_F(DesktopBundleImporterTest, ANewBookArrivesWithItsAudioAndTranscriptsAndNothingOfTheImportStays) {
  const QString file = twoChapterBundle();
  // The bundle is made first and the library swapped afterwards, so the import meets a library
  // that has never held the book.
  moveToFreshFolder();
  DesktopBundleImporter importer(importerServices());
  Seen seen;
  const auto events = watch(importer, seen);
  const DesktopImportOutcome outcome = await(importer.run(file));
  // ASSERT rather than EXPECT, since everything below depends on the book that this import made.
  ASSERT_EQ(outcome.title, QStringLiteral("Added Title b1.")) << outcome.message.value_or(QString()).toStdString();
  EXPECT_EQ(outcome.tone, kit::VnToastTone::success);
  EXPECT_EQ(outcome.message, std::nullopt);
  ASSERT_TRUE(outcome.bookId);
  const QString id = *outcome.bookId;
  // A UUID without braces has 32 hex digits and 4 hyphens, so 36 characters. The bundle's own id
  // "b1" would have 2.
  EXPECT_EQ(id.size(), 36) << "a fresh UUID, not the bundle's";

  EXPECT_EQ(seen.started, 1);
  ASSERT_EQ(seen.finished.size(), 1u);
  // The finish event carries the same outcome that run() answers, so a listener and a caller
  // cannot show different results.
  EXPECT_EQ(seen.finished[0], outcome);
  EXPECT_TRUE(seen.events[0].done.isCompleted());
  EXPECT_EQ(seen.events[0].progress->state(), 1.0);
  EXPECT_FALSE(seen.events[0].cancellable->state()) << "closed before the commit";
  // This bundle has neither cover nor e-book, so the "cover", "landed" and "ebook" steps are
  // absent. The fuller list is in the test with all the parts.
  EXPECT_EQ(steps, (QStringList{"committing", "book", "details", "transcripts", "after", "done"}));

  const auto book = await(dao->findById(id));
  ASSERT_TRUE(book);
  EXPECT_EQ(book->title, QStringLiteral("Title b1"));
  EXPECT_EQ(book->author, QStringLiteral("Ann Author"));
  EXPECT_TRUE(book->transcriptReady);
  EXPECT_EQ(book->postImportIntent, QStringLiteral("completed"));
  const auto chapters = await(dao->chaptersFor(id));
  ASSERT_EQ(chapters.size(), 2u);
  // Chapter ids count from zero, so the second chapter is "c1".
  EXPECT_EQ(chapters[1].chapterId, QStringLiteral("c1"));
  // One audio file for each of the two chapters, in a folder named after the new book id.
  EXPECT_EQ(QDir(QDir(books).filePath(id)).entryList(QDir::Files).size(), 2);
  for (int i : {0, 1}) {
    EXPECT_TRUE(QFile::exists(paths->chapterTranscript(id, i))) << i;
    EXPECT_TRUE(QFile::exists(paths->chapterTranscriptState(id, i))) << i;
  }
  EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(QLatin1Char(' ')).toStdString();
  EXPECT_FALSE(gate->busy());

  // Again: the same book is found and is already up to date.
  steps.clear();
  // The same importer is used again, so this also shows that a finished import leaves it ready for
  // another. The answer still names the book although nothing was written.
  const DesktopImportOutcome again = await(importer.run(file));
  EXPECT_EQ(again, (DesktopImportOutcome{QStringLiteral("Title b1 is already up to date."), std::nullopt,
                                         kit::VnToastTone::info, id}));
  // No step at all, not even "committing": the import ends before it opens a commit.
  EXPECT_TRUE(steps.isEmpty());
  EXPECT_EQ(liveBooks().size(), 1u);
  EXPECT_TRUE(rootEntries().isEmpty());
}

// A bundle from elsewhere may carry controls in its texts (a NUL, a line
// break, a right-to-left override): the book it makes keeps none of them.
TEST_F(DesktopBundleImporterTest, ABundlesTextsArriveWithoutControls) {
  addBook(QStringLiteral("b1"), {1500});
  // The override and the NUL are dropped and the line break becomes a space, so "Evil", "txt",
  // "exe" and "Two" come out as "Eviltxtexe Two". Dropping the break as well would glue the last
  // two words together.
  const QString title = QStringLiteral("Evil\u202Etxt") + QChar(0) + QStringLiteral("exe\nTwo");
  // The rows are changed directly and before the export, so that the controls really are in the
  // bundle. The values are bound as arguments, which carries the NUL and the line break without
  // any quoting.
  await(db->customUpdate(QStringLiteral("UPDATE books SET title = ?, author = ? WHERE id = ?"),
                         db::sqlArgs(title, QStringLiteral("\u2066Ann\u2069"), QStringLiteral("b1")),
                         {{QStringLiteral("books"), db::UpdateKind::update}}));
  await(db->customUpdate(QStringLiteral("UPDATE book_chapters SET title = ? WHERE book_id = ?"),
                         db::sqlArgs(QStringLiteral("One\u202D\u0007"), QStringLiteral("b1")),
                         {{QStringLiteral("book_chapters"), db::UpdateKind::update}}));
  const QString file = exported(QStringLiteral("b1"));
  moveToFreshFolder();
  DesktopBundleImporter importer(importerServices());
  const DesktopImportOutcome outcome = await(importer.run(file));
  ASSERT_TRUE(outcome.bookId) << outcome.title.value_or(QString()).toStdString();
  // The toast uses the cleaned title too, not the text found in the bundle.
  EXPECT_EQ(outcome.title, QStringLiteral("Added Eviltxtexe Two."));
  const auto book = await(dao->findById(*outcome.bookId));
  ASSERT_TRUE(book);
  EXPECT_EQ(book->title, QStringLiteral("Eviltxtexe Two"));
  // The pair of isolate marks around the name is dropped and the name itself is kept.
  EXPECT_EQ(book->author, QStringLiteral("Ann"));
  const auto chapters = await(dao->chaptersFor(*outcome.bookId));
  ASSERT_EQ(chapters.size(), 1u);
  // Chapter titles are cleaned like the book's: the left-to-right override and the bell are gone.
  EXPECT_EQ(chapters[0].title, QStringLiteral("One"));
}

TEST_F(DesktopBundleImporterTest, WhileItRunsTheImportKeepsItsJournalAndFilesAndAfterwardsTheBookHasAllItsParts) {
  addBook(QStringLiteral("b1"), {1500});
  addTranscript(QStringLiteral("b1"), 0, 1500);
  giveEbook(QStringLiteral("b1"));
  giveCover(QStringLiteral("b1"));
  const QString file = exported(QStringLiteral("b1"));
  // Read from the bundle itself, so that the file list and the e-book hash compared below do not
  // come from the code under test.
  const auto manifest = manifestOf(file);
  moveToFreshFolder();

  QStringList during;
  stepHook = [&](const QString& step) {
    // "committing" is the first step: the extraction is over and the journal written, but nothing
    // has yet moved into the library. At a later step some of the files could already have left
    // the work folder.
    if (step != QLatin1String("committing")) return;
    const QStringList journals = QDir(root()).entryList({QStringLiteral("*.json")}, QDir::Files);
    // ASSERT leaves just this hook, not the test. The test is still marked as failed, but the
    // import runs on.
    ASSERT_EQ(journals.size(), 1);
    const QString id = journals[0].chopped(5);
    // The import id must be a random (version 4) UUID, as it names both the journal and the work
    // folder.
    EXPECT_TRUE(QUuid::fromString(id).version() == QUuid::Random) << id.toStdString();
    // The journal is parsed together with the id taken from its file name, so the two are checked
    // as belonging together.
    const auto journal = DesktopBundleJournal::parseFor(platform::readFileBytes(QDir(root()).filePath(journals[0])), id);
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->phase, kPhaseCommitting);
    EXPECT_EQ(journal->plan.ebook, sync::EbookAction::full);
    EXPECT_FALSE(journal->artifactJobId) << "no aligned file, so no job";
    // Starts from every path the manifest lists, then strikes out those found under the work
    // folder's "x". What remains is missing, so an empty list means a full extraction.
    for (const auto& entry : manifest["files"]) during << QString::fromStdString(entry["path"]);
    // Added by hand because a later finish reads the manifest copy from the work folder, just as
    // it needs the listed files.
    during << QStringLiteral("manifest.json");
    during.erase(std::remove_if(during.begin(), during.end(),
                                [&](const QString& path) {
                                  return QFileInfo(QDir(root()).filePath(id + QStringLiteral("/x/") + path)).isFile();
                                }),
                 during.end());
  };
  DesktopBundleImporter importer(importerServices());
  const DesktopImportOutcome outcome = await(importer.run(file));
  ASSERT_EQ(outcome.title, QStringLiteral("Added Title b1.")) << outcome.message.value_or(QString()).toStdString();
  EXPECT_EQ(outcome.message, std::nullopt);
  EXPECT_TRUE(during.isEmpty()) << "not extracted: " << during.join(QLatin1Char(' ')).toStdString();
  // With a cover and an e-book there are three steps more than for a plain book: "cover" and
  // "landed" come before the details, "ebook" after the transcripts.
  EXPECT_EQ(steps, (QStringList{"committing", "book", "cover", "landed", "details", "transcripts", "ebook", "after", "done"}));
  EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(QLatin1Char(' ')).toStdString();

  const QString id = *outcome.bookId;
  const auto book = await(dao->findById(id));
  ASSERT_TRUE(book && book->coverPath);
  // The cover's name is made of the new book id and a number. The id can go into the pattern
  // unescaped, since hex digits and hyphens have no special meaning there.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + id + QStringLiteral("_cover_\\d+\\.png$"))
                  .match(QFileInfo(*book->coverPath).fileName())
                  .hasMatch())
      << book->coverPath->toStdString();
  EXPECT_EQ(book->ebookHash, QString::fromStdString(manifest["ebook"]["hash"]));
  // Hidden entries are listed as well, so a leftover cannot escape the check, and sorting by name
  // fixes the order that the joined text is compared in.
  const QStringList ebookFiles = QDir(books).entryList({id + QStringLiteral(".ebook.*")}, QDir::AllEntries | QDir::Hidden, QDir::Name);
  EXPECT_EQ(ebookFiles.join(QLatin1Char(' ')).toStdString(),
            (QStringList{id + QStringLiteral(".ebook.assets"), id + QStringLiteral(".ebook.document.json"),
                         id + QStringLiteral(".ebook.epub")})
                .join(QLatin1Char(' '))
                .toStdString())
      << "no .part or .prev is left";
  EXPECT_EQ(QDir(inBooks(id + QStringLiteral(".ebook.assets"))).entryList(QDir::Files), QStringList{QStringLiteral("1_1.png")});
  const auto document = nlohmann::json::parse(platform::readFileBytes(inBooks(id + QStringLiteral(".ebook.document.json"))).toStdString());
  // The document inside the bundle pointed at its assets by the old book's name. The path must now
  // start with the new id, or the image would not be found.
  EXPECT_EQ(document["blocks"][1]["asset"], (id + QStringLiteral(".ebook.assets/1_1.png")).toStdString());
}

TEST_F(DesktopBundleImporterTest, FilesThatAreNoGoodBundlesLeaveNothingOnDisk) {
  const QString good = twoChapterBundle();
  // Read into memory while the good bundle is at hand; the cut and flipped files are made from
  // these bytes.
  const QByteArray bytes = [&] {
    QFile f(good);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  struct Case {
    const char* name;
    QByteArray content;
    QString text;
  };
  QByteArray flipped = bytes;
  // XOR with a value other than zero is sure to change the byte, while the file keeps its length.
  // That sets this case apart from the cut one.
  flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x5a);  // inside the audio
  DesktopBundleExporter exporter(services());
  sync::BundleWritePlan plan = await(exporter.planLocked(QStringLiteral("b1"), QStringLiteral("b-newer"), {}));
  // The plan is changed before the file is written, so the bundle is sound in itself and is
  // refused for the version it asks for, not as damaged.
  plan.manifest.requirements.minDesktopApp = QStringLiteral("9.9.9");
  const QString newer = out(QStringLiteral("outbox/newer.varnolet"));
  await(writeBundleInWorker(plan, newer, {}, {}));
  const std::vector<Case> cases{
      {"notes.varnolet", QByteArray(300, 'x'), importcopy::kNotBundle},
      {"cut.varnolet", bytes.left(bytes.size() / 3), importcopy::kIncomplete},
      {"flipped.varnolet", flipped, importcopy::kDamaged},
  };
  moveToFreshFolder();
  DesktopBundleImporter importer(importerServices());
  EXPECT_EQ(await(importer.run(newer)), DesktopImportOutcome::error(importcopy::kNewer));
  for (const Case& c : cases) {
    const QString file = out(QStringLiteral("outbox/") + QString::fromLatin1(c.name));
    write(file, c.content);
    const auto outcome = await(importer.run(file));
    EXPECT_EQ(outcome, DesktopImportOutcome::error(c.text)) << c.name << ": " << outcome.title.value_or("-").toStdString();
    // Checked after each file, since the same importer goes on to the next one and a leftover
    // would be blamed on the wrong case.
    EXPECT_TRUE(rootEntries().isEmpty()) << c.name;
  }
  EXPECT_EQ(await(importer.run(out(QStringLiteral("outbox/absent.varnolet")))), DesktopImportOutcome::error(importcopy::kCouldNotOpen));
  EXPECT_TRUE(liveBooks().empty());
  // The books folder is checked as well as the database: a refused file must not leave audio
  // behind without a row that owns it.
  EXPECT_TRUE(QDir(books).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(DesktopBundleImporterTest, ATranscriptThatDoesNotFitIsADamagedFileWithNoJournalLeft) {
  addBook(QStringLiteral("b1"), {1500});
  addTranscript(QStringLiteral("b1"), 0, 1500);
  DesktopBundleExporter exporter(services());
  sync::BundleWritePlan plan = await(exporter.planLocked(QStringLiteral("b1"), QStringLiteral("b-unfit"), {}));
  for (sync::BundlePart& part : plan.parts) {
    // A word without its text: no fit takes it.
    if (part.role == QLatin1String("transcript")) part = [&] {
      sync::BundlePart bad = sync::BundlePart::inMemory(part.path, part.role, R"([[{"s":0,"e":400,"c":1.0}]])");
      // inMemory takes a path, a role and the bytes, so the chapter and the provenance are copied
      // over by hand. Without them the part would differ in more than the one missing word.
      bad.chapterId = part.chapterId;
      bad.provenance = part.provenance;
      return bad;
    }();
  }
  const QString file = out(QStringLiteral("outbox/unfit.varnolet"));
  await(writeBundleInWorker(plan, file, {}, {}));
  moveToFreshFolder();
  DesktopBundleImporter importer(importerServices());
  const auto outcome = await(importer.run(file));
  // The transcript is stored in the bundle exactly as written, so the refusal comes from fitting
  // its words and not from a broken file.
  EXPECT_EQ(outcome, DesktopImportOutcome::error(importcopy::kDamaged));
  EXPECT_TRUE(rootEntries().isEmpty());
  EXPECT_TRUE(liveBooks().empty());
}

TEST_F(DesktopBundleImporterTest, OnlyOneBundleOperationAtATime) {
  const QString file = twoChapterBundle();
  moveToFreshFolder();
  DesktopBundleImporter importer(importerServices());
  Seen seen;
  const auto events = watch(importer, seen);
  // The test takes the gate itself and so stands in for another bundle operation under way.
  ASSERT_TRUE(gate->tryEnter());
  EXPECT_EQ(await(importer.run(file)), DesktopImportOutcome::info(importcopy::kBusy));
  // A refused import sends a finish without a start, so a listener must not expect the two in
  // pairs.
  EXPECT_EQ(seen.started, 0);
  EXPECT_EQ(seen.finished.size(), 1u);
  EXPECT_TRUE(gate->busy()) << "the holder keeps it";
  gate->release();
  // After this the listeners hear nothing more, which is why the count of finishes below stays at
  // 1 although a second import runs and succeeds.
  importer.dispose();
  EXPECT_TRUE(await(importer.run(file)).bookId) << "a closed event stream still answers";
  EXPECT_EQ(seen.finished.size(), 1u);
}

// Start-up recovery tells its outcomes before the window listens: they wait
// for the first listener, once, and later ones reach listeners at once.
TEST_F(DesktopBundleImporterTest, WhatRecoveryToldBeforeAnyoneListenedReachesTheFirstListener) {
  DesktopBundleImporter importer(importerServices());
  const auto finished = DesktopImportOutcome::info(importcopy::interrupted(QStringLiteral("Title b1")));
  // Told with no listener present, so the outcome has to be held back until one arrives.
  importer.tell(finished);
  Seen seen;
  const auto events = watch(importer, seen);
  EXPECT_TRUE(seen.finished.empty()) << "not while the listener is still being set up";
  // The held outcome is delivered from the event loop, which the test must turn by hand.
  QCoreApplication::processEvents();
  EXPECT_EQ(seen.finished, std::vector<DesktopImportOutcome>{finished});
  Seen later;
  const auto more = watch(importer, later);
  QCoreApplication::processEvents();
  EXPECT_TRUE(later.finished.empty()) << "told once";
  // No processEvents follows: with listeners present, tell() reaches both of them before it
  // returns.
  importer.tell(DesktopImportOutcome::error(QStringLiteral("Set aside")));
  EXPECT_EQ(seen.finished.size(), 2u);
  EXPECT_EQ(later.finished.size(), 1u);
}

TEST_F(DesktopBundleImporterTest, SpaceIsCheckedBeforeTheAudioAndAFullDiskStopsTheExtraction) {
  const QString file = twoChapterBundle();
  // Measured before the library is swapped, while the two source files are still where inBooks
  // points.
  const qint64 audio = QFileInfo(inBooks(QStringLiteral("b1__0.mp3"))).size() + QFileInfo(inBooks(QStringLiteral("b1__1.mp3"))).size();
  moveToFreshFolder();
  const qint64 needed = sync::freeSpaceNeededFor(audio);
  // Checks both sides of the limit: one byte less than needed is refused, exactly the needed
  // amount is enough.
  for (const auto& [free, added] : std::vector<std::pair<qint64, bool>>{{needed - 1, false}, {needed, true}}) {
    freeBytes = free;
    DesktopBundleImporter importer(importerServices());
    const auto outcome = await(importer.run(file));
    EXPECT_EQ(outcome.tone, added ? kit::VnToastTone::success : kit::VnToastTone::error) << free;
    if (!added) {
      EXPECT_EQ(outcome, DesktopImportOutcome::error(importcopy::kNoSpace));
    }
    EXPECT_TRUE(rootEntries().isEmpty());
  }
  // One book from two runs: the refused one added nothing and the other added it.
  EXPECT_EQ(liveBooks().size(), 1u);
}

TEST_F(DesktopBundleImporterTest, CancellingDuringTheExtractionLeavesNothingAndAfterTheCloseIsIgnored) {
  const QString file = twoChapterBundle();
  moveToFreshFolder();
  // Early cancels during the extraction and must stop the import. Late cancels after the commit
  // has begun and must change nothing.
  for (const bool early : {true, false}) {
    auto s = importerServices();
    auto extract = s.extract;
    // Filled by the listener from the start event. Both places that call it run after that event,
    // so it is never empty when called.
    std::function<void()> cancel;
    // Wraps the real extraction so that the cancel comes at a known moment. Only the call with
    // verifyRest set triggers it. The captured variables are read before the co_await, and the
    // parameters are taken by value so that they live as long as the coroutine.
    s.extract = [&](sync::OpenedBundle b, std::vector<sync::BundleFile> f, QString w, bool verifyRest,
                    BundleExtractProgress p, async::Promise<std::monostate> c) -> QCoro::Task<void> {
      if (verifyRest && early) cancel();
      co_await extractVerifiedInWorker(std::move(b), std::move(f), std::move(w), verifyRest, std::move(p), std::move(c));
    };
    // Asks to cancel after each step of the commit, so no single step can be the one that still
    // listens.
    if (!early) s.commit.afterStep = [&](const QString&) { cancel(); };
    DesktopBundleImporter importer(s);
    const auto events = importer.listen([&](const BundleImportEvent& e) {
      if (const auto* started = std::get_if<BundleImportStarted>(&e)) cancel = started->cancel;
    });
    const auto outcome = await(importer.run(file));
    if (early) {
      EXPECT_EQ(outcome, DesktopImportOutcome::cancelled());
      // An empty title is how a cancelled import tells the window to stay silent.
      EXPECT_FALSE(outcome.title) << "no toast";
      EXPECT_TRUE(liveBooks().empty());
    } else {
      EXPECT_EQ(outcome.tone, kit::VnToastTone::success);
    }
    EXPECT_TRUE(rootEntries().isEmpty());
  }
}

TEST_F(DesktopBundleImporterTest, AnotherImportCutOffWhileCommittingTheSameBundleStandsInTheWay) {
  const QString file = twoChapterBundle();
  moveToFreshFolder();
  DesktopBundleJournal other;
  other.importId = QStringLiteral("0f0f0f0f-0000-4000-8000-000000000001");
  other.phase = kPhaseCommitting;
  // The clash is over the bundle id. The import id is another one and the book id matches nothing
  // in this library, so neither of them can be what stops the import.
  other.bundleId = QStringLiteral("0b1d2c3e-1111-4222-8333-444455556666");
  other.bookId = QStringLiteral("elsewhere");
  await(writeJournal(root(), other));
  DesktopBundleImporter importer(importerServices());
  EXPECT_EQ(await(importer.run(file)), DesktopImportOutcome::info(importcopy::kFinishEarlier));
  // The other import's journal must survive, since its recovery still needs it, and the refused
  // import must not add one of its own.
  EXPECT_EQ(rootEntries(), QStringList{other.importId + QStringLiteral(".json")});
}

TEST_F(DesktopBundleImporterTest, ACommitThatRunsOutOfSpaceIsFinishedAtTheNextStart) {
  const QString file = twoChapterBundle();
  moveToFreshFolder();
  DesktopBundleImporter importer(importerServices());
  stepHook = [](const QString& step) {
    if (step == QLatin1String("details")) {
      // The ENOSPC code is what selects the answer about space; the message text plays no part in
      // it.
      throw platform::FileSystemError(QStringLiteral("Cannot write"), QStringLiteral("x"), platform::OsError::fromErrno(ENOSPC));
    }
  };
  const auto outcome = await(importer.run(file));
  EXPECT_EQ(outcome, DesktopImportOutcome::error(importcopy::noSpaceFinish(QStringLiteral("Title b1"))));
  ASSERT_EQ(rootEntries().size(), 2u) << "the committing journal and its work folder stay";
  ASSERT_EQ(liveBooks().size(), 1u) << "the book step was done";
  const QString id = liveBooks()[0].id;
  // Transcripts come after "details", where the commit stopped, so none may be in place yet. This
  // gives the check after recovery its meaning.
  EXPECT_FALSE(QFile::exists(paths->chapterTranscript(id, 0)));

  stepHook = {};
  steps.clear();
  // Stands for the next program start: it reads what the first attempt left on disk and carries on
  // from there.
  await(recovery(importer).run());
  EXPECT_EQ(recoveryLines(), QStringList{"phase=committing outcome=rolled-forward"});
  // "book" and "details" were recorded as done before the hook threw, so they are not repeated.
  // Running the book step again could add the book twice.
  EXPECT_EQ(steps, (QStringList{"transcripts", "after", "done"})) << "the done steps are skipped";
  EXPECT_TRUE(QFile::exists(paths->chapterTranscript(id, 1)));
  EXPECT_TRUE(rootEntries().isEmpty());
  EXPECT_EQ(liveBooks().size(), 1u);
}

// A committing import whose manifest copy no longer parses (damaged, or
// written by a newer version before a downgrade) cannot be finished: it is
// tried at three starts, then set aside and the user told once, its files
// removed, and a new import of the same bundle goes ahead.
TEST_F(DesktopBundleImporterTest, AFinishThatCannotReadItsManifestCopyIsSetAsideAfterThreeStarts) {
  const QString file = twoChapterBundle();
  moveToFreshFolder();
  DesktopBundleImporter importer(importerServices());
  const QString id = importCutOffAtTheBookStep(importer, file);
  ASSERT_FALSE(id.isEmpty());
  // Replaces the copy that a finish reads, while the journal itself stays readable. Recovery
  // therefore knows of the import but cannot complete it.
  write(QDir(root()).filePath(id + QStringLiteral("/x/manifest.json")), R"({"formatVersion":99})");
  // Two starts more than the three it takes, to show that nothing further is logged or told once
  // the import has been set aside.
  for (int start = 0; start < 5; ++start) await(recovery(importer).run());
  EXPECT_EQ(recoveryLines(), (QStringList{"phase=committing outcome=kept", "phase=committing outcome=kept",
                                          "phase=committing outcome=set-aside"}));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], DesktopImportOutcome::error(importcopy::setAside(QStringLiteral("Title b1"))));
  EXPECT_FALSE(QFile::exists(QDir(root()).filePath(id + QStringLiteral(".json"))));
  EXPECT_FALSE(QFile::exists(QDir(root()).filePath(id))) << "the extracted files go once the user was told";

  // With the journal gone, nothing claims this bundle any longer, so the import is not turned away
  // with the request to finish the earlier one.
  const DesktopImportOutcome again = await(importer.run(file));
  EXPECT_NE(again.title, importcopy::kFinishEarlier);
  EXPECT_EQ(again.tone, kit::VnToastTone::success) << again.title.value_or(QString()).toStdString();
  EXPECT_EQ(liveBooks().size(), 1u);
}

// A program put back to an older version than the one a bundle asks for
// still finishes the import the newer one had under way.
TEST_F(DesktopBundleImporterTest, AnImportUnderWayFinishesAfterADowngrade) {
  const QString file = twoChapterBundle();
  moveToFreshFolder();
  DesktopBundleImporter importer(importerServices());
  const QString id = importCutOffAtTheBookStep(importer, file);
  ASSERT_FALSE(id.isEmpty());
  const QString copy = QDir(root()).filePath(id + QStringLiteral("/x/manifest.json"));
  QFile read(copy);
  ASSERT_TRUE(read.open(QIODevice::ReadOnly));
  // The ordered form keeps the keys in the order they were written, so the copy saved below
  // differs in the one value that is changed.
  auto manifest = nlohmann::ordered_json::parse(read.readAll().toStdString());
  read.close();
  // A fresh import asking for a version this new is refused. Here the import is already
  // committing, and refusing it would strand a book that is half in the library.
  manifest["requires"]["minDesktopApp"] = "99.0.0";
  write(copy, QByteArray::fromStdString(manifest.dump()));
  await(recovery(importer).run());
  EXPECT_EQ(recoveryLines(), QStringList{"phase=committing outcome=rolled-forward"});
  EXPECT_EQ(liveBooks().size(), 1u);
  EXPECT_TRUE(rootEntries().isEmpty());
}

TEST_F(DesktopBundleImporterTest, AnyOtherCommitFailureKeepsTheImportAndLogsOnlyTheErrorsType) {
  const QString file = twoChapterBundle();
  moveToFreshFolder();
  DesktopBundleImporter importer(importerServices());
  stepHook = [](const QString& step) {
    // The message holds a secret and a path so that the log can be searched for both. Only the
    // name of the exception type may get through.
    if (step == QLatin1String("book")) throw std::runtime_error("secret words about /home/someone");
  };
  EXPECT_EQ(await(importer.run(file)), DesktopImportOutcome::error(importcopy::kCouldNotAdd));
  EXPECT_EQ(rootEntries().size(), 2u) << "the committing journal and its work folder stay";
  // Log lines are written in the background. Reading the file without this wait could miss the
  // line.
  diagnostics::AppLog::waitForWrites();
  QStringList errors;
  for (const auto& line : vn::test::appLogLines(dir.path())) {
    // The check for an object comes first because value() throws on any other kind of JSON.
    if (line.is_object() && line.value("feature", "") == "bundle.import") errors << QString::fromStdString(line.dump());
  }
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QLatin1String("DesktopBundleImportFailure: std::runtime_error"))) << errors[0].toStdString();
  EXPECT_FALSE(errors[0].contains(QLatin1String("secret"))) << errors[0].toStdString();
  EXPECT_FALSE(errors[0].contains(QLatin1String("/home"))) << errors[0].toStdString();
}

}  // namespace
}  // namespace vn::bundle

namespace vn::bundle {
namespace {

// Imports into a library that already holds the book, where the outcome depends on what is there:
// its transcripts, its e-book, its chapters and the jobs working on it.
class BundleImportUpdateTest : public test::BundleImportFixture {
 protected:
  // Puts the book in place through a real import, so that the later bundle has to find it by
  // matching. The answer is empty if that import failed.
  QString importedBookId(const QString& file) {
    DesktopBundleImporter importer(importerServices());
    const auto outcome = vn::test::await(importer.run(file));
    EXPECT_EQ(outcome.tone, kit::VnToastTone::success) << outcome.title.value_or("-").toStdString();
    return outcome.bookId.value_or(QString());
  }
  // Sets up the phone's job file as the importer will find it. A later call for the same test
  // takes the place of the earlier content.
  void writePhoneJobs(const QByteArray& text) {
    const QString folder = QDir(target).filePath(QStringLiteral("phone"));
    QDir().mkpath(folder);
    write(QDir(folder).filePath(QStringLiteral("jobs.json")), text);
  }
};

TEST_F(BundleImportUpdateTest, ASecondBundleWithTranscriptsUpdatesTheBookItMatches) {
  const auto [bare, transcribed] = bareAndTranscribed();
  moveToFreshFolder();
  const QString id = importedBookId(bare);
  ASSERT_FALSE(id.isEmpty());
  EXPECT_FALSE(await(dao->findById(id))->transcriptReady);
  // The local title now differs from the bundle's, so the toast below shows which of the two is
  // used.
  await(db->customStatement(QStringLiteral("UPDATE books SET title = 'My Copy' WHERE id = '%1'").arg(id)));

  boardLive = true;  // the board holds the book: its transcription follows up
  boardActive = true;
  steps.clear();
  // Made before the import, as it has to watch the transcripts arrive.
  vn::test::TranscriptViewsProbe views(*transcriptViews(), id, {0, 1});
  DesktopBundleImporter importer(importerServices());
  const auto outcome = await(importer.run(transcribed));
  EXPECT_EQ(outcome, (DesktopImportOutcome{QStringLiteral("Updated My Copy."), std::nullopt, kit::VnToastTone::success, id}));
  EXPECT_TRUE(views.reachedEverything({0, 1})) << "both chapters' transcripts arrived";
  // "cleared" takes its place after "committing" and before the transcripts: running work on the
  // book has to stop before its files are replaced.
  EXPECT_EQ(steps, (QStringList{"committing", "cleared", "transcripts", "after", "done"}))
      << "no book or details step for an update";
  EXPECT_EQ(cancelled, QStringList{id}) << "the running transcription is stopped before the files change";
  EXPECT_TRUE(started.isEmpty()) << "the book is transcript-ready now, so nothing restarts";
  EXPECT_TRUE(await(dao->findById(id))->transcriptReady);
  EXPECT_EQ(await(dao->listLiveBooks()).size(), 1u);
  EXPECT_TRUE(rootEntries().isEmpty());
}

// The local book has its own e-book and a better transcript of chapter 1;
// chapter 2's is worse than the bundle's. The toast names what was kept,
// in the order of the notes.
TEST_F(BundleImportUpdateTest, WhatAnUpdateKeptIsNamedInOrderUnderItsToast) {
  const auto [bare, transcribed] = bareAndTranscribed(true);
  moveToFreshFolder();
  const QString id = importedBookId(bare);
  ASSERT_FALSE(id.isEmpty());
  const QByteArray own = R"([[{"w":"Our","s":0,"e":400,"c":1.0},{"w":"words","s":450,"e":900,"c":1.0}]])";
  addTranscript(id, 0, 1500, true, QStringLiteral("small"));
  addTranscript(id, 1, 1200, true, QStringLiteral("tiny"));
  // Written after addTranscript, so these exact bytes are on disk while the model recorded for
  // each chapter stays. Both chapters hold the same text, so the model is what sets them apart.
  for (int i : {0, 1}) write(paths->chapterTranscript(id, i), own);
  // A hash other than the bundle's makes this a different e-book, which an update must not
  // replace.
  await(db->customStatement(QStringLiteral("UPDATE books SET ebook_hash = 'another', ebook_path = 'x.epub' WHERE id = ?"), {id}));

  steps.clear();
  DesktopBundleImporter importer(importerServices());
  const auto outcome = await(importer.run(transcribed));
  // One toast carries both notes, the e-book first and the transcripts second.
  EXPECT_EQ(outcome, (DesktopImportOutcome{QStringLiteral("Updated Title b1."),
                                           QStringLiteral("Kept the e-book that's already on this computer. Kept this "
                                                          "computer's transcript where it was as good or better."),
                                           kit::VnToastTone::success, id}));
  EXPECT_EQ(steps, (QStringList{"committing", "cleared", "transcripts", "after", "done"}));
  EXPECT_EQ(platform::readFileBytes(paths->chapterTranscript(id, 0)), own) << "the better one stays";
  EXPECT_NE(platform::readFileBytes(paths->chapterTranscript(id, 1)), own) << "the worse one is replaced";
  EXPECT_EQ(await(dao->findById(id))->ebookHash, QStringLiteral("another"));
  EXPECT_TRUE(rootEntries().isEmpty());
}

TEST_F(BundleImportUpdateTest, RefusalsNameTheLocalBookAndChangeNothing) {
  const auto [bare, transcribed] = bareAndTranscribed();
  moveToFreshFolder();
  const QString id = importedBookId(bare);
  await(db->customStatement(QStringLiteral("UPDATE books SET title = 'My Copy' WHERE id = '%1'").arg(id)));
  // A job in state "processing" for this very book id is what makes the book busy.
  const QByteArray live = QStringLiteral(R"({"version":1,"jobs":[{"desktopBookId":"%1","state":"processing"}]})").arg(id).toUtf8();
  // The bundle's identity is remembered for the book, as a phone's upload
  // would have left it: the book is found even once its audio is no match.
  const auto identity = manifestOf(transcribed)["book"]["identity"];
  // The three values go in with a single arg() call, which fills the places in one pass. A percent
  // sign inside the identity therefore cannot be taken for a later place.
  const QByteArray alias = QStringLiteral(R"({"version":1,"aliases":[{"scheme":"%1","value":"%2","desktopBookId":"%3"}]})")
                               .arg(QString::fromStdString(identity["scheme"]), QString::fromStdString(identity["value"]), id)
                               .toUtf8();
  struct Case {
    const char* what;
    std::function<void()> arrange;
    DesktopImportOutcome outcome;
  };
  const std::vector<Case> cases{
      {"a phone job works on it",
       [&] { writePhoneJobs(live); },
       DesktopImportOutcome::info(importcopy::pcJobLive(QStringLiteral("My Copy")))},
      {"its chapters changed by 51 ms",
       [&] {
         // Replaces the live job of the first case. Left in place, it would refuse the import
         // before the chapters were compared.
         writePhoneJobs(alias);
         await(db->customStatement(
             QStringLiteral("UPDATE book_chapters SET duration_ms = duration_ms + 51 WHERE book_id = '%1' AND chapter_index = 1").arg(id)));
       },
       DesktopImportOutcome::info(importcopy::chaptersDiffer(QStringLiteral("My Copy")))},
  };
  // The cases share one book and run in order, each on the state that the one before left behind.
  for (const Case& c : cases) {
    c.arrange();
    // The importer is a temporary that lives to the end of the full expression, and await finishes
    // within it, so the import never outlives its importer.
    DesktopImportOutcome outcome = await(DesktopBundleImporter(importerServices()).run(transcribed));
    EXPECT_EQ(outcome, c.outcome) << c.what << ": " << outcome.title.value_or("-").toStdString();
    EXPECT_FALSE(QFile::exists(paths->chapterTranscript(id, 0))) << c.what;
    EXPECT_TRUE(rootEntries().isEmpty()) << c.what;
  }
}

TEST_F(BundleImportUpdateTest, ABundleWithoutAudioNeedsItsBookHere) {
  addBook(QStringLiteral("b1"), {1500});
  addTranscript(QStringLiteral("b1"), 0, 1500);
  DesktopBundleExporter exporter(services());
  sync::BundleWritePlan plan = await(exporter.planLocked(QStringLiteral("b1"), QStringLiteral("no-audio"), {}));
  // Without its audio the bundle can still update a matching book, but it cannot make a new one.
  std::erase_if(plan.parts, [](const sync::BundlePart& p) { return p.role == QLatin1String("audio"); });
  const QString file = out(QStringLiteral("outbox/no-audio.varnolet"));
  await(writeBundleInWorker(plan, file, {}, {}));
  moveToFreshFolder();
  const auto outcome = await(DesktopBundleImporter(importerServices()).run(file));
  EXPECT_EQ(outcome, DesktopImportOutcome::info(importcopy::kNoAudioNoBook));
  EXPECT_TRUE(rootEntries().isEmpty());
}

}  // namespace
}  // namespace vn::bundle

namespace vn::bundle {
namespace {

// Kept apart from the other imports because these need a drive that really fills up, or audio that
// does not match its manifest.
class BundleImportDiskTest : public test::BundleImportFixture {};

// The import folder on a small drive of its own: a full disk in either
// extraction says so and leaves nothing; the free-space rule is skipped so
// the extraction meets the full disk itself.
TEST_F(BundleImportDiskTest, AFullDiskInEitherExtractionIsNamedAndDiscarded) {
  addBook(QStringLiteral("b1"), {3000});
  // A transcript larger than the small drive, so the first extraction fails.
  QStringList words;
  // Word i runs from i to i + 1 ms, so the last of the 2400 ends at 2400, inside the 3000 ms
  // chapter. At roughly 40 bytes a word this makes about 100 kB, against a drive of 24 kB.
  for (int i = 0; i < 2400; ++i) words << QStringLiteral(R"({"w":"word%1","s":%2,"e":%3,"c":1.0})").arg(i).arg(i).arg(i + 1);
  write(paths->chapterTranscript(QStringLiteral("b1"), 0), ("[[" + words.join(QLatin1Char(',')) + "]]").toUtf8());
  addTranscript(QStringLiteral("b1"), 0, 3000);
  // Written again so that the large text, and not what addTranscript put at this path, goes into
  // the bundle.
  write(paths->chapterTranscript(QStringLiteral("b1"), 0), ("[[" + words.join(QLatin1Char(',')) + "]]").toUtf8());
  const QString big = exported(QStringLiteral("b1"));
  // Makes sure the transcript really is in the bundle; otherwise both files would fail at the
  // audio and the first extraction would go untested.
  ASSERT_EQ(manifestOf(big)["files"][0]["role"], "transcript");
  // Moved aside so that the second export of the same book cannot replace it.
  QFile::rename(big, out(QStringLiteral("outbox/big.varnolet")));
  QFile::remove(paths->chapterTranscript(QStringLiteral("b1"), 0));
  const QString small = exported(QStringLiteral("b1"));  // audio only: the second extraction fails
  moveToFreshFolder();
  // The folder must exist before anything can be mounted on it.
  ASSERT_TRUE(QDir().mkpath(root()));
  // Mounting needs rights that many test runs lack, so a refusal skips the test instead of failing
  // it.
  if (::mount("tmpfs", QFile::encodeName(root()).constData(), "tmpfs", 0, "size=24k") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  // Claims 2^40 bytes free, far above any need here, so the early check lets both files pass.
  freeBytes = std::optional<qint64>(qint64(1) << 40);
  std::vector<DesktopImportOutcome> outcomes;
  QStringList left;
  for (const QString& file : {out(QStringLiteral("outbox/big.varnolet")), small}) {
    DesktopBundleImporter importer(importerServices());
    // Results are collected here and checked after the unmount. A fatal assertion in this loop
    // would return with the drive still mounted.
    outcomes.push_back(await(importer.run(file)));
    left << rootEntries();
  }
  ::umount(QFile::encodeName(root()).constData());
  EXPECT_EQ(outcomes, (std::vector<DesktopImportOutcome>(2, DesktopImportOutcome::error(importcopy::kNoSpace))));
  EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(await(dao->listLiveBooks()).empty());
}

// Audio the book step cannot take ends the import with the file damaged.
TEST_F(BundleImportDiskTest, AudioThatIsNotWhatTheFileSaysIsADamagedFile) {
  addBook(QStringLiteral("b1"), {3000});
  DesktopBundleExporter exporter(services());
  sync::BundleWritePlan longer = await(exporter.planLocked(QStringLiteral("b1"), QStringLiteral("longer"), {}));
  // The book's total, the chapter's length and its end all grow by the same 10 seconds. The
  // manifest thus agrees with itself, claiming 13 seconds, and is contradicted only by the 3
  // seconds of audio.
  longer.manifest.book.durationMs += 10'000;
  for (auto& c : longer.manifest.book.chapters) {
    c.durationMs += 10'000;
    c.endMs += 10'000;
  }
  sync::BundleWritePlan junk = await(exporter.planLocked(QStringLiteral("b1"), QStringLiteral("junk"), {}));
  for (sync::BundlePart& part : junk.parts) {
    if (part.role != QLatin1String("audio")) continue;
    sync::BundlePart replaced = sync::BundlePart::inMemory(part.path, part.role, QByteArray(4096, 'z'));
    // File id and mime type are carried over, so the part still passes for the same audio file and
    // differs in its bytes alone.
    replaced.fileId = part.fileId;
    replaced.mime = part.mime;
    part = replaced;
  }
  const QString longerFile = out(QStringLiteral("outbox/longer.varnolet"));
  const QString junkFile = out(QStringLiteral("outbox/junk.varnolet"));
  await(writeBundleInWorker(longer, longerFile, {}, {}));
  await(writeBundleInWorker(junk, junkFile, {}, {}));
  moveToFreshFolder();
  for (const QString& file : {longerFile, junkFile}) {
    DesktopBundleImporter importer(importerServices());
    EXPECT_EQ(await(importer.run(file)), DesktopImportOutcome::error(importcopy::kDamaged)) << file.toStdString();
    EXPECT_TRUE(rootEntries().isEmpty());
    EXPECT_TRUE(QDir(books).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) << "no book folder is left";
  }
  EXPECT_TRUE(await(dao->listLiveBooks()).empty());
}

}  // namespace
}  // namespace vn::bundle
