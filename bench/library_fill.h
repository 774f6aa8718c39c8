// A library database at the size real users reach: the synthetic library's
// books (titles, authors, narrators, genres, progress, finished dates and
// listening histories), every fourth one in a series, each with twelve
// chapters, some played through.
#pragma once

#include <QCoro/QCoroTask>

namespace vn::db {
class AppDatabase;
}
namespace vn::desktoplibrary {
class NarratorIndex;
}

namespace vn::bench {

inline constexpr int kChaptersPerBook = 12;

// Writes `books` live books (and the synthetic library's deleted ones) into
// an empty database, in batches; narrators go to `narrators` when given.
QCoro::Task<void> fillLibrary(db::AppDatabase& database, int books, desktoplibrary::NarratorIndex* narrators);

}  // namespace vn::bench
