// mapBook and mapChapters: the screen book of a books-table row and the
// screen chapters of chapter rows, as the library browser, the real library
// repository and the now-playing controller build them.
#pragma once

#include "desktop/data/repositories/library_models.h"
#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/db/tables/books.h"

#include <vector>

namespace vn::storage {
class AppPaths;
}

namespace vn::repositories {

// What a book with a blank author shows in its place.
inline const QString kUnknownAuthor = QStringLiteral("Unknown author");

// The row's stored cover and audio paths are re-rooted onto the books folder
// of `paths`.
Book mapBook(const storage::AppPaths& paths, const db::Book& row, const std::optional<QDateTime>& lastPlayedAt);

// The chapters in row order, laid end to end from 0 by their durations (the
// rows' own start and end marks are not used).
std::vector<Chapter> mapChapters(const std::vector<db::BookChapter>& rows);

// A stable seed for the generated cover: a hash of the id text's UTF-16
// code units in its low 31 bits, the same on every run.
int coverSeedOf(const QString& id);

}  // namespace vn::repositories
