// The job queue's view of the engine's book run: what it hands the engine for
// one book and how it follows the run's stream of progress events.
#pragma once

#include "shared/core/prefs/engine_models/engine_model.h"
#include "shared/core/whisper/service/transcribe_progress.h"
#include "shared/features/transcription/job_state.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vn::whisper {
class TranscribeCancelToken;
}

namespace vn::transcription {

// Called by the engine once it holds the transcription lock and before it
// transcribes: the model to use, or none to end the run without an event.
using BeforeStart = std::function<QCoro::Task<std::optional<whisper::EngineModel>>()>;

struct BookRunRequest {
  QString bookId;
  std::shared_ptr<whisper::TranscribeCancelToken> token;
  bool captionSounds = false;
  std::optional<ChapterScope> chapterScope;
  whisper::EngineModel model = whisper::EngineModel::multilingual;
  BeforeStart beforeStart;  // none: no speed-test phase
};

// Where the run's events go. A run may end without a final event.
struct BookRunListener {
  std::function<void(const whisper::TranscribeProgress&)> onEvent;
  std::function<void(std::exception_ptr)> onError;
};

// The hold on a run's stream: after cancel() no event or error is delivered;
// the task completes once the run has stopped.
class BookRunSubscription {
 public:
  virtual ~BookRunSubscription() = default;
  virtual QCoro::Task<void> cancel() = 0;
};

class BookRunEngine {
 public:
  virtual ~BookRunEngine() = default;
  // Starts the run; its events reach `listener` later, on the main loop.
  virtual std::shared_ptr<BookRunSubscription> transcribeBook(BookRunRequest request, BookRunListener listener) = 0;
};

}  // namespace vn::transcription
