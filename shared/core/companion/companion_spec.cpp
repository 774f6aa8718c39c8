// Encoding and the two decoders of the companion choice.
#include "shared/core/companion/companion_spec.h"

#include "shared/core/util/capped_json/capped_json.h"

#include <nlohmann/json.hpp>
#include "shared/l10n/app_localizations.h"

namespace vn::companion {

// Holds the companion catalogue and turns a companion choice into JSON text and back. Ids, tints
// and their labels, colours and asset paths come from fixed tables and switches, with a fallback
// for values they don't know. encode writes what toJson builds; decode and decodeStrict share
// decodeWith and differ only in how they treat a bad id. The order of the ids matters, because the
// message table is read by the same index.
const std::array<const char*, 14> kCompanionIds{
    "cat", "bear", "fox", "otter", "rabbit", "dog", "squirrel",
    "dolphin", "hedgehog", "penguin", "deer", "mouse", "raccoon", "sprout"};

namespace {

using Message = QString (l10n::AppLocalizations::*)() const;

// Name and temperament messages, in catalogue order.
constexpr std::array<std::pair<Message, Message>, 14> kMessages{{
    {&l10n::AppLocalizations::companionNameCat, &l10n::AppLocalizations::companionTemperCat},
    {&l10n::AppLocalizations::companionNameBear, &l10n::AppLocalizations::companionTemperBear},
    {&l10n::AppLocalizations::companionNameFox, &l10n::AppLocalizations::companionTemperFox},
    {&l10n::AppLocalizations::companionNameOtter, &l10n::AppLocalizations::companionTemperOtter},
    {&l10n::AppLocalizations::companionNameRabbit, &l10n::AppLocalizations::companionTemperRabbit},
    {&l10n::AppLocalizations::companionNameDog, &l10n::AppLocalizations::companionTemperDog},
    {&l10n::AppLocalizations::companionNameSquirrel, &l10n::AppLocalizations::companionTemperSquirrel},
    {&l10n::AppLocalizations::companionNameDolphin, &l10n::AppLocalizations::companionTemperDolphin},
    {&l10n::AppLocalizations::companionNameHedgehog, &l10n::AppLocalizations::companionTemperHedgehog},
    {&l10n::AppLocalizations::companionNamePenguin, &l10n::AppLocalizations::companionTemperPenguin},
    {&l10n::AppLocalizations::companionNameDeer, &l10n::AppLocalizations::companionTemperDeer},
    {&l10n::AppLocalizations::companionNameMouse, &l10n::AppLocalizations::companionTemperMouse},
    {&l10n::AppLocalizations::companionNameRaccoon, &l10n::AppLocalizations::companionTemperRaccoon},
    {&l10n::AppLocalizations::companionNameSprout, &l10n::AppLocalizations::companionTemperSprout},
}};

const std::pair<Message, Message>& messagesFor(const QString& id) {
  for (std::size_t i = 0; i < kCompanionIds.size(); ++i) {
    // The position in kCompanionIds picks the message pair, so both tables must change together:
    // "fox" is at index 2 and takes the third pair. Reordering only one would give companions each
    // other's names.
    if (id == QLatin1String(kCompanionIds[i])) return kMessages[i];
  }
  return kMessages.back();
}

// Only the text as a whole, or the id in strict mode, can make this return none. A bad tint or
// date is replaced by a default, so one damaged field does not lose the rest of the choice.
std::optional<CompanionSpec> decodeWith(const std::optional<QString>& text, const QDateTime& now,
                                        bool strict) {
  if (!text || text->isEmpty()) return std::nullopt;
  const auto read = cappedjson::readCappedJson(text->toUtf8());
  const nlohmann::json& json = read.value;
  if (!read.ok() || !json.is_object()) return std::nullopt;
  CompanionSpec spec;
  const auto id = json.find("id");
  // The type is checked before the value is taken, since get<std::string>() throws on a number or
  // null. An id of 7 is thus handled like a missing one.
  if (id != json.end() && id->is_string() && isCompanionId(QString::fromStdString(id->get<std::string>()))) {
    spec.id = QString::fromStdString(id->get<std::string>());
  } else if (strict) {
    return std::nullopt;
  } else {
    spec.id = QStringLiteral("cat");
  }
  const auto tint = json.find("tint");
  spec.tint = parseCompanionTint(tint != json.end() && tint->is_string()
                                     ? std::optional(QString::fromStdString(tint->get<std::string>()))
                                     : std::nullopt);
  const auto since = json.find("since");
  QString sinceText;
  if (since != json.end()) {
    // A value that is not a string is turned into its JSON text, so 5 becomes "5", fails to parse
    // as a date and ends up as now, just as a missing field does.
    sinceText = QString::fromStdString(since->is_string() ? since->get<std::string>() : since->dump());
  }
  const QDateTime parsed = QDateTime::fromString(sinceText, Qt::ISODateWithMs);
  spec.since = parsed.isValid() ? parsed : now;
  return spec;
}

}  // namespace

// The suffix lets the kind of time survive a round trip: text ending in "Z" is parsed back as UTC,
// text without a zone as local time. CompanionSpec's equality compares that too, so dropping the
// suffix would make a decoded UTC choice differ from the one stored.
QString isoText(const QDateTime& at) {
  QString text = at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  if (at.timeSpec() == Qt::UTC) text += u'Z';
  return text;
}

QString companionTintName(CompanionTint tint) {
  switch (tint) {
    case CompanionTint::cream: return QStringLiteral("cream");
    case CompanionTint::clay: return QStringLiteral("clay");
    case CompanionTint::rose: return QStringLiteral("rose");
    case CompanionTint::sage: return QStringLiteral("sage");
  }
  return QStringLiteral("cream");
}

// Compares against companionTintName, so the stored names are defined in one place. The match is
// case-sensitive: "rose" is found, "Rose" gives cream.
CompanionTint parseCompanionTint(const std::optional<QString>& name) {
  if (!name) return CompanionTint::cream;
  for (CompanionTint tint : kCompanionTints) {
    if (companionTintName(tint) == *name) return tint;
  }
  return CompanionTint::cream;
}

bool isCompanionId(const QString& id) {
  for (const char* known : kCompanionIds) {
    if (id == QLatin1String(known)) return true;
  }
  return false;
}

QString companionTintLabel(const l10n::AppLocalizations& strings, CompanionTint tint) {
  switch (tint) {
    case CompanionTint::cream: return strings.companionTintCream();
    case CompanionTint::clay: return strings.companionTintClay();
    case CompanionTint::rose: return strings.companionTintRose();
    case CompanionTint::sage: return strings.companionTintSage();
  }
  return strings.companionTintCream();
}

quint32 companionTintLight(CompanionTint tint) {
  switch (tint) {
    case CompanionTint::cream: return 0xFFF7F4EE;
    case CompanionTint::clay: return 0xFFE9C9B5;
    case CompanionTint::rose: return 0xFFF2D4CF;
    case CompanionTint::sage: return 0xFFD9DED0;
  }
  return 0xFFF7F4EE;
}

quint32 companionTintDarkDisc(CompanionTint tint) {
  switch (tint) {
    case CompanionTint::cream: return 0xFF202022;
    case CompanionTint::clay: return 0xFF3A2E2A;
    case CompanionTint::rose: return 0xFF3B2B2E;
    case CompanionTint::sage: return 0xFF2B302A;
  }
  return 0xFF202022;
}

QString companionNameFor(const l10n::AppLocalizations& strings, const QString& id) {
  // The inner expression selects a pointer to a member function, which is then called on strings.
  // The outer parentheses are required because a call binds tighter than the .* operator.
  return (strings.*messagesFor(id).first)();
}

QString companionTemperFor(const l10n::AppLocalizations& strings, const QString& id) {
  return (strings.*messagesFor(id).second)();
}

QString companionPartAsset(const QString& id, const QString& part) {
  return QStringLiteral("assets/companions/parts/") + id + u'_' + part + QStringLiteral(".svg");
}

CompanionSpec CompanionSpec::defaults(const QDateTime& now) {
  return {QStringLiteral("cat"), CompanionTint::cream, now};
}

// The new id is taken as given, without the catalogue check that decoding makes; callers pass a
// known one or std::nullopt to keep the current.
CompanionSpec CompanionSpec::copyWith(std::optional<QString> newId, std::optional<CompanionTint> newTint) const {
  return {newId.value_or(id), newTint.value_or(tint), since};
}

// ordered_json keeps keys in the order they are inserted, so the order of these assignments is the
// order in the stored text.
nlohmann::ordered_json CompanionSpec::toJson() const {
  nlohmann::ordered_json json;
  json["id"] = id.toStdString();
  json["tint"] = companionTintName(tint).toStdString();
  json["since"] = isoText(since).toStdString();
  return json;
}

QString CompanionSpec::encode() const { return QString::fromStdString(toJson().dump()); }

// For the id "wolf" with the tint "rose", this gives the cat in rose with the stored date, while
// decodeStrict gives none.
std::optional<CompanionSpec> CompanionSpec::decode(const std::optional<QString>& text,
                                                   const QDateTime& now) {
  return decodeWith(text, now, false);
}

std::optional<CompanionSpec> CompanionSpec::decodeStrict(const std::optional<QString>& text,
                                                         const QDateTime& now) {
  return decodeWith(text, now, true);
}

}  // namespace vn::companion
