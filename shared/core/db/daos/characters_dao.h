// CharactersDao: the characters noted for books.
#pragma once

#include <optional>
#include <qcoro/qcorotask.h>

#include "shared/core/db/tables/characters.h"

namespace vn::db {

class AppDatabase;

class CharactersDao {
 public:
  explicit CharactersDao(AppDatabase& db) : db_(db) {}

  // The newest character of any book: latest created_at, then the latest inserted.
  QCoro::Task<std::optional<BookCharacter>> latestCharacter();

 private:
  AppDatabase& db_;
};

}  // namespace vn::db
