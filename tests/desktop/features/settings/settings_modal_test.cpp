// The settings modal offscreen over the demo settings: the frame's size and
// layout, the section search, Escape, the sections and their panes, the
// notifications pane with a silent and a ready notifier, and the reminder
// settings.
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/modal/settings_modals.h"
#include "desktop/features/settings/notifications_pane.h"
#include "desktop/features/notifications/reminder_prefs.h"
#include "desktop/features/settings/licences_pane.h"
#include "desktop/features/settings/settings_panes.h"
#include "desktop/platform/notifications/desktop_notifier.h"
#include "desktop/platform/system_brightness.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_fonts.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_drawn_icons.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/controls/vn_toggle.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/theme/display_settings.h"
#include "shared/theme/luminance.h"
#include "tests/support/await_task.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_until.h"

#include <algorithm>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QDBusConnection>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vn::modal {
namespace {

using state::SettingsSection;

// A notifier that is ready and records what it shows.
class ReadyNotifier final : public notifications::DesktopNotifier {
 public:
  // What showWithTarget reports back. A test sets it to false to see the pane's text for a desktop
  // that refuses the notification.
  bool answer = true;
  QStringList shown;
  QCoro::Task<bool> init() override { co_return true; }
  // The text is recorded before the answer is given, so a refused notification is in shown as
  // well, as title and body joined by a bar.
  QCoro::Task<bool> showWithTarget(QString title, QString body, std::optional<QString>) override {
    shown << title + "|" + body;
    co_return answer;
  }
  std::optional<QString> unavailableReason() const override { return std::nullopt; }
  bool isReady() const override { return true; }
};

// Builds the modal in a window over an in-memory store and finds its widgets by object name. The
// window owns the modal, so the raw pointer is good only until the window is reset. The store
// belongs to the fixture rather than to a build, so a value written before build() is there when
// the panes read it.
struct SettingsFixture : ::testing::Test {
  std::shared_ptr<prefs::PreferenceStore> store = prefs::PreferenceStore::inMemory();
  std::unique_ptr<services::Registry> registry;
  std::unique_ptr<QWidget> window;
  int closed = 0;
  SettingsModal* modal = nullptr;

  // Goes through the same steps for each test: overrides, registry, window, theme, display
  // settings, modal. The window has its theme and motion setting before the modal is constructed,
  // so the modal can read both from the start.
  void build(QSize size = {1400, 900}, std::vector<services::Override> more = {},
             SettingsSection section = SettingsSection::readingProfile,
             const desktoptheme::VnPalette& palette = desktoptheme::VnPalette::light()) {
    // The store override joins whatever the test passes in, so the settings come from memory and
    // not from the user's own preferences.
    more.push_back(prefs::sharedPrefsProvider.overrideWithValue(store));
    registry = std::make_unique<services::Registry>(std::move(more));
    window = std::make_unique<QWidget>();
    desktoptheme::installVnTheme(window.get(), desktoptheme::buildVnTheme(palette));
    theme::provideDisplaySettings(window.get(), {true, false});  // reduced motion: no fades to wait for
    window->resize(size);
    // The close callback only counts. The modal stays up after a close request, and a test reads
    // the count in closed.
    modal = new SettingsModal(*registry, section, [this] { ++closed; }, window.get());
    // No layout manages the modal inside the window, so it needs its own resize to cover it.
    modal->resize(size);
    window->show();
    settle();
  }
  void TearDown() override {
    // The window goes first because its modal was given a reference to the registry. A test may
    // call this by hand between two builds; the later call by the test framework then resets empty
    // pointers, which does nothing.
    window.reset();
    registry.reset();
  }
  // Handling one event can post others, such as a layout request followed by a repaint, so one
  // pass may not be enough. No time is waited for here: work that finishes later, such as a
  // notifier's answer, needs test::waitUntil.
  void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  // Returns the first widget of that object name that is not hidden within the window, and null
  // when there is none, which is how tests check that something is absent. A widget that is merely
  // scrolled out of view still counts as found.
  QWidget* keyed(const QString& key) const {
    for (QWidget* w : window->findChildren<QWidget*>(key)) {
      if (w->isVisibleTo(window.get())) return w;
    }
    return nullptr;
  }
  template <class W>
  W* keyedAs(const QString& key) const {
    // Null means either that no visible widget has the key or that it is of another type.
    return dynamic_cast<W*>(keyed(key));
  }
  void pick(SettingsSection section) {
    modal->select(section);
    settle();
  }
  // Reads the provider anew on each call, so a test sees the value as it stands after the last
  // action.
  settings::AppSettings settings() { return registry->read(settings::settingsProvider); }
  void search(const QString& text) {
    // The key belongs to the field's outer widget and the line edit sits inside it. The narrow
    // layout has no such widget, so this needs a build in the wide layout.
    keyed("modal-search")->findChild<QLineEdit*>()->setText(text);
    settle();
  }
};

TEST_F(SettingsFixture, TheCardIsAtMostNinetyPercentAndNarrowBelow860) {
  struct Case {
    QSize window;
    QSize card;
    bool wide;
  };
  // The card takes nine tenths of the window, up to 1140 by 700. For 1400 by 900 that would be
  // 1260 by 810, so both limits apply; for 1000 by 600 it is 900 by 540, still wide; for 900 by
  // 700 it is 810 by 630, and 810 is under 860, so the layout is narrow.
  const Case cases[] = {{{1400, 900}, {1140, 700}, true}, {{1000, 600}, {900, 540}, true}, {{900, 700}, {810, 630}, false}};
  for (const Case& c : cases) {
    build(c.window);
    EXPECT_EQ(keyed("vn-modal")->size(), c.card) << c.window.width();
    EXPECT_EQ(modal->wideLayout(), c.wide) << c.window.width();
    EXPECT_EQ(keyed("modal-compact-nav") != nullptr, !c.wide);
    EXPECT_EQ(keyed("modal-search") != nullptr, c.wide) << "the narrow layout has no search";
    EXPECT_NE(keyed("modal-scrim"), nullptr);
    EXPECT_EQ(keyedAs<kit::VnIconButton>("modal-close")->accessibleName(), "Close (Esc)");
    // Icon 18 with 12 before, 10 after and 12 after the label.
    const theme::VnTextStyle tabText = desktoptheme::VnType(desktoptheme::VnPalette::light()).body().withSize(14).withWeight(500);
    // The condition on the layout is part of the loop's test, so the wide cases skip the tabs
    // altogether.
    for (int i = 0; !c.wide && i < 8; ++i) {
      const QWidget* tab = window->findChild<QWidget*>(QStringLiteral("modal-tab-%1").arg(i));
      ASSERT_NE(tab, nullptr);
      // 52 is the sum of the fixed parts, 12 + 18 + 10 + 12. The label is measured in the style
      // built above, so a tab that cuts its text short fails.
      EXPECT_GE(tab->width(), 52 + kit::measureText(tab->accessibleName(), tabText).width())
          << tab->accessibleName().toStdString() << " has room for its whole label";
    }
    // Each case starts from nothing, so no widget of the previous size can be found by key.
    TearDown();
  }
}

TEST_F(SettingsFixture, SearchFiltersTheSectionsAndNeverTheContent) {
  build();
  // visibleSections() gives indexes into settingsSections(), which are turned into labels here so
  // that a failure prints names.
  auto visible = [this] {
    QStringList out;
    for (int i : modal->visibleSections()) out << settingsSections()[i].item.label;
    return out;
  };
  EXPECT_EQ(visible().size(), 8);
  // The label "Appearance" does not contain the word, so a match must also come from something
  // other than the label.
  search("dark");
  EXPECT_EQ(visible(), QStringList{"Appearance"});
  // Spaces around the text and the case of its letters make no difference to the match.
  search("  PLAYBACK ");
  EXPECT_EQ(visible(), QStringList{"Playback"});
  search("licences");
  EXPECT_EQ(visible(), QStringList{"About"});
  search("zzzz");
  EXPECT_TRUE(visible().isEmpty());
  ASSERT_NE(keyed("modal-no-match"), nullptr);
  EXPECT_EQ(keyedAs<QLabel>("modal-no-match")->text(), "No settings match.");
  // An empty result hides entries of the navigation only. The pane and the selected section stay
  // as they were.
  EXPECT_NE(keyed("profile-reading_comprehension"), nullptr) << "the selected pane stays";
  EXPECT_EQ(modal->section(), SettingsSection::readingProfile);
}

TEST_F(SettingsFixture, EscapeClosesBeforeAnythingWasClicked) {
  build();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // A key press goes to the widget with focus, as from a keyboard, or straight to the modal when
  // nothing has focus. sendEvent returns after the event is handled, so the count can be read at
  // once without settle().
  QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : modal, &escape);
  EXPECT_EQ(closed, 1);
}

TEST_F(SettingsFixture, TheFrameTakesALiveThemeSwitchInBothLayouts) {
  const desktoptheme::VnType dark(desktoptheme::VnPalette::dark());
  for (const QSize size : {QSize(1400, 900), QSize(900, 700)}) {
    build(size);
    // The window was built light and gets the dark theme while it is showing, so a colour that was
    // read only once, at construction, would still be the light one.
    desktoptheme::installVnTheme(window.get(), desktoptheme::buildVnTheme(desktoptheme::VnPalette::dark()));
    settle();
    int titles = 0;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
      // Labels of other texts and hidden ones are passed over. The count then proves that exactly
      // one title was checked, since a loop that found none would otherwise pass.
      if (label->text() != "Settings" || !label->isVisibleTo(window.get())) continue;
      ++titles;
      EXPECT_EQ(label->palette().color(QPalette::WindowText), dark.modalTitle().color) << size.width();
    }
    EXPECT_EQ(titles, 1) << size.width();
    // Of the two sizes only 1400 gives the wide layout, which is the one with a search field.
    if (size.width() > 1000) {
      // The line for no match shows only after a search without results, so one is made before its
      // colour is read.
      search("nothing like this");
      EXPECT_EQ(keyedAs<QLabel>("modal-no-match")->palette().color(QPalette::WindowText),
                desktoptheme::VnPalette::dark().textSecondary);
      EXPECT_EQ(keyed("modal-divider")->palette().color(QPalette::Window), desktoptheme::VnPalette::dark().divider);
    }
    TearDown();
  }
}

TEST_F(SettingsFixture, EachSectionShowsItsPaneAndAboutStartsOnItself) {
  build({1400, 900}, {}, SettingsSection::phone);
  EXPECT_NE(keyed("phone-pane"), nullptr);
  EXPECT_EQ(modal->selectedIndex(), 6);
  // Each section is paired with the key of one widget in its pane. Finding that widget visible
  // shows that the right pane was put in.
  const std::pair<SettingsSection, const char*> panes[] = {
      {SettingsSection::appearance, "theme-system"}, {SettingsSection::playback, "settings-play-from-here"},
      {SettingsSection::library, "settings-import-copy"}, {SettingsSection::notifications, "notifications-status"},
      {SettingsSection::about, "about-version"}};
  for (const auto& [section, key] : panes) {
    pick(section);
    EXPECT_NE(keyed(key), nullptr) << key;
  }
  pick(SettingsSection::transcription);
  EXPECT_EQ(modal->selectedIndex(), 4);

  pick(SettingsSection::about);
  // The notices are pages within About and not sections of their own: About leads to the licences,
  // these to the software notices, and back again. The selected index therefore stays 7
  // throughout.
  keyedAs<kit::VnTextButton>("about-licences")->activate();
  settle();
  EXPECT_TRUE(modal->showingNotices());
  EXPECT_NE(keyed("licences-pane"), nullptr);
  EXPECT_EQ(modal->selectedIndex(), 7) << "About stays selected";
  EXPECT_NE(keyed("licence-text-fonts"), nullptr);
  keyedAs<kit::VnTextButton>("licences-software")->activate();
  settle();
  EXPECT_NE(keyed("software-notices-pane"), nullptr);
  EXPECT_EQ(modal->selectedIndex(), 7);
  keyedAs<kit::VnTextButton>("software-notices-back")->activate();
  settle();
  EXPECT_NE(keyed("licences-pane"), nullptr);
  // Leaving for another section and returning opens About on its first page, even though the
  // licences were showing when it was left.
  pick(SettingsSection::playback);
  pick(SettingsSection::about);
  EXPECT_FALSE(modal->showingNotices());
  EXPECT_NE(keyed("about-version"), nullptr);
  EXPECT_EQ(keyedAs<QLabel>("about-version")->text(), "1.0.1 for Linux");

  // The button leaves a request in modalProvider. The test checks the kind of request and does not
  // look for a second modal on screen.
  keyedAs<kit::VnTextButton>("about-shortcuts")->activate();
  EXPECT_NE(registry->read(state::modalProvider), nullptr);
  EXPECT_TRUE(std::holds_alternative<state::ShortcutsModalRequest>(*registry->read(state::modalProvider)));
}

TEST_F(SettingsFixture, TheReadingProfilePaneFollowsTheProfileAndItsFont) {
  build();
  keyedAs<kit::VnPressable>("profile-vision")->activate();
  settle();
  EXPECT_EQ(settings().profile, prefs::AccessibilityProfile::vision);
  QStringList fonts;
  // The order matters as well as the names: the profile's default font comes first and carries the
  // note in brackets.
  for (auto* radio : keyed("reading-fonts")->findChildren<QRadioButton*>()) fonts << radio->text();
  EXPECT_EQ(fonts, (QStringList{"Atkinson Hyperlegible (default)", "Lexend", "System"}));
  EXPECT_DOUBLE_EQ(keyed("profile-preview")->property("previewSize").toDouble(), 45.36);

  keyedAs<kit::VnPressable>("profile-reading_comprehension")->activate();
  settle();
  // Lexend is chosen under reading comprehension. Changing to dyslexia then shows OpenDyslexic as
  // checked, and changing back shows Lexend again, so the choice is stored per profile and does
  // not carry over.
  keyedAs<QRadioButton>("font-lexend")->setChecked(true);
  settle();
  keyedAs<kit::VnPressable>("profile-dyslexia")->activate();
  settle();
  EXPECT_TRUE(keyedAs<QRadioButton>("font-opendyslexic")->isChecked());
  keyedAs<kit::VnPressable>("profile-reading_comprehension")->activate();
  settle();
  EXPECT_TRUE(keyedAs<QRadioButton>("font-lexend")->isChecked()) << "each profile keeps its own choice";
}

// The least contrast between the ring of an unchosen font and both what fills
// it and what lies around it, measured on the drawn pixels of the ring's
// square, grabbed without its label so that no letter counts as the ring.
double ringContrast(QRadioButton* radio) {
  // The label is taken away only for the grab and put back at once, because the caller prints it
  // when the check fails.
  const QString label = radio->text();
  radio->setText(QString());
  const QImage shot = radio->grab().toImage().convertToFormat(QImage::Format_RGB32);
  radio->setText(label);
  const int side = 22;
  // The square lies at the left edge, centred in height. For a grab 30 high the top is (30 - 22) /
  // 2 = 4 and the rows 4 to 25 are read; a grab lower than 22 starts at 0 and uses its whole
  // height.
  const QRect square(0, std::max(0, (shot.height() - side) / 2), side, std::min(side, shot.height()));
  // The centre stands for the fill, which holds only for an unchosen button: a chosen one has its
  // dot there. The caller skips the chosen one for that reason.
  const QColor inside(shot.pixel(square.center()));
  // The ring is round, so the corner of its square lies outside it and shows the background.
  const QColor outside(shot.pixel(square.topLeft()));
  // 1 is the ratio of a colour to itself. If no pixel differs from the fill, the result stays 1
  // and the test fails as it should.
  double ring = 1;  // the pixel that stands out most from the fill
  QColor ringColour = inside;
  for (int y = square.top(); y <= square.bottom(); ++y) {
    for (int x = square.left(); x <= square.right(); ++x) {
      const QColor c(shot.pixel(x, y));
      // Taking the strongest pixel finds the ring's full colour and not the paler pixels that
      // smooth its edge.
      if (theme::contrastRatio(c, inside) > ring) {
        ring = theme::contrastRatio(c, inside);
        ringColour = c;
      }
    }
  }
  // The weaker side decides. A ring with 5 against the fill but 1.2 against the background gives
  // 1.2, since it would melt into what surrounds it.
  return std::min(ring, theme::contrastRatio(ringColour, outside));
}

TEST_F(SettingsFixture, TheReadingFontRingsStandOutInBothThemes) {
  for (const auto* palette : {&desktoptheme::VnPalette::light(), &desktoptheme::VnPalette::dark()}) {
    SCOPED_TRACE(palette->brightness == theme::Brightness::dark ? "dark" : "light");
    build({1400, 900}, {}, SettingsSection::readingProfile, *palette);
    int measured = 0;
    for (auto* radio : keyed("reading-fonts")->findChildren<QRadioButton*>()) {
      if (radio->isChecked()) continue;
      ++measured;
      // 3 to 1 is the least contrast that WCAG asks for the parts of a control that make it
      // recognisable.
      EXPECT_GE(ringContrast(radio), 3.0) << radio->text().toStdString();
    }
    // Without this the test would pass if the pane had no unchosen font to measure.
    EXPECT_GT(measured, 0);
  }
}

TEST_F(SettingsFixture, PaneFormsAndTheDarkSwitch) {
  using settingspanes::formatSpeed;
  using settingspanes::previewSize;
  // The number has no needless decimals, so 1.0 reads as 1, and it is followed by the
  // multiplication sign U+00D7, not the letter x.
  EXPECT_EQ(formatSpeed(1.0), QString("1") + QChar(0x00D7));
  EXPECT_EQ(formatSpeed(1.15), QString("1.15") + QChar(0x00D7));
  EXPECT_EQ(formatSpeed(0.8), QString("0.8") + QChar(0x00D7));
  EXPECT_DOUBLE_EQ(previewSize(prefs::AccessibilityProfile::readingComprehension), 20);
  EXPECT_DOUBLE_EQ(previewSize(prefs::AccessibilityProfile::dyslexia), 21.84);

  // The system's brightness is fixed to dark. The D-Bus connection is named after a bus that was
  // never opened, so the real desktop has no say in the result.
  build({1400, 900}, {desktopplatform::systemBrightnessProvider.overrideWith([](services::Ref&) {
          return std::make_shared<desktopplatform::SystemBrightness>(QDBusConnection(QStringLiteral("vn-no-bus")),
                                                                 theme::Brightness::dark);
        })},
        SettingsSection::appearance);
  keyedAs<kit::VnPressable>("theme-system")->activate();
  settle();
  auto* dark = keyedAs<kit::VnToggle>("dark-toggle");
  ASSERT_NE(dark, nullptr);
  EXPECT_TRUE(dark->value()) << "system, and the system is dark";
  // The switch showed dark only because the system is dark. Turning it off stores light outright,
  // so the preference no longer follows the system.
  dark->activate();
  settle();
  EXPECT_EQ(settings().theme, settings::ThemePreference::light);
}

TEST_F(SettingsFixture, TheThreeThemeCardsShowTheirWholePictureAndLabelAboveTheDarkSwitch) {
  build({1400, 900}, {}, SettingsSection::appearance);
  auto* toggle = keyed("dark-toggle");
  ASSERT_NE(toggle, nullptr);
  // The cards and the switch may have different parents, so positions are mapped to the window
  // before they are compared.
  const int toggleTop = toggle->mapTo(window.get(), QPoint(0, 0)).y();
  // Starts below any position inside the window, so the first card passes. Each later card must
  // then begin further right than the one before it.
  int left = -1;
  for (const char* key : {"theme-light", "theme-dark", "theme-system"}) {
    QWidget* card = keyed(key);
    ASSERT_NE(card, nullptr) << key;
    // The visible region is empty for a card that is scrolled away or wholly clipped, which
    // keyed() would still return.
    EXPECT_FALSE(card->visibleRegion().isEmpty()) << key << " is on screen";
    const QRect inWindow(card->mapTo(window.get(), QPoint(0, 0)), card->size());
    EXPECT_GT(inWindow.left(), left) << key << " stands in one row, in order";
    left = inWindow.left();
    EXPECT_LE(inWindow.bottom(), toggleTop) << key << " ends above the dark switch";
    // The picture (64 high), the label under it and the card's own padding.
    EXPECT_GE(card->height(), 64 + 14 + 14 + 12) << key;
    QStringList labels;
    for (QWidget* part : card->findChildren<QWidget*>()) {
      // The parts may be nested, so each is mapped into the card's own coordinates. A part that
      // reaches past the edge would be drawn cut off.
      const QRect at(part->mapTo(card, QPoint(0, 0)), part->size());
      EXPECT_TRUE(card->rect().contains(at)) << key << ": a part of " << part->height() << " px lies outside the card";
      if (auto* label = qobject_cast<QLabel*>(part)) labels << label->text();
    }
    EXPECT_FALSE(labels.isEmpty()) << key << " has its label";
  }
}

TEST_F(SettingsFixture, AboutCreditsTheHeadingFontTheHeadingsAreDrawnIn) {
  // The fonts must be registered first, or the font database would not know the app's own
  // families.
  desktoptheme::installAppFonts();
  const QString credit = settingspanes::headingsCredit();
  // The family is the text before the first comma and space, so the credit must begin with the
  // name exactly as the font database spells it.
  const QString family = credit.section(QStringLiteral(", "), 0, 0);
  EXPECT_TRUE(QFontDatabase::hasFamily(family)) << credit.toStdString() << ": that family is installed";
  EXPECT_TRUE(desktoptheme::VnType::headingFamilies().contains(family)) << "and the headings ask for it";
  // Where Tienne is not installed, the credit must not name it, because the headings cannot be
  // drawn in it there.
  if (!QFontDatabase::hasFamily(QStringLiteral("Tienne"))) EXPECT_FALSE(credit.contains(QStringLiteral("Tienne")));

  build({1400, 900}, {}, SettingsSection::about);
  QStringList shown;
  for (auto* label : window->findChildren<QLabel*>()) {
    if (label->isVisibleTo(window.get())) shown << label->text();
  }
  EXPECT_TRUE(shown.contains(credit)) << shown.join(" | ").toStdString();
}

TEST(NotificationsPaneRules, ReminderHoursAndLabels) {
  using notifications::reminderHours;
  // Both ends are included, so range(8, 21) has 14 hours.
  auto range = [](int from, int to) {
    std::vector<int> out;
    for (int h = from; h <= to; ++h) out.push_back(h);
    return out;
  };
  // Quiet hours run from 22 to 8 across midnight. Hour 8 itself is offered, 22 is not, and -1
  // stands for no fixed hour.
  EXPECT_EQ(reminderHours(22, 8, -1), range(8, 21));
  std::vector<int> withCurrent = range(8, 21);
  // The hour in use is kept even though 23 is a quiet hour, and it comes after the others, so the
  // list can still show the current choice.
  withCurrent.push_back(23);
  EXPECT_EQ(reminderHours(22, 8, 23), withCurrent);
  // When start and end are equal there are no quiet hours and the whole day is offered, not
  // nothing.
  EXPECT_EQ(reminderHours(0, 0, -1), range(0, 23));
  std::vector<int> morning{0};
  for (int h : range(6, 23)) morning.push_back(h);
  // Quiet hours within one day leave a gap: from 1 to 6 takes out 1 to 5 and keeps 0 and 6 to 23.
  EXPECT_EQ(reminderHours(1, 6, -1), morning);
  const std::pair<int, const char*> labels[] = {{0, "12:00 am"}, {9, "9:00 am"}, {12, "12:00 pm"}, {17, "5:00 pm"}};
  for (const auto& [hour, text] : labels) EXPECT_EQ(notifications::hourLabel(hour), text);
}

TEST_F(SettingsFixture, WithoutNotificationsOnlyTheQuietHoursStayUsable) {
  build({1400, 900}, {}, SettingsSection::notifications);
  // The status comes from a task, so its text may not be there right after the build. The rows are
  // checked only once it has arrived.
  ASSERT_TRUE(test::waitUntil([&] {
    auto* text = keyedAs<QLabel>("notifications-status-text");
    return text && text->text() == "Notifications are not set up in this build.";
  }));
  for (const char* key : {"notify-transcription", "notify-import", "notify-reminders", "notify-badges", "reminder-hour"}) {
    EXPECT_FALSE(keyed(key)->isEnabled()) << key;
  }
  // The test button is asked whether it can be acted on, not whether the widget is enabled as the
  // rows above are.
  EXPECT_FALSE(keyedAs<kit::VnSecondaryButton>("notify-test")->isActionable());
  EXPECT_TRUE(keyed("quiet-start")->isEnabled());
}

// A PATH of one folder that holds, or not, a stand-in for the desktop's
// settings program; the stand-in writes its arguments into a file.
class SettingsProgramPath {
 public:
  // The old PATH is saved before it is replaced. With a null program the folder stays empty, so a
  // lookup by name finds nothing at all.
  explicit SettingsProgramPath(const char* program) : saved_(qgetenv("PATH")) {
    if (program) {
      QFile script(dir_.filePath(QString::fromLatin1(program)));
      script.open(QIODevice::WriteOnly);
      // The script can do without PATH: the shell is given by its full path, echo is built into
      // it, and cutting the last part off $0 gives the script's own folder, where opened() looks.
      script.write("#!/bin/sh\necho \"$@\" > \"${0%/*}/opened\"\n");
      // Closing writes the text out. It must also come before the script is started, as Linux will
      // not run a file that is still open for writing.
      script.close();
      // The lookup along PATH accepts only files that may be executed.
      script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", dir_.path().toLocal8Bit());
  }
  // This body runs before the members are destroyed, so PATH stops naming the folder before the
  // folder is removed.
  ~SettingsProgramPath() { qputenv("PATH", saved_); }
  // Gives an empty string until the script has written its file, so it can be polled. Trimming
  // removes the line end that echo adds.
  QString opened() const {
    QFile file(dir_.filePath(QStringLiteral("opened")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
  }

 private:
  QTemporaryDir dir_;
  QByteArray saved_;
};

TEST_F(SettingsFixture, OnLinuxTheNotificationTextsNameTheDesktopAndItsSettingsButtonOpensARealProgram) {
  auto notifier = std::make_shared<ReadyNotifier>();
  {
    // The inner block keeps this empty PATH to the first half. It is undone at the closing brace,
    // before the second half sets its own.
    SettingsProgramPath none(nullptr);
    build({1400, 900}, {notifications::desktopNotifierProvider.overrideWithValue(notifier)}, SettingsSection::notifications);
    ASSERT_TRUE(test::waitUntil([&] {
      auto* text = keyedAs<QLabel>("notifications-status-text");
      return text && text->text() == "Desktop notifications are available.";
    }));
    EXPECT_EQ(keyed("notifications-open-settings"), nullptr) << "no settings program here: no button";
    for (QLabel* label : window->findChildren<QLabel*>()) {
      EXPECT_FALSE(label->text().contains("Windows")) << label->text().toStdString();
    }
    TearDown();
  }
  SettingsProgramPath gnome("gnome-control-center");
  build({1400, 900}, {notifications::desktopNotifierProvider.overrideWithValue(notifier)}, SettingsSection::notifications);
  ASSERT_TRUE(test::waitUntil([&] { return keyed("notifications-open-settings") != nullptr; }));
  auto* open = keyedAs<kit::VnSecondaryButton>("notifications-open-settings");
  EXPECT_EQ(open->accessibleName(), "Notification settings");
  open->activate();
  // The program runs as a process of its own, so its file appears some time after the click. The
  // argument it writes down shows which page was asked for.
  EXPECT_TRUE(test::waitUntil([&] { return gnome.opened() == "notifications"; })) << gnome.opened().toStdString();
}

TEST_F(SettingsFixture, TheRemindersSwitchGovernsItsRowsAndTheTestSays) {
  auto notifier = std::make_shared<ReadyNotifier>();
  // 24 is not an hour of the day. It is stored before the build so that the pane meets it on its
  // first read and must show the usual time instead.
  test::await(store->setInt("notif_reminder_hour", 24));
  build({1400, 900}, {notifications::desktopNotifierProvider.overrideWithValue(notifier)}, SettingsSection::notifications);
  ASSERT_TRUE(test::waitUntil([&] {
    auto* text = keyedAs<QLabel>("notifications-status-text");
    return text && text->text() == "Desktop notifications are available.";
  }));
  EXPECT_EQ(keyedAs<kit::VnComboBoxView>("reminder-hour")->currentText(), "When I usually listen");
  EXPECT_TRUE(keyed("reminder-hour")->isEnabled());
  // Reminders are on by default, so this one activation turns them off.
  keyedAs<kit::VnToggle>("notify-reminders")->activate();
  settle();
  EXPECT_FALSE(settings().remindersEnabled);
  for (const char* key : {"reminder-hour", "reminder-day-1", "notify-rhythm", "notify-inactivity", "notify-streak"}) {
    EXPECT_FALSE(keyed(key)->isEnabled()) << key;
  }
  for (const char* key : {"notify-transcription", "notify-import", "notify-badges"}) EXPECT_TRUE(keyed(key)->isEnabled()) << key;

  // The test button shows its bell: the same button with a glyph that
  // nothing draws looks different.
  auto* button = keyedAs<kit::VnSecondaryButton>("notify-test");
  // The picture is taken while the button still has its own icon, then compared with one of the
  // same button and text in which only the glyph differs.
  const QImage withBell = button->grab().toImage();
  button->setIcon(kit::VnIcon{0x10FFFD});
  EXPECT_NE(button->grab().toImage(), withBell);
  button->setIcon(kit::icons::bell);

  keyedAs<kit::VnSecondaryButton>("notify-test")->activate();
  // The result line does not exist until the notifier has answered, so its presence is enough to
  // wait for here.
  ASSERT_TRUE(test::waitUntil([&] { return keyed("notify-test-result") != nullptr; }));
  EXPECT_EQ(notifier->shown, QStringList{"Varnolet|Notifications are working. You can turn them off in Settings."});
  EXPECT_EQ(keyedAs<QLabel>("notify-test-result")->text(),
            "Sent. If you do not see it, check Do Not Disturb and your desktop's notification settings.");
  notifier->answer = false;
  keyedAs<kit::VnSecondaryButton>("notify-test")->activate();
  // This time a line from the first attempt may still be showing, so the wait is for the new text
  // and not for the widget.
  ASSERT_TRUE(test::waitUntil([&] {
    auto* line = keyedAs<QLabel>("notify-test-result");
    return line && line->text().startsWith("Your desktop did not show it.");
  }));
}

TEST(ReminderPrefsTest, TheLastDayStaysOnAndStrayHoursReadAsUsual) {
  // Day 1 is the lowest bit of the mask, so 4 means day 3 alone. The hour -5 is out of range and
  // is read as -1, the usual time.
  auto store = prefs::PreferenceStore::inMemory({{"notif_day_mask", qint64(4)}, {"notif_reminder_hour", qint64(-5)}});
  notifications::ReminderPrefsNotifier prefs(store);
  EXPECT_EQ(prefs.state().hour, -1);
  // Turning off the only day would leave a mask of 0, so the call changes nothing.
  test::await(prefs.toggleDay(3));
  EXPECT_EQ(prefs.state().dayMask, 4) << "Wednesday alone stays on";
  // Adding day 1 gives 4 + 1 = 5, and the store is checked as well as the state.
  test::await(prefs.toggleDay(1));
  EXPECT_EQ(prefs.state().dayMask, 5);
  EXPECT_EQ(store->getInt("notif_day_mask"), 5);
  test::await(prefs.setHour(9));
  test::await(prefs.setRhythm(false));
  // Reading from the store, not from the notifier, shows that the hour, the days and the rhythm
  // were all written.
  const auto reread = notifications::ReminderPrefsNotifier::read(*store);
  EXPECT_EQ(reread, (notifications::ReminderPrefs{9, 5, false}));
}

TEST(LicencesTest, AMissingFileAffectsOnlyItsSectionAndBlankLinesGo) {
  QTemporaryDir dir;
  QFile file(dir.filePath("companions.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Blank lines stand before and after the text and the first line is indented. The line break
  // between the two lines is the only white space of this kind that must survive.
  file.write("\n\n  Companion art licence\nsecond line\n\n");
  file.close();
  EXPECT_EQ(settingspanes::readLicence(file.fileName()), "Companion art licence\nsecond line");
  EXPECT_EQ(settingspanes::readLicence(dir.filePath("missing.txt")), std::nullopt);

  QWidget window;
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
  int back = 0;
  int software = 0;
  auto* pane = new settingspanes::LicencesPane([&back] { ++back; }, [&software] { ++software; }, &window,
                                               {file.fileName(), dir.filePath("missing.txt")});
  EXPECT_EQ(pane->findChild<QLabel*>("licence-text-companions")->text(), "Companion art licence\nsecond line");
  EXPECT_EQ(pane->findChild<QLabel*>("licence-text-peeps-missing")->text(), "This notice is missing from this build.");
  pane->findChild<kit::VnTextButton*>("licences-back")->activate();
  EXPECT_EQ(back, 1);
  pane->findChild<kit::VnTextButton*>("licences-software")->activate();
  EXPECT_EQ(software, 1);
  // Checked again after the second button, to show that the two callbacks are not mixed up.
  EXPECT_EQ(back, 1);
}

TEST(LicencesTest, TheShippedArtNoticesAreInTheBuildAndTitlesAreHeadings) {
  QWidget window;
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
  // No files are passed, so the pane reads the ones it uses by default.
  auto* pane = new settingspanes::LicencesPane([] {}, [] {}, &window);
  for (const char* key : {"licence-text-companions", "licence-text-peeps"}) {
    auto* text = pane->findChild<QLabel*>(key);
    // The message is put together only when the check fails, which is when the label with the
    // "-missing" key is expected to exist.
    ASSERT_NE(text, nullptr) << key << " reads: " << pane->findChild<QLabel*>(QString(key) + "-missing")->text().toStdString();
    EXPECT_FALSE(text->text().isEmpty()) << key;
  }
  int headings = 0;
  for (QLabel* label : pane->findChildren<QLabel*>()) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
    if (iface == nullptr || iface->role() != QAccessible::Heading) continue;
    ++headings;
    EXPECT_EQ(iface->text(QAccessible::Name), label->text());
    // With the title as name and nothing as description, a screen reader has no second text to
    // read out for the heading.
    EXPECT_TRUE(iface->text(QAccessible::Description).isEmpty());
  }
  EXPECT_EQ(headings, 4) << "each notice section's title";
}

// The resolved paths `ldd` shows for `file`.
QStringList linkedLibraries(const QString& file) {
  const test::ProcessResult result = test::run(QStringLiteral("ldd"), {file});
  EXPECT_EQ(result.exitCode, 0) << file.toStdString() << result.err.toStdString();
  QStringList paths;
  for (const QString& line : QString::fromUtf8(result.out).split('\n')) {
    // A usual line reads "libfoo.so.1 => /lib/libfoo.so.1 (0x...)". Lines without an arrow and a
    // path, such as the kernel's virtual library or one that was not found, are left out.
    const qsizetype arrow = line.indexOf(QLatin1String("=> /"));
    if (arrow < 0) continue;
    // Three characters on from the arrow is the slash, and cutting at the next space drops the
    // load address, which leaves "/lib/libfoo.so.1".
    paths << line.mid(arrow + 3).section(' ', 0, 0);
  }
  return paths;
}

// Compares whole file names, version suffix included, and gives null when no notice has the name.
// The pointer leads into the caller's vector and is good only as long as that is unchanged.
const settingspanes::SoftwareNotice* noticeListing(const std::vector<settingspanes::SoftwareNotice>& notices,
                                                   const QString& fileName) {
  for (const auto& notice : notices) {
    if (notice.files.contains(fileName)) return &notice;
  }
  return nullptr;
}

TEST(SoftwareNoticesTest, EveryLibraryTheProgramLinksOrShipsIsListedWithItsLicence) {
  const QString folder = test::stagePath("data/notices");
  const auto notices = settingspanes::readSoftwareNotices(folder);
  ASSERT_TRUE(notices.has_value()) << "the build writes " << folder.toStdString();
  const QDir stage(test::stageDir());
  const QStringList ours{"varnolet_desktop", "data/app.so", "libvarnolet.so", "varnolet_probe"};
  QStringList linked;
  // The programs share many libraries, so the lists are joined and the duplicates removed
  // afterwards.
  for (const QString& program : ours) linked << linkedLibraries(stage.filePath(program));
  linked.removeDuplicates();
  // Guards against an empty or misread ldd output, with which the check for unlisted libraries
  // would pass without having looked at any.
  ASSERT_GT(linked.size(), 20);
  QStringList unlisted;
  for (const QString& path : linked) {
    // The notices list bare file names, so the folder is cut off for the lookup, while the failure
    // message keeps the full path.
    const QString name = QFileInfo(path).fileName();
    if (!noticeListing(*notices, name)) unlisted << path;
  }
  EXPECT_TRUE(unlisted.isEmpty()) << unlisted.join(", ").toStdString();
  // Every library copied into the program's folder, whether linked or loaded.
  QStringList shippedUnlisted;
  for (const QString& name : stage.entryList({"*.so", "*.so.*"}, QDir::Files)) {
    // The program's own library needs no notice from another package.
    if (name == "libvarnolet.so") continue;
    if (!noticeListing(*notices, name)) shippedUnlisted << name;
  }
  EXPECT_TRUE(shippedUnlisted.isEmpty()) << shippedUnlisted.join(", ").toStdString();
  // What the program opens or starts itself, and the header-only library.
  for (const char* name : {"libmpv.so.2", "ffmpeg", "ffprobe", "json.hpp", "libqxcb.so", "libqopensslbackend.so"})
    EXPECT_NE(noticeListing(*notices, name), nullptr) << name;
  for (const char* title : {"libqt6core6", "libqcoro6core0", "libsqlite3-0", "libssl3", "libqrencode4", "libavutil57",
                            "whisper.cpp and ggml", "ONNX Runtime", "nlohmann-json3-dev", "libmpv2", "ffmpeg"}) {
    const auto it = std::find_if(notices->begin(), notices->end(), [&](const auto& n) { return n.title == title; });
    EXPECT_NE(it, notices->end()) << title;
  }
  // Each listed package carries its own licence text.
  for (const auto& notice : *notices) {
    // Stops here on an empty name, because the path built from it would be the folder itself.
    ASSERT_FALSE(notice.licenceFile.isEmpty()) << notice.title.toStdString();
    const auto text = settingspanes::readLicence(QDir(folder).filePath(notice.licenceFile));
    ASSERT_TRUE(text.has_value()) << notice.title.toStdString();
    // A few words would not be a licence, so a text of 40 characters or fewer counts as a failure.
    EXPECT_GT(text->size(), 40) << notice.title.toStdString();
  }
}

TEST(SoftwareNoticesTest, ThePageShowsThePickedPackagesLicenceAndSaysWhenTheNoticesAreMissing) {
  QTemporaryDir dir;
  QFile index(dir.filePath("index.tsv"));
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  // The fields are separated by tabs: title, version, uses joined by commas, licence file, and
  // file names joined by spaces. The rows cover a complete entry, a licence file that does not
  // exist, no licence file, a path leading out of the folder, and a line without fields.
  index.write("libfoo1\t1.2-3\tlinked,loaded\tlibfoo1.txt\tlibfoo.so.1 libfoo-extra.so.1\n"
              "Gone (font)\t\tshipped\tgone.txt\tGone.ttf\n"
              "Unlicensed\t\truns\t\tbar\n"
              "Escapes\t\tlinked\t../secret.txt\tlibesc.so\n"
              "short line\n");
  index.close();
  QFile foo(dir.filePath("libfoo1.txt"));
  ASSERT_TRUE(foo.open(QIODevice::WriteOnly));
  foo.write("\nFoo is free software.\n\n");
  foo.close();

  const auto notices = settingspanes::readSoftwareNotices(dir.path());
  ASSERT_TRUE(notices.has_value());
  ASSERT_EQ(notices->size(), 4u) << "a line without its fields is left out";
  EXPECT_EQ((*notices)[0], (settingspanes::SoftwareNotice{"libfoo1", "1.2-3", {"linked", "loaded"}, "libfoo1.txt",
                                                            {"libfoo.so.1", "libfoo-extra.so.1"}}));
  EXPECT_EQ((*notices)[3].licenceFile, "") << "a licence outside the folder is never read";
  // The uses become one phrase for the reader, with a capital only at its start.
  EXPECT_EQ(settingspanes::noticeUseText({"linked", "loaded"}), "Linked, loaded while it runs");

  QWidget window;
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::dark()));
  int back = 0;
  auto* pane = new settingspanes::SoftwareNoticesPane([&back] { ++back; }, &window, dir.path());
  auto* list = pane->findChild<QListWidget*>("software-notices-list");
  auto* text = pane->findChild<QPlainTextEdit*>("software-notices-text");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(list->count(), 4);
  // The first entry is already chosen when the pane opens, so the text beside the list is not
  // empty.
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(text->toPlainText(),
            "libfoo1 1.2-3\nLinked, loaded while it runs:\nlibfoo.so.1, libfoo-extra.so.1\n\nFoo is free software.");
  // Row 1 names a file that does not exist and row 2 names none. Both end in the same sentence,
  // after the lines about the package.
  list->setCurrentRow(1);
  EXPECT_TRUE(text->toPlainText().endsWith("This notice is missing from this build."));
  list->setCurrentRow(2);
  EXPECT_TRUE(text->toPlainText().endsWith("This notice is missing from this build."));
  pane->findChild<kit::VnTextButton*>("software-notices-back")->activate();
  EXPECT_EQ(back, 1);

  // Without an index the pane shows a single message and makes no list, so the reader does not
  // face an empty one.
  QTemporaryDir empty;
  auto* bare = new settingspanes::SoftwareNoticesPane([] {}, &window, empty.path());
  EXPECT_NE(bare->findChild<QLabel*>("software-notices-missing"), nullptr);
  EXPECT_EQ(bare->findChild<QListWidget*>("software-notices-list"), nullptr);
}

}  // namespace
}  // namespace vn::modal
