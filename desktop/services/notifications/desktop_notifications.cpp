// The import and transcript toasts and their log entries.
#include "desktop/services/notifications/desktop_notifications.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/services/notifications/notification_log_repository.h"
#include "desktop/services/notifications/notification_opener.h"
#include "desktop/platform/notifications/desktop_notifier.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"

#include <QApplication>
#include <QWidget>

namespace vn::notifications {

using repositories::TranscriptionJob;
using repositories::TranscriptStatus;

namespace {

const QString kAddedTitle = QStringLiteral("Added to your library");
const QString kLibrary = QStringLiteral("library");

}  // namespace

QString batchAddedBody(int added, int needAttention) {
  QString body = QStringLiteral("Added %1 %2").arg(added).arg(added == 1 ? QStringLiteral("book") : QStringLiteral("books"));
  if (needAttention != 0) body += QStringLiteral(", %1 need attention").arg(needAttention);
  return body;
}

DesktopNotifications::DesktopNotifications(services::Registry& registry, std::function<bool()> inFront)
    : registry_(&registry), inFront_(std::move(inFront)) {}

bool DesktopNotifications::inFront() const {
  try {
    return inFront_ && inFront_();
  } catch (...) {
    return false;
  }
}

void DesktopNotifications::importFinished(const repositories::Book& book) {
  if (!registry_ || !registry_->read(settings::settingsProvider).notifyImport || inFront()) return;
  diagnostics::runDetached(toast(kAddedTitle, book.title, kLibrary, QStringLiteral("book_added"), bookPayload(book.id)));
}

void DesktopNotifications::importBatchFinished(int added, int needAttention) {
  if (!registry_ || added == 0 || !registry_->read(settings::settingsProvider).notifyImport || inFront()) return;
  diagnostics::runDetached(
      toast(kAddedTitle, batchAddedBody(added, needAttention), kLibrary, QStringLiteral("books_added"), std::nullopt));
}

QCoro::Task<void> DesktopNotifications::toast(QString title, QString body, QString channel, QString ruleCode,
                                              std::optional<QString> payload) {
  QPointer<DesktopNotifications> alive(this);
  std::shared_ptr<DesktopNotifier> notifier = registry_->read(desktopNotifierProvider);
  const bool shown = co_await notifier->showWithTarget(title, body, payload);
  if (!shown || !alive) co_return;
  try {
    auto log = registry_->read(notificationLogRepositoryProvider);
    co_await log->add(std::move(channel), std::move(ruleCode), std::move(title), std::move(body), std::move(payload));
  } catch (...) {
    // The toast is shown; a log that cannot be written loses only its entry.
    diagnostics::ignoreFailure("notifications.log");
  }
}

void DesktopNotifications::activeJobChanged(const std::optional<TranscriptionJob>& previous,
                                            const std::optional<TranscriptionJob>& next) {
  if (!registry_ || !previous || previous->status != TranscriptStatus::running) return;
  if (next && next->bookId == previous->bookId) return;
  if (!registry_->read(settings::settingsProvider).notifyTranscription) return;
  diagnostics::runDetached(transcriptFinished(previous->bookId));
}

QCoro::Task<void> DesktopNotifications::transcriptFinished(QString bookId) {
  QPointer<DesktopNotifications> alive(this);
  std::optional<repositories::Book> book;
  try {
    auto library = registry_->read(repositories::libraryRepositoryProvider);
    book = co_await library->bookById(bookId);
  } catch (...) {
    co_return;  // a book that is gone, or a library that cannot answer: no toast
  }
  if (!alive || book->transcript != TranscriptStatus::synced || inFront()) co_return;
  co_await toast(QStringLiteral("Transcript ready"), book->title, QStringLiteral("transcription"),
                 QStringLiteral("transcript_ready"), bookPayload(book->id));
}

bool isMainWindowFocus(const QWidget* active) {
  // A dialog window is a window of its own (a pop-up never becomes the
  // active window); the main window is the one top-level plain window.
  return active && active->windowType() == Qt::Window && active->parentWidget() == nullptr;
}

const services::Provider<std::function<bool()>> windowInFrontProvider{
    "windowInFrontProvider", [](services::Ref&) -> std::function<bool()> {
      return [] { return isMainWindowFocus(QApplication::activeWindow()); };
    }};

namespace {

std::optional<TranscriptionJob> jobOf(const services::AsyncValue<std::optional<TranscriptionJob>>& value) {
  return value.value.value_or(std::nullopt);
}

}  // namespace

const services::Provider<std::shared_ptr<DesktopNotifications>> desktopNotificationsProvider{
    "desktopNotificationsProvider", [](services::Ref& ref) {
      services::Registry& registry = ref.registry();
      auto service = std::make_shared<DesktopNotifications>(registry, ref.read(windowInFrontProvider));
      auto previous = std::make_shared<std::optional<TranscriptionJob>>(jobOf(registry.read(repositories::activeTranscriptionProvider)));
      registry.watch(repositories::activeTranscriptionProvider, service.get(),
                     [s = service.get(), previous](const services::AsyncValue<std::optional<TranscriptionJob>>& value) {
                       std::optional<TranscriptionJob> next = jobOf(value);
                       const std::optional<TranscriptionJob> before = std::exchange(*previous, next);
                       s->activeJobChanged(before, next);
                     });
      return service;
    }};

}  // namespace vn::notifications
