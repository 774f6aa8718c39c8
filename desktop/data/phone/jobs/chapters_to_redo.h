// Which chapters of a book a phone job transcribes again: those whose
// transcript a weaker model made than the one the desktop uses now.
#pragma once

#include "desktop/data/phone/jobs/book_matcher.h"

#include <QString>

#include <set>
#include <vector>

namespace vn::phoneengine {

// Empty when the desktop's model has no tier. Otherwise the chapters with a
// valid transcript whose file exists and whose provenance tier is lower, a
// missing tier counting as -1 (such a transcript is always redone).
std::set<int> chaptersToRedo(const std::vector<ChapterTranscriptFacts>& facts, const QString& desktopModel);

}  // namespace vn::phoneengine
