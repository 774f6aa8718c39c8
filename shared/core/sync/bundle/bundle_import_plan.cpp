// Choosing the local book, and the per-chapter and e-book rules.
#include "shared/core/sync/bundle/bundle_import_plan.h"

#include <algorithm>
#include <cstdlib>

namespace vn::sync {

namespace {

// The limit itself still fits: a difference of 50 ms passes, 51 ms doesn't.
constexpr qint64 kChapterFitMs = 50;

// A candidate fits when it has the same number of chapters, the same ordinals and durations within
// the tolerance. Titles take no part.
bool chaptersFit(const BundleManifest& manifest, const LocalBookFacts& candidate) {
  const auto& wanted = manifest.book.chapters;
  if (candidate.chapters.size() != wanted.size()) return false;
  std::map<qint64, const LocalChapterFacts*> byOrdinal;
  // emplace keeps the first chapter of a repeated ordinal, so repeats leave the map too small:
  // ordinals 0, 1, 1 give two entries against three wanted, and the next test refuses the
  // candidate.
  for (const auto& chapter : candidate.chapters) byOrdinal.emplace(chapter.ordinal, &chapter);
  if (byOrdinal.size() != wanted.size()) return false;
  for (const WireChapter& chapter : wanted) {
    const auto it = byOrdinal.find(chapter.ordinal);
    if (it == byOrdinal.end() || std::llabs(it->second->durationMs - chapter.durationMs) > kChapterFitMs) return false;
  }
  return true;
}

bool forcedEnglish(const std::optional<TranscriptProvenance>& p) {
  return p && p->languageMode == QStringLiteral("fixed") && p->language == QStringLiteral("en");
}

// True for a language that was found by detection and is neither English nor a placeholder such as
// "auto" or "mixed". Its counterpart is forcedEnglish; missing provenance makes both false.
bool realLanguage(const std::optional<TranscriptProvenance>& p) {
  if (!p || !p->language || p->language->isEmpty()) return false;
  const QString& language = *p->language;
  if (language == QLatin1String("en") || language == QLatin1String("auto") || language == QLatin1String("mixed")) {
    return false;
  }
  return p->languageMode == QStringLiteral("auto") || p->languageMode == QStringLiteral("detected");
}

// Maps a model name to a tier from 0 to 3, higher being preferred. "ggml-small.bin" loses its
// prefix and gives 2. The bare "large" is compared whole and gives 2, "large-v3" gives 3, and
// "large-v2" matches nothing, so its tier is unknown.
std::optional<int> modelTier(const QString& model) {
  QString name = model.toLower();
  if (name == QLatin1String("large")) return 2;
  if (name == QLatin1String("multilingual")) return 1;
  if (name.startsWith(QLatin1String("ggml-"))) name = name.mid(5);
  if (name.startsWith(QLatin1String("large-v3")) || name.startsWith(QLatin1String("turbo"))) return 3;
  if (name.startsWith(QLatin1String("small"))) return 2;
  if (name.startsWith(QLatin1String("base"))) return 1;
  if (name.startsWith(QLatin1String("tiny"))) return 0;
  return std::nullopt;
}

void addNote(std::vector<BundleNote>& notes, BundleNote note) {
  if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
}

// The tests run from the plainest case to the most specific, and the first that applies decides.
// Those after the hash test may assume that both sides hold the same e-book.
EbookAction ebookActionFor(const BundleManifest& manifest, const LocalBookFacts& local, const BundleFacts& facts,
                           std::vector<BundleNote>& notes) {
  if (!manifest.ebook) return EbookAction::none;
  const LocalEbookFacts& ebook = local.ebook;
  if (!ebook.ebookHash) return EbookAction::full;
  if (*ebook.ebookHash != manifest.ebook->hash) {
    addNote(notes, BundleNote::keptLocalEbook);
    return EbookAction::none;
  }
  if (!facts.artifactUsable) {
    // The remark is made only when the manifest says the e-book is aligned; otherwise there was no
    // sync to lose.
    if (manifest.ebookAligned()) addNote(notes, BundleNote::ebookSyncNotUsed);
    return EbookAction::none;
  }
  if (facts.alignedSha256) {
    // The same alignment was imported before, or is the local artifact already, so taking it again
    // would change nothing.
    if (ebook.syncIdentities.count(importedSyncIdentity(*facts.alignedSha256, manifest.ebook->hash))) return EbookAction::none;
    if (ebook.artifactSha == facts.alignedSha256) return EbookAction::none;
  }
  // A finished local alignment stays unless the bundle's pipeline is newer. A bundle without a
  // version counts as 3, so local version 3 stays and local version 2 goes on to the next test.
  if (ebook.alignmentState == QStringLiteral("complete") && ebook.pipelineVersion >= facts.pipelineVersion.value_or(3)) {
    return EbookAction::none;
  }
  // The first test matters: two missing digests would compare equal and pass for the same
  // document.
  if (ebook.documentDigest && ebook.documentDigest == facts.documentDigest && ebook.assetsMatch) return EbookAction::artifact;
  return EbookAction::replaceDocumentAndArtifact;
}

}  // namespace

QString ebookActionName(EbookAction action) {
  switch (action) {
    case EbookAction::none: return QStringLiteral("none");
    case EbookAction::full: return QStringLiteral("full");
    case EbookAction::artifact: return QStringLiteral("artifact");
    case EbookAction::replaceDocumentAndArtifact: return QStringLiteral("replaceDocumentAndArtifact");
  }
  return QStringLiteral("none");
}

std::optional<EbookAction> ebookActionFromName(const QString& name) {
  // Names are compared through ebookActionName, so they are spelled in one place, but a new action
  // must be added to this list to be found.
  for (EbookAction action :
       {EbookAction::none, EbookAction::full, EbookAction::artifact, EbookAction::replaceDocumentAndArtifact}) {
    if (ebookActionName(action) == name) return action;
  }
  return std::nullopt;
}

CandidateChoice chooseCandidate(const BundleManifest& manifest, const std::vector<LocalBookFacts>& candidates) {
  if (candidates.empty()) return NoMatch{};
  const LocalBookFacts* best = nullptr;
  for (const LocalBookFacts& candidate : candidates) {
    if (!chaptersFit(manifest, candidate)) continue;
    // The latest addition wins. On equal times the strict comparison keeps the candidate that
    // comes first in the list.
    if (!best || candidate.addedAt > best->addedAt) best = &candidate;
  }
  // There were candidates but none fits, which is kept apart from NoMatch: planBundleImport then
  // refuses instead of creating a new book.
  if (!best) return RefuseCandidates{};
  return Chosen{*best};
}

// A transcript ranks as its weakest model: "large-v3" with "base" gives min(3, 1) = 1. One unknown
// model makes the whole rank unknown. The producer's model is consulted only when the provenance
// lists no models.
std::optional<int> engineRank(const std::optional<TranscriptProvenance>& provenance,
                              const std::optional<QString>& producerWhisperModel) {
  if (provenance && provenance->models && !provenance->models->isEmpty()) {
    std::optional<int> lowest;
    for (const QString& model : *provenance->models) {
      const auto tier = modelTier(model);
      if (!tier) return std::nullopt;
      lowest = lowest ? std::min(*lowest, *tier) : *tier;
    }
    return lowest;
  }
  if (producerWhisperModel) return modelTier(*producerWhisperModel);
  return std::nullopt;
}

// The rules go from strongest to weakest: presence, holes, identical content, language, then
// engine rank. Moving one changes which transcript survives.
TranscriptAction chapterTranscriptAction(const std::optional<LocalChapterFacts>& local,
                                         const std::optional<BundleChapterFacts>& bundle,
                                         const std::optional<QString>& producerWhisperModel) {
  if (!bundle) return TranscriptAction::noop;
  if (!local || !local->hasTranscript) return TranscriptAction::takeBundle;
  const bool bundleHoled = bundle->holed || (bundle->provenance && bundle->provenance->hasHoles());
  // A transcript without holes beats one with holes, whatever the models or languages are. When
  // both or neither have holes, the later rules decide.
  if (local->holed && !bundleHoled) return TranscriptAction::takeBundle;
  if (!local->holed && bundleHoled) return TranscriptAction::keepLocal;
  if (local->sha && *local->sha == bundle->sha) return TranscriptAction::noop;
  // Detected speech in another language beats a transcript forced to English, even one from a
  // higher-ranked model.
  if (realLanguage(bundle->provenance) && forcedEnglish(local->provenance)) return TranscriptAction::takeBundle;
  if (realLanguage(local->provenance) && forcedEnglish(bundle->provenance)) return TranscriptAction::keepLocal;
  const auto localRank = engineRank(local->provenance);
  // The producer's model describes the bundle, so only this side may fall back on it.
  const auto bundleRank = engineRank(bundle->provenance, producerWhisperModel);
  // The bundle must be strictly better and both ranks known: local 1 against bundle 2 takes the
  // bundle, while a tie or an unknown rank keeps the local transcript.
  if (localRank && bundleRank && *localRank < *bundleRank) return TranscriptAction::takeBundle;
  return TranscriptAction::keepLocal;
}

BundlePlan planBundleImport(const BundleManifest& manifest, const CandidateChoice& choice, const BundleFacts& facts) {
  // A live job or an unfinished import refuses the plan before any chapter is compared.
  if (const auto* chosen = std::get_if<Chosen>(&choice)) {
    if (chosen->book.pcJobLive) return PlanRefuse{BundleProblem::pcJobLive};
    if (!chosen->book.ready) return PlanRefuse{BundleProblem::bookImporting};
  }
  if (std::holds_alternative<NoMatch>(choice)) {
    // Without audio in the bundle there is nothing to build a new book from.
    if (!facts.hasAudio) return PlanRefuse{BundleProblem::noAudioNoBook};
    return PlanNewBook{manifest.ebook ? EbookAction::full : EbookAction::none};
  }
  if (const auto* refused = std::get_if<RefuseCandidates>(&choice)) return PlanRefuse{refused->problem};

  // The other two outcomes of chooseCandidate have returned above, so the choice holds a Chosen
  // here.
  const LocalBookFacts& local = std::get<Chosen>(choice).book;
  std::map<qint64, LocalChapterFacts> byOrdinal;
  for (const auto& chapter : local.chapters) byOrdinal.emplace(chapter.ordinal, chapter);
  const std::optional<QString> model =
      manifest.producer ? std::optional<QString>(manifest.producer->whisperModel) : std::nullopt;
  PlanUpdate update;
  update.bookId = local.desktopBookId;
  bool anyTake = false;
  bool allNoop = true;
  // Only the manifest's chapters are walked. An ordinal missing on one side is passed as none:
  // absent from the bundle it gives noop, absent locally it takes the bundle's transcript.
  for (const WireChapter& chapter : manifest.book.chapters) {
    const auto localIt = byOrdinal.find(chapter.ordinal);
    const auto bundleIt = facts.chapters.find(chapter.ordinal);
    const TranscriptAction action = chapterTranscriptAction(
        localIt == byOrdinal.end() ? std::nullopt : std::optional<LocalChapterFacts>(localIt->second),
        bundleIt == facts.chapters.end() ? std::nullopt : std::optional<BundleChapterFacts>(bundleIt->second), model);
    update.transcripts.emplace_back(chapter.ordinal, action);
    anyTake = anyTake || action == TranscriptAction::takeBundle;
    allNoop = allNoop && action == TranscriptAction::noop;
  }
  update.ebook = ebookActionFor(manifest, local, facts, update.notes);
  for (const auto& [ordinal, action] : update.transcripts) {
    // addNote drops repeats, so one remark stands for however many chapters were kept.
    if (action == TranscriptAction::keepLocal) addNote(update.notes, BundleNote::keptLocalTranscript);
  }
  // A kept local transcript is not a noop, so a plan that only keeps things is still returned as
  // an update and carries its note. bundlePlanWritesNothing recognises such plans.
  if (update.ebook == EbookAction::none && allNoop) return PlanUpToDate{local.desktopBookId};
  // Needs both a transcript taken from the bundle and a live board; kept chapters alone ask for no
  // follow-up.
  update.followUp = anyTake && local.boardLive;
  return update;
}

bool bundlePlanWritesNothing(const PlanUpdate& update) {
  if (update.ebook != EbookAction::none) return false;
  return std::none_of(update.transcripts.begin(), update.transcripts.end(),
                      [](const auto& entry) { return entry.second == TranscriptAction::takeBundle; });
}

// For "ab" and "cd" the result is "imported:ab:cd". ebookActionFor looks this text up among the
// local sync identities, so a changed format would no longer match stored ones.
QString importedSyncIdentity(const QString& alignedSha256, const QString& ebookHash) {
  return QStringLiteral("imported:") + alignedSha256 + QLatin1Char(':') + ebookHash;
}

// Checks only the prefix and the e-book hash at the end; the alignment hash between them may be
// anything.
bool isImportedSyncIdentityOf(const QString& identity, const QString& ebookHash) {
  return identity.startsWith(QLatin1String("imported:")) && identity.endsWith(QLatin1Char(':') + ebookHash);
}

}  // namespace vn::sync
