// The Lucene query texts the catalogue sources send: escaping, quoted field
// clauses over terms, the language and genre clauses and the sort keys.
#pragma once

#include "shared/core/catalog/catalog_records.h"

namespace vn::catalog {

// A backslash before each of + - & | ! ( ) { } [ ] ^ " ~ * ? : \ /.
QString escapeLucene(const QString& text);
// field:"a" or (field:"a" OR field:"b"); the empty text without terms.
QString quotedFieldQuery(const QString& field, const QStringList& terms);
QString languageQuery(const QString& providerId, LibraryLanguage language);
QString genreQuery(const QString& providerId, LibraryGenre genre);
// "downloads desc", "publicdate desc", "titleSorter asc", "runtime asc".
QString sortKeyFor(CatalogSort sort);

}  // namespace vn::catalog
