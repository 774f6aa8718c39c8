// Marker, Time and Name elements, CDATA sections, character references and
// clock texts.
#include "shared/core/audio_ingest/overdrive_markers.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vn::audioingest {

namespace {

// Finds Marker elements by regular expression, reads a time and a name from each, and returns them
// by strictly rising start in milliseconds. Raw element text goes through elementText, which keeps
// CDATA as written and decodes references around it; the time text then goes to clockMs. A missing
// or unreadable time empties the whole result, while a missing name only leaves the title empty.
// The patterns are function-local statics, built on first use and shared by later calls.
constexpr auto kElementOptions = QRegularExpression::CaseInsensitiveOption |
                                 QRegularExpression::DotMatchesEverythingOption;

const QRegularExpression& markerPattern() {
  // The lazy group ends at the first closing tag; a greedy one would merge all markers into one
  // match. The word boundary keeps an enclosing <Markers> from being taken for a <Marker>.
  static const QRegularExpression re(QStringLiteral(R"(<Marker\b[^>]*>(.*?)</Marker\s*>)"), kElementOptions);
  return re;
}
const QRegularExpression& timePattern() {
  static const QRegularExpression re(QStringLiteral(R"(<Time\b[^>]*>(.*?)</Time\s*>)"), kElementOptions);
  return re;
}
const QRegularExpression& namePattern() {
  static const QRegularExpression re(QStringLiteral(R"(<Name\b[^>]*>(.*?)</Name\s*>)"), kElementOptions);
  return re;
}
const QRegularExpression& cdataPattern() {
  static const QRegularExpression re(QStringLiteral(R"(<!\[CDATA\[(.*?)\]\]>)"),
                                     QRegularExpression::DotMatchesEverythingOption);
  return re;
}
const QRegularExpression& entityPattern() {
  static const QRegularExpression re(QStringLiteral(R"(&(#[xX][0-9a-fA-F]+|#\d+|amp|lt|gt|quot|apos);)"));
  return re;
}
const QRegularExpression& clockPattern() {
  // The whole text must match: optional hours, then minutes, then seconds with an optional
  // fraction. "1:02:03.5" and "75:30" match; a bare "90" does not.
  static const QRegularExpression re(
      QRegularExpression::anchoredPattern(QStringLiteral(R"((?:(\d+):)?(\d+):(\d{1,2}(?:\.\d+)?))")));
  return re;
}
const QRegularExpression& spacePattern() {
  // With Unicode properties on, \s also covers spaces beyond ASCII, such as the no-break space.
  static const QRegularExpression re(QStringLiteral(R"(\s+)"), QRegularExpression::UseUnicodePropertiesOption);
  return re;
}

std::optional<QString> decodeReference(const QString& body) {
  if (body == QLatin1String("amp")) return QStringLiteral("&");
  if (body == QLatin1String("lt")) return QStringLiteral("<");
  if (body == QLatin1String("gt")) return QStringLiteral(">");
  if (body == QLatin1String("quot")) return QStringLiteral("\"");
  if (body == QLatin1String("apos")) return QStringLiteral("'");
  bool ok = false;
  // The named references have returned by now, so the body starts with "#". "#x41" is parsed from
  // its third character in base 16 and "#65" from its second in base 10; both give "A".
  const bool hex = body.size() > 1 && (body[1] == QLatin1Char('x') || body[1] == QLatin1Char('X'));
  const qulonglong code = hex ? body.mid(2).toULongLong(&ok, 16) : body.mid(1).toULongLong(&ok, 10);
  // Zero, values beyond the last Unicode code point and lone surrogates are not characters, so
  // they give none.
  if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  const char32_t point = static_cast<char32_t>(code);
  return QString::fromUcs4(&point, 1);
}

// One pass from left to right whose output is not scanned again, so "&amp;lt;" becomes "&lt;" and
// not "<".
QString decodeEntities(const QString& text) {
  QString out;
  qsizetype last = 0;
  auto it = entityPattern().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += text.mid(last, m.capturedStart() - last);
    // A reference that cannot be decoded, such as "&#0;", stays in the text as written.
    out += decodeReference(m.captured(1)).value_or(m.captured(0));
    last = m.capturedEnd();
  }
  out += text.mid(last);
  return out;
}

// CDATA content is taken as written; the text around it is decoded.
QString elementText(const QString& raw) {
  QString out;
  qsizetype last = 0;
  auto it = cdataPattern().globalMatch(raw);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += decodeEntities(raw.mid(last, m.capturedStart() - last));
    out += m.captured(1);
    last = m.capturedEnd();
  }
  out += decodeEntities(raw.mid(last));
  // Spaces are collapsed after the pieces are joined, so a run that crosses a CDATA border also
  // shrinks to one space.
  return out.replace(spacePattern(), QStringLiteral(" ")).trimmed();
}

// Reads a clock text as milliseconds: "1:02:03.5" gives 3600000 + 120000 + 3500 = 3723500.
std::optional<qint64> clockMs(const QString& text) {
  const QRegularExpressionMatch m = clockPattern().match(text);
  if (!m.hasMatch()) return std::nullopt;
  const bool hasHours = m.capturedLength(1) > 0;
  bool ok = true;
  const qint64 hours = hasHours ? m.captured(1).toLongLong(&ok) : 0;
  if (!ok) return std::nullopt;
  const qint64 minutes = m.captured(2).toLongLong(&ok);
  if (!ok) return std::nullopt;
  const double seconds = m.captured(3).toDouble(&ok);
  // The pattern lets two digits through, so 60 to 99 seconds are turned away here.
  if (!ok || seconds >= 60) return std::nullopt;
  // 75:30 is 75 minutes and 30 seconds; only with hours are minutes a clock's.
  if (hasHours && minutes >= 60) return std::nullopt;
  const double total = static_cast<double>(hours) * 3600000.0 + static_cast<double>(minutes) * 60000.0 + seconds * 1000.0;
  // The digit counts of hours and minutes are unbounded, so the total is checked while still a
  // double; rounding one that does not fit a qint64 would have no defined value.
  if (!std::isfinite(total) || total > 9.0e15) return std::nullopt;
  return static_cast<qint64>(std::llround(total));
}

struct Entry {
  // The marker's place in the text, which settles ties between equal starts.
  int order = 0;
  OverDriveMarker marker;
};

}  // namespace

std::vector<OverDriveMarker> parseOverDriveMarkers(const QString& text) {
  std::vector<Entry> entries;
  auto markers = markerPattern().globalMatch(text);
  while (markers.hasNext()) {
    const QString inner = markers.next().captured(1);
    const QRegularExpressionMatch time = timePattern().match(inner);
    // One bad marker discards those already read too, so a caller gets the complete list or an
    // empty one.
    if (!time.hasMatch()) return {};
    const std::optional<qint64> start = clockMs(elementText(time.captured(1)));
    if (!start) return {};
    const QRegularExpressionMatch name = namePattern().match(inner);
    const QString title = name.hasMatch() ? elementText(name.captured(1)) : QString();
    entries.push_back({static_cast<int>(entries.size()), {title, *start}});
  }
  // std::sort does not keep equal elements in order, so the text position is compared as well.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.marker.startMs != b.marker.startMs ? a.marker.startMs < b.marker.startMs : a.order < b.order;
  });
  std::vector<OverDriveMarker> kept;
  for (Entry& entry : entries) {
    // Starts must strictly rise. Of 0, 5000 and 5000 the second 5000 is dropped, and the sort has
    // put the one earlier in the text first.
    if (kept.empty() || entry.marker.startMs > kept.back().startMs) kept.push_back(std::move(entry.marker));
  }
  return kept;
}

}  // namespace vn::audioingest
