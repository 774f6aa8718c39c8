// The name-hint patterns, used exactly as the naming rules write them.
#include "desktop/services/add/import_scanner/name_hints.h"

#include <QRegularExpression>

namespace vn::importscanner {

namespace {

using RE = QRegularExpression;

// Each pattern in this group is a function-local static, so it compiles on first use and is shared
// by later calls.
const RE& bracketsPattern() {
  static const RE re(QStringLiteral("\\[([^\\]]*)\\]"));
  return re;
}
const RE& curlyPattern() {
  static const RE re(QStringLiteral("\\{([^}]*)\\}"));
  return re;
}
const RE& narratedByPattern() {
  static const RE re(QStringLiteral("\\(\\s*(?:narrated|read|performed)\\s+by\\s+([^)]+)\\)"), RE::CaseInsensitiveOption);
  return re;
}
// A parenthesised group holding a four-digit year 1000-2099 that touches no other digit.
const RE& yearGroupPattern() {
  // The lazy run before the year makes the earliest one win: "(1998-2004)" gives 1998. Capture 1
  // is the group's whole content, capture 2 the year.
  static const RE re(QStringLiteral("\\(([^()]*?(?<!\\d)((?:1\\d|20)\\d{2})(?!\\d)[^()]*)\\)"));
  return re;
}
const RE& volumePattern() {
  // A separator after the number is required, so "Book 3 Tides" stays a title. A fraction is
  // matched but not captured: "Book 1.5 - Tides" gives volume 1.
  static const RE re(QStringLiteral(u"^(?:vol(?:ume)?\\.?|book)\\s*(\\d{1,3})(?:\\.\\d+)?\\s*[-\u2013\u2014:.]\\s*"),
                     RE::CaseInsensitiveOption);
  return re;
}
const RE& spaceRunPattern() {
  static const RE re(QStringLiteral("\\s{2,}"));
  return re;
}
const RE& leadingPunctuationPattern() {
  static const RE re(QStringLiteral(u"^[\\s\\-\u2013\u2014:.,]+"));
  return re;
}
const RE& trailingPunctuationPattern() {
  static const RE re(QStringLiteral(u"[\\s\\-\u2013\u2014:.,]+$"));
  return re;
}
// A trailing separator run, an optional part or track word and a trailing number.
const RE& trailingPartPattern() {
  static const RE re(QStringLiteral(u"[\\s._\\-\u2013\u2014\\[(]*(?:part|pt|disc|cd|chapter|ch|track)?\\s*\\d*\\s*$"),
                     RE::CaseInsensitiveOption);
  return re;
}
const RE& junkStemPattern() {
  static const RE re(QStringLiteral("^(?:\\d+|(?:track|part|disc|cd|audio|audiobook|book|file)\\s*\\d*)$"));
  return re;
}

// Replaces every match by one space; the first match's capture `group` (for
// which `accept` holds) is handed back trimmed.
std::optional<QString> replaceAll(QString& text, const RE& pattern, int group,
                                  bool (*accept)(const QString&) = nullptr) {
  // Stays unset until a capture passes `accept`; later matches are still cut out of the text but
  // cannot change it.
  std::optional<QString> first;
  QString out;
  qsizetype last = 0;
  QRegularExpressionMatchIterator it = pattern.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    const QString captured = m.captured(group).trimmed();
    if (!first && (!accept || accept(captured))) first = captured;
    out += QStringView(text).mid(last, m.capturedStart() - last);
    out += QLatin1Char(' ');
    last = m.capturedEnd();
  }
  out += QStringView(text).mid(last);
  // Match offsets refer to the unchanged text, so the result is built aside and stored only after
  // the last match.
  text = out;
  return first;
}

bool notEmpty(const QString& text) { return !text.isEmpty(); }

}  // namespace

// Each step cuts its hint out of `text`, and what remains becomes the title. "Vol. 2 - Harbor
// Lights (1998) {Reader}" gives the title "Harbor Lights", volume 2, year 1998 and narrator
// "Reader".
NameHints parseNameHints(const QString& name) {
  NameHints hints;
  QString text = name.trimmed();
  // Underscores count as spaces only in a name that has no space at all.
  if (!text.contains(QLatin1Char(' ')) && text.contains(QLatin1Char('_'))) text.replace(QLatin1Char('_'), QLatin1Char(' '));
  replaceAll(text, bracketsPattern(), 1);
  // Empty braces are removed but name nobody, so a "(read by ...)" phrase can still supply the
  // narrator below.
  hints.narrator = replaceAll(text, curlyPattern(), 1, &notEmpty);
  const std::optional<QString> phrase = replaceAll(text, narratedByPattern(), 1);
  if (!hints.narrator) hints.narrator = phrase;
  if (const std::optional<QString> year = replaceAll(text, yearGroupPattern(), 2)) hints.year = year->toInt();
  // The volume pattern is anchored at the start, and a removed bracket group leaves a space there.
  // Without this trim "[Saga] Vol. 2 - Tides" would keep its volume in the title.
  text = text.trimmed();
  if (const QRegularExpressionMatch m = volumePattern().match(text); m.hasMatch()) {
    hints.volume = m.captured(1).toInt();
    text = text.mid(m.capturedEnd()).trimmed();
  }
  text.replace(spaceRunPattern(), QStringLiteral(" "));
  text.remove(leadingPunctuationPattern());
  text.remove(trailingPunctuationPattern());
  text = text.trimmed();
  // A name made only of hints, such as "[2001]", leaves nothing, so the whole name serves as the
  // title.
  hints.title = text.isEmpty() ? name.trimmed() : text;
  return hints;
}

std::optional<QString> commonTitlePrefix(const QStringList& stems) {
  if (stems.isEmpty()) return std::nullopt;
  // A single stem has nothing to be compared with: it keeps its number, and the minimum length
  // below does not apply.
  if (stems.size() == 1) {
    const QString only = stems.front().trimmed();
    return only.isEmpty() ? std::nullopt : std::optional(only);
  }
  // The candidate only ever shrinks, so after the loop it is a prefix of every stem, ignoring
  // case.
  QString candidate = stems.front();
  for (qsizetype i = 1; i < stems.size(); ++i) {
    const QString& other = stems[i];
    qsizetype shared = 0;
    const qsizetype limit = std::min(candidate.size(), other.size());
    while (shared < limit && candidate[shared].toLower() == other[shared].toLower()) ++shared;
    candidate.truncate(shared);
    if (candidate.isEmpty()) return std::nullopt;
  }
  // The shared prefix often ends inside the numbering. "Harbor Lights - Part 01" and "Harbor
  // Lights - Part 02" share "Harbor Lights - Part 0", and this cuts " - Part 0".
  if (const QRegularExpressionMatch m = trailingPartPattern().match(candidate); m.hasMatch()) {
    candidate.remove(m.capturedStart(), m.capturedLength());
  }
  candidate = candidate.trimmed();
  return candidate.size() >= 3 ? std::optional(candidate) : std::nullopt;
}

bool isJunkStem(const QString& stem) {
  // The junk pattern knows lower-case words only, so "Track 07" matches just because it is lowered
  // here.
  const QString lower = stem.trimmed().toLower();
  return lower.size() <= 2 || junkStemPattern().match(lower).hasMatch();
}

bool isGenericFolderName(const QString& name) {
  static const QStringList generic{"audio", "audiobook", "audiobooks", "mp3", "mp3s",
                                   "m4b",   "m4a",       "flac",       "files", "tracks"};
  // The whole name must match: "MP3" is generic, "MP3 Harbor" is not.
  return generic.contains(name.trimmed().toLower());
}

}  // namespace vn::importscanner
