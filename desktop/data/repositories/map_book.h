// mapBook: the screen book of a books-table row, as the library browser and
// the real library repository build it.
#pragma once

#include "desktop/data/repositories/library_models.h"
#include "shared/core/db/tables/books.h"

namespace vn::repositories {

Book mapBook(const db::Book& row, const std::optional<QDateTime>& lastPlayedAt);

// A stable seed for the generated cover: a hash of the id text's UTF-16
// code units in its low 31 bits, the same on every run.
int coverSeedOf(const QString& id);

}  // namespace vn::repositories
