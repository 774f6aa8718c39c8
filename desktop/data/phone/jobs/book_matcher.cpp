// Layouts, files and identity of desktop books for the phone protocol.
#include "desktop/data/phone/jobs/book_matcher.h"

#include "shared/core/audio/audio_fingerprint.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/audio/chapter_timeline.h"
#include "shared/core/audio_ingest/local_audio_inspection_service.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/library_sync/book_identity.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/sync/result_manifest.h"
#include "shared/core/sync/wire_errors.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/transcripts/transcript_progress.h"
#include "shared/core/transcripts/transcript_validity.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace vn::phoneengine {

namespace {

// Describes desktop books in the phone protocol's terms and finds the desktop book that a phone's
// job refers to. layoutOf turns book and chapter rows into wire chapters and audio files, locate
// finds each file's path, and walk fingerprints or hashes those files through the identity cache
// in the store. match builds on these: it tries an alias, then the books' own identities, then
// whole-file hashes, and a hit also carries the transcript state. Failures while identifying a
// book or checking a transcript are reported and read as no answer, while audioFilesOf throws when
// a file is missing.
constexpr int kMaxWireTitleUnits = 100;

// The identities computed from a book's audio files, which the matcher can
// check against the files themselves.
bool isAudioScheme(const QString& scheme) {
  return scheme == QLatin1String("src1") || scheme == QLatin1String("src-multi1");
}

QString wireTitle(const QString& title) {
  if (title.size() <= kMaxWireTitleUnits) return title;
  // The limit counts UTF-16 units, so the cut could fall inside a surrogate pair. When the 100th
  // unit is a high surrogate the title is cut to 99 units, which drops the whole character instead
  // of leaving half of it.
  const bool splitsPair = title.at(kMaxWireTitleUnits - 1).isHighSurrogate();
  return title.left(splitsPair ? kMaxWireTitleUnits - 1 : kMaxWireTitleUnits);
}

// Chapters with equal keys are taken to share one audio file. The prefixes keep a source id from
// ever equalling a path.
QString sourceKeyOf(const storage::AppPaths& paths, const db::BookChapter& row) {
  if (row.audioSourceId && !row.audioSourceId->isEmpty()) return QStringLiteral("reference:") + *row.audioSourceId;
  return QStringLiteral("path:") + storage::resolvedAudioPath(paths, row);
}

// Reports the missing file with the system's file-not-found code, so a handler can treat it like a
// failed open. Being noreturn, it lets callers use the path right after their check.
[[noreturn]] void notOnDisk(const QString& path, const QString& message) {
  throw platform::FileSystemError(message, path, platform::OsError::fromWindowsCode(platform::win32::kFileNotFound,
                                                                                     QStringLiteral("audio not on disk")));
}

// The coverage file, when it is a current one: version 3 timing 3 with a
// length. Anything unreadable is simply not current.
std::optional<transcripts::TranscriptCoverage> currentCoverage(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Both reading the JSON and converting it may throw on a malformed file; either ends as "not
  // current", so callers need no handler.
  try {
    const auto read = cappedjson::readCappedOrderedJson(file.readAll());
    if (!read.ok() || !read.value.is_object()) return std::nullopt;
    auto coverage = transcripts::TranscriptCoverage::fromJson(read.value);
    if (coverage.version != 3 || coverage.timingVersion != 3 || coverage.totalMs < 1) return std::nullopt;
    return coverage;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool isCurrentCoverage(const QString& path) { return currentCoverage(path).has_value(); }

qint64 mtimeMs(const QFileInfo& info) { return info.lastModified().toMSecsSinceEpoch(); }

constexpr qint64 kIdentitySlackMs = 1'000;

}  // namespace

// Replaces colons, then tests the result against the wire's id rule. An id that still fails
// becomes "idx-" and the chapter index, for example "idx-4", so every chapter gets an id.
QString wireChapterIdFor(const db::BookChapter& row) {
  QString id = sync::stableChapterId(row);
  id.replace(QLatin1Char(':'), QLatin1Char('-'));
  if (!sync::isValidWireId(id)) id = QStringLiteral("idx-") + QString::number(row.chapterIndex);
  return id;
}

BookMatcher::FileWork BookMatcher::FileWork::real() {
  FileWork work;
  work.fingerprint = [](QString path, qint64 durationMs) { return audio::computeAudioFingerprint(std::move(path), durationMs); };
  work.wholeFileSha = [](QString path) -> QCoro::Task<QString> {
    QCoro::Task<storage::CanonicalFileHash> hashing = storage::hashFileSha256(std::move(path));
    const storage::CanonicalFileHash hash = co_await std::move(hashing);
    co_return hash.digest;
  };
  return work;
}

BookMatcher::BookMatcher(std::shared_ptr<db::BookDao> dao, std::shared_ptr<const storage::AppPaths> paths,
                         std::shared_ptr<PhoneJobStore> store, OnError onError, FileWork work)
    : dao_(std::move(dao)),
      paths_(std::move(paths)),
      store_(store ? std::move(store) : std::make_shared<PhoneJobStore>(QString())),
      onError_(std::move(onError)),
      work_(std::move(work)) {}

// Passes on only the error's type name, not its message, which may contain file paths. It is
// called from catch blocks, so a throwing reporter is swallowed here; otherwise it would replace
// the "no answer" those methods promise.
void BookMatcher::report(std::exception_ptr error) const {
  if (!onError_) return;
  try {
    onError_(QStringLiteral("phone.match"), BookMatcherFailure{diagnostics::AppLog::errorTypeName(error)});
  } catch (...) {
    // A failing reporter changes nothing.
    diagnostics::ignoreFailure("phone.match.report");
  }
}

// The form in which sync::remoteToLocalChapterMap takes the desktop side, used to test whether a
// phone's chapters line up with these.
std::vector<sync::LogicalChapterEntry> BookMatcher::Layout::table() const {
  std::vector<sync::LogicalChapterEntry> out;
  for (const PcChapter& c : chapters) {
    out.push_back({c.chapter.chapterId, c.chapter.ordinal, c.chapter.startMs, c.chapter.endMs, c.chapter.durationMs});
  }
  return out;
}

std::vector<sync::WireRemoteChapter> BookMatcher::Layout::remoteChapters() const {
  std::vector<sync::WireRemoteChapter> out;
  for (const PcChapter& c : chapters) out.push_back({c.chapter.chapterId, c.chapter.ordinal, c.chapter.durationMs});
  return out;
}

QString BookMatcher::chapterTranscriptFile(const QString& bookId, int chapterIndex) const {
  return paths_->chapterTranscript(bookId, chapterIndex);
}

QString BookMatcher::chapterSidecarFile(const QString& bookId, int chapterIndex) const {
  return paths_->chapterTranscriptState(bookId, chapterIndex);
}

// Has three outcomes. No chapter rows give one chapter and one file for the whole book; separate
// files give one file for each distinct source; any other topology gives a single file that all
// chapters lie in. No disk access is needed to tell them apart, only the rows and the timeline.
BookMatcher::Layout BookMatcher::layoutOf(const db::Book& book, const std::vector<db::BookChapter>& rows) const {
  Layout layout;
  if (rows.empty()) {
    // A book without rows is presented as chapter index 0 with the fixed id "book-0" for both
    // chapter and file. fileChapters stays empty, so uploadedFileIds never renames this file.
    layout.wholeBook = true;
    sync::WireChapter chapter;
    chapter.chapterId = QStringLiteral("book-0");
    chapter.endMs = book.durationMs;
    chapter.durationMs = book.durationMs;
    chapter.fileId = QStringLiteral("book-0");
    layout.chapters.push_back({0, chapter});
    layout.files.push_back({QStringLiteral("book-0"), book.audioSourceId, storage::resolvedAudioPath(*paths_, book), book.durationMs});
    return layout;
  }
  const audio::ChapterTimeline timeline = audio::ChapterTimeline::fromChapters(*paths_, rows, book.durationMs);
  const std::vector<db::BookChapter> logical = timeline.logicalChapters();
  const std::vector<sync::LogicalChapterEntry> table = sync::logicalChapterTable(timeline);
  const bool embedded = timeline.topology() == audio::AudioTopology::embeddedTimeline;
  std::map<QString, QString> fileIdOfKey;
  std::vector<QString> keyOrder;
  std::map<QString, std::pair<db::BookChapter, qint64>> firstRowAndTotal;
  // Entry i of both lists describes the same chapter, and the double bound keeps the indexing
  // valid should their lengths differ.
  for (std::size_t i = 0; i < logical.size() && i < table.size(); ++i) {
    const db::BookChapter& row = logical[i];
    sync::WireChapter chapter;
    chapter.chapterId = wireChapterIdFor(row);
    chapter.ordinal = table[i].ordinal;
    chapter.startMs = table[i].startMs;
    chapter.endMs = table[i].endMs;
    // With an embedded timeline the chapters are stretches of one file, so start and end are taken
    // from the row and the timeline, with the start clamped to the file's range. The duration
    // below still comes from the table.
    if (embedded) {
      chapter.startMs = std::clamp<qint64>(row.startMs, 0, timeline.sourceEndMs());
      chapter.endMs = timeline.effectiveEndMs(qint64(i));
    }
    chapter.durationMs = table[i].durationMs;
    const QString key = sourceKeyOf(*paths_, row);
    // The first chapter of a source names the file. If chapters A and B share a path and C has its
    // own, A and B both carry file id A, C carries C, and the first file's length is A plus B.
    // keyOrder keeps the order of first appearance, which the map, sorted by key, would lose.
    if (!fileIdOfKey.count(key)) {
      fileIdOfKey[key] = chapter.chapterId;
      keyOrder.push_back(key);
      firstRowAndTotal[key] = {row, 0};
      layout.fileChapters.push_back({chapter.chapterId, row});
    }
    firstRowAndTotal[key].second += row.durationMs;
    chapter.fileId = fileIdOfKey[key];
    if (!row.title.isEmpty()) chapter.title = wireTitle(row.title);
    layout.chapters.push_back({int(row.chapterIndex), chapter});
  }
  if (timeline.topology() == audio::AudioTopology::separateFiles) {
    for (const QString& key : keyOrder) {
      const auto& [first, total] = firstRowAndTotal[key];
      // Falls back to the stored path when it cannot be resolved, so the file stays in the layout
      // and its absence shows later, when the file is looked for.
      const auto resolved = paths_->resolve(first.audioPath);
      layout.files.push_back({fileIdOfKey[key], first.audioSourceId, resolved ? *resolved : first.audioPath, total});
    }
  } else if (!logical.empty()) {
    // One file holds everything here, so its length is the book's and not a sum of chapters. It
    // takes the file id given to the first chapter.
    const db::BookChapter& first = logical.front();
    layout.files.push_back({layout.chapters.front().chapter.fileId, first.audioSourceId,
                            storage::resolvedAudioPath(*paths_, first), book.durationMs});
  }
  return layout;
}

// A source id takes precedence over the path. If the source is unknown or is not a desktop path
// the answer is none, and the stored path is not tried instead.
QCoro::Task<std::optional<QString>> BookMatcher::locate(AudioFileRow file) {
  if (file.sourceId && !file.sourceId->isEmpty()) {
    QCoro::Task<std::optional<db::AudioSourceRecord>> finding = dao_->audioSources().findAudioSource(*file.sourceId);
    const auto source = co_await std::move(finding);
    if (!source || source->sourceKind != QLatin1String("desktop_path")) co_return std::nullopt;
    co_return source->locator;
  }
  if (!file.path || file.path->isEmpty()) co_return std::nullopt;
  co_return file.path;
}

QCoro::Task<std::optional<BookMatcher::Layout>> BookMatcher::layoutOfBook(QString bookId) {
  QCoro::Task<std::optional<db::Book>> finding = dao_->findById(bookId);
  const auto book = co_await std::move(finding);
  if (!book) co_return std::nullopt;
  QCoro::Task<std::vector<db::BookChapter>> loading = dao_->chaptersFor(bookId);
  const auto rows = co_await std::move(loading);
  co_return layoutOf(*book, rows);
}

// Maps layout file ids to the ids found in the names of the files on disk. Files left out of the
// map keep their layout id.
QCoro::Task<std::map<QString, QString>> BookMatcher::uploadedFileIds(QString bookId, Layout layout) {
  std::map<QString, QString> ids;
  for (const auto& [fileId, row] : layout.fileChapters) {
    try {
      QCoro::Task<std::optional<QString>> locating =
          locate({fileId, row.audioSourceId, storage::resolvedAudioPath(*paths_, row), row.durationMs});
      const auto path = co_await std::move(locating);
      if (!path) continue;
      const QFileInfo info(*path);
      const QString stem = info.completeBaseName();
      // Accepts a name only when the file lies directly in a folder named after the book and its
      // name without the last extension is a valid wire id. For book b1, the file b1/ch-3.mp3
      // gives "ch-3"; the same file in another folder gives nothing.
      if (info.dir().dirName() == bookId && sync::isValidWireId(stem)) ids[fileId] = stem;
    } catch (...) {
      // Caught for each file separately, so one failed lookup costs only that file's name and not
      // the others'.
      report(std::current_exception());
    }
  }
  co_return ids;
}

QCoro::Task<std::vector<PcChapter>> BookMatcher::pcChaptersOf(QString bookId) {
  QCoro::Task<std::optional<Layout>> building = layoutOfBook(bookId);
  const auto layout = co_await std::move(building);
  if (!layout) co_return std::vector<PcChapter>{};
  QCoro::Task<std::map<QString, QString>> naming = uploadedFileIds(bookId, *layout);
  const auto phoneIds = co_await std::move(naming);
  std::vector<PcChapter> chapters = layout->chapters;
  // Several chapters may point to one file, so the new id is looked up by file id and not by
  // chapter id.
  for (PcChapter& c : chapters) {
    if (const auto it = phoneIds.find(c.chapter.fileId); it != phoneIds.end()) c.chapter.fileId = it->second;
  }
  co_return chapters;
}

// Uses the same renaming as pcChaptersOf, so the file ids in the two answers agree. The first file
// that cannot be found throws, so the list is never partial; an unknown book gives an empty list.
QCoro::Task<std::vector<MatcherAudioFile>> BookMatcher::audioFilesOf(QString bookId) {
  QCoro::Task<std::optional<Layout>> building = layoutOfBook(bookId);
  const auto layout = co_await std::move(building);
  if (!layout) co_return std::vector<MatcherAudioFile>{};
  QCoro::Task<std::map<QString, QString>> naming = uploadedFileIds(bookId, *layout);
  const auto phoneIds = co_await std::move(naming);
  std::vector<MatcherAudioFile> files;
  for (const AudioFileRow& file : layout->files) {
    QCoro::Task<std::optional<QString>> locating = locate(file);
    const auto path = co_await std::move(locating);
    if (!path) notOnDisk(file.path.value_or(QString()), QStringLiteral("source unavailable"));
    const QFileInfo info(*path);
    if (!info.isFile()) notOnDisk(*path, QStringLiteral("file missing"));
    const auto phoneId = phoneIds.find(file.fileId);
    files.push_back({phoneId == phoneIds.end() ? file.fileId : phoneId->second, *path, info.size()});
  }
  co_return files;
}

// Only a book without chapter rows falls back to the book's transcript, and only while the
// chapter's own file is absent. The path returned need not exist.
QString BookMatcher::transcriptFileFor(const QString& bookId, int chapterIndex, bool wholeBook) const {
  const QString chapterFile = chapterTranscriptFile(bookId, chapterIndex);
  if (wholeBook && chapterIndex == 0 && !QFileInfo::exists(chapterFile)) return paths_->bookTranscript(bookId);
  return chapterFile;
}

QCoro::Task<std::optional<std::map<int, BookMatcher::ChapterFiles>>> BookMatcher::chapterFilesOf(
    QString bookId, std::vector<int> chapterIndices) {
  QCoro::Task<std::optional<db::Book>> finding = dao_->findById(bookId);
  const auto book = co_await std::move(finding);
  if (!book) co_return std::nullopt;
  QCoro::Task<std::vector<db::BookChapter>> loading = dao_->chaptersFor(bookId);
  // The same test that layoutOf uses: no chapter rows means the book is one whole.
  const bool wholeBook = (co_await std::move(loading)).empty();
  std::map<int, ChapterFiles> files;
  for (const int index : chapterIndices) {
    QString sidecar = chapterSidecarFile(bookId, index);
    // The state file falls back on a stricter test than the transcript does: a chapter state file
    // that exists but is not current also yields to the book's.
    if (wholeBook && index == 0 && !isCurrentCoverage(sidecar)) sidecar = paths_->bookTranscriptState(bookId);
    files[index] = {transcriptFileFor(bookId, index, wholeBook), std::move(sidecar)};
  }
  co_return files;
}

QCoro::Task<std::optional<QString>> BookMatcher::transcriptFileOf(QString bookId, int chapterIndex) {
  QCoro::Task<std::optional<std::map<int, ChapterFiles>>> finding = chapterFilesOf(std::move(bookId), {chapterIndex});
  const auto files = co_await std::move(finding);
  if (!files) co_return std::nullopt;
  // at cannot throw here, because chapterFilesOf adds an entry for each index it is asked about.
  co_return files->at(chapterIndex).transcript;
}

QCoro::Task<std::optional<QString>> BookMatcher::sidecarFileOf(QString bookId, int chapterIndex) {
  QCoro::Task<std::optional<std::map<int, ChapterFiles>>> finding = chapterFilesOf(std::move(bookId), {chapterIndex});
  const auto files = co_await std::move(finding);
  if (!files) co_return std::nullopt;
  co_return files->at(chapterIndex).sidecar;
}

// ---- the identity cache

bool BookMatcher::put(const QString& bookId, const QString& fileKey, const QString& src1,
                      std::optional<QString> canonicalSha) {
  const auto cached = store_->cached(bookId, fileKey);
  // A caller that knows only the fingerprint passes no hash; the cached one is then kept, so
  // fingerprinting again does not discard an expensive whole-file hash.
  if (!canonicalSha && cached) canonicalSha = cached->canonicalSha;
  // An unchanged entry is not stored and not counted. walk compares records_ before and after to
  // decide whether to write the store out, so counting here would cause needless writes.
  if (cached && cached->src1 == src1 && cached->canonicalSha == canonicalSha) return false;
  store_->putCached({bookId, fileKey, src1, canonicalSha});
  ++records_;
  return true;
}

QCoro::Task<QString> BookMatcher::src1Of(QString bookId, QString fileKey, QString path, qint64 durationMs) {
  if (const auto cached = store_->cached(bookId, fileKey)) co_return cached->src1;
  // The prefix keeps this key apart from the one in canonicalShaOf, whose run awaits src1Of for
  // the same file. With one key for both, a fingerprint and a hash could be taken for each other.
  const QString key = QStringLiteral("src1|") + bookId + QLatin1Char('|') + fileKey;
  QCoro::Task<QString> computing = inFlight_.run(key, [this, bookId, fileKey, path, durationMs]() -> QCoro::Task<QString> {
    QCoro::Task<QString> printing = work_.fingerprint(path, durationMs);
    const QString print = co_await std::move(printing);
    // Thrown before put, so a failed fingerprint never enters the cache and the next call tries
    // again.
    if (print.isEmpty()) throw sync::FormatError(QStringLiteral("empty fingerprint"));
    put(bookId, fileKey, print, std::nullopt);
    co_return print;
  });
  co_return co_await std::move(computing);
}

QCoro::Task<QString> BookMatcher::canonicalShaOf(QString bookId, QString fileKey, QString path, qint64 durationMs) {
  // An entry may hold a fingerprint but no hash yet, so finding it is not enough; the hash itself
  // has to be present.
  if (const auto cached = store_->cached(bookId, fileKey); cached && cached->canonicalSha) co_return *cached->canonicalSha;
  const QString key = QStringLiteral("sha|") + bookId + QLatin1Char('|') + fileKey;
  QCoro::Task<QString> computing = inFlight_.run(key, [this, bookId, fileKey, path, durationMs]() -> QCoro::Task<QString> {
    // The fingerprint comes first because a cache entry holds both values and cannot be stored
    // with the hash alone.
    QCoro::Task<QString> printing = src1Of(bookId, fileKey, path, durationMs);
    const QString src1 = co_await std::move(printing);
    QCoro::Task<QString> hashing = work_.wholeFileSha(path);
    const QString sha = co_await std::move(hashing);
    if (!sync::isSha256Hex(sha)) throw sync::FormatError(QStringLiteral("not a sha256"));
    // Written out as soon as the entry has changed, without waiting for the walk over the book's
    // other files to end.
    if (put(bookId, fileKey, src1, sha)) {
      QCoro::Task<void> flushing = store_->flush();
      co_await std::move(flushing);
    }
    co_return sha;
  });
  co_return co_await std::move(computing);
}

QCoro::Task<std::vector<BookMatcher::Walked>> BookMatcher::walk(QString bookId, Layout layout, bool withSha,
                                                               std::map<QString, QString> knownShas, bool alwaysFlush) {
  // Other calls may raise records_ while this one is suspended; the worst result is one extra
  // flush.
  const quint64 recordsBefore = records_;
  std::vector<Walked> walked;
  std::exception_ptr failure;
  try {
    for (const AudioFileRow& file : layout.files) {
      QCoro::Task<std::optional<QString>> locating = locate(file);
      const auto path = co_await std::move(locating);
      if (!path) notOnDisk(file.path.value_or(QString()), QStringLiteral("source unavailable"));
      const QFileInfo info(*path);
      if (!info.isFile()) notOnDisk(*path, QStringLiteral("file missing"));
      // Path, size, modification time and duration together name one state of the file. If any of
      // them changes, the key is new and the cached values no longer apply, so the file is read
      // again.
      const QString fileKey = QStringList{*path, QString::number(info.size()), QString::number(mtimeMs(info)),
                                          QString::number(file.durationMs)}
                                  .join(QLatin1Char('|'));
      QCoro::Task<QString> printing = src1Of(bookId, fileKey, *path, file.durationMs);
      const QString src1 = co_await std::move(printing);
      std::optional<QString> sha;
      // A hash the caller already knows spares reading the whole file. It is looked up by path and
      // used only if it has the form of a SHA-256; otherwise the branches below decide.
      if (const auto known = knownShas.find(*path); known != knownShas.end() && sync::isSha256Hex(known->second)) {
        put(bookId, fileKey, src1, known->second);
        sha = known->second;
      } else if (withSha) {
        QCoro::Task<QString> hashing = canonicalShaOf(bookId, fileKey, *path, file.durationMs);
        sha = co_await std::move(hashing);
      } else if (const auto cached = store_->cached(bookId, fileKey)) {
        // Without withSha nothing is hashed: the result holds a hash only if an earlier call has
        // left one in the cache.
        sha = cached->canonicalSha;
      }
      walked.push_back({fileKey, src1, sha});
    }
    // The book's entries become exactly these: entries of old file states go.
    std::vector<IdentityCacheEntry> keep;
    // The entries are copied out before removeCachedFor, which would delete them along with the
    // outdated ones. This point is reached only when every file was found and fingerprinted, so a
    // missing file leaves the book's old entries in place.
    for (const Walked& w : walked) {
      const auto cached = store_->cached(bookId, w.fileKey);
      keep.push_back(cached ? *cached : IdentityCacheEntry{bookId, w.fileKey, w.src1, w.canonicalSha});
    }
    store_->removeCachedFor(bookId);
    for (auto& entry : keep) store_->putCached(std::move(entry));
  } catch (...) {
    // The exception is kept for later because C++ does not allow co_await inside a handler, and
    // the flush below must also happen on failure. Fingerprints finished before the failing file
    // are thereby preserved.
    failure = std::current_exception();
  }
  // alwaysFlush writes even when no entry changed; seedUploaded asks for this.
  if (alwaysFlush || records_ != recordsBefore) {
    QCoro::Task<void> flushing = store_->flush();
    co_await std::move(flushing);
  }
  if (failure) std::rethrow_exception(failure);
  co_return walked;
}

// One file is identified by its own fingerprint, several by a fingerprint combined from all of
// theirs, and none by nothing. A missing file or failed read is reported and also gives none, so
// callers cannot tell it from a book without files.
QCoro::Task<std::optional<sync::WireIdentity>> BookMatcher::identityOrNull(QString bookId, Layout layout) {
  try {
    QCoro::Task<std::vector<Walked>> walking = walk(bookId, layout, false);
    const auto walked = co_await std::move(walking);
    if (walked.empty()) co_return std::nullopt;
    if (walked.size() == 1) co_return sync::WireIdentity{QStringLiteral("src1"), walked.front().src1};
    QStringList prints;
    for (const Walked& w : walked) prints << w.src1;
    co_return sync::WireIdentity{QStringLiteral("src-multi1"), audioingest::bookFingerprintOfSources(std::move(prints))};
  } catch (...) {
    report(std::current_exception());
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<std::set<QString>>> BookMatcher::shasOrNull(QString bookId, Layout layout) {
  try {
    QCoro::Task<std::vector<Walked>> walking = walk(bookId, layout, true);
    const auto walked = co_await std::move(walking);
    std::set<QString> shas;
    for (const Walked& w : walked) {
      // A single missing hash makes the whole answer none, since a partial set could not be
      // compared with the phone's list.
      if (!w.canonicalSha) co_return std::nullopt;
      shas.insert(*w.canonicalSha);
    }
    co_return shas;
  } catch (...) {
    report(std::current_exception());
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<sync::WireIdentity>> BookMatcher::identityOf(QString bookId) {
  QCoro::Task<std::optional<Layout>> building = layoutOfBook(bookId);
  const auto layout = co_await std::move(building);
  if (!layout) co_return std::nullopt;
  QCoro::Task<std::optional<sync::WireIdentity>> identifying = identityOrNull(bookId, *layout);
  co_return co_await std::move(identifying);
}

// Stores the fingerprints of a book whose file hashes are already known, keyed by path. A file
// absent from knownShas is fingerprinted but not hashed. Errors are reported and do not reach the
// caller.
QCoro::Task<void> BookMatcher::seedUploaded(QString bookId, std::map<QString, QString> knownShas) {
  try {
    QCoro::Task<std::optional<Layout>> building = layoutOfBook(bookId);
    const auto layout = co_await std::move(building);
    if (!layout) co_return;
    QCoro::Task<std::vector<Walked>> walking = walk(bookId, *layout, false, std::move(knownShas), true);
    co_await std::move(walking);
  } catch (...) {
    report(std::current_exception());
  }
}

// ---- matching

QCoro::Task<std::optional<MatchHit>> BookMatcher::matchBook(sync::JobBook book) {
  QCoro::Task<std::optional<MatchHit>> matching = match(book.identity, book.canonical, book.chapters, book.durationMs);
  co_return co_await std::move(matching);
}

QCoro::Task<MatchHit> BookMatcher::hitFor(db::Book book, Layout layout, std::vector<sync::RemoteChapterEntry> remote) {
  MatchHit hit;
  hit.desktopBookId = book.id;
  // A hit is returned even when the chapters do not line up; this flag tells the caller whether
  // the phone's chapters can be mapped onto the desktop's.
  hit.topologyMatch = sync::remoteToLocalChapterMap(layout.table(), std::move(remote)).has_value();
  hit.desktopChapters = layout.remoteChapters();
  QCoro::Task<sync::TranscriptState> judging = transcriptFor(book.id, layout);
  hit.transcript = co_await std::move(judging);
  co_return hit;
}

QCoro::Task<std::optional<MatchHit>> BookMatcher::match(std::optional<sync::WireIdentity> identity,
                                                        std::vector<sync::WireCanonical> canonical,
                                                        std::vector<sync::WireChapter> chapters, qint64 durationMs) {
  // With neither an identity nor file hashes there is nothing to compare, and titles or durations
  // alone never make a match.
  if (!identity && canonical.empty()) co_return std::nullopt;
  std::vector<sync::RemoteChapterEntry> remote;
  for (const auto& c : chapters) remote.push_back({c.chapterId, c.ordinal, c.durationMs});
  std::map<QString, Layout> layouts;
  // A book may come up in the alias, identity and hash passes, so its layout is built once per
  // call and kept. The lambda holds layouts by reference, which is valid because each of its tasks
  // is awaited before match returns.
  const auto layoutFor = [this, &layouts](const db::Book& book) -> QCoro::Task<Layout> {
    if (const auto it = layouts.find(book.id); it != layouts.end()) co_return Layout(it->second);  // copies: QCoro moves
    QCoro::Task<std::vector<db::BookChapter>> loading = dao_->chaptersFor(book.id);
    const auto rows = co_await std::move(loading);
    co_return Layout(layouts.emplace(book.id, layoutOf(book, rows)).first->second);
  };

  // Only these schemes can be recomputed from the files. For any other scheme an identity can be
  // matched through an alias alone.
  const bool knownScheme = identity && isAudioScheme(identity->scheme);
  // An alias stands for its book even after the book's own identity moved on
  // (its chapters edited, its audio relinked), but not in front of a live
  // book whose own files have the identity: an alias left by an upload that
  // claimed what it was not must not hide the book that is.
  std::optional<db::Book> aliasedBook;
  if (identity) {
    if (const auto aliased = store_->aliasFor(identity->scheme, identity->value)) {
      QCoro::Task<std::optional<db::Book>> finding = dao_->findById(*aliased);
      aliasedBook = co_await std::move(finding);
      if (aliasedBook) {
        QCoro::Task<Layout> building = layoutFor(*aliasedBook);
        const Layout layout = co_await std::move(building);
        // An alias in a scheme that cannot be checked is accepted as it stands; otherwise the
        // book's files have to confirm it first.
        bool own = !knownScheme;
        if (knownScheme) {
          QCoro::Task<std::optional<sync::WireIdentity>> identifying = identityOrNull(aliasedBook->id, layout);
          // A failed identification is none and so never equals the phone's identity. The alias is
          // then not dropped, only put off until the candidates have been tried.
          own = co_await std::move(identifying) == identity;
        }
        if (own) {
          QCoro::Task<MatchHit> hitting = hitFor(*aliasedBook, layout, remote);
          co_return co_await std::move(hitting);
        }
      }
    }
  }

  QCoro::Task<std::vector<db::Book>> listing = dao_->listLiveBooks();
  std::vector<db::Book> candidates = co_await std::move(listing);
  // The order decides between books with the same audio: the first match is returned, so the most
  // recently added one wins.
  std::reverse(candidates.begin(), candidates.end());  // newest added first
  // Removes only books still importing; one whose import failed remains a candidate. An aliased
  // book does not pass through this filter.
  std::erase_if(candidates, [](const db::Book& b) { return b.audioImportState == QLatin1String("importing"); });

  if (knownScheme) {
    for (const db::Book& book : candidates) {
      // The cheap test comes first, because an identity may require fingerprinting files. For a
      // phone duration of 3,600,000 ms a book of 3,601,000 is still examined and one of 3,601,001
      // is skipped.
      if (std::abs(book.durationMs - durationMs) > kIdentitySlackMs) continue;
      QCoro::Task<Layout> building = layoutFor(book);
      const Layout layout = co_await std::move(building);
      QCoro::Task<std::optional<sync::WireIdentity>> identifying = identityOrNull(book.id, layout);
      const auto theirs = co_await std::move(identifying);
      if (theirs && *theirs == *identity) {
        QCoro::Task<MatchHit> hitting = hitFor(book, layout, remote);
        co_return co_await std::move(hitting);
      }
    }
  }
  // Reached only when no candidate's own files have the identity, so the alias now decides
  // although its book's files did not confirm it.
  if (aliasedBook) {
    QCoro::Task<Layout> building = layoutFor(*aliasedBook);
    const Layout layout = co_await std::move(building);
    QCoro::Task<MatchHit> hitting = hitFor(*aliasedBook, layout, remote);
    co_return co_await std::move(hitting);
  }
  if (!canonical.empty()) {
    for (const db::Book& book : candidates) {
      QCoro::Task<Layout> building = layoutFor(book);
      const Layout layout = co_await std::move(building);
      // Chapters and file count are compared before any hashing, which may read every audio file
      // of the book in full.
      if (!sync::remoteToLocalChapterMap(layout.table(), remote) || layout.files.size() != canonical.size()) continue;
      QCoro::Task<std::optional<std::set<QString>>> hashing = shasOrNull(book.id, layout);
      const auto shas = co_await std::move(hashing);
      // A book whose files cannot be hashed is passed over and the search goes on with the next
      // one.
      if (!shas) continue;
      const bool all = std::all_of(canonical.begin(), canonical.end(),
                                   [&](const sync::WireCanonical& c) { return shas->count(c.sha256) > 0; });
      if (all) {
        QCoro::Task<MatchHit> hitting = hitFor(book, layout, remote);
        co_return co_await std::move(hitting);
      }
    }
  }
  co_return std::nullopt;
}

// ---- transcript state

QCoro::Task<std::optional<BookMatcher::TranscriptCheck>> BookMatcher::checkTranscript(QString file, qint64 durationMs) {
  try {
    const QFileInfo info(file);
    if (!info.isFile()) co_return std::nullopt;
    // The earlier verdict holds only for the same size, modification time and duration. The
    // duration belongs to the test because validity is judged against it, so an edited chapter
    // length forces a new check even if the file is unchanged.
    if (const auto it = checks_.find(file); it != checks_.end() && it->second.size == info.size() &&
                                            it->second.mtimeMs == mtimeMs(info) && it->second.durationMs == durationMs) {
      co_return TranscriptCheck(it->second);  // a copy: QCoro moves from an lvalue
    }
    // Size and time are recorded before the content is read. If the file is rewritten during the
    // check, the stored stamp is the old one and the next call checks again.
    TranscriptCheck check{info.size(), mtimeMs(info), durationMs, false, std::nullopt};
    QCoro::Task<bool> validating = transcripts::isTranscriptJsonValid(file, durationMs);
    check.valid = co_await std::move(validating);
    // An invalid transcript gets no hash, which spares the read. Its verdict is still stored
    // below, so the same bad file is not validated again until it changes.
    if (check.valid) {
      QCoro::Task<QString> hashing = work_.wholeFileSha(file);
      check.sha256 = co_await std::move(hashing);
    }
    checks_[file] = check;
    co_return check;
  } catch (...) {
    report(std::current_exception());
  }
  co_return std::nullopt;
}

// Answers "complete" only after checking the files, "partial" with a percentage when some chapter
// has recorded state, and "none" otherwise. Every failure on the way to "complete" falls through
// to the later tests instead of ending the call.
QCoro::Task<sync::TranscriptState> BookMatcher::transcriptFor(QString bookId, Layout layout) {
  QCoro::Task<std::vector<transcripts::ChapterTranscriptProgress>> reading =
      transcripts::readChapterTranscriptProgress(*dao_, bookId, transcripts::TranscriptSidecars::standard(paths_));
  const auto progress = co_await std::move(reading);
  sync::TranscriptState state{QStringLiteral("none"), 0.0, std::nullopt};
  if (progress.empty()) co_return state;
  std::map<int, QString> idOf;
  for (const PcChapter& c : layout.chapters) idOf[c.chapterIndex] = c.chapter.chapterId;

  // Equal counts alone would accept progress for a chapter the layout lacks, and the index test
  // alone would accept a layout chapter without progress, so both are required.
  const bool allComplete = progress.size() == idOf.size() &&
                           std::all_of(progress.begin(), progress.end(), [&](const auto& p) {
                             return p.complete && idOf.count(p.index) > 0;
                           });
  if (allComplete) {
    std::vector<sync::ManifestFile> files;
    bool valid = true;
    for (const auto& p : progress) {
      QCoro::Task<std::optional<TranscriptCheck>> checking =
          checkTranscript(transcriptFileFor(bookId, p.index, layout.wholeBook), p.durationMs);
      const auto check = co_await std::move(checking);
      // One missing or invalid file is enough to rule out "complete", so the remaining files are
      // not read.
      if (!check || !check->valid || !check->sha256) {
        valid = false;
        break;
      }
      // The chapter's wire id goes in with its size and hash, so the combined hash is formed from
      // entries that name their chapters.
      files.push_back({QStringLiteral("transcript"), std::nullopt, idOf[p.index], check->size, *check->sha256, std::nullopt});
    }
    if (valid) {
      try {
        co_return sync::TranscriptState{QStringLiteral("complete"), 100.0, sync::transcriptArtifactSha(files)};
      } catch (const sync::WireArgumentError&) {
        // If no combined hash can be formed the book is not called complete; the progress test
        // below then decides.
        report(std::current_exception());
      }
    }
  }
  if (std::any_of(progress.begin(), progress.end(), [](const auto& p) { return p.hasState; })) {
    qint64 done = 0;
    qint64 total = 0;
    for (const auto& p : progress) {
      done += p.completedMs;
      total += p.durationMs;
    }
    // Capped at 99 so that 100 is given only with "complete". 1,800,000 of 2,400,000 ms gives 75,
    // and a book whose recorded progress is full but whose files failed the check gives 99. A
    // total of 0 gives 0 instead of a division by zero.
    const double pct = total == 0 ? 0.0 : std::clamp(double(done) * 100.0 / double(total), 0.0, 99.0);
    co_return sync::TranscriptState{QStringLiteral("partial"), pct, std::nullopt};
  }
  co_return state;
}

QCoro::Task<sync::TranscriptState> BookMatcher::transcriptOf(QString bookId) {
  QCoro::Task<std::optional<Layout>> building = layoutOfBook(bookId);
  const auto layout = co_await std::move(building);
  if (!layout) co_return sync::TranscriptState{QStringLiteral("none"), 0.0, std::nullopt};
  QCoro::Task<sync::TranscriptState> judging = transcriptFor(bookId, *layout);
  co_return co_await std::move(judging);
}

// Judges each chapter separately, so one bad transcript does not hide the good ones as it does in
// transcriptFor. An unknown book gives an empty list.
QCoro::Task<std::vector<ChapterTranscriptFacts>> BookMatcher::chapterTranscriptsOf(QString bookId) {
  QCoro::Task<std::optional<Layout>> building = layoutOfBook(bookId);
  const auto layout = co_await std::move(building);
  std::vector<ChapterTranscriptFacts> facts;
  if (!layout) co_return facts;
  std::set<int> indexes;
  for (const PcChapter& c : layout->chapters) indexes.insert(c.chapterIndex);
  QCoro::Task<std::vector<transcripts::ChapterTranscriptProgress>> reading =
      transcripts::readChapterTranscriptProgress(*dao_, bookId, transcripts::TranscriptSidecars::standard(paths_));
  const auto progress = co_await std::move(reading);
  for (const auto& p : progress) {
    // Progress for an index the layout does not have is dropped, since the phone has no chapter to
    // attach it to.
    if (!indexes.count(p.index)) continue;
    ChapterTranscriptFacts fact;
    fact.chapterIndex = p.index;
    const auto coverage = currentCoverage(chapterSidecarFile(bookId, p.index));
    // Looks only at the chapter's own two files. transcriptValid below goes through
    // transcriptFileFor, so for a book without chapter rows it may be judged on the book's
    // transcript while this flag stays false.
    fact.coverageReady = coverage && QFileInfo::exists(chapterTranscriptFile(bookId, p.index));
    // An incomplete chapter is not read or validated, and its flag keeps the default value. A
    // check that failed counts as not valid.
    if (p.complete) {
      QCoro::Task<std::optional<TranscriptCheck>> checking =
          checkTranscript(transcriptFileFor(bookId, p.index, layout->wholeBook), p.durationMs);
      const auto check = co_await std::move(checking);
      fact.transcriptValid = check && check->valid;
    }
    // Does not depend on completeness: a half-finished chapter with a current coverage file also
    // reports where its transcript came from.
    if (coverage) fact.provenance = coverage->provenance;
    facts.push_back(std::move(fact));
  }
  co_return facts;
}

}  // namespace vn::phoneengine
