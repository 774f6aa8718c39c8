// The providers through which the desktop's transcription screens reach the
// transcription tools: the tools, the engine plan, model states and folder,
// the model download, chapter coverage and the chapter board.
#pragma once

#include "desktop/features/transcription/board_state.h"
#include "desktop/features/transcription/speed_estimate.h"
#include "desktop/features/transcription/transcription_tools.h"
#include "shared/core/services/async_value.h"

namespace vn::transcription {

// By default the demo tools; the real service set puts the real tools here.
extern const services::Provider<std::shared_ptr<TranscriptionTools>> transcriptionToolsProvider;

// Counts the speed tests that ended with something new to read.
class BenchmarkRevision : public services::Notifier<int> {
 public:
  BenchmarkRevision() : Notifier(0) {}
  void bump() { setState(state() + 1); }
};
extern const services::NotifierProvider<BenchmarkRevision> benchmarkRevisionProvider;

// Computed again when the engine model or the graphics-card setting changes,
// or the benchmark revision. Disposed when unwatched.
extern const services::NotifierProvider<services::FutureNotifier<EnginePlan>> enginePlanProvider;
extern const services::NotifierProviderFamily<services::FutureNotifier<ModelFileState>, QString> modelStateProvider;
// How fast the plan's model is expected to run here: the saved benchmark of
// the tools for the plan, else the model's typical speed; none without a
// catalogue row. Computed again after each finished speed test. Disposed
// when unwatched.
extern const services::NotifierProvider<services::FutureNotifier<std::optional<SpeedEstimate>>> speedEstimateProvider;
extern const services::NotifierProvider<services::FutureNotifier<QString>> modelFolderProvider;
extern const services::NotifierProvider<services::StreamNotifier<ModelDownloadView>> modelDownloadProvider;
extern const services::NotifierProviderFamily<services::StreamNotifier<std::vector<ChapterCoverage>>, QString>
    chapterCoverageProvider;
// Loading while the coverage loads, its error when it failed, else the board
// of the coverage and the book's current job.
extern const services::ProviderFamily<services::AsyncValue<ChapterBoard>, QString> chapterBoardProvider;

}  // namespace vn::transcription
