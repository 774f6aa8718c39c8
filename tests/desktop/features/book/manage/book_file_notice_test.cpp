// The file notice and relinking over a real library file: its texts from
// problem records (a "D:\" drive among them), choosing files by hand with
// and without a confirmation, looking in a folder, and the folder banner.
#include "desktop/features/book/manage/book_file_notice.h"
#include "desktop/services/book/manage/book_relinker.h"

#include "desktop/data/library/library_providers.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/book/manage/manage_copy.h"
#include "desktop/features/library/library_view_prefs.h"
#include "desktop/features/library/reach/folder_reach.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio_ingest/local_audio_picker.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "tests/desktop/services/book/manage/book_manage_fixture.h"
#include "tests/desktop/features/book/manage/fake_player.h"
#include "tests/support/wait_until.h"

#include <QLabel>
#include <QTest>

namespace vn::bookmanage::test {
namespace {

using desktoplibrary::FileProblem;
using desktoplibrary::FileProblemKind;
using desktoplibrary::MissingReason;
using vn::test::waitUntil;

// Builds a problem of kind missing. A `source` of nullopt describes a file with no audio source
// behind it, which the own-copy case and its canLocate() check below depend on.
FileProblem missing(const QString& path, std::optional<QString> source, MissingReason reason) {
  return {path, FileProblemKind::missing, std::move(source), std::nullopt, reason};
}

TEST(ManageCopyTexts, TheNoticeSaysWhatIsMissingAndWhy) {
  // One row of the table: the status goes in, the three texts must come out, and `name` is printed
  // when one of them does not match.
  struct Case {
    const char* name;
    BookFileStatus status;
    QString title;
    QString body;
    QString choose;
  };
  // Starts with a space because it is appended straight after the full stop of the body sentence.
  const QString kept = " Your place, transcript and listening time are kept.";
  // The first two entries are also read by index after the loop, so new cases belong at the end of
  // the array.
  const Case cases[] = {
      {"a file on drive D",
       {{missing("D:\\Books\\a.mp3", "s1", MissingReason::driveNotConnected)}},
       "Audio file not found",
       "Drive D: isn't connected. Connect it and this book plays again." + kept,
       "Choose file"},
      {"an own copy",
       {{missing("/books/b__0.mp3", std::nullopt, MissingReason::fileMissing)}},
       "Audio file not found",
       "The file was moved, renamed or deleted. Varnolet's own copy of some audio is gone: choose the original file to "
       "play this book again." +
           kept,
       "Choose file"},
      {"three files of a moved folder",
       {{missing("/m/a/1.mp3", "s1", MissingReason::folderMissing), missing("/m/a/2.mp3", "s2", MissingReason::folderMissing),
         missing("/m/a/3.mp3", "s3", MissingReason::folderMissing)}},
       "3 audio files not found",
       "The folder it was in has moved or been renamed." + kept,
       "Choose files"},
      {"no reason",
       {{missing("/m/a.mp3", "s1", MissingReason::unknown)}},
       "Audio file not found",
       "Varnolet can't find it." + kept,
       "Choose file"},
      {"a folder that does not answer",
       {{missing("/mnt/share/a.mp3", "s1", MissingReason::unreachable)}},
       "Can't reach this folder",
       "Varnolet can't reach the folder it is in right now." + kept,
       "Choose file"},
  };
  for (const Case& c : cases) {
    // The title, body and button text come from the same status, so one case ties them together:
    // three problems give "3 audio files not found" and the plural "Choose files", while a single
    // problem drops the number.
    EXPECT_EQ(ManageCopy::missingTitle(c.status), c.title) << c.name;
    EXPECT_EQ(ManageCopy::missingBody(c.status), c.body) << c.name;
    EXPECT_EQ(ManageCopy::chooseFiles(c.status), c.choose) << c.name;
  }
  // Case 0 names a source and can be looked for in a folder; case 1 has none and cannot, so its
  // body asks for the original file instead.
  EXPECT_TRUE(cases[0].status.canLocate());
  EXPECT_FALSE(cases[1].status.canLocate());
  EXPECT_EQ(ManageCopy::relinked(1), "Using the new file");
  EXPECT_EQ(ManageCopy::relinked(3), "Using 3 new files");
  EXPECT_EQ(ManageCopy::foundIn("/m/new"), "Found the audio in /m/new");
  EXPECT_EQ(ManageCopy::nothingFoundIn("/m/new"), "Nothing missing was found in /m/new");
  RelinkPick one;
  one.rows = {{"a.mp3", "b.mp3", PickMatch::different}};
  RelinkPick unsure;
  // One unsure row next to a matching one: the title counts both rows, and the single doubt is
  // enough to choose the "can't tell" body.
  unsure.rows = {{"a.mp3", "a.mp3", PickMatch::unsure}, {"c.mp3", "c.mp3", PickMatch::same}};
  EXPECT_EQ(ManageCopy::confirmTitle(one), "Use this file for the book?");
  EXPECT_EQ(ManageCopy::confirmTitle(unsure), "Use these 2 files for the book?");
  // The check stops at the opening sentence, which is the part that depends on the match.
  EXPECT_TRUE(ManageCopy::confirmBody(one).startsWith("This does not look like the audio the book had."));
  EXPECT_TRUE(ManageCopy::confirmBody(unsure).startsWith("Varnolet can't tell if this is the same audio."));
}

// The dialog lists at most six files. With seven rows, indexes 0 to 5 get a widget and the seventh
// is folded into "and 1 more".
TEST(RelinkConfirm, SixRowsThenHowManyMore) {
  RelinkPick pick;
  for (int i = 0; i < 7; ++i) pick.rows.push_back({QString("had%1.mp3").arg(i), QString("new%1.mp3").arg(i), PickMatch::unsure});
  pick.rows[0].match = PickMatch::different;
  RelinkConfirmDialog dialog(pick);
  EXPECT_NE(dialog.findChild<QWidget*>("relink-row-5"), nullptr);
  EXPECT_EQ(dialog.findChild<QWidget*>("relink-row-6"), nullptr);
  // The texts of all labels are gathered because the line with the remaining count is looked up by
  // its words, not by an object name.
  QStringList texts;
  for (auto* label : dialog.findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("and 1 more"));
  EXPECT_NE(dialog.findChild<QWidget*>("relink-use"), nullptr);
  EXPECT_NE(dialog.findChild<QWidget*>("relink-cancel"), nullptr);
}

// The desktop picker over the paths the test sets.
class PathPicker final : public audioingest::DesktopLocalAudioPicker {
 public:
  // The list is held by shared pointer and read when the picker runs, so a test can set its paths
  // after build() has handed the picker to the registry. An empty list comes back as an empty
  // choice, not as nullopt.
  explicit PathPicker(std::shared_ptr<QStringList> paths)
      : DesktopLocalAudioPicker([paths](bool) -> QCoro::Task<std::optional<QStringList>> {
          // Returning a copy leaves the shared list as it was, so a second press of the button
          // picks the same files again.
          const QStringList copy = *paths;
          co_return copy;
        }) {}
};

// A transcription service that reports no job and notes which books had theirs cancelled.
// Relinking tests read that note to tell a book that was reset from one that kept its transcript.
class Jobs final : public repositories::TranscriptionService {
 public:
  // Book ids in the order cancel() was called, repeats included, so comparing the whole list also
  // proves the number of calls.
  QStringList cancelled;
  bool available() const override { return true; }
  std::optional<QString> unavailableReason() const override { return std::nullopt; }
  std::shared_ptr<services::ValueStream<std::optional<repositories::TranscriptionJob>>> watchActive() override {
    // A new stream on each call with nothing added to it, so a listener hears of no job.
    return std::make_shared<services::ValueStream<std::optional<repositories::TranscriptionJob>>>();
  }
  std::shared_ptr<services::ValueStream<std::optional<repositories::TranscriptionJob>>> watch(const QString&) override {
    return watchActive();
  }
  QCoro::Task<void> cancel(QString bookId) override {
    // The id is recorded before the task ends, so it is there once the caller's await returns.
    cancelled << bookId;
    co_return;
  }
};

// Puts a BookFileNotice in a window over the database and files of the base fixture. A test first
// arranges books and files, then calls build() for the registry and open() for the notice. The
// pickers read shared values, which a test may change between presses.
class BookFileNoticeTest : public BookManageTest {
 protected:
  // The order matters: the widgets were given a reference to the registry, so they go first, then
  // the registry, then what the base fixture holds.
  void TearDown() override {
    // Direct children only, since deleting a widget deletes its descendants too. A recursive list
    // would still hold pointers to those and delete them a second time.
    for (QWidget* w : window_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
    registry_.reset();
    BookManageTest::TearDown();
  }
  // Must run before open() and before anything that reads registry_ or grants_, which are null
  // until then. `report` is what the registry gives out as the folder access report; by default it
  // is empty.
  void build(libraryimport::FolderAccessReport report = {}) {
    // The same object is kept in the fixture and given to the registry, so a grant made on either
    // side is seen on the other.
    grants_ = std::make_shared<libraryimport::FolderGrants>(std::make_shared<libraryimport::PathFolderAccess>(),
                                                            libraryimport::FolderGrantStore::memoryOnly());
    // Local copies of the shared pointers let the picker callbacks below capture them by value
    // rather than capture the fixture.
    auto picks = picks_;
    auto folder = folder_;
    auto folderFails = folderFails_;
    std::vector<services::Override> o{
        prefs::sharedPrefsProvider.overrideWithValue(prefs::PreferenceStore::inMemory()),
        db::databaseProvider.overrideWithValue(db_),
        vn::test::pathsOverride(paths_),
        audioingest::localAudioPickerProvider.overrideWithValue(
            std::static_pointer_cast<audioingest::LocalAudioPicker>(std::make_shared<PathPicker>(picks))),
        libraryscreen::libraryFolderPickerProvider.overrideWithValue(
            [folder, folderFails]() -> QCoro::Task<std::optional<QString>> {
              // Thrown inside a coroutine, so the error reaches the caller when it awaits the
              // task, as a picker that fails after being opened would.
              if (*folderFails) throw std::runtime_error("The folder picker failed.");
              // While no test has set a folder this is nullopt, the answer of a picker closed
              // without a choice.
              const std::optional<QString> copy = *folder;
              co_return copy;
            }),
        libraryimport::folderGrantsProvider.overrideWithValue(grants_),
        libraryimport::folderAccessReportProvider.overrideWithValue(report),
        repositories::transcriptionServiceProvider.overrideWithValue(std::static_pointer_cast<repositories::TranscriptionService>(jobs_)),
        repositories::nowPlayingControllerProvider.overrideWithValue(
            std::static_pointer_cast<repositories::NowPlayingController>(std::make_shared<FakePlayer>())),
    };
    o.push_back(desktoplibrary::libraryEnvironmentProvider.overrideWith(desktoplibrary::realLibraryEnvironment));
    registry_ = std::make_unique<services::Registry>(std::move(o));
    window_.resize(900, 700);
    window_.show();
  }
  // The notice belongs to window_, which TearDown() empties, so callers must not delete it.
  BookFileNotice* open() {
    // Just the id and title are filled in. The lost path that the notice shows therefore has to
    // come from the stored book, not from this object.
    repositories::Book book;
    book.id = kBook;
    book.title = "The Book";
    auto* notice = new BookFileNotice(*registry_, book, &window_);
    notice->setGeometry(0, 0, 800, 300);
    notice->show();
    return notice;
  }
  // Looks at every widget with that name, because a dialog that is fading out can exist beside a
  // new one. Visibility is taken relative to window_, so it does not depend on whether the
  // platform has exposed the window.
  bool shows(const QString& key) {
    for (QWidget* w : window_.findChildren<QWidget*>(key)) {
      if (w->isVisibleTo(&window_)) return true;
    }
    return false;
  }
  // Activates the first widget found under the name, without a mouse event. The assertion ends
  // this helper but not the test that called it, so wait with shows() before pressing.
  void press(const QString& key) {
    auto* b = window_.findChild<kit::VnPressable*>(key);
    ASSERT_NE(b, nullptr) << key.toStdString();
    b->activate();
  }
  // Waits up to ten seconds for a visible label with exactly this text. The title and the detail
  // of a toast are separate labels, so tests ask for them in two calls. A timeout returns false
  // and fails nothing by itself.
  bool toast(const QString& text) {
    return waitUntil([&] {
      for (QLabel* label : window_.findChildren<QLabel*>()) {
        if (label->text() == text && label->isVisibleTo(&window_)) return true;
      }
      return false;
    }, std::chrono::seconds(10));
  }
  // The source must exist, as the result is dereferenced unchecked. It is read from the database
  // at each call, so it shows the locator after a relink.
  QString locatorOf(const QString& sourceId) { return await(dao_->audioSources().findAudioSource(sourceId))->locator; }
  // Reads the file as it is now, so it has to be called before a test moves or removes that file.
  QString fingerprintOf(const QString& path) { return *await(audio::AudioSourceResolver::fingerprintFile(path)); }

  std::shared_ptr<QStringList> picks_ = std::make_shared<QStringList>();
  std::shared_ptr<std::optional<QString>> folder_ = std::make_shared<std::optional<QString>>();
  std::shared_ptr<bool> folderFails_ = std::make_shared<bool>(false);
  std::shared_ptr<libraryimport::FolderGrants> grants_;
  std::shared_ptr<Jobs> jobs_ = std::make_shared<Jobs>();
  // Declared before window_, so that even without TearDown() the window and its widgets would be
  // destroyed first.
  std::unique_ptr<services::Registry> registry_;
  QWidget window_;
};

TEST_F(BookFileNoticeTest, TheSameAudioPickedByHandIsUsedWithoutAQuestion) {
  addBook(kBook, {60'000}, Audio::keptInPlace);
  // Taken while the file is still in its place; after the rename below there would be nothing to
  // read at this path.
  const QString print = fingerprintOf(userFile(0));
  // Without a WHERE this sets the fingerprint of every source, which is right here because the
  // book has a single file.
  await(db_->customStatement(QString("UPDATE audio_sources SET fingerprint = '%1'").arg(print)));
  QDir().mkpath(dir_.filePath("moved"));
  // The file changes both folder and name, so its content is the one thing left to recognise it
  // by.
  ASSERT_TRUE(QFile::rename(userFile(0), dir_.filePath("moved/found.mp3")));
  // Built after the move, so the first check of the disk already finds the file gone.
  build();
  open();
  ASSERT_TRUE(waitUntil([&] { return shows("book-file-notice"); }));
  EXPECT_EQ(window_.findChild<QLabel*>("book-file-notice-title")->text(), "Audio file not found");
  EXPECT_EQ(window_.findChild<QLabel*>("book-file-notice-path")->text(), userFile(0));
  EXPECT_TRUE(shows("book-locate") && shows("book-choose-file") && shows("book-check-again"));
  *picks_ = {dir_.filePath("moved/found.mp3")};
  press("book-choose-file");
  EXPECT_TRUE(toast("Using the new file"));
  // Looked at after the success toast, when the relink is over, so a question still waiting for an
  // answer would show here.
  EXPECT_EQ(window_.findChild<QWidget*>("relink-confirm-dialog"), nullptr);
  EXPECT_TRUE(waitUntil([&] { return !shows("book-file-notice"); })) << "the notice goes once the audio is back";
  // The book keeps the bare file name, while the full path lives in the locator of the audio
  // source.
  EXPECT_EQ(book(kBook).audioPath, "found.mp3");
  // The same audio keeps its transcript valid, so no job is cancelled.
  EXPECT_TRUE(jobs_->cancelled.isEmpty());
}

TEST_F(BookFileNoticeTest, AnotherRecordingAsksFirstAndOnlyUseAnywayResetsTheBook) {
  addBook(kBook, {60'000}, Audio::keptInPlace, 30'000);
  // No file in the test has this fingerprint, so the picked one is certain to count as different
  // audio and not as unsure.
  await(db_->customStatement("UPDATE audio_sources SET fingerprint = 'reference-v2:old'"));
  ASSERT_TRUE(QFile::remove(userFile(0)));
  writeFile(dir_.filePath("other.mp3"), "another recording");
  build();
  open();
  ASSERT_TRUE(waitUntil([&] { return shows("book-choose-file"); }));
  *picks_ = {dir_.filePath("other.mp3")};

  press("book-choose-file");
  ASSERT_TRUE(waitUntil([&] { return shows("relink-confirm-dialog"); }));
  // Every pill in the dialog is collected, so the comparison also proves that the single row
  // carries a single chip.
  QStringList chips;
  for (QWidget* w : window_.findChild<QWidget*>("relink-confirm-dialog")->findChildren<QWidget*>()) {
    if (dynamic_cast<kit::VnPill*>(w)) chips << w->accessibleName();
  }
  EXPECT_EQ(chips, QStringList{"Different audio"}) << "the row of the other recording says so";
  press("relink-cancel");
  // The declined dialog fades out before it goes; its buttons must not be the ones pressed next.
  ASSERT_TRUE(waitUntil([&] { return window_.findChild<QWidget*>("relink-confirm-dialog") == nullptr; }));
  EXPECT_EQ(book(kBook).lastPositionMs, 30'000) << "declining changes nothing";
  // Both the place and the locator are checked, since a relink would have changed either one.
  EXPECT_EQ(locatorOf(sourceOf(kBook, 0)), userFile(0));

  press("book-choose-file");
  ASSERT_TRUE(waitUntil([&] { return shows("relink-use"); }));
  press("relink-use");
  EXPECT_TRUE(toast("Using the new file"));
  EXPECT_EQ(book(kBook).lastPositionMs, 0) << "the place belonged to the old audio";
  // Exactly one entry: the accepted change cancelled the job of this book, and the declined one
  // before it had cancelled nothing.
  EXPECT_EQ(jobs_->cancelled, QStringList{kBook});
  EXPECT_EQ(book(kBook).audioPath, "other.mp3");
}

// Two of three chapters lost their files; the two picked, in the other
// order and under other names, are matched by content, used without a
// question, and the book keeps its place.
TEST_F(BookFileNoticeTest, TheFilesOfSeveralLostChaptersPickedTogetherAreMatchedAndUsed) {
  addBook(kBook, {60'000, 60'000, 60'000}, Audio::keptInPlace, 90'000);
  for (int i = 0; i < 3; ++i) {
    // Each chapter gets its own bytes. With equal content the fingerprints would be equal too, and
    // the picked files could not be told apart.
    writeFile(userFile(i), "audio of chapter " + QByteArray::number(i));
    await(db_->customStatement(QString("UPDATE audio_sources SET fingerprint = '%1' WHERE id = '%2'")
                                   .arg(fingerprintOf(userFile(i)), sourceOf(kBook, i))));
  }
  QDir().mkpath(dir_.filePath("moved"));
  // Chapter 0 becomes b.mp3 and chapter 2 becomes a.mp3, so pairing by name or by the order of the
  // pick would swap the two.
  ASSERT_TRUE(QFile::rename(userFile(0), dir_.filePath("moved/b.mp3")));
  ASSERT_TRUE(QFile::rename(userFile(2), dir_.filePath("moved/a.mp3")));
  build();
  open();
  ASSERT_TRUE(waitUntil([&] { return shows("book-choose-file"); }));
  EXPECT_EQ(window_.findChild<QLabel*>("book-file-notice-title")->text(), "2 audio files not found");
  *picks_ = {dir_.filePath("moved/a.mp3"), dir_.filePath("moved/b.mp3")};
  press("book-choose-file");
  EXPECT_TRUE(toast("Using 2 new files"));
  EXPECT_EQ(window_.findChild<QWidget*>("relink-confirm-dialog"), nullptr) << "the same audio needs no question";
  EXPECT_TRUE(waitUntil([&] { return !shows("book-file-notice"); })) << "the notice goes once the audio is back";
  const std::vector<db::BookChapter> list = chapters(kBook);
  ASSERT_EQ(list.size(), 3u);
  // An assertion, because the optional ids are dereferenced just below.
  ASSERT_TRUE(list[0].audioSourceId && list[1].audioSourceId && list[2].audioSourceId);
  EXPECT_EQ(locatorOf(*list[0].audioSourceId), dir_.filePath("moved/b.mp3"));
  EXPECT_EQ(locatorOf(*list[1].audioSourceId), userFile(1)) << "the chapter that kept its file is left alone";
  EXPECT_EQ(locatorOf(*list[2].audioSourceId), dir_.filePath("moved/a.mp3"));
  EXPECT_EQ(book(kBook).lastPositionMs, 90'000) << "the same audio keeps the place";
  EXPECT_TRUE(jobs_->cancelled.isEmpty());
}

// Two files are lost and one is picked. Nothing says which chapter the one belongs to, so the pick
// is refused, and the toast gives both numbers.
TEST_F(BookFileNoticeTest, PickingTooFewFilesForABookOfSeveralSaysHowManyItLost) {
  addBook(kBook, {60'000, 60'000, 60'000}, Audio::keptInPlace);
  QFile::remove(userFile(0));
  QFile::remove(userFile(2));
  writeFile(dir_.filePath("one.mp3"), "x");
  build();
  open();
  ASSERT_TRUE(waitUntil([&] { return shows("book-choose-file"); }));
  EXPECT_EQ(window_.findChild<QLabel*>("book-file-notice-title")->text(), "2 audio files not found");
  *picks_ = {dir_.filePath("one.mp3")};
  press("book-choose-file");
  EXPECT_TRUE(toast("Couldn't use that file"));
  EXPECT_TRUE(toast("Pick exactly 2 files, one for each the book lost. You picked 1."));
  // A refused pick must not leave the button disabled, or the user could not try again.
  EXPECT_TRUE(window_.findChild<QWidget*>("book-choose-file")->isEnabled()) << "the notice is ready again";
}

TEST_F(BookFileNoticeTest, LookingInAFolderFindsRelinksOrSaysWhatItDidNotFind) {
  addBook(kBook, {60'000}, Audio::keptInPlace);
  // All three folders are tried with this one name, so what differs between them is whether the
  // file is there and what it contains.
  const QString name = QFileInfo(userFile(0)).fileName();
  QDir().mkpath(dir_.filePath("empty"));
  QDir().mkpath(dir_.filePath("resized"));
  QDir().mkpath(dir_.filePath("moved"));
  // Same name, other length: the folder search finds it by name but cannot take it for the lost
  // audio, so it has to ask.
  writeFile(dir_.filePath("resized/" + name), "a longer file than before");
  ASSERT_TRUE(QFile::rename(userFile(0), dir_.filePath("moved/" + name)));
  build();
  open();
  ASSERT_TRUE(waitUntil([&] { return shows("book-locate"); }));

  *folder_ = dir_.filePath("empty");
  // The three searches run on one notice, which also shows that it is ready again after a miss and
  // after a refusal. Each toast names its folder, so one left from an earlier search cannot
  // satisfy a later check.
  press("book-locate");
  EXPECT_TRUE(toast("Nothing missing was found in " + dir_.filePath("empty")));
  EXPECT_TRUE(toast("Pick the folder the audio was moved to."));

  *folder_ = dir_.filePath("resized");
  press("book-locate");
  ASSERT_TRUE(waitUntil([&] { return shows("name-only-dialog"); }));
  press("dialog-cancel");
  // Declining the match by name ends like a search that found nothing.
  EXPECT_TRUE(toast("Nothing missing was found in " + dir_.filePath("resized")));

  *folder_ = dir_.filePath("moved");
  press("book-locate");
  EXPECT_TRUE(toast("Found the audio in " + dir_.filePath("moved")));
  EXPECT_EQ(locatorOf(sourceOf(kBook, 0)), dir_.filePath("moved/" + name));
  EXPECT_TRUE(grants_->covering(dir_.filePath("moved/" + name)).has_value()) << "access to the folder is recorded";
}

// Refusals are tested first on the relinker itself, with statuses made by hand, while both files
// of the book are still there. The last one goes through the notice with a file really lost.
TEST_F(BookFileNoticeTest, ARelinkThatCannotGoAheadSaysWhy) {
  addBook(kBook, {60'000, 60'000}, Audio::keptInPlace);
  build();
  auto relinker = registry_->read(bookRelinkerProvider);
  // Turns the thrown refusal into its text. If pick() goes through, the answer is "no refusal", so
  // the comparison fails with a readable message; any other kind of exception ends the test.
  const auto refusal = [&](const QString& bookId, BookFileStatus status) -> QString {
    try {
      await(relinker->pick(bookId, std::move(status)));
    } catch (const RelinkProblem& e) {
      return e.message();
    }
    return QStringLiteral("no refusal");
  };
  // The status is as empty as in the next check, yet the answer differs: an unknown book is
  // reported before its files are considered.
  EXPECT_EQ(refusal("no-such-book", {}), "This book is gone.");
  // A book of several files whose lost files name none of its chapters has nothing to pick for.
  EXPECT_EQ(refusal(kBook, {}), "These files can't be found again by hand.");
  // A problem whose source id belongs to no chapter counts for as little as an empty status.
  EXPECT_EQ(refusal(kBook, {{missing(dir_.filePath("elsewhere.mp3"), QString("no-such-source"), MissingReason::fileMissing)}}),
            "These files can't be found again by hand.");
  EXPECT_TRUE(picks_->isEmpty()) << "refused before any picker";

  // One lost file and two picked: the notice says to pick just the one.
  ASSERT_TRUE(QFile::remove(userFile(1)));
  writeFile(dir_.filePath("a.mp3"), "a");
  writeFile(dir_.filePath("b.mp3"), "b");
  // Opened after the removal, so the notice starts from one lost file and two present candidates.
  open();
  ASSERT_TRUE(waitUntil([&] { return shows("book-choose-file"); }));
  *picks_ = {dir_.filePath("a.mp3"), dir_.filePath("b.mp3")};
  press("book-choose-file");
  EXPECT_TRUE(toast("Couldn't use that file"));
  // With a single loss the text leaves out the counts that a book with several lost files gets.
  EXPECT_TRUE(toast("Pick the one file this book lost."));
  EXPECT_EQ(locatorOf(sourceOf(kBook, 1)), userFile(1)) << "nothing was relinked";
}

TEST_F(BookFileNoticeTest, AFolderThatCannotBeLookedInSaysSo) {
  addBook(kBook, {60'000}, Audio::keptInPlace);
  ASSERT_TRUE(QFile::remove(userFile(0)));
  build();
  open();
  ASSERT_TRUE(waitUntil([&] { return shows("book-locate"); }));
  // The folder picker fails (a portal that does not answer): the look failed, and the notice stays ready.
  *folderFails_ = true;
  press("book-locate");
  EXPECT_TRUE(toast("Couldn't look in that folder"));
  EXPECT_TRUE(toast("Try again."));
  EXPECT_TRUE(shows("book-file-notice"));
  // Waited for, because the button may become enabled a little after the toast appears.
  EXPECT_TRUE(waitUntil([&] { return window_.findChild<QWidget*>("book-locate")->isEnabled(); }));
}

TEST_F(BookFileNoticeTest, AnUnreachableFolderShowsTheBannerThroughCheckAgain) {
  addBook(kBook, {60'000}, Audio::keptInPlace);
  QFile::remove(userFile(0));
  libraryimport::FolderGrant grant{dir_.filePath("user"), dir_.filePath("user"), 1};
  build({{grant}, {}});
  // The grant has to be in place before the reach provider is invalidated, so that its next read
  // takes the folder into account.
  await(grants_->grant(dir_.filePath("user")));
  registry_->invalidate(libraryscreen::folderReachProvider);
  auto* notice = open();
  ASSERT_TRUE(waitUntil([&] { return shows("folder-reach-banner"); }));
  // The banner replaces the notice: a folder that cannot be reached is not also reported as a lost
  // file.
  EXPECT_FALSE(shows("book-file-notice"));
  registry_->invalidate(bookFileStatusProvider(kBook));
  // Checked without waiting, while the status is being read again; a banner that followed the
  // loading state would be gone at this moment.
  EXPECT_TRUE(shows("folder-reach-banner")) << "no flicker while the disk is asked again";
  ASSERT_TRUE(waitUntil([&] { return !registry_->read(bookFileStatusProvider(kBook)).isLoading(); }));
  EXPECT_TRUE(shows("folder-reach-banner"));
  (void)notice;
}

// A file of another size at the same path is still there to play, so it must not be reported as
// missing.
TEST_F(BookFileNoticeTest, OnlyChangedFilesRaiseNoNotice) {
  addBook(kBook, {60'000}, Audio::keptInPlace);
  writeFile(userFile(0), "now a different size");
  build();
  open();
  // The notice is also absent while the status loads, so checking any earlier would prove nothing.
  ASSERT_TRUE(waitUntil([&] { return !registry_->read(bookFileStatusProvider(kBook)).isLoading(); }));
  EXPECT_FALSE(shows("book-file-notice"));
}

}  // namespace
}  // namespace vn::bookmanage::test
