// Result snapshots: taking, keeping, restoring and serving them.
#include "desktop/data/phone/jobs/result_snapshots.h"

#include "desktop/data/phone/jobs/producer_provenance.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/library_sync/book_identity.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/storage/folder_removal.h"
#include "shared/core/sync/app_version.h"
#include "shared/core/sync/canonical_json.h"
#include "shared/core/sync/wire_errors.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <stdexcept>

namespace vn::phoneengine {

namespace {

// Freezes the transcripts of a job's book into one folder per job, with a manifest that lists each
// copy's size and digest, and hands the copies out by digest. take waits for the job's turn, then
// for the book's lock, and lets takeLocked judge the book and call write. A manifest that comes
// back is entered in blobs_ and jobShas_, the in-memory index that blobFor reads; after a restart
// that index is empty until restore refills it job by job. The manifest is written last, so a
// folder without one counts as no snapshot.
const QString kManifestName = QStringLiteral("manifest.v1.json");

// Nullopt stands alike for a file that cannot be opened, one the capped reader refuses and one
// that holds no object; callers cannot tell these apart.
std::optional<sync::WireJson> readObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const auto read = cappedjson::readCappedOrderedJson(file.readAll());
  if (!read.ok() || !read.value.is_object()) return std::nullopt;
  return read.value;
}

QCoro::Task<void> pause(std::chrono::milliseconds delay) {
  // The timer lives in the coroutine's frame, so it lasts until its timeout resumes the wait; that
  // needs a running event loop.
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(delay);
  co_await qCoro(&timer, &QTimer::timeout);
}

}  // namespace

ResultSnapshots::ResultSnapshots(std::shared_ptr<db::BookDao> dao, std::shared_ptr<BookMatcher> matcher,
                                 std::shared_ptr<PhoneJobStore> store, ResultSnapshotsSetup setup)
    : dao_(std::move(dao)), matcher_(std::move(matcher)), store_(std::move(store)), setup_(std::move(setup)) {
  if (!setup_.locks) throw std::invalid_argument("ResultSnapshots needs the per-book lock table");
  if (!setup_.clock) setup_.clock = clock::systemClock();
}

void ResultSnapshots::report(const QString& tag, std::exception_ptr error) const {
  if (!setup_.onError) return;
  try {
    // Only the error's type name is passed on; its message stays behind.
    setup_.onError(tag, SnapshotFailure{diagnostics::AppLog::errorTypeName(error)});
  } catch (...) {
    // Logging never stops a snapshot.
    diagnostics::ignoreFailure("phone.snapshots.report");
  }
}

// Paths into a snapshot folder start here, so a bad job id throws before it becomes a folder name.
// Methods that must not throw, such as removeFolder and kept, call it inside their try.
QString ResultSnapshots::dirOf(const QString& jobId) const {
  requireWireId(jobId, QStringLiteral("jobId"));
  return QDir(store_->resultsDir()).filePath(jobId);
}

void ResultSnapshots::removeFolder(const QString& jobId) {
  try {
    // A link where the folder was is removed as a link, never followed.
    if (!storage::removeFolderTree(dirOf(jobId))) throw std::runtime_error("The snapshot folder could not be removed");
  } catch (...) {
    report(QStringLiteral("phone.snapshot.delete"), std::current_exception());
  }
}

// ---- take

QCoro::Task<SnapshotOutcome> ResultSnapshots::take(std::shared_ptr<PhoneJob> job, std::optional<QString> runModelId) {
  if (!job->desktopBookId) co_return SnapshotOutcome{false, CoverageVerdict::bookGone, std::nullopt};
  auto turn = takes_.take(job->jobId);
  QCoro::Task<void> waiting = turn->wait();
  co_await std::move(waiting);
  const QString bookId = *job->desktopBookId;
  // A true first field goes with an error thrown on the way; the incomplete verdict beside it is
  // then only a default, not a finding about the book.
  SnapshotOutcome outcome{true, CoverageVerdict::incomplete, std::nullopt};
  try {
    QCoro::Task<SnapshotOutcome> locked = setup_.locks->run<SnapshotOutcome>(
        bookId, [this, job, bookId, runModelId] { return takeLocked(job, bookId, runModelId); });
    outcome = co_await std::move(locked);
  } catch (...) {
    report(QStringLiteral("phone.snapshot"), std::current_exception());
    outcome = SnapshotOutcome{true, CoverageVerdict::incomplete, std::nullopt};
  }
  // Runs for a reused manifest too; index clears the job's old entries first, so nothing is listed
  // twice.
  if (outcome.manifest) index(job->jobId, job->phoneId, *outcome.manifest);
  co_return outcome;
}

QCoro::Task<SnapshotOutcome> ResultSnapshots::takeLocked(std::shared_ptr<PhoneJob> job, QString bookId,
                                                         std::optional<QString> runModelId) {
  CoverageVerdict verdict = CoverageVerdict::incomplete;
  try {
    QCoro::Task<std::optional<db::Book>> finding = dao_->findById(bookId);
    const auto book = co_await std::move(finding);
    if (!book) {
      verdict = CoverageVerdict::bookGone;
    } else {
      QCoro::Task<sync::TranscriptState> judging = matcher_->transcriptOf(bookId);
      const sync::TranscriptState state = co_await std::move(judging);
      // Any state but the exact word "complete" counts as incomplete, so a renamed state would
      // stop snapshots from being taken.
      verdict = state.state == QLatin1String("complete") ? CoverageVerdict::complete : CoverageVerdict::incomplete;
    }
  } catch (...) {
    report(QStringLiteral("phone.snapshot.check"), std::current_exception());
    co_return SnapshotOutcome{true, CoverageVerdict::incomplete, std::nullopt};
  }
  if (verdict != CoverageVerdict::complete) co_return SnapshotOutcome{false, verdict, std::nullopt};
  // Reached only for a complete book. A snapshot already on disk is reused, so a repeated take
  // returns the same manifest and leaves the copied files untouched.
  if (auto earlier = kept(job->jobId)) co_return SnapshotOutcome{false, CoverageVerdict::complete, std::move(earlier)};
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The pause stands at the top of the second round because co_await is not allowed inside a
    // catch handler. Two attempts mean one pause, and none after the last failure.
    if (attempt > 0) {
      QCoro::Task<void> waiting = pause(setup_.retryPause);
      co_await std::move(waiting);
    }
    std::exception_ptr failure;
    try {
      QCoro::Task<sync::ResultManifest> writing = write(job, bookId, runModelId);
      sync::ResultManifest manifest = co_await std::move(writing);
      co_return SnapshotOutcome{false, CoverageVerdict::complete, std::move(manifest)};
    } catch (...) {
      failure = std::current_exception();
    }
    report(QStringLiteral("phone.snapshot"), failure);
    removeFolder(job->jobId);
  }
  // The book is complete but has no snapshot, so callers must look at the manifest and not at the
  // verdict alone.
  co_return SnapshotOutcome{false, CoverageVerdict::complete, std::nullopt};
}

QCoro::Task<sync::ResultManifest> ResultSnapshots::write(std::shared_ptr<PhoneJob> job, QString bookId,
                                                         std::optional<QString> runModelId) {
  QCoro::Task<std::optional<db::Book>> finding = dao_->findById(bookId);
  const auto book = co_await std::move(finding);
  if (!book) throw std::logic_error("book gone");
  QCoro::Task<std::vector<PcChapter>> listing = matcher_->pcChaptersOf(bookId);
  const std::vector<PcChapter> chapters = co_await std::move(listing);
  if (chapters.empty()) throw std::logic_error("no chapters");

  const QString folder = dirOf(job->jobId);
  // Starts from an empty folder, so copies of chapters that the new manifest does not list cannot
  // stay behind.
  if (!storage::removeFolderTree(folder)) throw std::runtime_error("The snapshot folder could not be cleared");
  if (!QDir().mkpath(folder)) throw std::runtime_error("The snapshot folder could not be made");

  sync::ResultManifest manifest;
  std::vector<int> indices;
  for (const PcChapter& c : chapters) indices.push_back(c.chapterIndex);
  QCoro::Task<std::optional<std::map<int, BookMatcher::ChapterFiles>>> locating =
      matcher_->chapterFilesOf(bookId, std::move(indices));
  const auto files = co_await std::move(locating);
  if (!files) throw std::logic_error("book gone");
  for (const PcChapter& c : chapters) {
    const QString& chapterId = c.chapter.chapterId;
    if (!sync::isValidWireId(chapterId)) throw std::logic_error("not a wire id");
    const QString copy = QDir(folder).filePath(chapterId + QStringLiteral(".json"));
    // at() throws when no files were located for a chapter, which fails the whole attempt instead
    // of leaving a gap in the manifest.
    storage::copyIntoPlace(files->at(c.chapterIndex).transcript, copy + QStringLiteral(".tmp"), copy);
    // Size and digest are taken from the copy, so they describe the bytes blobFor hands out even
    // if the live transcript changes later.
    QCoro::Task<storage::CanonicalFileHash> hashing = storage::hashFileSha256(copy);
    const storage::CanonicalFileHash hash = co_await std::move(hashing);
    manifest.files.push_back({QStringLiteral("transcript"), std::nullopt, chapterId, hash.size, hash.digest, std::nullopt});
  }

  QCoro::Task<std::vector<db::BookChapter>> loading = dao_->chaptersFor(bookId);
  const auto rows = co_await std::move(loading);
  QString model;
  // The model of the run wins over the configured name; with neither, the name stays empty.
  if (runModelId) {
    model = *runModelId;
  } else if (setup_.modelName) {
    QCoro::Task<QString> naming = setup_.modelName();
    model = co_await std::move(naming);
  }
  std::vector<std::optional<sync::TranscriptProvenance>> provenances;
  // One entry per chapter, with nullopt where nothing could be read. A single gap decides the
  // result: with two of three present, desktopProducerProvenance ignores both and uses the job's
  // language and `model`.
  for (const PcChapter& c : chapters) provenances.push_back(provenanceOf(files->at(c.chapterIndex).sidecar));
  QCoro::Task<std::optional<sync::WireIdentity>> identifying = matcher_->identityOf(bookId);
  manifest.identity = co_await std::move(identifying);

  manifest.jobId = job->jobId;
  manifest.desktopBookId = bookId;
  manifest.producer.app = QStringLiteral("varnolet-desktop");
  manifest.producer.appVersion = QString::fromLatin1(sync::kDesktopAppVersion);
  manifest.producer.whisperModel = model;
  manifest.producer.timingVersion = sync::kDesktopTimingVersion;
  manifest.producer.provenance = desktopProducerProvenance(provenances, job->options.language, model);
  manifest.book.title = book->title;
  manifest.book.author = book->author;
  manifest.book.category = book->category;
  manifest.book.durationMs = book->durationMs;
  manifest.book.topology = sync::wireTopologyOf(*matcher_->paths(), rows, book->durationMs);
  for (const PcChapter& c : chapters) manifest.book.chapters.push_back(c.chapter);
  if (manifest.book.topology == sync::WireTopology::embeddedTimeline) manifest.book.chapterStarts = QStringLiteral("source");
  manifest.createdAtMs = setup_.clock->nowMs();
  // Must stay the last write: kept and restore read this file first and take it as the list of
  // copies that are already in place.
  storage::writeFileAtomically(QDir(folder).filePath(kManifestName),
                               QByteArray::fromStdString(sync::canonicalJson(manifest.toJson())));
  co_return manifest;
}

// A missing or unreadable provenance gives nullopt, so it can change what the manifest says of its
// producer but does not fail the snapshot.
std::optional<sync::TranscriptProvenance> ResultSnapshots::provenanceOf(const QString& file) const {
  try {
    if (!QFileInfo::exists(file)) return std::nullopt;
    const auto object = readObject(file);
    if (!object) return std::nullopt;
    const sync::WireJson* provenance = sync::findKey(*object, "provenance");
    if (!provenance) return std::nullopt;
    return sync::TranscriptProvenance::tryParse(*provenance);
  } catch (...) {
    report(QStringLiteral("phone.snapshot.provenance"), std::current_exception());
  }
  return std::nullopt;
}

// ---- keeping and serving

bool ResultSnapshots::intact(const QString& jobId, const sync::ResultManifest& manifest) const {
  const QDir folder(dirOf(jobId));
  for (const auto& file : manifest.files) {
    if (file.role != QLatin1String("transcript")) continue;
    if (!file.chapterId || !sync::isValidWireId(*file.chapterId)) return false;
    const QFileInfo info(folder.filePath(*file.chapterId + QStringLiteral(".json")));
    // Compares byte sizes and does not recompute digests. One missing or resized copy rejects the
    // whole snapshot.
    if (!info.isFile() || info.size() != file.size) return false;
  }
  return true;
}

std::optional<sync::ResultManifest> ResultSnapshots::kept(const QString& jobId) const {
  try {
    const auto object = readObject(QDir(dirOf(jobId)).filePath(kManifestName));
    if (!object) return std::nullopt;
    sync::ResultManifest manifest = sync::ResultManifest::fromJson(*object);
    if (!intact(jobId, manifest)) return std::nullopt;
    return manifest;
  } catch (...) {
    // Not reported, because takeLocked answers nullopt by writing a new snapshot in place of the
    // old folder.
    return std::nullopt;
  }
}

void ResultSnapshots::index(const QString& jobId, const QString& phoneId, const sync::ResultManifest& manifest) {
  unindex(jobId);
  const QDir folder(dirOf(jobId));
  auto& shas = jobShas_[jobId];
  for (const auto& file : manifest.files) {
    if (file.role != QLatin1String("transcript") || !file.chapterId || !sync::isValidWireId(*file.chapterId)) continue;
    blobs_[file.sha256].push_back({jobId, phoneId, folder.filePath(*file.chapterId + QStringLiteral(".json")), file.size});
    shas.push_back(file.sha256);
  }
}

void ResultSnapshots::unindex(const QString& jobId) {
  const auto found = jobShas_.find(jobId);
  if (found == jobShas_.end()) return;
  for (const QString& sha : found->second) {
    auto list = blobs_.find(sha);
    // When two chapters of a job have equal bytes, their digest is listed twice; the first round
    // may already have erased the entry.
    if (list == blobs_.end()) continue;
    std::erase_if(list->second, [&](const Blob& b) { return b.jobId == jobId; });
    if (list->second.empty()) blobs_.erase(list);
  }
  jobShas_.erase(found);
}

QCoro::Task<bool> ResultSnapshots::restore(std::shared_ptr<PhoneJob> job) {
  try {
    const auto object = readObject(QDir(dirOf(job->jobId)).filePath(kManifestName));
    if (!object) co_return false;
    const sync::ResultManifest manifest = sync::ResultManifest::fromJson(*object);
    // A ready job has a recorded digest that the manifest on disk must still match, computed over
    // its canonical form. In other states this check is skipped.
    if (job->state == PhoneJobState::ready && sync::canonicalSha256(*object) != job->resultSha256.value_or(QString())) {
      co_return false;
    }
    if (!intact(job->jobId, manifest)) co_return false;
    index(job->jobId, job->phoneId, manifest);
    co_return true;
  } catch (...) {
    report(QStringLiteral("phone.snapshot.restore"), std::current_exception());
  }
  co_return false;
}

QCoro::Task<sync::ResultManifest> ResultSnapshots::load(QString jobId) {
  const auto object = readObject(QDir(dirOf(jobId)).filePath(kManifestName));
  // Unlike kept, this passes errors on to the caller, and it does not look at the copies.
  if (!object) throw sync::FormatError(QStringLiteral("manifest: not an object"));
  co_return sync::ResultManifest::fromJson(*object);
}

QCoro::Task<std::optional<BlobHandle>> ResultSnapshots::blobFor(QString phoneId, QString sha256) {
  const auto found = blobs_.find(sha256);
  if (found == blobs_.end()) co_return std::nullopt;
  const std::vector<Blob> candidates = found->second;
  for (const Blob& blob : candidates) {
    // One digest can have entries from several jobs and phones. Another phone's entry is passed
    // over, so its digest gets the same nullopt as an unknown one. A copy that is gone or resized
    // falls through to the next candidate.
    if (blob.phoneId != phoneId) continue;
    const QFileInfo info(blob.path);
    if (info.isFile() && info.size() == blob.size) co_return BlobHandle{blob.path, blob.size};
  }
  co_return std::nullopt;
}

QCoro::Task<void> ResultSnapshots::drop(QString jobId) {
  try {
    // The index goes first, so blobFor stops offering the copies before their files are deleted.
    unindex(jobId);
  } catch (...) {
    report(QStringLiteral("phone.snapshot.delete"), std::current_exception());
  }
  removeFolder(jobId);
  co_return;
}

}  // namespace vn::phoneengine
