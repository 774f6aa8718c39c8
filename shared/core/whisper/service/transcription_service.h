// TranscriptionService: the entry of the transcription engine. transcribeBook
// transcribes one book, chapter after chapter, and reports what it does as a
// stream of TranscribeProgress events. The whole run holds the transcription
// lock (one holder across every window of the application) and the
// service's audio processing lease; cancelling the stream, or the run's
// cancel token, stops the run.
//
// The service is shared by every run; all run state is made per run. Main
// thread only.
#pragma once

#include "shared/core/audio_ingest/audio_processing_lease.h"
#include "shared/core/prefs/engine_models/engine_model.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/clock/clock.h"
#include "shared/core/whisper/engine/desktop_engine_choice.h"
#include "shared/core/whisper/service/transcribe_progress.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vn::db {
class BookDao;
}
namespace vn::audio {
class AudioSourceResolver;
}
namespace vn::audioingest {
class LocalAudioInspectionService;
}
namespace vn::storage {
class AppPaths;
}

namespace vn::whisper {

class DesktopCrew;
class DesktopEngine;
class ModelManager;
class TranscribeCancelToken;
struct BookRun;

// How a run reaches the engine and the machine; every empty member takes
// the application's own.
struct TranscriptionParts {
  // The engine that chooses each run's setup and learns of a failed card;
  // none: an engine of the service's own.
  std::shared_ptr<DesktopEngine> engine;
  // The engine's chooseFor.
  std::function<QCoro::Task<DesktopEngineChoice>(EngineModel)> chooseEngine;
  // DesktopCrew::forBook, telling the engine of a card that did not start.
  std::function<QCoro::Task<std::shared_ptr<DesktopCrew>>(DesktopEngineChoice, TranscribeCancelToken&,
                                                          QString language, QString modelPath)>
      startCrew;
  // The free bytes of the volume of a path, or none (the platform's query).
  std::function<std::optional<qint64>(const QString&)> freeDiskBytes;
  // The pause between two tries of a lock another window holds.
  std::chrono::milliseconds lockRetry{3000};
  // The time of the crew's load and close limits and of a piece's stall
  // limit and the waits around it; none: the wall clock.
  std::shared_ptr<clock::Clock> clock;
  // The registry whose views of transcript files a written chapter makes
  // stale; none: there are no views to keep fresh.
  QPointer<services::Registry> views;
};

class TranscriptionService {
 public:
  using ProgressStream = audioingest::LeasedStream<TranscribeProgress>;
  // Given when the job asked for a speed test first: the model to use, or
  // none to stop the run without an event.
  using BeforeStart = std::function<QCoro::Task<std::optional<EngineModel>>()>;

  using Parts = TranscriptionParts;

  // Without an inspection service, container chapters are not rebuilt
  // before decoding and no source is inspected after its first window.
  // `paths` is the data folder the runs work in: its transcription lock,
  // decode folder and chapter files, and the books folder stored audio paths
  // are re-rooted onto. Every run, and its decoding, holds `lease` (required:
  // std::invalid_argument without it).
  TranscriptionService(std::shared_ptr<db::BookDao> dao, std::shared_ptr<ModelManager> models,
                       std::shared_ptr<audio::AudioSourceResolver> resolver,
                       std::shared_ptr<audioingest::LocalAudioInspectionService> inspection,
                       std::shared_ptr<const storage::AppPaths> paths,
                       std::shared_ptr<audioingest::AudioProcessingLease> lease, Parts parts = {});
  ~TranscriptionService();

  // The run's stream, made at once; the run starts when it is listened to.
  // `captionSounds` keeps sound captions (the "vision" reading profile);
  // `chapterScope` names the chapter indexes to do (none: all).
  std::shared_ptr<ProgressStream> transcribeBook(QString bookId, std::shared_ptr<TranscribeCancelToken> token,
                                                 bool captionSounds, std::optional<std::set<int>> chapterScope,
                                                 EngineModel model, BeforeStart beforeStart = {});

  // The message of the final "error" of an incomplete run.
  static QString incompleteRunMessage(bool awaitsRedo, int changedFiles, bool decodeFailed, bool chaptersLeftOut,
                                      int unavailableFiles);

  // "auto" for the multilingual model, "en" for every other.
  static QString languageFor(EngineModel model);

 private:
  friend struct BookRun;
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// The engine service over the database, the model files, the resolver and
// the inspection service, rebuilt when one of them changes, in the
// registry's data folder and audio processing lease.
extern const services::Provider<std::shared_ptr<TranscriptionService>> transcriptionServiceProvider;

}  // namespace vn::whisper
