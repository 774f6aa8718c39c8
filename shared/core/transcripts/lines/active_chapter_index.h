// ActiveChapterIndexNotifier: the chapter index of a book's chapter now
// playing, 0 while another book (or none) plays. It follows the player
// session and, for books of one or several files, the engine's current item.
// Values that come from the session or the engine arrive through the event
// loop, so nothing it feeds changes while a screen is being built.
#pragma once

#include "shared/core/services/async_value.h"

#include <QString>

#include <functional>
#include <memory>

namespace vn::audio {
class AudioPlayer;
}
namespace vn::player {
class PlayerSessionNotifier;
}

namespace vn::transcriptlines {

class ActiveChapterIndexNotifier : public services::Notifier<services::AsyncValue<int>> {
 public:
  using PlayerSource = std::function<std::shared_ptr<audio::AudioPlayer>()>;

  // `player` is asked for only while the session is about this book.
  ActiveChapterIndexNotifier(QString bookId, std::shared_ptr<player::PlayerSessionNotifier> session,
                             PlayerSource player);

 private:
  void follow();
  void followPlayer();
  void deliverLater(int index);
  void deliverError(std::exception_ptr error);

  QString bookId_;
  std::shared_ptr<player::PlayerSessionNotifier> session_;
  PlayerSource playerSource_;
  std::shared_ptr<audio::AudioPlayer> player_;
  QMetaObject::Connection indexConnection_;
};

}  // namespace vn::transcriptlines
