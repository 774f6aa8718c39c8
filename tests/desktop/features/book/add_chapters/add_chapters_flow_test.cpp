// The add-chapters flow offscreen over a scripted appender: starting, the
// one run of the application, the flyout's texts, buttons and place, and
// what follows a success, a stop and a partial add.
#include "desktop/services/book/add_chapters/add_chapters_controller.h"
#include "desktop/features/book/add_chapters/add_chapters_flyout.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/services/add/import_settings/import_pickers.h"
#include "desktop/services/add/import_settings/import_settings.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "desktop/ui/modal/vn_modal.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/util/async/promise.h"
#include "shared/features/library_import/folder_grants.h"
#include "tests/support/await_task.h"
#include "tests/support/next_turn.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace vn::addchapters {
namespace {

using vn::test::await;
using vn::test::nextTurn;
using vn::test::waitUntil;

// The text of the plain error thrown when no outcome was scripted. The stop test looks for it
// inside the message of the resulting failure.
const std::string kAppenderBroke = "appender broke";

// Answers with what the test sets, after the gate when one is set.
class ScriptedAppender final : public ChapterAppender {
 public:
  // The base gets empty parts because append is overridden below and uses none of them.
  ScriptedAppender() : ChapterAppender(ChapterAppenderParts{}) {}
  std::optional<AddChaptersResult> result;
  std::optional<AddChaptersException> refusal;
  // While set and not completed, it holds an add in its working state, so a test can look at the
  // flyout or press Stop in the middle of a run.
  std::optional<async::Promise<std::monostate>> gate;
  QStringList calls;

  // Reports progress once before anything else, so the flyout has a text while the add is held.
  // After the gate the outcomes are tried in a fixed order: stopped, refused, missing result,
  // success. A refusal therefore wins over a result that is also set.
  QCoro::Task<AddChaptersResult> append(QString bookId, QStringList paths,
                                        std::shared_ptr<importscanner::ScanCancelToken> cancel,
                                        OnProgress onProgress) override {
    calls << bookId + QLatin1Char(':') + paths.join(QLatin1Char(','));
    onProgress({QStringLiteral("Reading 1 of 2: a.mp3"), 1, 2});
    if (gate) {
      // The promise is copied into the coroutine, so the wait does not depend on the optional
      // member, which a test may reset or replace. Completing the member still wakes this copy.
      auto g = *gate;
      co_await g.wait();
    }
    // Looked at only after the gate. A test that stops the add must also complete the gate before
    // the stop can show as a failure.
    if (cancel->cancelled()) throw AddChaptersException(AddChaptersProblem::failed, QStringLiteral("Adding chapters was stopped."));
    if (refusal) throw *refusal;
    if (!result) throw std::runtime_error(kAppenderBroke);
    // The scripted result is copied, so it stays in place for a later add in the same test.
    AddChaptersResult copy = *result;
    co_return copy;
  }
};

// Stands in for transcription by noting which books were started. Its streams are new ones to
// which nothing is ever added, so no job appears to be running.
class Jobs final : public repositories::TranscriptionService {
 public:
  bool isAvailable = true;
  QStringList started;
  bool available() const override { return isAvailable; }
  std::optional<QString> unavailableReason() const override { return std::nullopt; }
  std::shared_ptr<services::ValueStream<std::optional<repositories::TranscriptionJob>>> watchActive() override {
    return std::make_shared<services::ValueStream<std::optional<repositories::TranscriptionJob>>>();
  }
  std::shared_ptr<services::ValueStream<std::optional<repositories::TranscriptionJob>>> watch(const QString&) override {
    return watchActive();
  }
  QCoro::Task<void> start(QString bookId) override {
    started << bookId;
    co_return;
  }
};

// Names a left-out file under /music. The flow only displays such entries, so the file need not
// exist.
SkippedChapterFile skip(const QString& name, ChapterSkip reason = ChapterSkip::notAudio) {
  return {"/music/" + name, reason, std::nullopt};
}

// Wires the real controller and flyout to the scripted appender, picker and job service. The
// scripted objects are members, so they outlive a second build within one test and keep whatever
// was set on them.
class AddChaptersFlowTest : public ::testing::Test {
 protected:
  // May be called again within a test, which replaces the registry and its flow state. Passing
  // false for withAppender supplies a null appender, the case in which no add can start.
  void build(importsettings::TranscribeChoice choice = importsettings::TranscribeChoice::ask, bool dock = false,
             bool withAppender = true) {
    prefs_ = prefs::PreferenceStore::inMemory();
    // The picker shares the list itself rather than a snapshot, so a test can change the picked
    // files after build and the next pick sees them.
    auto picked = picked_;
    std::vector<services::Override> o{
        chapterAppenderProvider.overrideWithValue(withAppender ? std::static_pointer_cast<ChapterAppender>(appender_)
                                                               : std::shared_ptr<ChapterAppender>()),
        importsettings::chapterFilesPickerProvider.overrideWithValue(
            [picked]() -> QCoro::Task<QStringList> {
              const QStringList copy = *picked;  // GCC 12 would move out of a dereference in co_return
              co_return copy;
            }),
        libraryimport::folderGrantsProvider.overrideWithValue(std::make_shared<libraryimport::FolderGrants>(
            std::make_shared<libraryimport::PathFolderAccess>(), libraryimport::FolderGrantStore::memoryOnly())),
        importsettings::importAfterAddingProvider.overrideWith([this, choice](services::Ref&) {
          auto n = std::make_shared<importsettings::ImportAfterAdding>(prefs_);
          // The choice is stored before the notifier is handed out, so the first reader already
          // finds the one the test asked for.
          test::await(n->set(choice));
          return n;
        }),
        repositories::transcriptionServiceProvider.overrideWithValue(std::static_pointer_cast<repositories::TranscriptionService>(jobs_)),
        repositories::dockVisibleProvider.overrideWithValue(dock),
        repositories::dockLipVisibleProvider.overrideWithValue(false),
        repositories::chaptersProvider.overrideWith([this](services::Ref&, const QString&) {
          ++chapterReads_;
          return std::make_shared<services::FutureNotifier<std::vector<repositories::Chapter>>>(
              services::AsyncValue<std::vector<repositories::Chapter>>::data({}));
        }),
    };
    registry_ = std::make_unique<services::Registry>(std::move(o));
    // Watching keeps the chapter list of "b" in use, so a refresh runs its builder again. The
    // count is then set back to zero, which leaves the first build out: chapterReads_ counts only
    // the reads an add causes.
    registry_->watch(repositories::chaptersProvider("b"), &watcher_, [](const auto&) {});
    chapterReads_ = 0;
    window_.resize(1200, 800);
    window_.show();
  }
  void TearDown() override {
    // The flyout goes first, while the registry that knows it still exists. The other widgets
    // follow, and the registry goes last.
    if (auto* open = AddChaptersFlyout::current(*registry_)) delete open;
    // Only direct children are listed, because deleting a widget also deletes those inside it. A
    // list of all descendants would soon hold pointers to deleted widgets.
    for (QWidget* w : window_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
    registry_.reset();
  }
  std::shared_ptr<AddChaptersController> controller() { return registry_->notifier(addChaptersProvider); }
  AddChaptersState state() { return registry_->read(addChaptersProvider); }
  // Starts an add of the picked files and opens the flyout, as the book page does.
  bool start() {
    // The answer tells whether an add began, not whether it finished: it comes back true while the
    // appender is still held at its gate.
    const bool started = await(controller()->start("b", "The Book"));
    if (started) AddChaptersFlyout::show(&window_, *registry_);
    return started;
  }
  AddChaptersFlyout* flyout() { return AddChaptersFlyout::current(*registry_); }
  // False when no flyout is open. Visibility is judged relative to the flyout, so a button counts
  // as offered even while the flyout itself is out of sight.
  bool has(const QString& key) {
    auto* w = flyout() ? flyout()->findChild<QWidget*>(key) : nullptr;
    return w && w->isVisibleTo(flyout());
  }
  // Waits for the flow's state to become the given alternative. The flyout may still show its
  // former content at that moment, which is why many tests then wait one more turn.
  template <class T>
  bool settlesAs() {
    return waitUntil([this] { return std::holds_alternative<T>(state()); });
  }

  std::shared_ptr<ScriptedAppender> appender_ = std::make_shared<ScriptedAppender>();
  std::shared_ptr<Jobs> jobs_ = std::make_shared<Jobs>();
  std::shared_ptr<QStringList> picked_ = std::make_shared<QStringList>(QStringList{"/music/a.mp3", "/music/b.mp3"});
  std::shared_ptr<prefs::PreferenceStore> prefs_;
  std::unique_ptr<services::Registry> registry_;
  QObject watcher_;
  QWidget window_;
  int chapterReads_ = 0;
};

TEST_F(AddChaptersFlowTest, NoPickNoAppenderOrARunningAddStartsNothing) {
  build(importsettings::TranscribeChoice::ask, false, false);
  EXPECT_FALSE(await(controller()->start("b", "The Book"))) << "demo data has no appender";
  build();
  picked_->clear();
  EXPECT_FALSE(start()) << "the picker was closed";
  EXPECT_EQ(flyout(), nullptr);
  *picked_ = {"/music/a.mp3"};
  // Without the gate the add could finish at once, and there would be no running add for the
  // checks that follow.
  appender_->gate = async::Promise<std::monostate>();
  ASSERT_TRUE(start());
  EXPECT_TRUE(controller()->busy());
  EXPECT_FALSE(start()) << "one add at a time";
  controller()->dismiss();
  EXPECT_TRUE(std::holds_alternative<AddChaptersWorking>(state())) << "no dismissing a running add";
  AddChaptersFlyout::show(&window_, *registry_);
  EXPECT_EQ(window_.findChildren<QWidget*>("chapters-flyout", Qt::FindDirectChildrenOnly).size(), 1)
      << "shown twice, one flyout";
  EXPECT_EQ(flyout()->titleText(), "Adding chapters to The Book");
  EXPECT_EQ(flyout()->detailText(), "Reading 1 of 2: a.mp3");
  EXPECT_TRUE(has("chapters-progress"));
  EXPECT_TRUE(has("chapters-stop"));
  // Setting the result this late is enough, because the appender reads it only after the gate
  // opens.
  appender_->result = AddChaptersResult{1, {}, 0};
  appender_->gate->complete(std::monostate{});
  EXPECT_TRUE(settlesAs<AddChaptersDone>());
}

// The open flyout belongs to its registry: another registry has none open,
// and the flyout leaves this one's slot as it goes.
TEST_F(AddChaptersFlowTest, TheOpenFlyoutIsOnlyItsOwnRegistrys) {
  build();
  appender_->gate = async::Promise<std::monostate>();
  ASSERT_TRUE(start());
  ASSERT_NE(flyout(), nullptr);
  services::Registry other;
  EXPECT_EQ(AddChaptersFlyout::current(other), nullptr) << "another registry's windows show none";

  appender_->result = AddChaptersResult{1, {}, 0};
  appender_->gate->complete(std::monostate{});
  ASSERT_TRUE(settlesAs<AddChaptersDone>());
  // Dismissing returns the flow to idle, and the slot has to be empty on the very next line, with
  // no event loop turn in between.
  controller()->dismiss();
  EXPECT_EQ(flyout(), nullptr) << "the idle flow leaves the slot at once";
  EXPECT_EQ(AddChaptersFlyout::current(other), nullptr);
}

TEST_F(AddChaptersFlowTest, AskOffersTranscriptionFirstAndSeeWhyOnceItIsAnswered) {
  build(importsettings::TranscribeChoice::ask);
  appender_->result = AddChaptersResult{2, {skip("notes.txt")}, 2};
  ASSERT_TRUE(start());
  ASSERT_TRUE(settlesAs<AddChaptersDone>());
  ASSERT_TRUE(nextTurn());  // the new content shows on the next turn
  EXPECT_EQ(flyout()->titleText(), "Added 2 chapters to The Book");
  EXPECT_EQ(flyout()->detailText(), "1 left out, 2 copied into Varnolet");
  EXPECT_TRUE(has("chapters-transcribe-now") && has("chapters-transcribe-later"));
  // One file was left out, so there is a list to see, but the transcription offer comes first and
  // See why waits for the answer.
  EXPECT_FALSE(has("chapters-see-why"));
  EXPECT_EQ(chapterReads_, 1) << "the chapter list is read again";
  EXPECT_EQ(appender_->calls, QStringList{"b:/music/a.mp3,/music/b.mp3"});
  flyout()->findChild<kit::VnSecondaryButton*>("chapters-transcribe-later")->activate();
  ASSERT_TRUE(nextTurn());
  EXPECT_FALSE(has("chapters-transcribe-now"));
  EXPECT_TRUE(has("chapters-see-why"));
  EXPECT_TRUE(jobs_->started.isEmpty());
  flyout()->findChild<kit::VnSecondaryButton*>("chapters-see-why")->activate();
  ASSERT_TRUE(nextTurn());
  auto* list = window_.findChild<QWidget*>("chapters-skipped");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->maximumWidth(), 560);
  // The dialog can reach its 560 only if the window has room for it with 24 on each side, 608 in
  // all. The check is skipped if the window ended up narrower than was asked for.
  if (window_.width() >= 560 + 2 * 24) {
    EXPECT_EQ(list->width(), 560) << "the dialog keeps its own width";
  }
  QStringList texts;
  for (auto* label : list->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("Files that were left out"));
  EXPECT_TRUE(texts.contains("notes.txt"));
  EXPECT_TRUE(texts.contains("Not an audio file Varnolet can play."));
  list->findChild<kit::VnPrimaryButton*>("chapters-skipped-close")->activate();
  flyout()->findChild<kit::VnIconButton*>("chapters-dismiss")->activate();
  EXPECT_TRUE(std::holds_alternative<AddChaptersIdle>(state()));
  EXPECT_TRUE(waitUntil([this] { return flyout() == nullptr; })) << "idle closes the flyout";
}

TEST_F(AddChaptersFlowTest, NowStartsTranscriptionByItselfAndOneChapterIsSingular) {
  build(importsettings::TranscribeChoice::now);
  appender_->result = AddChaptersResult{1, {}, 0};
  ASSERT_TRUE(start());
  ASSERT_TRUE(settlesAs<AddChaptersDone>());
  // Nobody presses anything here: the stored choice alone has to start the job. That happens
  // asynchronously, hence the wait.
  EXPECT_TRUE(waitUntil([this] { return jobs_->started == QStringList{"b"}; }));
  ASSERT_TRUE(nextTurn());
  EXPECT_EQ(flyout()->titleText(), "Added 1 chapter to The Book");
  // With no file left out and none copied there is nothing to add to the title, so the detail
  // stays empty.
  EXPECT_EQ(flyout()->detailText(), QString());
  EXPECT_FALSE(has("chapters-transcribe-now"));
  EXPECT_FALSE(has("chapters-see-why"));
}

TEST_F(AddChaptersFlowTest, AFinishedAddWithNothingLeftToChooseGoesAfterTheToastTime) {
  build(importsettings::TranscribeChoice::ask);
  appender_->result = AddChaptersResult{1, {}, 0};
  ASSERT_TRUE(start());
  ASSERT_TRUE(settlesAs<AddChaptersDone>());
  QTimer* linger = flyout()->linger();
  EXPECT_FALSE(linger->isActive()) << "the transcription offer waits for an answer";
  flyout()->findChild<kit::VnSecondaryButton*>("chapters-transcribe-later")->activate();
  ASSERT_TRUE(waitUntil([&] { return linger->isActive(); })) << "answered, only Dismiss is left";
  // The real interval is checked first and then the timer is restarted at 20 ms, so the test need
  // not sit through the full toast time.
  EXPECT_EQ(linger->interval(), kit::kToastDuration.count());
  linger->start(20);
  EXPECT_TRUE(waitUntil([this] { return flyout() == nullptr; })) << "it goes by itself";
  EXPECT_TRUE(std::holds_alternative<AddChaptersIdle>(state()));

  // The second round has no transcription question, but it does have a left-out file. See why is
  // then still a choice, and that alone keeps the countdown from starting.
  build(importsettings::TranscribeChoice::now);
  appender_->result = AddChaptersResult{1, {skip("notes.txt")}, 0};
  ASSERT_TRUE(start());
  ASSERT_TRUE(settlesAs<AddChaptersDone>());
  EXPECT_TRUE(waitUntil([this] { return has("chapters-see-why"); }));
  EXPECT_FALSE(flyout()->linger()->isActive()) << "a list to see stays until dismissed";
}

TEST_F(AddChaptersFlowTest, AFailureOffersSeeWhyOnlyForTwoOrMoreFilesAndRefreshesNothing) {
  build();
  // With a single file the message already names it and the reason, so a list would tell nothing
  // more. The second round has two files and a general message, and there the button appears.
  appender_->refusal = AddChaptersException(AddChaptersProblem::nothingToAdd, "a.aax was not added. Copy-protected.",
                                            {skip("a.aax", ChapterSkip::protectedFile)});
  ASSERT_TRUE(start());
  ASSERT_TRUE(settlesAs<AddChaptersFailed>());
  ASSERT_TRUE(nextTurn());
  EXPECT_EQ(flyout()->titleText(), "No chapters were added to The Book");
  EXPECT_EQ(flyout()->detailText(), "a.aax was not added. Copy-protected.");
  EXPECT_FALSE(has("chapters-see-why"));
  EXPECT_TRUE(has("chapters-dismiss"));
  // No chapter was added, so the list must not be read again. A partial add, tested further down,
  // does cause one read.
  EXPECT_EQ(chapterReads_, 0);
  controller()->dismiss();
  appender_->refusal = AddChaptersException(AddChaptersProblem::nothingToAdd, "None of those files could be added.",
                                            {skip("a.aax"), skip("b.txt")});
  ASSERT_TRUE(start());
  ASSERT_TRUE(settlesAs<AddChaptersFailed>());
  ASSERT_TRUE(nextTurn());
  EXPECT_TRUE(has("chapters-see-why"));
}

TEST_F(AddChaptersFlowTest, StopEndsTheAddAsAFailureAndAnyOtherErrorIsShownAsIs) {
  build();
  appender_->gate = async::Promise<std::monostate>();
  ASSERT_TRUE(start());
  // Stopping only raises the cancel flag. The appender is parked at its gate, so the failure
  // arrives once the gate is completed on the next line.
  EXPECT_TRUE(controller()->stop());
  appender_->gate->complete(std::monostate{});
  ASSERT_TRUE(settlesAs<AddChaptersFailed>());
  ASSERT_TRUE(nextTurn());
  EXPECT_EQ(flyout()->detailText(), "Adding chapters was stopped.");
  EXPECT_FALSE(controller()->stop()) << "nothing runs any more";
  controller()->dismiss();
  // With no gate, refusal or result set, the appender throws its plain error. The controller has
  // to turn that into a failure of its own kind and keep the text.
  appender_->gate.reset();
  ASSERT_TRUE(start());
  ASSERT_TRUE(settlesAs<AddChaptersFailed>());
  // state() returns by value, so it is kept in a local variable: get_if gives a pointer into that
  // object, which would dangle if taken from a temporary.
  const AddChaptersState now = state();
  const auto* failed = std::get_if<AddChaptersFailed>(&now);
  EXPECT_EQ(failed->error->problem(), AddChaptersProblem::failed);
  EXPECT_NE(failed->error->message().indexOf("appender broke"), -1);
}

TEST_F(AddChaptersFlowTest, APartialAddSaysWhatWasAddedAndWhatWasNotAndShowsTheNewChapters) {
  build();
  // The state is a failure, yet one chapter did get in. The title therefore reads like a success,
  // and the detail joins the error with the names of the files that were not added.
  appender_->refusal = AddChaptersException(AddChaptersProblem::failed, "The copy of b1.mp3 failed.")
                           .afterPartialAdd(1, {"b1.mp3", "b2.mp3"});
  ASSERT_TRUE(start());
  ASSERT_TRUE(settlesAs<AddChaptersFailed>());
  ASSERT_TRUE(nextTurn());
  EXPECT_EQ(flyout()->titleText(), "Added 1 chapter to The Book");
  EXPECT_EQ(flyout()->detailText(), "The copy of b1.mp3 failed. Not added: b1.mp3, b2.mp3.");
  EXPECT_EQ(chapterReads_, 1) << "the chapters that were added show";
}

TEST_F(AddChaptersFlowTest, TheFlyoutSitsAtTheBottomRightOrAboveTheDock) {
  struct Case {
    bool dock;
    int windowWidth;
    int width;
    int bottomGap;
  };
  // The flyout stays 32 from the right edge in each case. With the dock the gap below is 116 + 32
  // = 148. In the 300 wide window it keeps a width of 320, so its left edge lies at 300 - 32 - 320
  // = -52, outside the window.
  for (const Case& c : {Case{false, 1200, 460, 24}, Case{true, 1200, 460, 116 + 32}, Case{false, 300, 320, 24}}) {
    build(importsettings::TranscribeChoice::ask, c.dock);
    window_.resize(c.windowWidth, 800);
    appender_->gate = async::Promise<std::monostate>();
    ASSERT_TRUE(start());
    ASSERT_TRUE(nextTurn());
    const QRect at = flyout()->geometry();
    EXPECT_EQ(at.width(), c.width);
    // QRect::right() is the last pixel inside, x + width - 1, so one more is taken off to get the
    // true gap. The bottom edge works the same way.
    EXPECT_EQ(window_.width() - at.right() - 1, 32);
    EXPECT_EQ(window_.height() - at.bottom() - 1, c.bottomGap);
    appender_->result = AddChaptersResult{1, {}, 0};
    appender_->gate->complete(std::monostate{});
    ASSERT_TRUE(settlesAs<AddChaptersDone>());
    controller()->dismiss();
    // The old flyout must be really gone, not just dismissed, before the next round builds a new
    // registry and opens its own in the same window.
    ASSERT_TRUE(waitUntil([this] { return window_.findChild<QWidget*>("chapters-flyout") == nullptr; }));
  }
}

// A modal opened while the add runs must not lie under the card: the card
// waits out of sight (out of the Tab order too) while it would cross the
// modal's card, keeps counting, and is back in its corner once it closes.
TEST_F(AddChaptersFlowTest, TheFlyoutKeepsClearOfAnOpenModalsCard) {
  build();
  appender_->gate = async::Promise<std::monostate>();
  ASSERT_TRUE(start());
  ASSERT_TRUE(nextTurn());
  // A QPointer turns null if the flyout is deleted, so the checks below can tell a hidden card
  // from one that is gone.
  QPointer<AddChaptersFlyout> card = flyout();
  ASSERT_TRUE(card && card->isVisible());
  const QRect corner = card->geometry();

  // At 1000 wide in a 1200 window the modal leaves 200 across, less than the flyout's 460, so the
  // two cannot stand side by side.
  auto* modal = new modal::VnModal(
      QStringLiteral("Settings"), [] {}, [](QWidget* parent) { return new QWidget(parent); }, QSize(1000, 700),
      &window_);
  modal->setGeometry(window_.rect());
  modal->show();
  QApplication::processEvents();
  // The modal's card is mapped into window coordinates, the same ones the flyout's geometry uses,
  // so that the two rectangles can be compared.
  const QRect sheet(modal->card()->mapTo(&window_, QPoint(0, 0)), modal->card()->size());
  ASSERT_TRUE(sheet.intersects(corner)) << "the case needs a modal over the corner";
  ASSERT_TRUE(card);
  // Hiding and moving aside would both pass. Only a visible flyout that overlaps the modal's card
  // fails.
  EXPECT_FALSE(card->isVisible() && card->geometry().intersects(sheet)) << "over the modal's card";

  // Finished and answered while out of sight, it counts down as ever.
  appender_->result = AddChaptersResult{1, {}, 0};
  appender_->gate->complete(std::monostate{});
  ASSERT_TRUE(settlesAs<AddChaptersDone>());
  // Answers the transcription offer through the controller, since its buttons may be out of sight.
  // With the offer answered the countdown can start.
  controller()->later();
  ASSERT_TRUE(waitUntil([&] { return card && card->linger()->isActive(); }));
  EXPECT_FALSE(card->isVisible() && card->geometry().intersects(sheet));

  delete modal;
  EXPECT_TRUE(waitUntil([&] { return card && card->isVisible(); })) << "the card comes back";
  ASSERT_TRUE(card);
  // Only the bottom right corner is compared: the content went from progress to a finished add
  // meanwhile, so the size may differ while the anchor must not.
  EXPECT_EQ(card->geometry().bottomRight(), corner.bottomRight()) << "in its corner";
  controller()->dismiss();
}

}  // namespace
}  // namespace vn::addchapters
