// The one flow every desktop start of a transcription goes through: it may
// offer the speed test first or tell the user that the book is long or that a
// model must be downloaded, shows at most one dialog, and only then runs the
// caller's start. Also the whole-book transcribe-again flow.
#pragma once

#include "desktop/features/transcription/transcription_dialogs.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace vn::transcription {

// Set when the user answered the speed-test offer with "Transcribe now"; no
// offer is made again until the app restarts. Never stored.
class SpeedAskShown : public services::Notifier<bool> {
 public:
  SpeedAskShown() : Notifier(false) {}
  void markShown() { setState(true); }
};
extern const services::NotifierProvider<SpeedAskShown> speedAskShownProvider;

// How long the flow waits: for the engine plan and the offer at most
// `overall` from the start, for the offer at most `afterNotice` once the
// notice is ready, for the online check `online`, and for the plan of a
// transcribe-again estimate `estimate`.
struct StartFlowTimings {
  std::chrono::milliseconds overall{12'000};
  std::chrono::milliseconds afterNotice{1'000};
  std::chrono::milliseconds online{4'000};
  std::chrono::milliseconds estimate{3'000};
  bool operator==(const StartFlowTimings&) const = default;
};
extern const services::Provider<StartFlowTimings> startFlowTimingsProvider;

using StartAction = std::function<QCoro::Task<void>()>;

// True when the start ran or was handed to the speed-test dialog; false when
// the user declined or `context` went away.
QCoro::Task<bool> confirmAndStart(QPointer<QWidget> context, services::Registry& registry,
                                  std::chrono::milliseconds duration, StartAction start, QString title,
                                  bool askLong = true);

// None when the book is neither long (with askLong) nor needs a model download.
QCoro::Task<std::optional<StartNotice>> startNoticeFor(services::Registry& registry, std::chrono::milliseconds duration,
                                                       bool askLong);

struct RetranscribeBook {
  QString id;
  QString title;
  std::chrono::milliseconds duration{0};
};
// Asks, then queues the book again; a restart that fails shows a toast and
// leaves the old transcript.
QCoro::Task<void> retranscribeBookFlow(QPointer<QWidget> context, services::Registry& registry, RetranscribeBook book);

// One chapter of a book, as the board's chapter menu starts it.
struct ChapterRequest {
  QString bookId;
  int chapterIndex = 0;
  QString title;  // the chapter's
  std::chrono::milliseconds duration{0};
};
// The flow above with the chapter's length and title, starting the chapter.
QCoro::Task<void> transcribeChapterFlow(QPointer<QWidget> context, services::Registry& registry, ChapterRequest chapter);
// Asks whether to transcribe the chapter again (with its estimate), then
// restarts it; a restart that fails shows a toast and leaves the old text.
QCoro::Task<void> retranscribeChapterFlow(QPointer<QWidget> context, services::Registry& registry,
                                          ChapterRequest chapter);

struct StartRequest {
  QString bookId;
  QString title;
  std::chrono::milliseconds duration{0};
};

// Completes when the flow has ended; the flow reports its own failures.
using StartTranscription = std::function<QCoro::Task<void>(QWidget* context, StartRequest request)>;

// The start of a whole book from its transcription chip: the flow above with
// the jobs interface's start as the start action.
extern const services::Provider<StartTranscription> startTranscriptionProvider;

}  // namespace vn::transcription
