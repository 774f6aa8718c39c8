// Natural audio order and track numbers.
#include "shared/features/library_import/audio_order.h"

#include "shared/core/storage/path_name.h"

#include <set>

namespace vn::libraryimport {

namespace {

// Orders audio files naturally and decides whether their track numbers can be used. Paths are cut
// into segments and segments into digit and text runs, which are compared pairwise until one
// differs. Track numbers are read from file names or tags and accepted only as a complete set
// without duplicates; otherwise each path gets none and ordering can fall back to the path.
int sign(int value) { return (value > 0) - (value < 0); }

// ASCII only, unlike QChar::isDigit; digits of other scripts are treated as text.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

QStringList segmentsOf(const QString& path) {
  QString slashed = path;
  slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Empty parts are dropped, so "/a//b" and "a\b" give the same segments.
  return slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Maximal runs of ASCII digits alternating with runs of anything else.
QStringList tokensOf(const QString& segment) {
  // "Chapter 10b" becomes "Chapter ", "10" and "b". No token is empty, which is why callers may
  // read its first character.
  QStringList tokens;
  for (qsizetype i = 0; i < segment.size();) {
    const bool digits = isDigit(segment[i]);
    qsizetype end = i;
    while (end < segment.size() && isDigit(segment[end]) == digits) ++end;
    tokens << segment.mid(i, end - i);
    i = end;
  }
  return tokens;
}

// By value at any length: leading zeros dropped (one digit kept), then the
// shorter run is smaller, equal lengths compare digit by digit.
int compareDigitRuns(const QString& a, const QString& b) {
  const auto strip = [](const QString& run) {
    qsizetype first = 0;
    while (first + 1 < run.size() && run[first] == QLatin1Char('0')) ++first;
    return run.mid(first);
  };
  const QString x = strip(a), y = strip(b);
  // "007" against "12" becomes "7" against "12", and the shorter one is smaller. No conversion to
  // a number takes place, so long runs cannot overflow.
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return sign(x.compare(y));
}

int compareNaturalSegment(const QString& a, const QString& b) {
  const QStringList x = tokensOf(a.toLower()), y = tokensOf(b.toLower());
  for (qsizetype i = 0; i < x.size() && i < y.size(); ++i) {
    // A digit run facing a text run is compared as text; only two digit runs are compared by
    // value.
    const bool digits = isDigit(x[i][0]) && isDigit(y[i][0]);
    const int order = digits ? compareDigitRuns(x[i], y[i]) : sign(x[i].compare(y[i]));
    if (order != 0) return order;
  }
  return sign(int(x.size() - y.size()));
}

std::optional<int> nameTrack(const QString& path) {
  QString name = storage::lastPathComponent(path);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Without the extension, "Intro.mp3" has no track instead of 3. A name whose only dot comes
  // first is kept whole.
  if (dot > 0) name.truncate(dot);
  qsizetype start = 0;
  while (start < name.size() && !isDigit(name[start])) ++start;
  if (start == name.size()) return std::nullopt;
  // At most nine digits are taken, so the value, 999999999 at most, fits an int. "01 - Part 2.mp3"
  // gives 1, as only the first run counts.
  qsizetype end = start;
  while (end < name.size() && isDigit(name[end]) && end - start < 9) ++end;
  return name.mid(start, end - start).toInt();
}

size_t distinctCount(const std::vector<std::optional<int>>& list) {
  std::set<int> values;
  for (const std::optional<int>& v : list) {
    if (v) values.insert(*v);
  }
  return values.size();
}

// Tracks 1, 2, 2 fail, and so does a list with a gap, since either would leave some files without
// a place of their own.
bool identifiesEveryFile(const std::vector<std::optional<int>>& list) {
  if (list.empty()) return false;
  for (const std::optional<int>& v : list) {
    if (!v) return false;
  }
  return distinctCount(list) == list.size();
}

}  // namespace

int compareAudioOrder(const AudioOrderKey& a, const AudioOrderKey& b) {
  if (a.disc != b.disc) return a.disc < b.disc ? -1 : 1;
  // Tracks count only when both files have one and they differ; otherwise the path decides. Disc 1
  // track 9 still precedes disc 2 track 1.
  if (a.track && b.track && *a.track != *b.track) return *a.track < *b.track ? -1 : 1;
  return compareAudioPaths(a.path, b.path);
}

int compareAudioPaths(const QString& a, const QString& b) {
  const QStringList x = segmentsOf(a), y = segmentsOf(b);
  for (qsizetype i = 0; i < x.size() && i < y.size(); ++i) {
    if (const int order = compareNaturalSegment(x[i], y[i]); order != 0) return order;
  }
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  // Breaks natural ties such as "Track 1" and "track 01", so only identical paths compare equal.
  return sign(a.compare(b));
}

std::vector<std::optional<int>> resolveTrackNumbers(const QStringList& paths,
                                                    const std::vector<std::optional<int>>& tagTracks) {
  std::vector<std::optional<int>> names;
  for (const QString& path : paths) names.push_back(nameTrack(path));
  const std::vector<std::optional<int>> tags =
      tagTracks.size() == size_t(paths.size()) ? tagTracks : std::vector<std::optional<int>>(size_t(paths.size()));
  // With name numbers 1, 1, 1 and tags 1, 2, 3, the tags have more distinct values and are tried
  // first. Equal counts favour the names.
  const bool namesFirst = distinctCount(names) >= distinctCount(tags);
  const auto& first = namesFirst ? names : tags;
  const auto& second = namesFirst ? tags : names;
  if (identifiesEveryFile(first)) return first;
  if (identifiesEveryFile(second)) return second;
  return std::vector<std::optional<int>>(size_t(paths.size()));
}

}  // namespace vn::libraryimport
