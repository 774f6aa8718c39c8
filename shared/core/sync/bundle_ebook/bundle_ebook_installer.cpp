// Installing a bundle's e-book: staging, porting, moving in, recording and
// settling.
#include "shared/core/sync/bundle_ebook/bundle_ebook_installer.h"

#include "shared/core/alignment/jobs/ebook_sync_job_files.h"
#include "shared/core/alignment/jobs/ebook_sync_repository.h"
#include "shared/core/alignment/jobs/ebook_sync_source_snapshot.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/ebook/ebook_document.h"
#include "shared/core/ebook/timeline/ebook_timeline_segments.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/sync/atomic_replace.h"
#include "shared/core/sync/bundle/bundle_paths.h"
#include "shared/core/sync/bundle/portable_ebook.h"
#include "shared/core/sync/bundle_export/bundle_export_parts.h"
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

// Brings a bundle's e-book into the books folder and the database in stages: pieces are written
// under ".part" names, renamed over their targets, and then recorded by one repository call.
// installBundleEbook checks the request and runs install under the book's lifecycle lock. install
// refuses what it can before touching files, then lets workers stage or read the document and port
// the sync artifact to it, passing DeviceFacts from one to the other. In a replacement the old
// images and document wait under ".prev" names until settleBundleEbook drops them after a
// successful record or puts them back. The same function clears what an interrupted run left.
constexpr qint64 kDefaultPipelineVersion = 3;

// What the receiving installation knows of the document the artifact lands on.
struct DeviceFacts {
  // Images that really lie in the assets folder, staged or installed; port hands them to
  // portArtifact.
  std::set<QString> assetNames;
  std::vector<QString> blockIds;
  // Digest of the document's block ids, written into the ported artifact so that the two can be
  // matched.
  QString stamp;
};

struct StagedAsset {
  QString name;
  QString file;
};

std::filesystem::path fsPath(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

enum class Kind { none, file, folder, other };

// Uses lstat, so a link is "other" and not what it points to. "none" stands for any lstat failure,
// not just a missing entry.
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

// The throwing form, for places where a rename follows and something left at the path would get in
// its way. A path that is not there is no error.
void removeTree(const QString& path) {
  std::error_code error;
  std::filesystem::remove_all(fsPath(path), error);
  if (error) throw platform::FileSystemError(QStringLiteral("Cannot delete"), path, platform::OsError::fromErrorCode(error));
}

// These names, with the two suffixes below, must stay in step with the pattern in
// bundleEbookLeftovers: a ".part" entry it does not match, such as a renamed
// "b1.ebook.assets.part", would not be cleared.
QString assetsName(const QString& bookId) { return bookId + QStringLiteral(".ebook.assets"); }
QString documentName(const QString& bookId) { return bookId + QStringLiteral(".ebook.document.json"); }
const QString kPart = QStringLiteral(".part");
const QString kPrev = QStringLiteral(".prev");

// Goes through text and the app's own decoder, so a document the decoder refuses gives no ids and
// is turned down before it is installed.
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

// False means the image is left out and the install goes on; an exception means the file could not
// be looked at and the install stops. Empty files, links and folders give false.
bool assetPasses(const QString& file, const QString& name) {
  struct stat st {};
  if (::lstat(QFile::encodeName(file).constData(), &st) != 0) {
    throw platform::FileSystemError(QStringLiteral("Cannot read"), file, platform::OsError::fromErrno(errno));
  }
  if (!S_ISREG(st.st_mode) || st.st_size < 1 || st.st_size > kMaxInstalledAssetBytes) return false;
  if (!name.endsWith(QLatin1String(".svg"))) return true;
  // An SVG has its own size limit, checked before readAll takes the whole text into memory for the
  // content check.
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
  // The folder is made even when no image passes, because install later renames it into place
  // without asking whether it exists.
  const QString stagedAssets = QDir(books).filePath(assetsName(bookId) + kPart);
  if (!QDir().mkpath(stagedAssets)) {
    throw platform::FileSystemError(QStringLiteral("Cannot create"), stagedAssets, platform::OsError::fromErrno(errno));
  }
  DeviceFacts facts;
  for (const StagedAsset& asset : assets) {
    // A repeated name is skipped once a copy of it is staged; if the first one was refused, a
    // later one still gets its chance.
    if (!isEbookAssetName(asset.name) || facts.assetNames.count(asset.name)) continue;
    if (!assetPasses(asset.file, asset.name)) continue;
    storage::copyFileFlushed(asset.file, QDir(stagedAssets).filePath(asset.name));
    // Noted after the copy has succeeded, so the document is rewritten against images that are
    // present in the staged folder.
    facts.assetNames.insert(asset.name);
  }
  if (source) storage::copyFileFlushed(*source, sourceTarget + kPart);
  const auto read = readEbookJsonFile(document);
  // Returning none here or below leaves the ".part" pieces behind; install then clears them
  // through settleBundleEbook.
  if (!read) return std::nullopt;
  const WireJson rewritten = rewriteDocumentAssets(*read, bookId, facts.assetNames);
  const auto ids = decodedBlockIds(rewritten);
  if (!ids) return std::nullopt;
  QString stamp;
  try {
    // Ids and stamp both come from the rewritten document, the one that goes to disk, not from the
    // bundle's text.
    stamp = blockIdsDigest(rewritten);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  storage::writeFileFlushed(QDir(books).filePath(documentName(bookId) + kPart), QByteArray::fromStdString(rewritten.dump()));
  facts.blockIds = *ids;
  facts.stamp = stamp;
  return facts;
}

// In a worker: what the installed document says.
std::optional<DeviceFacts> readInstalled(const QString& books, const QString& bookId) {
  // Gathers the same facts as stage, but from files already in place, for an action that brings a
  // new artifact and keeps the document.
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
  // A missing assets folder lists as empty, so the facts then hold no image names. Links are left
  // out, as they are when staging.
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
  // The caller's input is completed on a copy, since block ids and image names are known after the
  // document was staged or read.
  EbookRestampInput in = input;
  in.blockIds = facts.blockIds;
  in.assetNames = facts.assetNames;
  EbookRestamp restamp = portArtifact(*artifact, in);
  if (!restamp.artifact) return std::nullopt;
  WireJson& ported = *restamp.artifact;
  ported["sync"]["documentStamp"] = facts.stamp.toStdString();
  const QByteArray text = QByteArray::fromStdString(ported.dump());
  try {
    const ebook::EbookDocument decoded = ebook::EbookDocument::decode(text);
    // The ported text is decoded again as a check before it is written. Its block count must equal
    // the document's: 119 artifact blocks against 120 document blocks means no port.
    if (decoded.version != 5 || decoded.blocks.size() != facts.blockIds.size()) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  storage::writeFileFlushed(stagedTarget, text);
  const std::optional<qint64> version = integerIn(ported["sync"], "pipelineVersion");
  // A missing version or one below 1 falls back to the default, so a result with a value also
  // tells install that the port succeeded.
  if (version && *version >= 1) return *version;
  return kDefaultPipelineVersion;
}

Timeline timelineOf(const db::Book& book, const std::vector<db::BookChapter>& chapters) {
  Timeline timeline;
  for (const auto& segment : ebooktimeline::ebookTimelineSegments(book, chapters)) {
    timeline.push_back({segment.startMs, segment.durationMs});
  }
  return timeline;
}

// None covers both a file the manifest does not list and one that was listed but not extracted;
// callers treat the two alike.
std::optional<QString> firstExtracted(const EbookInstallRequest& r, const std::optional<BundleFile>& file) {
  if (!file) return std::nullopt;
  const auto found = r.extracted.find(file->path);
  if (found == r.extracted.end()) return std::nullopt;
  return found->second;
}

// An unset hook does nothing. A set one is awaited to its end, so stopAlignment has finished
// before install goes on to change files.
QCoro::Task<void> awaitHook(const EbookBookHook& hook, const QString& bookId) {
  if (!hook) co_return;
  QCoro::Task<void> running = hook(bookId);
  co_await std::move(running);
}

// Arguments are taken by value so that the coroutine frame owns them: the work continues after
// suspensions, and `block` refers into `r` throughout. The manifest must hold an e-book, which
// installBundleEbook has checked.
QCoro::Task<EbookInstallResult> install(EbookInstallRequest r, std::shared_ptr<db::AppDatabase> database, QString books) {
  const BundleEbook& block = *r.manifest.ebook;
  const bool full = r.action == EbookAction::full;
  const bool replacement = r.action == EbookAction::replaceDocumentAndArtifact;
  // A full install brings source, images and document; a replacement brings images and document
  // for the source already there; the remaining action brings just the artifact. The last two have
  // no use without it.
  const bool newDocument = full || replacement;
  alignmentjobs::EbookSyncRepository jobs(database, [books] { return books; });
  db::BookDao& dao = database->bookDao();

  // A job with this id shows that an earlier run got as far as recording. What remains is to
  // commit its ".prev" pieces and run the hook, so repeating a request does not install twice. A
  // job of another book ends the install.
  if (r.artifactJobId) {
    QCoro::Task<std::optional<db::EbookSyncJob>> finding = jobs.getJob(*r.artifactJobId);
    if (const auto job = co_await std::move(finding)) {
      if (job->bookId != r.bookId) co_return EbookInstallResult::ofSkipped(BundleNote::bookChanged);
      settleBundleEbook(books, r.bookId, true);
      if (newDocument) co_await awaitHook(r.afterInstall, r.bookId);
      co_return EbookInstallResult::ofInstalled();
    }
  }
  QCoro::Task<std::optional<db::Book>> reading = dao.findById(r.bookId);
  const std::optional<db::Book> book = co_await std::move(reading);
  if (!book) co_return EbookInstallResult::ofSkipped(BundleNote::bookChanged);
  // A full install needs a book without an e-book: the same hash counts as already installed, and
  // a different one keeps the local e-book. The other actions need the very same hash and a stored
  // path, as their document and artifact belong to that source.
  if (full) {
    if (book->ebookHash == block.hash) {
      settleBundleEbook(books, r.bookId, true);
      co_await awaitHook(r.afterInstall, r.bookId);
      co_return EbookInstallResult::ofInstalled();
    }
    if (book->ebookHash) co_return EbookInstallResult::ofSkipped(BundleNote::keptLocalEbook);
  } else if (book->ebookHash != block.hash || !book->ebookPath || book->ebookPath->isEmpty()) {
    co_return EbookInstallResult::ofSkipped(BundleNote::bookChanged);
  }

  const std::optional<BundleFile> alignedEntry = r.manifest.ebookAligned();
  const std::optional<QString> alignedFile = firstExtracted(r, alignedEntry);
  // Porting needs all three: a job id to record under, the extracted artifact and the bundle's
  // timeline. Without them a full install can still go on with the e-book alone.
  const bool portable = r.artifactJobId && alignedFile && r.timeline;
  if (!full && !portable) co_return EbookInstallResult::ofSkipped(BundleNote::ebookSyncNotUsed);
  const std::optional<QString> identity =
      alignedEntry ? std::optional<QString>(importedSyncIdentity(alignedEntry->sha256, block.hash)) : std::nullopt;
  const std::optional<QString> documentFile = firstExtracted(r, r.manifest.ebookDocument());
  const std::optional<QString> sourceFile = firstExtracted(r, r.manifest.ebookSource());
  // Checked while nothing on disk has changed, so a bundle lacking a needed piece costs the book
  // nothing.
  if ((newDocument && !documentFile) || (full && !sourceFile)) co_return EbookInstallResult::ofSkipped(BundleNote::bookChanged);

  QCoro::Task<std::vector<db::BookChapter>> loading = dao.chaptersFor(r.bookId);
  const std::vector<db::BookChapter> chapters = co_await std::move(loading);
  // A full install names the source after the book, as in "b1.ebook.epub"; otherwise the book
  // keeps the file name it has.
  const QString ebookFileName =
      full ? r.bookId + QStringLiteral(".ebook.") + block.sourceExt : storage::lastPathComponent(*book->ebookPath);
  // The snapshot describes the book as it will be after the install, not as it was read. The
  // artifact and the database record both carry this one value, so it has to be taken after the
  // new path and hash are set.
  db::Book willBe = *book;
  if (full) {
    willBe.ebookPath = ebookFileName;
    willBe.ebookHash = block.hash;
  }
  const QString snapshot = alignmentjobs::ebookSyncSourceSnapshot(willBe, chapters);

  QCoro::Task<std::vector<db::EbookSyncJob>> unfinishedReading = jobs.unfinishedJobs();
  const std::vector<db::EbookSyncJob> unfinished = co_await std::move(unfinishedReading);
  // Alignment still pending for this book is stopped before its files are moved or replaced.
  if (std::any_of(unfinished.begin(), unfinished.end(), [&r](const db::EbookSyncJob& j) { return j.bookId == r.bookId; })) {
    co_await awaitHook(r.stopAlignment, r.bookId);
  }
  // Clears an interrupted run and restores its ".prev" pieces. It has to come before staging,
  // because it deletes the book's ".part" entries and frees the names used below.
  settleBundleEbook(books, r.bookId, false);

  const QString sourceTarget = QDir(books).filePath(ebookFileName);
  const QString documentTarget = QDir(books).filePath(documentName(r.bookId));
  const QString assetsTarget = QDir(books).filePath(assetsName(r.bookId));

  std::optional<DeviceFacts> facts;
  if (newDocument) {
    std::vector<StagedAsset> assets;
    for (const BundleFile& asset : r.manifest.ebookAssets()) {
      const auto found = r.extracted.find(asset.path);
      // An image that was not extracted is passed over and does not fail the install; the document
      // is rewritten for the images that did arrive.
      if (found != r.extracted.end()) assets.push_back({assetReferenceBaseName(asset.path), found->second});
    }
    const QString bookId = r.bookId;
    const QString document = *documentFile;
    // The worker gets copies of all it needs, and a source file just for a full install.
    const std::optional<QString> source = full ? sourceFile : std::nullopt;
    QCoro::Task<std::optional<DeviceFacts>> staging = async::onWorker(
        [books, bookId, assets, document, source, sourceTarget] { return stage(books, bookId, assets, document, source, sourceTarget); });
    facts = co_await std::move(staging);
  } else {
    const QString bookId = r.bookId;
    QCoro::Task<std::optional<DeviceFacts>> readingInstalled = async::onWorker([books, bookId] { return readInstalled(books, bookId); });
    facts = co_await std::move(readingInstalled);
  }
  // Nothing has been moved yet, so settling merely removes the staged pieces and the book stays as
  // it was.
  if (!facts) {
    settleBundleEbook(books, r.bookId, false);
    co_return EbookInstallResult::ofSkipped(BundleNote::bookChanged);
  }

  const std::optional<QString> alignedTarget =
      r.artifactJobId ? std::optional<QString>(QDir(books).filePath(
                            alignmentjobs::ebookSyncAlignedName(alignmentjobs::ebookSyncJobStem(r.bookId, *r.artifactJobId))))
                      : std::nullopt;
  std::optional<BundleNote> note;
  std::optional<qint64> pipeline;
  if (portable) {
    EbookRestampInput input;
    input.importedFrom = WireJson::object();
    input.importedFrom["bundleId"] = r.manifest.bundleId.toStdString();
    input.importedFrom["app"] = r.manifest.createdBy.app.toStdString();
    input.importedFrom["appVersion"] = r.manifest.createdBy.appVersion.toStdString();
    input.ebookHash = block.hash;
    input.jobId = *r.artifactJobId;
    input.bookId = r.bookId;
    input.sourceEbookPath = ebookFileName;
    input.sourceSnapshot = snapshot;
    input.bundleTimeline = *r.timeline;
    // Both timelines go in: the bundle's, which the artifact was made for, and this device's,
    // worked out from the book and its chapters.
    input.localTimeline = timelineOf(willBe, chapters);
    input.sourceIdentity = identity.value_or(QString());
    const QString aligned = *alignedFile;
    const DeviceFacts device = *facts;
    const QString staged = *alignedTarget + kPart;
    QCoro::Task<std::optional<qint64>> porting =
        async::onWorker([aligned, device, input, staged] { return port(aligned, device, input, staged); });
    pipeline = co_await std::move(porting);
    if (!pipeline) {
      // Without a usable artifact a replacement or sync install gives up while the old files are
      // still in place; a full install carries on and reports the unused sync in its note.
      if (!full) {
        settleBundleEbook(books, r.bookId, false);
        co_return EbookInstallResult::ofSkipped(BundleNote::ebookSyncNotUsed);
      }
      note = BundleNote::ebookSyncNotUsed;
    }
  } else if (alignedEntry) {
    note = BundleNote::ebookSyncNotUsed;
  }
  const bool ported = pipeline.has_value();

  if (newDocument) {
    // A folder cannot be renamed onto one that holds files, so the target is cleared first. A
    // replacement sets it aside for a possible return; in a full install the book had no e-book,
    // so what lies there is dropped.
    if (kindOf(assetsTarget) != Kind::none) {
      if (replacement) {
        renameFileNow(assetsTarget, assetsTarget + kPrev);
      } else {
        removeTree(assetsTarget);
      }
    }
    renameFileNow(assetsTarget + kPart, assetsTarget);
    if (full) {
      QCoro::Task<void> replacing = atomicReplace(sourceTarget + kPart, sourceTarget);
      co_await std::move(replacing);
    }
    // Set aside just before the new document arrives. If the run stops between these steps, the
    // next settle finds the ".prev" pieces and puts them back.
    if (replacement && kindOf(documentTarget) != Kind::none) renameFileNow(documentTarget, documentTarget + kPrev);
    QCoro::Task<void> replacing = atomicReplace(documentTarget + kPart, documentTarget);
    co_await std::move(replacing);
  }
  // The artifact goes in after the document it was ported to.
  if (ported) {
    QCoro::Task<void> replacing = atomicReplace(*alignedTarget + kPart, *alignedTarget);
    co_await std::move(replacing);
  }

  alignmentjobs::EbookSyncImport record;
  if (ported) record.artifact = QFileInfo(*alignedTarget).fileName();
  record.bookId = r.bookId;
  // A full install takes the bundle's format; otherwise the book's own is kept, and the bundle's
  // fills in when the book has none.
  record.ebookFormat = full || !book->ebookFormat ? std::optional<QString>(block.format) : book->ebookFormat;
  record.ebookHash = block.hash;
  record.ebookPath = ebookFileName;
  // The job fields stay unset when nothing was ported, and the book is then recorded as
  // reader-only whatever the bundle says.
  if (ported) {
    record.expectedSnapshot = snapshot;
    record.jobId = r.artifactJobId;
    record.sourceIdentity = identity;
    record.quality = block.quality;
  }
  record.pipelineVersion = pipeline.value_or(kDefaultPipelineVersion);
  record.readAlongSource = block.readAlongSource;
  record.readerOnly = block.readerOnly || !ported;
  record.withDocument = full;
  QCoro::Task<bool> recording = jobs.installImported(record);
  const bool recorded = co_await std::move(recording);
  // The old pieces are dropped only once the record stands; until then they are the way back.
  if (recorded) {
    settleBundleEbook(books, r.bookId, true);
    if (newDocument) co_await awaitHook(r.afterInstall, r.bookId);
    co_return EbookInstallResult::ofInstalled(note);
  }
  // The record was refused, so the moved files are taken out again. For a full install that is all
  // of them, as there was no earlier e-book to return to.
  if (ported) removeTreeQuietly(*alignedTarget);
  if (full) {
    removeTreeQuietly(assetsTarget);
    removeTreeQuietly(sourceTarget);
    removeTreeQuietly(documentTarget);
  } else if (replacement) {
    // No ".prev" means nothing was there before, so the new piece is removed here. Where one
    // exists, the settle below swaps it back; these tests must run first, because that call uses
    // up the ".prev" entries.
    if (kindOf(assetsTarget + kPrev) == Kind::none) removeTreeQuietly(assetsTarget);
    if (kindOf(documentTarget + kPrev) == Kind::none) removeTreeQuietly(documentTarget);
  }
  settleBundleEbook(books, r.bookId, false);
  co_return EbookInstallResult::ofSkipped(BundleNote::bookChanged);
}

}  // namespace

// The note's name goes between the brackets; an install without a note reads "EbookInstalled()".
QString EbookInstallResult::toString() const {
  return QString::fromLatin1(installed ? "EbookInstalled(" : "EbookSkipped(") + (note ? noteName(*note) : QString()) +
         QLatin1Char(')');
}

// With `commit` the new pieces stay and the ".prev" ones go; without it the old ones return.
// Unfinished ".part" pieces go either way. Calling it again with nothing left over changes
// nothing.
void settleBundleEbook(const QString& booksFolder, const QString& bookId, bool commit) {
  if (kindOf(booksFolder) != Kind::folder) return;
  for (const QString& entry : bundleEbookLeftovers(booksFolder, bookId)) {
    // The list also holds ".prev" entries, which are passed over here because their fate depends
    // on `commit`.
    if (entry.endsWith(kPart)) removeTreeQuietly(entry);
  }
  for (const QString& name : {assetsName(bookId), documentName(bookId)}) {
    const QString target = QDir(booksFolder).filePath(name);
    // Without a set-aside piece the target is left alone, so a rollback does not delete an e-book
    // that was not being replaced.
    if (kindOf(target + kPrev) == Kind::none) continue;
    if (commit) {
      removeTreeQuietly(target + kPrev);
    } else {
      // The throwing removal comes first: if the target cannot be cleared, the rename is not tried
      // and ".prev" remains for a later attempt.
      removeTree(target);
      renameFileNow(target + kPrev, target);
    }
  }
}

QCoro::Task<void> discardBundleEbookParts(QString booksFolder, QString bookId) {
  settleBundleEbook(booksFolder, bookId, false);
  co_return;
}

QCoro::Task<EbookInstallResult> installBundleEbook(EbookInstallRequest request, std::shared_ptr<db::AppDatabase> database,
                                                   std::function<QString()> booksFolder) {
  // install reads the manifest's e-book without testing it again, so a request without one has to
  // stop here.
  if (!request.manifest.ebook || request.action == EbookAction::none) throw std::invalid_argument("No e-book to install");
  if (request.action != EbookAction::full && !request.artifactJobId) {
    throw std::invalid_argument("A sync install needs its job id");
  }
  if (!booksFolder) booksFolder = [] { return storage::AppPaths::books(); };
  const QString books = booksFolder();
  // Copied before the request is moved into the lambda: the order in which call arguments are
  // evaluated is not fixed, so reading the id from `request` in the call could find it moved from.
  const QString bookId = request.bookId;
  return storage::BookLifecycleLock::run<EbookInstallResult>(
      bookId, [request = std::move(request), database, books] { return install(request, database, books); });
}

}  // namespace vn::sync
