// The user's companion choice and its stored JSON form (the preference
// "profile_companion").
#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace vn::companion {

enum class CompanionTint { cream, clay, rose, sage };

QString companionTintName(CompanionTint tint);
// The tint of that name; cream for any other name or none.
CompanionTint parseCompanionTint(const std::optional<QString>& name);

// The fourteen companion ids in picker order; "cat" is the default.
extern const std::array<const char*, 14> kCompanionIds;
bool isCompanionId(const QString& id);

struct CompanionSpec {
  QString id;
  CompanionTint tint = CompanionTint::cream;
  QDateTime since;

  bool operator==(const CompanionSpec& o) const {
    return id == o.id && tint == o.tint && since == o.since && since.timeSpec() == o.since.timeSpec();
  }

  static CompanionSpec defaults(const QDateTime& now);
  // {"id","tint","since"} without spaces; since in ISO 8601 with milliseconds,
  // "Z" for UTC and no zone for local times.
  QString encode() const;
  // Lenient: an unknown or missing id becomes "cat". None only for an absent
  // or empty text, text that is not JSON, or JSON that is not an object.
  static std::optional<CompanionSpec> decode(const std::optional<QString>& text, const QDateTime& now);
  // Strict: as decode, but an id outside the catalogue gives none.
  static std::optional<CompanionSpec> decodeStrict(const std::optional<QString>& text,
                                                   const QDateTime& now);
};

}  // namespace vn::companion
