// The chapters a phone job redoes.
#include "desktop/data/phone/jobs/chapters_to_redo.h"

#include "shared/core/sync/bundle/bundle_import_plan.h"

namespace vn::phoneengine {

// Uses the desktop model's rank as a bar: a chapter that has a usable transcript is picked when
// its provenance ranks strictly below it. With a desktop rank of 2, ranks 1 and missing are
// picked, while 2 and 3 stay.
std::set<int> chaptersToRedo(const std::vector<ChapterTranscriptFacts>& facts, const QString& desktopModel) {
  const auto desktop = sync::engineRank(std::nullopt, desktopModel);
  if (!desktop) return {};
  std::set<int> redo;
  for (const auto& chapter : facts) {
    if (!chapter.transcriptValid || !chapter.coverageReady) continue;
    if (sync::engineRank(chapter.provenance).value_or(-1) < *desktop) redo.insert(chapter.chapterIndex);
  }
  return redo;
}

}  // namespace vn::phoneengine
