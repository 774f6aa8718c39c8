// The demo transcription tools: fixed demo data that their operations serve
// and change, and lists of every request they were given.
#pragma once

#include "desktop/features/transcription/transcription_tools.h"

#include <QStringList>

#include <map>
#include <utility>

namespace vn::transcription {

class MockTranscriptionTools : public TranscriptionTools {
 public:
  MockTranscriptionTools();
  ~MockTranscriptionTools() override;

  // The card the demo runs on.
  static constexpr char kDemoCard[] = "NVIDIA GeForce GTX 1650";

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

  // The coverage of a demo library book: every chapter for a transcribed
  // book, none for one never started or only queued, else up to 42 % of the
  // book's length. Empty for an id outside the demo library.
  static std::vector<ChapterCoverage> demoCoverage(const QString& bookId);

  // The demo data, open to the demo scenarios and tests.
  EnginePlan plan;
  QString folder;
  std::set<QString> installed;
  SpeedAsk ask;
  std::map<QString, SavedBenchmark> benchmarks;  // keyed model id + "|" + card flag
  std::optional<SpeedResultView> result;
  std::map<QString, std::vector<ChapterCoverage>> coverage;

  // What was asked.
  QStringList retranscribedBooks;
  std::vector<std::pair<QString, int>> retranscribedChapters;
  std::vector<std::pair<QString, std::set<int>>> transcribedChapters;
  QStringList importedFiles;
  QStringList downloadedModels;
  int speedAskCalls = 0;
  int speedTestRuns = 0;
  int speedTestStops = 0;
  int startsWithSpeedTest = 0;
  int coverageWatches = 0;

  static QString benchmarkKey(const QString& modelId, bool onCard);
  // Every watcher's stream gets this view.
  void sendSpeedView(SpeedTestView view);

 private:
  // Plays the demo test's views one turn of the event loop apart, until a
  // newer run or a stop moves the run counter on.
  QCoro::Task<void> playDemoTest();

  int demoRun_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  ToolStream<SpeedTestView> speedViews_;
  ToolStream<ModelDownloadView> downloads_;
  std::map<QString, ToolStream<std::vector<ChapterCoverage>>> coverageStreams_;
};

}  // namespace vn::transcription
