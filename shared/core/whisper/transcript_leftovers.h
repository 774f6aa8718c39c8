// The leftovers of a book's transcript and e-book files in the books folder:
// the temporaries and backups that an interrupted atomic replace leaves, the
// names that recognise them, and the journals of operations that own a book
// while they run.
#pragma once

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>

namespace vn::whisper {

// "<bookId>.<chapter>.transcript[.state].json" + ".backup-<n>" or ".tmp-<n>";
// groups: book id, target without the book id, chapter, kind, number.
const QRegularExpression& transcriptLeftoverPattern();
// "<bookId>.ebook.<epub|mobi|azw|azw3|pdf|txt|document.json>" or
// "<bookId>.<jobId>.ebook-sync.aligned.json", + ".backup-<n>"; groups:
// target, book id, number.
const QRegularExpression& ebookBackupPattern();
// "<bookId>.<file>.retranscribe-<n>": a file a restart of the book's
// transcript set aside until the new run was queued; groups: book id, the
// file's name without the book id, number.
const QRegularExpression& setAsidePattern();
// "<bookId>.reorder.json" or "<bookId>.desktop-import.json" (optionally
// + ".backup-<n>" or ".tmp-<n>"); group 1 is the book id.
const QRegularExpression& journalPattern();
// Whether a name belongs to another operation (parking, reordering, partial
// downloads, desktop imports) and must be left alone.
bool belongsToAnotherOperation(const QString& name);

// Files (not folders, links not followed) that match the transcript-leftover
// pattern with this book id; only the given chapters when a set is given.
// None when the folder is absent; listing failures throw
// std::filesystem::filesystem_error.
QStringList transcriptLeftovers(const QString& booksFolder, const QString& bookId,
                                const std::optional<std::set<int>>& chapters = std::nullopt);
// Deletes what transcriptLeftovers lists; file-system errors are ignored.
QCoro::Task<void> deleteTranscriptLeftovers(QString booksFolder, QString bookId,
                                            std::optional<std::set<int>> chapters = std::nullopt);

// Files that match the e-book-backup pattern with this book id.
QStringList ebookLeftovers(const QString& booksFolder, const QString& bookId);
// Files that match the set-aside pattern with this book id.
QStringList setAsideLeftovers(const QString& booksFolder, const QString& bookId);

}  // namespace vn::whisper
