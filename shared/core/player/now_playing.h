// NowPlaying: the book the player shows (title, author, cover) while it is
// loaded, for the dock, the media controls and the tray.
#pragma once

#include "shared/core/services/registry.h"

#include <QString>

#include <optional>

namespace vn::player {

struct NowPlaying {
  QString bookId;
  QString title;
  std::optional<QString> author;
  std::optional<QString> coverPath;  // resolved onto the books folder

  bool operator==(const NowPlaying&) const = default;
};

// None at first; set when a book becomes ready, cleared when a load starts,
// fails or the book is discarded.
class NowPlayingNotifier : public services::Notifier<std::optional<NowPlaying>> {
 public:
  NowPlayingNotifier() : Notifier(std::nullopt) {}
  void set(std::optional<NowPlaying> next) { setState(std::move(next)); }
};

extern const services::NotifierProvider<NowPlayingNotifier> nowPlayingProvider;

}  // namespace vn::player
