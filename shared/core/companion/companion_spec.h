// The user's companion choice, its stored JSON form (the preference
// "profile_companion") and the catalogue of the fourteen companions.
#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>

namespace vn::l10n {
class AppLocalizations;
}

namespace vn::companion {

// The disc behind the animal, in picker order.
enum class CompanionTint { cream, clay, rose, sage };
inline constexpr std::array<CompanionTint, 4> kCompanionTints{CompanionTint::cream, CompanionTint::clay,
                                                              CompanionTint::rose, CompanionTint::sage};

QString companionTintName(CompanionTint tint);
// The tint of that name; cream for any other name or none.
CompanionTint parseCompanionTint(const std::optional<QString>& name);
// The tint's label in the catalogue's language ("Cream", "Clay"...).
QString companionTintLabel(const l10n::AppLocalizations& strings, CompanionTint tint);
// The disc's colour (ARGB) in the light theme and in the dark theme.
quint32 companionTintLight(CompanionTint tint);
quint32 companionTintDarkDisc(CompanionTint tint);

// The fourteen companion ids in picker order; "cat" is the default.
extern const std::array<const char*, 14> kCompanionIds;
bool isCompanionId(const QString& id);

// The companion's name and one-line temperament; an id outside the catalogue
// gets the sprout's.
QString companionNameFor(const l10n::AppLocalizations& strings, const QString& id);
QString companionTemperFor(const l10n::AppLocalizations& strings, const QString& id);
// "assets/companions/parts/<id>_<part>.svg".
QString companionPartAsset(const QString& id, const QString& part);

// ISO 8601 with milliseconds: "Z" after a UTC time, no zone after a local one.
QString isoText(const QDateTime& at);

struct CompanionSpec {
  QString id;
  CompanionTint tint = CompanionTint::cream;
  QDateTime since;

  bool operator==(const CompanionSpec& o) const {
    return id == o.id && tint == o.tint && since == o.since && since.timeSpec() == o.since.timeSpec();
  }

  static CompanionSpec defaults(const QDateTime& now);
  // Another id and/or tint; `since` is always kept.
  CompanionSpec copyWith(std::optional<QString> newId, std::optional<CompanionTint> newTint = std::nullopt) const;
  // {"id","tint","since"} in that order; since in ISO 8601 with milliseconds,
  // "Z" for UTC and no zone for local times. (A date-time here holds no
  // microseconds, so none are ever written.)
  nlohmann::ordered_json toJson() const;
  // toJson() as compact text, without spaces.
  QString encode() const;
  // Lenient: an unknown or missing id becomes "cat". None only for an absent
  // or empty text, text that is not JSON, or JSON that is not an object.
  static std::optional<CompanionSpec> decode(const std::optional<QString>& text, const QDateTime& now);
  // Strict: as decode, but an id outside the catalogue gives none.
  static std::optional<CompanionSpec> decodeStrict(const std::optional<QString>& text,
                                                   const QDateTime& now);
};

}  // namespace vn::companion
