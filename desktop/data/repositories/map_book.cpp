// From a books-table row to the screens' book.
#include "desktop/data/repositories/map_book.h"

#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/path_name.h"

namespace vn::repositories {

namespace {

// The path decides first: a row without an ebook path is none whatever its state says. The state
// match is exact and case-sensitive, and a missing or unlisted state, say "failed", falls through
// to attached.
EbookStatus ebookOf(const db::Book& row) {
  if (!row.ebookPath) return EbookStatus::none;
  const QString& state = row.ebookAlignmentState;
  for (const char* done : {"aligned", "synced", "ready", "complete"}) {
    if (state == QLatin1String(done)) return EbookStatus::synced;
  }
  for (const char* busy : {"queued", "processing", "running"}) {
    if (state == QLatin1String(busy)) return EbookStatus::syncing;
  }
  return EbookStatus::attached;
}

// An empty optional equals neither literal, so a row with no provider and a row with an unlisted
// one both count as added.
BookSource sourceOf(const std::optional<QString>& provider) {
  if (provider == QLatin1String("librivox")) return BookSource::librivox;
  if (provider == QLatin1String("internet_archive")) return BookSource::internetArchive;
  return BookSource::added;
}

// The extension without its dot, upper-cased; empty when the name has none.
QString formatLabelOf(const QString& fileName) {
  // The last dot wins: "part.one.mp3" gives "MP3", and a name ending in a dot gives an empty
  // label.
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : fileName.mid(dot + 1).toUpper();
}

}  // namespace

// The arithmetic is unsigned, so the multiplication wraps modulo 2^32 by definition. An empty id
// skips the loop and gives 2166136261 - 2147483648 = 18652613.
int coverSeedOf(const QString& id) {
  quint32 hash = 2166136261u;  // FNV-1a over the code units
  for (const QChar c : id) {
    hash ^= c.unicode();
    hash *= 16777619u;
  }
  // Clearing the top bit keeps the result from being negative as an int.
  return int(hash & 0x7fffffffu);
}

Book mapBook(const storage::AppPaths& paths, const db::Book& row, const std::optional<QDateTime>& lastPlayedAt) {
  Book b;
  b.id = row.id;
  b.title = row.title;
  b.genre = row.genre;
  b.addedAt = row.addedAt;
  if (row.releaseYear) b.releaseYear = int(*row.releaseYear);
  b.finishedAt = row.finishedAt;
  b.coverTemplateId = row.coverTemplateId;
  b.fingerprint = row.audioFingerprint;
  // Trimming serves only the blank test. "   " becomes kUnknownAuthor, while " Homer " is stored
  // with its spaces.
  const QString author = row.author.value_or(QString()).trimmed();
  b.authorUnknown = author.isEmpty();
  b.author = b.authorUnknown ? kUnknownAuthor : *row.author;
  b.duration = std::chrono::milliseconds(row.durationMs);
  b.position = std::chrono::milliseconds(row.lastPositionMs);
  b.lastPlayedAt = lastPlayedAt;
  // The ready flag outranks the path; with neither, the transcript keeps Book's default.
  if (row.transcriptReady) {
    b.transcript = TranscriptStatus::synced;
  } else if (row.transcriptPath) {
    b.transcript = TranscriptStatus::partial;
  }
  b.ebook = ebookOf(row);
  b.source = sourceOf(row.sourceProvider);
  b.coverPath = row.coverPath ? paths.resolve(row.coverPath) : std::nullopt;
  b.coverSeed = coverSeedOf(row.id);
  const QString audio = storage::resolvedAudioPath(paths, row);
  b.fileName = storage::lastPathComponent(audio);
  b.formatLabel = formatLabelOf(*b.fileName);
  b.chapterCount = int(row.chapterCount.value_or(0));
  // Any state but "ready" carries progress, a failed import included. Dividing by 100.0 keeps the
  // fraction: 45 becomes 0.45.
  if (row.audioImportState != QLatin1String("ready")) b.importProgress = double(row.audioImportProgress) / 100.0;
  if (row.audioImportState == QLatin1String("import_failed")) b.importError = row.audioImportError;
  return b;
}

std::vector<Chapter> mapChapters(const std::vector<db::BookChapter>& rows) {
  std::vector<Chapter> chapters;
  chapters.reserve(rows.size());
  // Running sum of the durations before the current row: lengths of 1000 and 2500 ms give starts 0
  // and 1000, and a third chapter would start at 3500.
  std::chrono::milliseconds start{0};
  for (const db::BookChapter& row : rows) {
    const std::chrono::milliseconds length(row.durationMs);
    chapters.push_back({int(row.chapterIndex), row.title, start, length});
    start += length;
  }
  return chapters;
}

}  // namespace vn::repositories
