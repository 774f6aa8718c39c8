// Following the session and the engine's current item.
#include "shared/core/transcripts/lines/active_chapter_index.h"

#include "shared/core/audio/audio_player.h"
#include "shared/core/player/player_session.h"

#include <QTimer>

#include <algorithm>

namespace vn::transcriptlines {

using Value = services::AsyncValue<int>;

namespace {

// The chapter index at `position` in the list; 0 for none or out of range.
int chapterIndexAt(const std::vector<db::BookChapter>& chapters, std::optional<int> position) {
  // The position is a place in the list, while the result is the chapterIndex stored there; the
  // two may differ.
  if (!position || *position < 0 || *position >= static_cast<int>(chapters.size())) return 0;
  return static_cast<int>(chapters[static_cast<size_t>(*position)].chapterIndex);
}

}  // namespace

ActiveChapterIndexNotifier::ActiveChapterIndexNotifier(QString bookId,
                                                       std::shared_ptr<player::PlayerSessionNotifier> session,
                                                       PlayerSource player)
    : Notifier(Value::loading()),
      bookId_(std::move(bookId)),
      session_(std::move(session)),
      playerSource_(std::move(player)) {
  // With `this` as the context object, the connection ends with the notifier and the lambda cannot
  // run on a destroyed one.
  QObject::connect(session_.get(), &services::NotifierBase::changed, this, [this] { follow(); });
  follow();
}

// Runs at construction and on every session change, and picks one of three ways: another book
// gives 0, an embedded timeline takes the chapter from the session, and anything else follows the
// player's current item.
void ActiveChapterIndexNotifier::follow() {
  const player::PlayerSessionState& s = session_->state();
  if (s.bookId != bookId_) {
    // Both the connection and the player are dropped, so item changes made for another book no
    // longer arrive here, and followPlayer subscribes afresh when this book returns.
    QObject::disconnect(indexConnection_);
    player_.reset();
    deliverLater(0);
    return;
  }
  if (s.topology == audio::AudioTopology::embeddedTimeline) {
    QObject::disconnect(indexConnection_);
    player_.reset();
    const int last = static_cast<int>(s.chapters.size()) - 1;
    // The empty list is handled first because std::clamp needs an upper bound that is not below
    // the lower one. With three chapters, ordinal 5 becomes 2 and -1 becomes 0.
    const int ordinal = last < 0 ? 0 : std::clamp(s.activeChapterOrdinal, 0, last);
    setState(Value::data(s.chapters.empty() ? 0 : chapterIndexAt(s.chapters, ordinal)));
    return;
  }
  followPlayer();
}

void ActiveChapterIndexNotifier::followPlayer() {
  // Subscribes once; while player_ is set, later session changes only look the index up again. If
  // the source throws or gives null, player_ stays empty and the next session change tries again.
  if (!player_) {
    try {
      player_ = playerSource_();
    } catch (...) {
      deliverError(std::current_exception());
      return;
    }
    if (!player_) return;
    indexConnection_ = services::listen<std::optional<int>>(
        player_->currentIndexStream(), this,
        [this](const std::optional<int>& index) { deliverLater(chapterIndexAt(session_->state().chapters, index)); },
        [this](std::exception_ptr error) { deliverError(error); });
    return;
  }
  // The chapter list may have changed under the same item.
  const std::optional<int> index = player_->currentIndexStream()->latest().value.value_or(std::nullopt);
  deliverLater(chapterIndexAt(session_->state().chapters, index));
}

void ActiveChapterIndexNotifier::deliverLater(int index) {
  // The index is fixed when the call is made and set on a later turn of the event loop. A notifier
  // destroyed before then cancels the timer, as it is the context object.
  QTimer::singleShot(0, this, [this, index] { setState(Value::data(index)); });
}

void ActiveChapterIndexNotifier::deliverError(std::exception_ptr error) {
  // The failure carries the last known index along, read when the timer fires, so
  // transcriptLinesProvider can stay on the same chapter after an error.
  QTimer::singleShot(0, this, [this, error] { setState(Value::failure(error, state().value)); });
}

}  // namespace vn::transcriptlines
