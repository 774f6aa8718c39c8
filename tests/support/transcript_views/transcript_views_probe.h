// Every view of one book's transcript files, built in a registry and watched,
// so a test tells which of them a writer's change reached: the words-read
// counts and display lines of each chapter, the lines of the chapter now
// playing and the book's completion. The registry needs a database and an
// audio player.
#pragma once

#include "shared/core/services/registry.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <set>

namespace vn::test {

class TranscriptViewsProbe {
 public:
  TranscriptViewsProbe(services::Registry& registry, QString bookId, std::set<int> chapters);
  ~TranscriptViewsProbe();

  // The chapters whose cached words-read counts are gone.
  std::set<int> wordsEvicted() const;
  // The chapters whose display lines are read again.
  std::set<int> linesReloaded() const;
  bool playingLinesReloaded() const;
  bool completionComputedAgain() const;
  // Every step, for all of `chapters`.
  bool reachedEverything(const std::set<int>& chapters) const;

 private:
  services::Registry& registry_;
  QString bookId_;
  std::set<int> chapters_;
  QObject context_;
  std::map<int, std::shared_ptr<const void>> lines_;
  std::shared_ptr<const void> completion_;
};

}  // namespace vn::test
