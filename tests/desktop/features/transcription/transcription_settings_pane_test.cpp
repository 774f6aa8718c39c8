// Settings > Transcription offscreen over the demo tools: the machine row,
// the model cards with their downloads, the device choice and what each
// choice changes in the settings.
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/transcription/transcription_screen_texts.h"
#include "desktop/features/transcription/transcription_settings_cards.h"
#include "desktop/features/transcription/transcription_settings_pane.h"
#include "shared/core/platform/platform_caps.h"
#include "tests/desktop/features/transcription/transcription_fixture.h"
#include "tests/support/await_task.h"

#include <QAccessible>
#include <algorithm>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace vn::transcription {
namespace {

// Each test sets the plan, the installed models and the failures on the fixture's tools first and
// then calls open(), so that the pane already meets them when it is built. After that a test
// changes things by clicking cards, writing settings or sending download views, and looks its
// widgets up again by key.
struct PaneTest : TranscriptionFixture {
  std::unique_ptr<SettingsTranscriptionPane> pane;

  void open() {
    // A test that needs its own overrides calls makeRegistry first; this line then leaves that
    // registry alone.
    if (!registry) makeRegistry(true);
    pane = std::make_unique<SettingsTranscriptionPane>(*registry, window.get());
    pane->resize(640, 1600);
    pane->show();
    settle();
  }
  // The pane was built on a reference to the registry, so it goes before the base fixture takes
  // its own things down.
  void TearDown() override {
    pane.reset();
    TranscriptionFixture::TearDown();
  }
  void settle() {
    // One pass can queue work that only the next one runs, such as a rebuild and then its layout,
    // hence several passes. The number is fixed, so this doesn't wait for slower answers; tests
    // use waitUntil for those.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  // The pane in a view shorter than it, with a model file picker that picks
  // the small model, whose import succeeds.
  QScrollArea* scrolledPaneThatImportsSmall() {
    makeRegistry(true, {modelFilePickerProvider.overrideWithValue([]() -> QCoro::Task<std::optional<QString>> {
      co_return QStringLiteral("ggml-small.en-q5_1.bin");
    })});
    // The picked name stands for no file on disk. The import's outcome is this prepared answer,
    // which carries the catalog's row for the small model.
    ModelImportResult ok;
    ok.row = EngineCatalog::byId(QStringLiteral("small"));
    tools->importAnswer = ok;
    auto* area = new QScrollArea(window.get());
    area->setWidgetResizable(true);
    // The height of 420 is what makes the pane overflow. The tests that scroll first wait for a
    // scroll range above 600, because the range is only known once the pane has been laid out.
    area->resize(700, 420);
    // The scroll area takes ownership of this pane and the window owns the area, so the fixture's
    // own pane pointer stays null in these tests.
    area->setWidget(new SettingsTranscriptionPane(*registry, area));
    area->show();
    settle();
    return area;
  }
  settings::AppSettings settings() { return registry->notifier(settings::settingsProvider)->state(); }
  // Writes the id straight into the settings without going through a card, so a test can also
  // store an id that no card has. It returns only after the update has finished and the pane has
  // had its event passes.
  void setModel(const QString& id) {
    test::await(registry->notifier(settings::settingsProvider)->update([id](settings::AppSettings s) {
      s.engineModel = id;
      return s;
    }));
    settle();
  }
  bool selected(const QString& key) {
    // The card is looked up on each call because a change of choice rebuilds the cards, and a kept
    // pointer would go stale. A key with no card gives false, just like a card that isn't chosen.
    auto* card = dynamic_cast<ChoiceCard*>(keyed(key));
    return card && card->selected();
  }
  // Whether the shown card is a checked radio button to assistive technology.
  bool checked(const QString& key) {
    // This asks the accessibility interface and not the card's own selected(), so it fails when
    // the two disagree or when the role is something other than a radio button.
    QWidget* shown = keyed(key);
    QAccessibleInterface* card = shown ? QAccessible::queryAccessibleInterface(shown) : nullptr;
    return card && card->role() == QAccessible::RadioButton && card->state().checkable && card->state().checked;
  }
  // Gives an empty string when nothing has the focus, which then matches no card's key.
  QString focusedKey() {
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QString();
  }
  // Plays the part of the downloader: the view goes into the stream that the pane listens to, and
  // no bytes are fetched. The view is taken by value, so a test can send the same one twice.
  void download(ModelDownloadView view) {
    tools->watchModelDownload()->add(std::move(view));
    settle();
  }
};

TEST_F(PaneTest, AnUnknownModelIdSelectsAutomaticAndNoCard) {
  makeRegistry(true);
  open();
  // No card carries this id, so the choice has to fall back to the automatic card while the
  // settings keep the unknown id.
  setModel(QStringLiteral("whisper-huge"));
  EXPECT_TRUE(selected("model-auto"));
  for (const char* key : {"model-turbo", "model-large", "model-base", "model-tiny"}) EXPECT_FALSE(selected(key)) << key;
  setModel(QStringLiteral("base"));
  EXPECT_FALSE(selected("model-auto"));
  EXPECT_TRUE(selected("model-base"));
  EXPECT_EQ(keyed("transcription-unavailable"), nullptr);
}

TEST_F(PaneTest, WithoutAUsableCardTurboIsDimmedAndAutomaticNamesSmall) {
  // The plan itself names the large model, yet the automatic card is expected to name Small below:
  // what that card says doesn't simply repeat the plan's model.
  tools->plan = EnginePlan{QStringLiteral("large"), false, QStringLiteral("Fake CPU"), QStringLiteral("noCard"), {}, 0};
  tools->installed.clear();
  open();
  auto* turbo = keyed("model-turbo");
  ASSERT_NE(turbo, nullptr);
  EXPECT_FALSE(turbo->isEnabled());
  EXPECT_NE(keyed("model-turbo-needs-card"), nullptr);
  // Turbo's file is missing too, but a card that can't be chosen offers no download. Large has the
  // same missing file and does offer one, so the missing graphics card rules out turbo and not
  // large.
  EXPECT_EQ(keyed("model-turbo-download"), nullptr);
  EXPECT_NE(keyed("model-large-download"), nullptr);
  EXPECT_EQ(keyed("model-large-needs-card"), nullptr);
  // The expected text is built with the platform read from the same registry, so the comparison
  // holds whichever platform that is.
  EXPECT_TRUE(textsOf("model-auto").contains(copy::modelAutomaticHelper(QStringLiteral("Small"), false,
                                                                         registry->read(platform::vnPlatformProvider))));
  EXPECT_EQ(textsOf("engine-plan-title"), QStringList{copy::gpuHeadline(tools->plan)});
}

TEST_F(PaneTest, EveryChoiceCardSpansItsColumnAndShowsEachOfItsLinesWhole) {
  // Without a usable card and without models: the most lines a card gets.
  tools->plan = EnginePlan{QStringLiteral("large"), false, QStringLiteral("Fake CPU"), QStringLiteral("noCard"), {}, 0};
  tools->installed.clear();
  open();
  // Counted so that the checks inside the loop can't pass by finding no card at all. The five are
  // automatic, turbo, large, base and tiny; the device cards come on top.
  int cards = 0;
  for (QWidget* widget : pane->findChildren<QWidget*>()) {
    auto* card = dynamic_cast<ChoiceCard*>(widget);
    if (!card || !card->isVisible()) continue;
    ++cards;
    const std::string key = card->objectName().toStdString();
    // One pixel of slack is allowed for rounding in the layout.
    EXPECT_GE(card->width(), card->parentWidget()->width() - 1) << key << " spans its column";
    for (QLabel* label : card->findChildren<QLabel*>()) {
      if (!label->isVisible()) continue;
      // A label's position is relative to its own parent, which may be a box inside the card, so
      // it is mapped to the card before the two rectangles are compared.
      const QRect inCard(label->mapTo(card, QPoint()), label->size());
      EXPECT_TRUE(card->rect().contains(inCard)) << key << ": " << label->text().toStdString();
      // A wrapping label needs more height the narrower it is, so its need is asked for at the
      // width it really got. Its size hint is only right for labels whose height doesn't depend on
      // the width.
      const int needed = label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
      EXPECT_GE(label->height(), needed) << key << ": " << label->text().toStdString();
    }
  }
  EXPECT_GE(cards, 5) << "the model cards at least";
}

TEST_F(PaneTest, AFailedPlanShowsTheProcessorAndKeepsTurboSelectable) {
  tools->planFails = true;
  open();
  ASSERT_TRUE(test::waitUntil([&] { return textsOf("engine-plan-title") == QStringList{"Using the processor"}; }));
  EXPECT_EQ(textsOf("engine-plan-description"), QStringList{"The graphics card check did not finish."});
  // A check that failed is not the same as a check that found no card: only the second dims turbo.
  EXPECT_TRUE(keyed("model-turbo")->isEnabled());
}

TEST_F(PaneTest, DownloadsShowOnTheirOwnCardAndEndByReadingTheFileAgain) {
  // With only turbo on disk, the large, base and tiny cards each start with a download button.
  tools->installed = {QStringLiteral("turbo")};
  open();
  ASSERT_NE(keyed("model-large-download"), nullptr);
  // The view says that large is running at 0.4, with 40 of 100 bytes and no failure. The views
  // sent later differ in the running flag, the progress or the final failure flag.
  ModelDownloadView running{QStringLiteral("large"), true, 0.4, 40, 100, false};
  download(running);
  EXPECT_EQ(textsOf("model-large-status"), QStringList{copy::modelDownloading(0.4)});
  ASSERT_NE(keyed("model-large-download-progress"), nullptr);
  EXPECT_EQ(keyed("model-large-download"), nullptr);
  // Every other download button is there but does nothing while one runs.
  for (const char* key : {"model-base-download", "model-tiny-download"}) {
    auto* button = dynamic_cast<kit::VnPressable*>(keyed(QString::fromLatin1(key)));
    ASSERT_NE(button, nullptr) << key;
    // The buttons stay in place, so the test asks whether a press would do anything and not
    // whether they are shown.
    EXPECT_FALSE(button->isActionable()) << key;
  }

  // It fails: "Download failed" with "Try again" on that card only.
  download(ModelDownloadView{QStringLiteral("large"), false, 0.4, 40, 100, true});
  EXPECT_EQ(textsOf("model-large-status"), QStringList{"Download failed"});
  auto* retry = dynamic_cast<kit::VnPressable*>(keyed("model-large-download"));
  ASSERT_NE(retry, nullptr);
  EXPECT_TRUE(retry->isActionable());
  EXPECT_NE(textsOf("model-base-status"), QStringList{"Download failed"});
  // Pressing the retry button has to reach the tools with the model's id; the list of downloaded
  // models is the proof that it did.
  retry->activate();
  ASSERT_TRUE(test::waitUntil([&] { return tools->downloadedModels == QStringList{"large"}; }));

  // A second run that ends well: the file state is read again and shows it.
  download(running);
  // Counted after the running view and before the closing one, so that only a read caused by the
  // end of the download can raise it.
  const int reads = tools->modelStateCalls;
  // The file has to be in place before the end is announced, because the pane reads the state in
  // answer to that and would otherwise still find it missing.
  tools->installed.insert(QStringLiteral("large"));
  download(ModelDownloadView{QStringLiteral("large"), false, 1.0, 100, 100, false});
  ASSERT_TRUE(test::waitUntil([&] { return tools->modelStateCalls > reads; }));
  settle();
  EXPECT_EQ(textsOf("model-large-status"), QStringList{copy::modelStatus(registry->read(platform::vnPlatformProvider), true)});
  EXPECT_EQ(keyed("model-large-download"), nullptr);
}

TEST_F(PaneTest, AChangeAndAnImportKeepThePageWhereItWas) {
  QScrollArea* area = scrolledPaneThatImportsSmall();
  QScrollBar* bar = area->verticalScrollBar();
  // With a range above 600, the value 500 set next is taken as it is and not cut down to the
  // maximum, and there is room to notice a jump either way.
  ASSERT_TRUE(test::waitUntil([&] { return bar->maximum() > 600; }));
  bar->setValue(500);
  // Two changes in a row, one from outside and one by a click, so both ways into a rebuild are
  // covered by the one position check.
  setModel(QStringLiteral("tiny"));
  click("model-base");
  ASSERT_TRUE(test::waitUntil([&] { return settings().engineModel == "base"; }));
  settle();
  EXPECT_TRUE(test::waitUntil([&] { return bar->value() == 500; })) << "not back at the top: " << bar->value();

  const int place = bar->maximum();
  bar->setValue(place);
  click("import-model");
  ASSERT_TRUE(test::waitUntil([&] { return keyed("import-result") != nullptr; }));
  settle();
  // The result adds lines to the page, so its range can grow and the view may follow it down.
  // Hence the check is for at least the old place and not for exactly that place.
  EXPECT_GE(bar->value(), place) << "the import's rebuilds sent the page back up";
}

// The import's answer appears below its button: when that is at the foot of
// the view, the page scrolls so that the answer is seen.
TEST_F(PaneTest, TheImportsAnswerIsScrolledIntoView) {
  QScrollArea* area = scrolledPaneThatImportsSmall();
  QScrollBar* bar = area->verticalScrollBar();
  ASSERT_TRUE(test::waitUntil([&] { return bar->maximum() > 600; }));
  QWidget* button = keyed("import-model");
  ASSERT_NE(button, nullptr);
  // The button's foot at the view's foot.
  const int buttonFoot = button->mapTo(area->widget(), QPoint(0, button->height())).y();
  // Adding 2 leaves the button's foot two pixels above the view's foot. With a foot at 1000 and a
  // view 400 high, the bar goes to 602 and the foot shows at 398. The clamp keeps the value inside
  // the bar's range.
  bar->setValue(std::clamp(buttonFoot - area->viewport()->height() + 2, 0, bar->maximum()));
  settle();
  // If the button were already below the fold, the later check would say nothing about the
  // answer's own scrolling.
  ASSERT_LE(button->mapTo(area->viewport(), QPoint(0, button->height())).y(), area->viewport()->height());
  click("import-model");
  ASSERT_TRUE(test::waitUntil([&] { return keyed("import-result") != nullptr; }));
  EXPECT_TRUE(test::waitUntil([&] {
    // Looked up anew on each poll, since a rebuild can replace the result while the page is still
    // scrolling. Both its top and its foot must lie inside the view.
    QWidget* result = keyed("import-result");
    if (!result) return false;
    const int top = result->mapTo(area->viewport(), QPoint()).y();
    return top >= 0 && top + result->height() <= area->viewport()->height();
  })) << "the answer stays below the fold";
}

TEST_F(PaneTest, TheDeviceChoiceChangesOnlyTheCardSwitch) {
  open();
  // A model other than automatic is stored first, so that a device click that also reset the model
  // would show up below.
  setModel(QStringLiteral("tiny"));
  EXPECT_TRUE(selected("device-automatic"));
  click("device-processor");
  ASSERT_TRUE(test::waitUntil([&] { return !settings().useGpu; }));
  settle();
  EXPECT_TRUE(selected("device-processor"));
  EXPECT_EQ(settings().engineModel, "tiny");
  click("device-automatic");
  ASSERT_TRUE(test::waitUntil([&] { return settings().useGpu; }));
  settle();
  EXPECT_EQ(settings().engineModel, "tiny");
  click("model-auto");
  ASSERT_TRUE(test::waitUntil([&] { return settings().engineModel == "auto"; }));
}

TEST_F(PaneTest, AChoiceCardRisesOnHoverAtOnceOnlyWithReducedMotion) {
  makeRegistry(true);
  for (const bool reduced : {false, true}) {
    theme::provideDisplaySettings(window.get(), {reduced, false});
    int taps = 0;
    // The first argument makes the card an unselected one, and the handler counts how often it is
    // activated.
    auto* card = new ChoiceCard(false, [&taps] { ++taps; }, QStringLiteral("Card"), window.get());
    card->resize(200, 60);
    card->show();
    // The pointer may rest where the card appears.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    // Going down may be animated as well, so the card has to be fully at rest before the pointer
    // enters, or the next readings would start from a value in between.
    ASSERT_TRUE(test::waitUntil([&] { return card->raised() == 0.0; }));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), card->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(card, &enter);
    if (reduced) {
      // sendEvent delivers the event before it returns and no event loop runs in between, so this
      // reads the very first value: already 1.0 with reduced motion, still below it otherwise.
      EXPECT_DOUBLE_EQ(card->raised(), 1.0);
    } else {
      EXPECT_LT(card->raised(), 1.0) << "it animates";
      EXPECT_TRUE(test::waitUntil([&] { return card->raised() == 1.0; }));
    }
    card->activate();
    EXPECT_EQ(taps, 1);
    // The card's handler refers to this round's counter, so the card goes before the counter does.
    delete card;
  }
  // A selected card is raised from the start without any hover, and since pressing it would change
  // nothing it isn't actionable.
  auto* selected = new ChoiceCard(true, {}, QStringLiteral("Chosen"), window.get());
  EXPECT_DOUBLE_EQ(selected->raised(), 1.0);
  EXPECT_FALSE(selected->isActionable());
  delete selected;
}

TEST_F(PaneTest, ChoiceCardsAreNamedRadioGroupsThatFollowTheSelection) {
  open();
  setModel(QStringLiteral("base"));
  const struct {
    const char* key;
    const char* group;
    bool checked;
  } cards[] = {{"model-auto", "Model", false},          {"model-base", "Model", true},
               {"model-tiny", "Model", false},          {"device-automatic", "Graphics card", true},
               {"device-processor", "Graphics card", false}};
  for (const auto& card : cards) {
    // The query gives null for a missing widget, so a key without a card stops at the assertion
    // below.
    QAccessibleInterface* radio = QAccessible::queryAccessibleInterface(keyed(card.key));
    ASSERT_NE(radio, nullptr) << card.key;
    EXPECT_EQ(radio->role(), QAccessible::RadioButton) << card.key;
    EXPECT_TRUE(radio->state().checkable) << card.key;
    EXPECT_EQ(radio->state().checked, card.checked) << card.key;
    QAccessibleInterface* group = radio->parent();
    // A model card sits in its own box with its download line; the group is above that.
    while (group && group->role() != QAccessible::Grouping) group = group->parent();
    ASSERT_NE(group, nullptr) << card.key;
    EXPECT_EQ(group->text(QAccessible::Name), card.group) << card.key;
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(keyed("model-base"))->text(QAccessible::Name), "Base model");

  // The choice moves from base to automatic, and both cards are asked again: the new one must be
  // checked and the old one must have let go.
  setModel(QStringLiteral("auto"));
  EXPECT_TRUE(checked("model-auto"));
  EXPECT_FALSE(checked("model-base"));
}

TEST_F(PaneTest, ArrowKeysMoveTheChoiceWithinAGroupPastDimmedCards) {
  // Without a usable card turbo is dimmed. It sits between automatic and large, so the keys have
  // to step over it.
  tools->plan = EnginePlan{QStringLiteral("large"), false, QStringLiteral("Fake CPU"), QStringLiteral("noCard"), {}, 0};
  open();
  QApplication::setActiveWindow(window.get());
  // Keyboard focus exists only in an active window; without this wait focusWidget() could be null
  // in the steps below.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // The order is automatic, turbo, large, base, tiny. Down from automatic passes turbo and lands
  // on large, Right goes on to base, Up and Left come back to automatic past turbo again, Up wraps
  // round to tiny and Down wraps back to automatic.
  const struct {
    Qt::Key key;
    const char* model;  // chosen after the key, from the one before
  } steps[] = {{Qt::Key_Down, "large"}, {Qt::Key_Right, "base"}, {Qt::Key_Up, "large"},
               {Qt::Key_Left, "auto"},  {Qt::Key_Up, "tiny"},    {Qt::Key_Down, "auto"}};
  keyed("model-auto")->setFocus(Qt::TabFocusReason);
  for (const auto& step : steps) {
    // Read afresh for each step, because the card that took the previous key has been rebuilt by
    // then.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(dynamic_cast<ChoiceCard*>(focused), nullptr) << step.model;
    QTest::keyClick(focused, step.key);
    const QString key = QStringLiteral("model-") + QString::fromLatin1(step.model);
    // The settings change first and the cards follow, so both are awaited before the focus is
    // looked at.
    ASSERT_TRUE(test::waitUntil([&] { return settings().engineModel == step.model && checked(key); })) << step.model;
    // The rebuilt card that holds the choice has the keyboard focus, with its border.
    EXPECT_EQ(focusedKey(), key);
    EXPECT_TRUE(dynamic_cast<ChoiceCard*>(keyed(key))->focusBorderVisible()) << step.model;
  }
  // The device group is its own: the choice moves there and wraps, the model stays.
  keyed("device-automatic")->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  ASSERT_TRUE(test::waitUntil([&] { return !settings().useGpu && checked("device-processor"); }));
  EXPECT_EQ(focusedKey(), "device-processor");
  // There are only two device cards, so a second Down wraps from the processor back to automatic.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  ASSERT_TRUE(test::waitUntil([&] { return settings().useGpu && checked("device-automatic"); }));
  EXPECT_EQ(settings().engineModel, "auto");
}

TEST_F(PaneTest, AnUnavailableServiceShowsItsNoticeAndNoDownloads) {
  jobs->isAvailable = false;
  // With no model on disk each card would have a reason to offer a download, so a missing button
  // can only come from the unavailable service.
  tools->installed.clear();
  open();
  EXPECT_TRUE(textsOf("transcription-unavailable").contains("Transcription is not available."));
  EXPECT_EQ(keyed("model-large-download"), nullptr);
}

}  // namespace
}  // namespace vn::transcription
