// Characters of books.
#include "shared/core/db/daos/characters_dao.h"

#include "shared/core/db/app_database.h"

namespace vn::db {

QCoro::Task<std::optional<BookCharacter>> CharactersDao::latestCharacter() {
  // The empty condition takes in the characters of all books; rowid settles the order when
  // creation times are equal.
  Query query{Where{}, QStringLiteral("\"created_at\" DESC, rowid DESC")};
  co_return co_await db_.selectFirst(db_.bookCharacters(), std::move(query));
}

}  // namespace vn::db
