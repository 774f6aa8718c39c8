// The notification copy follows the kept locale, and the model-ready
// notification is silent on the desktop.
#include "shared/core/notifications/notification_service.h"
#include "shared/core/prefs/app_locale.h"
#include "shared/core/prefs/preference_store.h"
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

namespace vn::notifications {
namespace {

TEST(NotificationCopy, TheKeptLocaleElseThePlatformsElseEnglish) {
  auto store = prefs::PreferenceStore::inMemory({{QStringLiteral("app_locale"), QStringLiteral("de")}});
  const NotificationCopy german = NotificationCopy::fromPrefs(store.get());
  EXPECT_EQ(german.localeTag(), "de");
  EXPECT_EQ(german.localizations->modelDownloadFailed(), "Download fehlgeschlagen");

  auto brazil = prefs::PreferenceStore::inMemory({{QStringLiteral("app_locale"), QStringLiteral("pt_BR")}});
  EXPECT_EQ(NotificationCopy::fromPrefs(brazil.get()).localeTag(), "pt-BR");

  const QString platform = prefs::AppLocale::resolve(prefs::AppLocale::platform()).tag().replace(u'_', u'-');
  auto unknown = prefs::PreferenceStore::inMemory({{QStringLiteral("app_locale"), QStringLiteral("xx")}});
  EXPECT_EQ(NotificationCopy::fromPrefs(unknown.get()).localeTag(), platform);
  EXPECT_EQ(NotificationCopy::fromPrefs(nullptr).localeTag(), platform);

  EXPECT_EQ(NotificationCopy::english().localizations->modelDownloadFailed(), "Download failed");
}

TEST(NotificationService, TheAnnouncementsShowNothingOnTheDesktop) {
  NotificationService service(prefs::PreferenceStore::inMemory());
  EXPECT_EQ(test::await(service.notifyModelReady(QStringLiteral("turbo"))), std::nullopt);
  EXPECT_EQ(test::await(service.notifyTranscriptReady(QStringLiteral("b1"), QStringLiteral("Emma"))), std::nullopt);
  EXPECT_EQ(test::await(service.notifyTranscriptFailed(QStringLiteral("b1"), QStringLiteral("Emma"),
                                                       QStringLiteral("out of memory"))),
            std::nullopt);
  EXPECT_EQ(NotificationService(nullptr).copy().localeTag(), "en");
}

}  // namespace
}  // namespace vn::notifications
