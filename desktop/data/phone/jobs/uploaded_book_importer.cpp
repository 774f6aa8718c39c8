// Uploaded books: the layout checks, placing the files and writing the rows.
#include "desktop/data/phone/jobs/uploaded_book_importer.h"

#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio/chapter_timeline.h"
#include "shared/core/audio_ingest/audio_ingest_service.h"
#include "shared/core/audio_ingest/local_audio_inspection_service.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/ingest/ingest_exceptions.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/sync/bundle/bundle_paths.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/util/async/worker_task.h"
#include "shared/core/util/text/outside_text.h"
#include "shared/core/util/uuid/uuid_v4.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace vn::phoneengine {

using Kind = UploadedImportOutcome::Kind;

// How copyIn and moveIn report one file. A full disk has its own value because insert answers it
// with importStorageFull, while failed becomes importSourceMissing after a copy and "move_failed"
// after a move.
enum class UploadedBookImporter::Placed { ok, space, failed };

namespace {

// Allowed gap, in either direction, between a file's probed length and the declared one. A file
// declared at 60,000 ms passes from 55,000 to 65,000 ms and is refused at 65,001.
constexpr qint64 kDurationSlackMs = 5'000;
constexpr int kMaxChapterTitleCodePoints = 100;
// Sits in the name of each unfinished copy. copyIn writes it and placeAndInsert deletes files
// whose names contain it, so both must use the same text.
const QString kTmpMarker = QStringLiteral(".tmp-");

// What an import answers once its importer has gone; making it touches
// nothing of the importer.
UploadedImportOutcome gone() { return UploadedImportOutcome::failed(QStringLiteral("importer_gone")); }

// The size of a regular file (links are not followed), or none.
std::optional<qint64> regularFileSize(const QString& path) {
  struct stat st {};
  // A missing path, a folder and a symbolic link all give none. Callers compare the result with a
  // plain size, and none is unequal to each size, so a missing file fails the same test as one of
  // the wrong length.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return qint64(st.st_size);
}

// File ids become file names in the book folder, so names that Windows reserves for devices are
// refused even when the wire format allows them.
bool isUsableId(const QString& id) { return sync::isValidWireId(id) && !sync::isWindowsDeviceName(id); }

// The chapter ids and file ids of a book in ordinal order, each file id once.
std::vector<QString> fileIdsOf(const sync::JobBook& book) {
  // Sorts a copy, so the book keeps its own chapter order. Chapters with ordinals 1, 0, 2 that use
  // files b, a, b give [a, b]. The first id matters: insert makes that file the book's main audio
  // source.
  std::vector<sync::WireChapter> chapters = book.chapters;
  std::stable_sort(chapters.begin(), chapters.end(), [](const auto& a, const auto& b) { return a.ordinal < b.ordinal; });
  std::vector<QString> ids;
  for (const sync::WireChapter& c : chapters) {
    if (std::find(ids.begin(), ids.end(), c.fileId) == ids.end()) ids.push_back(c.fileId);
  }
  return ids;
}

std::vector<sync::WireChapter> byOrdinal(std::vector<sync::WireChapter> chapters) {
  std::stable_sort(chapters.begin(), chapters.end(), [](const auto& a, const auto& b) { return a.ordinal < b.ordinal; });
  return chapters;
}

// Decides whether the declared book hangs together before its files are moved or rows written.
// Later steps lean on it: there is at least one chapter, and each chapter's file is among the
// sources, so the lookups with at() and front() in placeAndInsert and insert have something to
// find.
bool layoutKept(const storage::AppPaths& paths, const sync::JobBook& book, const std::vector<sync::JobSource>& sources) {
  if (text::bookLineText(book.title).isEmpty() || book.durationMs <= 0) return false;
  if (sources.empty() || book.chapters.empty()) return false;
  std::set<QString> sourceIds;
  std::set<QString> sourceKeys;
  for (const sync::JobSource& s : sources) {
    if (s.role != QLatin1String("audio") || s.size < 1) return false;
    // Ids are compared in lower case, because "A1" and "a1" would name the same file on a
    // case-insensitive disk. The set of exact spellings is kept apart, since chapters must name
    // their file exactly.
    if (!sourceKeys.insert(s.fileId.toLower()).second) return false;
    sourceIds.insert(s.fileId);
  }
  const qint64 count = qint64(book.chapters.size());
  std::set<QString> chapterKeys;
  std::set<qint64> ordinals;
  std::map<QString, int> uses;
  for (const sync::WireChapter& c : book.chapters) {
    if (!chapterKeys.insert(c.chapterId.toLower()).second) return false;
    // In range and without repeats means the ordinals are exactly 0 to count - 1. Three chapters
    // may carry 2, 0, 1, but 0, 1, 3 fails the range and 0, 1, 1 fails the insert.
    if (c.ordinal < 0 || c.ordinal >= count || !ordinals.insert(c.ordinal).second) return false;
    if (c.durationMs <= 0 || !sourceIds.count(c.fileId)) return false;
    ++uses[c.fileId];
  }
  // Each chapter's file is already known to be a source, so equal counts mean that no source is
  // left without a chapter.
  if (uses.size() != sourceIds.size()) return false;
  switch (book.topology) {
    case sync::WireTopology::singleFile:
      if (sources.size() != 1 || book.chapters.size() != 1) return false;
      break;
    case sync::WireTopology::separateFiles:
      for (const auto& [id, n] : uses) {
        if (n != 1) return false;
      }
      break;
    case sync::WireTopology::embeddedTimeline:
      if (sources.size() != 1 || book.chapters.size() < 2) return false;
      break;
  }
  // The last check builds the rows the book would have and runs them through ChapterTimeline. The
  // layout is refused if the timeline drops or merges chapters, or if it disagrees on whether the
  // chapters share one embedded timeline.
  const bool embedded = book.topology == sync::WireTopology::embeddedTimeline;
  std::vector<db::BookChapter> rows;
  for (const sync::WireChapter& c : byOrdinal(book.chapters)) {
    db::BookChapter row;
    row.chapterId = c.chapterId;
    row.chapterIndex = c.ordinal;
    row.title = c.title.value_or(QString());
    row.audioPath = c.fileId;
    row.audioSourceId = QStringLiteral("file:") + c.fileId;
    row.durationMs = c.durationMs;
    // Start and end times count only when chapters share a file. In the other layouts a chapter
    // begins at 0 of its own file and the end stays unset.
    row.startMs = embedded ? c.startMs : 0;
    if (embedded) row.endMs = std::optional<qint64>(c.endMs);
    rows.push_back(std::move(row));
  }
  const audio::ChapterTimeline timeline = audio::ChapterTimeline::fromChapters(paths, rows, book.durationMs);
  if (timeline.logicalChapters().size() != book.chapters.size()) return false;
  return (timeline.topology() == audio::AudioTopology::embeddedTimeline) == embedded;
}

// How long the phone says a file plays.
qint64 declaredFileMs(const sync::JobBook& book, const QString& fileId) {
  for (const sync::WireCanonical& c : book.canonical) {
    // A canonical entry is matched by file id here, although the field is called chapterId.
    // Entries without a positive length are passed over, so the search falls through to the book
    // or chapter length.
    if (c.chapterId == fileId && c.durationMs > 0) return c.durationMs;
  }
  // With a single source file, that file lasts as long as the book. Only separate files need the
  // length of the one chapter that uses them.
  if (book.topology != sync::WireTopology::separateFiles) return book.durationMs;
  for (const sync::WireChapter& c : book.chapters) {
    if (c.fileId == fileId) return c.durationMs;
  }
  return book.durationMs;
}

QString chapterTitle(const sync::WireChapter& chapter) {
  const QString trimmed = text::withoutOutsideControls(chapter.title.value_or(QString()));
  // Ordinals start at 0 and shown numbers at 1, so an untitled chapter with ordinal 0 becomes
  // "Chapter 1". A title that is empty once its outer control characters are stripped counts as
  // untitled.
  if (trimmed.isEmpty()) return QStringLiteral("Chapter ") + QString::number(chapter.ordinal + 1);
  // The limit counts code points, not UTF-16 units, so the cut can't split a surrogate pair. A
  // title of 100 emoji outside the basic plane takes 200 QChars and is still kept whole.
  const QList<uint> points = trimmed.toUcs4();
  if (points.size() <= kMaxChapterTitleCodePoints) return trimmed;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), kMaxChapterTitleCodePoints);
}

// Reads the system clock directly rather than the injected one. It only makes temporary names
// differ; row times come from parts_.clock.
qint64 nowMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Errors that carry no operating-system code answer false, so they count as ordinary failures and
// not as a lack of space.
bool isDiskFull(std::exception_ptr error) {
  const auto os = platform::osErrorOf(error);
  return os && platform::isDiskFull(*os);
}

// The result is ignored on purpose: cleanup also runs on paths that may not exist. unlink removes
// a symbolic link itself, not what it points to.
void removeQuietly(const QString& path) { ::unlink(QFile::encodeName(path).constData()); }

// On POSIX systems rename swaps the file in as one step and replaces an existing destination. It
// can't cross file systems; moveIn recognises that error and copies instead.
void renameFile(const QString& from, const QString& to) {
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
    throw platform::FileSystemError(QStringLiteral("Cannot move"), from, platform::OsError::fromErrno(errno));
  }
}

}  // namespace

// ---- outcomes

UploadedImportOutcome UploadedImportOutcome::inserted(std::map<QString, QString> placed) {
  UploadedImportOutcome outcome(Kind::inserted);
  outcome.placed_ = std::move(placed);
  return outcome;
}

UploadedImportOutcome UploadedImportOutcome::failed(QString reason) {
  UploadedImportOutcome outcome(Kind::failed);
  outcome.reason_ = std::move(reason);
  return outcome;
}

QString UploadedImportOutcome::toString() const {
  switch (kind_) {
    case Kind::inserted: return QStringLiteral("Inserted");
    case Kind::importSourceMissing: return QStringLiteral("ImportSourceMissing");
    case Kind::audioUnreadable: return QStringLiteral("AudioUnreadable");
    case Kind::durationMismatch: return QStringLiteral("DurationMismatch");
    case Kind::importStorageFull: return QStringLiteral("ImportStorageFull");
    case Kind::failed: return QStringLiteral("Failed(") + reason_ + QLatin1Char(')');
  }
  return {};
}

// ---- one import's state

struct UploadedBookImporter::Request {
  std::shared_ptr<PhoneJob> job;  // none for a local import
  std::optional<QString> localBookId;
  sync::JobBook book;
  std::vector<sync::JobSource> sources;
  // Called in locked, after the waiting is over, so the paths reflect the state at that moment and
  // not the state when the import was requested.
  FileMap fileMap;
  // Files to copy, leaving the source where it is. The others are moved. A job's copied files are
  // also kept out of recordStored, so its transfers go on naming the source.
  std::set<QString> copyIds;

  // Filled while placing.
  QString bookId;
  std::map<QString, QString> files;
  std::vector<QString> fileIds;
  QString folder;
  std::map<QString, QString> destinations;
  std::map<QString, sync::JobSource> sourceOf;
  // Files found at their destination with the declared size. They are probed there and skipped by
  // both placing loops.
  std::set<QString> inPlace;
  std::map<QString, QString> lying;  // where each file is probed
  // Set once a transfer record got a new path or time. It decides whether insert, or the refusal
  // path, has to flush the store.
  bool storeChanged = false;
};

// ---- construction and the checks

UploadedBookImporter::UploadedBookImporter(UploadedImporterParts parts) : parts_(std::move(parts)) {
  // The other parts get a default, but a lock table made here would be unknown to the rest of the
  // program and would keep nobody else off the book.
  if (!parts_.locks) throw std::invalid_argument("UploadedBookImporter needs the per-book lock table");
  if (!parts_.store) parts_.store = std::make_shared<PhoneJobStore>(QString());
  if (!parts_.probe) {
    audioingest::AudioIngestService::Options probing;
    probing.lease = parts_.lease;
    auto ingest = std::make_shared<audioingest::AudioIngestService>(std::move(probing));
    // The lambda owns the ingest service, which therefore lives as long as the probe does.
    parts_.probe = [ingest](QString path) { return ingest->probeInput(std::move(path)); };
  }
  if (!parts_.fingerprint) parts_.fingerprint = [](QString path) { return audio::AudioSourceResolver::fingerprintFile(std::move(path)); };
  if (!parts_.seed) {
    // Held weakly, so this callback does not keep the matcher alive. If the matcher has gone, the
    // callback throws, and finish reports that without undoing the import. While seeding runs, the
    // local strong pointer holds the matcher.
    std::weak_ptr<BookMatcher> matcher = parts_.matcher;
    parts_.seed = [matcher](QString bookId, std::map<QString, QString> shas) -> QCoro::Task<void> {
      const auto live = matcher.lock();
      if (!live) throw std::logic_error("The book matcher is gone");
      QCoro::Task<void> seeding = live->seedUploaded(std::move(bookId), std::move(shas));
      co_await std::move(seeding);
    };
  }
  if (!parts_.copy) {
    parts_.copy = [](QString from, QString to) {
      // The paths are captured by value because the copy runs on a worker after this lambda has
      // returned.
      return async::onWorker([from, to] { storage::copyFileFlushed(from, to); });
    };
  }
  if (!parts_.rename) parts_.rename = renameFile;
  if (!parts_.clock) parts_.clock = clock::systemClock();
  if (!parts_.uuid) parts_.uuid = [] { return uuid::uuidV4(); };
}

QString UploadedBookImporter::bookFolderOf(const QString& bookId) const {
  // The id is checked before it is joined to the books folder, because it becomes a folder name.
  requireWireId(bookId, QStringLiteral("desktopBookId"));
  return QDir(parts_.booksFolder()).filePath(bookId);
}

// Returns the first problem found: ids, then media types, then the layout. placeAndInsert relies
// on the media type check when it dereferences the extension without testing it.
std::optional<QString> UploadedBookImporter::uploadLayoutProblem(const storage::AppPaths& paths, const sync::JobBook& book,
                                                                 const std::vector<sync::JobSource>& sources) {
  for (const sync::JobSource& s : sources) {
    if (!isUsableId(s.fileId)) return QStringLiteral("bad_id");
  }
  for (const sync::WireChapter& c : book.chapters) {
    if (!isUsableId(c.chapterId) || !isUsableId(c.fileId)) return QStringLiteral("bad_id");
  }
  for (const sync::JobSource& s : sources) {
    if (!sync::bundleExtensionForMime(s.mime, book.topology)) return QStringLiteral("mime");
  }
  if (!layoutKept(paths, book, sources)) return QStringLiteral("bad_layout");
  return std::nullopt;
}

void UploadedBookImporter::report(const QString& tag, std::exception_ptr error) const {
  if (!parts_.onError) return;
  try {
    // Only the name of the error's type is passed on, not its message.
    parts_.onError(tag, UploadedImportFailure{diagnostics::AppLog::errorTypeName(error)});
  } catch (...) {
    // A failing reporter changes nothing.
    diagnostics::ignoreFailure("phone.upload.report");
  }
}

QCoro::Task<void> UploadedBookImporter::flushStore() {
  // Taken before the await, because this object may be destroyed while the coroutine is suspended.
  // Afterwards run.ended() must be asked before members are touched; the same pattern guards the
  // other awaits in this class.
  const auto run = liveness_.run();
  try {
    QCoro::Task<void> flushing = parts_.store->flush();
    co_await std::move(flushing);
  } catch (...) {
    // A failed flush is reported and then dropped, so callers carry on. The changes are still in
    // the in-memory store at that point.
    if (!run.ended()) report(QStringLiteral("phone.import.flush"), std::current_exception());
  }
}

// ---- the queue and the guard

QCoro::Task<UploadedImportOutcome> UploadedBookImporter::import(std::shared_ptr<PhoneJob> job, FileMap files,
                                                                std::set<QString> copyIds) {
  // This is a plain function, not a coroutine: the arguments move into the request first. QCoro
  // tasks start at once, so enqueue takes its place in the queue during the call and imports keep
  // the order in which they were asked for.
  auto request = std::make_shared<Request>();
  request->job = std::move(job);
  request->fileMap = std::move(files);
  request->copyIds = std::move(copyIds);
  return enqueue(std::move(request));
}

QCoro::Task<UploadedImportOutcome> UploadedBookImporter::importLocal(sync::JobBook book, QString bookId,
                                                                     std::map<QString, QString> files,
                                                                     std::vector<sync::JobSource> sources) {
  auto request = std::make_shared<Request>();
  request->localBookId = std::move(bookId);
  request->book = std::move(book);
  request->sources = std::move(sources);
  // Wraps the fixed paths in a function, so locked treats local and phone imports alike. No job is
  // set, and that is what later marks the request as local.
  request->fileMap = [files = std::move(files)] { return files; };
  return enqueue(std::move(request));
}

QCoro::Task<UploadedImportOutcome> UploadedBookImporter::enqueue(std::shared_ptr<Request> request) {
  const auto run = liveness_.run();
  // Two gates follow each other: the queue lets this importer's imports through one at a time,
  // then the per-book lock shuts out other users of the same lock table. The turn stays in scope
  // until the coroutine ends, so it spans the whole import.
  const auto turn = queue_.take();
  QCoro::Task<void> waiting = turn->wait();
  co_await std::move(waiting);
  if (run.ended()) co_return gone();
  const std::optional<QString> bookId = request->job ? request->job->desktopBookId : request->localBookId;
  if (!bookId || !sync::isValidWireId(*bookId)) co_return UploadedImportOutcome::failed(QStringLiteral("no_book_id"));
  request->bookId = *bookId;
  try {
    QCoro::Task<UploadedImportOutcome> running = parts_.locks->run<UploadedImportOutcome>(
        request->bookId, [this, request] { return locked(request); });
    UploadedImportOutcome outcome = co_await std::move(running);
    co_return outcome;
  } catch (...) {
    // Asked first, because report reads members that no longer exist once the importer has gone.
    if (run.ended()) co_return gone();
    report(QStringLiteral("phone.import"), std::current_exception());
  }
  co_return UploadedImportOutcome::failed(QStringLiteral("internal"));
}

QCoro::Task<UploadedImportOutcome> UploadedBookImporter::locked(std::shared_ptr<Request> request) {
  if (liveness_.run().ended()) co_return gone();
  if (request->job) {
    // The job is read again from the store because it may have been cancelled or finished while
    // this import waited. Book and sources are taken from that current copy, not from the one
    // passed in.
    const std::shared_ptr<PhoneJob> job = parts_.store->job(request->job->jobId);
    if (!job || isTerminal(job->state)) co_return UploadedImportOutcome::failed(QStringLiteral("job_ended"));
    request->job = job;
    request->book = job->book;
    request->sources = job->sources;
  }
  if (auto problem = uploadLayoutProblem(*parts_.matcher->paths(), request->book, request->sources)) co_return UploadedImportOutcome::failed(*problem);
  for (const QString& id : request->copyIds) {
    // An id to copy that is not a declared source would otherwise be ignored in silence, since the
    // placing loops only walk the book's own files.
    const bool known = std::any_of(request->sources.begin(), request->sources.end(),
                                   [&id](const sync::JobSource& s) { return s.fileId == id; });
    if (!known) co_return UploadedImportOutcome::failed(QStringLiteral("bad_layout"));
  }
  request->files = request->fileMap ? request->fileMap() : std::map<QString, QString>{};
  QCoro::Task<UploadedImportOutcome> placing = placeAndInsert(request);
  UploadedImportOutcome outcome = co_await std::move(placing);
  co_return outcome;
}

// ---- placing

QCoro::Task<UploadedImportOutcome> UploadedBookImporter::placeAndInsert(std::shared_ptr<Request> request) {
  Request& r = *request;
  r.fileIds = fileIdsOf(r.book);
  r.folder = bookFolderOf(r.bookId);
  for (const sync::JobSource& s : r.sources) r.sourceOf[s.fileId] = s;
  for (const QString& id : r.fileIds) {
    const QString ext = *sync::bundleExtensionForMime(r.sourceOf.at(id).mime, r.book.topology);
    // The name comes from the file id and the declared media type, not from the uploaded file's
    // name. Id "f1" with extension "m4a" gives "f1.m4a". The path is the same on each attempt,
    // which lets a repeated import find files it has already placed.
    r.destinations[id] = QDir(r.folder).filePath(id + QLatin1Char('.') + ext);
  }

  // Copies a crash cut short.
  for (const QFileInfo& left : QDir(r.folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
    // The queue admits one import at a time, so a leftover here does not belong to a copy this
    // importer still has under way.
    if (left.fileName().contains(kTmpMarker)) removeQuietly(left.filePath());
  }

  const auto run = liveness_.run();
  QCoro::Task<std::optional<db::Book>> finding = parts_.dao->findById(r.bookId);
  const auto live = co_await std::move(finding);
  if (run.ended()) co_return gone();
  // The book already has its rows, for example because an earlier run stopped after writing them.
  // Nothing is placed or inserted again; the transfers are pointed at the files, finish repeats
  // its steps, and the caller still gets "Inserted".
  if (live) {
    if (r.job) {
      for (const QString& id : r.fileIds) {
        if (r.copyIds.count(id) || !regularFileSize(r.destinations[id])) continue;
        // recordStored stands on the left of || so that it runs for each file. The other way
        // round, the first change would short-circuit the calls for the files after it.
        r.storeChanged = recordStored(*r.job, id, r.destinations[id]) || r.storeChanged;
      }
    }
    QCoro::Task<UploadedImportOutcome> finishing = finish(request);
    UploadedImportOutcome outcome = co_await std::move(finishing);
    co_return outcome;
  }
  QCoro::Task<std::optional<db::Book>> findingAny = parts_.dao->findByIdIncludingDeleted(r.bookId);
  const bool deleted = (co_await std::move(findingAny)).has_value();
  if (run.ended()) co_return gone();
  // The first lookup found no live book but this one found a row, so the id belongs to a deleted
  // book. Importing is refused instead of bringing it back.
  if (deleted) co_return UploadedImportOutcome::failed(QStringLiteral("book_deleted"));

  std::optional<UploadedImportOutcome> refused;
  try {
    QCoro::Task<std::optional<UploadedImportOutcome>> inserting = insert(request);
    refused = co_await std::move(inserting);
  } catch (...) {
    // When the importer has gone, undo is skipped. Files already placed stay, and a later import
    // of this book picks them up as in place if their size matches.
    if (run.ended()) co_return gone();
    report(QStringLiteral("phone.import"), std::current_exception());
    refused = UploadedImportOutcome::failed(QStringLiteral("internal"));
  }
  if (run.ended()) co_return gone();
  // An empty value means the rows were written; a value is a refusal. The flush after undo is
  // needed because files moved before the refusal may already have changed transfer records, and
  // those moves are not taken back.
  if (refused) {
    undo(r);
    if (r.storeChanged) {
      QCoro::Task<void> flushing = flushStore();
      co_await std::move(flushing);
    }
    co_return *refused;
  }
  QCoro::Task<UploadedImportOutcome> finishing = finish(request);
  UploadedImportOutcome outcome = co_await std::move(finishing);
  co_return outcome;
}

// Steps from finding the files to writing the rows; an outcome is a refusal.
QCoro::Task<std::optional<UploadedImportOutcome>> UploadedBookImporter::insert(std::shared_ptr<Request> request) {
  Request& r = *request;
  using O = UploadedImportOutcome;
  const auto run = liveness_.run();

  // Finds each file before one is copied or moved, so a missing source is noticed while the others
  // still lie where they were.
  for (const QString& id : r.fileIds) {
    const QString& destination = r.destinations[id];
    const qint64 size = r.sourceOf.at(id).size;
    if (const auto there = regularFileSize(destination)) {
      // An exact size match counts as already placed. With a declared size of 1,000 bytes, a file
      // of 1,000 is kept, while one of 999 is deleted and must come from the file map again.
      if (*there == size) {
        r.inPlace.insert(id);
        r.lying[id] = destination;
        // A stop between the move and the flush leaves the file here while its transfer still
        // names the old path. Recording it again repairs that.
        if (r.job && !r.copyIds.count(id)) r.storeChanged = recordStored(*r.job, id, destination) || r.storeChanged;
        continue;
      }
      removeQuietly(destination);
    }
    const auto path = r.files.find(id);
    if (path == r.files.end() || regularFileSize(path->second) != size) co_return O::of(Kind::importSourceMissing);
    r.lying[id] = path->second;
  }

  // Probing runs to the end before the placing starts, so unreadable audio or a wrong length is
  // refused without moving an upload. A probe that throws counts as unreadable audio, not as an
  // internal error.
  for (const QString& id : r.fileIds) {
    std::optional<audioingest::AudioProbe> probe;
    try {
      QCoro::Task<audioingest::AudioProbe> probing = parts_.probe(r.lying[id]);
      probe = co_await std::move(probing);
    } catch (...) {
      if (run.ended()) co_return gone();
      co_return O::of(Kind::audioUnreadable);
    }
    if (run.ended()) co_return gone();
    if (!probe->hasAudio || probe->isVideo || probe->durationMs < 1) co_return O::of(Kind::audioUnreadable);
    // For a single-file or embedded book the probe is held against the whole file, not against
    // single chapters.
    if (std::abs(probe->durationMs - declaredFileMs(r.book, id)) > kDurationSlackMs) co_return O::of(Kind::durationMismatch);
  }

  std::error_code made;
  // A folder that already exists is not an error here. A full disk gets its own answer; other
  // failures are thrown and end in placeAndInsert as "internal".
  std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(r.folder).toStdString()), made);
  if (made) {
    const platform::OsError os = platform::OsError::fromErrorCode(made);
    if (platform::isDiskFull(os)) co_return O::of(Kind::importStorageFull);
    throw platform::FileSystemError(QStringLiteral("Cannot create the book folder"), r.folder, os);
  }

  // Copies come before moves because a copy leaves its source behind and can simply be deleted. If
  // a copy fails, no upload has been moved yet.
  for (const QString& id : r.fileIds) {
    if (!r.copyIds.count(id) || r.inPlace.count(id)) continue;
    QCoro::Task<Placed> copying = copyIn(r.lying[id], r.destinations[id], r.sourceOf.at(id).size);
    const Placed placed = co_await std::move(copying);
    if (run.ended()) co_return gone();
    if (placed == Placed::failed) co_return O::of(Kind::importSourceMissing);
    if (placed == Placed::space) co_return O::of(Kind::importStorageFull);
  }
  for (const QString& id : r.fileIds) {
    if (r.copyIds.count(id) || r.inPlace.count(id)) continue;
    QCoro::Task<Placed> moving = moveIn(r.lying[id], r.destinations[id], r.sourceOf.at(id).size);
    const Placed placed = co_await std::move(moving);
    if (run.ended()) co_return gone();
    if (placed == Placed::failed) co_return O::failed(QStringLiteral("move_failed"));
    if (placed == Placed::space) co_return O::of(Kind::importStorageFull);
    // Recorded right after each move, so if a later file fails, the transfers of the files already
    // moved name their new place.
    if (r.job) r.storeChanged = recordStored(*r.job, id, r.destinations[id]) || r.storeChanged;
  }
  // The moves must outlast a crash before the transfers point at them.
  if (!r.fileIds.empty()) storage::syncFolderOf(r.destinations[r.fileIds.front()]);
  // The new paths are flushed before the book's rows are written, so an interruption between the
  // two finds the store pointing at the moved files. flushStore swallows failures, so this is an
  // attempt and not a condition.
  if (r.storeChanged) {
    QCoro::Task<void> flushing = flushStore();
    co_await std::move(flushing);
    if (run.ended()) co_return gone();
  }

  // The rows, all with one timestamp.
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(parts_.clock->nowMs());
  std::vector<db::AudioSourceRecordsCompanion> sources;
  std::map<QString, QString> sourceIds;
  QStringList prints;
  bool everyPrint = true;
  for (const QString& id : r.fileIds) {
    const QString& destination = r.destinations[id];
    const sync::JobSource& declared = r.sourceOf.at(id);
    // The database id of a source is fresh and differs from the phone's file id. sourceIds links
    // the two, so that chapters and book can refer to the right row.
    const QString sourceId = parts_.uuid();
    sourceIds[id] = sourceId;
    std::optional<QString> print;
    // A fingerprint is optional. If making one fails or gives empty text, the source is stored
    // without it, and the import goes on.
    try {
      QCoro::Task<std::optional<QString>> printing = parts_.fingerprint(destination);
      print = co_await std::move(printing);
    } catch (...) {
      print.reset();
    }
    if (run.ended()) co_return gone();
    if (print && print->isEmpty()) print.reset();
    if (print) {
      prints << *print;
    } else {
      everyPrint = false;
    }
    const QFileInfo info(destination);
    db::AudioSourceRecordsCompanion::InsertOptions options;
    options.mimeType = std::optional<QString>(declared.mime);
    options.sizeBytes = std::optional<qint64>(declared.size);
    // The modification time in milliseconds, read from the file at its destination, so it
    // describes the file the row points to.
    options.revision = std::optional<QString>(QString::number(info.lastModified().toMSecsSinceEpoch()));
    if (print) options.fingerprint = std::optional<QString>(*print);
    options.metadataInspected = true;
    sources.push_back(db::AudioSourceRecordsCompanion::insert(sourceId, QStringLiteral("desktop_path"), destination,
                                                             info.fileName(), now, options));
  }

  const bool embedded = r.book.topology == sync::WireTopology::embeddedTimeline;
  std::vector<db::BookChaptersCompanion> chapters;
  for (const sync::WireChapter& c : byOrdinal(r.book.chapters)) {
    db::BookChaptersCompanion::InsertOptions options;
    options.chapterId = c.chapterId;
    options.audioSourceId = std::optional<QString>(sourceIds.at(c.fileId));
    // Only an embedded timeline stores where a chapter starts and ends in its file; the other
    // layouts leave these options at their defaults.
    if (embedded) {
      options.startMs = c.startMs;
      options.endMs = std::optional<qint64>(c.endMs);
    }
    chapters.push_back(db::BookChaptersCompanion::insert(r.bookId, c.ordinal, chapterTitle(c),
                                                        QFileInfo(r.destinations.at(c.fileId)).fileName(), c.durationMs,
                                                        options));
  }

  // The file of the chapter with ordinal 0. It exists because the layout check refuses a book
  // without chapters.
  const QString first = r.fileIds.front();
  db::BooksCompanion::InsertOptions options;
  // A phone's or a bundle's text, as a book keeps it.
  const QString author = text::bookLineText(r.book.author.value_or(QString()));
  if (!author.isEmpty()) options.author = std::optional<QString>(author);
  options.audioSourceId = std::optional<QString>(sourceIds.at(first));
  options.category = r.book.category;
  options.postImportIntent = QStringLiteral("manual");
  options.chapterCount = std::optional<qint64>(qint64(r.book.chapters.size()));
  // The book's own fingerprint is built from the whole set or not at all. With three files and one
  // missing print, two sources carry theirs and the book has none.
  if (everyPrint && !prints.isEmpty()) options.audioFingerprint = std::optional<QString>(audioingest::bookFingerprintOfSources(prints));
  if (r.book.coverTemplateId) options.coverTemplateId = std::optional<QString>(*r.book.coverTemplateId);
  const db::BooksCompanion book = db::BooksCompanion::insert(r.bookId, text::bookLineText(r.book.title),
                                                             QFileInfo(r.destinations.at(first)).fileName(),
                                                             r.book.durationMs, now, options);
  try {
    QCoro::Task<void> inserting = parts_.dao->imports().insertReferencedBook(book, std::move(chapters),
                                                                             std::move(sources));
    co_await std::move(inserting);
  } catch (const ingest::DuplicateAudioReferenceException&) {
    co_return O::failed(QStringLiteral("duplicate_reference"));
  } catch (...) {
    if (run.ended()) co_return gone();
    report(QStringLiteral("phone.import.insert"), std::current_exception());
    co_return O::failed(QStringLiteral("insert_failed"));
  }
  co_return std::nullopt;
}

// Runs after a fresh insert and also when the book was already there, so its steps must bear
// repeating. The rows exist by now, so failures here are reported but do not turn the import into
// a refusal.
QCoro::Task<UploadedImportOutcome> UploadedBookImporter::finish(std::shared_ptr<Request> request) {
  Request& r = *request;
  const auto run = liveness_.run();
  std::map<QString, QString> shas;
  // Keyed by the path in the book folder, not by file id, with the hash the source was declared
  // with.
  for (const QString& id : r.fileIds) shas[r.destinations[id]] = r.sourceOf.at(id).sha256;
  try {
    QCoro::Task<void> seeding = parts_.seed(r.bookId, std::move(shas));
    co_await std::move(seeding);
  } catch (...) {
    if (run.ended()) co_return gone();
    report(QStringLiteral("phone.import.seed"), std::current_exception());
  }
  if (run.ended()) co_return gone();
  // The identity a phone claims becomes an alias only when the files it
  // sent are what that identity names; any other claim would let an upload
  // take the place of another book in every later match.
  if (r.book.claimedIdentity) {
    try {
      QCoro::Task<std::optional<sync::WireIdentity>> identifying = parts_.matcher->identityOf(r.bookId);
      const std::optional<sync::WireIdentity> own = co_await std::move(identifying);
      if (run.ended()) co_return gone();
      // The claim is known to hold a value, so equality means own holds one too and may be
      // dereferenced. If the matcher finds no identity, the two differ and no alias is made.
      if (own == r.book.claimedIdentity) parts_.store->putAlias({own->scheme, own->value, r.bookId});
    } catch (...) {
      if (run.ended()) co_return gone();
      report(QStringLiteral("phone.import.seed"), std::current_exception());
    }
  }
  QCoro::Task<void> flushing = flushStore();
  co_await std::move(flushing);
  if (run.ended()) co_return gone();
  std::map<QString, QString> placed;
  // Lists the destination of each of the book's files, including those that were in place before
  // this import.
  for (const QString& id : r.fileIds) placed[id] = r.destinations[id];
  co_return UploadedImportOutcome::inserted(std::move(placed));
}

void UploadedBookImporter::undo(const Request& r) {
  for (const QString& id : r.fileIds) {
    // A job's moved uploads stay in the book folder, because their transfers now name them there
    // and the next attempt can use them. The rest is removed: a job's copies, and the destinations
    // of a local import.
    if (r.job && !r.copyIds.count(id)) continue;
    const auto destination = r.destinations.find(id);
    if (destination != r.destinations.end()) removeQuietly(destination->second);
  }
  QDir().rmdir(r.folder);  // only when empty
}

bool UploadedBookImporter::recordStored(const PhoneJob& job, const QString& fileId, const QString& path) {
  bool changed = false;
  for (const std::shared_ptr<PhoneTransfer>& t : parts_.store->transfersForJob(job.jobId)) {
    // A file can have several transfers in the job. Each committed one is updated, and transfers
    // in other states are left alone.
    if (t->state != sync::WireTransferState::committed || t->fileId != fileId) continue;
    // Comparing path and time before and after shows whether the call altered something, so
    // recording the same file twice does not by itself cause a flush.
    const auto before = std::make_pair(t->storedPath, t->storedMtimeMs);
    parts_.store->setStoredFile(*t, path);
    changed = changed || before != std::make_pair(t->storedPath, t->storedMtimeMs);
  }
  return changed;
}

QCoro::Task<UploadedBookImporter::Placed> UploadedBookImporter::copyIn(QString file, QString destination, qint64 size) {
  // The temporary file lies next to its destination, so the final rename stays on one file system.
  // "f1.m4a" is first written as "f1.m4a.tmp-" followed by the time in microseconds.
  const QString tmp = destination + kTmpMarker + QString::number(nowMicros());
  const auto run = liveness_.run();
  std::exception_ptr failure;
  try {
    QCoro::Task<void> copying = parts_.copy(file, tmp);
    co_await std::move(copying);
    if (run.ended()) {
      // Cleaning up is still possible after the importer has gone, since the path lives in the
      // coroutine and removeQuietly is a free function.
      removeQuietly(tmp);
      co_return Placed::failed;
    }
    if (regularFileSize(tmp) != size) {
      removeQuietly(tmp);
      co_return Placed::failed;
    }
    // Until this rename the destination name does not exist for this copy, so a half-written file
    // is not mistaken for a placed one.
    parts_.rename(tmp, destination);
    co_return Placed::ok;
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached when either the copy or the rename threw; both can leave the temporary file behind.
  removeQuietly(tmp);
  co_return isDiskFull(failure) ? Placed::space : Placed::failed;
}

QCoro::Task<UploadedBookImporter::Placed> UploadedBookImporter::moveIn(QString file, QString destination, qint64 size) {
  std::exception_ptr failure;
  try {
    parts_.rename(file, destination);
    co_return Placed::ok;
  } catch (...) {
    failure = std::current_exception();
  }
  // Errors from outside the file system are not this method's to judge. They travel through insert
  // to placeAndInsert, which reports them and answers "internal".
  if (!platform::isFileSystemError(failure)) std::rethrow_exception(failure);
  if (isDiskFull(failure)) co_return Placed::space;
  const auto os = platform::osErrorOf(failure);
  // Only a move between two file systems is worth retrying as a copy. Other file-system errors,
  // such as a missing source, end here as failed.
  if (!os || os->windowsCode != platform::win32::kNotSameDevice) co_return Placed::failed;
  QCoro::Task<Placed> copying = copyIn(file, destination, size);
  const Placed copied = co_await std::move(copying);
  // The source goes only after the copy has been checked for size and renamed into place. If the
  // copy fails, the upload is still where it was.
  if (copied == Placed::ok) removeQuietly(file);
  co_return copied;
}

}  // namespace vn::phoneengine
