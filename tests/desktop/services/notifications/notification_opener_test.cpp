// Where notifications lead: the payload grammar, the opener over the real
// navigation, modal and badge selection, and the hook that follows taps.
#include "desktop/services/notifications/notification_opener.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/state/badge_open.h"
#include "desktop/platform/notifications/desktop_notifier.h"
#include "desktop/state/navigation.h"
#include "tests/desktop/features/notifications/book_table.h"
#include "tests/support/await_task.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

namespace vn::notifications {
namespace {

// Each row pairs a payload and a rule code with the expected target. A known prefix settles the
// answer by itself, so "book::" stays without a target even though its rule, reading_reminder,
// would lead home. The rule code decides when the payload is absent, empty or of an unknown kind,
// as "other::x" shows. One or two colons may follow "book"; of "book:::x" the first two are taken
// and ":x" is the id.
TEST(TargetForPayload, FollowsThePayloadGrammarThenTheRuleCode) {
  struct Case {
    std::optional<QString> payload;
    QString rule;
    // Empty when the notification leads nowhere, which is a valid answer and not an error.
    std::optional<NotificationTarget> target;
  };
  const std::vector<Case> cases{
      {"book::", "reading_reminder", std::nullopt},  // an empty id ends the parse
      {"book:", "", std::nullopt},
      {"book::emma", "", BookTarget{"emma"}},
      {"book:emma", "", BookTarget{"emma"}},
      {"book:::x", "", BookTarget{":x"}},
      {"milestone::books_5", "", BadgeTarget{"books_5"}},
      {"milestone::first_book", "", BadgesTarget{}},
      {"streak::today", "", InsightsTarget{}},
      {"streak::lost", "", InsightsTarget{}},
      {"yearly::{\"year\":2025}", "", InsightsTarget{}},
      {std::nullopt, "inactivity_3d", HomeTarget{}},
      {std::nullopt, "welcome_back_7", HomeTarget{}},
      {std::nullopt, "weekly_goal_pace", InsightsTarget{}},
      {std::nullopt, "yearly_wrap", InsightsTarget{}},
      {"", "rhythm_reminder", HomeTarget{}},
      {"other::x", "reading_reminder", HomeTarget{}},
      {std::nullopt, "milestone", std::nullopt},
      {std::nullopt, "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(targetForPayload(c.payload, c.rule), c.target)
        << c.payload.value_or("<none>").toStdString() << " / " << c.rule.toStdString();
  }
  // A stored entry goes through the same rules. Its payload is left unset, so the rule code
  // decides, and the 7d variant lands where inactivity_3d does in the table.
  NotificationLogEntry entry;
  entry.ruleCode = QStringLiteral("inactivity_7d");
  EXPECT_EQ(targetOf(entry), (std::optional<NotificationTarget>(HomeTarget{})));
}

// Runs the opener over the registry's own navigation and modal state; the library, the notifier,
// the log and the window call are replaced by objects the tests can fill or inspect.
struct OpenerTest : ::testing::Test {
  std::shared_ptr<BookTable> library = std::make_shared<BookTable>();
  std::shared_ptr<NoopNotifier> notifier = std::make_shared<NoopNotifier>();
  std::shared_ptr<MockNotificationLogRepository> log = std::make_shared<MockNotificationLogRepository>();
  int broughtForward = 0;
  // Declared after the members its overrides copy or capture, since members are initialised in
  // order of declaration. Destruction runs in reverse, so the registry goes while those members
  // still exist.
  services::Registry registry{{
      repositories::libraryRepositoryProvider.overrideWithValue(library),
      desktopNotifierProvider.overrideWithValue(notifier),
      notificationLogRepositoryProvider.overrideWithValue(log),
      bringWindowForwardProvider.overrideWith([this](services::Ref&) -> std::function<void()> {
        return [this] { ++broughtForward; };
      }),
  }};

  void SetUp() override {
    repositories::Book emma;
    emma.id = QStringLiteral("emma");
    emma.title = QStringLiteral("Emma");
    library->books = {{"emma", emma}};
  }
  // Waits for the opener's task to end, so a test can check routes and modal right after the call.
  OpenResult open(NotificationTarget target) { return test::await(registry.read(notificationOpenerProvider)(target)); }
  state::RouteStack routes() { return registry.read(state::navigationProvider); }
  // False with no modal, with a modal of another type, and with a profile on another section. The
  // local keeps the modal alive while the pointer into it is used.
  bool profileOnBadges() {
    const auto modal = registry.read(state::modalProvider);
    const auto* profile = modal ? std::get_if<state::ProfileModalRequest>(modal.get()) : nullptr;
    return profile && profile->section == state::ProfileSection::badges;
  }
};

TEST_F(OpenerTest, ABookOpensOnItsChaptersOnceAndAGoneBookIsMissing) {
  // Gives the missing book a modal it could wrongly close; the same modal must then be gone once
  // emma opens.
  registry.notifier(state::modalProvider)->open(state::SettingsModalRequest{});
  EXPECT_EQ(open(BookTarget{"gone"}), OpenResult::missing);
  EXPECT_TRUE(registry.read(state::modalProvider)) << "a missing book changes nothing";
  // One route is the root alone; an opened book makes it two.
  EXPECT_EQ(routes().size(), 1u);

  EXPECT_EQ(open(BookTarget{"emma"}), OpenResult::opened);
  EXPECT_EQ(open(BookTarget{"emma"}), OpenResult::opened);
  EXPECT_FALSE(registry.read(state::modalProvider)) << "the modal closes";
  ASSERT_EQ(routes().size(), 2u) << "the same book is pushed once";
  // The stack comes back by value, so it is kept in a local: the route pointer below points into
  // it and would dangle if taken from a temporary.
  const state::RouteStack stack = routes();
  const auto* book = std::get_if<state::BookRoute>(&stack.back());
  ASSERT_TRUE(book);
  EXPECT_EQ(book->bookId, QStringLiteral("emma"));
  EXPECT_EQ(book->tab, state::BookTab::chapters);

  EXPECT_EQ(open(InsightsTarget{}), OpenResult::opened);
  EXPECT_EQ(registry.notifier(state::navigationProvider)->destination(), state::Destination::insights);
  EXPECT_EQ(routes().size(), 1u) << "the stack is replaced";
  EXPECT_EQ(open(HomeTarget{}), OpenResult::opened);
  EXPECT_EQ(registry.notifier(state::navigationProvider)->destination(), state::Destination::home);
}

// Follows the selected badge through its life: set by a badge target, kept across sections,
// cleared on close, and cleared again by the plain collection target.
TEST_F(OpenerTest, ABadgeOpensTheProfileOnItAndTheSelectionLastsWhileTheProfileIsOpen) {
  registry.notifier(state::modalProvider)->open(state::SettingsModalRequest{});
  EXPECT_EQ(open(BadgeTarget{"books_5"}), OpenResult::opened);
  EXPECT_TRUE(profileOnBadges()) << "the settings modal is replaced";
  EXPECT_EQ(registry.read(state::selectedBadgeProvider), std::optional<QString>("books_5"));

  // The new request replaces the open profile with no close in between, which is why the selection
  // survives here.
  registry.notifier(state::modalProvider)->open(state::ProfileModalRequest{state::ProfileSection::account});
  EXPECT_EQ(registry.read(state::selectedBadgeProvider), std::optional<QString>("books_5"))
      << "switching sections keeps the badge";
  registry.notifier(state::modalProvider)->close();
  EXPECT_FALSE(registry.read(state::selectedBadgeProvider)) << "closing the profile clears it";

  // Selects the badge again so that the collection target below has a selection to clear.
  EXPECT_EQ(open(BadgeTarget{"books_5"}), OpenResult::opened);
  EXPECT_EQ(open(BadgesTarget{}), OpenResult::opened);
  EXPECT_TRUE(profileOnBadges());
  EXPECT_FALSE(registry.read(state::selectedBadgeProvider)) << "the collection, not the badge selected before";
}

TEST_F(OpenerTest, ATapBringsTheWindowForwardMarksItsEntriesReadAndOpensItsBook) {
  // Two entries share the exact payload and the third, book::emma2, merely begins with it, so
  // marking by prefix would wrongly catch all three.
  test::await(log->add(QStringLiteral("reading_reminder"), QStringLiteral("reading"), QStringLiteral("A"),
                       QStringLiteral("a"), QStringLiteral("book::emma")));
  test::await(log->add(QStringLiteral("reading_reminder"), QStringLiteral("reading"), QStringLiteral("B"),
                       QStringLiteral("b"), QStringLiteral("book::emma")));
  test::await(log->add(QStringLiteral("library"), QStringLiteral("book_added"), QStringLiteral("C"),
                       QStringLiteral("c"), QStringLiteral("book::emma2")));
  // Reading the provider sets the hook up; it has to be listening before the first tap is emitted.
  registry.read(toastTapHookProvider);
  emit notifier->tapped(QStringLiteral("book::emma"));
  // The signal returns before the book has been looked up and opened, so the result is polled.
  ASSERT_TRUE(test::waitUntil([&] { return routes().size() == 2; }));
  EXPECT_EQ(broughtForward, 1);
  int unread = 0;
  auto stream = log->watch();
  ASSERT_TRUE(test::waitUntil([&] { return stream->latest().hasValue(); }));
  for (const auto& e : *stream->latest().value) {
    // The prefix test lets all three entries in. A and B must be tapped and C not, which leaves a
    // count of one; that count also proves C was in the list.
    if (e.payload && e.payload->startsWith(QLatin1String("book::emma"))) {
      EXPECT_EQ(e.tapped, *e.payload == QLatin1String("book::emma")) << e.title.toStdString();
      unread += e.tapped ? 0 : 1;
    }
  }
  EXPECT_EQ(unread, 1) << "only the exact payload is marked";

  emit notifier->tapped(QStringLiteral("book::gone"));
  ASSERT_TRUE(test::waitUntil([&] { return broughtForward == 2; }));
  // The two routes are the root and the emma page left by the first tap.
  EXPECT_EQ(routes().size(), 2u) << "a gone book only brings the window forward";
}

}  // namespace
}  // namespace vn::notifications
