// EbookSyncPipeline: one run of an alignment job. The book's audio is read in
// segments of 20,000 ms with 500 ms of context on each side; each segment's
// log-probabilities are decoded into words, the e-book passage they speak is
// located within a bounded window, and its words are timed by forced
// alignment. Finished segments are kept as regions in the checkpoint
// "<stem>.checkpoint.json" (saved at most every 30 s), so a paused or
// interrupted job resumes at the first segment without a region. Partial
// artefacts are written while timing; the final one at the end.
//
// Main thread; matching, decoding and alignment run in short-lived workers.
#pragma once

#include "shared/core/acoustic/wav2vec2_inference.h"
#include "shared/core/alignment/inputs/ebook_sync_audio_reader.h"
#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/db/tables/books.h"
#include "shared/core/db/tables/ebook_sync_jobs.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vn::audio {
class AudioSourceResolver;
}
namespace vn::storage {
class AppPaths;
}

namespace vn::alignmentpipeline {

struct EbookSyncProgress {
  QString stage;  // "matching", "timing" or "verifying"
  double progress = 0;
  QString sourceIdentity;
  QString checkpointPath;
  qint64 processedMs = 0;
  qint64 totalMs = 0;
  qint64 chapter = 1;  // 1-based number of the current segment's audio source
};

struct EbookSyncPipelineResult {
  QString artifactPath;
  QString sourceIdentity;
  double meanConfidence = 0;
  std::optional<QString> publicationBlocker;
  bool partial = false;
};

// The fixed values of a run.
struct EbookSyncSettings {
  static constexpr qint64 kPipelineVersion = 3;
  static constexpr qint64 kSegmentMs = 20000;
  static constexpr qint64 kContextMs = 500;
  static constexpr double kPassageMinScore = 0.72;
  static constexpr double kPassageMinMargin = 0.1;
  static constexpr double kWordMinConfidence = 0.65;
  static constexpr qint64 kCheckpointVersion = 3;
  static constexpr qint64 kCheckpointIntervalMs = 30000;
  static constexpr qint64 kFirstPartialMs = 180000;
  static constexpr qint64 kPartialStepMs = 60000;
  static constexpr qint64 kEditionCheckMs = 120000;
  static constexpr int kWindowBefore = 32;
  static constexpr int kWindowAfterHit = 2500;
  static constexpr int kWindowAfterMiss = 10000;
  static constexpr int kMinSpokenTokens = 5;
};

// A segment of the run: its source, its offset in that source and its length.
struct EbookSyncSegment {
  size_t source = 0;
  qint64 offsetMs = 0;
  qint64 lengthMs = 0;
  bool operator==(const EbookSyncSegment&) const = default;
};

// One segment at each 20,000 ms offset below each source's duration.
std::vector<EbookSyncSegment> ebookSyncSegments(const std::vector<alignmentinputs::EbookSyncSource>& sources);

// The token window [start, end) searched after `nextToken` with
// `consecutiveMisses` misses in a document of `tokenCount` tokens.
std::pair<int, int> ebookSyncSearchWindow(int nextToken, int consecutiveMisses, int tokenCount);

// The digest of {"ctcSha256": the model's expected digest, "algorithm": "bounded-ctc-ransac-v2"}.
QString ebookSyncModelIdentity(const QString& modelSha256);

struct EbookSyncPipelineOptions {
  alignmentinputs::EbookSyncDecode decode;             // the audio decoder's chunk decoding
  std::shared_ptr<audio::AudioSourceResolver> resolver;  // may be absent
  std::unique_ptr<acoustic::Wav2Vec2Inference> inference;
  QString modelSha256;                                  // the model's expected digest
  std::shared_ptr<clock::Clock> clock;                  // the wall clock by default
  std::shared_ptr<storage::AppPaths> paths;             // the books folder and stored paths; required
};

class EbookSyncPipeline {
 public:
  using PartialCallback = std::function<QCoro::Task<void>(EbookSyncPipelineResult)>;
  using ProgressCallback = std::function<QCoro::Task<void>(EbookSyncProgress)>;
  using CancelQuery = std::function<bool()>;

  explicit EbookSyncPipeline(EbookSyncPipelineOptions options);
  ~EbookSyncPipeline();

  // Throws alignmentinputs::EbookSyncPipelineException,
  // acoustic::Wav2Vec2ModelUnavailable or an unexpected error.
  QCoro::Task<EbookSyncPipelineResult> run(db::Book book, std::vector<db::BookChapter> chapters, db::EbookSyncJob job,
                                           PartialCallback onPartial, ProgressCallback onProgress,
                                           CancelQuery isCancelled);
  // The run stops at its next cancellation point with "cancelled".
  void cancel() { cancelled_ = true; }

  QCoro::Task<QString> sourceIdentity(db::Book book, std::vector<db::BookChapter> chapters);

  struct Run;

 private:
  QCoro::Task<EbookSyncPipelineResult> timeAll(std::shared_ptr<Run> run);
  QCoro::Task<void> timeSegment(std::shared_ptr<Run> run, size_t index);

  EbookSyncPipelineOptions options_;
  bool cancelled_ = false;
};

}  // namespace vn::alignmentpipeline
