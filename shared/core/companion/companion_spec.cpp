// Encoding and the two decoders of the companion choice.
#include "shared/core/companion/companion_spec.h"

#include "shared/core/util/capped_json/capped_json.h"

namespace vn::companion {

const std::array<const char*, 14> kCompanionIds{
    "cat", "bear", "fox", "otter", "rabbit", "dog", "squirrel",
    "dolphin", "hedgehog", "penguin", "deer", "mouse", "raccoon", "sprout"};

namespace {

constexpr std::array<CompanionTint, 4> kTints{CompanionTint::cream, CompanionTint::clay,
                                              CompanionTint::rose, CompanionTint::sage};

QString isoText(const QDateTime& at) {
  QString text = at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  if (at.timeSpec() == Qt::UTC) text += u'Z';
  return text;
}

std::optional<CompanionSpec> decodeWith(const std::optional<QString>& text, const QDateTime& now,
                                        bool strict) {
  if (!text || text->isEmpty()) return std::nullopt;
  const auto read = cappedjson::readCappedJson(text->toUtf8());
  const nlohmann::json& json = read.value;
  if (!read.ok() || !json.is_object()) return std::nullopt;
  CompanionSpec spec;
  const auto id = json.find("id");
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
    sinceText = QString::fromStdString(since->is_string() ? since->get<std::string>() : since->dump());
  }
  const QDateTime parsed = QDateTime::fromString(sinceText, Qt::ISODateWithMs);
  spec.since = parsed.isValid() ? parsed : now;
  return spec;
}

}  // namespace

QString companionTintName(CompanionTint tint) {
  switch (tint) {
    case CompanionTint::cream: return QStringLiteral("cream");
    case CompanionTint::clay: return QStringLiteral("clay");
    case CompanionTint::rose: return QStringLiteral("rose");
    case CompanionTint::sage: return QStringLiteral("sage");
  }
  return QStringLiteral("cream");
}

CompanionTint parseCompanionTint(const std::optional<QString>& name) {
  if (!name) return CompanionTint::cream;
  for (CompanionTint tint : kTints) {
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

CompanionSpec CompanionSpec::defaults(const QDateTime& now) {
  return {QStringLiteral("cat"), CompanionTint::cream, now};
}

QString CompanionSpec::encode() const {
  nlohmann::ordered_json json;
  json["id"] = id.toStdString();
  json["tint"] = companionTintName(tint).toStdString();
  json["since"] = isoText(since).toStdString();
  return QString::fromStdString(json.dump());
}

std::optional<CompanionSpec> CompanionSpec::decode(const std::optional<QString>& text,
                                                   const QDateTime& now) {
  return decodeWith(text, now, false);
}

std::optional<CompanionSpec> CompanionSpec::decodeStrict(const std::optional<QString>& text,
                                                         const QDateTime& now) {
  return decodeWith(text, now, true);
}

}  // namespace vn::companion
