// The notification copy follows the kept locale, and the model-ready
// notification is silent on the desktop.
#include "shared/core/notifications/notification_service.h"
#include "shared/core/prefs/app_locale.h"
#include "shared/core/prefs/preference_store.h"
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

namespace vn::notifications {
namespace {

// Checks which language the notification texts take and what reaches the sending step. Copies are
// built from a preference store and compared by locale tag or by a known text. A recording
// subclass then replaces notifyEngagement, the step that the yearly summary passes through, so the
// test can see the body, language and payload handed on. The announcements are expected to return
// nullopt and leave that record empty.
TEST(NotificationCopy, TheKeptLocaleElseThePlatformsElseEnglish) {
  auto store = prefs::PreferenceStore::inMemory({{QStringLiteral("app_locale"), QStringLiteral("de")}});
  const NotificationCopy german = NotificationCopy::fromPrefs(store.get());
  EXPECT_EQ(german.localeTag(), "de");
  EXPECT_EQ(german.localizations->modelDownloadFailed(), "Download fehlgeschlagen");

  auto brazil = prefs::PreferenceStore::inMemory({{QStringLiteral("app_locale"), QStringLiteral("pt_BR")}});
  // The stored form has an underscore, while the tag of the copy uses a hyphen.
  EXPECT_EQ(NotificationCopy::fromPrefs(brazil.get()).localeTag(), "pt-BR");

  // The expected tag is worked out from the machine's own locale, with the same change to a
  // hyphen, so the test doesn't depend on where it runs. An unsupported stored locale and a null
  // store both fall back to it.
  const QString platform = prefs::AppLocale::resolve(prefs::AppLocale::platform()).tag().replace(u'_', u'-');
  auto unknown = prefs::PreferenceStore::inMemory({{QStringLiteral("app_locale"), QStringLiteral("xx")}});
  EXPECT_EQ(NotificationCopy::fromPrefs(unknown.get()).localeTag(), platform);
  EXPECT_EQ(NotificationCopy::fromPrefs(nullptr).localeTag(), platform);

  EXPECT_EQ(NotificationCopy::english().localizations->modelDownloadFailed(), "Download failed");
}

// A sender that can reach the system: it records what it is asked to show.
class ReachingService final : public NotificationService {
 public:
  using NotificationService::NotificationService;
  // What one call handed over. The title is left out because the override makes up its own.
  struct Shown {
    QString body;
    QString localeTag;
    std::optional<QString> payload;
  };
  std::vector<Shown> shown;
  // Overriding this one virtual step is enough to catch the yearly summary, since notifyYearlyWrap
  // calls it. The parameters are taken by value, so they live in the coroutine's own frame and
  // don't depend on the caller's objects.
  QCoro::Task<std::optional<NotificationSent>> notifyEngagement(QString body, NotificationCopy copy,
                                                                std::optional<QString> payload) override {
    shown.push_back({body, copy.localeTag(), payload});
    // Returning a value reports the message as shown; nullopt would mean that nothing was.
    co_return NotificationSent{QStringLiteral("title"), body, copy.localeTag()};
  }
};

TEST(NotificationService, TheAnnouncementsShowNothingOnTheDesktopAndTheYearlyWrapGoesOut) {
  ReachingService service(prefs::PreferenceStore::inMemory());
  // The model and transcript announcements stay silent even where the system could be reached.
  EXPECT_EQ(test::await(service.notifyModelReady(QStringLiteral("turbo"))), std::nullopt);
  EXPECT_EQ(test::await(service.notifyTranscriptReady(QStringLiteral("b1"), QStringLiteral("Emma"))), std::nullopt);
  EXPECT_EQ(test::await(service.notifyTranscriptFailed(QStringLiteral("b1"), QStringLiteral("Emma"),
                                                       QStringLiteral("out of memory"))),
            std::nullopt);
  // Shows that the three calls above didn't go through notifyEngagement at all, which their
  // nullopt results alone would not prove.
  EXPECT_TRUE(service.shown.empty());
  // The expected tag is a fixed "en" here, while for fromPrefs(nullptr) it is computed from the
  // platform.
  EXPECT_EQ(NotificationService(nullptr).copy().localeTag(), "en");
  EXPECT_EQ(test::await(NotificationService(nullptr).notifyEngagement(QStringLiteral("x"), NotificationCopy::english(),
                                                                      std::nullopt)),
            std::nullopt)
      << "the plain sender reaches no system";

  // The year's summary is the yearly body of the copy it is given, sent as an engagement with its payload.
  auto store = prefs::PreferenceStore::inMemory({{QStringLiteral("app_locale"), QStringLiteral("de")}});
  const NotificationCopy german = NotificationCopy::fromPrefs(store.get());
  // Covers a goal missed, a goal met and a year without a finished book.
  for (const auto& [thisYear, target] : {std::pair{3, 12}, std::pair{12, 12}, std::pair{0, 5}}) {
    // The argument order differs: notifyYearlyWrap takes the target before the count, but yearly
    // takes the count first. For {3, 12}, swapping them would word 12 finished books against a
    // goal of 3.
    const auto sent = test::await(service.notifyYearlyWrap(german, QStringLiteral("yearly::7"), target, thisYear, 2025));
    ASSERT_TRUE(sent);
    ASSERT_FALSE(service.shown.empty());
    EXPECT_EQ(service.shown.back().body, german.yearly(thisYear, target).body) << thisYear << "/" << target;
    EXPECT_EQ(service.shown.back().localeTag, "de");
    EXPECT_EQ(service.shown.back().payload, QStringLiteral("yearly::7"));
    EXPECT_EQ(sent->body, german.yearly(thisYear, target).body);
  }
  // The loop gets its expected text from yearly itself, so it would pass even if yearly ignored
  // the numbers. Comparing 3 and 12 books for the same goal rules that out.
  EXPECT_NE(german.yearly(3, 12).body, german.yearly(12, 12).body) << "the counts reach the text";
}

}  // namespace
}  // namespace vn::notifications
