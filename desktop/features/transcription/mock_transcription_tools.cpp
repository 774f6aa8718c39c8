// The demo tools' data and their recording operations.
#include "desktop/features/transcription/mock_transcription_tools.h"

namespace vn::transcription {

MockTranscriptionTools::MockTranscriptionTools()
    : plan{QStringLiteral("turbo"), true, QStringLiteral("NVIDIA GeForce GTX 1650"), std::nullopt,
           QStringLiteral("NVIDIA GeForce GTX 1650"), 4'350'541'824},
      folder(QStringLiteral("C:\\Users\\Example\\AppData\\Roaming\\com.varnolet\\varnolet\\varnolet-models")),
      installed{QStringLiteral("turbo"), QStringLiteral("large")},
      speedViews_(std::make_shared<services::ValueStream<SpeedTestView>>()),
      downloads_(std::make_shared<services::ValueStream<ModelDownloadView>>()) {
  speedViews_->add(SpeedTestView{});
  downloads_->add(ModelDownloadView{});
}

QString MockTranscriptionTools::benchmarkKey(const QString& modelId, bool onCard) {
  return modelId + QLatin1Char('|') + (onCard ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<EnginePlan> MockTranscriptionTools::enginePlan() {
  auto copy = plan;
  co_return copy;
}

QCoro::Task<ModelFileState> MockTranscriptionTools::modelState(QString modelId) {
  co_return ModelFileState{installed.contains(modelId)};
}

QCoro::Task<QString> MockTranscriptionTools::modelFolder() {
  auto copy = folder;
  co_return copy;
}

std::optional<SavedBenchmark> MockTranscriptionTools::savedBenchmark(const QString& modelId, bool onCard) {
  auto it = benchmarks.find(benchmarkKey(modelId, onCard));
  if (it == benchmarks.end()) return std::nullopt;
  return it->second;
}

QCoro::Task<SpeedAsk> MockTranscriptionTools::speedTestAsk() {
  ++speedAskCalls;
  auto copy = ask;
  co_return copy;
}

QCoro::Task<bool> MockTranscriptionTools::startWithSpeedTest(std::function<QCoro::Task<void>()> start) {
  auto starting = start();
  co_await std::move(starting);
  co_return false;
}

ToolStream<SpeedTestView> MockTranscriptionTools::watchSpeedTest() { return speedViews_; }

void MockTranscriptionTools::stopSpeedTest() { ++speedTestStops; }

QCoro::Task<void> MockTranscriptionTools::runSpeedTest() {
  ++speedTestRuns;
  co_return;
}

std::optional<SpeedResultView> MockTranscriptionTools::speedResult() { return result; }

QCoro::Task<void> MockTranscriptionTools::retranscribeBook(QString bookId) {
  retranscribedBooks << bookId;
  co_return;
}

QCoro::Task<void> MockTranscriptionTools::transcribeChapters(QString bookId, std::set<int> chapters) {
  transcribedChapters.emplace_back(bookId, chapters);
  co_return;
}

QCoro::Task<void> MockTranscriptionTools::retranscribeChapter(QString bookId, int chapterIndex) {
  retranscribedChapters.emplace_back(bookId, chapterIndex);
  co_return;
}

QCoro::Task<ModelImportResult> MockTranscriptionTools::importModel(QString path,
                                                                   std::function<void(double)> onProgress) {
  importedFiles << path;
  if (onProgress) onProgress(1.0);
  ModelImportResult answer;
  answer.problem = ImportProblem::notWhisper;
  co_return answer;
}

ToolStream<ModelDownloadView> MockTranscriptionTools::watchModelDownload() { return downloads_; }

ToolStream<std::vector<ChapterCoverage>> MockTranscriptionTools::watchChapterCoverage(QString bookId) {
  auto& stream = coverageStreams_[bookId];
  if (!stream) {
    stream = std::make_shared<services::ValueStream<std::vector<ChapterCoverage>>>();
    auto it = coverage.find(bookId);
    stream->add(it == coverage.end() ? std::vector<ChapterCoverage>{} : it->second);
  }
  return stream;
}

}  // namespace vn::transcription
