// The book page's transcription elements offscreen over the demo tools and a
// hand-fed job stream: the time estimate, the chapter cell and its menu, the
// note line and the play button.
#include "desktop/features/transcription/board_state.h"
#include "desktop/features/transcription/speed_estimate.h"
#include "desktop/features/transcription/transcription_board.h"
#include "desktop/features/transcription/transcription_screen_texts.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "shared/core/platform/platform_caps.h"
#include "tests/desktop/features/transcription/transcription_fixture.h"
#include "tests/support/playback/hand_playback.h"

#include <QVBoxLayout>

#include <QApplication>
#include <QEnterEvent>

#include <stdexcept>

namespace vn::transcription {
namespace {

using repositories::Book;
using repositories::Chapter;
using repositories::TranscriptionJob;
using repositories::TranscriptionPhase;
using repositories::TranscriptStatus;
using namespace std::chrono_literals;

// jobOf puts this id on its jobs, SetUp on the book and make() on the coverage entry, so all three
// speak of the same book.
const QString kBook = QStringLiteral("b1");

// Each chapter is 60'000 ms long, so cover(0, 30'000) is a half-done chapter with 30'000 ms left.
// The complete flag is passed on its own and isn't worked out from doneMs.
ChapterCoverage cover(int i, qint64 doneMs, bool complete = false, bool failed = false) {
  return {i, 60'000, doneMs, complete, failed};
}

// Progress is fixed at 0.2, while rate, error, active chapter and model download are left for a
// test to set before it uses the job.
TranscriptionJob jobOf(TranscriptStatus status, TranscriptionPhase phase = TranscriptionPhase::none) {
  TranscriptionJob j;
  j.bookId = kBook;
  j.status = status;
  j.phase = phase;
  j.progress = 0.2;
  return j;
}

TEST(TranscriptEstimateTest, LinesByPhaseRateAndProgress) {
  const SpeedEstimate typical{10, SpeedSource::typical, std::nullopt};
  const auto platform = platform::VnPlatform::windows;
  // Every chapter done: nothing, though a job object is still there.
  ChapterBoard done = chapterBoardOf({cover(0, 60'000, true)}, jobOf(TranscriptStatus::running));
  EXPECT_EQ(transcriptEstimate(done, typical, platform), std::nullopt);

  // Running without a measured rate: the speed estimate, and "left" once started.
  TranscriptionJob running = jobOf(TranscriptStatus::running, TranscriptionPhase::transcribing);
  // Chapter 0 has 30'000 ms left and chapter 1 all of its 60'000, which gives the 90'000 ms
  // expected below.
  ChapterBoard board = chapterBoardOf({cover(0, 30'000), cover(1, 0)}, running);
  ASSERT_EQ(board.phase, TranscriptionBoardPhase::running);
  auto lines = transcriptEstimate(board, typical, platform);
  ASSERT_TRUE(lines);
  // The second string is the short label and the first the full sentence. Both are compared with
  // what the copy functions give for the same time, so this pins the time, source and flag that
  // are chosen and leaves the wording free to change.
  EXPECT_EQ(lines->second, copy::etaShort(typical.timeFor(90'000ms), true));
  EXPECT_EQ(lines->first, copy::etaLine(typical.timeFor(90'000ms), SpeedSource::typical, platform));

  // Not started: "to transcribe".
  ChapterBoard idle = chapterBoardOf({cover(0, 0), cover(1, 0)}, std::nullopt);
  lines = transcriptEstimate(idle, typical, platform);
  ASSERT_TRUE(lines);
  // Two untouched chapters leave 60'000 + 60'000 = 120'000 ms, and the flag is now false because
  // no run has begun.
  EXPECT_EQ(lines->second, copy::etaShort(typical.timeFor(120'000ms), false));
  // With neither a speed estimate nor a running job there is nothing to base a time on, so no line
  // is made at all.
  EXPECT_EQ(transcriptEstimate(idle, std::nullopt, platform), std::nullopt);

  // A measured rate while running wins, as this run's pace.
  running.rate = 0.01;
  // The coverage is the same as in the first running case. Only the job's rate is new, so a
  // changed line can come from nothing else.
  board = chapterBoardOf({cover(0, 30'000), cover(1, 0)}, running);
  lines = transcriptEstimate(board, typical, platform);
  ASSERT_TRUE(lines);
  // The expected time is taken from the job itself and not from the typical estimate, which is
  // still passed in and must lose to it.
  const auto live = std::chrono::duration_cast<std::chrono::microseconds>(*running.liveEta());
  EXPECT_EQ(lines->first, copy::etaLine(live, SpeedSource::thisRun, platform));
}

// Both overrides only record the call. Neither changes what the player reports, so a test has to
// move the playback state itself with show().
class FakePlayer final : public vn::test::HandPlayback {
 public:
  int toggles = 0;
  QStringList loaded;
  void toggle() override { ++toggles; }
  // Only the book id is kept; the chapter and the flag are dropped, so tests can't check them
  // through this list.
  void load(const Book& book, const std::optional<Chapter>&, bool) override { loaded << book.id; }
};

// A test first calls make(), which supplies the coverage and the player, and only then builds its
// widgets from the registry. Changes to book must also come before the widget that is meant to see
// them.
struct BoardTest : TranscriptionFixture {
  std::shared_ptr<FakePlayer> player = std::make_shared<FakePlayer>();
  Book book;

  void SetUp() override {
    book.id = kBook;
    book.title = QStringLiteral("Dune");
    book.duration = 3min;
  }
  void make(std::vector<ChapterCoverage> coverage) {
    // The coverage is stored before the registry is built, so nothing created from that registry
    // can find the book without it.
    tools->coverage[kBook] = std::move(coverage);
    // The override is given the player as its interface type, while the fixture keeps its own
    // pointer to the same object to read toggles and loaded.
    makeRegistry(true, {repositories::nowPlayingControllerProvider.overrideWithValue(
                           std::static_pointer_cast<repositories::NowPlayingController>(player))});
  }
  // Indexes count from zero and titles from one: chapter(2) is "Chapter 3" and starts at 120'000
  // ms.
  Chapter chapter(int i) const { return Chapter{i, QStringLiteral("Chapter %1").arg(i + 1), i * 60'000ms, 60'000ms}; }
  // The window is the cell's parent and deletes it unless the test does so first. Rows are 40
  // pixels apart and cells 32 high, so cell(1) starts at y = 50 and doesn't overlap cell(0).
  ChapterTranscriptCell* cell(int i) {
    auto* c = new ChapterTranscriptCell(*registry, book, chapter(i), false, window.get());
    c->setGeometry(10, 10 + 40 * i, 300, 32);
    c->show();
    QApplication::processEvents();
    return c;
  }
  void hover(QWidget* w) {
    // QEnterEvent wants the same point in widget, window and screen coordinates. Sending it
    // directly makes the hover independent of where the real mouse pointer is.
    QEnterEvent enter(QPointF(5, 5), w->mapTo(window.get(), QPointF(5, 5)), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &enter);
    QApplication::processEvents();
  }
  // The keys of the open menu's items, in order.
  QStringList menuKeys(ChapterTranscriptCell* c) {
    QStringList keys;
    if (!c->menu()) return keys;
    // findChildren also returns pressables that aren't menu items, hence the name filter. A cell
    // with no open menu has already given an empty list.
    for (auto* item : c->menu()->findChildren<kit::VnPressable*>()) {
      if (item->objectName().startsWith("chapter-menu-")) keys << item->objectName();
    }
    return keys;
  }
};

TEST_F(BoardTest, ACellWithoutAStatusIsEmptyAndInert) {
  make({cover(0, 0)});
  // Coverage exists for chapter 0 only, so chapter 5 has no status to show. The cell still gets
  // its object name, which comes from the chapter's index.
  ChapterTranscriptCell* missing = cell(5);
  EXPECT_EQ(missing->objectName(), "chapter-status-5");
  EXPECT_FALSE(missing->status());
  EXPECT_FALSE(missing->actionable());
  EXPECT_TRUE(missing->findChildren<QLabel*>().isEmpty());
}

TEST_F(BoardTest, TheHoverWordShowsOnlyWhileTheChapterCanBeStarted) {
  struct Case {
    const char* what;
    std::optional<double> importProgress;
    std::optional<QString> importError;
    bool actionable;
  };
  // The last two rows have the same progress of 0.4. The error alone turns the chapter back into
  // one that can be started, since a failed import is no longer running.
  const Case cases[] = {
      {"ready", std::nullopt, std::nullopt, true},
      {"audio still importing", 0.4, std::nullopt, false},
      {"import failed", 0.4, QStringLiteral("broken file"), true},
  };
  make({cover(0, 0)});
  for (const Case& c : cases) {
    // These are set before cell() runs, because the cell is built from the book as it is at that
    // moment.
    book.importProgress = c.importProgress;
    book.importError = c.importError;
    ChapterTranscriptCell* start = cell(0);
    // Focus is dropped first, so that the word appearing below can be put down to the hover alone.
    start->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(start->actionable(), c.actionable) << c.what;
    EXPECT_EQ(keyed("chapter-transcribe-0"), nullptr) << c.what;
    hover(start);
    EXPECT_EQ(keyed("chapter-transcribe-0") != nullptr, c.actionable) << c.what;
    if (c.actionable) {
      EXPECT_EQ(textsOf("chapter-transcribe-0"), QStringList{"Transcribe"});
    }
    EXPECT_EQ(start->toolTip(), c.actionable ? "Not transcribed. Click to transcribe it" : "Not transcribed") << c.what;
    // Every round makes another cell for chapter 0 with the same object names. The old one has to
    // go, or keyed() could find its word in place of the new one.
    delete start;
  }
}

TEST_F(BoardTest, TheMenuOffersWhatTheStateAllows) {
  // One chapter for each state: untouched, half done, complete, and failed with nothing done. The
  // failed one is offered "continue" even at 0 ms, so the failure decides and not the amount done.
  make({cover(0, 0), cover(1, 30'000), cover(2, 60'000, true), cover(3, 0, false, true)});
  struct Case {
    int chapter;
    QStringList keys;
  };
  const Case cases[] = {
      {0, {"chapter-menu-start"}},
      {1, {"chapter-menu-continue", "chapter-menu-redo"}},
      {2, {"chapter-menu-redo"}},
      {3, {"chapter-menu-continue", "chapter-menu-redo"}},
  };
  for (const Case& c : cases) {
    ChapterTranscriptCell* target = cell(c.chapter);
    click(target->objectName());
    // menuKeys() returns an empty list when there is no menu, so this check tells a menu that
    // didn't open from one with the wrong items.
    ASSERT_NE(target->menu(), nullptr) << c.chapter;
    EXPECT_EQ(menuKeys(target), c.keys) << c.chapter;
    delete target;
  }
}

TEST_F(BoardTest, StartingFromTheMenuClosesItAndTranscribesTheChapter) {
  make({cover(0, 0), cover(1, 0)});
  ChapterTranscriptCell* second = cell(1);
  click("chapter-status-1");
  ASSERT_NE(second->menu(), nullptr);
  auto* start = second->menu()->findChild<kit::VnPressable*>(QStringLiteral("chapter-menu-start"));
  ASSERT_NE(start, nullptr);
  start->activate();
  // The request reaches the tools asynchronously, so the test waits for it to be recorded before
  // it looks at the menu and the arguments.
  ASSERT_TRUE(test::waitUntil([&] { return !tools->transcribedChapters.empty(); }));
  EXPECT_EQ(second->menu(), nullptr);
  // The set holds chapter 1 alone: starting from one chapter's menu mustn't ask for the untouched
  // chapter 0 as well.
  EXPECT_EQ(tools->transcribedChapters.front(), (std::pair<QString, std::set<int>>{kBook, {1}}));
}

TEST_F(BoardTest, BusyChaptersAndAnUnavailableServiceCannotBeClicked) {
  make({cover(0, 10'000), cover(1, 0)});
  TranscriptionJob job = jobOf(TranscriptStatus::running, TranscriptionPhase::transcribing);
  // The active index ties the running job to chapter 0, and the job is on the stream before that
  // chapter's cell is built.
  job.activeChapterIdx = 0;
  jobs->stream->add(job);
  ChapterTranscriptCell* running = cell(0);
  ASSERT_TRUE(running->status());
  EXPECT_EQ(running->status()->state, ChapterState::transcribing);
  EXPECT_FALSE(running->actionable());
  // An empty value means that no job is left. The same cell has to become clickable again without
  // being rebuilt.
  jobs->stream->add(std::nullopt);
  QApplication::processEvents();
  EXPECT_TRUE(running->actionable());
  // The service is switched off before cell(1) is built, so that cell is inert from the start
  // although its chapter is untouched and no job runs.
  jobs->isAvailable = false;
  ChapterTranscriptCell* inert = cell(1);
  EXPECT_FALSE(inert->actionable());
}

TEST_F(BoardTest, AFailedLoadShowsItsNoteAndTryAgainReadsTheCoverageAgain) {
  make({cover(0, 0)});
  TranscriptNote note(*registry, book, window.get());
  TranscriptEta eta(*registry, book, window.get());
  note.show();
  eta.show();
  // The error goes into the stream for this book's coverage. The call is itself a watch, so the
  // count that the retry is measured against is taken only later.
  tools->watchChapterCoverage(kBook)->addError(std::make_exception_ptr(std::runtime_error("unreadable")));
  QApplication::processEvents();
  EXPECT_EQ(textsOf("book-transcript-note"), QStringList{"The transcript files couldn't be read."});
  EXPECT_EQ(keyed("book-transcript-eta"), nullptr);
  const int watches = tools->coverageWatches;
  auto* retry = dynamic_cast<kit::VnPressable*>(keyed("book-transcript-retry"));
  ASSERT_NE(retry, nullptr);
  retry->activate();
  // Any rise above the stored count will do: trying again has to open a new watch on the coverage,
  // not just hide the note.
  EXPECT_TRUE(test::waitUntil([&] { return tools->coverageWatches > watches; }));
}

TEST_F(BoardTest, TheNoteFollowsThePhase) {
  tools->plan.modelId = QStringLiteral("not-in-the-catalogue");  // no speed estimate
  make({cover(0, 0), cover(1, 0)});
  TranscriptNote note(*registry, book, window.get());
  note.show();
  const QString hint = QStringLiteral("Run the speed test in Settings to see how long this will take.");
  // The hint is the starting point for the cases below. It comes up only after the coverage and
  // the missing estimate are known, hence the wait.
  ASSERT_TRUE(test::waitUntil([&] { return textsOf("book-transcript-note") == QStringList{hint}; }));

  struct Case {
    TranscriptStatus status;
    TranscriptionPhase phase;
    std::optional<QString> error;
    QString text;  // empty: no note
  };
  // The cases run in order on one note, so each also checks that the text before it goes away. The
  // first, a plain queued job, has to clear the speed test hint.
  const Case cases[] = {
      {TranscriptStatus::queued, TranscriptionPhase::none, std::nullopt, {}},
      {TranscriptStatus::running, TranscriptionPhase::transcribing, std::nullopt, {}},
      {TranscriptStatus::running, TranscriptionPhase::waitingOtherWindow, std::nullopt,
       "Another Varnolet window is transcribing. This starts when it finishes."},
      {TranscriptStatus::failed, TranscriptionPhase::none, std::nullopt,
       "Transcription stopped before the end. What was finished is kept. Try again to continue."},
      {TranscriptStatus::paused, TranscriptionPhase::none, QStringLiteral("transcription_engine_unhealthy"),
       copy::engineStoppedLine(std::chrono::microseconds(0), 1, 2)},
  };
  for (const Case& c : cases) {
    TranscriptionJob job = jobOf(c.status, c.phase);
    job.error = c.error;
    jobs->stream->add(job);
    QApplication::processEvents();
    EXPECT_EQ(textsOf("book-transcript-note"), c.text.isEmpty() ? QStringList{} : QStringList{c.text})
        << c.text.toStdString();
  }

  // This job is queued like the first case, which showed nothing. The download phase is what
  // brings up the bar and its text.
  TranscriptionJob downloading = jobOf(TranscriptStatus::queued, TranscriptionPhase::downloadingModel);
  downloading.modelDownload = repositories::ModelDownloadProgress{0.25};
  jobs->stream->add(downloading);
  QApplication::processEvents();
  auto* bar = dynamic_cast<kit::VnProgressBar*>(keyed("book-transcript-progress"));
  ASSERT_NE(bar, nullptr);
  // The job carries the download as a fraction and the bar shows percent: 0.25 becomes 25.
  EXPECT_DOUBLE_EQ(bar->percent(), 25);
  EXPECT_EQ(textsOf("book-transcript-note"), QStringList{copy::modelDownload(QStringLiteral("Transcription"), 0, 0)});

  // The flag is changed before the stream sends its value, so the note sees both together. With no
  // job and no estimate the hint would be due again, but unavailability comes first.
  jobs->isAvailable = false;
  jobs->stream->add(std::nullopt);
  QApplication::processEvents();
  EXPECT_EQ(textsOf("book-transcript-note"), QStringList{"Transcription is not available."});
}

// The note after a crash runs over two lines; the page gives it the height
// of both, so no line is cut.
TEST_F(BoardTest, TheNoteAfterACrashIsShownWholeAtAnyPageWidth) {
  make({cover(0, 20'000), cover(1, 0)});
  // As the book page holds it: in a slot, in a gutter, in the scrolling page.
  auto* column = new QVBoxLayout(window.get());
  column->setContentsMargins(0, 0, 0, 0);
  auto* page = new kit::VnScrollPage(16, window.get());
  column->addWidget(page);
  auto* holder = new QWidget;
  auto* slot = new QVBoxLayout(holder);
  slot->setContentsMargins(0, 0, 0, 0);
  slot->addWidget(new TranscriptNote(*registry, book, holder));
  page->addChild(new kit::Gutter(holder));
  // A plain label below the note serves as a marker: its top edge shows whether the page reserved
  // enough height.
  auto* after = new QLabel(QStringLiteral("Chapters"));
  after->setObjectName(QStringLiteral("after-note"));
  page->addChild(new kit::Gutter(after));
  page->show();
  TranscriptionJob crashed = jobOf(TranscriptStatus::paused);
  crashed.error = QStringLiteral("transcription_engine_unhealthy");
  jobs->stream->add(crashed);
  // The same widgets are resized from wide to narrow, so the note's height must be worked out
  // again at each width, not just once.
  for (const int width : {1100, 720, 480}) {
    window->resize(width, 640);
    // A resize reaches the nested layouts through events. The label is looked up on each try, so
    // no pointer from an earlier state is kept.
    ASSERT_TRUE(test::waitUntil([&] {
      auto* label = qobject_cast<QLabel*>(keyed("book-transcript-note"));
      return label && label->window()->width() == width && label->width() > 0;
    }));
    QApplication::processEvents();
    auto* label = qobject_cast<QLabel*>(keyed("book-transcript-note"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->text().startsWith("Varnolet closed while transcribing")) << label->text().toStdString();
    EXPECT_LE(label->width(), TranscriptNote::kMaxWidth) << width;
    // heightForWidth() is the height that the wrapped text needs at the label's present width.
    // Anything less would cut off a line.
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << width << ": every line has its room";
    // The label sits several layouts deep, so its rectangle is mapped to window coordinates before
    // it is compared with the window.
    const QRect shown(label->mapTo(window.get(), QPoint(0, 0)), label->size());
    EXPECT_TRUE(window->rect().contains(shown)) << width;
    const QRect next(after->mapTo(window.get(), QPoint(0, 0)), after->size());
    EXPECT_GE(next.top(), shown.bottom()) << width << ": what follows starts below the note";
  }
}

TEST_F(BoardTest, NoSpeedTestHintForABookWithoutChaptersOrWithAllDone) {
  tools->plan.modelId = QStringLiteral("not-in-the-catalogue");
  make({});
  // make() fills in the first book only. The second gets its single, finished chapter here, before
  // its note is built.
  tools->coverage[QStringLiteral("b2")] = {cover(0, 60'000, true)};
  Book finished = book;
  finished.id = QStringLiteral("b2");
  TranscriptNote empty(*registry, book, window.get());
  TranscriptNote done(*registry, finished, window.get());
  empty.show();
  done.show();
  // There is no event to wait for when nothing should appear, so a few rounds of the event loop
  // give a wrong hint the time to show up.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  // Neither note may have produced the label, and this one lookup stands for both.
  EXPECT_EQ(keyed("book-transcript-note"), nullptr);
}

TEST_F(BoardTest, TheTimeLabelShowsTheShortLineWithTheLongOneAsTooltip) {
  make({cover(0, 0), cover(1, 0)});
  TranscriptEta eta(*registry, book, window.get());
  eta.show();
  ASSERT_TRUE(test::waitUntil([&] { return keyed("book-transcript-eta") != nullptr; }));
  QWidget* label = keyed("book-transcript-eta");
  // Only the ending is checked, because the time before it depends on the speed estimate in the
  // fixture.
  EXPECT_TRUE(textsOf("book-transcript-eta").front().endsWith(" to transcribe"));
  EXPECT_TRUE(label->toolTip().endsWith("."));
}

TEST_F(BoardTest, ThePlayButtonReadsAndActsByThePlayer) {
  make({cover(0, 0)});
  // Both helpers look the button up by name on each call, so they act on the one in the window at
  // that moment. The first button therefore lives in its own block and is gone before the second
  // is made.
  auto label = [&] { return dynamic_cast<kit::VnPressable*>(keyed("book-play"))->toolTip(); };
  auto press = [&] { dynamic_cast<kit::VnPressable*>(keyed("book-play"))->activate(); };
  {
    BookPlayButton fresh(*registry, book, window.get());
    fresh.show();
    QApplication::processEvents();
    EXPECT_EQ(label(), "Play");
    press();
    EXPECT_EQ(player->loaded, QStringList{kBook});
  }
  repositories::PlaybackSnapshot loaded;
  loaded.book = book;
  // The press above was only recorded, so the loaded book has to be shown to the player by hand.
  // The snapshot isn't playing yet, which is why the label is "Resume" and not "Pause".
  player->show(loaded);
  BookPlayButton button(*registry, book, window.get());
  button.show();
  QApplication::processEvents();
  EXPECT_EQ(label(), "Resume") << "loaded and paused, at position zero";
  loaded.playing = true;
  player->show(loaded);
  QApplication::processEvents();
  EXPECT_EQ(label(), "Pause");
  // The book is already loaded, so pressing must toggle playback and not load it again.
  press();
  EXPECT_EQ(player->toggles, 1);

  book.importProgress = 0.5;
  BookPlayButton importing(*registry, book, window.get());
  // The earlier button is still alive under the same name, so the search starts from this widget
  // and not from the window.
  auto* importingButton = importing.findChild<kit::VnPressable*>(QStringLiteral("book-play"));
  ASSERT_NE(importingButton, nullptr);
  EXPECT_FALSE(importingButton->isActionable());
}

}  // namespace
}  // namespace vn::transcription
