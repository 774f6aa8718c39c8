// What the player session hands to other parts of the app after it saved a
// place: the library's book completion and the progress sync. Both are
// injected; until their owners fill them they do nothing.
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace vn::player {

// One saved place for the progress sync.
struct ProgressUpload {
  QString bookId;
  qint64 positionMs = 0;  // global
  qint64 durationMs = 0;
  bool finished = false;   // the engine reached the end of the last item
  bool immediate = false;  // send now: the engine is not playing
  bool operator==(const ProgressUpload&) const = default;
};

struct PlayerSessionHooks {
  // BookCompletionService::maybeAutoComplete: marks the live book finished
  // unless it is already, and announces it with the title.
  std::function<QCoro::Task<void>(QString bookId, QString title)> maybeAutoComplete;
  // The progress sync's queueUpload.
  std::function<QCoro::Task<void>(ProgressUpload upload)> queueUpload;
};

// Empty operations by default: nothing is called.
extern const services::Provider<PlayerSessionHooks> playerSessionHooksProvider;

}  // namespace vn::player
