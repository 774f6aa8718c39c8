// The demo tools' data and their recording operations.
#include "desktop/features/transcription/mock_transcription_tools.h"

#include "desktop/data/repositories/mock_library.h"
#include "shared/core/diagnostics/error_hooks.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cmath>

namespace vn::transcription {

// Both streams start with a default view, so a watcher has something to show before any test or
// download.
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

// Suspended coroutines hold their own copy of this shared flag and read it when they resume, which
// tells them the members are gone.
MockTranscriptionTools::~MockTranscriptionTools() { *alive_ = false; }

QString MockTranscriptionTools::benchmarkKey(const QString& modelId, bool onCard) {
  // Turbo on the card gives "turbo|true". Entries put into `benchmarks` by hand must use the same
  // form or savedBenchmark() will not find them.
  return modelId + QLatin1Char('|') + (onCard ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<EnginePlan> MockTranscriptionTools::enginePlan() {
  auto copy = plan;
  co_return copy;
}

QCoro::Task<ModelFileState> MockTranscriptionTools::modelState(QString modelId) {
  const bool present = installed.contains(modelId);
  co_return ModelFileState{present, present ? 1 : 0};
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
  ++startsWithSpeedTest;
  // Copied before the wait, because the tools may be destroyed while `start` runs and alive_ could
  // then not be read through this object.
  const std::shared_ptr<bool> alive = alive_;
  auto starting = start();
  co_await std::move(starting);
  if (!*alive) co_return false;
  // The test plays on by itself, so the caller gets true before any of its views arrive. It does
  // not go through runSpeedTest(), so speedTestRuns stays unchanged.
  diagnostics::runDetached(playDemoTest());
  co_return true;
}

ToolStream<SpeedTestView> MockTranscriptionTools::watchSpeedTest() {
  // A stream of the watcher's own, as the real tools give: it lives only as
  // long as the watcher keeps it.
  auto stream = std::make_shared<services::ValueStream<SpeedTestView>>();
  // The connection below captures a raw pointer. A shared one would keep the stream alive for as
  // long as the source, even after its watcher let go. With `out` as the context object, Qt drops
  // the connection when the stream is destroyed.
  services::ValueStream<SpeedTestView>* out = stream.get();
  const ToolStream<SpeedTestView> source = speedViews_;
  // A late watcher gets the current view at once instead of waiting for the next one.
  if (source->latest().value) out->add(*source->latest().value);
  QObject::connect(source.get(), &services::StreamSignals::updated, out, [out, source = source.get()] {
    if (source->latest().value) out->add(*source->latest().value);
  });
  return stream;
}

void MockTranscriptionTools::sendSpeedView(SpeedTestView view) { speedViews_->add(std::move(view)); }

void MockTranscriptionTools::stopSpeedTest() {
  ++speedTestStops;
  // Moving the counter on makes a playing demo end at its next check. This and the stop count
  // happen even when no test is running.
  ++demoRun_;
  const auto& latest = speedViews_->latest();
  if (!latest.value) return;
  const SpeedTestPhase phase = latest.value->phase;
  // Only a test in progress turns into a stopped one; a finished result stays on show.
  if (phase != SpeedTestPhase::downloading && phase != SpeedTestPhase::trying) return;
  // Starting from the last view keeps its fraction, model and card in the stopped view.
  SpeedTestView stopped = *latest.value;
  stopped.phase = SpeedTestPhase::failed;
  stopped.trouble = SpeedTestTrouble::stopped;
  speedViews_->add(stopped);
}

QCoro::Task<void> MockTranscriptionTools::runSpeedTest() {
  ++speedTestRuns;
  QCoro::Task<void> playing = playDemoTest();
  co_await std::move(playing);
}

QCoro::Task<void> MockTranscriptionTools::playDemoTest() {
  // Each run remembers its own number. If run 1 is waiting when a second starts, demoRun_ becomes
  // 2, and run 1 wakes, sees the difference and ends without sending more views.
  const int run = ++demoRun_;
  const std::shared_ptr<bool> alive = alive_;
  const QString card = QString::fromLatin1(kDemoCard);
  const SpeedResultView measured{14, QStringLiteral("turbo"), false, card, 2, false};
  const SpeedTestView views[] = {
      {SpeedTestPhase::trying, 0.3, QStringLiteral("turbo"), card, false, 1, std::nullopt, std::nullopt, std::nullopt, 0},
      {SpeedTestPhase::trying, 0.6, QStringLiteral("turbo"), card, false, 2, std::nullopt, std::nullopt, std::nullopt, 0},
      {SpeedTestPhase::done, 1.0, QStringLiteral("turbo"), card, false, 2, measured, std::nullopt, std::nullopt, 0},
  };
  for (const SpeedTestView& view : views) {
    // A zero sleep hands control back to the event loop, so views arrive one by one and a stop can
    // come in between.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // The flag must be tested first, since demoRun_ is a member and cannot be read once the tools
    // are destroyed.
    if (!*alive || demoRun_ != run) co_return;
    // Stored before the view goes out, so a watcher that reacts to the finished view already finds
    // it in speedResult().
    if (view.result) result = view.result;
    speedViews_->add(view);
  }
}

std::optional<SpeedResultView> MockTranscriptionTools::speedResult() { return result; }

QCoro::Task<void> MockTranscriptionTools::retranscribeBook(QString bookId) {
  // The request is only recorded: no coverage changes and no stream gets a new value. The two
  // chapter operations below work the same way.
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
  // The demo reports full progress and then refuses the file as notWhisper, whatever the path.
  if (onProgress) onProgress(1.0);
  ModelImportResult answer;
  answer.problem = ImportProblem::notWhisper;
  co_return answer;
}

QCoro::Task<void> MockTranscriptionTools::downloadModel(QString modelId) {
  downloadedModels << modelId;
  co_return;
}

// Watchers share this one stream, unlike watchSpeedTest(), which makes a new one for each call.
ToolStream<ModelDownloadView> MockTranscriptionTools::watchModelDownload() { return downloads_; }

std::vector<ChapterCoverage> MockTranscriptionTools::demoCoverage(const QString& bookId) {
  using repositories::TranscriptStatus;
  const std::vector<repositories::Book> books = repositories::mockCatalogue();
  const auto book = std::find_if(books.begin(), books.end(), [&](const repositories::Book& b) { return b.id == bookId; });
  if (book == books.end()) return {};
  // The point in the book, in milliseconds, up to which a partly transcribed book is covered. A
  // 100 minute book reaches minute 42.
  const qint64 reach = std::llround(double(book->duration.count()) * 0.42);
  std::vector<ChapterCoverage> out;
  for (const repositories::Chapter& chapter : repositories::buildMockChapters(*book)) {
    ChapterCoverage c;
    c.chapterIndex = chapter.index;
    c.durationMs = chapter.duration.count();
    switch (book->transcript) {
      case TranscriptStatus::synced: c.coveredMs = c.durationMs; break;
      case TranscriptStatus::none:
      case TranscriptStatus::queued: c.coveredMs = 0; break;
      // Measures how far the reach goes into this chapter. With a reach of 42 minutes, a chapter
      // from 30 to 50 gets 12 minutes, one starting at 50 gives -8 and is held at 0, and one from
      // 0 to 30 is capped at its full 30.
      default: c.coveredMs = std::clamp(reach - qint64(chapter.start.count()), qint64(0), c.durationMs); break;
    }
    // For a chapter of no length, covered >= duration would be 0 >= 0 and call it complete in a
    // book never started, so the book's own status decides instead.
    c.complete = c.durationMs > 0 ? c.coveredMs >= c.durationMs : book->transcript == TranscriptStatus::synced;
    out.push_back(c);
  }
  return out;
}

QCoro::Task<std::vector<ChapterCoverage>> MockTranscriptionTools::chapterCoverage(QString bookId) {
  auto it = coverage.find(bookId);
  // An entry in `coverage` replaces the demo data even when its list is empty.
  std::vector<ChapterCoverage> answer = it == coverage.end() ? demoCoverage(bookId) : it->second;
  co_return answer;
}

ToolStream<std::vector<ChapterCoverage>> MockTranscriptionTools::watchChapterCoverage(QString bookId) {
  ++coverageWatches;
  // The lookup inserts a null pointer for a new book, which the block below fills. Later watchers
  // of that book share the stream.
  auto& stream = coverageStreams_[bookId];
  if (!stream) {
    stream = std::make_shared<services::ValueStream<std::vector<ChapterCoverage>>>();
    auto it = coverage.find(bookId);
    // Coverage is read only when the stream is made, so later changes to `coverage` do not reach
    // it.
    stream->add(it == coverage.end() ? demoCoverage(bookId) : it->second);
  }
  return stream;
}

}  // namespace vn::transcription
