// The media-controls bridge: channel calls onto the controls, presses queued
// from any thread and drained on the main thread, covers loaded off it.
#include "host/smtc_bridge.h"

#include <QCoreApplication>
#include <QFile>
#include <optional>
#include <system_error>

#include "host/embedding/engine_api.h"

namespace vn::host {

using embedding::ChannelMap;
using embedding::ChannelValue;
using embedding::MethodCall;
using embedding::MethodResult;

namespace {

constexpr char kMediaId[] = "com.varnolet.varnolet";

// Arguments are read leniently: a missing key, a key of another kind, or an
// argument that is not a map at all, reads as the default.
QString textArgument(const ChannelValue& argument, const char* key) {
  const ChannelValue* value = argument.find(QString::fromLatin1(key));
  return value && value->text() ? *value->text() : QString();
}

qint64 integerArgument(const ChannelValue& argument, const char* key) {
  const ChannelValue* value = argument.find(QString::fromLatin1(key));
  return value ? value->integer().value_or(0) : 0;
}

bool boolArgument(const ChannelValue& argument, const char* key) {
  const ChannelValue* value = argument.find(QString::fromLatin1(key));
  return value ? value->boolean().value_or(false) : false;
}

// Only a double counts: an integer rate reads as 1.0.
double rateArgument(const ChannelValue& argument) {
  const ChannelValue* value = argument.find(QStringLiteral("rate"));
  return value ? value->real().value_or(1.0) : 1.0;
}

// Opens the cover off the main thread; the picture is set on the main thread,
// and only while no later "metadata" or "clear" and no detach came between.
// None when no thread can be had: the texts are already shown.
std::optional<CoverLoader> startCoverLoader(std::shared_ptr<SmtcShared> shared, std::weak_ptr<MediaControls> controls,
                                            QString path, quint64 generation) {
  auto isCurrent = [](const SmtcShared& state, quint64 number) {
    return !state.closing() && state.coverGeneration.load() == number;
  };
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([shared = std::move(shared), controls = std::move(controls), path = std::move(path), generation,
                        isCurrent, done]() mutable {
      QFile file(path);
      const bool opened = file.open(QIODevice::ReadOnly);
      file.close();
      if (opened && isCurrent(*shared, generation)) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [shared, controls, path, generation, isCurrent] {
              if (!isCurrent(*shared, generation)) return;
              const std::shared_ptr<MediaControls> live = controls.lock();
              if (!live) return;
              live->setThumbnail(path);
              live->update();
              shared->coverShown = true;
            },
            Qt::QueuedConnection);
      }
      // Its own references go before it says it is done.
      shared.reset();
      controls.reset();
      done->store(true);
    });
    return CoverLoader{std::move(thread), std::move(done)};
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

}  // namespace

void SmtcShared::post(const QString& name, qint64 value) {
  if (closing_.load()) return;
  {
    const std::lock_guard lock(queueMutex_);
    queue_.push_back(MediaEvent{name, value});
  }
  const std::shared_lock lock(windowMutex_);
  if (!closing_.load() && window_) QCoreApplication::postEvent(window_, new QEvent(kMediaEventsQueued));
}

std::vector<MediaEvent> SmtcShared::takeAll() {
  const std::lock_guard lock(queueMutex_);
  return std::exchange(queue_, {});
}

void SmtcShared::close() {
  closing_.store(true);
  const std::unique_lock lock(windowMutex_);
  window_ = nullptr;
}

SmtcBridge::SmtcBridge(QObject* window, embedding::Messenger& messenger, const MediaControlsFactory& factory)
    : shared_(std::make_shared<SmtcShared>(window)) {
  channel_ = std::make_unique<embedding::MethodChannel>(messenger, QString::fromLatin1(embedding::kMediaControlsChannel));
  channel_->setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) { handle(call, result); });
  if (!factory) return;
  controls_ = factory([shared = shared_](const QString& name, qint64 value) { shared->post(name, value); });
  if (!controls_) return;
  controls_->setButtons(MediaButtons{.enabled = true,
                                     .play = true,
                                     .pause = true,
                                     .stop = true,
                                     .next = true,
                                     .previous = true,
                                     .fastForward = true,
                                     .rewind = true});
  controls_->setMediaId(QString::fromLatin1(kMediaId));
  available_ = true;
}

SmtcBridge::~SmtcBridge() {
  shared_->close();
  controls_.reset();
  channel_.reset();
  // A loader still opening its file ends without showing it, and never
  // outlives the bridge.
  for (CoverLoader& loader : loaders_) loader.thread.join();
}

void SmtcBridge::joinEndedLoaders() {
  std::erase_if(loaders_, [](CoverLoader& loader) {
    if (!loader.done->load()) return false;
    loader.thread.join();
    return true;
  });
}

void SmtcBridge::handle(const MethodCall& call, const MethodResult& result) {
  const ChannelValue& argument = call.argument;
  if (call.method == QLatin1String("init")) {
    result.success(ChannelMap{{"available", available_}});
  } else if (call.method == QLatin1String("metadata")) {
    if (available_) {
      setMetadata(textArgument(argument, "title"), textArgument(argument, "artist"),
                  textArgument(argument, "coverPath"));
    }
    result.success();
  } else if (call.method == QLatin1String("playback")) {
    if (available_) {
      setPlayback(boolArgument(argument, "playing"), integerArgument(argument, "positionMs"),
                  integerArgument(argument, "durationMs"), rateArgument(argument));
      // Sent by this app's own module; a call without it leaves the volume.
      if (const ChannelValue* volume = argument.find(QStringLiteral("volume"))) {
        if (const auto v = volume->real()) controls_->setVolume(*v);
      }
    }
    result.success();
  } else if (call.method == QLatin1String("clear")) {
    if (available_) clear();
    result.success();
  } else if (call.method == QLatin1String("readback")) {
    result.success(readback());
  } else {
    result.notImplemented();
  }
}

void SmtcBridge::drainEvents() {
  if (!channel_) return;
  for (const MediaEvent& event : shared_->takeAll()) {
    channel_->invokeMethod(QStringLiteral("event"),
                           ChannelMap{{"name", event.name}, {"value", static_cast<std::int64_t>(event.value)}});
  }
}

void SmtcBridge::setMetadata(const QString& title, const QString& artist, const QString& coverPath) {
  shared_->coverShown = false;
  controls_->setTitleAndArtist(title, artist);
  controls_->setThumbnail(std::nullopt);
  controls_->update();
  // A loader still running for an earlier call is superseded from here.
  const quint64 generation = ++shared_->coverGeneration;
  joinEndedLoaders();
  if (coverPath.isEmpty()) return;
  if (auto loader = startCoverLoader(shared_, controls_, coverPath, generation)) loaders_.push_back(std::move(*loader));
}

void SmtcBridge::setPlayback(bool playing, qint64 positionMs, qint64 durationMs, double rate) {
  controls_->setStatus(playing ? MediaStatus::playing : MediaStatus::paused);
  controls_->setTimeline(positionMs, durationMs);
  controls_->setRate(rate);
}

void SmtcBridge::clear() {
  controls_->setStatus(MediaStatus::closed);
  controls_->clearDisplay();
  controls_->update();
  shared_->coverShown = false;
  ++shared_->coverGeneration;
}

ChannelMap SmtcBridge::readback() const {
  ChannelMap out{{"available", available_}};
  if (!available_) return out;
  const MediaButtons buttons = controls_->buttons();
  out.insert({{"title", controls_->shownTitle()},
              {"artist", controls_->shownArtist()},
              {"status", static_cast<std::int32_t>(controls_->status())},
              {"thumbnail", shared_->coverShown.load()},
              {"enabled", buttons.enabled},
              {"playEnabled", buttons.play},
              {"nextEnabled", buttons.next},
              {"previousEnabled", buttons.previous}});
  return out;
}

}  // namespace vn::host
