// Validating the release manifest rule by rule.
#include "desktop/features/updates/update_manifest.h"

#include "shared/core/util/capped_json/capped_json.h"

#include <QRegularExpression>

#include <tuple>

namespace vn::updates {

namespace {

// A member as text for the refusal: strings as they are, a missing member as "null".
QString valueText(const nlohmann::json& entry, const char* key) {
  const auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return QStringLiteral("null");
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

const nlohmann::json* member(const nlohmann::json& entry, const char* key) {
  const auto it = entry.find(key);
  return it == entry.end() ? nullptr : &*it;
}

bool isAllowedInstallerUrl(const QUrl& url, const QString& host) {
  return url.isValid() && url.scheme() == QLatin1String("https") && !host.isEmpty() && url.host() == host &&
         url.port() == -1 && url.userInfo().isEmpty();
}

}  // namespace

ManifestError::ManifestError(const QString& message)
    : std::runtime_error(("ManifestError: " + message).toStdString()), message_(message) {}

UpdateManifest UpdateManifest::parse(const QString& text, const QString& host) {
  const QByteArray utf8 = text.toUtf8();
  if (text.size() > kMaxChars || utf8.size() > kMaxChars) throw ManifestError(QStringLiteral("body over 64 KB"));
  const auto read = cappedjson::readCappedJson(utf8);
  if (!read.ok()) {
    if (read.error == cappedjson::JsonReadError::malformed) throw ManifestError(QStringLiteral("not JSON"));
    throw std::runtime_error(read.message.toStdString());
  }
  const nlohmann::json& root = read.value;
  const nlohmann::json* entry = root.is_object() ? member(root, "windows") : nullptr;
  if (!entry || !entry->is_object()) throw ManifestError(QStringLiteral("no windows entry"));

  const nlohmann::json* version = member(*entry, "version");
  const std::optional<sync::AppVersion> parsed =
      version && version->is_string() ? sync::AppVersion::tryParse(QString::fromStdString(version->get<std::string>()))
                                      : std::nullopt;
  if (!parsed) throw ManifestError("bad version: " + valueText(*entry, "version"));

  const nlohmann::json* url = member(*entry, "url");
  const QUrl address = url && url->is_string()
                           ? QUrl(QString::fromStdString(url->get<std::string>()), QUrl::StrictMode)
                           : QUrl();
  if (!isAllowedInstallerUrl(address, host)) throw ManifestError("bad url: " + valueText(*entry, "url"));

  static const QRegularExpression sha256Pattern(QStringLiteral("^[0-9a-f]{64}$"));
  const nlohmann::json* sha = member(*entry, "sha256");
  const QString digest = sha && sha->is_string() ? QString::fromStdString(sha->get<std::string>()) : QString();
  if (!sha256Pattern.match(digest).hasMatch()) throw ManifestError("bad sha256: " + valueText(*entry, "sha256"));

  // Integers only: nlohmann keeps 5 and 5.0 apart, and an unsigned beyond
  // 64 signed bits is no size either.
  const nlohmann::json* size = member(*entry, "size");
  qint64 bytes = 0;
  if (size && size->is_number_integer() &&
      (!size->is_number_unsigned() || size->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))) {
    bytes = size->get<qint64>();
  }
  if (bytes <= 0) throw ManifestError("bad size: " + valueText(*entry, "size"));

  // "released" is allowed and carries nothing we use.
  return UpdateManifest{*parsed, address, digest, bytes};
}

bool isNewer(const sync::AppVersion& release, const sync::AppVersion& running) {
  return std::tie(release.major, release.minor, release.patch) > std::tie(running.major, running.minor, running.patch);
}

}  // namespace vn::updates
