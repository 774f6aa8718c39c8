// The Add audiobook dialog and its progress flyout as real widgets offscreen,
// over the add controller and a library whose adds wait for the test.
#include "desktop/features/add/dialog/add_dialog.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "desktop/features/add/dialog/add_controls.h"
#include "desktop/features/add/dialog/add_progress_flyout.h"
#include "desktop/state/corner_flyout.h"
#include "desktop/state/navigation.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/util/async/async_gate.h"
#include "tests/desktop/features/library/screen_rig.h"

namespace vn::add {
namespace {

using test::waitUntil;

// Adds each file as a book once the gate opens.
class GatedLibrary : public test::HandFedLibrary {
 public:
  // Closed at first, so an import stays under way until the test opens it. Shared, because a
  // waiting add holds on to it too.
  std::shared_ptr<async::AsyncGate> gate = std::make_shared<async::AsyncGate>();
  // Read after the wait, so a test may set it while an add is already held at the gate, as long as
  // the gate is still closed.
  bool refuse = false;  // each add fails once the gate opens
  QCoro::Task<repositories::Book> addAudiobook(QString path) override {
    // A local copy lives in the coroutine's frame and keeps the gate alive while the add is
    // suspended.
    auto gate = this->gate;
    // An open gate is not waited for: its signal has already been sent, and a wait for it would
    // not end.
    if (!gate->isOpen()) co_await qCoro(gate.get(), &async::AsyncGate::done);
    if (refuse) throw importerrors::ImportException(importerrors::ImportProblem::corrupt, QFileInfo(path).fileName());
    repositories::Book book;
    book.id = QStringLiteral("b1");
    // The title is the file name without its last suffix: "books/My Story.mp3" becomes "My Story".
    // The id is the same for each book, so these tests can't tell books apart by it.
    book.title = QFileInfo(path).completeBaseName();
    co_return book;
  }
};

struct AddDialogTest : ::testing::Test, test::ScreenRig {
  std::shared_ptr<GatedLibrary> library = std::make_shared<GatedLibrary>();
  AddAudiobookModal* modal = nullptr;
  int closes = 0;
  QTemporaryDir grabs;

  // Puts the library in place before the registry is built, then records the request in
  // modalProvider and shows the dialog. Both are needed: the flyout looks at the provider, while
  // the tests work on the widget.
  void open(QSize size = {1000, 800}, bool pick = false) {
    build({repositories::libraryRepositoryProvider.overrideWithValue(std::shared_ptr<repositories::LibraryRepository>(library))},
          size);
    registry->notifier(state::modalProvider)->open(state::AddAudiobookModalRequest{pick});
    modal = show(new AddAudiobookModal(
        *registry,
        [this] {
          // Counts the closings and clears the request. Without the clearing the flyout would
          // still take the dialog for open and stay hidden.
          ++closes;
          registry->notifier(state::modalProvider)->close();
          // As the shell's modal layer takes a closed dialog away.
          modal->hide();
        },
        pick));
  }
  std::shared_ptr<AddController> controller() { return registry->notifier(addControllerProvider); }
  AddState state() { return registry->read(addControllerProvider); }
  // Leaves the flow in the middle of an import, provided the gate is closed. The add runs detached
  // because it can't finish before the test opens the gate. A failed ASSERT in here leaves this
  // helper only, not the test that called it.
  void startImport() {
    diagnostics::runDetached(controller()->addDropped({QStringLiteral("books/My Story.mp3")}));
    ASSERT_TRUE(waitUntil([&] { return stateAs<AddImporting>(state()) != nullptr; }));
  }
  // The flyout of an add that added nothing, once it says so; null when
  // there is none.
  AddProgressFlyout* flyoutOfAFailedAdd() {
    open({1200, 800});
    // The refusal has to be set before the gate opens, or the add would go through as a success.
    library->refuse = true;
    startImport();
    // Closing the dialog during the import is what brings up the flyout, so this comes before the
    // gate is opened.
    QTest::keyClick(modal, Qt::Key_Escape);
    AddProgressFlyout* flyout = AddProgressFlyout::current(*registry);
    if (!flyout) return nullptr;
    library->gate->open();
    if (!waitUntil([&] { return find<QLabel>("flyout-headline")->text() == "Nothing was added"; })) return nullptr;
    // Lets pending layout work run, so callers can measure the card.
    QApplication::processEvents();
    return flyout;
  }
  // The dialog follows its window through events, so its size is awaited and not read at once.
  void resizeTo(QSize size) {
    window->resize(size);
    ASSERT_TRUE(waitUntil([&] { return modal->size() == size; }));
  }
  // Saves a grab of `w` beside the test's other grabs and answers it (a BMP: nobody
  // opens these after the run, and it is written uncompressed in a tenth of a PNG's time).
  QImage grab(QWidget* w, const QString& name) {
    const QImage image = w->grab().toImage();
    EXPECT_TRUE(image.save(QDir(grabs.path()).filePath(name + QStringLiteral(".bmp"))));
    return image;
  }
  // Runs while the registry and the window still exist; the rig and the members are destroyed only
  // after it.
  void TearDown() override {
    // The flow must not wait on the gate past the test.
    library->gate->open();
    waitUntil([&] { return registry && !controller()->busy(); });
    // The flyout goes before the registry it was shown over. A test that never built the rig has
    // no registry to ask.
    if (auto* flyout = registry ? AddProgressFlyout::current(*registry) : nullptr) delete flyout;
  }
};

TEST_F(AddDialogTest, SizeCompactModeKeysAndTheStepIndicator) {
  open({1000, 800});
  EXPECT_NE(modal->findChild<QWidget*>("modal-scrim"), nullptr);
  EXPECT_EQ(modal->card()->objectName(), "vn-modal");
  // 90% of 1000 is 900, and 90% of 800 is 720, which is also the greatest height.
  EXPECT_EQ(modal->card()->size(), QSize(900, 720));
  EXPECT_TRUE(modal->compact());
  auto* steps = find<AddStepIndicator>("add-steps");
  ASSERT_TRUE(steps);
  EXPECT_EQ(steps->accessibleName(), "Step 1 of 3: Choose");
  EXPECT_TRUE(steps->compact());
  // When compact, only the current step spells out its name.
  EXPECT_TRUE(steps->showsName(0));
  EXPECT_FALSE(steps->showsName(1));
  EXPECT_FALSE(steps->showsName(2));
  auto* close = find<kit::VnIconButton>("modal-close");
  ASSERT_TRUE(close);
  EXPECT_EQ(close->toolTip(), "Close (Esc)");
  EXPECT_EQ(modal->title(), "Add audiobook");
  EXPECT_TRUE(shown("choose-step"));

  const QImage compact = grab(modal, "dialog-compact");
  const auto& palette = desktoptheme::VnContext::vn(modal);
  EXPECT_NE(compact.pixelColor(4, 4), palette.surface) << "the scrim lies around the card";
  // A point halfway along the card's top edge and 4 pixels down, away from the corners. It is in
  // widget coordinates, so it is scaled by the pixel ratio before the grabbed image is read.
  const QPoint inCard = modal->card()->geometry().topLeft() + QPoint(modal->card()->width() / 2, 4);
  EXPECT_EQ(compact.pixelColor(inCard * compact.devicePixelRatio()).rgb(), palette.surface.rgb());

  // The room now gives a card of 990, past the compact range. The dialog and step indicator are
  // the same objects as before, so they must follow a resize while shown.
  resizeTo({1100, 800});
  EXPECT_EQ(modal->card()->width(), 990);
  EXPECT_FALSE(modal->compact());
  EXPECT_FALSE(steps->compact());
  EXPECT_TRUE(steps->showsName(1) && steps->showsName(2));
  EXPECT_GT(steps->sizeHint().width(), 0);
  grab(modal, "dialog-wide");

  resizeTo({2400, 1600});
  EXPECT_EQ(modal->card()->size(), QSize(1140, 720));
}

TEST_F(AddDialogTest, EscapeTheScrimAndTheCloseButtonClose) {
  open();
  // The dialog takes focus as it is shown, so Escape works at once.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : modal, Qt::Key_Escape);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(registry->read(state::modalProvider));

  // The close callback hides the dialog but doesn't delete it, so the same one can be closed again
  // and counted further.
  QTest::mouseClick(modal, Qt::LeftButton, {}, modal->card()->geometry().center());
  EXPECT_EQ(closes, 1) << "a press on the card is no scrim tap";
  // The card takes 900 of the 1000 pixels across, which leaves this corner to the scrim.
  QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(closes, 2);

  find<kit::VnIconButton>("modal-close")->activate();
  EXPECT_EQ(closes, 3);
  EXPECT_FALSE(AddProgressFlyout::current(*registry)) << "no flyout when nothing is importing";
}

TEST_F(AddDialogTest, ARefusedConfirmationLeavesTheDialogOpen) {
  open();
  // Nothing has been picked or scanned, so there is no review to confirm: startAdd answers false
  // and must not call the close callback.
  EXPECT_FALSE(modal->startAdd());
  EXPECT_EQ(closes, 0);
  EXPECT_FALSE(AddProgressFlyout::current(*registry));
}

TEST_F(AddDialogTest, PickingWhileBusyStartsNoPicker) {
  open();
  startImport();
  // This dialog asks for a picker right away, over the same registry and so the same running flow.
  auto* second = new AddAudiobookModal(*registry, [] {}, true, window.get());
  second->show();
  // The picker may be started from the event loop; two rounds also cover a start that posts a
  // further event.
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_TRUE(stateAs<AddImporting>(state())) << "a busy flow is never interrupted";
  // The step comes from the shared flow, so a dialog that didn't start the import still opens at
  // the last step.
  EXPECT_EQ(second->steps()->step(), AddStep::add);
  delete second;
}

// The one flyout is one per registry: a window over another registry shows
// its own while the first is up, and neither's going touches the other.
TEST_F(AddDialogTest, EachRegistryKeepsItsOwnFlyout) {
  open({1200, 800});
  startImport();
  QTest::keyClick(modal, Qt::Key_Escape);
  AddProgressFlyout* first = AddProgressFlyout::current(*registry);
  ASSERT_TRUE(first);

  test::ScreenRig other;
  other.build({}, {1200, 800});
  // The flyout is asked for from a widget inside the window, and it finds the window to lie over
  // from there.
  auto* inside = new QWidget(other.window.get());
  AddProgressFlyout::show(inside, *other.registry);
  // A guarded pointer, as the flyout is deleted below while this variable lives on.
  QPointer<AddProgressFlyout> second = AddProgressFlyout::current(*other.registry);
  ASSERT_TRUE(second) << "the other window is not refused because this one shows a flyout";
  EXPECT_NE(second.data(), first);
  EXPECT_EQ(second->window(), other.window.get());
  EXPECT_EQ(AddProgressFlyout::current(*registry), first);

  // Deleting the widget is enough to clear the registry's entry; there is no separate call to sign
  // off.
  delete second.data();
  EXPECT_FALSE(AddProgressFlyout::current(*other.registry));
  EXPECT_EQ(AddProgressFlyout::current(*registry), first) << "this registry's flyout stays";
}

TEST_F(AddDialogTest, ClosingDuringAnImportHandsOverToTheFlyout) {
  open({1200, 800});
  startImport();
  EXPECT_EQ(modal->steps()->accessibleName(), "Step 3 of 3: Add");
  QTest::keyClick(modal, Qt::Key_Escape);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(stateAs<AddImporting>(state())) << "closing leaves the import running";

  AddProgressFlyout* flyout = AddProgressFlyout::current(*registry);
  ASSERT_TRUE(flyout);
  // Asking again while one is up keeps the existing card instead of replacing it or stacking a
  // second.
  AddProgressFlyout::show(modal, *registry);
  EXPECT_EQ(AddProgressFlyout::current(*registry), flyout) << "one flyout at a time";
  EXPECT_EQ(window->findChildren<QWidget*>("add-flyout").size(), 1);
  QApplication::processEvents();
  EXPECT_TRUE(flyout->visibleCard());
  EXPECT_EQ(flyout->geometry().top(), AddProgressFlyout::kTop);
  // QRect's right() is the last pixel inside, one less than the edge, hence the further 1. The
  // bottom edge below gets its 1 back for the same reason.
  EXPECT_EQ(window->width() - flyout->geometry().right() - 1, AddProgressFlyout::kRight);
  EXPECT_EQ(registry->read(state::cornerFlyoutProvider), flyout->geometry().bottom() + 1)
      << "the badge card, which shares the corner, learns how far down the card reaches";
  EXPECT_GE(flyout->width(), AddProgressFlyout::kMinWidth);
  EXPECT_LE(flyout->width(), AddProgressFlyout::kMaxWidth);
  // While importing, the card shows the file's name with its suffix; the book's own title is known
  // only once the library has answered.
  EXPECT_EQ(find<QLabel>("flyout-headline")->text(), "Adding My Story.mp3");
  EXPECT_TRUE(shown("flyout-show"));
  EXPECT_TRUE(shown("flyout-stop"));
  const QImage card = grab(flyout, "flyout-importing");
  EXPECT_EQ(card.pixelColor(card.width() / 2, 3 * card.devicePixelRatio()).rgb(),
            desktoptheme::VnContext::vn(flyout).popover.rgb());

  // Done: a clean single add lingers, but not while the dialog is open.
  library->gate->open();
  ASSERT_TRUE(waitUntil([&] { return stateAs<AddDone>(state()) != nullptr; }));
  // The flow's state changes first and the card follows, so its texts and buttons are awaited on
  // their own.
  ASSERT_TRUE(waitUntil([&] { return find<QLabel>("flyout-headline")->text() == "Added My Story"; }));
  EXPECT_TRUE(waitUntil([&] { return shown("flyout-dismiss") != nullptr; }));
  EXPECT_FALSE(shown("flyout-show"));
  EXPECT_TRUE(flyout->lingering());
  // Only the provider is told here and no dialog is built: the card hides because of the request,
  // not because a widget covers it.
  registry->notifier(state::modalProvider)->open(state::AddAudiobookModalRequest{false});
  EXPECT_FALSE(flyout->lingering());
  EXPECT_FALSE(flyout->visibleCard());
  EXPECT_EQ(registry->read(state::cornerFlyoutProvider), 0) << "a hidden card leaves the corner free";
  registry->notifier(state::modalProvider)->close();
  EXPECT_EQ(registry->read(state::cornerFlyoutProvider), flyout->geometry().bottom() + 1);
  EXPECT_TRUE(flyout->lingering()) << "showing again starts the countdown anew";

  // Dismissing resets the flow at once, while the card itself goes later. That is why the state is
  // checked directly and the widget's end is awaited.
  static_cast<kit::VnPressable*>(find("flyout-dismiss"))->activate();
  EXPECT_TRUE(stateAs<AddIdle>(state()));
  // Turns null when the widget is destroyed, which the wait can watch without touching freed
  // memory.
  QPointer<AddProgressFlyout> gone(flyout);
  EXPECT_TRUE(waitUntil([&] { return gone.isNull(); })) << "the flyout leaves once the flow is idle";
  EXPECT_FALSE(AddProgressFlyout::current(*registry));
  EXPECT_EQ(registry->read(state::cornerFlyoutProvider), 0);
}

// The card keeps the answers of its second row inside it when another dialog
// opens over the window, and its texts follow a change of theme made while
// it is shown.
TEST_F(AddDialogTest, TheFlyoutsAnswersStayWholeUnderADialogAndItsTextsFollowTheTheme) {
  AddProgressFlyout* flyout = flyoutOfAFailedAdd();
  ASSERT_TRUE(flyout);
  ASSERT_TRUE(shown("flyout-see-why"));
  // Looks the button up anew on each call, since the card may have made new answers in between,
  // and maps it into the card's coordinates to compare the two.
  const auto inside = [&] {
    QWidget* answer = find("flyout-see-why");
    return flyout->rect().contains(QRect(answer->mapTo(flyout, QPoint(0, 0)), answer->size()));
  };
  EXPECT_TRUE(inside());
  // A settings request, unlike one for the add dialog, leaves the card visible, and it makes the
  // card lay itself out again.
  registry->notifier(state::modalProvider)->open(state::SettingsModalRequest{});
  QApplication::processEvents();
  ASSERT_TRUE(flyout->visibleCard());
  EXPECT_TRUE(inside()) << "the card was laid out again before its new answers had their size";

  // The theme is set on the window, and the flyout has to pick it up from there.
  desktoptheme::installVnTheme(window.get(), desktoptheme::buildVnTheme(desktoptheme::VnPalette::dark()));
  QApplication::processEvents();
  // Fetched after the change, so the labels are compared with the theme now in force. The
  // brightness check shows that the dark one did arrive; without it, matching colours could still
  // be the old ones.
  const auto& dark = desktoptheme::VnContext::vn(flyout);
  ASSERT_EQ(dark.brightness, theme::Brightness::dark);
  EXPECT_EQ(find<QLabel>("flyout-headline")->palette().color(QPalette::WindowText), dark.textPrimary);
  EXPECT_EQ(find<QLabel>("flyout-detail")->palette().color(QPalette::WindowText), dark.textSecondary);
  registry->notifier(state::modalProvider)->close();
}

// A title longer than the card is cut with an ellipsis, not at the card's edge.
TEST_F(AddDialogTest, AFlyoutLineTooLongForTheCardEndsInAnEllipsis) {
  open({1200, 800});
  // Goes to the controller directly, because startImport adds a file with a short name.
  diagnostics::runDetached(controller()->addDropped(
      {QStringLiteral("books/The Remarkable and Entirely True Account of a Voyage Around the Lantern Garden.mp3")}));
  ASSERT_TRUE(waitUntil([&] { return stateAs<AddImporting>(state()) != nullptr; }));
  QTest::keyClick(modal, Qt::Key_Escape);
  ASSERT_TRUE(AddProgressFlyout::current(*registry));
  QApplication::processEvents();
  for (const char* key : {"flyout-headline", "flyout-detail"}) {
    auto* label = find<QLabel>(key);
    ASSERT_TRUE(label) << key;
    auto* text = dynamic_cast<AddText*>(label);
    // text() may still hold the full title; shownLines() gives what is really painted, cut
    // included. A plain label has no such split, so its text is used as it stands.
    const QString drawn = text ? text->shownLines().join(QLatin1Char(' ')) : label->text();
    // Measured in the label's own font, so the check holds whatever font the machine has.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(drawn), label->contentsRect().width()) << key << ": " << drawn.toStdString();
    EXPECT_TRUE(drawn.endsWith(QChar(0x2026))) << key << ": " << drawn.toStdString();
  }
  grab(AddProgressFlyout::current(*registry), "flyout-long-title");
}

// A batch that added nothing is not marked with the tick of a success.
TEST_F(AddDialogTest, TheFlyoutOfABatchThatAddedNothingShowsNoTick) {
  AddProgressFlyout* flyout = flyoutOfAFailedAdd();
  ASSERT_TRUE(flyout);
  const auto& palette = desktoptheme::VnContext::vn(flyout);
  // Counts pixels close to a colour, as smoothed edges and blending keep many from matching it
  // exactly. The differences of the three channels are summed and must stay under 24: 7 off in
  // each makes 21 and counts, 8 off in each makes 24 and doesn't.
  const auto countNear = [](const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                 std::abs(c.blue() - colour.blue()) < 24;
      }
    }
    return n;
  };
  // The mark: the card's 28-pixel square before its texts.
  QWidget* mark = nullptr;
  // Takes the first descendant of exactly that size, so a change to the mark's size or another
  // widget of 28 by 28 ahead of it would upset this search.
  for (QWidget* w : find("add-flyout")->findChildren<QWidget*>()) {
    if (!mark && w->size() == QSize(28, 28)) mark = w;
  }
  ASSERT_TRUE(mark);
  const QImage icon = grab(mark, "flyout-nothing-added-icon");
  EXPECT_EQ(countNear(icon, palette.success), 0) << "no success colour";
  // Needed beside the check above, which an empty icon would pass too.
  EXPECT_GT(countNear(icon, palette.danger), 40) << "the trouble colour";
  grab(flyout, "flyout-nothing-added");
}

TEST_F(AddDialogTest, WithoutARootOverlayThereIsNoFlyoutButClosingWorks) {
  open();
  // With an import running, closing would normally hand over to a flyout, so its absence below is
  // due to the missing window.
  startImport();
  bool closed = false;
  // Has no parent, so it is in no window that could carry a flyout, and the unique_ptr has to own
  // it.
  auto alone = std::make_unique<AddAudiobookModal>(*registry, [&] { closed = true; }, false);
  // Gives the dialog its registry directly, as there is no parent to inherit it from.
  services::ProviderScope::attach(alone.get(), registry.get());
  alone->closeDialog();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(AddProgressFlyout::current(*registry));
}

TEST_F(AddDialogTest, SharedControls) {
  open();
  auto* toggle = new AddToggle(modal->card());
  std::vector<bool> told;
  toggle->setOnChanged([&](bool v) { told.push_back(v); });
  toggle->show();
  toggle->resize(toggle->sizeHint());
  EXPECT_GE(toggle->contentRect().width(), AddToggle::kBox.width());
  EXPECT_GE(toggle->contentRect().height(), AddToggle::kBox.height());
  // Activating only reports the wanted value, here true. The owner must answer with setValue, or
  // the switch stays where it was.
  toggle->activate();
  EXPECT_EQ(told, std::vector<bool>{true});
  EXPECT_FALSE(toggle->value()) << "the switch keeps no state of its own";
  toggle->setValue(true);
  // The knob moves over time, so its end position is awaited.
  EXPECT_TRUE(waitUntil([&] { return toggle->knobPosition() == 1.0; }));

  AddSegmented<int> segmented(modal->card());
  std::vector<int> chosen;
  segmented.set({{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}}, 2, [&](const int& v) { chosen.push_back(v); });
  segmented.view()->show();
  // option() takes a place and the callback gets a value: option(1) is "Two" with value 2, which
  // is already selected, and option(0) is "One" with value 1.
  segmented.view()->option(1)->activate();
  segmented.view()->option(0)->activate();
  EXPECT_EQ(chosen, (std::vector<int>{2, 1})) << "the selected option reports too";
  // This is a place as well: 1 is still "Two". The choice of "One" was reported but not taken
  // over, since the owner didn't call set again.
  EXPECT_EQ(segmented.view()->selected(), 1);
}

}  // namespace
}  // namespace vn::add
