// What the review analyzer learns about a proposed book.
#include "desktop/services/add/review/review_findings.h"

#include <QRegularExpression>

namespace vn::review {

// Only the title and fingerprint reasons say where the copy is; the path reason leaves the switch
// and gets a fixed sentence, whatever the folder.
QString DuplicateInfo::message() const {
  const QString where = folder ? QStringLiteral("the copy in ") + *folder : QStringLiteral("the copy in your library");
  switch (reason) {
    case DuplicateReason::title:
      return QStringLiteral("Same title, author and length as ") + where +
             QStringLiteral(". It is skipped unless you add it again.");
    case DuplicateReason::fingerprint:
      return QStringLiteral("The audio is the same as ") + where +
             QStringLiteral(". It is skipped unless you add it again.");
    case DuplicateReason::path:
      break;
  }
  return QStringLiteral("These files are already in your library. They are skipped unless you add them again.");
}

QString baseTitle(const QString& title) {
  // A trailing number of a total ("2 of 5", "Part 2/5"), then a trailing
  // part, volume or disc number.
  static const QRegularExpression ofTotal(
      QStringLiteral(R"(\s*[-,:]?\s*[\(\[]?\s*(?:(?:part|pt|vol(?:ume)?|cd|disc|disk|book)\s*\.?\s*)?)"
                     R"(\d+\s*(?:of|/)\s*\d+\s*[\)\]]?\s*$)"),
      QRegularExpression::CaseInsensitiveOption);
  // A keyword is required here and "book" is not one of them, so "Area 51" and "Saga Book 2" stay
  // whole, while "Saga Book 2 of 5" is cut by the first pattern.
  static const QRegularExpression partNumber(
      QStringLiteral(R"(\s*[-,:]?\s*[\(\[]?\s*(?:part|pt|vol(?:ume)?|cd|disc|disk)\s*\.?\s*\d+\s*[\)\]]?\s*$)"),
      QRegularExpression::CaseInsensitiveOption);
  QString text = title.trimmed();
  // The order matters: "Saga, Disc 2, 1 of 5" loses ", 1 of 5" first, which brings "Disc 2" to the
  // end for the second pattern and leaves "Saga".
  for (const auto* pattern : {&ofTotal, &partNumber}) {
    const auto match = pattern->match(text);
    if (match.hasMatch()) text.remove(match.capturedStart(), match.capturedLength());
  }
  // A title that is nothing but a suffix, such as "Part 3", comes out empty; suggestMerges skips
  // such keys.
  return text.trimmed();
}

}  // namespace vn::review
