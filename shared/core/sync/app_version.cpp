// Parsing and comparing version texts.
#include "shared/core/sync/app_version.h"

#include "shared/core/sync/wire_errors.h"

#include <QHashFunctions>
#include <QRegularExpression>

#include <array>

namespace vn::sync {

namespace {

// Digits only (the pattern already holds); none when it overflows 64 bits.
std::optional<qint64> decimal(QStringView digits) {
  qint64 value = 0;
  for (const QChar c : digits) {
    const int d = c.unicode() - '0';
    // The test comes before the multiplication, so `value * 10 + d` can't overflow. The limit ends
    // in 5807: after 922337203685477580 a final 7 still passes, while an 8 lowers the bound to
    // 922337203685477579 and gives none.
    if (value > (std::numeric_limits<qint64>::max() - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

// Accepts a build suffix that tryParse refuses: "1.2.3+45" gives {1, 2, 3}.
std::array<qint64, 3> comparableParts(const QString& text) {
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
      QStringLiteral("([0-9]{1,4})\\.([0-9]{1,4})\\.([0-9]{1,4})(?:\\+[0-9A-Za-z.-]+)?")));
  const auto match = pattern.match(text);
  if (!match.hasMatch()) throw FormatError(QStringLiteral("not a major.minor.patch version"), text);
  // The pattern allows four digits at most, so decimal can't come back empty here. A longer repeat
  // count would need a check before these dereferences.
  return {*decimal(match.capturedView(1)), *decimal(match.capturedView(2)), *decimal(match.capturedView(3))};
}

}  // namespace

std::optional<AppVersion> AppVersion::tryParse(const QString& text) {
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("([0-9]+)\\.([0-9]+)\\.([0-9]+)")));
  const auto match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  const auto major = decimal(match.capturedView(1));
  const auto minor = decimal(match.capturedView(2));
  const auto patch = decimal(match.capturedView(3));
  // The pattern sets no limit on the digits, so a text can match and still hold a number beyond 64
  // bits.
  if (!major || !minor || !patch) return std::nullopt;
  return AppVersion{*major, *minor, *patch};
}

QString AppVersion::toString() const {
  return QString::number(major) + QLatin1Char('.') + QString::number(minor) + QLatin1Char('.') + QString::number(patch);
}

std::size_t qHash(const AppVersion& version, std::size_t seed) {
  return qHashMulti(seed, version.major, version.minor, version.patch);
}

int compareAppVersions(const QString& a, const QString& b) {
  const auto left = comparableParts(a);
  const auto right = comparableParts(b);
  // The first part that differs decides, as a number: "1.10.0" against "1.9.9" gives 1, since 10 >
  // 9.
  for (std::size_t i = 0; i < 3; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace vn::sync
