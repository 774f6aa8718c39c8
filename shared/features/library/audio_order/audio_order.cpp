// Natural path order, the order key comparison and track numbers.
#include "shared/features/library/audio_order/audio_order.h"

#include "shared/core/storage/path_name.h"

#include <QSet>

namespace vn::audioorder {

namespace {

// Reduces a comparison result to -1, 0 or 1, since QString::compare promises only the sign.
int sign(int value) { return (value > 0) - (value < 0); }

// QChar::isDigit would also accept digits of other scripts, which the subtraction of u'0' in
// numberInName would turn into wrong values.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The path's segments: either separator, empty segments dropped.
QStringList segments(const QString& path) {
  QString slashed = path;
  slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Maximal runs of ASCII digits alternating with runs of anything else.
QStringList tokens(const QString& segment) {
  QStringList out;
  qsizetype start = 0;
  for (qsizetype i = 1; i <= segment.size(); ++i) {
    if (i == segment.size() || isAsciiDigit(segment[i]) != isAsciiDigit(segment[i - 1])) {
      out.push_back(segment.mid(start, i - start));
      start = i;
    }
  }
  return out;
}

// Two digit runs by value, at any length: leading zeros off (one digit kept),
// then the shorter is smaller, then digit by digit.
int compareDigitRuns(const QString& a, const QString& b) {
  // "007" becomes "7" and "000" becomes "0". The views point into a and b, so nothing is copied or
  // converted to an integer that could overflow.
  const auto significant = [](const QString& run) {
    qsizetype zeros = 0;
    while (zeros + 1 < run.size() && run[zeros] == u'0') ++zeros;
    return QStringView(run).mid(zeros);
  };
  const QStringView x = significant(a), y = significant(b);
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  // At equal length, character order of digits is the same as numeric order.
  return sign(x.compare(y));
}

// Case is ignored and digit runs compare by value, so "Track 2" comes before "track 10". "01" and
// "1" tie here, and compareAudioPaths settles that later.
int compareNaturalSegment(const QString& a, const QString& b) {
  const QStringList left = tokens(a.toLower()), right = tokens(b.toLower());
  const qsizetype shared = std::min(left.size(), right.size());
  for (qsizetype i = 0; i < shared; ++i) {
    const QString& x = left[i];
    const QString& y = right[i];
    const int order = isAsciiDigit(x[0]) && isAsciiDigit(y[0]) ? compareDigitRuns(x, y) : sign(x.compare(y));
    if (order != 0) return order;
  }
  // All shared tokens are equal, so the name that ends first sorts first: "part" before "part 2".
  return sign(static_cast<int>(left.size() - right.size()));
}

// The first run of digits of the file name without extension, at most 9 long.
std::optional<int> numberInName(const QString& path) {
  const QString stem = storage::pathStem(path);
  qsizetype i = 0;
  while (i < stem.size() && !isAsciiDigit(stem[i])) ++i;
  if (i == stem.size()) return std::nullopt;
  int value = 0;
  // Nine digits reach at most 999,999,999, which fits an int, while a tenth could overflow. Later
  // digits are dropped, so "1234567890" yields 123456789.
  for (int taken = 0; i < stem.size() && isAsciiDigit(stem[i]) && taken < 9; ++i, ++taken) {
    value = value * 10 + (stem[i].unicode() - u'0');
  }
  return value;
}

// Files without a number are not counted: {1, 1, none, 2} gives 2.
qsizetype distinctCount(const TrackNumbers& numbers) {
  QSet<int> seen;
  for (const std::optional<int>& n : numbers) {
    if (n) seen.insert(*n);
  }
  return seen.size();
}

// True only when each file has a number and no two share one; an empty list does not qualify.
bool identifiesEveryFile(const TrackNumbers& numbers) {
  if (numbers.empty()) return false;
  for (const std::optional<int>& n : numbers) {
    if (!n) return false;
  }
  return distinctCount(numbers) == static_cast<qsizetype>(numbers.size());
}

}  // namespace

int compareAudioPaths(const QString& a, const QString& b) {
  const QStringList left = segments(a), right = segments(b);
  const qsizetype shared = std::min(left.size(), right.size());
  for (qsizetype i = 0; i < shared; ++i) {
    if (const int order = compareNaturalSegment(left[i], right[i]); order != 0) return order;
  }
  if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
  // Paths that differ only in case, leading zeros or separators tie above. The raw comparison
  // separates them, so 0 is returned only for identical strings and the order stays the same
  // between runs.
  return sign(a.compare(b));
}

int compareAudioOrder(const AudioOrderKey& a, const AudioOrderKey& b) {
  if (a.disc != b.disc) return a.disc < b.disc ? -1 : 1;
  if (a.track && b.track && *a.track != *b.track) return *a.track < *b.track ? -1 : 1;
  return compareAudioPaths(a.path, b.path);
}

TrackNumbers resolveTrackNumbers(const QStringList& paths, const std::optional<TrackNumbers>& tagTracks) {
  TrackNumbers fromNames;
  fromNames.reserve(paths.size());
  for (const QString& path : paths) fromNames.push_back(numberInName(path));
  // Tags are matched to paths by index, so a list of another length is discarded whole and treated
  // as having no numbers.
  const TrackNumbers fromTags = tagTracks && static_cast<qsizetype>(tagTracks->size()) == paths.size()
                                    ? *tagTracks
                                    : TrackNumbers(paths.size());
  // The source with more distinct numbers is tried first, and a tie goes to the names. Names {1,
  // 1, 2} against tags {1, 2, 3} count 2 and 3, so the tags win.
  const bool namesFirst = distinctCount(fromNames) >= distinctCount(fromTags);
  const TrackNumbers& first = namesFirst ? fromNames : fromTags;
  const TrackNumbers& second = namesFirst ? fromTags : fromNames;
  if (identifiesEveryFile(first)) return first;
  if (identifiesEveryFile(second)) return second;
  // The sources are never mixed: if neither numbers the whole set uniquely, each path gets an
  // empty entry, and the result still has one entry per path.
  return TrackNumbers(paths.size());
}

}  // namespace vn::audioorder
