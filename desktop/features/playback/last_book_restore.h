// At start-up the book the listener was last on is loaded again, paused at
// its saved place, once the home feed names it: the dock shows it, and Space
// or the media keys' Play resume it without opening it first.
#pragma once

#include <QObject>

#include <memory>

#include "shared/core/services/registry.h"

namespace vn::playback {

// Watching it arms the restore: the first home feed with a book in its
// continue-listening list loads that book, without playing it, unless a book
// is in the player by then. It acts once.
extern const services::Provider<std::shared_ptr<QObject>> lastBookRestoreProvider;

}  // namespace vn::playback
