// The query texts the catalogue sources send.
#include "shared/core/catalog/catalog_query.h"

namespace vn::catalog {

// Builds the Lucene texts of an Archive search: languageQuery and genreQuery pick a source's
// terms, quotedFieldQuery makes one clause of them, and escapeLucene keeps their characters from
// acting as operators.
QString escapeLucene(const QString& text) {
  static const QString special = QStringLiteral(R"(+-&|!(){}[]^"~*?:\/)");
  QString out;
  out.reserve(text.size() * 2);
  for (const QChar c : text) {
    if (special.contains(c)) out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

QString quotedFieldQuery(const QString& field, const QStringList& terms) {
  QStringList kept;
  for (const QString& term : terms) {
    const QString trimmed = term.trimmed();
    // Repeats are found after trimming and by exact case, so " eng" and "eng" give one clause.
    if (!trimmed.isEmpty() && !kept.contains(trimmed)) kept << trimmed;
  }
  QStringList clauses;
  for (const QString& term : kept) clauses << field + QStringLiteral(":\"") + escapeLucene(term) + QLatin1Char('"');
  // value(0) on an empty list is an empty text. Several clauses need the parentheses, or their OR
  // would mix with the AND that queryFor joins with.
  if (clauses.size() <= 1) return clauses.value(0);
  return QLatin1Char('(') + clauses.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QString languageQuery(const QString& providerId, LibraryLanguage language) {
  return quotedFieldQuery(QStringLiteral("language"), queryTermsFor(language, providerId));
}

QString genreQuery(const QString& providerId, LibraryGenre genre) {
  // Any id other than "librivox" gets the Archive's subjects.
  return quotedFieldQuery(QStringLiteral("subject"), providerId == QLatin1String("librivox") ? librivoxSubjects(genre)
                                                                                             : archiveSubjects(genre));
}

QString sortKeyFor(CatalogSort sort) {
  switch (sort) {
    case CatalogSort::popular: return QStringLiteral("downloads desc");
    case CatalogSort::recent: return QStringLiteral("publicdate desc");
    case CatalogSort::titleAz: return QStringLiteral("titleSorter asc");
    case CatalogSort::durationAsc: return QStringLiteral("runtime asc");
  }
  return {};
}

}  // namespace vn::catalog
