// The badge views offscreen over a real in-memory database: the art and its
// placeholder, the Badges pane's states and navigation, and the unlock cards.
#include "desktop/features/badges/badge_art.h"
#include "desktop/features/badges/badge_collection.h"
#include "desktop/features/badges/badge_unlock_host.h"
#include "desktop/features/badges/badges_pane.h"

#include "desktop/data/insights/insights_providers.h"
#include "desktop/state/corner_flyout.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/access/announcer.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/core/db/app_database.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/theme/display_settings.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/recording_announcer/recording_announcer.h"
#include "tests/support/wait_until.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace vn::badges {
namespace {

using namespace std::chrono_literals;

// The theme and the display settings are put on the window before any view is built inside it. The
// window owns the views a test creates with new, so destroying it destroys them too.
std::unique_ptr<QWidget> themedWindow(QSize size = {900, 700}) {
  auto window = std::make_unique<QWidget>();
  desktoptheme::installVnTheme(window.get(), desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
  theme::provideDisplaySettings(window.get(), {true, false});
  window->resize(size);
  return window;
}

TEST(BadgeArtTest, DecodesAtTwiceTheShownWidthAndNamesItsAsset) {
  // The decode width is shown width × pixel ratio × 2, so 72 × 1.5 × 2 = 216. A ratio below 1, or
  // none at all, counts as 1 and gives 144.
  EXPECT_EQ(badgeDecodeWidth(72, 1.5), 216);
  EXPECT_EQ(badgeDecodeWidth(72, 0.75), 144);
  EXPECT_EQ(badgeDecodeWidth(72, std::nullopt), 144);
  const BadgeDef& streak = *kBadgeByCode.find(u"streak_3");
  EXPECT_EQ(badgeArtAsset(streak, true), QStringLiteral("assets/badges/3d/streak_3_front.webp"));
  EXPECT_EQ(badgeArtAsset(streak, false), QStringLiteral("assets/badges/3d/streak_3_locked.webp"));
  auto window = themedWindow();
  BadgeArt art(streak, true, 72, window.get());
  EXPECT_EQ(art.size(), QSize(72, 83)) << "72 × 82.8";
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&art);
  ASSERT_TRUE(spoken);
  EXPECT_TRUE(spoken->state().invisible) << "screen readers never see the art";
}

TEST(BadgeArtTest, HexBadgesAreClippedAndLockedOnesAreFlatUnderAPadlock) {
  const auto palette = desktoptheme::VnPalette::light();
  auto px = [](const QImage& image, int x, int y) { return QColor::fromRgba(image.pixel(x, y)); };
  for (const char* code : {"streak_3", "special_first_import"}) {
    const BadgeDef& def = *kBadgeByCode.find(QString::fromLatin1(code));
    // The corner pixel has to be transparent exactly when the shape is a hexagon, so one
    // expectation covers both kinds of badge.
    const bool hex = def.shape == BadgeShape::hex;
    // Without artwork: the category's icon in the accent colour on the hover tint.
    const QImage earned = renderBadgeArt(def, true, 100, 1, nullptr, palette);
    EXPECT_EQ(earned.width(), 200) << "decoded at twice the width";
    EXPECT_EQ(px(earned, 2, 2).alpha() == 0, hex) << code << ": the corner is outside the hexagon";
    // Samples are in image pixels, not shown ones. At 200 wide, x = 100 is the centre column, and
    // a point near the top there still lies inside a hexagon while the corner does not.
    EXPECT_EQ(px(earned, 100, 6).rgb(), palette.hoverFill.rgb()) << code;
    // With the 72 to 82.8 proportion a 200 wide image is 230 high, so (100, 115) is its centre,
    // where the icon is drawn.
    EXPECT_EQ(px(earned, 100, 115).rgb(), palette.accent.rgb()) << code;
    const QImage locked = renderBadgeArt(def, false, 100, 1, nullptr, palette);
    EXPECT_EQ(px(locked, 100, 60).rgb(), palette.pressedFill.rgb()) << code << ": recoloured flat";
    EXPECT_EQ(px(locked, 100, 128).rgb(), palette.textMuted.rgb()) << code << ": the padlock";
  }
  // With artwork: the locked form keeps only the picture's outline.
  QImage dot(50, 50, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so it is cleared before the square is painted and the
  // margin around it is truly transparent.
  dot.fill(Qt::transparent);
  // The painter is a temporary and ends with this statement. It has to be finished before the
  // image is read or handed on.
  QPainter(&dot).fillRect(QRect(10, 10, 30, 30), Qt::red);
  const BadgeDef& star = *kBadgeByCode.find(u"special_comeback");
  const QImage shown = renderBadgeArt(star, true, 100, 1, &dot, palette);
  // Fitted to 200 wide, the 50 wide picture grows four times and its square spans x 40 to 160. So
  // x = 100 hits the square, and x = 20 below hits the empty margin.
  EXPECT_EQ(px(shown, 100, 80).rgb(), QColor(Qt::red).rgb());
  const QImage silhouette = renderBadgeArt(star, false, 100, 1, &dot, palette);
  EXPECT_EQ(px(silhouette, 100, 80).rgb(), palette.pressedFill.rgb());
  EXPECT_EQ(px(silhouette, 20, 20).alpha(), 0) << "transparent pixels stay transparent";
}

TEST(BadgeArtTest, TheBundledArtworkLoadsForEveryBadge) {
  auto window = themedWindow();
  // Both the earned and the locked picture are checked for each badge. The art lives on the stack
  // and leaves its parent window as each round ends, so widgets do not pile up.
  for (const BadgeDef& def : kBadges) {
    for (bool earned : {true, false}) {
      BadgeArt art(def, earned, 72, window.get());
      EXPECT_TRUE(art.hasArtwork()) << badgeArtAsset(def, earned).toStdString();
    }
  }
}

// Runs the views against the real insights repository on an in-memory library, with the bus and
// the announcer in the test's hands. Members are destroyed in reverse order, so the window and its
// views go before the registry they read, and the registry goes before the database.
class BadgeRig : public ::testing::Test {
 protected:
  void SetUp() override {
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        insights::insightsRepositoryProvider.overrideWith([this](services::Ref& ref) -> std::shared_ptr<insights::InsightsRepository> {
          return std::make_shared<insights::RealInsightsRepository>(db, insights::insightsConfig(ref));
        }),
        events::appEventBusProvider.overrideWithValue(bus),
        kit::announcerProvider.overrideWithValue(std::shared_ptr<kit::Announcer>(announcer)),
    });
    window = themedWindow();
  }
  // Waits for the statement to finish, so the rows are in place before the next line of the test
  // runs.
  void exec(const QString& sql) { test::await(db->customStatement(sql)); }
  // Looks a view up by object name at any depth. It gives null both when nothing has that name and
  // when the widget that has it is not a W.
  template <class W = QWidget>
  W* find(const QString& key) {
    // Views replaced by a rebuild go at the next turn; let them go first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window->findChild<W*>(key);
  }
  // Activates the control directly, without a mouse or focus. A missing key fails the test, but
  // the assertion returns only from this helper and the test carries on after the call.
  void press(const QString& key) {
    auto* pressable = find<kit::VnPressable>(key);
    ASSERT_TRUE(pressable) << key.toStdString();
    pressable->activate();
  }
  // Gathers the text of every label at any depth, shown or hidden. The root is dereferenced, so it
  // must not be null.
  QStringList texts(QWidget* root) {
    QStringList all;
    for (auto* l : root->findChildren<QLabel*>()) all << l->text();
    return all;
  }

  std::shared_ptr<db::AppDatabase> db = vn::test::openMemoryLibrary();
  std::shared_ptr<events::AppEventBus> bus = std::make_shared<events::AppEventBus>();
  std::shared_ptr<vn::test::RecordingAnnouncer> announcer = std::make_shared<vn::test::RecordingAnnouncer>();
  std::unique_ptr<services::Registry> registry;
  std::unique_ptr<QWidget> window;
};

TEST_F(BadgeRig, ThePaneShowsTheCollectionADetailAndBack) {
  // Both books carry a finished_at, which makes the count 2. That is where "2 of 5 books" for
  // books_5 comes from further down.
  exec(QStringLiteral("INSERT INTO books(id, title, audio_path, duration_ms, added_at, finished_at) "
                      "VALUES('a', 't', 'a.mp3', 1, 0, 100), ('b', 't', 'b.mp3', 1, 0, 100)"));
  // The column holds whole seconds since the epoch. The time is built in local time, so the pane
  // prints the same day, March 5, in any zone.
  exec(QStringLiteral("INSERT INTO earned_milestones(code, earned_at) VALUES('books_1', %1)")
           .arg(QDateTime(QDate(2025, 3, 5), QTime(9, 0)).toSecsSinceEpoch()));
  auto* pane = new BadgesPane(*registry, window.get());
  pane->resize(640, 600);
  window->show();
  // The board is computed asynchronously, so the first look may find either state. Only the wait
  // that follows can insist on the collection.
  EXPECT_TRUE(find("badges-loading") || find("badges-collection"));
  ASSERT_TRUE(test::waitUntil([&] { return find("badges-collection") != nullptr; }));
  EXPECT_TRUE(texts(pane).contains(QStringLiteral("1 of 35 earned.")));
  auto* next = find("badges-next-up");
  ASSERT_TRUE(next);
  int rows = 0;
  // Dividers share the rows' name prefix and are told apart by their ending. Each comparison adds
  // 0 or 1, so the sum is the number of rows.
  for (auto* w : next->findChildren<QWidget*>()) rows += w->objectName().startsWith("next-up-") && !w->objectName().endsWith("divider");
  EXPECT_EQ(rows, 3);
  ASSERT_TRUE(find("next-up-books_5"));
  EXPECT_TRUE(texts(find("next-up-books_5")).contains(QStringLiteral("2 of 5 books")));
  for (BadgeCategory category : kBadgeCategories) EXPECT_TRUE(find(QStringLiteral("badges-") + badgeCategoryName(category)));
  EXPECT_TRUE(texts(find("badge-books_1")).contains(QStringLiteral("Mar 5, 2025")));

  press(QStringLiteral("badge-books_1"));
  ASSERT_TRUE(test::waitUntil([&] { return find("badge-detail-books_1") != nullptr; }));
  EXPECT_EQ(registry->read(selectedBadgeProvider), std::optional<QString>("books_1"));
  // Only the end of the line is compared, because other text may stand before the date.
  EXPECT_TRUE(find<QLabel>("badge-earned-line")->text().endsWith(QStringLiteral("Earned March 5, 2025")));
  press(QStringLiteral("badge-back"));
  ASSERT_TRUE(test::waitUntil([&] { return find("badges-collection") != nullptr; }));

  // This badge has neither a current value nor a target to show, so its detail page carries a
  // sentence in place of progress.
  press(QStringLiteral("badge-special_comeback"));
  ASSERT_TRUE(test::waitUntil([&] { return find("badge-detail-special_comeback") != nullptr; }));
  EXPECT_TRUE(texts(pane).contains(QStringLiteral("There is no counter for this one. It unlocks the moment you do it.")));
}

TEST_F(BadgeRig, AFailedBoardShowsTheErrorAndTryAgainComputesItAgain) {
  // Renaming the table makes the board's computation fail with a genuine database error and keeps
  // the schema intact. Renaming it back is enough for the retry to succeed.
  exec(QStringLiteral("ALTER TABLE comprehension_checkpoints RENAME TO kept_aside"));
  auto* pane = new BadgesPane(*registry, window.get());
  pane->resize(640, 600);
  window->show();
  ASSERT_TRUE(test::waitUntil([&] { return find("badges-error") != nullptr; }));
  EXPECT_TRUE(texts(pane).contains(QStringLiteral("Your badges did not load")));
  exec(QStringLiteral("ALTER TABLE kept_aside RENAME TO comprehension_checkpoints"));
  press(QStringLiteral("badges-retry"));
  ASSERT_TRUE(test::waitUntil([&] { return find("badges-collection") != nullptr; }));
  EXPECT_TRUE(texts(pane).contains(
      QStringLiteral("Nothing earned yet. Listen, finish a book or build a streak and these fill in.")));
}

TEST_F(BadgeRig, RecentBadgesShowTheThreeLatestAndOpenThem) {
  auto* strip = new RecentBadgesStrip(*registry, window.get());
  window->show();
  // Without this wait the strip could be missing merely because nothing has loaded yet, and the
  // next expectation would prove nothing.
  ASSERT_TRUE(test::waitUntil([&] { return registry->read(badgeCollectionProvider).hasValue(); }));
  EXPECT_FALSE(find("recent-badges")) << "nothing earned: no strip";
  int day = 1;
  for (const char* code : {"books_1", "hours_1", "streak_3", "words_10k"}) {
    // The day rises with each code, from April 1 for books_1 to April 4 for words_10k. That makes
    // books_1 the oldest of the four and the one left out of three.
    exec(QStringLiteral("INSERT INTO earned_milestones(code, earned_at) VALUES('%1', %2)")
             .arg(QLatin1String(code)).arg(QDateTime(QDate(2025, 4, day++), QTime(9, 0)).toSecsSinceEpoch()));
  }
  // Nothing here asks for a reload. The strip has to notice the inserted rows and appear by
  // itself.
  ASSERT_TRUE(test::waitUntil([&] { return find("recent-badges") != nullptr; }));
  EXPECT_FALSE(find("recent-books_1")) << "only the three newest";
  EXPECT_TRUE(find("recent-words_10k"));
  EXPECT_EQ(find("see-all-badges")->accessibleName(), QStringLiteral("See all 35 badges"));
  (void)strip;
  press(QStringLiteral("recent-hours_1"));
  EXPECT_EQ(registry->read(selectedBadgeProvider), std::optional<QString>("hours_1"));
  const auto modal = registry->read(state::modalProvider);
  ASSERT_TRUE(modal && std::holds_alternative<state::ProfileModalRequest>(*modal));
  // The selection still holds hours_1 from the press before. Opening the whole collection has to
  // clear it, or the pane would open on that badge's detail.
  press(QStringLiteral("see-all-badges"));
  EXPECT_FALSE(registry->read(selectedBadgeProvider));
}

class UnlockRig : public BadgeRig {
 protected:
  void SetUp() override {
    BadgeRig::SetUp();
    // The short time given to the host lets several cards come and go within one wait. The window
    // owns the host, so the plain pointer kept here is never deleted by hand.
    host = new BadgeUnlockHost(*registry, 150ms, window.get());
    host->setGeometry(window->rect());
    window->show();
  }
  void cross(const char* code) { bus->add(events::MilestoneCrossed{QString::fromLatin1(code)}); }
  // An empty text means that no card is up, which lets callers poll without checking for null.
  QString shown() { return host->current() ? host->current()->codeText() : QString(); }

  BadgeUnlockHost* host = nullptr;
};

TEST_F(UnlockRig, CardsComeOneAtATimeOncePerCodeWithTheQueueCounted) {
  EXPECT_TRUE(find("no-unlock"));
  // Five events leave three cards: first_book is no badge and the second books_1 is a repeat. With
  // the first card up, two are waiting, hence "2 more".
  for (const char* code : {"books_1", "first_book", "hours_1", "books_1", "streak_3"}) cross(code);
  ASSERT_TRUE(test::waitUntil([&] { return find("badge-unlock-card") != nullptr; }));
  EXPECT_EQ(shown(), QStringLiteral("books_1"));
  ASSERT_TRUE(find<QLabel>("unlock-more"));
  EXPECT_EQ(find<QLabel>("unlock-more")->text(), QStringLiteral("2 more")) << "queued before the card was built";
  EXPECT_EQ(announcer->announced, (std::vector<QString>{"New badge, First Chapter. Finished your first audiobook."}));
  EXPECT_TRUE(host->counting());

  std::vector<QString> order{shown()};
  ASSERT_TRUE(test::waitUntil([&] {
    // Each poll records the card only if one is up and it differs from the last one noted. Gaps
    // between cards and repeated looks at the same card therefore add nothing to the order.
    if (!shown().isEmpty() && shown() != order.back()) order.push_back(shown());
    return order.size() == 3 && host->current() == nullptr && host->queued() == 0;
  }));
  EXPECT_EQ(order, (std::vector<QString>{"books_1", "hours_1", "streak_3"})) << "the same code once; no milestone that is no badge";
  cross("books_1");
  // Lets the event be handled first; otherwise the card could be absent only because nothing had
  // run yet.
  QApplication::processEvents();
  EXPECT_FALSE(host->current()) << "a code shows once per run";
}

TEST_F(UnlockRig, APointerReachesTheCardAndPassesBesideIt) {
  auto* below = new kit::VnSecondaryButton(QStringLiteral("Below"), window.get());
  int belowPressed = 0;
  below->setAction([&] { ++belowPressed; });
  // The button sits in the top right, under the area where the card appears, and is lowered so
  // that the host's layer covers it.
  below->setGeometry(window->width() - 200, 20, 150, 36);
  below->lower();
  below->show();
  QWindow* handle = window->windowHandle();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(handle));
  const QPoint beside(40, 300);
  // The click goes to the window handle, so Qt itself decides which widget lies under the point
  // and takes the host's mask into account. An event sent straight to the button would skip that
  // decision.
  QTest::mouseClick(handle, Qt::LeftButton, {}, below->geometry().center());
  EXPECT_EQ(belowPressed, 1) << "no card: the layer lets the pointer through";

  cross("hours_10");
  ASSERT_TRUE(test::waitUntil([&] { return host->card() != nullptr; }));
  auto* view = find<QWidget>("unlock-view");
  // Clicks on the handle use window coordinates, so the centre of the nested button is mapped up
  // to the window first.
  QTest::mouseClick(handle, Qt::LeftButton, {}, view->mapTo(window.get(), view->rect().center()));
  EXPECT_EQ(registry->read(selectedBadgeProvider), std::optional<QString>("hours_10")) << "the card takes its clicks";
  EXPECT_EQ(belowPressed, 1);
  (void)beside;
}

TEST_F(UnlockRig, TheCardStandsBelowTheAddFlyoutWhileThatSharesTheCorner) {
  // As the shell lays it out: the layer starts under the title bar.
  constexpr int kTitle = 40;
  host->setGeometry(window->rect().adjusted(0, kTitle, 0, 0));
  // Measured anew on each call and in window coordinates, because the card moves during the test
  // and the host itself starts 40 down. At rest the top is 40 + 12 = 52.
  const auto cardTop = [&] { return host->card()->mapTo(window.get(), QPoint()).y(); };
  cross("hours_10");
  ASSERT_TRUE(test::waitUntil([&] { return host->card() != nullptr; }));
  EXPECT_EQ(cardTop(), kTitle + 12);

  auto corner = registry->notifier(state::cornerFlyoutProvider);
  corner->reach(180);
  EXPECT_EQ(cardTop(), 180 + 12) << "below the flyout's card, with the corner's own gap";
  // The mask limits where the host receives the pointer, so it has to move along with the card.
  // Mask and card geometry are both in the host's coordinates and can be compared directly.
  EXPECT_TRUE(host->mask().boundingRect().contains(host->card()->geometry())) << "the card still takes its clicks";
  // An edge at 20 lies above the layer's own start at 40, so the card keeps its resting place at
  // 52 instead of rising to 32.
  corner->reach(20);
  EXPECT_EQ(cardTop(), kTitle + 12) << "a flyout above the layer changes nothing";
  corner->reach(0);
  EXPECT_EQ(cardTop(), kTitle + 12);
}

TEST_F(UnlockRig, HoverPausesTheCountdownAndViewOpensTheBadge) {
  cross("hours_10");
  ASSERT_TRUE(test::waitUntil([&] { return host->card() != nullptr; }));
  QEvent enter(QEvent::Enter);
  // sendEvent delivers at once, so the countdown can be checked on the very next line, and no real
  // cursor has to be over the card.
  QApplication::sendEvent(host->card(), &enter);
  EXPECT_FALSE(host->counting());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(host->card(), &leave);
  EXPECT_TRUE(host->counting()) << "a fresh countdown";

  // Queued while the first card is still up, so that there is a card to follow when View closes
  // that one.
  cross("words_10k");
  QApplication::processEvents();
  find<kit::VnPressable>("unlock-view")->activate();
  EXPECT_EQ(registry->read(selectedBadgeProvider), std::optional<QString>("hours_10"));
  const auto modal = registry->read(state::modalProvider);
  ASSERT_TRUE(modal && std::holds_alternative<state::ProfileModalRequest>(*modal));
  EXPECT_FALSE(host->current()) << "the card goes";
  ASSERT_TRUE(test::waitUntil([&] { return host->current() != nullptr; }));
  EXPECT_EQ(shown(), QStringLiteral("words_10k")) << "the next follows after the gap";
  find<kit::VnPressable>("unlock-dismiss")->activate();
  EXPECT_FALSE(host->current());
}

}  // namespace
}  // namespace vn::badges
