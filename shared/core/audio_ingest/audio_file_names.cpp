// Extensions, book titles from names and tags, chapter titles from files.
#include "shared/core/audio_ingest/audio_file_names.h"

#include "shared/core/audio_ingest/audio_probe.h"
#include "shared/core/storage/path_name.h"

#include <QRegularExpression>
#include <QSet>

namespace vn::audioingest {

namespace {

// The last component without its extension, trimmed.
QString stemOf(const QString& name) { return storage::pathStem(name).trimmed(); }

// Every part is optional, and just one number goes: "Dune - 0" becomes "Dune", while "Fahrenheit
// 451 - " keeps its 451.
const QRegularExpression& trailingNumberPattern() {
  static const QRegularExpression re(QStringLiteral(u"[\\s._\\-\u2013\u2014\\[(]*\\d*\\s*$"));
  return re;
}
const QRegularExpression& leadingSeparatorsPattern() {
  static const QRegularExpression re(QStringLiteral(u"^[\\s._\\-\u2013\u2014:]+"));
  return re;
}
// A separator other than a space must follow the digits, so "01 - Intro" loses its number but
// "1984" and "12 Angry Men" stay whole.
const QRegularExpression& leadingTrackPattern() {
  static const QRegularExpression re(QStringLiteral(u"^\\d{1,4}\\s*[-\u2013\u2014._):]+\\s*"));
  return re;
}
const QRegularExpression& spaceRunPattern() {
  static const QRegularExpression re(QStringLiteral("\\s{2,}"));
  return re;
}
// At most six digits, so the later toInt cannot overflow.
const QRegularExpression& digitsOnlyPattern() {
  static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("\\d{1,6}")));
  return re;
}

qsizetype commonPrefixLength(const QString& a, const QString& b) {
  const qsizetype n = std::min(a.size(), b.size());
  qsizetype i = 0;
  while (i < n && a[i].toLower() == b[i].toLower()) ++i;
  return i;
}

// Strips the book title, then a track number, and keeps each cut only when text remains. With the
// title "Dune", "Dune - 03 - Arrakis.mp3" becomes "03 - Arrakis" and then "Arrakis". None means
// nothing readable was left, and the caller numbers the chapter instead.
std::optional<QString> cleanChapterStem(const QString& fileName, const QString& bookTitle) {
  QString stem = stemOf(fileName);
  const QString title = bookTitle.trimmed();
  if (!title.isEmpty() && stem.toLower().startsWith(title.toLower())) {
    QString rest = stem.mid(title.size());
    rest.remove(leadingSeparatorsPattern());
    if (!rest.isEmpty()) stem = rest;
  }
  QString untracked = stem;
  untracked.remove(leadingTrackPattern());
  if (!untracked.trimmed().isEmpty()) stem = untracked.trimmed();
  // Must follow the track cut: "01_Intro" matches that pattern through its underscore, and "01
  // Intro" would not.
  stem.replace(QLatin1Char('_'), QLatin1Char(' '));
  stem.replace(spaceRunPattern(), QStringLiteral(" "));
  stem = stem.trimmed();
  if (stem.isEmpty()) return std::nullopt;
  // Leading zeros go with the conversion, so "007" becomes "Chapter 7".
  if (digitsOnlyPattern().match(stem).hasMatch()) return QStringLiteral("Chapter %1").arg(stem.toInt());
  return stem;
}

// One absent, empty or repeated title, or one equal to the book's, rejects the whole set.
// Comparison ignores case; the titles must arrive trimmed, as only the book title is trimmed here.
bool tagTitlesUsable(const QString& bookTitle, const std::vector<std::optional<QString>>& titles) {
  const QString book = bookTitle.trimmed().toLower();
  QSet<QString> seen;
  for (const std::optional<QString>& title : titles) {
    if (!title || title->isEmpty()) return false;
    const QString folded = title->toLower();
    if (seen.contains(folded) || folded == book) return false;
    seen.insert(folded);
  }
  return true;
}

}  // namespace

const QStringList& importableAudioExtensions() {
  static const QStringList list{"mp3", "m4a", "m4b", "mp4", "aac", "wav", "flac", "ogg", "opus",
                                "oga", "aiff", "aif", "caf", "wma", "mka", "webm", "webma"};
  return list;
}

// None of these is in the importable list, yet isSupportedAudioFileName accepts such a name when
// its MIME type begins with "audio/", so the two checks can both be true.
const QStringList& drmProtectedAudioExtensions() {
  static const QStringList list{"aax", "aaxc", "aa", "m4p"};
  return list;
}

bool isSupportedAudioFileName(const QString& name, const std::optional<QString>& mimeType) {
  if (importableAudioExtensions().contains(storage::pathExtension(name))) return true;
  return mimeType && mimeType->toLower().startsWith(QLatin1String("audio/"));
}

bool isDrmProtectedAudioFileName(const QString& name) {
  return drmProtectedAudioExtensions().contains(storage::pathExtension(name));
}

std::optional<QString> bookTitleFromProbe(const AudioProbe& probe, int audioFileCount) {
  const QString album = probe.album.value_or(QString()).trimmed();
  if (!album.isEmpty()) return album;
  // With several files, a title tag may name just one chapter, so it cannot stand for the book.
  if (audioFileCount > 1) return std::nullopt;
  return probe.title;
}

QString titleFromAudioDisplayNames(const QStringList& names) {
  QStringList stems;
  for (const QString& name : names) {
    const QString stem = stemOf(name);
    // A blank stem would shrink the common prefix to nothing, so it is left out.
    if (!stem.isEmpty()) stems.append(stem);
  }
  if (stems.isEmpty()) return QStringLiteral("Audiobook");
  // A lone name keeps its trailing number, as no second name shows it to be a part number.
  if (stems.size() == 1) return stems.front();
  QString prefix = stems.front();
  for (qsizetype i = 1; i < stems.size() && !prefix.isEmpty(); ++i) {
    // The prefix can only shrink, and its letter case stays that of the first stem.
    prefix.truncate(commonPrefixLength(prefix, stems[i]));
  }
  prefix.remove(trailingNumberPattern());
  prefix = prefix.trimmed();
  // "1.mp3" and "2.mp3" share nothing, so the title is "1".
  return prefix.isEmpty() ? stems.front() : prefix;
}

QStringList chapterTitlesForFiles(const QString& bookTitle, const QStringList& fileNames,
                                  const std::vector<std::optional<QString>>& tagTitles) {
  std::vector<std::optional<QString>> trimmed;
  for (const std::optional<QString>& title : tagTitles) {
    // Trimmed before the check, so that duplicates differing only in outer spaces are found and
    // the checked text is the text returned.
    trimmed.push_back(title ? std::optional<QString>(title->trimmed()) : std::nullopt);
  }
  // Equal counts also keep the index into the tag titles within range below.
  const bool useTags = trimmed.size() == static_cast<size_t>(fileNames.size()) && tagTitlesUsable(bookTitle, trimmed);
  QStringList titles;
  for (qsizetype i = 0; i < fileNames.size(); ++i) {
    if (useTags) {
      titles.append(*trimmed[static_cast<size_t>(i)]);
      continue;
    }
    // The fallback counts files from 1: a third file named "_.mp3" cleans to nothing and becomes
    // "Chapter 3".
    titles.append(cleanChapterStem(fileNames[i], bookTitle).value_or(QStringLiteral("Chapter %1").arg(i + 1)));
  }
  return titles;
}

}  // namespace vn::audioingest
