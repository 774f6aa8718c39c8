// Reading the local e-book facts and the e-book offset worth adopting.
#include "shared/core/library_sync/bundle_ebook/local_ebook_facts.h"

#include "shared/core/alignment/jobs/ebook_sync_repository.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/sync/bundle/bundle_paths.h"
#include "shared/core/sync/bundle/portable_ebook.h"
#include "shared/core/util/async/worker_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace vn::sync {

namespace {

// Gathers what the library already holds of a book's e-book and decides whether a bundle's
// narration offset fits the aligned file in place. Both coroutines read the book row and the sync
// jobs first, then hand hashing and file parsing to a worker. The fact reader returns early with
// the database facts alone when the bundle's e-book is not the one the book has. The offset check
// touches the disk only when no job record settles the question.
constexpr qint64 kFactsPipelineVersion = 3;

struct FileFacts {
  std::optional<QString> artifactSha;
  qint64 pipelineVersion = kFactsPipelineVersion;
  std::optional<QString> documentDigest;
  bool assetsMatch = false;
};

// Uses lstat, so a symbolic link is judged as itself and refused even when it points at a regular
// file. An empty file gives 0, which is still a value, so callers testing only for presence accept
// it.
std::optional<qint64> regularSize(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return qint64(st.st_size);
}

// A name that begins with 16 lower-case hex digits and a dot carries the start of its own SHA-256,
// so the file is hashed: "0123456789abcdef.png" passes only if its digest begins with
// 0123456789abcdef. Any other accepted name passes on the file's existence alone.
bool sameAsset(const QString& folder, const QString& name) {
  if (!isEbookAssetName(name)) return false;
  const QString file = QDir(folder).filePath(name);
  if (!regularSize(file)) return false;
  static const QRegularExpression keyed(QStringLiteral("^([0-9a-f]{16})\\."));
  const auto match = keyed.match(name);
  if (!match.hasMatch()) return true;
  const auto digest = storage::sha256HexOfFile(file);
  return digest && digest->startsWith(match.captured(1).toLatin1());
}

// In a worker.
FileFacts readFileFacts(const std::optional<QString>& artifact, bool hashArtifact, const QString& document,
                        const QString& assets, const std::set<QString>& names) {
  FileFacts facts;
  if (artifact) {
    if (hashArtifact) {
      // A failed hash leaves artifactSha empty and does not stop the version from being read
      // below.
      if (const auto digest = storage::sha256HexOfFile(*artifact)) facts.artifactSha = QString::fromLatin1(*digest);
    }
    if (const auto read = readEbookJsonFile(*artifact)) {
      const auto sync = read->find("sync");
      if (sync != read->end() && sync->is_object()) {
        const std::optional<qint64> version = integerIn(*sync, "pipelineVersion");
        // A missing, non-integer or below-1 version keeps the default set in FileFacts, so
        // pipelineVersion is at least 1.
        if (version && *version >= 1) facts.pipelineVersion = *version;
      }
    }
  }
  if (const auto read = readEbookJsonFile(document)) {
    // JSON that reads well can still make the digest throw; that counts as an absent digest and
    // must not escape the worker as an error.
    try {
      facts.documentDigest = blockIdsDigest(*read);
    } catch (const std::exception&) {
      facts.documentDigest.reset();
    }
  }
  // An empty set of names gives true. Extra files in the folder don't matter, since only the
  // bundle's names are looked up.
  facts.assetsMatch = std::all_of(names.begin(), names.end(), [&assets](const QString& n) { return sameAsset(assets, n); });
  return facts;
}

}  // namespace

QCoro::Task<LocalEbookFacts> readLocalEbookFacts(std::shared_ptr<db::AppDatabase> database, QString bookId,
                                                 std::optional<BundleEbook> block, std::set<QString> bundleAssetNames,
                                                 std::shared_ptr<storage::AppPaths> paths) {
  LocalEbookFacts facts;
  QCoro::Task<std::optional<db::Book>> reading = database->bookDao().findById(bookId);
  const std::optional<db::Book> book = co_await std::move(reading);
  if (book) {
    facts.ebookHash = book->ebookHash;
    facts.alignmentState = book->ebookAlignmentState;
  }
  alignmentjobs::EbookSyncRepository jobs(database, [paths] { return paths->books(); });
  QCoro::Task<std::vector<db::EbookSyncJob>> listing = jobs.allJobs();
  for (const db::EbookSyncJob& job : co_await std::move(listing)) {
    // Only finished jobs of this book with an identity count; the set folds repeated identities
    // into one.
    if (job.bookId == bookId && job.status == QLatin1String("ready") && job.sourceIdentity) {
      facts.syncIdentities.insert(*job.sourceIdentity);
    }
  }
  // The files are worth reading only when the bundle has an aligned version for the very e-book
  // the book holds. Otherwise the file facts keep their defaults, and the later dereferences of
  // book and block rely on this check.
  if (!book || !book->ebookHash || !block || !block->alignedVersion || block->hash != *book->ebookHash) co_return facts;

  const QString books = paths->books();
  const QString document = QDir(books).filePath(bookId + QStringLiteral(".ebook.document.json"));
  const QString assets = QDir(books).filePath(bookId + QStringLiteral(".ebook.assets"));
  // An artifact path left on a book in any other state is ignored, so its hash stays absent and
  // its version at the default.
  const std::optional<QString> artifact = book->ebookAlignmentState == QLatin1String("complete")
                                              ? paths->resolve(book->ebookAlignmentArtifactPath)
                                              : std::nullopt;
  const QString hash = block->hash;
  // Once a finished job carries an imported identity for this e-book hash, the artifact isn't
  // hashed and artifactSha stays empty; its pipeline version is still read.
  const bool hashArtifact = std::none_of(facts.syncIdentities.begin(), facts.syncIdentities.end(),
                                         [&hash](const QString& identity) { return isImportedSyncIdentityOf(identity, hash); });
  QCoro::Task<FileFacts> measuring = async::onWorker([artifact, hashArtifact, document, assets, bundleAssetNames] {
    return readFileFacts(artifact, hashArtifact, document, assets, bundleAssetNames);
  });
  const FileFacts files = co_await std::move(measuring);
  facts.pipelineVersion = files.pipelineVersion;
  facts.artifactSha = files.artifactSha;
  facts.documentDigest = files.documentDigest;
  facts.assetsMatch = files.assetsMatch;
  co_return facts;
}

QCoro::Task<std::optional<BundleEbookOffset>> bundleEbookOffsetToAdopt(QString bookId, QString booksFolder,
                                                                       std::shared_ptr<db::AppDatabase> database,
                                                                       BundleManifest manifest) {
  const std::optional<BundleFile> aligned = manifest.ebookAligned();
  // The offset must name the aligned file that the same manifest lists. This also guarantees that
  // manifest.ebook and aligned can be dereferenced below.
  if (!manifest.ebookNarrationOffset || !manifest.ebook || !aligned ||
      aligned->sha256 != manifest.ebookNarrationOffset->syncSha256) {
    co_return std::nullopt;
  }
  const BundleEbookOffset offset = *manifest.ebookNarrationOffset;
  QCoro::Task<std::optional<db::Book>> reading = database->bookDao().findById(bookId);
  const std::optional<db::Book> book = co_await std::move(reading);
  if (!book || book->ebookHash != manifest.ebook->hash || !book->ebookAlignmentArtifactPath ||
      book->ebookAlignmentArtifactPath->isEmpty()) {
    co_return std::nullopt;
  }
  // Only the file name is kept, so jobs and the book still match when their stored paths differ in
  // folder; the file itself is looked up in booksFolder.
  const QString baseName = storage::lastPathComponent(*book->ebookAlignmentArtifactPath);
  const QString identity = importedSyncIdentity(offset.syncSha256, manifest.ebook->hash);
  alignmentjobs::EbookSyncRepository jobs(database, [booksFolder] { return booksFolder; });
  QCoro::Task<std::vector<db::EbookSyncJob>> listing = jobs.allJobs();
  for (const db::EbookSyncJob& job : co_await std::move(listing)) {
    if (job.bookId != bookId || job.sourceIdentity != identity) continue;
    // A job recorded for this import identity and this file name settles the match without hashing
    // the file.
    if (storage::lastPathComponent(job.artifactPath.value_or(QString())) == baseName) co_return offset;
  }
  const QString file = QDir(booksFolder).filePath(baseName);
  const qint64 size = aligned->size;
  QCoro::Task<std::optional<QString>> hashing = async::onWorker([file, size]() -> std::optional<QString> {
    // Comparing sizes first spares the hash of a file that can't match; a missing or non-regular
    // file has no size and fails here too.
    if (regularSize(file) != size) return std::nullopt;
    const auto digest = storage::sha256HexOfFile(file);
    return digest ? std::optional<QString>(QString::fromLatin1(*digest)) : std::nullopt;
  });
  const std::optional<QString> digest = co_await std::move(hashing);
  if (digest == offset.syncSha256) co_return offset;
  co_return std::nullopt;
}

}  // namespace vn::sync
