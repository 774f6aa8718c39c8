// TranscriptionTools: what the desktop's transcription screens ask of the
// engine and the job queue (plan, model files, speed test, coverage, model
// import), so that demo tools can stand in for the real ones.
#pragma once

#include "desktop/features/transcription/engine_catalog.h"
#include "shared/core/services/async_value.h"
#include "shared/features/transcription/speed_test_view.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vn::whisper {
struct SpeedTestNeed;
}

namespace vn::transcription {

class SpeedTestService;

// Why transcription runs on the processor, or none; the engine plan names
// one by its name (gpuProblemName).
enum class GpuProblem {
  none,
  turnedOff,
  noCard,
  probeFailed,
  failedThisSession,
  forced,
  intelMac,
  crashedLastLaunch,
  gpuDisabledAfterCrashes
};
QString gpuProblemName(GpuProblem problem);

struct EnginePlan {
  QString modelId;
  bool onCard = false;
  QString deviceName;
  std::optional<QString> gpuProblem;
  QString cardName;
  qint64 cardMemoryBytes = 0;
  bool operator==(const EnginePlan&) const = default;
};

struct ModelFileState {
  bool installed = false;
  qint64 bytes = 0;  // the file's length; 0 when not installed
  bool operator==(const ModelFileState&) const = default;
};

// The saved speed-test result for one model on one kind of device.
struct SavedBenchmark {
  QString label;
  double speed = 0;  // times real time
  bool operator==(const SavedBenchmark&) const = default;
};

// The offer of a speed test before a start: its length in whole minutes; 0 is
// no offer.
struct SpeedAsk {
  int minutes = 0;
  static SpeedAsk none() { return {}; }
  bool offered() const { return minutes > 0; }
  QString toString() const;
  bool operator==(const SpeedAsk&) const = default;
};

// The offer for the speed test service's answer: none when no test is
// needed, else the expected length in whole seconds over 60, rounded, at
// least 1 minute.
SpeedAsk speedAskFor(const whisper::SpeedTestNeed& need);
// What the real tools answer for speedTestAsk: the service's need, as an offer.
QCoro::Task<SpeedAsk> askSpeedTestService(std::shared_ptr<SpeedTestService> service);

struct ModelDownloadView {
  std::optional<QString> modelId;
  bool downloading = false;
  double progress = 0;
  qint64 receivedBytes = 0;
  qint64 totalBytes = 0;
  bool failed = false;
  bool operator==(const ModelDownloadView&) const = default;
};

// How far one chapter's transcript files cover it.
struct ChapterCoverage {
  int chapterIndex = 0;
  qint64 durationMs = 0;
  qint64 coveredMs = 0;
  bool complete = false;
  bool failed = false;

  qint64 remainingMs() const;
  double fraction() const;
  bool operator==(const ChapterCoverage&) const = default;
};

enum class ImportProblem {
  missing,
  unreadable,
  notWhisper,
  unknownModel,
  wrongCompression,
  wrongSize,
  damaged,  // the header and size fit, the weights behind them whisper cannot load
  downloading,
  noSpace,
  copyFailed,
  stopped
};

struct ModelFileCheck {
  std::optional<ImportProblem> problem;  // none: the file is usable as `row`
  std::optional<EngineModelInfo> row;
  std::optional<whisper::GgmlSignature> signature;
  qint64 size = 0;
  bool operator==(const ModelFileCheck&) const = default;
};

struct ModelImportResult {
  std::optional<EngineModelInfo> row;
  QString destination;
  std::optional<ImportProblem> problem;
  ModelFileCheck check;
  bool operator==(const ModelImportResult&) const = default;
};

template <class T>
using ToolStream = std::shared_ptr<services::ValueStream<T>>;

class TranscriptionTools {
 public:
  virtual ~TranscriptionTools() = default;

  virtual QCoro::Task<EnginePlan> enginePlan() = 0;
  virtual QCoro::Task<ModelFileState> modelState(QString modelId) = 0;
  virtual QCoro::Task<QString> modelFolder() = 0;
  virtual std::optional<SavedBenchmark> savedBenchmark(const QString& modelId, bool onCard) = 0;
  virtual QCoro::Task<SpeedAsk> speedTestAsk() = 0;
  // Runs `start` with a one-shot "test first" request; true when a queued job
  // took it.
  virtual QCoro::Task<bool> startWithSpeedTest(std::function<QCoro::Task<void>()> start) = 0;
  // First the current view, then every change.
  virtual ToolStream<SpeedTestView> watchSpeedTest() = 0;
  virtual void stopSpeedTest() = 0;
  virtual QCoro::Task<void> runSpeedTest() = 0;
  virtual std::optional<SpeedResultView> speedResult() = 0;
  virtual QCoro::Task<void> retranscribeBook(QString bookId) = 0;
  virtual QCoro::Task<void> transcribeChapters(QString bookId, std::set<int> chapters) = 0;
  virtual QCoro::Task<void> retranscribeChapter(QString bookId, int chapterIndex) = 0;
  virtual QCoro::Task<ModelImportResult> importModel(QString path, std::function<void(double)> onProgress) = 0;
  // Acts only for an id of the model catalogue.
  virtual QCoro::Task<void> downloadModel(QString modelId) = 0;
  // First the current view, then every change.
  virtual ToolStream<ModelDownloadView> watchModelDownload() = 0;
  virtual QCoro::Task<std::vector<ChapterCoverage>> chapterCoverage(QString bookId) = 0;
  // The coverage read at once, then again as the book's job moves on.
  virtual ToolStream<std::vector<ChapterCoverage>> watchChapterCoverage(QString bookId) = 0;
};

}  // namespace vn::transcription
