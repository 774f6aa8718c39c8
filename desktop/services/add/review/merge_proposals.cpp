// The analyzer's merge proposals.
#include "desktop/services/add/review/merge_proposals.h"

#include <QSet>

#include <algorithm>

#include "desktop/services/add/review/review_set.h"

namespace vn::review {

void suggestMerges(const std::vector<std::shared_ptr<ReviewItem>>& items) {
  // Groups by lower-cased base title of the scanned title, in order of first appearance.
  std::vector<std::pair<QString, std::vector<std::shared_ptr<ReviewItem>>>> groups;
  for (const auto& item : items) {
    if (item->isProtected() || item->isUnreadable()) continue;
    const QString key = baseTitle(item->candidate.title).toLower();
    if (key.isEmpty()) continue;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& group) { return group.first == key; });
    if (it == groups.end()) {
      groups.push_back({key, {}});
      it = groups.end() - 1;
    }
    it->second.push_back(item);
  }

  for (const auto& [key, members] : groups) {
    if (members.size() < 2) continue;
    const bool anySuffix = std::any_of(members.begin(), members.end(), [](const auto& member) {
      const QString title = member->candidate.title.trimmed();
      return title != baseTitle(title);
    });
    if (!anySuffix) continue;
    QSet<QString> authors;
    for (const auto& member : members) {
      const QString author = member->author.trimmed().toLower();
      if (!author.isEmpty()) authors.insert(author);
    }
    if (authors.size() > 1) continue;

    for (const auto& member : members) {
      member->mergeWith.clear();
      for (const auto& other : members) {
        if (other != member) member->mergeWith.append(other->id());
      }
    }
    // Decided on the titles as they are, then applied, so that every part of
    // a pair named alike gets its scanned title back.
    std::vector<std::shared_ptr<ReviewItem>> restore;
    for (const auto& member : members) {
      if (member->titleEdited) continue;
      const QString title = member->title.trimmed();
      if (title == member->candidate.title.trimmed()) continue;
      const bool shared = std::any_of(members.begin(), members.end(), [&](const auto& other) {
        return other != member && other->title.trimmed() == title;
      });
      if (shared) restore.push_back(member);
    }
    for (const auto& member : restore) member->title = member->candidate.title;
  }
}

}  // namespace vn::review
