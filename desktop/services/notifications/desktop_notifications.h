// The desktop's own toasts: one book added, a batch of books added, and a
// book's transcript finished. Each is sent only while its setting is on and
// the window is not in front, and each one shown is kept in the notification
// log. Nothing here fails towards the caller.
#pragma once

#include "desktop/data/repositories/library_models.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace vn::notifications {

class DesktopNotifications : public QObject {
 public:
  // Reads the settings, the notifier, the library and the log through
  // `registry`; `inFront` says whether the main window has the focus.
  DesktopNotifications(services::Registry& registry, std::function<bool()> inFront);

  virtual void importFinished(const repositories::Book& book);
  // Nothing when `added` is 0.
  virtual void importBatchFinished(int added, int needAttention);
  // Every change of the active transcription job: a job that stops running
  // (none next, or another book's) whose book is now fully transcribed sends
  // "Transcript ready".
  void activeJobChanged(const std::optional<repositories::TranscriptionJob>& previous,
                        const std::optional<repositories::TranscriptionJob>& next);

 private:
  QCoro::Task<void> toast(QString title, QString body, QString channel, QString ruleCode,
                          std::optional<QString> payload);
  QCoro::Task<void> transcriptFinished(QString bookId);
  bool inFront() const;

  services::Registry* registry_ = nullptr;
  std::function<bool()> inFront_;

 protected:
  // For stand-ins that replace both import operations and send nothing.
  DesktopNotifications() = default;
};

// "Added 1 book", "Added 2 books, 3 need attention".
QString batchAddedBody(int added, int needAttention);

// Whether `active` (the program's active window, or none) is the main
// window: a dialog window of the program, or none active, is not.
bool isMainWindowFocus(const QWidget* active);
// Whether the main window has the focus; a failing query counts as not.
extern const services::Provider<std::function<bool()>> windowInFrontProvider;
// The one service, following the active transcription job from its creation.
extern const services::Provider<std::shared_ptr<DesktopNotifications>> desktopNotificationsProvider;

}  // namespace vn::notifications
