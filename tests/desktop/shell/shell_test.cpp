// The main window shell: its layers, page and modal transitions, the dock's
// clearance, drops, Esc and search, the reader link, the lifecycle, and the
// root view showing it.
#include <QDragEnterEvent>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "desktop/app/listening_recorder.h"
#include "desktop/data/repositories/mock_library.h"
#include "desktop/features/add/dialog/add_progress_flyout.h"
#include "desktop/services/add/add_controller.h"
#include "desktop/services/add/import_settings/import_pickers.h"
#include "desktop/features/companion/motion_policy.h"
#include "desktop/features/modal/profile_modal.h"
#include "desktop/features/modal/settings_modals.h"
#include "desktop/ui/modal/vn_modal.h"
#include "desktop/features/phone/place/place_chip.h"
#include "desktop/shell/drop_overlay.h"
#include "desktop/shell/modal_layer.h"
#include "desktop/shell/page_host.h"
#include "desktop/shell/sidebar.h"
#include "desktop/shell/title_bar.h"
#include "desktop/shell/varnolet_app.h"
#include "shared/core/db/database_provider.h"
#include "desktop/state/read_along_visible.h"
#include "desktop/state/reader_open.h"
#include "desktop/state/search_focus.h"
#include "desktop/state/shell_slots.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/core/util/async/async_gate.h"
#include "shared/core/prefs/set_aside_preferences.h"
#include "tests/desktop/shell/shell_fixture.h"
#include "tests/support/next_turn.h"
#include "tests/support/wait_until.h"

namespace vn::shell::test {
namespace {

using phone::placeChipVisibleProvider;
using state::readAlongVisibleProvider;
using state::readerOpenProvider;
using state::refreshIfNewDayProvider;
using state::SearchFocus;

using namespace std::chrono_literals;
using repositories::TranscriptionJob;
using state::BookRoute;
using state::Destination;
using state::TabRoute;

// Jobs as a test scripts them: one active job or none.
class ScriptedJobs final : public repositories::TranscriptionService {
 public:
  using Stream = services::ValueStream<std::optional<TranscriptionJob>>;
  // The value goes in before anything listens, so a test with a job relies on later listeners
  // still receiving it. An empty optional is added as well and stands for "no active job".
  explicit ScriptedJobs(std::optional<TranscriptionJob> active) : active_(std::make_shared<Stream>()) {
    active_->add(std::move(active));
  }
  bool available() const override { return true; }
  std::optional<QString> unavailableReason() const override { return std::nullopt; }
  std::shared_ptr<Stream> watchActive() override { return active_; }
  // The book id is ignored: a watcher of one book sees the same job as a watcher of the active
  // one.
  std::shared_ptr<Stream> watch(const QString&) override { return active_; }

 private:
  std::shared_ptr<Stream> active_;
};

std::vector<QString> childKeys(QWidget* parent) {
  std::vector<QString> keys;
  // Qt keeps children in stacking order, the lowest first, so the list returned reads from the
  // bottom layer to the top one. Children that are not widgets, such as layouts, fail the cast and
  // are passed over.
  for (QObject* child : parent->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w && w->objectName() != QLatin1String("window-edge")) keys.push_back(w->objectName());
  }
  return keys;
}

TEST_F(ShellFixture, LayersStackInTheirOrderUnderTheTitleBar) {
  build();
  auto* stack = find<QWidget>("shell-stack");
  ASSERT_NE(stack, nullptr);
  const std::vector<QString> want{"main-column",       "reader-host",      "drop-overlay",
                                  "modal-layer",       "badge-unlock-host", "phone-toast-host",
                                  "bundle-import-host", "quit-prompt-host"};
  // The whole list is compared, so a layer added, removed or raised fails here until its place is
  // written into the expected order.
  EXPECT_EQ(childKeys(stack), want);
  EXPECT_EQ(find<QWidget>("reader-host")->geometry(), stack->rect()) << "the reader covers the whole window";
  for (const char* key : {"drop-overlay", "modal-layer", "badge-unlock-host"}) {
    // Just the top edge moves, by the title bar's 40 px: a stack 900 high leaves these layers 860.
    // The title bar stays uncovered under them.
    EXPECT_EQ(find<QWidget>(key)->geometry(), stack->rect().adjusted(0, 40, 0, 0)) << key;
  }
  // Unlike the three layers above, the quit prompt's host reaches over the title bar too.
  EXPECT_EQ(find<QWidget>("quit-prompt-host")->geometry(), stack->rect());

  auto* title = shell->titleBar();
  EXPECT_EQ(title->height(), 40);
  EXPECT_EQ(title->title(), "Varnolet");
  EXPECT_TRUE(title->hasButtons()) << "own minimise, maximise and close on the frameless window";
  for (const char* key : {"title-minimize", "title-maximize", "title-close"}) EXPECT_NE(find<QWidget>(key), nullptr);

  const QRect sidebar = shell->sidebar()->geometry();
  EXPECT_EQ(sidebar.topLeft(), QPoint(8, 48)) << "8 px above and to the left";
  // QRect::bottom() is the last pixel inside the rectangle, hence the extra 1. The sidebar runs
  // from 48 to 891, which is 844 px.
  EXPECT_EQ(sidebar.bottom(), 900 - 8 - 1) << "and 8 below";
  EXPECT_EQ(shell->pageArea()->x(), sidebar.right() + 1) << "none to the right";

  EXPECT_NE(find<QWidget>("page-host"), nullptr);
  ASSERT_NE(find<QWidget>("no-modal"), nullptr);
  EXPECT_TRUE(find<QWidget>("no-modal")->isVisible());
  EXPECT_TRUE(shell->hasFocus()) << "the keys work before anything is clicked";
}

TEST_F(ShellFixture, PagesAndModalsSwitchWithTheirDurations) {
  // The last argument turns motion on. With the fixture's default the durations checked below
  // would be zero and no page or modal would be seen leaving.
  build({}, {1440, 900}, true);
  PageHost* pages = shell->pageHost();
  QWidget* home = pages->page();
  EXPECT_EQ(home->objectName(), "home-page");

  nav()->push(BookRoute{"demo-1", state::BookTab::chapters});
  // Read straight after the push, with no events processed in between: the host has to switch
  // within the call itself.
  EXPECT_EQ(pages->lastEnter(), 250ms) << "a book page comes in slower";
  EXPECT_EQ(pages->lastExit(), 240ms);
  EXPECT_EQ(pages->page()->objectName(), "book-demo-1-chapters");
  EXPECT_EQ(pages->leaving(), home) << "the old page stays while it fades out";
  // The wait ends as soon as the old page is gone. Ten seconds is merely the limit for a slow
  // machine, not the expected time.
  EXPECT_TRUE(QTest::qWaitFor([&] { return pages->leaving() == nullptr; }, 10000));

  nav()->go(Destination::library);
  EXPECT_EQ(pages->lastEnter(), 200ms);
  QWidget* library = pages->page();
  nav()->go(Destination::library);
  // The pointers are compared, so a rebuilt page that looks the same would fail. Rebuilding would
  // lose whatever the page's widgets hold, such as a scroll position.
  EXPECT_EQ(pages->page(), library) << "the same route keeps its page";

  ModalLayer* layer = shell->modalLayer();
  modal()->open(state::SettingsModalRequest{state::SettingsSection::readingProfile});
  auto* settings = dynamic_cast<modal::SettingsModal*>(layer->modal());
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(modal::VnModalAnimation::of(settings).animation->duration(), 180);
  EXPECT_FALSE(find<QWidget>("no-modal")->isVisible());

  modal()->open(state::SettingsModalRequest{state::SettingsSection::phone});
  EXPECT_EQ(layer->modal(), settings) << "a request of the same kind plays no new entrance";
  EXPECT_EQ(layer->built(), 1);
  // The second request named the phone section, yet the dialog still shows the one it was built
  // with. A request of the same kind leaves the open dialog as it is.
  EXPECT_EQ(settings->section(), state::SettingsSection::readingProfile);

  modal()->open(state::ProfileModalRequest{state::ProfileSection::badges});
  EXPECT_EQ(layer->built(), 2) << "another kind replaces it";
  EXPECT_NE(dynamic_cast<modal::ProfileModal*>(layer->modal()), nullptr);
  // During a replacement there are two modals: modal() is already the new one and leaving() the
  // old one playing its exit. The next line dereferences the old one, so its absence has to stop
  // the test.
  ASSERT_NE(layer->leaving(), nullptr);
  EXPECT_EQ(modal::VnModalAnimation::of(layer->leaving()).animation->duration(), 120) << "the exit";

  modal()->close();
  // modal() is empty at once, while the dialog itself lives on as leaving() until its exit has
  // ended.
  EXPECT_EQ(layer->modal(), nullptr);
  EXPECT_TRUE(find<QWidget>("no-modal")->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return layer->leaving() == nullptr; }, 10000));
}

// A toast with an action stays a long time; while a modal is open it must
// not lie over the modal's card, where the close button and the controls are.
// It moves clear of the card where there is room, and out of sight where there
// is none, and comes back once the modal has gone.
TEST_F(ShellFixture, AToastKeepsClearOfAnOpenModalsCard) {
  // Each window size is tried in both orders, since the one that opens second has to take account
  // of the one already there.
  struct Case {
    const char* name;
    QSize size;
    bool toastFirst;
  };
  for (const Case& c : {Case{"toast then modal, 1440", {1440, 900}, true},
                        Case{"modal then toast, 1440", {1440, 900}, false},
                        Case{"toast then modal, 1100", {1100, 700}, true},
                        Case{"modal then toast, 1100", {1100, 700}, false}}) {
    SCOPED_TRACE(c.name);
    build({}, c.size);
    kit::VnToastOptions options;
    options.actionLabel = QStringLiteral("Undo");
    options.onAction = [] {};
    // Ten minutes outlasts the waits below, so a toast that is missing at the end was not simply
    // timed out.
    options.duration = std::chrono::minutes(10);
    // QPointer turns null when the toast is deleted. The checks after the modal closes can then
    // tell a deleted toast from a hidden one without touching freed memory.
    const auto showToast = [&] { return QPointer<kit::VnToastEntry>(kit::showVnToast(shell, QStringLiteral("Saved"), options)); };
    QPointer<kit::VnToastEntry> toast;
    if (c.toastFirst) toast = showToast();
    modal()->open(state::SettingsModalRequest{state::SettingsSection::readingProfile});
    if (!c.toastFirst) toast = showToast();
    QApplication::processEvents();
    ASSERT_TRUE(toast);
    QWidget* card = shown("vn-modal");
    QWidget* close = shown("modal-close");
    ASSERT_TRUE(card && close);
    // The card, its close button and the toast may have different parents, so they are all mapped
    // into the window before being compared.
    const QRect cardRect(card->mapTo(window.get(), QPoint(0, 0)), card->size());
    const QPoint closeCentre = close->mapTo(window.get(), close->rect().center());
    // A hidden toast passes without further checks, because going out of sight is a valid answer
    // where there is no room beside the card.
    if (toast->isVisible()) {
      const QRect toastRect(toast->mapTo(window.get(), QPoint(0, 0)), toast->size());
      EXPECT_FALSE(toastRect.contains(closeCentre));
      EXPECT_FALSE(toastRect.intersects(cardRect)) << toastRect.y() << " " << cardRect.y();
      // Moving clear must not push the toast over the window's edge either.
      EXPECT_TRUE(window->rect().contains(toastRect));
    }

    modal()->close();
    // shown() finds visible widgets only, so this waits until the card is really gone, its exit
    // included.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("vn-modal") == nullptr; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return toast && toast->isVisible(); }, 10000)) << "the toast comes back";
    EXPECT_EQ(toast->y(), kit::VnToastEntry::kMarginTop) << "at its own place";
    toast->close();
    // The window goes first because its widgets use the registry. The next build() assigns the
    // registry before the window, so without these two lines the old registry would be destroyed
    // under a living window.
    window.reset();
    registry.reset();
  }
}

// The cards in the window's corners (an add's outcome with its answers, a new
// badge) live for seconds, and a modal opened meanwhile must not lie under
// them: while they would cross its card they wait out of sight, out of the
// Tab order too, and come back to their corner once it has closed.
TEST_F(ShellFixture, TheCornerCardsKeepClearOfAnOpenModalsCard) {
  struct Case {
    const char* name;
    const char* card;  // the widget that is the floating card
    int top;           // where it stands in its parent once the way is clear
  };
  for (const Case& c : {Case{"the add's outcome", "add-flyout-layer", add::AddProgressFlyout::kTop},
                        Case{"a new badge", "badge-unlock-card", 12}}) {
    // With the card first, it has to give way when the modal opens. With the modal first, it has
    // to hold back as it appears.
    for (const bool cardFirst : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (cardFirst ? ", card then modal" : ", modal then card"));
      build();
      // Brings up the card of the current case and waits until the widget exists. It uses EXPECT
      // because ASSERT needs a function that returns nothing; the callers assert the returned
      // pointer instead.
      const auto showCard = [&]() -> QPointer<QWidget> {
        // The std::string makes this compare the characters. Two plain char pointers would be
        // compared by address.
        if (c.card == std::string("badge-unlock-card")) {
          // The badge is reached the way the app does it, by an event on the bus, and not by
          // creating the card directly.
          registry->read(events::appEventBusProvider)->add(events::MilestoneCrossed{QStringLiteral("books_1")});
        } else {
          auto adds = registry->notifier(add::addControllerProvider);
          // The add runs detached, so the wait on the next line is what turns the event loop until
          // it is done. The flyout is shown after that and so has an outcome to present.
          diagnostics::runDetached(adds->addDropped({QStringLiteral("books/My Story.mp3")}));
          EXPECT_TRUE(QTest::qWaitFor([&] { return add::stateAs<add::AddDone>(adds->state()) != nullptr; }, 10000));
          add::AddProgressFlyout::show(shell->pageArea(), *registry);
        }
        // find() also returns hidden widgets. That matters when the modal is already open, as the
        // card may exist and be waiting out of sight.
        EXPECT_TRUE(QTest::qWaitFor([&] { return find<QWidget>(c.card) != nullptr; }, 10000));
        return find<QWidget>(c.card);
      };
      QPointer<QWidget> card;
      if (cardFirst) {
        card = showCard();
        ASSERT_TRUE(card && card->isVisible());
      }
      modal()->open(state::SettingsModalRequest{state::SettingsSection::readingProfile});
      if (!cardFirst) card = showCard();
      QApplication::processEvents();
      ASSERT_TRUE(card);
      QWidget* sheet = shown("vn-modal");
      ASSERT_TRUE(sheet);
      const QRect sheetRect(sheet->mapTo(window.get(), QPoint(0, 0)), sheet->size());
      if (card->isVisible()) {
        const QRect cardRect(card->mapTo(window.get(), QPoint(0, 0)), card->size());
        EXPECT_FALSE(cardRect.intersects(sheetRect)) << "over the modal's card at " << cardRect.y();
        EXPECT_TRUE(window->rect().contains(cardRect));
      }
      // Each Tab moves the focus by one stop, so the check runs after every press. It covers the
      // card's own children too, as a button inside it could take the focus while the card itself
      // does not.
      for (int i = 0; i < 40; ++i) {
        press(Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_FALSE(focused && (focused == card || card->isAncestorOf(focused))) << "Tab reached the hidden card";
      }

      modal()->close();
      ASSERT_TRUE(QTest::qWaitFor([&] { return shown("vn-modal") == nullptr; }, 10000));
      EXPECT_TRUE(QTest::qWaitFor([&] { return card && card->isVisible(); }, 10000)) << "the card comes back";
      ASSERT_TRUE(card);
      // y() is relative to the card's parent, which is why the two cases expect different numbers.
      EXPECT_EQ(card->y(), c.top) << "in its corner";
      // As in the toast test, the window has to go before the registry and before the next build.
      window.reset();
      registry.reset();
    }
  }
}

TEST_F(ShellFixture, AModalIsCentredInTheRoomBelowTheTitleBar) {
  build({}, {1100, 700});
  modal()->open(state::SettingsModalRequest{state::SettingsSection::readingProfile});
  QApplication::processEvents();
  auto* frame = dynamic_cast<modal::VnModal*>(shell->modalLayer()->modal());
  ASSERT_NE(frame, nullptr);
  // The modal's frame fills the window below the 40 px title bar: 700 - 40 = 660.
  EXPECT_EQ(frame->size(), QSize(1100, 660));
  // 90 % of 1100 by 660 is 990 by 594. Centring leaves (1100 - 990) / 2 = 55 at the side and (660
  // - 594) / 2 = 33 above.
  EXPECT_EQ(frame->card()->geometry(), QRect(55, 33, 990, 594)) << "at most 90 % of the room there is";
  // isAncestorOf() is false for the widget itself, so focus on the frame needs its own check.
  EXPECT_TRUE(frame->isAncestorOf(QApplication::focusWidget()) || frame->hasFocus()) << "Esc reaches it";
  window->resize(1300, 900);
  QApplication::processEvents();
  // Here 90 % of 1300 by 860 would be 1170 by 774, but the card stops at its own 1140 by 700.
  // Centred, that leaves 80 px at the side and 80 above.
  EXPECT_EQ(frame->card()->geometry(), QRect(80, 80, 1140, 700));
  window->resize(1100, 700);
  QApplication::processEvents();
  EXPECT_EQ(frame->card()->geometry(), QRect(55, 33, 990, 594)) << "and back when the window shrinks";
}

TEST_F(ShellFixture, UnderReducedMotionEverySwitchIsInstant) {
  build();
  nav()->push(BookRoute{"demo-1", state::BookTab::chapters});
  EXPECT_EQ(shell->pageHost()->lastEnter(), 0ms);
  EXPECT_EQ(shell->pageHost()->leaving(), nullptr);
  // The modal opens and closes before any events are processed, so it is taken down in the same
  // turn in which it was built.
  modal()->open(state::ShortcutsModalRequest{});
  modal()->close();
  QApplication::processEvents();
  // Even without motion the old modal may need a turn of the event loop to go, so this waits
  // instead of checking at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shell->modalLayer()->leaving() == nullptr; }, 10000));
}

TEST(DockClearance, ThePageHostEndsAboveTheDockAndThePlaceChip) {
  struct Case {
    const char* what;
    bool book;
    bool lip;
    bool chip;
    int inset;
  };
  // The dock is 116 px high, or 152 with the lip, and stands 16 above the bottom with 8 more over
  // it: 116 + 16 + 8 = 140 and 152 + 16 + 8 = 176. The place chip adds 48, giving 224. Without a
  // dock the chip takes no room at all.
  const std::vector<Case> cases{
      {"nothing loaded", false, false, false, 0},
      {"the dock", true, false, false, 140},
      {"the dock with the transcription lip", true, true, false, 176},
      {"lip and place chip", true, true, true, 224},
      {"place chip without the dock", false, false, true, 0},
  };
  for (const Case& c : cases) {
    // Every case gets its own harness, destroyed at the end of the round. A shared fixture would
    // carry one case's registry and window into the next.
    ShellHarness f;
    std::vector<services::Override> overrides{
        repositories::nowPlayingControllerProvider.overrideWithValue(std::make_shared<repositories::MockNowPlayingController>(
            c.book)),
        repositories::transcriptionServiceProvider.overrideWithValue(std::make_shared<ScriptedJobs>(
            c.lip ? std::optional<TranscriptionJob>(TranscriptionJob{"demo-1", 0.5}) : std::nullopt)),
        placeChipVisibleProvider.overrideWithValue(c.chip)};
    f.build(overrides);
    AppShell* shell = f.shell;
    EXPECT_EQ(shell->pageBottomInset(), c.inset) << c.what;
    QWidget* area = shell->pageArea();
    // The inset is taken off the frame around the page, so the page itself becomes shorter and the
    // dock does not cover its end.
    EXPECT_EQ(shell->pageFrame()->height(), area->height() - c.inset) << c.what;
    EXPECT_EQ(kit::ShellMetrics::of(shell->pageHost()->page()).dockInset, c.book ? 16 : 0) << c.what;
    // Pages are told the window's full 1440 px and not the width of the page area, which is
    // narrower by the sidebar.
    EXPECT_EQ(kit::ShellMetrics::of(shell->pageHost()->page()).width, 1440) << c.what;
    EXPECT_EQ(shell->edgeFade()->isVisible(), c.book) << c.what;
    EXPECT_EQ(shell->dock()->isVisible(), c.book) << c.what;
    // The chip's host follows the dock and not the chip: it is there with a book loaded even when
    // no chip is shown, and absent without a book even when the chip is wanted.
    EXPECT_EQ(shell->placeChipHost()->isVisible(), c.book) << c.what;
    // Without a book the dock, the fade and the chip's host are hidden, so their geometry says
    // nothing.
    if (!c.book) continue;
    EXPECT_EQ(shell->edgeFade()->height(), 16) << c.what;
    // The fade covers the last 16 px of the shortened page frame, just above the room kept for the
    // dock.
    EXPECT_EQ(shell->edgeFade()->geometry().bottom(), shell->pageFrame()->height() - 1) << c.what;
    const QRect dock = shell->dock()->geometry();
    EXPECT_EQ(dock.bottom(), area->height() - 16 - 1) << c.what;
    EXPECT_EQ(dock.height(), c.lip ? 152 : 116) << c.what;
    // The dock keeps 32 px free on both sides until it reaches 1040. An area of 1000 gives 936,
    // and one of 1200 gives 1040.
    EXPECT_EQ(dock.width(), std::min(1040, area->width() - 2 * 32)) << c.what;
    EXPECT_EQ(dock.x(), (area->width() - dock.width()) / 2) << "centred: " << c.what;
    // The chip's host ends where the dock's clearance begins, at 140 or 176 from the bottom. The
    // chip's own 48 px lie above that line and so are not subtracted here.
    EXPECT_EQ(shell->placeChipHost()->geometry().bottom(), area->height() - (c.lip ? 176 : 140) - 1) << c.what;
  }
}

// A value the test can flip while the shell is running. A fixed override could show the chip or
// hide it, but never the change from one to the other.
class Flag final : public services::Notifier<bool> {
 public:
  Flag() : Notifier(false) {}
  void set(bool v) { setState(v); }
};
const services::NotifierProvider<Flag> chipFlag{"chipFlag", [](services::Ref&) { return std::make_shared<Flag>(); }};

TEST_F(ShellFixture, ThePlaceChipsSpaceAnimatesInAndOut) {
  // The override watches the flag, so setting the flag recomputes the chip's visibility and the
  // shell sees an ordinary change of state.
  build({placeChipVisibleProvider.overrideWith([](services::Ref& ref) { return ref.watch(chipFlag); })}, {1440, 900},
        true);
  // The dock of the demo's paused book; the demo starts with no transcription, so no lip.
  const int base = shell->pageBottomInset();
  EXPECT_EQ(base, 140);
  registry->notifier(chipFlag)->set(true);
  // Read before the event loop has turned, so a layout that jumped straight to the full 48 px
  // would fail.
  EXPECT_LT(shell->placeChipSpace(), 48) << "it grows over 200 ms";
  // The end value is 140 + 48 = 188. It is awaited because the animation advances only while
  // events are processed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shell->pageBottomInset() == base + 48; }, 10000));
  registry->notifier(chipFlag)->set(false);
  EXPECT_GT(shell->placeChipSpace(), 0) << "and shrinks over 120 ms";
  EXPECT_TRUE(QTest::qWaitFor([&] { return shell->pageBottomInset() == base; }, 10000));
}

// The caller owns the returned data and has to keep it alive for as long as an event refers to it.
QMimeData* filesData(const QStringList& paths) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  // A web address among the files: a drop must pass it over although its name ends like an audio
  // file.
  urls << QUrl(QStringLiteral("https://example.invalid/not-a-file.mp3"));
  data->setUrls(urls);
  return data;
}

// The titles of the add flow's one-by-one adds, in the order they start.
QStringList* followAdds(services::Registry& registry, QObject* context) {
  // The list is kept on the heap because the watcher writes to it after this function has
  // returned. It is deleted together with the context, so the pointer must not be used once the
  // context is gone.
  auto* titles = new QStringList;
  QObject::connect(context, &QObject::destroyed, [titles] { delete titles; });
  registry.watch(add::addControllerProvider, context, [titles](const add::AddState& s) {
    // Other states of the flow carry no title to record and are left out, so the list holds just
    // the adds that really started.
    if (const auto* importing = add::stateAs<add::AddImporting>(s)) *titles << importing->title;
  });
  return titles;
}

TEST_F(ShellFixture, DroppedFilesOpenTheAddDialogAndGoToTheAddFlowInOrder) {
  build();
  // Declared after the fixture's members came to life, the context is destroyed at the end of the
  // test body, while the registry it watches still exists.
  QObject context;
  QStringList* added = followAdds(*registry, &context);
  // The events go to the page and not to the shell, because in the app the pointer is over a page
  // while files are dragged. The shell has to notice them from there.
  QWidget* target = shell->pageHost()->page();
  const QStringList paths{"/books/b.mp3", "/books/a folder", "/books/c.m4b"};
  std::unique_ptr<QMimeData> data(filesData(paths));
  const QPoint at(200, 200);

  QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // Qt delivers the drop only to a target that accepted the drag, so an enter that is not accepted
  // would make dropping impossible.
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_TRUE(shell->dragging());
  EXPECT_TRUE(shell->dropOverlay()->dragging());
  EXPECT_EQ(shell->dropOverlay()->shown(), 1);
  EXPECT_EQ(shell->dropOverlay()->accessibleName(), "Drop to add audiobooks. Audio files, or a folder of them");
  // During a drag the overlay takes the mouse itself. At other times it lies over the page and has
  // to let clicks through, as checked again after the leave.
  EXPECT_FALSE(shell->dropOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents));

  QDragLeaveEvent leave;
  QApplication::sendEvent(target, &leave);
  EXPECT_FALSE(shell->dragging());
  EXPECT_TRUE(shell->dropOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents));

  // The leave ended the first drag, so the drop needs a new enter before it, as in a real one.
  QDragEnterEvent again(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &again);
  QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  EXPECT_FALSE(shell->dragging());
  ASSERT_TRUE(isOpen<state::AddAudiobookModalRequest>(modalState()));
  EXPECT_FALSE(std::get<state::AddAudiobookModalRequest>(*modalState()).pick) << "no file picker for a drop";
  // The drop just starts the adds. The list is complete once the flow reports that it is done.
  ASSERT_TRUE(QTest::qWaitFor([&] { return add::stateAs<add::AddDone>(registry->read(add::addControllerProvider)); }, 5000));
  // The demo library adds the audio files one by one; the folder that is not there is passed over.
  EXPECT_EQ(*added, (QStringList{"b.mp3", "c.m4b"})) << "local files, in the order given";
}

TEST_F(ShellFixture, ADropWhileTheAddFlowIsBusyOpensTheDialogButIgnoresThePaths) {
  // The folder picker stays open until the gate opens, which keeps the flow busy.
  auto gate = std::make_shared<async::AsyncGate>();
  // The fixture's own picker cancels at once, which would end the busy state immediately. This one
  // comes later in the list of overrides and takes its place.
  build({importsettings::folderPickerProvider.overrideWithValue(
      importsettings::PathPicker([gate]() -> QCoro::Task<std::optional<QString>> {
        // An open gate is not awaited: its signal may already have been sent, and waiting for it
        // then would never end.
        if (!gate->isOpen()) co_await qCoro(gate.get(), &async::AsyncGate::done);
        co_return std::nullopt;
      }))});
  QObject context;
  QStringList* added = followAdds(*registry, &context);
  diagnostics::runDetached(registry->notifier(add::addControllerProvider)->pickFolderAndAdd());
  // The flow has to be picking before the drop arrives; otherwise the case would test an idle
  // flow.
  ASSERT_TRUE(add::stateAs<add::AddPicking>(registry->read(add::addControllerProvider)));
  std::unique_ptr<QMimeData> data(filesData({"/books/a.mp3"}));
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(shell, &enter);
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(shell, &drop);
  EXPECT_TRUE(isOpen<state::AddAudiobookModalRequest>(modalState()));
  QApplication::processEvents();
  // Events were processed first, so an add started by the drop would have had the chance to show
  // up in the list.
  EXPECT_TRUE(added->isEmpty());
  EXPECT_TRUE(add::stateAs<add::AddPicking>(registry->read(add::addControllerProvider)));
  // Opening the gate lets the picker answer "cancelled". Waiting for the idle state then ends the
  // detached coroutine before the fixture is torn down.
  gate->open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return add::stateAs<add::AddIdle>(registry->read(add::addControllerProvider)); }, 5000));
}

// Three things are open, and each press closes just the uppermost: first the modal, then the
// reader, then the book page. The fourth press finds the root tab alone and changes nothing.
TEST_F(ShellFixture, EscClosesTheModalBeforeTheReaderThenGoesBack) {
  build();
  nav()->push(BookRoute{"demo-1", state::BookTab::chapters});
  registry->notifier(readerOpenProvider)->open("demo-1");
  modal()->open(state::SettingsModalRequest{state::SettingsSection::readingProfile});
  QApplication::processEvents();

  press(Qt::Key_Escape);
  EXPECT_EQ(modalState(), nullptr);
  EXPECT_TRUE(registry->read(readerOpenProvider).has_value());
  press(Qt::Key_Escape);
  EXPECT_FALSE(registry->read(readerOpenProvider).has_value());
  EXPECT_TRUE(std::holds_alternative<BookRoute>(top()));
  press(Qt::Key_Escape);
  // The stack held the Home tab and the book, so going back leaves one entry.
  EXPECT_EQ(registry->read(state::navigationProvider).size(), 1u);
  press(Qt::Key_Escape);
  EXPECT_EQ(registry->read(state::navigationProvider).size(), 1u) << "nothing to close at the root";
}

TEST_F(ShellFixture, SearchGoesToASearchablePageAndFocusesItsField) {
  build();
  const auto focusedField = [&] {
    // The field may receive the focus some turns after the key press, for instance once its page
    // is there, so the focus is polled for up to a second.
    return QTest::qWaitFor(
        [&] {
          QWidget* w = QApplication::focusWidget();
          return w && w->objectName() == QLatin1String(SearchFocus::kLabel);
        },
        1000);
  };
  press(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(std::get<TabRoute>(top()).destination, Destination::library) << "from Home to Library";
  EXPECT_TRUE(focusedField());

  // Moves the focus off the Library's field. If it stayed there, the next check could pass on the
  // old field, as both pages use the same name.
  shell->setFocus();
  nav()->go(Destination::discover);
  nav()->push(BookRoute{"demo-2", state::BookTab::details});
  press(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(std::get<TabRoute>(top()).destination, Destination::discover) << "back to the tab under the book";
  EXPECT_TRUE(focusedField());

  nav()->go(Destination::library);
  modal()->open(state::ProfileModalRequest{state::ProfileSection::account});
  QApplication::processEvents();
  press(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(modalState(), nullptr);
  // Library is searchable itself, so the key closes the modal and leaves the route alone: still
  // one entry, with nothing pushed.
  EXPECT_EQ(registry->read(state::navigationProvider).size(), 1u);
  EXPECT_TRUE(focusedField());
}

TEST_F(ShellFixture, TheReaderLinkCountsOpenReadersAndHidesTheMainColumn) {
  build();
  auto reader = registry->notifier(readerOpenProvider);
  auto visible = registry->notifier(readAlongVisibleProvider);
  reader->open("demo-1");
  EXPECT_TRUE(visible->state());
  EXPECT_FALSE(shell->mainColumn()->isVisible());
  // Fetched while the main column is hidden, to be compared with the page after the reader has
  // closed.
  QWidget* page = shell->pageHost()->page();
  reader->open("demo-2");
  // The second open() replaces the book in the same reader, so the count stays at 1. Counting it
  // twice would leave the state visible after the single close() below.
  EXPECT_EQ(visible->open(), 1) << "another book is neither an attach nor a detach";
  reader->close();
  EXPECT_FALSE(visible->state());
  EXPECT_TRUE(shell->mainColumn()->isVisible());
  EXPECT_EQ(shell->pageHost()->page(), page) << "the main column was kept alive";
}

TEST_F(ShellFixture, ResumingRefreshesTheMotionPolicyAndTheDayFigures) {
  int probed = 0;
  int dayChecks = 0;
  auto policy = std::make_shared<desktopcompanion::MotionPolicy>([&] {
    ++probed;
    return true;
  });
  build({desktopcompanion::motionPolicyProvider.overrideWithValue(policy),
         refreshIfNewDayProvider.overrideWithValue([&](services::Registry&) { ++dayChecks; })});
  // Building the shell may already have probed the policy, so the test measures the difference
  // from here on.
  const int before = probed;
  lifecycle->set(lifecycle::AppLifecycleState::inactive);
  // Losing the activity must not probe; coming back is what does.
  EXPECT_EQ(probed, before);
  lifecycle->set(lifecycle::AppLifecycleState::resumed);
  EXPECT_EQ(probed, before + 1);
  // This count is absolute and not a difference, so it also shows that building the shell ran no
  // day check.
  EXPECT_EQ(dayChecks, 1);
  // exists() asks without creating. Reading the provider would itself create the recorder and
  // spoil the check.
  EXPECT_FALSE(registry->exists(app::listeningRecorderProvider)) << "the recorder is not created for this";
}

TEST(RootView, ShowsTheShellAndTurnsAnimationsOffWhenTheSystemSaysSo) {
  // The probe answers false, which stands for a system with animations turned off.
  auto policy = std::make_shared<desktopcompanion::MotionPolicy>([] { return false; });
  auto registry = std::make_unique<services::Registry>(
      std::vector<services::Override>{desktopcompanion::motionPolicyProvider.overrideWithValue(policy)});
  VarnoletApp root(std::move(registry), std::nullopt);
  ASSERT_NE(dynamic_cast<AppShell*>(root.shell()), nullptr);
  const auto* settings = theme::displaySettingsAt(root.shell());
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->disableAnimations);
  // A duration asked for at the shell, here 200 ms, comes back as zero, so widgets that take their
  // times this way need no check of their own.
  EXPECT_EQ(desktoptheme::VnMotion::of(root.shell(), 200ms), 0ms);
}

TEST(RootView, ALibraryThatRefusesWritesIsToldOnceNamingItsFolder) {
  auto policy = std::make_shared<desktopcompanion::MotionPolicy>([] { return false; });
  auto registry = std::make_unique<services::Registry>(
      std::vector<services::Override>{desktopcompanion::motionPolicyProvider.overrideWithValue(policy)});
  VarnoletApp root(std::move(registry), std::nullopt);
  root.resize(1200, 800);
  root.show();
  const QString database = QStringLiteral("/srv/library/varnolet.sqlite");
  // The registry was moved into the root view, so it has to be reached through the root from here
  // on.
  const auto refusals = root.registry().read(db::writeRefusalsProvider);
  // The same refusal is reported twice with the path of the database file. The notice names the
  // folder, so the expected text is built from /srv/library.
  refusals->report(db::WriteRefusal::diskFull, database);
  refusals->report(db::WriteRefusal::diskFull, database);
  QStringList shown;
  ASSERT_TRUE(vn::test::waitUntil([&] {
    // The condition runs many times, so the list is emptied at each try; otherwise labels from
    // earlier tries would pile up.
    shown.clear();
    for (const QLabel* label : root.findChildren<QLabel*>()) {
      if (label->text().contains(QStringLiteral("is full"))) shown << label->text();
    }
    return !shown.isEmpty();
  }));
  // Each refusal told is shown from a zero timer set as it is told: the turn
  // after the first shows has shown any second.
  ASSERT_TRUE(vn::test::nextTurn());
  shown.clear();
  for (const QLabel* label : root.findChildren<QLabel*>()) {
    if (label->text().contains(QStringLiteral("is full"))) shown << label->text();
  }
  // Counted afresh after the extra turn, and asserted because the next lines read the first entry.
  ASSERT_EQ(shown.size(), 1) << "told once";
  EXPECT_EQ(shown[0], writeRefusalNotice(db::WriteRefusal::diskFull, "/srv/library").message);
  EXPECT_TRUE(shown[0].contains("/srv/library")) << shown[0].toStdString();
  EXPECT_TRUE(writeRefusalNotice(db::WriteRefusal::readOnly, "/srv/library").message.contains("can't be written to"));
}

// The texts of every label in the window, joined.
QString labelTexts(const QWidget* window) {
  QStringList texts;
  for (const QLabel* label : window->findChildren<QLabel*>()) texts << label->text();
  return texts.join(u'\n');
}

TEST_F(ShellFixture, SettingsSetAsideAtThisStartAreToldOnceWithTheirKeptCopy) {
  QTemporaryDir dir;
  const QString file = QDir(dir.path()).filePath("preferences.json");
  {
    // The inner block closes the file before the store opens it, so that the text is really on
    // disk. It breaks off inside a value and cannot be parsed as JSON.
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"sidebar_expanded\": tru");
  }
  // Opening the store is what sets the damaged file aside, so it has to come before the question
  // about the kept copy.
  const auto store = prefs::PreferenceStore::openFile(file);
  ASSERT_TRUE(prefs::preferencesSetAsideFrom(file).has_value());
  // The copy's name is taken from the answer and not written out here. It then serves to recognise
  // the notice among the window's labels.
  const QString kept = QFileInfo(*prefs::preferencesSetAsideFrom(file)).fileName();
  build({prefs::sharedPrefsProvider.overrideWithValue(store)});
  ASSERT_TRUE(vn::test::waitUntil([&] { return labelTexts(window.get()).contains(kept); }, std::chrono::seconds(5)))
      << labelTexts(window.get()).toStdString();
  const QString shown = labelTexts(window.get());
  EXPECT_TRUE(shown.contains("Your settings couldn't be read"));
  // The notice writes the folder the way the platform does, with backslashes on Windows, so the
  // expected path is converted as well.
  EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(dir.path()))) << "the folder the copy is in";
  EXPECT_EQ(shown.count(kept), 1) << "said once";
}

TEST_F(ShellFixture, SettingsThatReadCleanlyAreNotMentioned) {
  build();
  // A notice could be shown a turn after the shell is up, so the events are processed before its
  // absence is checked.
  QApplication::processEvents();
  EXPECT_FALSE(labelTexts(window.get()).contains("Your settings couldn't be read"));
}

}  // namespace
}  // namespace vn::shell::test
