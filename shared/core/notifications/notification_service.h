// NotificationService: the shared sender of system notifications for work
// that finishes in the background (a speech model is ready, a transcription
// finished or failed). It sends only
// where the platform's capabilities enable such notifications; on the desktop
// they are off, so every announcement answers none and shows nothing (the
// desktop's own toasts come from the desktop notifier).
#pragma once

#include "shared/core/notifications/notification_copy.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace vn::prefs {
class PreferenceStore;
}

namespace vn::notifications {

// What a sender showed.
struct NotificationSent {
  QString title;
  QString body;
  QString localeTag;

  bool operator==(const NotificationSent&) const = default;
};

class NotificationService {
 public:
  // `preferences` may be null; the copy is then English.
  explicit NotificationService(std::shared_ptr<prefs::PreferenceStore> preferences);
  virtual ~NotificationService() = default;

  // Looked up afresh for every notification, so a language change applies at once.
  NotificationCopy copy() const;

  // The speech model `modelName` has been downloaded.
  QCoro::Task<std::optional<NotificationSent>> notifyModelReady(QString modelName);
  // A book's transcription finished, after TranscriptReady was posted.
  QCoro::Task<std::optional<NotificationSent>> notifyTranscriptReady(QString bookId, QString title);
  // A book's transcription job failed.
  QCoro::Task<std::optional<NotificationSent>> notifyTranscriptFailed(QString bookId, QString title, QString reason);

  // A reading achievement titled by `copy`, with `body`; a variant that can
  // reach the system shows it.
  virtual QCoro::Task<std::optional<NotificationSent>> notifyEngagement(QString body, NotificationCopy copy,
                                                                        std::optional<QString> payload);
  // The year's summary: the yearly texts of `copy`, sent as an engagement.
  QCoro::Task<std::optional<NotificationSent>> notifyYearlyWrap(NotificationCopy copy, std::optional<QString> payload,
                                                                int target, int thisYear, int year);

 protected:
  const std::shared_ptr<prefs::PreferenceStore>& preferences() const { return preferences_; }

 private:
  std::shared_ptr<prefs::PreferenceStore> preferences_;
};

// Kept alive; follows the preference store.
extern const services::Provider<std::shared_ptr<NotificationService>> notificationServiceProvider;

}  // namespace vn::notifications
