// The transcription start flow for one book, as the views that offer
// "Transcribe" call it. The default does nothing until the app has its
// transcription jobs, whose flow offers the speed test or the start notice
// and then queues the book.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

#include "shared/core/services/registry.h"

namespace vn::transcription {

struct StartRequest {
  QString bookId;
  QString title;
  std::chrono::milliseconds duration{0};
};

// Completes when the flow has ended; the flow reports its own failures.
using StartTranscription = std::function<QCoro::Task<void>(QWidget* context, StartRequest request)>;

// Default: a flow that ends at once.
extern const services::Provider<StartTranscription> startTranscriptionProvider;

}  // namespace vn::transcription
