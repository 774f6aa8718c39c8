// RealTranscriptionTools: the transcription screens' tools over the engine
// side of this application: the desktop engine's choice and device probe,
// the model files and their download, the speed test service, the job
// queue, transcribing again and the transcript coverage files.
#pragma once

#include "desktop/features/transcription/transcription_tools.h"
#include "shared/core/transcripts/transcript_progress.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace vn::clock {
class Clock;
}
namespace vn::db {
class BookDao;
}
namespace vn::whisper {
class DesktopEngine;
struct DesktopEngineChoice;
struct DesktopEnginePrefs;
struct GpuProbeResult;
struct HardwareRead;
struct ModelDownloadState;
class ModelManager;
enum class EngineModel;
}  // namespace vn::whisper

namespace vn::transcription {

class BenchmarkRevision;
class SpeedTestService;
class SpeedTestStatusNotifier;
class TranscribeJobsController;
class TranscribeJobsState;

// What the engine plan reads of the desktop engine; `desktop()` is the
// application's engine.
struct EngineReads {
  std::function<bool()> forcedCpu;
  std::function<bool()> cardAllowed;
  std::function<bool()> cardMarkedUnhealthy;
  std::function<QCoro::Task<whisper::DesktopEngineChoice>()> choose;
  std::function<QCoro::Task<whisper::HardwareRead>()> hardware;
  std::function<QCoro::Task<whisper::GpuProbeResult>()> detectGpu;

  // The reads of `engine`.
  static EngineReads of(std::shared_ptr<whisper::DesktopEngine> engine);
};

// Why the plan's engine does not use the graphics card. `hardwareAnswered`:
// the hardware read came from a probe that answered, or is the
// processor-only read.
GpuProblem gpuProblemOf(bool onCard, bool forcedCpu, bool cardAllowed, bool cardMarkedUnhealthy, bool hardwareAnswered);

// A download state as the screens show it.
ModelDownloadView modelDownloadViewOf(const whisper::ModelDownloadState& state);

struct RealToolsParts {
  // The queue's commands; its state unless `jobStates` is given.
  std::shared_ptr<TranscribeJobsController> jobs;
  std::shared_ptr<services::Notifier<TranscribeJobsState>> jobStates;
  std::shared_ptr<SpeedTestService> speedTest;
  std::shared_ptr<SpeedTestStatusNotifier> speedStatus;
  std::shared_ptr<BenchmarkRevision> revision;
  // The download controller's state and its `ensureInstalled`.
  std::shared_ptr<services::Notifier<whisper::ModelDownloadState>> downloads;
  std::function<QCoro::Task<void>(whisper::EngineModel)> ensureInstalled;
  std::shared_ptr<whisper::ModelManager> models;
  EngineReads engine;
  std::function<std::shared_ptr<db::BookDao>()> books;
  transcripts::TranscriptSidecars sidecars;  // the books' state files, read with `books`
  std::function<QString()> modelsFolder;
  std::function<std::optional<qint64>(const QString&)> freeBytes;
  // Transcribing again: the whole book, and one chapter.
  std::function<QCoro::Task<void>(QString bookId)> retranscribeBook;
  std::function<QCoro::Task<void>(QString bookId, int chapterIndex)> retranscribeChapter;
  std::shared_ptr<clock::Clock> clock;  // the coverage throttle's; the wall clock when none
};

class RealTranscriptionTools final : public TranscriptionTools {
 public:
  static constexpr std::chrono::milliseconds kCoverageThrottle{1500};

  explicit RealTranscriptionTools(RealToolsParts parts);
  ~RealTranscriptionTools() override;

  QCoro::Task<EnginePlan> enginePlan() override;
  QCoro::Task<ModelFileState> modelState(QString modelId) override;
  QCoro::Task<QString> modelFolder() override;
  std::optional<SavedBenchmark> savedBenchmark(const QString& modelId, bool onCard) override;
  QCoro::Task<SpeedAsk> speedTestAsk() override;
  QCoro::Task<bool> startWithSpeedTest(std::function<QCoro::Task<void>()> start) override;
  ToolStream<SpeedTestView> watchSpeedTest() override;
  void stopSpeedTest() override;
  QCoro::Task<void> runSpeedTest() override;
  std::optional<SpeedResultView> speedResult() override;
  QCoro::Task<void> retranscribeBook(QString bookId) override;
  QCoro::Task<void> transcribeChapters(QString bookId, std::set<int> chapters) override;
  QCoro::Task<void> retranscribeChapter(QString bookId, int chapterIndex) override;
  QCoro::Task<ModelImportResult> importModel(QString path, std::function<void(double)> onProgress) override;
  QCoro::Task<void> downloadModel(QString modelId) override;
  ToolStream<ModelDownloadView> watchModelDownload() override;
  QCoro::Task<std::vector<ChapterCoverage>> chapterCoverage(QString bookId) override;
  ToolStream<std::vector<ChapterCoverage>> watchChapterCoverage(QString bookId) override;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace vn::transcription
