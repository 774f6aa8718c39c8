// Layouts, files and identity of desktop books for the phone protocol.
#include "desktop/features/phone/engine/book_matcher.h"

#include "shared/core/audio/audio_fingerprint.h"
#include "shared/core/audio/chapter_timeline.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/library/book_identity.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace vn::phoneengine {

namespace {

// Derives what the phone is told about a book from its database rows. layoutOf works from the book
// row and its chapter rows alone, while the coroutines read those rows from the DAO on each call
// and keep nothing between calls. audioFilesOf and identityOf send the layout's file rows through
// locate to get a path; for a missing file the first throws and the second answers none.
// transcriptFileOf and sidecarFileOf use the rows only to tell whether the book has chapters.
constexpr int kMaxWireTitleUnits = 100;

// Lengths count UTF-16 units. When unit 100 is the first half of a surrogate pair, the cut moves
// back to 99: a character on indexes 99 and 100 is dropped whole, as half a pair is not valid
// text.
QString wireTitle(const QString& title) {
  if (title.size() <= kMaxWireTitleUnits) return title;
  const bool splitsPair = title.at(kMaxWireTitleUnits - 1).isHighSurrogate();
  return title.left(splitsPair ? kMaxWireTitleUnits - 1 : kMaxWireTitleUnits);
}

// Chapters with equal keys share one audio file in layoutOf. The two prefixes keep a source id
// from equalling a path, and an empty source id counts as none.
QString sourceKeyOf(const db::BookChapter& row) {
  if (row.audioSourceId && !row.audioSourceId->isEmpty()) return QStringLiteral("reference:") + *row.audioSourceId;
  return QStringLiteral("path:") + storage::resolvedAudioPath(row);
}

[[noreturn]] void notOnDisk(const QString& path, const QString& message) {
  throw platform::FileSystemError(message, path, platform::OsError::fromWindowsCode(platform::win32::kFileNotFound,
                                                                                     QStringLiteral("audio not on disk")));
}

// The coverage file is a current one: version 3 timing 3 with a length.
bool isCurrentCoverage(const QString& path) {
  // A file that cannot be opened, parsed or decoded counts as not current, the same as one of
  // another version, so sidecarFileOf needs no error handling for it.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  try {
    const auto read = cappedjson::readCappedOrderedJson(file.readAll());
    if (!read.ok() || !read.value.is_object()) return false;
    const auto coverage = transcripts::TranscriptCoverage::fromJson(read.value);
    return coverage.version == 3 && coverage.timingVersion == 3 && coverage.totalMs >= 1;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

QString wireChapterIdFor(const db::BookChapter& row) {
  QString id = sync::stableChapterId(row);
  id.replace(QLatin1Char(':'), QLatin1Char('-'));
  // The check comes after the replacement, so an id whose only fault was its colons is kept.
  if (!sync::isValidWireId(id)) id = QStringLiteral("idx-") + QString::number(row.chapterIndex);
  return id;
}

BookMatcher::BookMatcher(std::shared_ptr<db::BookDao> dao, std::shared_ptr<PhoneJobStore> store)
    : dao_(std::move(dao)), store_(std::move(store)) {}

BookMatcher::Layout BookMatcher::layoutOf(const db::Book& book, const std::vector<db::BookChapter>& rows) {
  Layout layout;
  // Without rows the book is one chapter with index 0, the index for which transcriptFileOf and
  // sidecarFileOf may fall back to the book's own files.
  if (rows.empty()) {
    layout.wholeBook = true;
    sync::WireChapter chapter;
    chapter.chapterId = QStringLiteral("book-0");
    chapter.endMs = book.durationMs;
    chapter.durationMs = book.durationMs;
    chapter.fileId = QStringLiteral("book-0");
    layout.chapters.push_back({0, chapter});
    layout.files.push_back({QStringLiteral("book-0"), book.audioSourceId, storage::resolvedAudioPath(book), book.durationMs});
    return layout;
  }
  const audio::ChapterTimeline timeline = audio::ChapterTimeline::fromChapters(rows, book.durationMs);
  const std::vector<db::BookChapter> logical = timeline.logicalChapters();
  const std::vector<sync::LogicalChapterEntry> table = sync::logicalChapterTable(timeline);
  const bool embedded = timeline.topology() == audio::AudioTopology::embeddedTimeline;
  // The first chapter seen with a key lends its wire id to the file. With chapters A and B on one
  // key and C on another, A and B get file id A, C gets C, and file A's total is the durations of
  // A and B. keyOrder keeps the first-seen order, which the sorted maps lose.
  std::map<QString, QString> fileIdOfKey;
  std::vector<QString> keyOrder;
  std::map<QString, std::pair<db::BookChapter, qint64>> firstRowAndTotal;
  for (std::size_t i = 0; i < logical.size() && i < table.size(); ++i) {
    const db::BookChapter& row = logical[i];
    sync::WireChapter chapter;
    chapter.chapterId = wireChapterIdFor(row);
    chapter.ordinal = table[i].ordinal;
    chapter.startMs = table[i].startMs;
    chapter.endMs = table[i].endMs;
    // In an embedded timeline the positions are offsets in the source, so they replace the
    // table's. The start is held inside the source: with an end of 60000, a row starting at 65000
    // gets 60000. The duration below still comes from the table.
    if (embedded) {
      chapter.startMs = std::clamp<qint64>(row.startMs, 0, timeline.sourceEndMs());
      chapter.endMs = timeline.effectiveEndMs(qint64(i));
    }
    chapter.durationMs = table[i].durationMs;
    const QString key = sourceKeyOf(row);
    if (!fileIdOfKey.count(key)) {
      fileIdOfKey[key] = chapter.chapterId;
      keyOrder.push_back(key);
      firstRowAndTotal[key] = {row, 0};
    }
    firstRowAndTotal[key].second += row.durationMs;
    chapter.fileId = fileIdOfKey[key];
    if (!row.title.isEmpty()) chapter.title = wireTitle(row.title);
    layout.chapters.push_back({int(row.chapterIndex), chapter});
  }
  // One file per key, with the summed length of its chapters. A stored path that does not resolve
  // is passed on as it is, so a later error can still name it.
  if (timeline.topology() == audio::AudioTopology::separateFiles) {
    for (const QString& key : keyOrder) {
      const auto& [first, total] = firstRowAndTotal[key];
      const auto resolved = storage::AppPaths::resolve(first.audioPath);
      layout.files.push_back({fileIdOfKey[key], first.audioSourceId, resolved ? *resolved : first.audioPath, total});
    }
  } else if (!logical.empty()) {
    const db::BookChapter& first = logical.front();
    layout.files.push_back({layout.chapters.front().chapter.fileId, first.audioSourceId,
                            storage::resolvedAudioPath(first), book.durationMs});
  }
  return layout;
}

QCoro::Task<std::optional<QString>> BookMatcher::locate(AudioFileRow file) {
  // A source id decides alone: when its record is absent or is not a desktop path, the answer is
  // none, even if the row also has a path.
  if (file.sourceId && !file.sourceId->isEmpty()) {
    QCoro::Task<std::optional<db::AudioSourceRecord>> finding = dao_->findAudioSource(*file.sourceId);
    const auto source = co_await std::move(finding);
    if (!source || source->sourceKind != QLatin1String("desktop_path")) co_return std::nullopt;
    co_return source->locator;
  }
  if (!file.path || file.path->isEmpty()) co_return std::nullopt;
  co_return file.path;
}

QCoro::Task<std::vector<PcChapter>> BookMatcher::pcChaptersOf(QString bookId) {
  QCoro::Task<std::optional<db::Book>> finding = dao_->findById(bookId);
  const auto book = co_await std::move(finding);
  if (!book) co_return std::vector<PcChapter>{};
  QCoro::Task<std::vector<db::BookChapter>> loading = dao_->chaptersFor(bookId);
  const auto rows = co_await std::move(loading);
  co_return layoutOf(*book, rows).chapters;
}

QCoro::Task<std::vector<MatcherAudioFile>> BookMatcher::audioFilesOf(QString bookId) {
  QCoro::Task<std::optional<db::Book>> finding = dao_->findById(bookId);
  const auto book = co_await std::move(finding);
  if (!book) co_return std::vector<MatcherAudioFile>{};
  QCoro::Task<std::vector<db::BookChapter>> loading = dao_->chaptersFor(bookId);
  const auto rows = co_await std::move(loading);
  std::vector<MatcherAudioFile> files;
  // The range is a member of the returned Layout, which extends the life of the whole temporary to
  // the end of the loop, across each co_await.
  for (const AudioFileRow& file : layoutOf(*book, rows).files) {
    QCoro::Task<std::optional<QString>> locating = locate(file);
    const auto path = co_await std::move(locating);
    if (!path) notOnDisk(file.path.value_or(QString()), QStringLiteral("source unavailable"));
    const QFileInfo info(*path);
    if (!info.isFile()) notOnDisk(*path, QStringLiteral("file missing"));
    files.push_back({file.fileId, *path, info.size()});
  }
  co_return files;
}

QCoro::Task<std::optional<QString>> BookMatcher::transcriptFileOf(QString bookId, int chapterIndex) {
  QCoro::Task<std::optional<db::Book>> finding = dao_->findById(bookId);
  const auto book = co_await std::move(finding);
  if (!book) co_return std::nullopt;
  QCoro::Task<std::vector<db::BookChapter>> loading = dao_->chaptersFor(bookId);
  const auto rows = co_await std::move(loading);
  const QString chapterFile = storage::AppPaths::chapterTranscript(bookId, chapterIndex);
  // An existing chapter file wins even for a book without rows. In the other cases the chapter
  // path is returned unchecked, so getting a path does not prove that the file exists.
  if (rows.empty() && chapterIndex == 0 && !QFileInfo::exists(chapterFile)) {
    co_return storage::AppPaths::bookTranscript(bookId);
  }
  co_return chapterFile;
}

QCoro::Task<std::optional<QString>> BookMatcher::sidecarFileOf(QString bookId, int chapterIndex) {
  QCoro::Task<std::optional<db::Book>> finding = dao_->findById(bookId);
  const auto book = co_await std::move(finding);
  if (!book) co_return std::nullopt;
  QCoro::Task<std::vector<db::BookChapter>> loading = dao_->chaptersFor(bookId);
  const auto rows = co_await std::move(loading);
  const QString chapterFile = storage::AppPaths::chapterTranscriptState(bookId, chapterIndex);
  // An outdated or damaged chapter file also falls back here, where the transcript lookup asks
  // only whether the file exists.
  if (rows.empty() && chapterIndex == 0 && !isCurrentCoverage(chapterFile)) {
    co_return storage::AppPaths::bookTranscriptState(bookId);
  }
  co_return chapterFile;
}

QCoro::Task<std::optional<sync::WireIdentity>> BookMatcher::identityOf(QString bookId) {
  try {
    QCoro::Task<std::optional<db::Book>> finding = dao_->findById(bookId);
    const auto book = co_await std::move(finding);
    if (!book) co_return std::nullopt;
    QCoro::Task<std::vector<db::BookChapter>> loading = dao_->chaptersFor(bookId);
    const auto rows = co_await std::move(loading);
    QStringList prints;
    for (const AudioFileRow& file : layoutOf(*book, rows).files) {
      QCoro::Task<std::optional<QString>> locating = locate(file);
      const auto path = co_await std::move(locating);
      // One missing file voids the whole identity; a digest over the remaining files would name a
      // different set of audio.
      if (!path || !QFileInfo(*path).isFile()) co_return std::nullopt;
      QCoro::Task<QString> printing = audio::computeAudioFingerprint(*path, file.durationMs);
      const QString print = co_await std::move(printing);
      if (print.isEmpty()) co_return std::nullopt;
      prints.push_back(print);
    }
    if (prints.isEmpty()) co_return std::nullopt;
    if (prints.size() == 1) co_return sync::WireIdentity{QStringLiteral("src1"), prints.front()};
    // Sorting makes the digest independent of file order: prints b, a and prints a, b both hash
    // the text "a|b".
    prints.sort();
    co_return sync::WireIdentity{QStringLiteral("src-multi1"), storage::sha256Hex(prints.join(QLatin1Char('|')))};
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace vn::phoneengine
