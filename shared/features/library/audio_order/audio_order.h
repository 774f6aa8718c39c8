// The order listeners expect of a book's audio files: disc by disc, then
// track by track, otherwise by name with numbers compared by value (Chapter 2
// before Chapter 10), and the rule for when a set of files has track numbers.
#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace vn::audioorder {

// The sort key of one audio file, built by the caller.
struct AudioOrderKey {
  QString path;                // absolute or relative, either separator
  int disc = 0;                // 0 when the file has none
  std::optional<int> track;

  bool operator==(const AudioOrderKey&) const = default;
};

// Natural order of two paths, segment by segment (both separators, empty
// segments dropped), digit runs by value; ties go to the plain text order.
// Negative, zero or positive.
int compareAudioPaths(const QString& a, const QString& b);

// The smaller disc first; then, when both tracks are present and differ, the
// smaller track; otherwise the natural path order.
int compareAudioOrder(const AudioOrderKey& a, const AudioOrderKey& b);

// A new list of the same items in key order; each key is computed once.
template <class T, class KeyOf>
std::vector<T> sortByAudioOrder(const std::vector<T>& items, KeyOf keyOf) {
  std::vector<std::pair<AudioOrderKey, const T*>> keyed;
  keyed.reserve(items.size());
  for (const T& item : items) keyed.emplace_back(keyOf(item), &item);
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return compareAudioOrder(a.first, b.first) < 0; });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const auto& entry : keyed) sorted.push_back(*entry.second);
  return sorted;
}

using TrackNumbers = std::vector<std::optional<int>>;

// One track number or none per path, in the order of `paths`: the first run
// of digits (at most 9) of each file name without extension, or `tagTracks`
// (ignored unless it has one entry per path), whichever names every file with
// a number of its own; the list with more distinct numbers is tried first, a
// tie preferring the names. All none when neither identifies every file.
TrackNumbers resolveTrackNumbers(const QStringList& paths, const std::optional<TrackNumbers>& tagTracks = std::nullopt);

}  // namespace vn::audioorder
