// The library's books that a proposed book may duplicate.
#include "desktop/services/add/review/existing_books.h"

#include <cmath>

#include "shared/core/db/connection/sql_value.h"
#include "shared/core/db/daos/scalar_select.h"
#include "shared/core/db/sql_executor.h"

namespace vn::review {

namespace {

// The source_kind of a locator that is a file path. byFingerprint tests for it before reporting a
// folder, and byTitle binds it to its second query.
const QString kDesktopPath = QStringLiteral("desktop_path");

// A value of another kind, NULL included, gives a null QString; get_if tests the type, where
// std::get would throw.
QString textOf(const db::SqlValue& value) {
  const QString* text = std::get_if<QString>(&value);
  return text ? *text : QString();
}

// The folder part of a file's locator; either separator may occur.
QString folderOf(const QString& locator) {
  // lastIndexOf gives -1 for a separator that does not occur, so the larger result is the last
  // separator of either kind.
  const qsizetype cut = std::max(locator.lastIndexOf(QLatin1Char('/')), locator.lastIndexOf(QLatin1Char('\\')));
  // For "C:\Books\a.mp3" the cut is 8 and the folder "C:\Books". No separator (-1) and a lone
  // leading one (0) both give an empty folder.
  return cut <= 0 ? QString() : locator.left(cut);
}

// DuplicateInfo::message() chooses its wording by whether a folder is present, so an empty one has
// to become none, or the sentence would name a blank place.
std::optional<QString> folderOrNone(const QString& locator) {
  const QString folder = folderOf(locator);
  return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
}

QString folded(const QString& text) { return text.trimmed().toCaseFolded(); }

}  // namespace

DbExistingBooks::DbExistingBooks(std::shared_ptr<db::SqlExecutor> database) : database_(std::move(database)) {}

QCoro::Task<std::optional<DuplicateInfo>> DbExistingBooks::byFingerprint(QString fingerprint) {
  // The copy in the coroutine frame keeps the executor alive across the co_await, even if this
  // object is destroyed meanwhile.
  auto database = database_;
  // The IS NULL test is needed because in SQL NULL <> 'import_failed' is not true, so books
  // without an import state would drop out. With no ORDER BY, any one of several matching books
  // may be returned.
  QString sql = QStringLiteral(
      "SELECT b.id AS id, b.title AS title, s.locator AS locator, s.source_kind AS source_kind "
      "FROM audio_sources s JOIN book_chapters c ON c.audio_source_id = s.id "
      "JOIN books b ON b.id = c.book_id "
      "WHERE s.fingerprint = ? AND b.deleted_at IS NULL AND "
      "(b.audio_import_state IS NULL OR b.audio_import_state <> 'import_failed') LIMIT 1");
  db::SqlArgs args = db::sqlArgs(fingerprint);
  const auto rows = co_await database->customSelect(std::move(sql), std::move(args));
  if (rows.empty()) co_return std::nullopt;
  const auto& row = rows.front();
  DuplicateInfo info{DuplicateReason::fingerprint, textOf(row.value(QStringLiteral("id"))),
                     textOf(row.value(QStringLiteral("title"))), std::nullopt};
  // A source of another kind still counts as a duplicate but leaves the folder out, since its
  // locator is not treated as a path.
  if (textOf(row.value(QStringLiteral("source_kind"))) == kDesktopPath) {
    info.folder = folderOrNone(textOf(row.value(QStringLiteral("locator"))));
  }
  co_return info;
}

// Works in two steps: finds the first live book that agrees in title, author and length, then
// looks up one of its desktop files for the folder. Title and author must both be equal after
// folding, so a book without an author matches only a proposal without one.
QCoro::Task<std::optional<DuplicateInfo>> DbExistingBooks::byTitle(QString author, qint64 lengthMs, QString title) {
  auto database = database_;
  const QString wantedTitle = folded(title);
  const QString wantedAuthor = folded(author);
  // SQLite's lower() leaves non-ASCII letters alone, so the comparison is made
  // here over the live books.
  // A book whose import failed is no match: a new add takes its place.
  QString sql = QStringLiteral(
      "SELECT id, title, author, duration_ms FROM books WHERE deleted_at IS NULL AND "
      "(audio_import_state IS NULL OR audio_import_state <> 'import_failed')");
  const auto rows = co_await database->customSelect(std::move(sql));
  std::optional<std::pair<QString, QString>> match;  // id, title
  for (const auto& row : rows) {
    if (folded(textOf(row.value(QStringLiteral("title")))) != wantedTitle) continue;
    if (folded(textOf(row.value(QStringLiteral("author")))) != wantedAuthor) continue;
    // A missing or non-positive duration cannot confirm the length, so such a book is passed over.
    const qint64 libraryMs = db::integerOr0(row.value(QStringLiteral("duration_ms")));
    if (libraryMs <= 0) continue;
    // The allowance is a share of the library's length, not the proposal's: a library book of
    // 36,000,000 ms (10 hours) accepts a difference of up to 1,080,000 ms (18 minutes) either way.
    if (std::abs(static_cast<double>(lengthMs - libraryMs)) > kSameLengthTolerance * static_cast<double>(libraryMs)) {
      continue;
    }
    match.emplace(textOf(row.value(QStringLiteral("id"))), textOf(row.value(QStringLiteral("title"))));
    break;
  }
  if (!match) co_return std::nullopt;

  QString locatorSql = QStringLiteral(
      "SELECT s.locator AS locator FROM book_chapters c JOIN audio_sources s ON s.id = c.audio_source_id "
      "WHERE c.book_id = ? AND s.source_kind = ? LIMIT 1");
  db::SqlArgs args = db::sqlArgs(match->first, kDesktopPath);
  const auto locators = co_await database->customSelect(std::move(locatorSql), std::move(args));
  // Unlike byFingerprint, a title match is reported only when the book has a desktop file among
  // its sources.
  if (locators.empty()) co_return std::nullopt;
  co_return DuplicateInfo{DuplicateReason::title, match->first, match->second,
                          folderOrNone(textOf(locators.front().value(QStringLiteral("locator"))))};
}

}  // namespace vn::review
