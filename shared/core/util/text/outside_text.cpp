// The control rule and the length cut for text from outside.
#include "shared/core/util/text/outside_text.h"

#include <QTextBoundaryFinder>

namespace vn::text {

// Cleans foreign text in two steps, which bookLineText chains: controls are dropped or become
// white space, then the length is capped in code points.
bool isOutsideControl(char32_t c) {
  return c <= 0x1F || c == 0x7F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString withoutOutsideControls(const QString& text, bool multiline) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text.at(i).unicode();
    if (!isOutsideControl(u)) {
      out.append(QChar(u));
    } else if (u == u'\t' || u == u'\n' || u == u'\r') {
      // Skips the CR of a CR LF pair, as the LF adds the one separator: "a\r\nb" gives "a b" on
      // one line.
      if (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') continue;
      out.append(!multiline ? QChar(u' ') : u == u'\t' ? QChar(u'\t') : QChar(u'\n'));
    }
  }
  return out.trimmed();
}

QString cutToCodePoints(const QString& text, int maxCodePoints) {
  // A code point takes one or two UTF-16 units, so a size within the limit needs no counting.
  if (text.size() <= maxCodePoints) return text;
  qsizetype units = 0;
  for (int points = 0; units < text.size() && points < maxCodePoints; ++points) {
    units += text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate() ? 2 : 1;
  }
  if (units >= text.size()) return text;
  // Only the cut's neighbourhood is looked at, so a long text costs no more
  // than a short one.
  const QString head = text.first(units + 1 < text.size() && text.at(units).isHighSurrogate() ? units + 2 : units + 1);
  // The head holds one code point past the cut, without which the finder could not tell that a
  // combining mark there belongs to the character before it.
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, head);
  clusters.setPosition(units);
  const qsizetype boundary = clusters.isAtBoundary() ? units : clusters.toPreviousBoundary();
  return text.first(boundary > 0 ? boundary : units);
}

QString bookLineText(const QString& text) {
  return cutToCodePoints(withoutOutsideControls(text), kBookLineMaxCodePoints).trimmed();
}

}  // namespace vn::text
