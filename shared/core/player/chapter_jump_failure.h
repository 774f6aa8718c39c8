// ChapterJumpFailure: published each time a jump to another chapter of the
// loaded book failed, so a screen can say so.
#pragma once

#include "shared/core/services/registry.h"

#include <QString>

#include <optional>

namespace vn::player {

struct ChapterJumpFailure {
  QString bookId;
  bool operator==(const ChapterJumpFailure&) const = default;
};

// None at first; every failed jump publishes anew, equal or not, so
// listeners hear each one.
class ChapterJumpFailureNotifier : public services::Notifier<std::optional<ChapterJumpFailure>> {
 public:
  ChapterJumpFailureNotifier() : Notifier(std::nullopt) {}
  void publish(const QString& bookId) { publishState(ChapterJumpFailure{bookId}); }
};

extern const services::NotifierProvider<ChapterJumpFailureNotifier> chapterJumpFailureProvider;

}  // namespace vn::player
