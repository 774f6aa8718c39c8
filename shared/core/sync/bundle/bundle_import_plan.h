// What importing a bundle would do, decided before anything changes: which
// local book it belongs to, whether it is refused, up to date, a new book,
// or an update with an action per chapter transcript and for the e-book.
// Pure functions over the facts the import gathers.
#pragma once

#include "shared/core/sync/bundle/bundle_errors.h"
#include "shared/core/sync/bundle/bundle_manifest.h"
#include "shared/core/sync/transcript_provenance.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace vn::sync {

struct LocalChapterFacts {
  qint64 ordinal = 0;
  qint64 durationMs = 0;
  bool hasTranscript = false;
  bool holed = false;
  std::optional<QString> sha;
  std::optional<TranscriptProvenance> provenance;
};

struct BundleChapterFacts {
  QString sha;
  bool holed = false;
  std::optional<TranscriptProvenance> provenance;
};

struct BundleFacts {
  bool hasAudio = false;
  std::map<qint64, BundleChapterFacts> chapters;  // by ordinal
  bool artifactUsable = false;
  std::optional<QString> documentDigest;
  std::optional<QString> alignedSha256;
  std::optional<qint64> pipelineVersion;
};

struct LocalEbookFacts {
  std::optional<QString> ebookHash;
  std::optional<QString> alignmentState;
  qint64 pipelineVersion = 3;
  std::set<QString> syncIdentities;
  std::optional<QString> artifactSha;
  std::optional<QString> documentDigest;
  bool assetsMatch = false;
};

struct LocalBookFacts {
  QString desktopBookId;
  QDateTime addedAt;
  bool ready = true;
  bool pcJobLive = false;
  bool boardLive = false;
  std::vector<LocalChapterFacts> chapters;
  LocalEbookFacts ebook;
};

struct NoMatch {};
struct Chosen {
  LocalBookFacts book;
};
struct RefuseCandidates {
  BundleProblem problem = BundleProblem::chaptersDiffer;
};
using CandidateChoice = std::variant<NoMatch, Chosen, RefuseCandidates>;

enum class TranscriptAction { noop, takeBundle, keepLocal };
enum class EbookAction { none, full, artifact, replaceDocumentAndArtifact };

QString ebookActionName(EbookAction action);  // "none", "full", ...
std::optional<EbookAction> ebookActionFromName(const QString& name);

struct PlanRefuse {
  BundleProblem problem;
};
struct PlanUpToDate {
  QString bookId;
};
struct PlanNewBook {
  EbookAction ebook = EbookAction::none;
};
struct PlanUpdate {
  QString bookId;
  std::vector<std::pair<qint64, TranscriptAction>> transcripts;  // by ordinal, in manifest order
  EbookAction ebook = EbookAction::none;
  bool followUp = false;
  std::vector<BundleNote> notes;  // insertion order, no repeats
};
using BundlePlan = std::variant<PlanRefuse, PlanUpToDate, PlanNewBook, PlanUpdate>;

CandidateChoice chooseCandidate(const BundleManifest& manifest, const std::vector<LocalBookFacts>& candidates);
BundlePlan planBundleImport(const BundleManifest& manifest, const CandidateChoice& choice, const BundleFacts& facts);
TranscriptAction chapterTranscriptAction(const std::optional<LocalChapterFacts>& local,
                                         const std::optional<BundleChapterFacts>& bundle,
                                         const std::optional<QString>& producerWhisperModel);
std::optional<int> engineRank(const std::optional<TranscriptProvenance>& provenance,
                              const std::optional<QString>& producerWhisperModel = std::nullopt);
bool bundlePlanWritesNothing(const PlanUpdate& update);

// "imported:<aligned sha>:<e-book hash>".
QString importedSyncIdentity(const QString& alignedSha256, const QString& ebookHash);
bool isImportedSyncIdentityOf(const QString& identity, const QString& ebookHash);

}  // namespace vn::sync
