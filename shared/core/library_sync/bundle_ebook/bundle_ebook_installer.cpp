// Installing a bundle's e-book: staging, porting, moving in, recording and
// settling.
#include "shared/core/library_sync/bundle_ebook/bundle_ebook_installer.h"

#include "shared/core/alignment/jobs/ebook_sync_job_files.h"
#include "shared/core/alignment/jobs/ebook_sync_repository.h"
#include "shared/core/alignment/jobs/ebook_sync_source_snapshot.h"
#include "shared/core/alignment/timeline/ebook_timeline_segments.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/ebook/ebook_document.h"
#include "shared/core/library_sync/bundle_export/bundle_export_parts.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/sync/atomic_replace.h"
#include "shared/core/sync/bundle/bundle_paths.h"
#include "shared/core/sync/bundle/portable_ebook.h"
#include "shared/core/sync/bundle_leftovers.h"
#include "shared/core/util/async/worker_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace vn::sync {

namespace {

// Installs a bundle's e-book for one book while that book's lock is held. An Installation object
// carries the request and the findings from step to step; a step that returns a result ends the
// run, and an empty return lets it go on. The order matters: porting needs the block ids and image
// names that staging or reading finds, and the record needs the outcome of porting. Files move in
// before the record is written, so a refused record is followed by a rollback. The ".part" and
// ".prev" suffixes on disk let a later run clear up after an interrupted one.
constexpr qint64 kDefaultPipelineVersion = 3;

// What the receiving installation knows of the document the artifact lands on.
struct DeviceFacts {
  // Names of the images that go with the document. They are passed to portArtifact and, for a new
  // document, to rewriteDocumentAssets.
  std::set<QString> assetNames;
  std::vector<QString> blockIds;
  // The blockIdsDigest of the same document; port() writes it into the artifact as
  // sync.documentStamp.
  QString stamp;
};

// The name is the one the image takes in the assets folder; the file is the extracted copy it is
// read from.
struct StagedAsset {
  QString name;
  QString file;
};

std::filesystem::path fsPath(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

enum class Kind { none, file, folder, other };

// Looks at the entry itself, so a symbolic link is "other" whatever it points to. A failing lstat
// counts as none, whatever the cause.
Kind kindOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return Kind::none;
  if (S_ISREG(st.st_mode)) return Kind::file;
  if (S_ISDIR(st.st_mode)) return Kind::folder;
  return Kind::other;
}

// Links are removed, never followed. Errors are ignored.
void removeTreeQuietly(const QString& path) {
  std::error_code ignored;
  std::filesystem::remove_all(fsPath(path), ignored);
}

// For places where a failed delete must stop the work. A path that does not exist is not an error.
void removeTree(const QString& path) {
  std::error_code error;
  std::filesystem::remove_all(fsPath(path), error);
  if (error) throw platform::FileSystemError(QStringLiteral("Cannot delete"), path, platform::OsError::fromErrorCode(error));
}

QString assetsName(const QString& bookId) { return bookId + QStringLiteral(".ebook.assets"); }
QString documentName(const QString& bookId) { return bookId + QStringLiteral(".ebook.document.json"); }
// A ".part" entry is staged and not yet in place; a ".prev" entry is the old copy a replacement
// set aside. settleBundleEbook finds both by these suffixes.
const QString kPart = QStringLiteral(".part");
const QString kPrev = QStringLiteral(".prev");

// Runs the document through the e-book decoder, so one that cannot be decoded is turned down
// before it is installed. The ids come back in block order.
std::optional<std::vector<QString>> decodedBlockIds(const WireJson& document) {
  try {
    const ebook::EbookDocument decoded = ebook::EbookDocument::decode(QByteArray::fromStdString(document.dump()));
    std::vector<QString> ids;
    for (const auto& block : decoded.blocks) ids.push_back(block.id);
    return ids;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// False leaves this one image out of the install, while a file that cannot be read throws and ends
// the whole install.
bool assetPasses(const QString& file, const QString& name) {
  struct stat st {};
  if (::lstat(QFile::encodeName(file).constData(), &st) != 0) {
    throw platform::FileSystemError(QStringLiteral("Cannot read"), file, platform::OsError::fromErrno(errno));
  }
  // Accepts regular files from 1 byte up to and including the limit. An empty file, a folder or a
  // link fails.
  if (!S_ISREG(st.st_mode) || st.st_size < 1 || st.st_size > kMaxInstalledAssetBytes) return false;
  if (!name.endsWith(QLatin1String(".svg"))) return true;
  // Checked before the file is opened, because the scan below reads the whole text into memory.
  if (st.st_size > kMaxScannedSvgBytes) return false;
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) {
    throw platform::FileSystemError(QStringLiteral("Cannot read"), file, platform::OsError::fromErrno(errno));
  }
  return isExportableSvgText(in.readAll());
}

// In a worker: the staged images, source and document, and what they say.
std::optional<DeviceFacts> stage(const QString& books, const QString& bookId, const std::vector<StagedAsset>& assets,
                                 const QString& document, const std::optional<QString>& source,
                                 const QString& sourceTarget) {
  // Created even when the bundle has no images: moveIn renames this folder for every new document
  // and needs it to exist.
  const QString stagedAssets = QDir(books).filePath(assetsName(bookId) + kPart);
  if (!QDir().mkpath(stagedAssets)) {
    throw platform::FileSystemError(QStringLiteral("Cannot create"), stagedAssets, platform::OsError::fromErrno(errno));
  }
  DeviceFacts facts;
  for (const StagedAsset& asset : assets) {
    // The first image of a name wins; a later one with the same name is skipped.
    if (!isEbookAssetName(asset.name) || facts.assetNames.count(asset.name)) continue;
    if (!assetPasses(asset.file, asset.name)) continue;
    storage::copyFileFlushed(asset.file, QDir(stagedAssets).filePath(asset.name));
    // Added only after the copy succeeded, so the set names just the images that are in the staged
    // folder.
    facts.assetNames.insert(asset.name);
  }
  if (source) storage::copyFileFlushed(*source, sourceTarget + kPart);
  const auto read = readEbookJsonFile(document);
  if (!read) return std::nullopt;
  // Has to come after the image loop, since the references are rewritten against the set of images
  // that were accepted.
  const WireJson rewritten = rewriteDocumentAssets(*read, bookId, facts.assetNames);
  // Taken from the rewritten document, the one that will be installed, and not from the bundle's
  // text.
  const auto ids = decodedBlockIds(rewritten);
  if (!ids) return std::nullopt;
  QString stamp;
  try {
    stamp = blockIdsDigest(rewritten);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Written only once decoding and digest have succeeded. An earlier return leaves the staged
  // images and source behind, and install() removes them with settle(false).
  storage::writeFileFlushed(QDir(books).filePath(documentName(bookId) + kPart), QByteArray::fromStdString(rewritten.dump()));
  facts.blockIds = *ids;
  facts.stamp = stamp;
  return facts;
}

// In a worker: what the installed document says.
std::optional<DeviceFacts> readInstalled(const QString& books, const QString& bookId) {
  // Only reads. It gives the same facts as stage(), so porting need not know whether the document
  // is new or already on the device.
  const auto document = readEbookJsonFile(QDir(books).filePath(documentName(bookId)));
  if (!document) return std::nullopt;
  const auto ids = decodedBlockIds(*document);
  if (!ids) return std::nullopt;
  DeviceFacts facts;
  try {
    facts.stamp = blockIdsDigest(*document);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  facts.blockIds = *ids;
  const QDir assets(QDir(books).filePath(assetsName(bookId)));
  // Links are left out, so an image name counts only when a real file stands behind it.
  for (const QFileInfo& entry : assets.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
    if (isEbookAssetName(entry.fileName())) facts.assetNames.insert(entry.fileName());
  }
  return facts;
}

// In a worker: the ported artifact staged beside its target; its pipeline
// version, or none when it cannot be ported.
std::optional<qint64> port(const QString& aligned, const DeviceFacts& facts, const EbookRestampInput& input,
                           const QString& stagedTarget) {
  const auto artifact = readEbookJsonFile(aligned);
  if (!artifact) return std::nullopt;
  EbookRestampInput in = input;
  // The ids and image names always come from the facts; restampInputOf leaves both unset.
  in.blockIds = facts.blockIds;
  in.assetNames = facts.assetNames;
  EbookRestamp restamp = portArtifact(*artifact, in);
  if (!restamp.artifact) return std::nullopt;
  WireJson& ported = *restamp.artifact;
  // Set before the dump below, so the check and the staged file both see the final text.
  ported["sync"]["documentStamp"] = facts.stamp.toStdString();
  const QByteArray text = QByteArray::fromStdString(ported.dump());
  try {
    const ebook::EbookDocument decoded = ebook::EbookDocument::decode(text);
    // The artifact must decode as version 5 and have as many blocks as the document: 119 blocks
    // against a document of 120 are turned down.
    if (decoded.version != 5 || decoded.blocks.size() != facts.blockIds.size()) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  storage::writeFileFlushed(stagedTarget, text);
  // A missing version, or one below 1, falls back to the default: 0 gives 3, while 4 stays 4.
  const std::optional<qint64> version = integerIn(ported["sync"], "pipelineVersion");
  if (version && *version >= 1) return *version;
  return kDefaultPipelineVersion;
}

// Reduces the local segments to start and duration, the form in which portArtifact gets the
// bundle's timeline to compare with.
Timeline timelineOf(const storage::AppPaths& paths, const db::Book& book, const std::vector<db::BookChapter>& chapters) {
  Timeline timeline;
  for (const auto& segment : ebooktimeline::ebookTimelineSegments(paths, book, chapters)) {
    timeline.push_back({segment.startMs, segment.durationMs});
  }
  return timeline;
}

// None both when the manifest has no such entry and when the entry has no extracted file.
std::optional<QString> firstExtracted(const EbookInstallRequest& r, const std::optional<BundleFile>& file) {
  if (!file) return std::nullopt;
  const auto found = r.extracted.find(file->path);
  if (found == r.extracted.end()) return std::nullopt;
  return found->second;
}

QCoro::Task<void> awaitHook(const EbookBookHook& hook, const QString& bookId) {
  if (!hook) co_return;
  QCoro::Task<void> running = hook(bookId);
  co_await std::move(running);
}

// One e-book installation: the request, what it found on the way and where
// each file goes.
struct Installation {
  // Needs request.manifest.ebook to be set, which installBundleEbook checks. The flags and the
  // block read the member request, because the parameter has already been moved from.
  Installation(EbookInstallRequest r, std::shared_ptr<db::AppDatabase> db, std::shared_ptr<const storage::AppPaths> p,
               QString folder)
      : request(std::move(r)),
        database(std::move(db)),
        paths(std::move(p)),
        books(std::move(folder)),
        block(*request.manifest.ebook),
        full(request.action == EbookAction::full),
        replacement(request.action == EbookAction::replaceDocumentAndArtifact),
        newDocument(full || replacement),
        jobs(database, [books = books] { return books; }) {}

  EbookInstallRequest request;
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<const storage::AppPaths> paths;
  QString books;
  // Refers into the request member, so request must stay declared above it. A copied or moved
  // Installation would still point into the old object, which is why the steps take it by
  // reference.
  const BundleEbook& block;
  bool full;
  bool replacement;
  bool newDocument;
  alignmentjobs::EbookSyncRepository jobs;

  std::optional<db::Book> book;
  std::optional<BundleFile> alignedEntry;
  std::optional<QString> alignedFile;
  std::optional<QString> documentFile;
  std::optional<QString> sourceFile;
  std::optional<QString> identity;
  // True when a job id, an extracted aligned file and a timeline are all there, so code that runs
  // only for a portable artifact may dereference the three.
  bool portable = false;

  std::vector<db::BookChapter> chapters;
  QString ebookFileName;
  // The book with the path and hash it will have after the install. The snapshot and the local
  // timeline are worked out from this, not from the current row.
  db::Book willBe;
  QString snapshot;
  QString sourceTarget;
  QString documentTarget;
  QString assetsTarget;
  std::optional<QString> alignedTarget;

  std::optional<DeviceFacts> facts;
  std::optional<BundleNote> note;
  // Set only when porting succeeded; ported() rests on its presence.
  std::optional<qint64> pipeline;

  const QString& bookId() const { return request.bookId; }
  bool ported() const { return pipeline.has_value(); }
  void settle(bool commit) const { settleBundleEbook(books, request.bookId, commit); }
};

// A job already recorded under the artifact's id: an earlier run got this
// far.
QCoro::Task<std::optional<EbookInstallResult>> alreadyRecorded(Installation& in) {
  if (!in.request.artifactJobId) co_return std::nullopt;
  QCoro::Task<std::optional<db::EbookSyncJob>> finding = in.jobs.getJob(*in.request.artifactJobId);
  const auto job = co_await std::move(finding);
  if (!job) co_return std::nullopt;
  // The id belongs to a job of another book, so nothing of this book is touched.
  if (job->bookId != in.bookId()) co_return EbookInstallResult::ofSkipped(BundleNote::bookChanged);
  // The record exists, so the earlier run's set-aside copies are no longer needed and are dropped
  // instead of put back.
  in.settle(true);
  if (in.newDocument) co_await awaitHook(in.request.afterInstall, in.bookId());
  co_return EbookInstallResult::ofInstalled();
}

// The book as it is now, and whether the e-book may land on it.
QCoro::Task<std::optional<EbookInstallResult>> checkBook(Installation& in) {
  QCoro::Task<std::optional<db::Book>> reading = in.database->bookDao().findById(in.bookId());
  in.book = co_await std::move(reading);
  if (!in.book) co_return EbookInstallResult::ofSkipped(BundleNote::bookChanged);
  if (in.full) {
    // The same hash means the e-book is already recorded. The run then only tidies up, calls the
    // hook again and reports success.
    if (in.book->ebookHash == in.block.hash) {
      in.settle(true);
      co_await awaitHook(in.request.afterInstall, in.bookId());
      co_return EbookInstallResult::ofInstalled();
    }
    // A different e-book on the device is kept; a full install goes ahead only on a book without a
    // hash.
    if (in.book->ebookHash) co_return EbookInstallResult::ofSkipped(BundleNote::keptLocalEbook);
  } else if (in.book->ebookHash != in.block.hash || !in.book->ebookPath || in.book->ebookPath->isEmpty()) {
    // The other actions build on the e-book that is there, so its hash must match the bundle's and
    // its path must be filled. planTargets relies on that path.
    co_return EbookInstallResult::ofSkipped(BundleNote::bookChanged);
  }
  co_return std::nullopt;
}

// The extracted files the install uses; a skip when one it needs is missing.
std::optional<EbookInstallResult> findExtracted(Installation& in) {
  const EbookInstallRequest& r = in.request;
  in.alignedEntry = r.manifest.ebookAligned();
  in.alignedFile = firstExtracted(r, in.alignedEntry);
  in.portable = r.artifactJobId && in.alignedFile && r.timeline;
  // Without a full install the artifact is the point of the run, so a replacement stops here too
  // when there is nothing to port.
  if (!in.full && !in.portable) return EbookInstallResult::ofSkipped(BundleNote::ebookSyncNotUsed);
  // Built from the hashes of the aligned file and the e-book, so the same pair leads to the same
  // inputs on a repeated import.
  in.identity = in.alignedEntry ? std::optional<QString>(importedSyncIdentity(in.alignedEntry->sha256, in.block.hash))
                                : std::nullopt;
  in.documentFile = firstExtracted(r, r.manifest.ebookDocument());
  in.sourceFile = firstExtracted(r, r.manifest.ebookSource());
  // Any new document needs its document file; only a full install needs the source as well.
  if ((in.newDocument && !in.documentFile) || (in.full && !in.sourceFile)) {
    return EbookInstallResult::ofSkipped(BundleNote::bookChanged);
  }
  return std::nullopt;
}

// The names the e-book's files take and the source snapshot the book will
// have once it holds them.
QCoro::Task<void> planTargets(Installation& in) {
  QCoro::Task<std::vector<db::BookChapter>> loading = in.database->bookDao().chaptersFor(in.bookId());
  in.chapters = co_await std::move(loading);
  // Book "b1" with extension "epub" gets "b1.ebook.epub". Otherwise the file keeps its present
  // name, of which only the last path part is used.
  in.ebookFileName = in.full ? in.bookId() + QStringLiteral(".ebook.") + in.block.sourceExt
                             : storage::lastPathComponent(*in.book->ebookPath);
  in.willBe = *in.book;
  if (in.full) {
    in.willBe.ebookPath = in.ebookFileName;
    in.willBe.ebookHash = in.block.hash;
  }
  // The same value goes into the artifact and into the record as expectedSnapshot. Taken from the
  // unchanged book, it would not describe the state after a full install.
  in.snapshot = alignmentjobs::ebookSyncSourceSnapshot(in.willBe, in.chapters);
  const QDir books(in.books);
  in.sourceTarget = books.filePath(in.ebookFileName);
  in.documentTarget = books.filePath(documentName(in.bookId()));
  in.assetsTarget = books.filePath(assetsName(in.bookId()));
  // Without a job id there is no aligned name. Code that dereferences the target runs only for a
  // portable artifact, which has an id.
  if (in.request.artifactJobId) {
    in.alignedTarget = books.filePath(
        alignmentjobs::ebookSyncAlignedName(alignmentjobs::ebookSyncJobStem(in.bookId(), *in.request.artifactJobId)));
  }
}

// A running alignment of the book stops, and an earlier run's leftovers go.
QCoro::Task<void> clearTheWay(Installation& in) {
  QCoro::Task<std::vector<db::EbookSyncJob>> unfinishedReading = in.jobs.unfinishedJobs();
  const std::vector<db::EbookSyncJob> unfinished = co_await std::move(unfinishedReading);
  const QString& bookId = in.bookId();
  // The hook runs only when one of the unfinished jobs is for this book; jobs of other books go
  // on.
  if (std::any_of(unfinished.begin(), unfinished.end(), [&bookId](const db::EbookSyncJob& j) { return j.bookId == bookId; })) {
    co_await awaitHook(in.request.stopAlignment, bookId);
  }
  // Must come before staging. Old ".part" images would otherwise mix with the new ones, as stage()
  // accepts an existing folder, and an interrupted replacement must get its old files back first.
  in.settle(false);
}

// In a worker: the new document staged, or what the installed one says.
QCoro::Task<std::optional<DeviceFacts>> deviceFactsOf(const Installation& in) {
  // The worker gets copies of the values and does not reach into the Installation.
  const QString books = in.books;
  const QString bookId = in.bookId();
  if (!in.newDocument) {
    QCoro::Task<std::optional<DeviceFacts>> readingInstalled = async::onWorker([books, bookId] { return readInstalled(books, bookId); });
    co_return co_await std::move(readingInstalled);
  }
  std::vector<StagedAsset> assets;
  for (const BundleFile& asset : in.request.manifest.ebookAssets()) {
    const auto found = in.request.extracted.find(asset.path);
    // An image without an extracted file is left out here, and stage() then rewrites the document
    // without that name.
    if (found != in.request.extracted.end()) assets.push_back({assetReferenceBaseName(asset.path), found->second});
  }
  const QString document = *in.documentFile;
  // A replacement keeps the e-book file on the device and changes only document and images.
  const std::optional<QString> source = in.full ? in.sourceFile : std::nullopt;
  const QString sourceTarget = in.sourceTarget;
  QCoro::Task<std::optional<DeviceFacts>> staging = async::onWorker(
      [books, bookId, assets, document, source, sourceTarget] { return stage(books, bookId, assets, document, source, sourceTarget); });
  co_return co_await std::move(staging);
}

// Call only when portable is set: the job id and the timeline are dereferenced without a check.
EbookRestampInput restampInputOf(const Installation& in) {
  const BundleManifest& manifest = in.request.manifest;
  EbookRestampInput input;
  input.importedFrom = WireJson::object();
  input.importedFrom["bundleId"] = manifest.bundleId.toStdString();
  input.importedFrom["app"] = manifest.createdBy.app.toStdString();
  input.importedFrom["appVersion"] = manifest.createdBy.appVersion.toStdString();
  input.ebookHash = in.block.hash;
  input.jobId = *in.request.artifactJobId;
  input.bookId = in.bookId();
  // A bare file name without a folder, as in the book row and the import record.
  input.sourceEbookPath = in.ebookFileName;
  input.sourceSnapshot = in.snapshot;
  input.bundleTimeline = *in.request.timeline;
  input.localTimeline = timelineOf(*in.paths, in.willBe, in.chapters);
  input.sourceIdentity = in.identity.value_or(QString());
  return input;
}

// The artifact ported onto the device's document when it can travel. A skip
// when only the artifact came and it cannot be ported; with a document, the
// note says the sync was not used.
QCoro::Task<std::optional<EbookInstallResult>> portAligned(Installation& in) {
  if (!in.portable) {
    // The note appears only when the bundle lists an aligned file that cannot be used. A bundle
    // without one installs with no note.
    if (in.alignedEntry) in.note = BundleNote::ebookSyncNotUsed;
    co_return std::nullopt;
  }
  const EbookRestampInput input = restampInputOf(in);
  const QString aligned = *in.alignedFile;
  const DeviceFacts device = *in.facts;
  const QString staged = *in.alignedTarget + kPart;
  QCoro::Task<std::optional<qint64>> porting =
      async::onWorker([aligned, device, input, staged] { return port(aligned, device, input, staged); });
  in.pipeline = co_await std::move(porting);
  if (in.pipeline) co_return std::nullopt;
  // A replacement gives up its new document as well, since that document is only installed
  // together with its artifact. A full install goes on without the artifact.
  if (!in.full) {
    in.settle(false);
    co_return EbookInstallResult::ofSkipped(BundleNote::ebookSyncNotUsed);
  }
  in.note = BundleNote::ebookSyncNotUsed;
  co_return std::nullopt;
}

// The staged files take their places; a replacement keeps the old ones
// beside them until the record lands.
QCoro::Task<void> moveIn(const Installation& in) {
  // An artifact-only install skips this block and leaves source, images and document as they are.
  if (in.newDocument) {
    if (kindOf(in.assetsTarget) != Kind::none) {
      if (in.replacement) {
        // The old folder has to leave the name before the staged one can take it. As ".prev" it
        // can still be brought back.
        renameFileNow(in.assetsTarget, in.assetsTarget + kPrev);
      } else {
        // A full install runs on a book with no recorded e-book hash, so a folder found here is
        // deleted and not kept.
        removeTree(in.assetsTarget);
      }
    }
    renameFileNow(in.assetsTarget + kPart, in.assetsTarget);
    if (in.full) {
      QCoro::Task<void> replacing = atomicReplace(in.sourceTarget + kPart, in.sourceTarget);
      co_await std::move(replacing);
    }
    if (in.replacement && kindOf(in.documentTarget) != Kind::none) {
      // The old document is set aside the same way, so settle can restore it along with the
      // images.
      renameFileNow(in.documentTarget, in.documentTarget + kPrev);
    }
    QCoro::Task<void> replacing = atomicReplace(in.documentTarget + kPart, in.documentTarget);
    co_await std::move(replacing);
  }
  if (in.ported()) {
    // The artifact goes in last, after the document whose block ids it was ported onto.
    QCoro::Task<void> replacing = atomicReplace(*in.alignedTarget + kPart, *in.alignedTarget);
    co_await std::move(replacing);
  }
}

alignmentjobs::EbookSyncImport importRecordOf(const Installation& in) {
  alignmentjobs::EbookSyncImport record;
  if (in.ported()) record.artifact = QFileInfo(*in.alignedTarget).fileName();
  record.bookId = in.bookId();
  // The bundle's format is used for a full install or when the book has none; otherwise the book's
  // own stays.
  record.ebookFormat = in.full || !in.book->ebookFormat ? std::optional<QString>(in.block.format) : in.book->ebookFormat;
  record.ebookHash = in.block.hash;
  record.ebookPath = in.ebookFileName;
  // Without a ported artifact these fields stay empty, so the record carries no job id or
  // snapshot.
  if (in.ported()) {
    record.expectedSnapshot = in.snapshot;
    record.jobId = in.request.artifactJobId;
    record.sourceIdentity = in.identity;
    record.quality = in.block.quality;
  }
  record.pipelineVersion = in.pipeline.value_or(kDefaultPipelineVersion);
  record.readAlongSource = in.block.readAlongSource;
  // With no ported artifact the book can only be read, whatever the bundle's block says.
  record.readerOnly = in.block.readerOnly || !in.ported();
  // False for a replacement too, although it brings a document: path and hash stay the same there.
  record.withDocument = in.full;
  return record;
}

// The record did not land: what moved in goes again, and a replacement's
// set-aside copies come back.
void undoMoveIn(const Installation& in) {
  if (in.ported()) removeTreeQuietly(*in.alignedTarget);
  if (in.full) {
    // There was no recorded e-book before, so all three targets go and nothing is restored.
    removeTreeQuietly(in.assetsTarget);
    removeTreeQuietly(in.sourceTarget);
    removeTreeQuietly(in.documentTarget);
  } else if (in.replacement) {
    // Without a ".prev" copy there was no old folder, so the new one goes now. With one,
    // settle(false) below removes the new folder and puts the old one back. The document follows
    // the same rule.
    if (kindOf(in.assetsTarget + kPrev) == Kind::none) removeTreeQuietly(in.assetsTarget);
    if (kindOf(in.documentTarget + kPrev) == Kind::none) removeTreeQuietly(in.documentTarget);
  }
  in.settle(false);
}

QCoro::Task<EbookInstallResult> install(EbookInstallRequest r, std::shared_ptr<db::AppDatabase> database,
                                        std::shared_ptr<const storage::AppPaths> paths, QString books) {
  // Lives until this coroutine ends, and each step that takes it by reference is awaited before
  // then.
  Installation in(std::move(r), std::move(database), std::move(paths), std::move(books));
  // Comes first so that a repeated run ends here: after the e-book is recorded, checkBook would no
  // longer see the book as it was before.
  QCoro::Task<std::optional<EbookInstallResult>> finding = alreadyRecorded(in);
  if (auto done = co_await std::move(finding)) co_return *done;
  QCoro::Task<std::optional<EbookInstallResult>> checking = checkBook(in);
  if (auto refused = co_await std::move(checking)) co_return *refused;
  if (auto refused = findExtracted(in)) co_return *refused;
  QCoro::Task<void> planning = planTargets(in);
  co_await std::move(planning);
  QCoro::Task<void> clearing = clearTheWay(in);
  co_await std::move(clearing);
  QCoro::Task<std::optional<DeviceFacts>> reading = deviceFactsOf(in);
  in.facts = co_await std::move(reading);
  // Staging may have stopped halfway, so its parts are removed before the skip is reported.
  if (!in.facts) {
    in.settle(false);
    co_return EbookInstallResult::ofSkipped(BundleNote::bookChanged);
  }
  QCoro::Task<std::optional<EbookInstallResult>> porting = portAligned(in);
  if (auto skipped = co_await std::move(porting)) co_return *skipped;
  QCoro::Task<void> moving = moveIn(in);
  co_await std::move(moving);
  // Recorded only after the files are in place, so the record does not name files still waiting as
  // ".part".
  QCoro::Task<bool> recording = in.jobs.installImported(importRecordOf(in));
  const bool recorded = co_await std::move(recording);
  if (!recorded) {
    undoMoveIn(in);
    co_return EbookInstallResult::ofSkipped(BundleNote::bookChanged);
  }
  // From here the new files stay, and the set-aside copies are deleted.
  in.settle(true);
  // The hook is for a new document; an artifact-only install does not call it.
  if (in.newDocument) co_await awaitHook(in.request.afterInstall, in.bookId());
  co_return EbookInstallResult::ofInstalled(in.note);
}

}  // namespace

// Without a note the brackets stay empty, as in "EbookInstalled()".
QString EbookInstallResult::toString() const {
  return QString::fromLatin1(installed ? "EbookInstalled(" : "EbookSkipped(") + (note ? noteName(*note) : QString()) +
         QLatin1Char(')');
}

void settleBundleEbook(const QString& booksFolder, const QString& bookId, bool commit) {
  // A missing books folder leaves nothing to settle. A link in its place is not followed either.
  if (kindOf(booksFolder) != Kind::folder) return;
  for (const QString& entry : bundleEbookLeftovers(booksFolder, bookId)) {
    // The list may hold other leftovers, so only staged parts go here. The ".prev" copies depend
    // on commit and are handled below.
    if (entry.endsWith(kPart)) removeTreeQuietly(entry);
  }
  for (const QString& name : {assetsName(bookId), documentName(bookId)}) {
    const QString target = QDir(booksFolder).filePath(name);
    // No set-aside copy means the target was not replaced, so it is left alone. Calling this twice
    // is therefore harmless.
    if (kindOf(target + kPrev) == Kind::none) continue;
    if (commit) {
      removeTreeQuietly(target + kPrev);
    } else {
      // The throwing delete is used on purpose: if the new copy cannot be removed, the rename is
      // not tried and the old copy stays as ".prev" for a later run.
      removeTree(target);
      renameFileNow(target + kPrev, target);
    }
  }
}

// Does its work without suspending, and takes no lock itself.
QCoro::Task<void> discardBundleEbookParts(QString booksFolder, QString bookId) {
  settleBundleEbook(booksFolder, bookId, false);
  co_return;
}

QCoro::Task<EbookInstallResult> installBundleEbook(EbookInstallRequest request, std::shared_ptr<db::AppDatabase> database,
                                                   std::shared_ptr<const storage::AppPaths> paths,
                                                   std::shared_ptr<storage::BookLifecycleLock> locks) {
  // These checks guard what install() dereferences later: the e-book block in the Installation
  // constructor and the job id in restampInputOf.
  if (!request.manifest.ebook || request.action == EbookAction::none) throw std::invalid_argument("No e-book to install");
  if (request.action != EbookAction::full && !request.artifactJobId) {
    throw std::invalid_argument("A sync install needs its job id");
  }
  const QString books = paths->books();
  const QString bookId = request.bookId;
  // The lock covers the whole install, from the first check to the last hook, so a hook runs while
  // it is held. The captures are const inside the lambda, so install() gets copies that live in
  // its own coroutine.
  return locks->run<EbookInstallResult>(
      bookId, [request = std::move(request), database, paths, books] { return install(request, database, paths, books); });
}

}  // namespace vn::sync
