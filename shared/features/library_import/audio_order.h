// The one order of audio files wherever files become chapters: disc by disc,
// then track by track, otherwise by path, with digit runs compared by value
// ("Chapter 2" before "Chapter 10"); and the rule that decides whether a set
// of files has usable track numbers, from their names or their tags.
#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vn::libraryimport {

struct AudioOrderKey {
  QString path;  // absolute or relative, either separator
  int disc = 0;  // 0 when the file has none
  std::optional<int> track;

  bool operator==(const AudioOrderKey&) const = default;
};

// Negative, zero or positive.
int compareAudioOrder(const AudioOrderKey& a, const AudioOrderKey& b);
int compareAudioPaths(const QString& a, const QString& b);

// One track number or none per path, in the order of `paths`: the numbers in
// the file names or the tag numbers, whichever identifies every file (names
// first unless the tags have more distinct values); otherwise all none. Tag
// numbers of another count than `paths` are ignored.
std::vector<std::optional<int>> resolveTrackNumbers(const QStringList& paths,
                                                    const std::vector<std::optional<int>>& tagTracks = {});

// A new list of the items in key order; each key is computed once.
template <class T>
std::vector<T> sortByAudioOrder(const std::vector<T>& items, const std::function<AudioOrderKey(const T&)>& keyOf) {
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

}  // namespace vn::libraryimport
