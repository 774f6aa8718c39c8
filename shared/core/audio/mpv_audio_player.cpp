// The libmpv engine: commands go out asynchronously, events come back through
// libmpv's wake-up callback onto the main thread, where they update the state
// and the streams.
#include "shared/core/audio/mpv_audio_player.h"

#include "shared/core/audio/mpv_api.h"
#include "shared/core/util/async/async_gate.h"

#include <QCoro/QCoroSignal>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace vn::audio {

using async::AsyncGate;

namespace {

// Plays a list of audio sources through one libmpv handle. Requests go out under a fresh id and
// wait in replies_; drained events settle those replies, the current Load and the state fields,
// and refresh() publishes the result. Coroutines wait on the gates of a Reply or Load. A new load
// replaces the one before it, and an error in the current load or the open item empties the
// playlist. dispose() clears a shared alive flag, so coroutines still waiting end with an
// exception instead of touching members.
QString seconds(std::chrono::milliseconds ms) { return QString::number(ms.count() / 1000.0, 'f', 3); }

// Rounds to the nearest millisecond: 1.2346 s gives 1235 ms.
std::chrono::milliseconds fromSeconds(double s) { return std::chrono::milliseconds(std::llround(s * 1000.0)); }

QString mpvError(int code) { return QString::fromUtf8(MpvApi::get().errorString(code)); }

// What libmpv opens for a source: local files as file:// URLs, so no part of
// a path is read as a protocol or an option.
QByteArray locationOf(const QUrl& uri) {
  if (uri.isLocalFile() || uri.scheme().isEmpty()) {
    return QUrl::fromLocalFile(uri.isLocalFile() ? uri.toLocalFile() : uri.toString()).toEncoded();
  }
  return uri.toEncoded();
}

}  // namespace

// One asynchronous request to libmpv and its answer. The gate opens on a
// later turn of the event loop, so waiting coroutines never resume inside
// event handling.
struct MpvAudioPlayer::Reply {
  AsyncGate gate;
  bool done = false;
  // libmpv's status code; a negative value means the request failed.
  int error = 0;
  std::optional<std::int64_t> entryId;  // of a loadfile
};

// One file being opened; settled by the FILE_LOADED or END_FILE event of its
// playlist entry.
struct MpvAudioPlayer::Load {
  AsyncGate gate;
  bool done = false;
  std::optional<QString> error;
  // Set by loadItem once it has the answer to loadfile. Until then the entry id is unknown, so
  // events are parked in the two seen fields.
  bool replied = false;
  std::optional<std::int64_t> entryId;  // none after the reply: any entry
  std::optional<std::int64_t> seenLoaded;
  std::optional<std::pair<std::int64_t, QString>> seenFailed;

  // With entry id 8 known, an event for entry 7 is ignored.
  bool matches(std::int64_t entry) const { return !entryId || *entryId == entry; }
};

// Carries libmpv's wake-ups (from its own thread) to the main thread,
// coalescing bursts into one drain.
class MpvAudioPlayer::Relay : public QObject {
 public:
  explicit Relay(std::function<void()> drain) : drain_(std::move(drain)) {}

  static void wakeup(void* self) {
    auto* relay = static_cast<Relay*>(self);
    // exchange() returns the old value, so further wake-ups stop here while a drain is already
    // queued.
    if (relay->pending_.exchange(true)) return;
    // libmpv's functions must not be called from inside its wake-up callback, so the drain is
    // queued to the relay's thread. With the relay as context, a queued call is dropped when the
    // relay is destroyed.
    QMetaObject::invokeMethod(
        relay,
        [relay] {
          // Cleared before draining, so a wake-up during the drain queues another one. Cleared
          // afterwards, it could be swallowed and its event left unread.
          relay->pending_ = false;
          relay->drain_();
        },
        Qt::QueuedConnection);
  }

 private:
  std::function<void()> drain_;
  std::atomic<bool> pending_{false};
};

namespace {

template <class T>
void openLater(const std::shared_ptr<T>& holder) {
  // done turns true at once, so later events skip this holder while the gate is still to open. The
  // captured pointer keeps the gate alive until then, even if the player has let go of the holder.
  holder->done = true;
  QMetaObject::invokeMethod(&holder->gate, [holder] { holder->gate.open(); }, Qt::QueuedConnection);
}

// Waits for a request or load to settle; throws when the player was disposed
// meanwhile, so no coroutine touches a player that is gone.
template <class T>
QCoro::Task<void> settled(std::shared_ptr<T> holder, std::weak_ptr<bool> alive) {
  if (!holder->gate.isOpen()) co_await qCoro(&holder->gate, &AsyncGate::done);
  // Asks the shared flag rather than the player, which may be destroyed by now. An expired pointer
  // and a false flag both mean disposed.
  const auto living = alive.lock();
  if (!living || !*living) throw std::logic_error("The audio player is disposed");
}

}  // namespace

// The order of steps matters: options such as config and terminal must be set before initialize(),
// and the relay must exist before its address is handed to libmpv as callback data.
MpvAudioPlayer::MpvAudioPlayer(MpvPlayerOptions options) : api_(MpvApi::get()) {
  // libmpv refuses to start unless numbers are formatted the C way.
  std::setlocale(LC_NUMERIC, "C");
  mpv_ = api_.create();
  if (!mpv_) throw std::runtime_error("libmpv could not be started");
  auto set = [this](const char* name, const QString& value) {
    api_.setOptionString(mpv_, name, value.toUtf8().constData());
  };
  if (options.audioOutput) set("ao", *options.audioOutput);
  if (options.audioDevice) set("audio-device", *options.audioDevice);
  set("vid", "no");
  set("vo", "null");
  set("audio-display", "no");
  set("terminal", "no");
  set("config", "no");
  set("load-scripts", "no");
  set("ytdl", "no");
  set("input-default-bindings", "no");
  set("idle", "yes");
  set("keep-open", "yes");  // stay on the last frame at the end, so "completed" has a position
  set("pause", "yes");      // nothing plays before play()
  set("audio-client-name", "Varnolet");
  // The volume factor maps onto mpv's percentage: 1.0 is 100, the top factor 200.
  set("volume-max", QString::number(kMaxVolume * 100));
  // A throwing constructor runs no destructor, so the handle has to be released here.
  if (api_.initialize(mpv_) < 0) {
    api_.terminateDestroy(mpv_);
    mpv_ = nullptr;
    throw std::runtime_error("libmpv could not be initialised");
  }
  // All three are observed under id 0, because handleEvent tells property changes apart by name
  // and does not look them up in replies_.
  api_.observeProperty(mpv_, 0, "eof-reached", MPV_FORMAT_FLAG);
  api_.observeProperty(mpv_, 0, "duration", MPV_FORMAT_DOUBLE);
  api_.observeProperty(mpv_, 0, "paused-for-cache", MPV_FORMAT_FLAG);

  relay_ = std::make_unique<Relay>([this] { drainEvents(); });
  positionTimer_.setInterval(options.positionInterval);
  QObject::connect(&positionTimer_, &QTimer::timeout, relay_.get(), [this] { publishPosition(position()); });
  api_.setWakeupCallback(mpv_, &Relay::wakeup, relay_.get());
}

MpvAudioPlayer::~MpvAudioPlayer() {
  // QCoro tasks start eagerly and dispose() contains no co_await, so it has run to its end before
  // the members are destroyed.
  auto ended = dispose();  // completes at once
}

void MpvAudioPlayer::ensureAlive() const {
  if (disposed_) throw std::logic_error("The audio player is disposed");
}

// ---- requests ----

std::shared_ptr<MpvAudioPlayer::Reply> MpvAudioPlayer::track(std::uint64_t id, int rc) {
  auto reply = std::make_shared<Reply>();
  // A negative code means libmpv did not queue the request and no reply event will come, so the
  // reply is settled here. Otherwise it waits in replies_ for handleCommandReply.
  if (rc < 0) {
    reply->error = rc;
    openLater(reply);
  } else {
    replies_[id] = reply;
  }
  return reply;
}

std::shared_ptr<MpvAudioPlayer::Reply> MpvAudioPlayer::command(const std::vector<QString>& args) {
  std::vector<QByteArray> bytes;
  for (const QString& a : args) bytes.push_back(a.toUtf8());
  std::vector<const char*> argv;
  // The pointers borrow from bytes, which must stay unchanged until the call returns. libmpv finds
  // the end of the list by the null pointer added after them.
  for (const QByteArray& b : bytes) argv.push_back(b.constData());
  argv.push_back(nullptr);
  const std::uint64_t id = nextReplyId_++;
  return track(id, api_.commandAsync(mpv_, id, argv.data()));
}

std::shared_ptr<MpvAudioPlayer::Reply> MpvAudioPlayer::loadFile(const EngineSource& source, Ms start) {
  // Named arguments, so the call means the same in every libmpv version.
  QByteArray url = locationOf(source.uri);
  // Options for this file alone: a start of 1500 ms with precise timing gives
  // "start=1.500,hr-seek=yes".
  QByteArray fileOptions = "start=" + seconds(start).toUtf8();
  if (source.options.preciseTiming) fileOptions += ",hr-seek=yes";
  QByteArray name = "loadfile";
  QByteArray flags = "replace";
  char* keys[] = {const_cast<char*>("name"), const_cast<char*>("url"), const_cast<char*>("flags"),
                  const_cast<char*>("options")};
  mpv_node values[4];
  // Must keep the order of keys, since values are paired with keys by position.
  QByteArray* texts[] = {&name, &url, &flags, &fileOptions};
  for (int i = 0; i < 4; ++i) {
    values[i].format = MPV_FORMAT_STRING;
    values[i].u.string = texts[i]->data();
  }
  mpv_node_list list{4, values, keys};
  mpv_node root;
  root.format = MPV_FORMAT_NODE_MAP;
  root.u.list = &list;
  const std::uint64_t id = nextReplyId_++;
  return track(id, api_.commandNodeAsync(mpv_, id, &root));
}

// Callers may drop the returned reply, as applyPause and stop do: replies_ holds it until its
// event arrives.
std::shared_ptr<MpvAudioPlayer::Reply> MpvAudioPlayer::setPause(bool pause) {
  int flag = pause ? 1 : 0;
  const std::uint64_t id = nextReplyId_++;
  return track(id, api_.setPropertyAsync(mpv_, id, "pause", MPV_FORMAT_FLAG, &flag));
}

// Arguments of co_await calls here are named locals: GCC 12 destroys
// temporaries made inside a co_await expression twice.
QCoro::Task<void> MpvAudioPlayer::awaitReply(std::shared_ptr<Reply> reply) {
  std::weak_ptr<bool> alive = alive_;
  co_await settled(reply, alive);
  if (reply->error < 0) throw std::runtime_error(("libmpv: " + mpvError(reply->error)).toStdString());
}

// ---- events ----

void MpvAudioPlayer::drainEvents() {
  // Tested on each turn, so the loop ends if handling an event leads to dispose(), which nulls the
  // handle.
  while (mpv_) {
    // A timeout of 0 polls without blocking. The event stays valid only until the next waitEvent
    // call, so handlers copy what they keep.
    mpv_event* event = api_.waitEvent(mpv_, 0);
    if (!event || event->event_id == MPV_EVENT_NONE) break;
    handleEvent(*event);
  }
}

void MpvAudioPlayer::handleEvent(const mpv_event& event) {
  switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
      handleCommandReply(event);
      break;
    case MPV_EVENT_START_FILE:
      // FILE_LOADED carries no entry id, so the one from the START_FILE before it is remembered.
      startedEntry_ = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
      break;
    case MPV_EVENT_FILE_LOADED:
      onFileLoaded(startedEntry_);
      break;
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(event.data);
      // END_FILE also arrives when a file is stopped or replaced; those reasons are passed over,
      // as they are neither a failure nor a finished item.
      if (end->reason == MPV_END_FILE_REASON_ERROR) {
        onFileFailed(end->playlist_entry_id, mpvError(end->error), end->error);
      } else if (end->reason == MPV_END_FILE_REASON_EOF) {
        onItemEnded();
      }
      break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto* p = static_cast<const mpv_event_property*>(event.data);
      const QByteArray name(p->name);
      if (name == "eof-reached" && p->format == MPV_FORMAT_FLAG) {
        // With keep-open the end of a file shows up here rather than as END_FILE. Both paths meet
        // in onItemEnded, which does nothing once the item is completed or another is loading.
        if (*static_cast<const int*>(p->data)) {
          onItemEnded();
        } else if (completed_) {
          completed_ = false;
          refresh();
        }
      } else if (name == "duration") {
        // During a load the value may still belong to the file being replaced, so it is ignored;
        // settleLoad reads the duration itself when the new file is open.
        if (p->format == MPV_FORMAT_DOUBLE && !loading_) {
          duration_ = fromSeconds(*static_cast<const double*>(p->data));
          refresh();
        }
      } else if (name == "paused-for-cache" && p->format == MPV_FORMAT_FLAG) {
        buffering_ = *static_cast<const int*>(p->data) != 0;
        refresh();
      }
      break;
    }
    default:
      break;
  }
}

void MpvAudioPlayer::handleCommandReply(const mpv_event& event) {
  auto it = replies_.find(event.reply_userdata);
  if (it == replies_.end()) return;
  auto reply = it->second;
  replies_.erase(it);
  reply->error = event.error;
  // loadfile answers with a map such as {"playlist_entry_id": 8}. For a reply without that key
  // entryId stays empty, and Load::matches then accepts any entry.
  if (event.event_id == MPV_EVENT_COMMAND_REPLY && event.data) {
    const mpv_node& result = static_cast<const mpv_event_command*>(event.data)->result;
    if (result.format == MPV_FORMAT_NODE_MAP) {
      for (int i = 0; i < result.u.list->num; ++i) {
        const mpv_node& value = result.u.list->values[i];
        if (QByteArray(result.u.list->keys[i]) == "playlist_entry_id" && value.format == MPV_FORMAT_INT64) {
          reply->entryId = value.u.int64;
        }
      }
    }
  }
  openLater(reply);
}

void MpvAudioPlayer::onFileLoaded(std::int64_t entryId) {
  auto load = load_;
  if (!load || load->done) return;
  // The load event can come in the same drain as the reply, before the waiting loadItem has
  // resumed. It is parked then, and loadItem picks it up.
  if (!load->replied) {
    load->seenLoaded = entryId;
  } else if (load->matches(entryId)) {
    settleLoad(load, std::nullopt);
  }
}

// While a load is pending the error is weighed against that load; otherwise it concerns the item
// that is already open.
void MpvAudioPlayer::onFileFailed(std::int64_t entryId, const QString& reason, int code) {
  auto load = load_;
  if (load && !load->done) {
    if (!load->replied) {
      load->seenFailed = std::make_pair(entryId, reason);
    } else if (load->matches(entryId)) {
      settleLoad(load, reason);
    }
    // Returns even when the entry did not match, so a late failure of a replaced file does not
    // unload the new one.
    return;
  }
  // The open item failed after it opened. libmpv opens the sound device
  // only then, so a machine without a working one ends up here.
  if (entryId != startedEntry_ || sequence_.empty()) return;
  if (code == MPV_ERROR_AO_INIT_FAILED) {
    unloadWith(std::make_exception_ptr(AudioOutputError(("No sound device could be opened: " + reason).toStdString())));
  } else {
    unloadWith(std::make_exception_ptr(std::runtime_error(("Playback failed: " + reason).toStdString())));
  }
}

void MpvAudioPlayer::unloadWith(std::exception_ptr error) {
  playing_ = false;
  // Kept so that play() can rethrow the cause once the playlist is empty.
  failure_ = error;
  clearSequence();
  refresh();
  // Last, so the error stays the streams' latest event: a listener that
  // subscribes later still learns why nothing is loaded.
  publishError(error);
}

void MpvAudioPlayer::onItemEnded() {
  // Guards against a second end signal for the same item, and against one that arrives when
  // nothing is loaded.
  if (loading_ || completed_ || !index_) return;
  const int next = *index_ + 1;
  // With three items, the end of item 1 loads item 2; the end of item 2 gives next = 3, and the
  // playlist is completed.
  if (next < static_cast<int>(sequence_.size())) {
    // The finished item's last position goes out before the move, so a
    // listener saving the place of that item sees where it ended.
    publishPlaybackEvent({processingState(), position(), duration_, index_});
    // The task runs on its own. Up to its first real wait it has already set loading_, so a
    // repeated end signal does not skip an item.
    auto moving = advanceTo(next);
    return;
  }
  completed_ = true;
  refresh();
}

QCoro::Task<void> MpvAudioPlayer::advanceTo(int index) {
  try {
    co_await loadItem(index, Ms{0});
  } catch (...) {
    // Reported on the streams by the load itself.
  }
}

void MpvAudioPlayer::settleLoad(const std::shared_ptr<Load>& load, std::optional<QString> error) {
  if (load->done) return;
  // Stays on the load, where the coroutine waiting in loadItem or seek finds it after the gate
  // opens.
  load->error = std::move(error);
  // Only the current load may change the player's state.
  if (load == load_) {
    loading_ = false;
    if (load->error) {
      unloadWith(std::make_exception_ptr(std::runtime_error(load->error->toStdString())));
    } else {
      double d = 0;
      if (api_.getProperty(mpv_, "duration", MPV_FORMAT_DOUBLE, &d) >= 0) duration_ = fromSeconds(d);
      // play() or pause() may have been called during the load, so libmpv's pause property is
      // brought in line with playing_.
      applyPause();
      refresh();
      publishPosition(position());
    }
  }
  openLater(load);
}

// Makes whoever waits for the pending load throw, but leaves the playlist alone, unlike settleLoad
// with an error. loadItem relies on this, as sequence_ already holds the new sources by then.
void MpvAudioPlayer::interruptLoad(const QString& reason) {
  if (load_ && !load_->done) {
    load_->error = reason;
    openLater(load_);
  }
  load_.reset();
}

// Leaves playing_ and failure_ to the callers, each of which follows with refresh() to publish the
// emptied state.
void MpvAudioPlayer::clearSequence() {
  sequence_.clear();
  index_.reset();
  duration_.reset();
  loading_ = completed_ = buffering_ = false;
  lastPosition_ = Ms{0};
  publishCurrentIndex(std::nullopt);
}

// ---- state ----

ProcessingState MpvAudioPlayer::processingState() const {
  // The order of the tests is the precedence: an item that is loading reports loading even if
  // buffering_ is set too. An empty playlist is idle whatever the other flags say.
  if (disposed_ || sequence_.empty()) return ProcessingState::idle;
  if (loading_) return ProcessingState::loading;
  if (completed_) return ProcessingState::completed;
  if (buffering_) return ProcessingState::buffering;
  return ProcessingState::ready;
}

AudioPlayer::Ms MpvAudioPlayer::position() const {
  if (disposed_ || sequence_.empty()) return Ms{0};
  // Reports the requested start, since time-pos could still describe the previous file.
  if (loading_) return loadStart_;
  if (completed_ && duration_) return *duration_;
  double s = 0;
  // Slightly negative times count as 0. When libmpv has no time to give, the last known position
  // is returned, so it does not jump to 0.
  if (api_.getProperty(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &s) >= 0) lastPosition_ = fromSeconds(std::max(s, 0.0));
  return lastPosition_;
}

std::optional<PlaybackEvent> MpvAudioPlayer::playbackEvent() const {
  return PlaybackEvent{processingState(), position(), duration_, index_};
}

void MpvAudioPlayer::applyPause() {
  if (mpv_) setPause(!playing_);
}

void MpvAudioPlayer::refresh() {
  const ProcessingState state = processingState();
  publishPlayerState({playing_, state});
  publishPlaybackEvent(*playbackEvent());
  const bool tick = playing_ && (state == ProcessingState::ready || state == ProcessingState::buffering);
  // Starting an active timer would restart its interval, and frequent refreshes could then hold
  // back the ticks.
  if (tick && !positionTimer_.isActive()) positionTimer_.start();
  if (!tick) positionTimer_.stop();
}

// ---- operations ----

QCoro::Task<std::optional<AudioPlayer::Ms>> MpvAudioPlayer::setAudioSource(EngineSource source, Ms initialPosition) {
  std::vector<EngineSource> one;
  one.push_back(std::move(source));
  co_return co_await setAudioSources(std::move(one), 0, initialPosition);
}

QCoro::Task<std::optional<AudioPlayer::Ms>> MpvAudioPlayer::setAudioSources(std::vector<EngineSource> sources,
                                                                          int initialIndex, Ms initialPosition) {
  ensureAlive();
  // The checks come before sequence_ is replaced, so a rejected call leaves the current playlist
  // as it was.
  if (sources.empty()) throw std::invalid_argument("A playlist needs at least one source");
  if (initialIndex < 0 || initialIndex >= static_cast<int>(sources.size())) {
    throw std::out_of_range("The playlist has no item " + std::to_string(initialIndex));
  }
  sequence_ = std::move(sources);
  failure_ = nullptr;
  co_return co_await loadItem(initialIndex, initialPosition);
}

// Opens one item in two waits: first for the answer to loadfile, which names the playlist entry,
// then for that entry's load or failure event. The index must lie within sequence_; the callers
// check it.
QCoro::Task<std::optional<AudioPlayer::Ms>> MpvAudioPlayer::loadItem(int index, Ms start) {
  ensureAlive();
  // Must come before load_ is replaced, or the coroutine waiting for the old load would not be
  // woken.
  interruptLoad(QStringLiteral("Loading was interrupted"));
  auto load = std::make_shared<Load>();
  load_ = load;
  index_ = index;
  loading_ = true;
  completed_ = buffering_ = false;
  duration_.reset();
  // Negative starts become 0. Both fields are set before anything is published, so listeners see
  // the target position at once.
  loadStart_ = lastPosition_ = std::max(start, Ms{0});
  publishCurrentIndex(index_);
  refresh();

  auto reply = loadFile(sequence_[index], loadStart_);
  std::exception_ptr failure;
  try {
    co_await awaitReply(reply);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // If the player was disposed during the wait, this load was already marked done by
    // interruptLoad, so no member is touched here.
    if (!load->done) settleLoad(load, QStringLiteral("The file could not be opened"));
    std::rethrow_exception(failure);
  }
  // The load may also have been interrupted by a newer one while the reply was on its way; its
  // error is then thrown further down.
  if (!load->done) {
    load->replied = true;
    load->entryId = reply->entryId;
    // Parked events are checked now that the entry id is known. With id 8 in the reply, a parked
    // failure of entry 7 is passed over and the wait below goes on until entry 8 reports.
    if (load->seenFailed && load->matches(load->seenFailed->first)) {
      settleLoad(load, load->seenFailed->second);
    } else if (load->seenLoaded && load->matches(*load->seenLoaded)) {
      settleLoad(load, std::nullopt);
    }
  }
  std::weak_ptr<bool> alive = alive_;
  co_await settled(load, alive);
  if (load->error) throw std::runtime_error(load->error->toStdString());
  // Read only after settled() has shown that the player still exists; empty when no duration is
  // known.
  const std::optional<Ms> duration = duration_;
  co_return duration;
}

QCoro::Task<void> MpvAudioPlayer::seek(Ms position, std::optional<int> index) {
  ensureAlive();
  if (sequence_.empty()) throw std::runtime_error("Nothing is loaded to seek in");
  if (index && (*index < 0 || *index >= static_cast<int>(sequence_.size()))) {
    throw std::out_of_range("The playlist has no item " + std::to_string(*index));
  }
  position = std::max(position, Ms{0});
  // Another item is loaded with the position as its start; the same index, or none, leads to a
  // seek within the current item.
  if (index && index != index_) {
    co_await loadItem(*index, position);
    co_return;
  }
  // A file that is still opening cannot be seeked in yet, so its load is awaited first, and its
  // failure becomes the failure of the seek.
  if (loading_ && load_) {
    auto load = load_;
    std::weak_ptr<bool> alive = alive_;
    co_await settled(load, alive);
    if (load->error) throw std::runtime_error(load->error->toStdString());
  }
  ensureAlive();
  // "absolute+exact" lands on the requested time itself rather than on a nearby seek point.
  auto reply = command({QStringLiteral("seek"), seconds(position), QStringLiteral("absolute+exact")});
  co_await awaitReply(reply);
  completed_ = false;
  // With keep-open libmpv pauses itself at the end of a file, so after a seek back from there
  // playback would stay paused although playing_ is true.
  applyPause();
  refresh();
  publishPosition(this->position());
}

QCoro::Task<void> MpvAudioPlayer::play() {
  ensureAlive();
  if (sequence_.empty()) {
    // After a failed load or a lost sound device the caller gets that cause instead of the general
    // message.
    if (failure_) std::rethrow_exception(failure_);
    throw std::runtime_error("Nothing is loaded to play");
  }
  // Set and published before libmpv answers. During a load this is the value settleLoad later
  // applies.
  playing_ = true;
  refresh();
  auto reply = setPause(false);
  co_await awaitReply(reply);
}

QCoro::Task<void> MpvAudioPlayer::pause() {
  ensureAlive();
  playing_ = false;
  refresh();
  auto reply = setPause(true);
  co_await awaitReply(reply);
  // refresh() has stopped the position timer, so the place where the sound halted is published
  // here, after libmpv has confirmed the pause.
  publishPosition(position());
}

QCoro::Task<void> MpvAudioPlayer::setVolume(double volume) {
  ensureAlive();
  // Out-of-range factors are clamped, and listeners get the clamped value: -1 becomes 0, while 0.5
  // is sent to libmpv as 50.
  volume_ = std::clamp(volume, 0.0, kMaxVolume);
  double percent = volume_ * 100;
  const std::uint64_t id = nextReplyId_++;
  auto reply = track(id, api_.setPropertyAsync(mpv_, id, "volume", MPV_FORMAT_DOUBLE, &percent));
  publishVolume(volume_);
  co_await awaitReply(reply);
}

QCoro::Task<void> MpvAudioPlayer::setSpeed(double speed) {
  ensureAlive();
  // mpv refuses rates outside 0.01 ... 100; a NaN would stop playback.
  speed_ = std::isfinite(speed) ? std::clamp(speed, 0.01, 100.0) : 1.0;
  double rate = speed_;
  const std::uint64_t id = nextReplyId_++;
  auto reply = track(id, api_.setPropertyAsync(mpv_, id, "speed", MPV_FORMAT_DOUBLE, &rate));
  // Publishes the rate in use, not the one asked for: 200 is reported as 100, and NaN as 1.
  publishSpeed(speed_);
  co_await awaitReply(reply);
}

QCoro::Task<void> MpvAudioPlayer::stop() {
  ensureAlive();
  playing_ = false;
  // A stop by request is no failure, so a later play() reports that nothing is loaded instead of
  // an old error.
  failure_ = nullptr;
  interruptLoad(QStringLiteral("Loading was interrupted by stop"));
  clearSequence();
  refresh();
  // The pause property outlasts the file, so the next item opens silently until play() is called.
  setPause(true);
  auto reply = command({QStringLiteral("stop")});
  co_await awaitReply(reply);
}

QCoro::Task<void> MpvAudioPlayer::dispose() {
  if (disposed_) co_return;
  // Set before anything is published: processingState() and position() then answer idle and 0
  // without asking libmpv, whose handle is about to go.
  disposed_ = true;
  *alive_ = false;
  positionTimer_.stop();
  playing_ = false;
  interruptLoad(QStringLiteral("The audio player is disposed"));
  clearSequence();
  if (mpv_) {
    // Removed first, so libmpv does not call into the relay while it shuts down.
    api_.setWakeupCallback(mpv_, nullptr, nullptr);
    api_.terminateDestroy(mpv_);
    mpv_ = nullptr;
  }
  // No reply events will come any more. The pending replies are settled by hand so their
  // coroutines wake up, and settled() then throws because the alive flag is false.
  for (auto& [id, reply] : replies_) {
    reply->error = MPV_ERROR_UNINITIALIZED;
    openLater(reply);
  }
  replies_.clear();
  refresh();
  co_return;
}

}  // namespace vn::audio
