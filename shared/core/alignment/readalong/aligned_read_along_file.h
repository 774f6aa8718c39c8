// Building and writing the aligned read-along file
// "<bookId>.<jobId>.ebook-sync.aligned.json": the accepted display words, the
// cleaned blocks, the quality measures, and the final and partial artefacts.
// Partial and final artefacts go to the same path, each replacing the last
// by a rename once complete, so a failed write leaves the previous one.
#pragma once

#include "shared/core/alignment/readalong/read_along_region.h"
#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/db/tables/books.h"
#include "shared/core/db/tables/ebook_sync_jobs.h"
#include "shared/core/ebook/ebook_document.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <vector>

namespace vn::readalong {

inline constexpr double kQualityThreshold = 0.8;
inline constexpr char kQualityRejected[] = "quality_rejected";
inline constexpr char kThresholdsIdentity[] = "provisional";
inline constexpr char kMeasurement[] =
    "Acoustic confidence only; precision and recall require reference annotations.";

// The display words accepted for a document, in order.
struct AcceptedWords {
  std::vector<std::vector<ebook::EbookWordTiming>> perBlock;  // one list per document block
  std::vector<qint64> starts;                                 // ascending
  qint64 spokenTokens = 0;
  double confidenceSum = 0;
  qint64 count() const { return static_cast<qint64>(starts.size()); }
  double meanConfidence() const { return starts.empty() ? 0 : confidenceSum / static_cast<double>(starts.size()); }
};

// Merges the regions' words into display words and accepts those that are
// in a block, in order, inside [0, totalMs], at least `minConfidence`, and
// (for a final artefact, `checkText`) whose display range holds their text.
AcceptedWords acceptDisplayWords(const ebook::EbookDocument& document, const std::vector<ReadAlongRegion>& regions,
                                 qint64 totalMs, double minConfidence, bool checkText);

// The source block with its accepted words: timed from its first to its last
// word, their mean confidence, role body, no unspoken ranges.
ebook::EbookBlock cleanBlock(const ebook::EbookBlock& block, const std::vector<ebook::EbookWordTiming>& words);
// Version 5, the source's format and language, every block cleaned.
ebook::EbookDocument buildAlignedDocument(const ebook::EbookDocument& source, const AcceptedWords& accepted);

struct ReadAlongQuality {
  double decodedWordCoverage = 0;
  double matchedRegionCoverage = 0;
  std::optional<QString> publicationBlocker;  // "quality_rejected" below the threshold
};

// Sets each region's gap (no accepted word starts inside it) and measures.
ReadAlongQuality measureQuality(std::vector<ReadAlongRegion>& regions, const AcceptedWords& accepted,
                                qint64 decodedWords, qint64 totalMs);

// What the "sync" object names.
struct ReadAlongInputs {
  db::EbookSyncJob job;
  db::Book book;
  std::vector<db::BookChapter> chapters;
  QString sourceIdentity;
  QString modelIdentity;
  qint64 pipelineVersion = 3;
};

struct ReadAlongArtifact {
  QString path;
  double meanConfidence = 0;
  std::optional<QString> publicationBlocker;
  bool partial = false;
};

// Writes `map` as compact JSON through "<path>.tmp" and a rename; a text
// larger than the read-along reader takes is refused as artifact_invalid.
void writeReadAlongJson(const QString& path, const nlohmann::ordered_json& map);

// The final artefact's words; throws EbookSyncPipelineException
// "quality_failed" when none is accepted.
AcceptedWords acceptFinalWords(const ebook::EbookDocument& document, const std::vector<ReadAlongRegion>& regions,
                               qint64 totalMs, double minConfidence);

// Builds, writes and reads back the final artefact. Throws
// EbookSyncPipelineException "artifact_invalid" when the file does not read
// back as a version 5 document with every block; write and read errors pass
// through. `afterWrite`, when given, runs between the write and the read-back
// (what another program could do to the file meanwhile).
ReadAlongArtifact writeFinalArtifact(const QString& path, const ebook::EbookDocument& source,
                                     std::vector<ReadAlongRegion> regions, const AcceptedWords& accepted,
                                     qint64 totalMs, qint64 decodedWords, const ReadAlongInputs& inputs,
                                     const std::function<void(const QString& path)>& afterWrite = {});

// Writes a partial artefact timed until `timedUntilMs`; none, with nothing
// written, when no word is accepted.
std::optional<ReadAlongArtifact> writePartialArtifact(const QString& path, const ebook::EbookDocument& source,
                                                      const std::vector<ReadAlongRegion>& regions, qint64 totalMs,
                                                      double minConfidence, qint64 timedUntilMs,
                                                      const ReadAlongInputs& inputs);

}  // namespace vn::readalong
