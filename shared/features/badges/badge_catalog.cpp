// Lookups over the badge catalogue.
#include "shared/features/badges/badge_catalog.h"

#include <QHash>

namespace vn::badges {

// Finds badges by code through a hash filled on first use, and gives each category its key name,
// from which the screen label is made.
const BadgeDef* BadgeIndex::find(QStringView code) const {
  // Built once from the list, in its order; never changed afterwards.
  static const QHash<QString, const BadgeDef*> byCode = [] {
    QHash<QString, const BadgeDef*> map;
    // The pointers stay valid because kBadges has static storage. Were two badges to share a code,
    // the later one would win.
    for (const BadgeDef& def : kBadges) map.insert(def.codeText(), &def);
    return map;
  }();
  return byCode.value(code.toString(), nullptr);
}

QString badgeCategoryName(BadgeCategory category) {
  switch (category) {
    case BadgeCategory::streak: return QStringLiteral("streak");
    case BadgeCategory::books: return QStringLiteral("books");
    case BadgeCategory::words: return QStringLiteral("words");
    case BadgeCategory::hours: return QStringLiteral("hours");
    case BadgeCategory::focus: return QStringLiteral("focus");
    case BadgeCategory::special: return QStringLiteral("special");
  }
  // Reached only for a value outside the enum; the label function passes the empty name on.
  return {};
}

QString badgeCategoryLabel(BadgeCategory category) {
  QString name = badgeCategoryName(category);
  if (!name.isEmpty()) name[0] = name[0].toUpper();
  return name;
}

}  // namespace vn::badges
