// ListeningPlace: where the listener is in the book the player holds, as the
// player session keeps it from its own state and the engine. It changes with
// every position tick; the saves, the progress upload, the phone place
// stamper and the place exchange all read it, each at its own pace.
#pragma once

#include "shared/core/services/registry.h"

#include <QString>

#include <optional>

namespace vn::player {

struct ListeningPlace {
  // The book loaded and held by the engine; none while nothing is, while a
  // book loads, and once the engine lost its sources.
  std::optional<QString> bookId;
  qint64 positionMs = 0;  // on the book's timeline
  // Heard now: playback was asked for, has not reached the end, and nothing
  // failed since.
  bool playing = false;

  // The same place as a save writes it: the logical chapter and the
  // position inside it.
  int chapterOrdinal = 0;
  qint64 chapterPositionMs = 0;
  qint64 durationMs = 0;  // the book's
  // The engine's own flags behind `playing`: asked to play and not stopped
  // (still true at the end), and at the end of the last item.
  bool playRequested = false;
  bool finished = false;

  bool operator==(const ListeningPlace&) const = default;
};

// No place at first; only the player session sets it.
class ListeningPlaceNotifier : public services::Notifier<ListeningPlace> {
 public:
  ListeningPlaceNotifier() : Notifier(ListeningPlace{}) {}
  void set(ListeningPlace next) { setState(std::move(next)); }
};

extern const services::NotifierProvider<ListeningPlaceNotifier> listeningPlaceProvider;

}  // namespace vn::player
