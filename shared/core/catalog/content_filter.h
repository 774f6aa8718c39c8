// The one rule set that keeps sexually explicit recordings out of every list,
// search and download: refused identifiers, phrases and words, and the
// clauses every search query carries.
#pragma once

#include "shared/core/catalog/catalog_records.h"

#include <QString>
#include <QStringList>

namespace vn::catalog {

// Whether the filter applies. Only test harnesses that need unfiltered
// results turn it off, by passing it explicitly; nothing reads it from the
// environment or the preferences.
struct ContentSafety {
  bool off = false;
};

// `subject` is the record's raw subject value: null, a text or a list.
bool isBlockedContent(const QString& identifier, const Json& subject, const QString& title, ContentSafety safety = {});
bool isBlockedIdentifier(const QString& identifier, ContentSafety safety = {});
// "-subject:erotica", "-subject:eroticism", "-subject:erotic", "-subject:pornography".
QStringList safetyQueryClauses(ContentSafety safety = {});

}  // namespace vn::catalog
