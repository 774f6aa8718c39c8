// The book page offscreen: its pure rules (cover size, layout classes,
// byline, statistics, status lines, row inputs, years, toasts), then the
// page over a library the test drives: its states, the header, the tabs and
// chapter rows, the menu's items and actions, deleting and editing.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/data/library/db_library_bulk_actions.h"
#include "desktop/data/library/library_bulk_actions.h"
#include "desktop/data/repositories/map_book.h"
#include "desktop/services/book/add_chapters/add_chapters_controller.h"
#include "desktop/services/book/add_chapters/chapter_appender.h"
#include "desktop/features/book/book_card_menu.h"
#include "desktop/features/book/book_header.h"
#include "desktop/features/book/book_menu.h"
#include "desktop/features/book_page/book_page.h"
#include "desktop/features/book_page/book_tabs.h"
#include "desktop/features/book/edit_book_dialog.h"
#include "desktop/services/book/manage/chapter_editor.h"
#include "desktop/features/book/manage/manage_copy.h"
#include "desktop/services/add/import_settings/import_pickers.h"
#include "desktop/services/bundle/desktop_bundle_exporter.h"
#include "desktop/services/phone/phone_link_state.h"
#include "desktop/features/transcription/board_state.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "desktop/state/navigation.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/covers/cover_template_catalog.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/text/vn_clamped_text.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/features/library/import_errors/import_exception.h"
#include "shared/features/library_import/folder_grants.h"
#include "shared/core/util/async/async_gate.h"
#include "tests/desktop/features/book/manage/fake_player.h"
#include "tests/desktop/features/library/screen_rig.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"

#include <QImage>
#include <QTemporaryDir>

#include <deque>

namespace vn::bookscreen {
namespace {

using namespace std::chrono_literals;
using desktoplibrary::BulkItem;
using desktoplibrary::BulkOutcome;
using desktoplibrary::BulkSkip;
using repositories::Book;
using repositories::Chapter;
using repositories::PlaybackSnapshot;
using repositories::TranscriptStatus;
using test::waitUntil;

// The starting book for the tests: three hours, three chapters, no position, year, genre or
// transcript. Tests copy it and change single fields. Its three hours do not match the page
// library's three 20-minute parts, so a position past one hour lies beyond the last chapter row
// there.
Book sample() {
  Book b;
  b.id = "b1";
  b.title = "The Long Road";
  b.author = "Jo";
  b.narrator = QString("Ann");
  b.duration = 3h;
  b.chapterCount = 3;
  // This timestamp feeds the expected texts "Mar 2023" and "5 Mar 2023"; noon keeps the local date
  // well away from midnight.
  b.addedAt = QDateTime(QDate(2023, 3, 5), QTime(12, 0));
  b.fileName = QString("road.m4b");
  b.formatLabel = QString("M4B");
  return b;
}

// Builds chapters that follow each other without gaps: chapter i starts at i times the length.
// chaptersOf(3, 20min) starts at 0, 20 and 40 minutes and ends at 60. Indexes count from 0 while
// titles count from 1, so index 1 is "Part 2"; a count of 0 gives an empty list.
std::vector<Chapter> chaptersOf(int count, std::chrono::milliseconds each) {
  std::vector<Chapter> out;
  for (int i = 0; i < count; ++i) out.push_back({i, QString("Part %1").arg(i + 1), each * i, each});
  return out;
}

// The three finite widths each give the width less 240: 380 gives 140, 400 gives 160, 472 gives
// 232. An absent or infinite width must also give 232, so a layout that has no bound yet still
// gets a usable cover size.
TEST(BookLayoutRules, CoverSizeAndClasses) {
  EXPECT_EQ(bookCoverFor(380), 140);
  EXPECT_EQ(bookCoverFor(400), 160);
  EXPECT_EQ(bookCoverFor(472), 232);
  EXPECT_EQ(bookCoverFor(std::nullopt), 232);
  EXPECT_EQ(bookCoverFor(std::numeric_limits<qreal>::infinity()), 232);
  // These two widths bracket the narrow layout: 687 is narrow and 704 is not, so the switch lies
  // somewhere between them.
  EXPECT_FALSE(BookLayout::measure({704, 900}, 1000).narrow);
  EXPECT_TRUE(BookLayout::measure({687, 900}, 1000).narrow);
  EXPECT_EQ(BookLayout::measure({1400, 900}, 1400).gutter, 32);
  // Short starts just under 480: a height of 479 is short, exactly 480 is not.
  EXPECT_TRUE(BookLayout::measure({1000, 479}, 1000).isShort);
  EXPECT_FALSE(BookLayout::measure({1000, 480}, 1000).isShort);
}

// A name of nothing but spaces counts as missing, for author and narrator alike. With both missing
// the answer is nullopt rather than an empty text, so a caller can tell that there is no byline at
// all.
TEST(BookHeaderRules, BylineTexts) {
  EXPECT_EQ(bookBylineText("   ", QString("Ann")), "Read by Ann");
  EXPECT_EQ(bookBylineText("Jo", QString("Ann")), "by Jo, read by Ann");
  EXPECT_EQ(bookBylineText("Jo", std::nullopt), "by Jo");
  EXPECT_EQ(bookBylineText(" ", QString(" ")), std::nullopt);
}

TEST(BookHeaderRules, LongBookNoteFromExactlyTwoHoursUntilSynced) {
  Book b = sample();
  // One minute under the limit shows no note; two hours exactly does, so the comparison includes
  // the limit. A synced transcript hides the note whatever the length.
  b.duration = 1h + 59min;
  EXPECT_FALSE(showsLongBookNote(b, TranscriptStatus::none));
  b.duration = 2h;
  EXPECT_TRUE(showsLongBookNote(b, TranscriptStatus::none));
  EXPECT_FALSE(showsLongBookNote(b, TranscriptStatus::synced));
  repositories::TranscriptionJob job;
  job.status = TranscriptStatus::running;
  // The stored status says synced while the job still runs: the job's status wins. Without a job
  // the stored one is used, as the last check shows.
  b.transcript = TranscriptStatus::synced;
  EXPECT_EQ(effectiveTranscriptStatus(b, job), TranscriptStatus::running);
  EXPECT_EQ(effectiveTranscriptStatus(b, std::nullopt), TranscriptStatus::synced);
}

// The current time is passed in, so the date texts do not change with the day the test runs. A
// date in another year than now reads as month and year, one in the same year as day and month.
TEST(BookHeaderRules, Statistics) {
  const QDateTime now(QDate(2026, 6, 1), QTime(9, 0));
  Book b = sample();
  b.chapterCount = 0;
  auto items = bookStats(b, now);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].key, "length");
  EXPECT_EQ(items[1].value, "1") << "a book without chapters counts one";
  EXPECT_EQ(items[2].key, "added");
  EXPECT_EQ(items[2].value, "Mar 2023");
  b.addedAt = QDateTime(QDate(2026, 3, 5), QTime(12, 0));
  EXPECT_EQ(bookStats(b, now)[2].value, "5 Mar");
  // A release year takes the third place from the added date, so the list still has three items
  // rather than four.
  b.releaseYear = 1999;
  items = bookStats(b, now);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2].key, "year");
  EXPECT_EQ(items[2].value, "1999");
  // The year has to go first: while it is set it would fill the third place, and the missing added
  // date would not show up in the count.
  b.releaseYear.reset();
  b.addedAt = QDateTime::fromMSecsSinceEpoch(0);
  EXPECT_EQ(bookStats(b, now).size(), 2u) << "no Added for the start of 1970";
}

// One book is changed step by step, so each check also covers which line wins over those that
// earlier fields would give: finished replaces listened, and importing replaces finished.
TEST(BookHeaderRules, StatusLines) {
  Book b = sample();
  EXPECT_TRUE(bookMetaLines(b, false).empty());
  // 63 of 180 minutes is 0.35, hence "35% listened".
  b.position = 63min;
  EXPECT_EQ(bookMetaLines(b, false), (std::vector<MetaLine>{{"book-listened-line", "35% listened"}}));
  b.finishedAt = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
  EXPECT_EQ(bookMetaLines(b, false), (std::vector<MetaLine>{{"book-finished-line", "Finished 5 Mar 2024"}}));
  b.importProgress = 0.4;
  EXPECT_EQ(bookMetaLines(b, true), (std::vector<MetaLine>{{"book-sent-from-phone", "Sent from your phone"},
                                                            {"book-importing", "Adding to your library, 40%"}}))
      << "while it is being added only the importing line follows";
  // The progress of 0.4 is still set here; the error alone ends the importing line and brings the
  // finished line back.
  b.importError = QString("copy failed");
  EXPECT_EQ(bookMetaLines(b, false).front().key, "book-finished-line");
  b = sample();
  // A length of zero must not be divided by. The book counts as started because its position is 5
  // seconds, so the line is there, but the share reads 0%.
  b.duration = 0ms;
  b.position = 5s;
  EXPECT_EQ(bookMetaLines(b, false).front().text, "0% listened");
}

// Checks both sides of each step: below 520 the column is left out, from 520 to 719 it is 160
// wide, from 720 it is 220.
TEST(ChapterTableRules, ColumnWidths) {
  EXPECT_EQ(transcriptColumnWidth(519), std::nullopt);
  EXPECT_EQ(transcriptColumnWidth(520), 160);
  EXPECT_EQ(transcriptColumnWidth(719), 160);
  EXPECT_EQ(transcriptColumnWidth(720), 220);
}

// Runs the pure rule that turns a book, its chapters and the player's snapshot into one input per
// row. Each case names the row expected to be current and what that row says and does; the other
// rows must offer to play their own chapter.
TEST(ChapterTableRules, RowInputs) {
  using Action = ChapterRowInput::Action;
  const auto chapters = chaptersOf(3, 1h);
  Book b = sample();
  struct Case {
    const char* name;
    // The position stored with the book. It decides the current row when the player does not hold
    // this book; for a loaded book the snapshot decides instead.
    std::chrono::milliseconds saved;
    std::optional<PlaybackSnapshot> snapshot;
    int current;  // -1: none
    std::optional<QString> sub;
    QString tooltip;
    Action action;
  };
  PlaybackSnapshot pausedAtStart;
  pausedAtStart.book = b;
  pausedAtStart.chapter = chapters[1];
  // Positions count from the start of the book. One hour is where the second chapter begins, so
  // the row reads 0:00 and not 1:00:00.
  pausedAtStart.position = 1h;
  PlaybackSnapshot playing = pausedAtStart;
  playing.playing = true;
  PlaybackSnapshot other;
  other.book = sample();
  // Only the id differs from the book under test, which is enough for the snapshot to be ignored:
  // the row then follows the saved position 0.
  other.book->id = "other";
  other.chapter = chapters[2];
  other.playing = true;
  // Saved at 1:04:05 with chapters of one hour, the book stands 4:05 into the second. Four hours
  // lies past the end at three, so no row is current and that case's sub, tooltip and action are
  // not compared. The loaded cases save 0 yet expect row 1, which shows the snapshot winning. A
  // loaded book at a chapter's start says "Paused at 0:00", while one never started has no sub
  // line.
  const Case cases[] = {
      {"not loaded, never started", 0ms, std::nullopt, 0, std::nullopt, "Play", Action::resume},
      {"not loaded, saved inside part 2", 1h + 4min + 5s, std::nullopt, 1, "Paused at 4:05", "Resume", Action::resume},
      {"saved beyond the last chapter", 4h, std::nullopt, -1, std::nullopt, "", Action::playChapter},
      {"loaded, paused at the start of its chapter", 0ms, pausedAtStart, 1, "Paused at 0:00", "Resume", Action::toggle},
      {"loaded and playing", 0ms, playing, 1, "Playing", "Pause", Action::toggle},
      {"another book playing", 0ms, other, 0, std::nullopt, "Play", Action::resume},
  };
  for (const Case& c : cases) {
    b.position = c.saved;
    // An empty snapshot holds no book and so stands for a player with nothing loaded.
    const auto inputs = chapterRowInputs(b, chapters, c.snapshot.value_or(PlaybackSnapshot{}));
    for (int i = 0; i < 3; ++i) {
      const auto& in = inputs[size_t(i)];
      // A wrong current row ends the test here, since the checks below would otherwise compare the
      // expected texts with the wrong row.
      ASSERT_EQ(in.current, i == c.current) << c.name << " row " << i;
      // A row that is not current plays its own chapter, whether this book, another or none is in
      // the player.
      if (i != c.current) {
        EXPECT_EQ(in.tooltip("Part"), "Play from Part") << c.name;
        EXPECT_EQ(in.action, Action::playChapter) << c.name;
        continue;
      }
      EXPECT_EQ(in.subLine(), c.sub) << c.name;
      EXPECT_EQ(in.tooltip("Part"), c.tooltip) << c.name;
      EXPECT_EQ(in.action, c.action) << c.name;
    }
  }
}

// Spaces around the year are ignored. Four digits are required, but 0999 shows that this is not
// enough. The upper limit is one year after today: in 2026, 2027 passes and 2028 does not.
TEST(EditBookRules, ReleaseYears) {
  const QDate today(2026, 6, 1);
  EXPECT_EQ(parseReleaseYear(" 1999 ", today), 1999);
  EXPECT_EQ(parseReleaseYear("0999", today), std::nullopt);
  EXPECT_EQ(parseReleaseYear("19999", today), std::nullopt);
  EXPECT_EQ(parseReleaseYear("2027", today), 2027);
  EXPECT_EQ(parseReleaseYear("2028", today), std::nullopt);
  EXPECT_EQ(parseReleaseYear("19a9", today), std::nullopt);
  EXPECT_EQ(parseReleaseYear("", today), std::nullopt);
}

// Checks the wording as pure functions, without a page: the toast after marking a book, the body
// of the delete dialog, and which phone app versions can fetch books.
TEST(BookMenuRules, FinishedToasts) {
  using Toast = bookmanage::ManageCopy::FinishedToast;
  // Sets the three fields the toast depends on and leaves the rest of the item at its defaults.
  const auto item = [](BulkOutcome o, std::optional<BulkSkip> s = std::nullopt, bool rewound = false) {
    BulkItem i;
    i.outcome = o;
    i.skip = s;
    i.rewound = rewound;
    return i;
  };
  // The direction asked and the outcome choose the title. For a book marked unfinished the body
  // depends on more: "picks up where you stopped" needs an earlier position that was not rewound,
  // and either a rewind or no position gives "from the beginning". A skip without a reason reads
  // like success. The last value of a toast is true for the two "Couldn't" titles.
  struct Case {
    BulkItem item;
    bool finishing;
    bool hadPosition;
    Toast toast;
  } cases[] = {
      {item(BulkOutcome::failed), false, true, {"Couldn't mark Emma unfinished", QString("Try again."), true}},
      {item(BulkOutcome::done), true, false, {"Marked finished", QString("Emma shows under Finished in your Library."), false}},
      {item(BulkOutcome::done, std::nullopt, true), false, true,
       {"Marked unfinished", QString("It will start again from the beginning."), false}},
      {item(BulkOutcome::done), false, true, {"Marked unfinished", QString("It picks up where you stopped."), false}},
      {item(BulkOutcome::done), false, false, {"Marked unfinished", QString("It will start again from the beginning."), false}},
      {item(BulkOutcome::skipped, BulkSkip::alreadyFinished), true, false, {"Emma is already finished", std::nullopt, false}},
      {item(BulkOutcome::skipped, BulkSkip::notFinished), false, false, {"Emma is not marked finished", std::nullopt, false}},
      {item(BulkOutcome::skipped, BulkSkip::notReady), true, false,
       {"Emma is still being added", QString("Try again when it is ready."), false}},
      {item(BulkOutcome::skipped, BulkSkip::notFound), true, false, {"Couldn't change Emma", QString("It may have been removed."), true}},
      {item(BulkOutcome::skipped), true, false, {"Marked finished", QString("Emma shows under Finished in your Library."), false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bookmanage::ManageCopy::finishedToast("Emma", c.hadPosition, c.item, c.finishing), c.toast) << c.toast.title.toStdString();
  }
  // The flag says whether the audio stays in its folder. If it does, the text promises to leave
  // the files alone; if not, it names the device, which is "this PC" on Windows.
  EXPECT_EQ(deleteBody("Emma", true, platform::VnPlatform::windows),
            "This removes Emma from Varnolet. Its audio files stay in their folder.");
  EXPECT_EQ(deleteBody("Emma", false, platform::VnPlatform::windows),
            "This removes the audio file and transcript from this PC. Your listening history stays in Insights.");
  // The limit sits between 1.3.4 and 1.3.5. 1.4.0 passes although its last part is smaller than 5,
  // so the parts have to be compared in order from the left.
  EXPECT_FALSE(phonescreen::phoneVersionCanPull("1.3.4"));
  EXPECT_TRUE(phonescreen::phoneVersionCanPull("1.3.5"));
  EXPECT_TRUE(phonescreen::phoneVersionCanPull("1.4.0"));
  // Only a whole major.minor.patch compares.
  EXPECT_FALSE(phonescreen::phoneVersionCanPull("2"));
  EXPECT_FALSE(phonescreen::phoneVersionCanPull("1.3"));
  EXPECT_FALSE(phonescreen::phoneVersionCanPull("1.x"));
}

// A library whose book stream, chapters, updates and deletes the test controls.
class PageLibrary : public repositories::LibraryRepository {
 public:
  // One stream per book id, kept for the life of the library. The page and the test therefore meet
  // on the same stream whichever of them asks first, and a page that subscribes again gets that
  // stream back.
  std::map<QString, std::shared_ptr<services::ValueStream<Book>>> streams;
  std::vector<Chapter> chapterList = chaptersOf(3, 20min);
  bool chaptersFail = false;
  // Runs inside updateBook before the update is recorded. A hook that throws plays a failed save
  // and leaves lastUpdate as it was.
  std::function<void(const repositories::BookUpdate&)> onUpdate;
  std::optional<repositories::BookUpdate> lastUpdate;
  // While set, deleteBook throws before it records the id, so the deleted list holds successful
  // deletes only.
  bool deleteFails = false;
  QStringList deleted;

  // A feed that gets no value: the book page tests do not use the home screen.
  std::shared_ptr<services::ValueStream<repositories::HomeFeed>> watchHomeFeed() override {
    return std::make_shared<services::ValueStream<repositories::HomeFeed>>();
  }
  std::shared_ptr<services::ValueStream<Book>> watchBook(const QString& id) override {
    // A reference into the map, so the stream made below is stored there. With a copy each caller
    // would get a stream of its own and delivered books would not reach the page.
    auto& s = streams[id];
    if (!s) s = std::make_shared<services::ValueStream<Book>>();
    return s;
  }
  QCoro::Task<std::vector<Chapter>> chapters(QString) override {
    // The body is a coroutine, so the exception travels in the task and comes out where the task
    // is awaited, not at the call.
    if (chaptersFail) throw std::runtime_error("no chapters");
    // A copy: the task's result is moved out of what co_return names.
    std::vector<Chapter> copy = chapterList;
    co_return copy;
  }
  // Records what the page asked to save and answers a blank book. Nothing is put on the book's
  // stream, so the page keeps showing the last book delivered.
  QCoro::Task<Book> updateBook(QString, repositories::BookUpdate update) override {
    if (onUpdate) onUpdate(update);
    lastUpdate = update;
    co_return Book{};
  }
  QCoro::Task<void> deleteBook(QString id) override {
    // The deletion test relies on both parts of this exception: its type has to appear in the log,
    // its text must not.
    if (deleteFails) throw std::out_of_range("gone");
    deleted << id;
    co_return;
  }
};


// An editor over a list in memory: the edit list loads from it.
class MemoryChapterEditor final : public bookmanage::ChapterEditor {
 public:
  std::vector<bookmanage::ManagedChapter> list;
  QCoro::Task<std::vector<bookmanage::ManagedChapter>> load(QString) override {
    std::vector<bookmanage::ManagedChapter> copy = list;
    co_return copy;
  }
  // The edit operations answer an empty result and leave the list alone; the tests use this editor
  // for showing the edit list.
  QCoro::Task<bookmanage::ChapterEditResult> reorder(QString, QStringList, std::optional<bookmanage::ChapterAnchor>) override {
    co_return bookmanage::ChapterEditResult{};
  }
  QCoro::Task<void> rename(QString, QString, QString) override { co_return; }
  QCoro::Task<bookmanage::ChapterEditResult> remove(QString, QString, std::optional<bookmanage::ChapterAnchor>) override {
    co_return bookmanage::ChapterEditResult{};
  }
};

// Marks books finished or not as told; each call is recorded.
class MarkingBulk final : public desktoplibrary::LibraryBulkActions {
 public:
  // Makes both mark methods throw before they record anything, so a failed try adds no id to the
  // lists below.
  bool fails = false;
  // The ids passed to the two mark methods, one list per direction, so a test can see that the
  // menu asked for the right one.
  QStringList finished, unfinished;
  // What a delete preview counts as kept in place; it fails while `previewFails` is set.
  int keptInPlace = 0;
  bool previewFails = false;
  // The ids asked for in previews. Requests that then fail are in it too, because the id is noted
  // before the throw.
  QStringList previewed;
  QCoro::Task<desktoplibrary::DeletePreview> previewDelete(QStringList ids) override {
    previewed << ids;
    if (previewFails) throw std::runtime_error("the library cannot be read");
    desktoplibrary::DeletePreview preview;
    // The book count follows from the ids asked for, while the number kept in place is whatever
    // the test has set.
    preview.books = int(ids.size());
    preview.keptInPlace = keptInPlace;
    co_return preview;
  }
  // These actions do nothing and answer an empty result.
  QCoro::Task<desktoplibrary::BulkResult> deleteBooks(QStringList, bool) override { co_return desktoplibrary::BulkResult{}; }
  QCoro::Task<desktoplibrary::BulkResult> transcribe(QStringList) override { co_return desktoplibrary::BulkResult{}; }
  QCoro::Task<desktoplibrary::BulkResult> retranscribe(QStringList) override { co_return desktoplibrary::BulkResult{}; }
  QCoro::Task<desktoplibrary::BulkResult> markFinished(QStringList ids) override {
    if (fails) throw std::runtime_error("locked");
    finished << ids;
    co_return done(ids);
  }
  QCoro::Task<desktoplibrary::BulkResult> markUnfinished(QStringList ids) override {
    if (fails) throw std::runtime_error("locked");
    unfinished << ids;
    co_return done(ids);
  }

 private:
  // Answers one item per id with just the id filled in; outcome, skip reason and rewind keep their
  // defaults.
  static desktoplibrary::BulkResult done(const QStringList& ids) {
    desktoplibrary::BulkResult result;
    for (const QString& id : ids) result.items.push_back({id});
    return result;
  }
};

// A transcription service that is there or not, and records the cancels it is asked for.
class CountingService final : public repositories::TranscriptionService {
 public:
  // What available() answers. Tests set it before the page opens, to see which menu items need the
  // service.
  bool up = true;
  QStringList cancels;
  bool available() const override { return up; }
  // There is no reason to show even while the service is down.
  std::optional<QString> unavailableReason() const override { return std::nullopt; }
  std::shared_ptr<services::ValueStream<std::optional<repositories::TranscriptionJob>>> watchActive() override {
    return stream();
  }
  std::shared_ptr<services::ValueStream<std::optional<repositories::TranscriptionJob>>> watch(const QString&) override {
    return stream();
  }
  QCoro::Task<void> cancel(QString bookId) override {
    cancels << bookId;
    co_return;
  }

 private:
  // Makes a new stream for each caller and adds "no job" to it before handing it out, so a watcher
  // has a value instead of waiting for the first one.
  static std::shared_ptr<services::ValueStream<std::optional<repositories::TranscriptionJob>>> stream() {
    auto s = std::make_shared<services::ValueStream<std::optional<repositories::TranscriptionJob>>>();
    s->add(std::nullopt);
    return s;
  }
};

// Folder access that holds every grant until the test lets it go.
class HeldAccess final : public libraryimport::FolderAccess {
 public:
  // Shared between the test, which opens it, and the calls to remember that wait on it.
  std::shared_ptr<async::AsyncGate> gate = std::make_shared<async::AsyncGate>();
  QCoro::Task<QString> remember(QString path) override {
    // The coroutine keeps its own reference, so the gate stays alive while the call is suspended
    // on it.
    auto held = gate;
    // The state is checked first because the wait is for a signal: one sent before the wait began
    // would not wake it, and the call would hang.
    if (!held->isOpen()) co_await qCoro(held.get(), &async::AsyncGate::done);
    co_return path;
  }
};

// Adds nothing and says so; the files are never looked at.
class NoAppender final : public addchapters::ChapterAppender {
 public:
  // The base gets empty parts. That is enough here because append is overridden and does not touch
  // them.
  NoAppender() : ChapterAppender(addchapters::ChapterAppenderParts{}) {}
  QCoro::Task<addchapters::AddChaptersResult> append(QString, QStringList, std::shared_ptr<importscanner::ScanCancelToken>,
                                                     OnProgress) override {
    co_return addchapters::AddChaptersResult{};
  }
};

// The frame of the page tests. open() puts the fake library and player into the registry and shows
// the page, deliver() sends it a book, and the finders below read the widgets or press them. A
// test usually waits after delivering, since chapters and dialogs arrive on later turns of the
// event loop.
struct BookPageTest : ::testing::Test, test::ScreenRig {
  // Held here as well as in the registry, so a test can change what the library answers and read
  // what it recorded. Both fakes outlive a registry that is reset, so a test that opens the page
  // again keeps the same ones.
  std::shared_ptr<PageLibrary> library = std::make_shared<PageLibrary>();
  std::shared_ptr<bookmanage::test::FakePlayer> player = std::make_shared<bookmanage::test::FakePlayer>();
  BookPage* page = nullptr;

  // Builds a registry with the test's overrides plus the library and player, then shows the page
  // for one book. No book has arrived yet at the end, so the page is in its loading state until
  // deliver() or a stream error.
  void open(const QString& id = "b1", state::BookTab tab = state::BookTab::chapters, QSize size = {1280, 900},
            std::vector<services::Override> extra = {}) {
    extra.push_back(repositories::libraryRepositoryProvider.overrideWithValue(library));
    extra.push_back(repositories::nowPlayingControllerProvider.overrideWithValue(player));
    build(extra, size);
    // The page is put on the navigation stack as well as on screen. Code that closes the page pops
    // this entry, and the deletion test checks that it is gone.
    registry->notifier(state::navigationProvider)->push(state::BookRoute{id, tab});
    page = show(new BookPage(*registry, id, tab));
  }
  // Uses watchBook to reach the stream the page listens to. It must therefore carry the id the
  // page was opened with; a book with another id goes to a stream this page does not watch. Events
  // are run once so that the page can take the book in.
  void deliver(const Book& book) {
    library->watchBook(book.id)->add(book);
    QApplication::processEvents();
  }
  // Reads a plain label or a clamped text. A missing widget or one of another kind gives an empty
  // text, so the comparison fails with a readable message instead of a crash.
  QString text(const QString& key) const {
    QWidget* w = find(key);
    if (auto* label = dynamic_cast<QLabel*>(w)) return label->text();
    if (auto* clamped = dynamic_cast<kit::VnClampedText*>(w)) return clamped->text();
    return {};
  }
  // Searches all widgets of the application, because menus and dialogs may live outside the page.
  // Hidden widgets are passed over; none is the answer when no visible one matches, which tests
  // use to check that an item is absent.
  kit::VnPressable* pressable(const QString& key) const {
    for (QWidget* w : QApplication::allWidgets()) {
      if (w->objectName() == key && w->isVisible()) {
        if (auto* p = dynamic_cast<kit::VnPressable*>(w)) return p;
      }
    }
    return nullptr;
  }
  // Opens the menu and presses one item; its action runs once the menu has gone.
  // Opens the More menu and answers its item `key`, none when it never shows.
  kit::VnPressable* menuItem(const QString& key) {
    // Wait for the More button before calling this: its pointer is used straight away.
    pressable("book-more")->activate();
    // ADD_FAILURE is used because the ASSERT macros return without a value, which does not compile
    // in a function that returns a pointer. The caller gets none and has to check it.
    if (!waitUntil([&] { return pressable(key) != nullptr; })) ADD_FAILURE() << "no menu item " << key.toStdString();
    return pressable(key);
  }
  // A failed assertion here leaves this helper only, and the test goes on. The events run at the
  // end give the chosen action its chance to start after the menu closes.
  void choose(const QString& key) {
    kit::VnPressable* item = menuItem(key);
    ASSERT_NE(item, nullptr);
    item->activate();
    QApplication::processEvents();
  }
  // Edit info from the More menu of the delivered book; none when the
  // dialog never opens.
  EditBookDialog* openEditInfo() {
    // Answers none instead of asserting, so the calling test checks the pointer and stops by
    // itself.
    if (!waitUntil([&] { return pressable("book-more") != nullptr; })) return nullptr;
    choose("book-edit-info");
    if (!waitUntil([&] { return find<QLineEdit>("edit-title") != nullptr; })) return nullptr;
    return dynamic_cast<EditBookDialog*>(find("edit-book-dialog"));
  }
  // Waits for a visible label whose whole text equals the title, anywhere in the application. The
  // body of the toast is not compared; the toast rules above cover it.
  bool toastSays(const QString& title) {
    return waitUntil([&] {
      for (QWidget* w : QApplication::allWidgets()) {
        if (auto* l = dynamic_cast<QLabel*>(w); l && l->isVisible() && l->text() == title) return true;
      }
      return false;
    });
  }
};

TEST_F(BookPageTest, LoadsThenShowsTheHeaderAndTheChapterRows) {
  open();
  EXPECT_EQ(page->objectName(), "book-b1-chapters");
  // No book has been delivered, so the placeholder has to stand in for the header.
  EXPECT_TRUE(shown("book-skeleton"));
  Book b = sample();
  b.genre = QString("Travel");
  // 63 of 180 minutes, the "35% listened" expected below.
  b.position = 1h + 3min;
  deliver(b);
  ASSERT_TRUE(waitUntil([&] { return shown("book-title") != nullptr; }));
  EXPECT_FALSE(shown("book-skeleton"));
  EXPECT_EQ(text("book-title"), "The Long Road");
  EXPECT_EQ(text("book-byline"), "by Jo, read by Ann");
  EXPECT_EQ(text("book-listened-line"), "35% listened");
  EXPECT_TRUE(shown("book-genre"));
  EXPECT_TRUE(shown("long-chip")) << "three hours, not transcribed";
  EXPECT_TRUE(shown("stat-added"));
  EXPECT_TRUE(shown("book-back"));
  EXPECT_TRUE(shown("book-more"));
  EXPECT_TRUE(shown("book-play"));
  // The chapters come from a request of their own, so the header being there does not mean that
  // the rows are.
  ASSERT_TRUE(waitUntil([&] { return shown("chapter-2") != nullptr; }));
  EXPECT_EQ(text("chapter-number-0"), "1");
  EXPECT_FALSE(shown("chapters-edit-toggle")) << "no chapter editor here";
  // Saved at 1 h 3 min, beyond the three 20-minute parts: no row is current.
  EXPECT_EQ(shown("chapter-0")->toolTip(), "Play from Part 1");
  // A row that is not current loads the book together with its chapter; compare the current row in
  // the next test but one, which loads without a chapter.
  static_cast<kit::VnPressable*>(shown("chapter-1"))->activate();
  ASSERT_EQ(player->loads.size(), 1u);
  EXPECT_TRUE(player->loads[0].withChapter);
}

// A book of 2,000 chapters (a phone may send one) builds about as many
// widgets as a book of 20: rows are made for the part of the table in view,
// and scrolling, the keyboard and the player reach every other row.
TEST_F(BookPageTest, ALongChapterTableBuildsOnlyTheRowsInView) {
  Book b = sample();
  // Rows let go are deleted on the next turn of the loop: count after it.
  const auto widgets = [&] {
    // Posted deletions are run by hand, because a deleteLater may still be waiting and its widget
    // would be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window->findChildren<QWidget*>().size();
  };
  // Opens the page afresh with the given number of one-minute chapters and answers its widget
  // count. The list is set before open() so that the page's first request already sees it, and
  // count and length are kept in step with it.
  const auto openWith = [&](int chapters) {
    library->chapterList = chaptersOf(chapters, 1min);
    b.chapterCount = chapters;
    b.duration = 1min * chapters;
    open();
    deliver(b);
    EXPECT_TRUE(waitUntil([&] { return shown("chapter-0") != nullptr; }));
    return widgets();
  };
  const auto few = openWith(20);
  const auto many = openWith(2000);
  // Allows half as many widgets again: if the short book needs 200, the long one must stay below
  // 300, while building all 2,000 rows would go far beyond that.
  EXPECT_LT(many, few + few / 2) << "widgets for 20 chapters: " << few;

  auto* scroll = find<QScrollArea>("book-scroll");
  ASSERT_NE(scroll, nullptr);
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  // Indexes count from 0, so 1999 is the last of the 2,000 rows.
  ASSERT_TRUE(waitUntil([&] { return shown("chapter-1999") != nullptr; }));
  EXPECT_FALSE(shown("chapter-0")) << "rows far out of view are let go";
  EXPECT_EQ(text("chapter-length-1999"), "1:00");
  // Counted again at the far end: rows that scrolled out have to be deleted, not piled up beside
  // the new ones.
  EXPECT_LT(widgets(), few + few / 2);
  static_cast<kit::VnPressable*>(shown("chapter-1998"))->activate();
  ASSERT_EQ(player->loads.size(), 1u);
  EXPECT_TRUE(player->loads[0].withChapter);

  // The player moving to a chapter out of view changes nothing in view, and
  // that row shows it once scrolled to.
  PlaybackSnapshot s;
  s.book = b;
  // Chapter 5 starts at five minutes, so a position of 5:10 is 0:10 into it.
  s.chapter = library->chapterList[5];
  s.position = 5min + 10s;
  // The fake player sends no signal of its own, so the test sends the change. The player's stored
  // snapshot is not altered by this.
  emit player->changes(s);
  QApplication::processEvents();
  scroll->verticalScrollBar()->setValue(0);
  // The row may not be built yet, so its existence is checked before its tooltip is read.
  ASSERT_TRUE(waitUntil([&] { return shown("chapter-5") && shown("chapter-5")->toolTip() == "Resume"; }));
  EXPECT_EQ(shown("chapter-5")->accessibleName(), "Chapter 6, Part 6, current chapter, Paused at 0:10");

  // Tab from the last row built reaches the row after it.
  int last = -1;
  // Called for its side effect: rows waiting for deletion must be gone, or the search below could
  // take one of them for the last row.
  widgets();
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // Anchored at both ends, so it matches the row itself, such as chapter-12, and not a cell in
    // it such as chapter-status-12.
    static const QRegularExpression key(QStringLiteral("^chapter-(\\d+)$"));
    if (const auto m = key.match(w->objectName()); m.hasMatch()) last = std::max(last, m.captured(1).toInt());
  }
  // There must be rows both before and after the last one built; otherwise Tab would have no
  // unbuilt row to reach and the check would prove nothing.
  ASSERT_GT(last, 0);
  ASSERT_LT(last, 1999);
  QWidget* row = find(QStringLiteral("chapter-%1").arg(last));
  // A widget reports keyboard focus only while its window is active, so the window is activated
  // and waited for first.
  window->activateWindow();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  row->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return row->hasFocus(); }));
  // A row can hold more than one focus stop, so up to four Tabs are allowed to leave it. The
  // prefix merely ends the loop; the exact name is checked afterwards.
  for (int i = 0; i < 4 && QApplication::focusWidget() &&
                  !QApplication::focusWidget()->objectName().startsWith(QStringLiteral("chapter-%1").arg(last + 1));
       ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("chapter-%1").arg(last + 1));

  // Shift+Tab from the first row built in the middle of the table reaches
  // the row above it, which is made when the focus arrives.
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
  // Larger than any row index here, so the first row found replaces it in the search for the
  // smallest.
  int first = 1 << 30;
  widgets();
  for (QWidget* w : window->findChildren<QWidget*>()) {
    static const QRegularExpression key(QStringLiteral("^chapter-(\\d+)$"));
    if (const auto m = key.match(w->objectName()); m.hasMatch()) first = std::min(first, m.captured(1).toInt());
  }
  ASSERT_GT(first, 0);
  find(QStringLiteral("chapter-%1").arg(first))->setFocus(Qt::TabFocusReason);
  const QString above = QStringLiteral("chapter-%1").arg(first - 1);
  // Going backwards, the focus may enter a row at its status cell instead of the row itself, so
  // either counts as having reached the row above.
  const QString aboveCell = QStringLiteral("chapter-status-%1").arg(first - 1);
  for (int i = 0; i < 4 && QApplication::focusWidget() && QApplication::focusWidget()->objectName() != above &&
                  QApplication::focusWidget()->objectName() != aboveCell;
       ++i) {
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, not as Key_Tab with a modifier.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  }
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_TRUE(QApplication::focusWidget()->objectName() == above || QApplication::focusWidget()->objectName() == aboveCell)
      << QApplication::focusWidget()->objectName().toStdString();
}

TEST_F(BookPageTest, TheCurrentRowFollowsThePlayer) {
  open();
  Book b = sample();
  // Parts are 20 minutes long, so 25 minutes is 5:00 into the second, and row 1 is current though
  // nothing is loaded.
  b.position = 25min;
  deliver(b);
  ASSERT_TRUE(waitUntil([&] { return shown("chapter-1") != nullptr; }));
  EXPECT_TRUE(shown("chapter-sub-1"));
  EXPECT_EQ(shown("chapter-1")->accessibleName(), "Chapter 2, Part 2, current chapter, Paused at 5:00");
  EXPECT_TRUE(shown("chapter-current-glyph"));
  EXPECT_EQ(shown("chapter-1")->toolTip(), "Resume");
  static_cast<kit::VnPressable*>(shown("chapter-1"))->activate();
  ASSERT_EQ(player->loads.size(), 1u);
  EXPECT_FALSE(player->loads[0].withChapter) << "the current row opens the book at its saved place";
  // Tells the page that this book is loaded and playing, which turns the row's action from opening
  // the book into toggling the player.
  PlaybackSnapshot s;
  s.book = b;
  s.chapter = library->chapterList[1];
  s.position = 25min;
  s.playing = true;
  emit player->changes(s);
  ASSERT_TRUE(waitUntil([&] { return shown("chapter-1") && shown("chapter-1")->toolTip() == "Pause"; }));
  static_cast<kit::VnPressable*>(shown("chapter-1"))->activate();
  // The toggle acts on the snapshot that load() left in the fake player, not on the one sent
  // above. It ends up not playing because the earlier load had started it with autoplay.
  EXPECT_FALSE(player->snapshot.playing) << "the current row of the loaded book toggles";
}

TEST_F(BookPageTest, AMissingBookShowsTheErrorStateAndTryAgainSubscribesAgain) {
  open("gone");
  // The library hands out one stream per id, so this error lands on the stream the open page is
  // watching.
  library->watchBook("gone")->addError(std::make_exception_ptr(std::logic_error("No book with id gone")));
  ASSERT_TRUE(waitUntil([&] { return shown("book-error") != nullptr; }));
  EXPECT_TRUE(shown("book-back"));
  pressable("book-retry")->activate();
  // Lets the page subscribe again before the book is added.
  QApplication::processEvents();
  library->watchBook("gone")->add([] {
    Book b = sample();
    b.id = "gone";
    return b;
  }());
  ASSERT_TRUE(waitUntil([&] { return shown("book-title") != nullptr; }));
  // A row deleted while the page is open turns the page into the error state.
  library->watchBook("gone")->addError(std::make_exception_ptr(std::logic_error("No book with id gone")));
  ASSERT_TRUE(waitUntil([&] { return shown("book-error") != nullptr; }));
}

TEST_F(BookPageTest, TabsSwitchAndTheDetailsListTheFileFacts) {
  open("b1", state::BookTab::details);
  deliver(sample());
  ASSERT_TRUE(waitUntil([&] { return shown("details-tab") != nullptr; }));
  EXPECT_EQ(text("details-source"), "Added from this PC");
  EXPECT_EQ(text("details-added"), "5 Mar 2023");
  // sample() sets neither a size nor a fingerprint; a fact that is not known has no row rather
  // than an empty one.
  EXPECT_FALSE(shown("details-size"));
  EXPECT_FALSE(shown("details-fingerprint"));
  pressable("tab-characters")->activate();
  ASSERT_TRUE(waitUntil([&] { return shown("characters-coming-soon") != nullptr; }));
  pressable("tab-insights")->activate();
  ASSERT_TRUE(waitUntil([&] { return shown("book-insights-panel") != nullptr; }));
  pressable("tab-chapters")->activate();
  ASSERT_TRUE(waitUntil([&] { return shown("chapter-0") != nullptr; }));
}

// Lists the given chapter files; edits are not asked for here.
struct FilesEditor final : bookmanage::ChapterEditor {
  QStringList files;
  QCoro::Task<std::vector<bookmanage::ManagedChapter>> load(QString) override {
    std::vector<bookmanage::ManagedChapter> chapters;
    // The current size of the list serves as the next index, counting from 0. The file name is
    // both the title and the file of the chapter.
    for (const QString& f : files) chapters.push_back({"c" + f, int(chapters.size()), f, 1min, f});
    co_return chapters;
  }
  QCoro::Task<bookmanage::ChapterEditResult> reorder(QString, QStringList, std::optional<bookmanage::ChapterAnchor>) override {
    co_return {};
  }
  QCoro::Task<void> rename(QString, QString, QString) override { co_return; }
  QCoro::Task<bookmanage::ChapterEditResult> remove(QString, QString, std::optional<bookmanage::ChapterAnchor>) override {
    co_return {};
  }
};

// What counts is the number of different files, not of chapters. Three names give "Files" with one
// name per line. Two chapters that share book.m4b give "File" with the book's own file name,
// first.mp3, which differs from the editor's name to show which source was used.
TEST_F(BookPageTest, TheDetailsOfABookOfSeveralFilesListEveryFile) {
  struct Case {
    const char* what;
    QStringList files;
    const char* label;
    const char* value;
  } cases[] = {
      {"three files", {"01 Opening.mp3", "02 Middle.mp3", "03 End.mp3"}, "Files",
       "01 Opening.mp3\n02 Middle.mp3\n03 End.mp3"},
      {"chapters of one file", {"book.m4b", "book.m4b"}, "File", "first.mp3"},
  };
  for (const Case& c : cases) {
    auto editor = std::make_shared<FilesEditor>();
    editor->files = c.files;
    open("b1", state::BookTab::details, {1280, 900},
         {bookmanage::chapterEditorProvider.overrideWithValue(std::static_pointer_cast<bookmanage::ChapterEditor>(editor))});
    Book b = sample();
    b.fileName = "first.mp3";
    deliver(b);
    ASSERT_TRUE(waitUntil([&] { return shown("details-tab") != nullptr; })) << c.what;
    // The tab can show before the editor has answered, so label and value are waited for together.
    EXPECT_TRUE(waitUntil([&] { return text("details-file-label") == c.label && text("details-file") == c.value; }))
        << c.what << ": " << text("details-file-label").toStdString() << " / " << text("details-file").toStdString();
    // The window goes before the registry, because the page in it was built with a reference to
    // that registry. The next case then starts with a new pair.
    window.reset();
    registry.reset();
  }
}

// Walks one open page through three answers of the library: an empty list, a failure, and a list
// again after a retry. Empty and failed have to look different, since only the failure offers a
// retry.
TEST_F(BookPageTest, ChapterListsEmptyAndFailed) {
  library->chapterList.clear();
  open();
  deliver(sample());
  ASSERT_TRUE(waitUntil([&] { return shown("chapter-empty") != nullptr; }));
  library->chaptersFail = true;
  // The first answer is kept by the provider; without this it would not ask the library again and
  // the failure would go unseen.
  registry->invalidate(repositories::chaptersProvider("b1"));
  ASSERT_TRUE(waitUntil([&] { return shown("chapter-error") != nullptr; }));
  // The library is mended before the press, because the retry asks it at once.
  library->chaptersFail = false;
  library->chapterList = chaptersOf(1, 5min);
  pressable("chapter-retry")->activate();
  ASSERT_TRUE(waitUntil([&] { return shown("chapter-0") != nullptr; }));
}

TEST_F(BookPageTest, TheMenuOffersWhatFitsTheBook) {
  // Without an exporter (as with the demo library) the export entry says where export works.
  open("b1", state::BookTab::chapters, {1280, 900}, {bundle::desktopBundleExporterProvider.overrideWithValue(nullptr)});
  deliver(sample());
  ASSERT_TRUE(waitUntil([&] { return pressable("book-more") != nullptr; }));
  // Opened directly and not through choose(), so that several items can be looked at while the
  // menu stays open.
  pressable("book-more")->activate();
  ASSERT_TRUE(waitUntil([&] { return shown("book-menu") || pressable("book-toggle-finished"); }));
  auto* read = pressable("book-open-read-along");
  ASSERT_NE(read, nullptr);
  // An item that does not fit the book can be there but disabled, as here, or missing altogether,
  // as the two transcription items below. The checks keep these apart: isActionable for the first,
  // a null pointer for the second.
  EXPECT_FALSE(read->isActionable()) << "no transcript yet";
  EXPECT_EQ(pressable("book-cancel-transcription"), nullptr);
  EXPECT_EQ(pressable("book-retranscribe"), nullptr);
  EXPECT_FALSE(pressable("book-send-to-phone")->isActionable()) << "the phone is not offered the book";
  // Export stays enabled without an exporter, so that pressing it can explain where it works; the
  // toast at the end checks that.
  EXPECT_TRUE(pressable("book-export-bundle")->isActionable());
  pressable("book-sync-ebook")->activate();
  EXPECT_TRUE(toastSays("Ebook sync is coming soon."));
  choose("book-add-chapters");
  EXPECT_TRUE(toastSays("Add more chapters isn't available here"));
  choose("book-export-bundle");
  EXPECT_TRUE(toastSays("Export works on your own library."));
}

TEST_F(BookPageTest, EditChaptersShowsOnChaptersOnlyFlipsToTheEditListAndOutlivesATabSwitch) {
  auto editor = std::make_shared<MemoryChapterEditor>();
  // The ids name the edit rows: "a" becomes chapter-edit-a. The table's rows are named by index
  // instead, so the two lists cannot be mistaken for each other below.
  editor->list = {{"a", 0, "Part 1", 20min, "a.mp3"}, {"b", 1, "Part 2", 20min, "b.mp3"}};
  open("b1", state::BookTab::chapters, {1280, 900},
       {bookmanage::chapterEditorProvider.overrideWithValue(std::static_pointer_cast<bookmanage::ChapterEditor>(editor))});
  deliver(sample());
  // The toggle depends on a chapter editor being there; the first page test has none and expects
  // no toggle.
  ASSERT_TRUE(waitUntil([&] { return shown("chapter-0") && pressable("chapters-edit-toggle"); }));
  EXPECT_EQ(pressable("chapters-edit-toggle")->accessibleName(), "Edit chapters");
  pressable("chapters-edit-toggle")->activate();
  ASSERT_TRUE(waitUntil([&] { return shown("chapter-edit-a") != nullptr; }));
  EXPECT_FALSE(shown("chapter-0")) << "the edit list takes the table's place";
  EXPECT_EQ(pressable("chapters-edit-toggle")->accessibleName(), "Done");
  // Off the Chapters tab there is no toggle; coming back finds the edit list again.
  pressable("tab-details")->activate();
  ASSERT_TRUE(waitUntil([&] { return shown("details-tab") != nullptr; }));
  EXPECT_EQ(pressable("chapters-edit-toggle"), nullptr);
  pressable("tab-insights")->activate();
  ASSERT_TRUE(waitUntil([&] { return shown("book-insights-panel") != nullptr; }));
  EXPECT_EQ(pressable("chapters-edit-toggle"), nullptr);
  pressable("tab-chapters")->activate();
  ASSERT_TRUE(waitUntil([&] { return shown("chapter-edit-b") != nullptr; }));
  ASSERT_NE(pressable("chapters-edit-toggle"), nullptr);
  EXPECT_EQ(pressable("chapters-edit-toggle")->accessibleName(), "Done");
  pressable("chapters-edit-toggle")->activate();
  ASSERT_TRUE(waitUntil([&] { return shown("chapter-1") != nullptr; }));
  EXPECT_FALSE(shown("chapter-edit-a"));
  EXPECT_EQ(pressable("chapters-edit-toggle")->accessibleName(), "Edit chapters");
}

// Covers both directions with one helper: a success, then a failure, first for an unfinished book
// and then for the same book delivered again as finished.
TEST_F(BookPageTest, MarkFinishedAndUnfinishedThroughTheMenu) {
  auto bulk = std::make_shared<MarkingBulk>();
  open("b1", state::BookTab::chapters, {1280, 900},
       {desktoplibrary::libraryBulkActionsProvider.overrideWithValue(
           std::static_pointer_cast<desktoplibrary::LibraryBulkActions>(bulk))});
  Book b = sample();
  deliver(b);
  ASSERT_TRUE(waitUntil([&] { return pressable("book-more") != nullptr; }));
  // The menu names the direction, the action is done, and a failure that
  // throws says so for the direction asked.
  const auto markThroughTheMenu = [&](const QString& direction, const QStringList& recorded) {
    // The item is fetched without choose(), because its name has to be read before the press
    // closes the menu.
    kit::VnPressable* toggle = menuItem("book-toggle-finished");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->accessibleName(), "Mark " + direction);
    toggle->activate();
    EXPECT_TRUE(toastSays("Marked " + direction));
    // Exactly one entry: the list is compared before the failing try, and that try records nothing
    // anyway.
    EXPECT_EQ(recorded, QStringList{"b1"});
    bulk->fails = true;
    choose("book-toggle-finished");
    EXPECT_TRUE(toastSays("Couldn't mark it " + direction));
    // Reset so that the second direction starts with an action that works.
    bulk->fails = false;
  };
  markThroughTheMenu("finished", bulk->finished);
  // A finished book offers the way back.
  b.finishedAt = QDateTime(QDate(2024, 1, 2), QTime(8, 0));
  b.position = 10min;
  deliver(b);
  markThroughTheMenu("unfinished", bulk->unfinished);
}

TEST_F(BookPageTest, SendToPhoneOpensThePhoneSettingsTheGuideOrTheUpdateNoteByThePairedPhone) {
  // The link's library pull offers the book; which phone is paired the test decides.
  auto link = std::make_shared<phonescreen::PhoneLinkStateNotifier>(nullptr);
  phonelink::PhoneLinkState offered;
  // This is what enables the menu item. In the menu test above nothing offers the library to the
  // phone, and the item stays disabled.
  offered.libraryAvailable = true;
  link->set(offered);
  open("b1", state::BookTab::chapters, {1280, 900},
       {phonescreen::phoneLinkStateProvider.overrideWith([link](services::Ref&) { return link; })});
  deliver(sample());
  ASSERT_TRUE(waitUntil([&] { return pressable("book-more") != nullptr; }));
  // The guide is a dialog of its own.
  const auto anywhere = [](const QString& key) -> QWidget* {
    for (QWidget* w : QApplication::allWidgets()) {
      if (w->objectName() == key && w->isVisible()) return w;
    }
    return nullptr;
  };
  // Opens the menu and waits until the item can be pressed, since the link's state may reach the
  // menu later. The menu is left open for the press that follows.
  const auto sendEnabled = [&] {
    pressable("book-more")->activate();
    return waitUntil([&] { return pressable("book-send-to-phone") && pressable("book-send-to-phone")->isActionable(); });
  };

  // No phone paired: the settings open at their phone section.
  ASSERT_TRUE(sendEnabled());
  pressable("book-send-to-phone")->activate();
  // The settings are requested through the modal state, so the request is checked there, together
  // with the section it asks for.
  ASSERT_TRUE(waitUntil([&] {
    const state::ModalState modal = registry->read(state::modalProvider);
    const auto* settings = modal ? std::get_if<state::SettingsModalRequest>(modal.get()) : nullptr;
    return settings && settings->section == state::SettingsSection::phone;
  }));
  // Closed so that the later checks for no modal tell whether that press opened one.
  registry->notifier(state::modalProvider)->close();
  EXPECT_EQ(anywhere("send-to-phone-guide"), nullptr);

  // A paired phone that can pull books: the guide, its steps naming the phone.
  phonelink::PhoneLinkState paired = offered;
  // App version 2.0.0 is above the 1.3.5 that sending needs, and the name "Pixel" has to turn up
  // in the guide's steps.
  paired.paired = phonelink::PairedPhoneSummary{"p1", "2.0.0", "Pixel", "android", QDateTime::currentDateTimeUtc(), {}};
  link->set(paired);
  ASSERT_TRUE(sendEnabled());
  pressable("book-send-to-phone")->activate();
  ASSERT_TRUE(waitUntil([&] { return anywhere("send-to-phone-guide") != nullptr; }));
  QWidget* guide = anywhere("send-to-phone-guide");
  QStringList steps, texts;
  for (QLabel* l : guide->findChildren<QLabel*>()) {
    texts << l->text();
    // A step shows bold words, so its text contains formatting tags, and a screen reader gets a
    // plain accessible name instead. Joining the two lets one comparison check both; labels
    // without such a name are not steps.
    if (!l->accessibleName().isEmpty()) steps << l->accessibleName() + " = " + l->text();
  }
  EXPECT_TRUE(texts.contains("The Long Road")) << texts.join(" | ").toStdString();
  EXPECT_TRUE(steps.contains("Open Varnolet on Pixel. = Open Varnolet on <b>Pixel</b>.")) << steps.join(" | ").toStdString();
  EXPECT_TRUE(steps.contains("Tap +, then From your computer. = Tap <b>+</b>, then <b>From your computer</b>."))
      << steps.join(" | ").toStdString();
  EXPECT_EQ(registry->read(state::modalProvider), nullptr) << "the guide, not the settings";
  ASSERT_NE(pressable("send-to-phone-done"), nullptr);
  QWidget* done = pressable("send-to-phone-done");
  // Asks the dialog's own window for its focus widget, which also works when the test's window
  // system has not made that window active.
  EXPECT_TRUE(waitUntil([&] { return done->window()->focusWidget() == done; })) << "\"Got it\" takes the keyboard focus";
  pressable("send-to-phone-done")->activate();
  ASSERT_TRUE(waitUntil([&] { return anywhere("send-to-phone-guide") == nullptr; }));

  // A paired phone too old to pull: the note to update its app.
  paired.paired->appVersion = "1.3.4";
  link->set(paired);
  ASSERT_TRUE(sendEnabled());
  pressable("book-send-to-phone")->activate();
  EXPECT_TRUE(toastSays("Update Varnolet on Pixel to send books."));
  EXPECT_EQ(anywhere("send-to-phone-guide"), nullptr);
  EXPECT_EQ(registry->read(state::modalProvider), nullptr);
}

// Each case sets the board, the service and the import state and says which items show and which
// can be pressed. Cancel shows while work runs or is queued and needs the service. Redo shows when
// the board is idle with at least one chapter done, and needs both the service and a book that is
// no longer being added.
TEST_F(BookPageTest, TheTranscriptionItemsFollowTheBoardAndTheService) {
  using Phase = transcription::TranscriptionBoardPhase;
  struct Case {
    const char* name;
    Phase phase;
    int done;
    bool serviceUp;
    // Gives the delivered book an import progress of 0.5, as if it were half added.
    bool beingAdded;
    bool cancelShown, cancelEnabled, redoShown, redoEnabled;
  } cases[] = {
      {"running", Phase::running, 0, true, false, true, true, false, false},
      {"queued, no service", Phase::queued, 0, false, false, true, false, false, false},
      {"idle, nothing done", Phase::idle, 0, true, false, false, false, false, false},
      {"idle, one done", Phase::idle, 1, true, false, false, false, true, true},
      {"idle, one done, no service", Phase::idle, 1, false, false, false, false, true, false},
      {"idle, one done, still being added", Phase::idle, 1, true, true, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new service per case, so the cancels recorded by an earlier one cannot satisfy the check
    // below.
    auto service = std::make_shared<CountingService>();
    service->up = c.serviceUp;
    transcription::ChapterBoard board;
    board.phase = c.phase;
    board.summary.done = c.done;
    open("b1", state::BookTab::chapters, {1280, 900},
         {repositories::transcriptionServiceProvider.overrideWithValue(
              std::static_pointer_cast<repositories::TranscriptionService>(service)),
          transcription::chapterBoardProvider.overrideWith([board](services::Ref&, const QString&) {
            return services::AsyncValue<transcription::ChapterBoard>::data(board);
          })});
    Book b = sample();
    if (c.beingAdded) b.importProgress = 0.5;
    deliver(b);
    ASSERT_TRUE(waitUntil([&] { return pressable("book-more") != nullptr; }));
    pressable("book-more")->activate();
    // This item is expected in every case. Once it is visible the menu is built, and a missing
    // cancel or redo item means it was left out rather than not there yet.
    ASSERT_TRUE(waitUntil([&] { return pressable("book-toggle-finished") != nullptr; }));
    auto* cancel = pressable("book-cancel-transcription");
    auto* redo = pressable("book-retranscribe");
    EXPECT_EQ(cancel != nullptr, c.cancelShown);
    EXPECT_EQ(redo != nullptr, c.redoShown);
    if (cancel) {
      EXPECT_EQ(cancel->isActionable(), c.cancelEnabled);
    }
    if (redo) {
      EXPECT_EQ(redo->isActionable(), c.redoEnabled);
    }
    // Pressed only where it is enabled; the service must then be asked to cancel this book and no
    // other.
    if (cancel && c.cancelEnabled) {
      cancel->activate();
      EXPECT_TRUE(waitUntil([&] { return service->cancels == QStringList{"b1"}; }));
    }
    // The pointer is cleared before its widget goes, the window is dropped before the registry it
    // uses, and the events left over are run before the next case opens.
    page = nullptr;
    window.reset();
    registry.reset();
    QApplication::processEvents();
  }
}

TEST_F(BookPageTest, AddingChaptersWhileAnAddRunsWaitsAndAFailedStartSaysSo) {
  // Its gate starts closed, so the first add stays waiting for folder access and the controller
  // stays busy as long as the test needs.
  auto access = std::make_shared<HeldAccess>();
  auto grants = std::make_shared<libraryimport::FolderGrants>(access, libraryimport::FolderGrantStore::memoryOnly());
  bool grantsFail = false;
  // Answers one path without a dialog. The file need not exist, because the appender here does not
  // open it.
  importsettings::FilesPicker picker = []() -> QCoro::Task<QStringList> { co_return QStringList{"/music/ch9.mp3"}; };
  open("b1", state::BookTab::chapters, {1280, 900},
       {addchapters::chapterAppenderProvider.overrideWithValue(
            std::static_pointer_cast<addchapters::ChapterAppender>(std::make_shared<NoAppender>())),
        importsettings::chapterFilesPickerProvider.overrideWithValue(picker),
        libraryimport::folderGrantsProvider.overrideWith([&](services::Ref&) -> std::shared_ptr<libraryimport::FolderGrants> {
          // The flag is captured by reference, so the provider sees its new value when it is
          // evaluated again later on.
          if (grantsFail) throw std::runtime_error("no folder access");
          return grants;
        })});
  deliver(sample());
  ASSERT_TRUE(waitUntil([&] { return pressable("book-more") != nullptr; }));
  choose("book-add-chapters");
  auto controller = registry->notifier(addchapters::addChaptersProvider);
  ASSERT_TRUE(waitUntil([&] { return controller->busy(); })) << "the files' folder is being granted";
  // A second request while the first is held must be refused with a note, not queued or started
  // beside it.
  choose("book-add-chapters");
  EXPECT_TRUE(toastSays("Still adding chapters"));
  access->gate->open();
  // The first add has to be over before the next part, or the third request would get the "Still
  // adding" answer instead of the failure.
  ASSERT_TRUE(waitUntil([&] { return !controller->busy(); }));
  // Access to the recording folder fails before anything is added.
  grantsFail = true;
  // The provider keeps the grants it made earlier; invalidating it makes the next use run the
  // override again, which now throws.
  registry->invalidate(libraryimport::folderGrantsProvider);
  choose("book-add-chapters");
  EXPECT_TRUE(toastSays("Couldn't add chapters"));
  // A start that failed must leave the controller free, otherwise later adds would be turned away
  // as still running.
  EXPECT_FALSE(controller->busy());
}

TEST_F(BookPageTest, TheDeleteDialogOfAVeryLongTitleKeepsItsButtonsInSight) {
  // A roomy window and a small one, because the buttons are pushed out most easily where there is
  // little height.
  for (const QSize size : {QSize(1440, 900), QSize(520, 560)}) {
    SCOPED_TRACE(size.width());
    open("b1", state::BookTab::chapters, size);
    Book b = sample();
    // The phrase has 18 characters; 28 times gives 504, cut to 500.
    b.title = QString(QStringLiteral("A very long title ")).repeated(28).left(500);
    deliver(b);
    ASSERT_TRUE(waitUntil([&] { return pressable("book-more") != nullptr; }));
    choose("book-delete");
    ASSERT_TRUE(waitUntil([&] { return pressable("book-delete-confirm") != nullptr; }));
    QApplication::processEvents();
    QWidget* top = page->window();
    for (const char* key : {"book-delete-confirm", "book-delete-cancel"}) {
      QWidget* button = pressable(key);
      ASSERT_NE(button, nullptr) << key;
      // The button's place in the coordinates of the top window, so it can be compared with that
      // window's own area.
      const QRect onWindow(button->mapTo(top, QPoint(0, 0)), button->size());
      EXPECT_TRUE(top->rect().contains(onWindow)) << key << " is inside the window";
      // The visible region is what remains after parents have clipped the widget. A button that is
      // partly scrolled away has a smaller region than its size, although its rectangle may still
      // lie inside the window.
      EXPECT_EQ(button->visibleRegion().boundingRect().size(), button->size()) << key << " is not scrolled away";
    }
    // The title is said once in full neither in the heading nor in the body.
    for (QLabel* label : find("book-delete-dialog")->findChildren<QLabel*>())
      EXPECT_LT(label->text().size(), 300) << label->text().toStdString();
    pressable("book-delete-cancel")->activate();
    QApplication::processEvents();
    window.reset();
    registry.reset();
  }
}

TEST_F(BookPageTest, DeletingPopsThePageFirstAndAFailureIsLoggedByType) {
  QTemporaryDir support;
  // Sends the log to a temporary folder for this test, where it can be read back below.
  test::ScopedAppLog log(support.path());
  open();
  deliver(sample());
  ASSERT_TRUE(waitUntil([&] { return pressable("book-more") != nullptr; }));
  // Opens the delete dialog from the menu and presses its confirm button; used for both the
  // failing and the working delete.
  const auto confirm = [&] {
    choose("book-delete");
    ASSERT_TRUE(waitUntil([&] { return pressable("book-delete-confirm") != nullptr; }));
    EXPECT_TRUE(shown("book-delete-dialog") || pressable("book-delete-confirm"));
    pressable("book-delete-confirm")->activate();
  };
  library->deleteFails = true;
  confirm();
  EXPECT_TRUE(toastSays("Couldn't delete The Long Road"));
  // open() had pushed the page on top of one other entry, so a single entry left means the page
  // was popped although the delete failed.
  EXPECT_EQ(registry->read(state::navigationProvider).size(), 1u) << "the page closed before the book went";
  const QByteArray logged = test::appLogText(support.path());
  EXPECT_TRUE(logged.contains("book.delete")) << logged.toStdString();
  EXPECT_TRUE(logged.contains("failed type=std::out_of_range"));
  // "gone" is the text of the thrown exception. Such texts can hold titles or paths, so the log
  // names the type and leaves the text out.
  EXPECT_FALSE(logged.contains("gone")) << "the type only";
  // A second try that works says so over the page below.
  registry->notifier(state::navigationProvider)->push(state::BookRoute{"b1", state::BookTab::chapters});
  library->deleteFails = false;
  confirm();
  EXPECT_TRUE(toastSays("Deleted The Long Road"));
  // One entry after two tries: the failed one threw before it was recorded.
  EXPECT_EQ(library->deleted, QStringList{"b1"});
}

// The delete dialog asks whether the book's audio stays in place and words
// its body by the answer; a check that fails counts as the own copy.
TEST_F(BookPageTest, TheDeleteDialogSaysWhetherTheAudioStaysInItsFolderAndFallsBackToTheOwnCopy) {
  auto bulk = std::make_shared<MarkingBulk>();
  open("b1", state::BookTab::chapters, {1280, 900},
       {desktoplibrary::libraryBulkActionsProvider.overrideWithValue(
           std::static_pointer_cast<desktoplibrary::LibraryBulkActions>(bulk))});
  deliver(sample());
  ASSERT_TRUE(waitUntil([&] { return pressable("book-more") != nullptr; }));
  const QString inPlace = "This removes The Long Road from Varnolet. Its audio files stay in their folder.";
  // Taken from the wording function for the platform the test runs on, as that text names the
  // device.
  const QString ownCopy = deleteBody("The Long Road", false, registry->read(platform::vnPlatformProvider));
  // If both texts were the same, the cases below could not tell which one the dialog chose.
  ASSERT_NE(ownCopy, inPlace);
  struct Case {
    int kept;
    bool fails;
    QString body;
  };
  // The third case counts one book as kept in place but lets the check fail. The body must be the
  // one for the own copy, so the failure decides and not the count.
  for (const Case& c : {Case{1, false, inPlace}, Case{0, false, ownCopy}, Case{1, true, ownCopy}}) {
    SCOPED_TRACE(c.body.toStdString() + (c.fails ? " (failed check)" : ""));
    bulk->keptInPlace = c.kept;
    bulk->previewFails = c.fails;
    // Cleared for each case, so exactly one id in the list means this dialog asked once, for this
    // book.
    bulk->previewed.clear();
    choose("book-delete");
    ASSERT_TRUE(waitUntil([&] { return pressable("book-delete-cancel") != nullptr; }));
    // The dialog on screen: an earlier one may still be on its way out.
    QWidget* dialog = pressable("book-delete-cancel");
    while (dialog && dialog->objectName() != "book-delete-dialog") dialog = dialog->parentWidget();
    ASSERT_NE(dialog, nullptr);
    QStringList texts;
    for (QLabel* l : dialog->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(c.body)) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Delete The Long Road?")) << texts.join(" | ").toStdString();
    EXPECT_EQ(bulk->previewed, QStringList{"b1"}) << "asked afresh for this book alone";
    pressable("book-delete-cancel")->activate();
    // The dialog has to be gone before the next case, or the search for the cancel button could
    // find the old one.
    ASSERT_TRUE(waitUntil([&] { return pressable("book-delete-cancel") == nullptr; }));
  }
  EXPECT_TRUE(library->deleted.isEmpty()) << "cancelled every time";
}

// Saves repeatedly from one open dialog. Each refusal leaves the dialog and its fields in place,
// so the next step corrects one thing and tries again until the save goes through.
TEST_F(BookPageTest, EditInfoChecksTitleAndYearThenSaves) {
  open();
  Book b = sample();
  b.releaseYear = 1999;
  deliver(b);
  EditBookDialog* dialog = openEditInfo();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->field("edit-year")->text(), "1999");
  // Title and year are both wrong now. The title's message is expected first, and the year's
  // appears after the title is mended.
  dialog->field("edit-title")->setText("  ");
  dialog->field("edit-year")->setText("0999");
  pressable("edit-save")->activate();
  ASSERT_TRUE(waitUntil([&] { return dialog->errorText() == "A book needs a title."; }));
  dialog->field("edit-title")->setText("New Road");
  pressable("edit-save")->activate();
  ASSERT_TRUE(waitUntil([&] { return dialog->errorText() == "Enter a four-digit year, or leave it empty."; }));
  // A refused picture shows the import error's own message.
  library->onUpdate = [](const repositories::BookUpdate&) {
    throw importerrors::ImportException(importerrors::ImportProblem::empty, "cover.png");
  };
  // An empty year is allowed. It has to pass the check, or the save would stop before it reaches
  // the library, where the hook throws.
  dialog->field("edit-year")->setText("");
  pressable("edit-save")->activate();
  // The expected text is built from the same exception, so the test does not repeat its wording.
  const QString refused = importerrors::ImportException(importerrors::ImportProblem::empty, "cover.png").messageOn();
  ASSERT_TRUE(waitUntil([&] { return dialog->errorText() == refused; }));
  // Any other exception gives a general message; its own text, "disk", is not shown to the user.
  library->onUpdate = [](const repositories::BookUpdate&) { throw std::runtime_error("disk"); };
  pressable("edit-save")->activate();
  ASSERT_TRUE(waitUntil([&] { return dialog->errorText() == "Those changes could not be saved. Try again."; }));
  library->onUpdate = {};
  pressable("edit-save")->activate();
  EXPECT_TRUE(toastSays("Saved"));
  ASSERT_TRUE(library->lastUpdate);
  EXPECT_EQ(library->lastUpdate->title, "New Road");
  // The book had 1999 and the field is now empty, so the update must say that the year is to be
  // cleared. Leaving the year out could be read as no change.
  EXPECT_TRUE(library->lastUpdate->clearYear);
  EXPECT_EQ(library->lastUpdate->author, "Jo");
}

TEST_F(BookPageTest, ChooseAndRemovePictureInTheEditDialog) {
  QTemporaryDir dir;
  // Writes a real 16 by 16 picture and answers its path, because the cover loads the file in order
  // to show it.
  const auto png = [&](const QString& name, QColor colour) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
  };
  const QString stored = png("stored.png", Qt::red);
  const QString chosen = png("chosen.png", Qt::blue);
  // What the picker answers, one per press; none is a cancelled pick.
  std::deque<std::optional<QString>> answers;
  importsettings::PathPicker picker = [&answers]() -> QCoro::Task<std::optional<QString>> {
    std::optional<QString> answer = answers.front();
    answers.pop_front();
    co_return answer;
  };
  open("b1", state::BookTab::chapters, {1280, 900}, {importsettings::imagePickerProvider.overrideWithValue(picker)});
  Book b = sample();
  b.coverPath = stored;
  // A stored template draws over the stored picture until the picture changes.
  for (const covers::CoverTemplate& t : covers::CoverTemplateCatalog::all()) {
    // Takes a template other than the one the title would get by default. The assertion after the
    // loop makes sure that the catalog offered one.
    if (t.storageId != covers::CoverTemplateCatalog::fallbackFor(b.title).storageId) b.coverTemplateId = t.storageId;
  }
  ASSERT_TRUE(b.coverTemplateId);
  deliver(b);
  EditBookDialog* dialog = openEditInfo();
  ASSERT_NE(dialog, nullptr);
  // The cover shown now: a replaced one waits for its deferred delete, marked gone.
  const auto cover = [&]() -> covers::BookCover* {
    for (auto* c : dialog->findChildren<covers::BookCover*>("edit-cover")) {
      if (!c->property("gone").toBool()) return c;
    }
    return nullptr;
  };
  const auto coverIs = [&](covers::BookCover::Content content) {
    return waitUntil([&] { return cover() && cover()->content() == content; });
  };
  // Asks whether the button would show within the dialog, so the answer does not depend on the
  // dialog's own window being visible.
  const auto removeShown = [&] { return dialog->findChild<QWidget*>("edit-cover-remove")->isVisibleTo(dialog); };
  const auto press = [&](const char* key) {
    auto* button = dynamic_cast<kit::VnPressable*>(dialog->findChild<QWidget*>(key));
    ASSERT_NE(button, nullptr) << key;
    // The old cover is replaced, not reused: mark it so a wait sees the new one.
    if (cover()) cover()->setProperty("gone", true);
    button->activate();
    QApplication::processEvents();
  };
  // The stored picture exists, but the template is drawn over it, so the cover counts as
  // generated. The remove button shows all the same, because there is a picture to remove.
  EXPECT_TRUE(coverIs(covers::BookCover::Content::generated));
  EXPECT_TRUE(removeShown());

  // Removing drops the stored picture: the preview is the generated cover.
  press("edit-cover-remove");
  EXPECT_TRUE(coverIs(covers::BookCover::Content::generated));
  EXPECT_TRUE(dialog->removePicture());
  EXPECT_FALSE(removeShown());
  // A cancelled pick changes nothing; a pick cancels the removal.
  answers = {std::nullopt, chosen};
  press("edit-cover-pick");
  // A cancelled pick changes nothing that could be waited for, so the shorter queue is the sign
  // that the picker has run. The cover is not checked here: press() marked the old one and no new
  // one is made.
  ASSERT_TRUE(waitUntil([&] { return answers.size() == 1u; }));
  EXPECT_TRUE(dialog->removePicture());
  EXPECT_FALSE(dialog->pickedPicture());
  press("edit-cover-pick");
  EXPECT_TRUE(coverIs(covers::BookCover::Content::file)) << "the pick shows, not the template";
  // Picking and removing exclude each other: a pick takes back the removal, and a removal further
  // down drops the pick.
  EXPECT_FALSE(dialog->removePicture());
  EXPECT_EQ(dialog->pickedPicture(), chosen);
  EXPECT_TRUE(removeShown());

  // Removing drops the pick.
  press("edit-cover-remove");
  EXPECT_TRUE(coverIs(covers::BookCover::Content::generated));
  EXPECT_FALSE(dialog->pickedPicture());
  EXPECT_TRUE(dialog->removePicture());

  // A picked file that is not there previews as the generated cover, yet counts as a picture to save.
  answers = {dir.filePath("missing.png")};
  press("edit-cover-pick");
  ASSERT_TRUE(waitUntil([&] { return dialog->pickedPicture() == dir.filePath("missing.png"); }));
  EXPECT_TRUE(coverIs(covers::BookCover::Content::generated));
  // The remove button follows the choice, not whether the file could be shown.
  EXPECT_TRUE(removeShown());
  answers = {chosen};
  press("edit-cover-pick");
  EXPECT_TRUE(coverIs(covers::BookCover::Content::file));
  pressable("edit-save")->activate();
  EXPECT_TRUE(toastSays("Saved"));
  ASSERT_TRUE(library->lastUpdate);
  EXPECT_EQ(library->lastUpdate->coverImagePath, chosen);
  // The picture had been removed twice before the last pick; the save must carry the new picture
  // and no order to clear it.
  EXPECT_FALSE(library->lastUpdate->clearCover);
}

TEST_F(BookPageTest, EditingTheTitleOfABookWithoutAuthorSavesNoAuthor) {
  open();
  db::Book row;
  row.id = "b1";
  row.title = "The Long Road";
  // An author of nothing but spaces counts as none, and mapBook puts a placeholder in its place.
  row.author = QString("   ");
  row.durationMs = 60'000;
  // Goes through the real mapping and not through sample(), because the placeholder comes from
  // there and the dialog has to recognise it.
  Book b = repositories::mapBook(*registry->read(storage::appPathsProvider), row, std::nullopt);
  ASSERT_EQ(b.author, "Unknown author");
  deliver(b);
  EditBookDialog* dialog = openEditInfo();
  ASSERT_NE(dialog, nullptr);
  // The field is empty instead of showing the placeholder, so a save does not turn it into a name
  // the user seems to have typed.
  EXPECT_EQ(dialog->field("edit-author")->text(), "");
  dialog->field("edit-title")->setText("The Longer Road");
  pressable("edit-save")->activate();
  EXPECT_TRUE(toastSays("Saved"));
  ASSERT_TRUE(library->lastUpdate);
  EXPECT_EQ(library->lastUpdate->title, "The Longer Road");
  EXPECT_EQ(library->lastUpdate->author, "") << "the placeholder is not saved as the author";
}

// An author whose name is the placeholder's very text is the book's own:
// it shows in the field and an edit of the title keeps it.
TEST_F(BookPageTest, AnAuthorNamedLikeThePlaceholderIsKept) {
  open();
  db::Book row;
  row.id = "b1";
  row.title = "The Long Road";
  // After mapping, this author reads just like the placeholder in the test before, yet the result
  // must differ. Comparing the text alone could not satisfy both tests.
  row.author = QString("Unknown author");
  row.durationMs = 60'000;
  deliver(repositories::mapBook(*registry->read(storage::appPathsProvider), row, std::nullopt));
  EditBookDialog* dialog = openEditInfo();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->field("edit-author")->text(), "Unknown author");
  dialog->field("edit-title")->setText("The Longer Road");
  pressable("edit-save")->activate();
  EXPECT_TRUE(toastSays("Saved"));
  ASSERT_TRUE(library->lastUpdate);
  // The untouched author is sent along with the new title, so it has to be the real name here and
  // empty in the test before.
  EXPECT_EQ(library->lastUpdate->author, "Unknown author");
}

}  // namespace
}  // namespace vn::bookscreen
