// Recognising and listing a book's transcript and e-book leftovers.
#include "shared/core/whisper/transcript_leftovers.h"

#include "shared/core/storage/folder_listing.h"
#include "shared/core/storage/path_name.h"

#include <QFile>

#include <filesystem>

namespace vn::whisper {

// Recognises leftover files purely by name and lists them for one book. The patterns are compiled
// once, as function-local statics, and shared by reference. The listing functions let the storage
// helper filter the folder by a pattern, then match the last path component again to compare the
// captured book id. Deletion starts from the same transcript listing.
const QRegularExpression& transcriptLeftoverPattern() {
  // "b1.3.transcript.json.backup-2" captures "b1", "3.transcript.json", "3", "backup" and "2".
  static const QRegularExpression pattern(
      QStringLiteral("^([^.]+)\\.((\\d+)\\.transcript(?:\\.state)?\\.json)\\.(backup|tmp)-(\\d+)$"));
  return pattern;
}

const QRegularExpression& ebookBackupPattern() {
  // The target encloses the book id, so the id is group 2 here, not group 1:
  // "b1.ebook.pdf.backup-4" captures "b1.ebook.pdf", "b1" and "4".
  static const QRegularExpression pattern(QStringLiteral(
      "^(([^.]+)\\.(?:ebook\\.(?:epub|mobi|azw|azw3|pdf|txt|document\\.json)|[^.]+\\.ebook-sync\\.aligned\\.json))"
      "\\.backup-(\\d+)$"));
  return pattern;
}

const QRegularExpression& setAsidePattern() {
  static const QRegularExpression pattern(QStringLiteral("^([^.]+)\\.(.+)\\.retranscribe-(\\d+)$"));
  return pattern;
}

const QRegularExpression& journalPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("^(.+)\\.(?:reorder\\.json|desktop-import\\.json(?:\\.(?:backup|tmp)-\\d+)?)$"));
  return pattern;
}

bool belongsToAnotherOperation(const QString& name) {
  for (const char* marker : {".park", ".reorder.json", ".part", ".desktop-import"}) {
    // A case-sensitive substring test anywhere in the name, so "b1.party.json" counts too, through
    // ".part".
    if (name.contains(QLatin1String(marker))) return true;
  }
  return false;
}

QStringList transcriptLeftovers(const QString& booksFolder, const QString& bookId,
                                const std::optional<std::set<int>>& chapters) {
  QStringList kept;
  for (const QString& path :
       storage::listEntriesMatching(booksFolder, transcriptLeftoverPattern(), storage::EntryKinds::filesOnly)) {
    const QRegularExpressionMatch match = transcriptLeftoverPattern().match(storage::lastPathComponent(path, storage::PathSeparators::slashOnly));
    if (match.captured(1) != bookId) continue;
    if (chapters) {
      bool parsed = false;
      const int chapter = match.captured(3).toInt(&parsed);
      // The pattern puts no bound on the digits, so a chapter too large for int fails to parse and
      // is skipped, though it is kept when no set is given. "03" parses as 3. An empty set keeps
      // nothing.
      if (!parsed || !chapters->count(chapter)) continue;
    }
    kept << path;
  }
  return kept;
}

QCoro::Task<void> deleteTranscriptLeftovers(QString booksFolder, QString bookId, std::optional<std::set<int>> chapters) {
  QStringList leftovers;
  try {
    leftovers = transcriptLeftovers(booksFolder, bookId, chapters);
  } catch (const std::filesystem::filesystem_error&) {
    // A failed listing ends the task before anything is deleted.
    co_return;
  }
  // Results are ignored, so one file that cannot be removed does not stop the rest.
  for (const QString& path : leftovers) QFile::remove(path);
}

namespace {

QStringList matchingBook(const QString& booksFolder, const QRegularExpression& pattern, int idGroup,
                         const QString& bookId) {
  QStringList kept;
  for (const QString& path : storage::listEntriesMatching(booksFolder, pattern, storage::EntryKinds::filesOnly)) {
    const QString name = storage::lastPathComponent(path, storage::PathSeparators::slashOnly);
    if (pattern.match(name).captured(idGroup) == bookId) kept << path;
  }
  return kept;
}

}  // namespace

QStringList ebookLeftovers(const QString& booksFolder, const QString& bookId) {
  return matchingBook(booksFolder, ebookBackupPattern(), 2, bookId);
}

QStringList setAsideLeftovers(const QString& booksFolder, const QString& bookId) {
  return matchingBook(booksFolder, setAsidePattern(), 1, bookId);
}

}  // namespace vn::whisper
