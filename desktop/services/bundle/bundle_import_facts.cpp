// Gathering the import's facts.
#include "desktop/services/bundle/bundle_import_facts.h"

#include "desktop/services/bundle/bundle_journal.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/library_sync/bundle_ebook/local_ebook_facts.h"
#include "shared/core/sync/bundle/portable_ebook.h"
#include "shared/core/sync/transcript_normalise.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/util/async/worker_task.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QFile>

#include <cstdlib>

namespace vn::bundle {

namespace {

// Compares a bundle with the local book it matched by reducing both sides to durations, digests
// and flags keyed by chapter ordinal. candidateOf takes the local side from the database, the
// phone matcher and the two liveness checks, and bundleFactsOf measures the files already
// extracted into the work folder. If a candidate was chosen, it goes into bundleFactsOf, because
// its chapter durations decide how the bundle's transcripts are normalised. File reading and
// hashing for transcripts run in worker lambdas that capture plain copies, so the coroutines share
// no mutable state with them.
constexpr qint64 kCoverageSlackMs = 100;

struct LocalRecord {
  qint64 durationMs = 0;
  qint64 ordinal = 0;
  std::optional<QString> sidecar;
  std::optional<QString> transcript;
};

// The size is checked before anything is loaded, so a file over the cap costs no memory. A file
// that won't open, is too large or fails while being read gives none, while an empty file gives an
// empty array.
std::optional<QByteArray> readAll(const QString& path, qint64 cap) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > cap) return std::nullopt;
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

// Ordinal and duration are set first, so each early return still describes the chapter, just
// without a transcript. A transcript counts only when its sidecar reports complete coverage with
// no failed ranges and the text itself normalises.
sync::LocalChapterFacts localChapterFacts(const LocalRecord& r) {
  sync::LocalChapterFacts facts;
  facts.ordinal = r.ordinal;
  facts.durationMs = r.durationMs;
  if (r.durationMs <= 0 || !r.sidecar || !r.transcript) return facts;
  try {
    const auto sidecar = readAll(*r.sidecar, cappedjson::JsonCaps::kDefaultMaxBytes);
    if (!sidecar) return facts;
    const auto read = cappedjson::readCappedOrderedJson(*sidecar);
    if (!read.ok() || !read.value.is_object()) return facts;
    const auto coverage = transcripts::TranscriptCoverage::fromJson(read.value);
    // The covered length may differ from the chapter's by up to the slack in either direction: for
    // a chapter of 60000 ms, a total of 60100 passes and 60101 does not.
    if (!coverage.isComplete() || !coverage.failedRanges.empty() ||
        std::abs(coverage.totalMs - r.durationMs) > kCoverageSlackMs) {
      return facts;
    }
    const auto bytes = readAll(*r.transcript, sync::kMaxTranscriptFileBytes);
    if (!bytes) return facts;
    // The local transcript belongs to the local audio, so the same duration stands for producer
    // and receiver. The digest can then be compared with those that measure takes at the
    // receiver's length.
    const auto normalised = sync::normaliseTranscriptJson(*bytes, r.durationMs, r.durationMs);
    if (!normalised) return facts;
    facts.hasTranscript = true;
    facts.sha = normalised->sha256;
    facts.provenance = coverage.provenance;
    facts.holed = coverage.hasHoles() || (coverage.provenance && coverage.provenance->hasHoles());
  } catch (const std::exception&) {
    // Built afresh rather than returning `facts`, which may be half filled when the exception
    // comes after hasTranscript was set.
    return sync::LocalChapterFacts{r.ordinal, r.durationMs, false, false, std::nullopt, std::nullopt};
  }
  return facts;
}

struct TranscriptRecord {
  QString path;
  qint64 producerMs = 0;
  qint64 receiverMs = 0;
};

// `shas` has one entry per TranscriptRecord in the same order, with none for a file that could not
// be read or normalised. bundleFactsOf relies on these matching positions.
struct MeasuredBundle {
  std::vector<std::optional<QString>> shas;
  std::optional<QString> digest;
  bool artifactUsable = false;
};

// Runs in a worker and reports failures as absent values. The document is digested before the
// aligned file is checked, because checkArtifact needs that digest; without a digest, an aligned
// file or an e-book hash, the artifact stays unusable.
MeasuredBundle measure(const std::vector<TranscriptRecord>& records, const std::optional<QString>& aligned,
                       const std::optional<QString>& document, const std::optional<QString>& hash) {
  MeasuredBundle out;
  for (const TranscriptRecord& r : records) {
    const auto bytes = readAll(r.path, sync::kMaxTranscriptFileBytes);
    const auto normalised = bytes ? sync::normaliseTranscriptJson(*bytes, r.producerMs, r.receiverMs) : std::nullopt;
    out.shas.push_back(normalised ? std::optional<QString>(normalised->sha256) : std::nullopt);
  }
  if (document) {
    if (const auto read = sync::readEbookJsonFile(*document)) {
      try {
        out.digest = sync::blockIdsDigest(*read);
      } catch (const std::exception&) {
        out.digest.reset();
      }
    }
  }
  if (aligned && out.digest && hash) {
    if (const auto read = sync::readEbookJsonFile(*aligned)) out.artifactUsable = sync::checkArtifact(*read, out.digest, *hash);
  }
  return out;
}

// A refused entry path becomes an empty string, which readAll cannot open, so a transcript with
// such a path ends up as one without a digest.
QString extracted(const QString& workFolder, const sync::BundleFile& file) {
  return extractedPathOf(workFolder, file.path).value_or(QString());
}

}  // namespace

std::optional<qint64> manifestOrdinalOf(const sync::BundleManifest& manifest, const QString& chapterId) {
  for (const sync::WireChapter& c : manifest.book.chapters) {
    if (c.chapterId == chapterId) return c.ordinal;
  }
  return std::nullopt;
}

sync::JobBook jobBookOfBundle(const sync::BundleManifest& manifest) {
  const sync::BundleBook& b = manifest.book;
  sync::JobBook book;
  book.title = b.title;
  book.author = b.author;
  book.category = b.category;
  book.identity = b.identity;
  book.claimedIdentity = b.identity;
  book.topology = b.topology;
  book.chapters = b.chapters;
  book.durationMs = b.durationMs;
  for (const sync::BundleFile& audio : manifest.audio()) {
    const QString fileId = audio.fileId.value_or(QString());
    // Outside the separateFiles topology each audio entry carries the whole book's length. With
    // separate files it is a sum over the chapters naming that file: two chapters of 60000 and
    // 90000 ms give 150000, and a file no chapter names gives 0.
    qint64 ms = b.durationMs;
    if (b.topology == sync::WireTopology::separateFiles) {
      ms = 0;
      for (const sync::WireChapter& c : b.chapters) {
        if (c.fileId == fileId) ms += c.durationMs;
      }
    }
    book.canonical.push_back({fileId, audio.sha256, ms});
  }
  return book;
}

// Collects everything on the calling side first and leaves only the transcript reading to a
// worker. `records` and `chapters` keep the matcher's order, and the ordinal is what ties a
// chapter to its wire id in pcChapterIdAt.
QCoro::Task<std::optional<BundleCandidate>> candidateOf(CandidateSources sources, QString bookId,
                                                        sync::BundleManifest manifest) {
  QCoro::Task<std::optional<db::Book>> finding = sources.database->bookDao().findById(bookId);
  const std::optional<db::Book> book = co_await std::move(finding);
  if (!book) co_return std::nullopt;
  QCoro::Task<std::vector<phoneengine::PcChapter>> listing = sources.phone.matcher->pcChaptersOf(bookId);
  const std::vector<phoneengine::PcChapter> chapters = co_await std::move(listing);
  std::vector<LocalRecord> records;
  BundleCandidate candidate;
  std::vector<int> indices;
  for (const phoneengine::PcChapter& c : chapters) indices.push_back(c.chapterIndex);
  QCoro::Task<std::optional<std::map<int, phoneengine::BookMatcher::ChapterFiles>>> locating =
      sources.phone.matcher->chapterFilesOf(bookId, std::move(indices));
  const auto files = co_await std::move(locating);
  for (const phoneengine::PcChapter& c : chapters) {
    std::optional<QString> sidecarFile;
    std::optional<QString> transcriptFile;
    // Without located files the chapters are still recorded with their ordinals and durations, so
    // they count as chapters lacking a transcript. With them, at() throws if an index that was
    // asked for has no entry.
    if (files) {
      sidecarFile = files->at(c.chapterIndex).sidecar;
      transcriptFile = files->at(c.chapterIndex).transcript;
    }
    records.push_back({c.chapter.durationMs, c.chapter.ordinal, sidecarFile, transcriptFile});
    candidate.pcChapterIdAt[c.chapter.ordinal] = c.chapter.chapterId;
  }
  sync::LocalBookFacts& facts = candidate.facts;
  facts.desktopBookId = bookId;
  facts.addedAt = book->addedAt;
  facts.ready = book->audioImportState == QLatin1String("ready");
  QCoro::Task<bool> asking = sources.phone.phoneJobLive(bookId);
  facts.pcJobLive = co_await std::move(asking);
  QCoro::Task<bool> board = sources.boardLive(bookId);
  facts.boardLive = co_await std::move(board);
  if (!records.empty()) {
    QCoro::Task<std::vector<sync::LocalChapterFacts>> measuring = async::onWorker([records] {
      std::vector<sync::LocalChapterFacts> out;
      for (const LocalRecord& r : records) out.push_back(localChapterFacts(r));
      return out;
    });
    facts.chapters = co_await std::move(measuring);
  }
  // Only base names are compared, so the folder an asset has inside the bundle plays no part in
  // matching it to the local e-book.
  std::set<QString> assetNames;
  for (const sync::BundleFile& asset : manifest.ebookAssets()) assetNames.insert(sync::assetReferenceBaseName(asset.path));
  QCoro::Task<sync::LocalEbookFacts> ebook =
      sync::readLocalEbookFacts(sources.database, bookId, manifest.ebook, assetNames, sources.paths);
  facts.ebook = co_await std::move(ebook);
  candidate.title = book->title;
  co_return candidate;
}

// Works in three passes: pair each transcript with its two durations, measure in a worker, then
// assemble the facts. `transcripts`, `ordinals` and the measured digests are read by the same
// index, so none of them may be filtered or reordered on its own.
QCoro::Task<std::optional<sync::BundleFacts>> bundleFactsOf(sync::BundleManifest manifest, QString workFolder,
                                                            std::optional<BundleCandidate> chosen) {
  std::map<qint64, qint64> localMs;
  if (chosen) {
    for (const sync::LocalChapterFacts& c : chosen->facts.chapters) localMs.emplace(c.ordinal, c.durationMs);
  }
  std::vector<TranscriptRecord> records;
  std::vector<sync::BundleFile> transcripts = manifest.transcripts();
  std::vector<qint64> ordinals;
  for (const sync::BundleFile& file : transcripts) {
    // A transcript whose chapter id is missing or not in the manifest gets ordinal -1.
    const qint64 ordinal = manifestOrdinalOf(manifest, file.chapterId.value_or(QString())).value_or(-1);
    qint64 producerMs = 0;
    for (const sync::WireChapter& c : manifest.book.chapters) {
      if (c.ordinal == ordinal) producerMs = c.durationMs;
    }
    const auto local = localMs.find(ordinal);
    // The receiver length is the local chapter's when there is one. A bundle chapter of 60000 ms
    // matched to a local one of 60050 is normalised from 60000 to 60050; for a new book both are
    // 60000.
    records.push_back({extracted(workFolder, file), producerMs, local != localMs.end() ? local->second : producerMs});
    ordinals.push_back(ordinal);
  }
  const auto aligned = manifest.ebookAligned();
  const auto document = manifest.ebookDocument();
  const std::optional<QString> alignedPath = aligned ? std::optional(extracted(workFolder, *aligned)) : std::nullopt;
  const std::optional<QString> documentPath = document ? std::optional(extracted(workFolder, *document)) : std::nullopt;
  const std::optional<QString> hash = manifest.ebook ? std::optional(manifest.ebook->hash) : std::nullopt;
  QCoro::Task<MeasuredBundle> measuring =
      async::onWorker([records, alignedPath, documentPath, hash] { return measure(records, alignedPath, documentPath, hash); });
  const MeasuredBundle measured = co_await std::move(measuring);
  sync::BundleFacts facts;
  facts.hasAudio = !manifest.audio().empty();
  for (std::size_t i = 0; i < transcripts.size(); ++i) {
    // One unusable transcript rejects the whole bundle, even if the others were measured.
    if (!measured.shas[i]) co_return std::nullopt;
    const sync::BundleFile& file = transcripts[i];
    // Holes count whether the file's own flag or its provenance reports them.
    facts.chapters[ordinals[i]] = {*measured.shas[i], file.holed || (file.provenance && file.provenance->hasHoles()),
                                   file.provenance};
  }
  facts.artifactUsable = measured.artifactUsable;
  facts.documentDigest = measured.digest;
  if (aligned) facts.alignedSha256 = aligned->sha256;
  if (manifest.ebook) facts.pipelineVersion = manifest.ebook->pipelineVersion;
  co_return facts;
}

}  // namespace vn::bundle
