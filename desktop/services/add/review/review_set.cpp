// The editable model behind the review step.
#include "desktop/services/add/review/review_set.h"

#include <QHash>

#include <algorithm>

#include "shared/core/storage/path_name.h"

namespace vn::review {

using importscanner::ScanCandidate;
using importscanner::ScanFile;
using importscanner::ScanFlag;

namespace {

// Holds the logic for reviewing scanned books before they are imported. fromScan turns scan
// candidates and optional preflight findings into shared items, the change methods edit those
// items in place, and buildCandidates and skipped read the result back out. A merge moves no
// files: members just carry the primary's id in mergedInto, and their files are joined when
// buildCandidates runs. Likewise a split is just a stored position until then, whereas splitByPart
// replaces the item in the set at once. Groups and counts are worked out from the items on each
// call, so a change needs no refresh step.
QString partTwoTitle(const QString& title) { return title + QStringLiteral(" (part 2)"); }

// The folder a file was gathered from inside the book folder: the
// second-to-last segment of its name, or empty text for a file of the book
// folder itself.
QString partFolderOf(const ScanFile& file) {
  // Only the innermost folder counts: "Part 1/01.mp3" gives "Part 1", "Disc 2/Part 1/01.mp3" also
  // gives "Part 1", and a plain "01.mp3" has one segment and gives empty text.
  const QStringList segments = file.name.split(QLatin1Char('/'));
  return segments.size() < 2 ? QString() : segments.at(segments.size() - 2);
}

}  // namespace

ReviewItem ReviewItem::fromCandidate(const ScanCandidate& candidate,
                                     std::optional<importpreflight::CandidateCheck> check) {
  ReviewItem item;
  // The item keeps the whole candidate beside the editable copies of its values, so the scanned
  // title, file list and id stay available after the user has changed the copies.
  item.candidate = candidate;
  item.title = candidate.title;
  item.author = candidate.author.value_or(QString());
  item.narrator = candidate.narrator.value_or(QString());
  item.files = candidate.audio;
  // The scan can tell only that the path is known, so the other details of the duplicate stay
  // empty. dupChoice starts as skip, which leaves such a book out until the user chooses to add it
  // again.
  if (candidate.has(ScanFlag::alreadyInLibrary)) item.duplicate = DuplicateInfo{DuplicateReason::path, {}, {}, {}};
  item.check = std::move(check);
  return item;
}

bool ReviewItem::isProtected() const { return candidate.audio.empty() && !candidate.drm.empty(); }

bool ReviewItem::isNotAudio() const {
  // Applies to one-file books alone, and needs a peek that has already run. Before that the item
  // does not count as unreadable on this ground.
  return candidate.audio.size() == 1 && peek && peek->probeFailed;
}

bool ReviewItem::isUnreadable() const {
  if (isNotAudio()) return true;
  // all_of is true for an empty range, so without this test a book with no audio would count as
  // unreadable. Without a preflight check there are no bad paths to compare with.
  if (candidate.audio.empty() || !check) return false;
  const QSet<QString> bad = check->badPaths();
  // One good file is enough to keep the book: with 3 audio files and 2 bad paths the item can
  // still be added.
  return std::all_of(candidate.audio.begin(), candidate.audio.end(),
                     [&](const ScanFile& file) { return bad.contains(file.path); });
}

bool ReviewItem::hasDecision() const { return duplicate || splitSuggestion || !mergeWith.isEmpty(); }

ReviewGroup ReviewItem::group() const {
  // Tested first, so a duplicate that also cannot be read lands in cantAdd and the user is not
  // asked for a choice that could have no effect.
  if (isProtected() || isUnreadable()) return ReviewGroup::cantAdd;
  return hasDecision() ? ReviewGroup::needsDecision : ReviewGroup::ready;
}

ReviewSet ReviewSet::fromScan(const std::vector<ScanCandidate>& candidates,
                              const importpreflight::PreflightReport* report) {
  ReviewSet set;
  set.items.reserve(candidates.size());
  for (const auto& candidate : candidates) {
    std::optional<importpreflight::CandidateCheck> check;
    if (report) {
      // A candidate the report does not know keeps an empty check, the same as when no report was
      // given.
      if (const auto* found = report->find(candidate.id)) check = *found;
    }
    set.items.push_back(std::make_shared<ReviewItem>(ReviewItem::fromCandidate(candidate, std::move(check))));
  }
  return set;
}

std::shared_ptr<ReviewItem> ReviewSet::byId(const QString& id) const {
  for (const auto& item : items) {
    if (item->id() == id) return item;
  }
  return nullptr;
}

std::vector<std::shared_ptr<ReviewItem>> ReviewSet::inGroup(ReviewGroup group) const {
  std::vector<std::shared_ptr<ReviewItem>> found;
  for (const auto& item : items) {
    if (item->group() == group) found.push_back(item);
  }
  return found;
}

std::vector<std::shared_ptr<ReviewItem>> ReviewSet::membersOf(const ReviewItem& item) const {
  std::vector<std::shared_ptr<ReviewItem>> members;
  for (const auto& other : items) {
    if (other->mergedInto == item.id()) members.push_back(other);
  }
  return members;
}

bool ReviewSet::isMergedPrimary(const ReviewItem& item) const { return !membersOf(item).empty(); }

std::vector<ScanCandidate> ReviewSet::buildCandidates() const {
  // Each book's merged members, in the set's order, gathered in one pass:
  // asking the whole set for every book's members grows with the square of
  // a large library.
  QHash<QString, std::vector<std::shared_ptr<ReviewItem>>> membersById;
  for (const auto& other : items) {
    if (other->mergedInto) membersById[*other->mergedInto].push_back(other);
  }
  // An empty list with a name, so both branches of the conditional below are the same kind of
  // object and the loop refers to the stored members without copying the vector.
  const std::vector<std::shared_ptr<ReviewItem>> none;
  std::vector<ScanCandidate> out;
  for (const auto& item : items) {
    // Merged members are passed over here because their files travel with their primary below.
    if (!item->included || item->isProtected() || item->isUnreadable() || item->mergedInto) continue;
    if (item->duplicate && item->dupChoice == DupChoice::skip) continue;

    std::vector<ScanFile> files = item->files;
    bool membersContributed = false;
    const auto found = membersById.constFind(item->id());
    for (const auto& member : found == membersById.constEnd() ? none : *found) {
      if (!member->included || member->isProtected() || member->isUnreadable()) continue;
      files.insert(files.end(), member->files.begin(), member->files.end());
      // An included member without files changes nothing, so it must not force keepOrder on a book
      // whose own order was left alone.
      membersContributed = membersContributed || !member->files.empty();
    }

    const auto addCandidate = [&](const QString& id, const QString& title, std::vector<ScanFile> audio, bool keepOrder,
                          bool secondBook) {
      ScanCandidate candidate = item->candidate.copy(std::move(audio), id, title);
      candidate.selected = true;
      candidate.keepOrder = keepOrder;
      const QString trimmedTitle = title.trimmed();
      // A title is handed on as edited when the user typed it, or for the second half of a split,
      // whose title differs from the scanned one. Text of spaces alone counts as no edit.
      candidate.editedTitle = !trimmedTitle.isEmpty() && (item->titleEdited || secondBook)
                                  ? std::optional<QString>(trimmedTitle)
                                  : std::nullopt;
      // Unlike the title, an emptied author is passed on: empty text means the user cleared it,
      // while no value means it was never touched. The narrator works the same way.
      candidate.editedAuthor = item->authorEdited ? std::optional<QString>(item->author.trimmed()) : std::nullopt;
      candidate.editedNarrator =
          item->narratorEdited ? std::optional<QString>(item->narrator.trimmed()) : std::nullopt;
      // The chosen picture goes to the first book alone; the second half of a split gets no chosen
      // cover.
      candidate.chosenCover = secondBook ? std::nullopt : item->picture;
      out.push_back(std::move(candidate));
    };

    const int count = static_cast<int>(files.size());
    // The position is tested against the joined list of own and member files, which can be longer
    // than the list split() checked. With 5 files and splitAt 2, the first book gets files 0 and 1
    // and the second gets 2, 3 and 4.
    if (item->splitAt && *item->splitAt >= 1 && *item->splitAt < count) {
      const auto cut = files.begin() + *item->splitAt;
      addCandidate(item->id(), item->title, std::vector<ScanFile>(files.begin(), cut), true, false);
      addCandidate(item->id() + QStringLiteral("#b"), item->secondTitle.value_or(partTwoTitle(item->title)),
           std::vector<ScanFile>(cut, files.end()), true, true);
    } else {
      addCandidate(item->id(), item->title, std::move(files), membersContributed || item->reordered, false);
    }
  }
  return out;
}

std::vector<SkippedBook> ReviewSet::skipped() const {
  std::vector<SkippedBook> out;
  for (const auto& item : items) {
    // The tests below run from what the file allows to what the user chose, and the first match
    // gives the one reason listed. A protected book the user also left out is therefore reported
    // as protected.
    if (item->mergedInto) continue;
    if (item->isProtected()) {
      out.push_back({item, SkipReason::protected_});
    } else if (item->isNotAudio()) {
      out.push_back({item, SkipReason::notAudio});
    } else if (item->isUnreadable()) {
      out.push_back({item, SkipReason::unreadable});
    } else if (!item->included) {
      out.push_back({item, SkipReason::leftOut});
    } else if (item->duplicate && item->dupChoice == DupChoice::skip) {
      out.push_back({item, SkipReason::duplicate});
    }
  }
  return out;
}

void ReviewSet::toggleIncluded(ReviewItem& item) { item.included = !item.included; }

void ReviewSet::setTitle(ReviewItem& item, const QString& text) {
  item.title = text;
  item.titleEdited = true;
}

void ReviewSet::setAuthor(ReviewItem& item, const QString& text) {
  item.author = text;
  item.authorEdited = true;
}

void ReviewSet::setNarrator(ReviewItem& item, const QString& text) {
  item.narrator = text;
  item.narratorEdited = true;
}

void ReviewSet::merge(ReviewItem& primary, const std::vector<std::shared_ptr<ReviewItem>>& others) {
  const QString primaryId = primary.id();
  for (const auto& other : others) {
    // The primary may appear in its own list; joining it to itself would hide the book from
    // buildCandidates.
    if (other->id() == primaryId) continue;
    // The set records one level: an other's own members now name the new
    // primary, or their files would be neither imported nor listed as skipped.
    for (const auto& member : membersOf(*other)) member->mergedInto = primaryId;
    other->mergedInto = primaryId;
  }
  // Must come after the loop. If B was a member of A and A now joins B, the loop has set B's
  // mergedInto to B's own id, and this clears it so that B stands as a book again.
  primary.mergedInto.reset();
  if (!primary.titleEdited) {
    // A title the user typed is kept. Otherwise the base of the scanned title is used, or the full
    // scanned title when no base is left.
    const QString base = baseTitle(primary.candidate.title);
    primary.title = base.isEmpty() ? primary.candidate.title : base;
  }
}

bool ReviewSet::mergeIds(const QStringList& ids) {
  std::vector<std::shared_ptr<ReviewItem>> found;
  for (const auto& id : ids) {
    auto item = byId(id);
    // Unknown ids and repeats are dropped, so the count below is of distinct items: the ids a, a,
    // x with x unknown leave one item and nothing is merged.
    if (item && std::find(found.begin(), found.end(), item) == found.end()) found.push_back(std::move(item));
  }
  if (found.size() < 2) return false;
  // The set's order decides, not the order of the ids: the earliest item becomes the primary and
  // the files of the others follow in list order.
  std::sort(found.begin(), found.end(),
            [this](const auto& a, const auto& b) { return indexOf(*a) < indexOf(*b); });
  const auto primary = found.front();
  merge(*primary, std::vector<std::shared_ptr<ReviewItem>>(found.begin() + 1, found.end()));
  return true;
}

void ReviewSet::unmerge(ReviewItem& primary) {
  for (const auto& member : membersOf(primary)) member->mergedInto.reset();
}

bool ReviewSet::split(ReviewItem& item, int at, std::optional<QString> secondTitle) {
  // Both halves need a file: with 3 files, 1 and 2 are accepted, while 0 and 3 are refused and
  // leave the item unchanged.
  if (at < 1 || at >= static_cast<int>(item.files.size())) return false;
  item.splitAt = at;
  // A title given by the caller wins, then the suggested one, then the item's present title with
  // the part two ending.
  if (secondTitle) {
    item.secondTitle = std::move(secondTitle);
  } else if (item.splitSuggestion) {
    item.secondTitle = item.splitSuggestion->secondTitle;
  } else {
    item.secondTitle = partTwoTitle(item.title);
  }
  return true;
}

void ReviewSet::unsplit(ReviewItem& item) {
  item.splitAt.reset();
  item.secondTitle.reset();
}

bool ReviewSet::splitByPart(ReviewItem& item) {
  const int position = indexOf(item);
  if (position < 0 || item.files.empty()) return false;
  std::vector<std::vector<ScanFile>> runs{{item.files.front()}};
  for (std::size_t i = 1; i < item.files.size(); ++i) {
    // A new run starts at each change of folder, not once per folder: files from A, A, B, A make
    // three runs, so the import order stays as it was.
    if (partFolderOf(item.files[i]) != partFolderOf(item.files[i - 1])) runs.emplace_back();
    runs.back().push_back(item.files[i]);
  }
  if (runs.size() < 2) return false;

  std::vector<std::shared_ptr<ReviewItem>> parts;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const ScanFile& first = runs[k].front();
    QString label = partFolderOf(first);
    // Files of the book folder itself have no part folder to name the new book after, so the last
    // component of the first file's path is used.
    if (!first.name.contains(QLatin1Char('/'))) label = storage::lastPathComponent(first.path);
    const QString id = item.id() + QLatin1Char('#') + QString::number(k + 1);
    const QString title = item.title + QStringLiteral(" (") + label + QLatin1Char(')');
    // Building from the candidate copies its flags too, so the duplicate mark is cleared
    // afterwards, and the user's author and narrator replace the scanned ones.
    auto part = std::make_shared<ReviewItem>(ReviewItem::fromCandidate(item.candidate.copy(runs[k], id, title)));
    part->duplicate.reset();
    part->author = item.author;
    part->narrator = item.narrator;
    part->peek = item.peek;
    part->check = item.check;
    part->inspected = true;
    // Makes buildCandidates set keepOrder, so the files of a part stay in the order they had here.
    part->reordered = true;
    parts.push_back(std::move(part));
  }
  // Hold the divided item until it is replaced; `item` may be its only owner.
  const auto divided = items[position];
  items.erase(items.begin() + position);
  items.insert(items.begin() + position, parts.begin(), parts.end());
  return true;
}

void ReviewSet::moveFile(ReviewItem& item, int from, int to) {
  const int count = static_cast<int>(item.files.size());
  if (from < 0 || from >= count) return;
  // Taking the file out shifts later slots down by one. In A B C D, moving 1 to drop position 3
  // gives target 2 and the order A C B D; moving 1 to 2 gives target 1, which is no change.
  const int target = std::clamp(from < to ? to - 1 : to, 0, count - 1);
  if (target == from) return;
  ScanFile moved = item.files[from];
  item.files.erase(item.files.begin() + from);
  item.files.insert(item.files.begin() + target, std::move(moved));
  item.reordered = true;
}

int ReviewSet::indexOf(const ReviewItem& item) const {
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Compares addresses, so a copy of an item is not found even when its id matches.
    if (items[i].get() == &item) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace vn::review
