// The channel media controls: the calls to the host and the "event" calls back.
#include "desktop/app/media_controls/channel_media_controls.h"

#include "host/embedding/engine_api.h"

#include <cmath>
#include <stdexcept>

namespace vn::mediacontrols {

using embedding::ChannelMap;
using embedding::ChannelValue;
using embedding::MethodCall;
using embedding::MethodResponse;
using embedding::MethodResult;

namespace {

// A missing handler is told apart first, as it has no error code to show. Otherwise code "busy"
// with message "try later" on "playback" gives: varnolet/now_playing: "playback" failed: busy (try
// later). Without a message the brackets are left out.
QString failureText(const QString& channel, const QString& method, const MethodResponse& response) {
  if (response.isNotImplemented()) return QStringLiteral("%1: the host does not handle \"%2\"").arg(channel, method);
  QString text = QStringLiteral("%1: \"%2\" failed: %3").arg(channel, method, response.errorCode);
  if (!response.errorMessage.isEmpty()) text += QStringLiteral(" (%1)").arg(response.errorMessage);
  return text;
}

std::runtime_error failure(const QString& channel, const QString& method, const MethodResponse& response) {
  return std::runtime_error(failureText(channel, method, response).toStdString());
}

// The name and value of an "event" call, or a text saying why it is refused.
struct ParsedEvent {
  QString name;
  std::int64_t value = 0;
  QString problem;
};

// Stops at the first problem found and leaves its text in `problem`; the caller must test that
// before using the name or value.
ParsedEvent parseEvent(const ChannelValue& argument) {
  ParsedEvent event;
  if (!argument.isMap()) {
    event.problem = QStringLiteral("the arguments of \"event\" are not a map");
    return event;
  }
  const ChannelValue* name = argument.find(QStringLiteral("name"));
  if (!name || !name->text()) {
    event.problem = QStringLiteral("\"event\" has no text \"name\"");
    return event;
  }
  event.name = *name->text();
  const ChannelValue* value = argument.find(QStringLiteral("value"));
  // A press without a number, such as "play", is valid: a missing or null value leaves 0.
  if (!value || value->isNull()) return event;
  // Whole numbers are taken as they are. A real one loses its fraction towards zero, so 1500.9
  // becomes 1500 and -1.5 becomes -1. NaN and the infinities have no integer form and are refused
  // with the text below.
  if (const auto whole = value->integer()) {
    event.value = *whole;
  } else if (const auto real = value->real(); real && std::isfinite(*real)) {
    event.value = static_cast<std::int64_t>(std::trunc(*real));
  } else {
    event.problem = QStringLiteral("the \"value\" of \"event\" is not a number");
  }
  return event;
}

}  // namespace

ChannelMediaControls::ChannelMediaControls(embedding::Messenger& messenger, QString channel, bool sendsSkipIntervals)
    : channel_(std::make_unique<embedding::MethodChannel>(messenger, std::move(channel))),
      sendsSkipIntervals_(sendsSkipIntervals) {}

// Method and argument are taken by value so that they live in the coroutine frame until the host
// answers. The channel's name is copied before the wait, so building the failure text does not
// need the channel.
QCoro::Task<ChannelValue> ChannelMediaControls::send(QString method, ChannelValue argument) {
  const QString name = channel_->name();
  const MethodResponse response = co_await channel_->call(method, argument);
  if (!response.isSuccess()) throw failure(name, method, response);
  co_return response.value;
}

// Calls the channel directly instead of through send, because a host without a handler is an
// ordinary "no" here and not a failure. An error answer still throws.
QCoro::Task<bool> ChannelMediaControls::init() {
  const QString method = QStringLiteral("init");
  const QString name = channel_->name();
  const MethodResponse response = co_await channel_->call(method);
  if (response.isNotImplemented()) co_return false;
  if (response.isError()) throw failure(name, method, response);
  const ChannelValue* available = response.value.find(QStringLiteral("available"));
  // Only a boolean true counts. A missing entry, or one that holds no boolean, gives an empty
  // optional or null and so false.
  co_return available && available->boolean() == std::optional<bool>(true);
}

void ChannelMediaControls::listen(MediaEventHandler handler) {
  if (!handler) {
    // An empty handler takes the channel's handler away; MediaControlsBridge::stop uses this to
    // end the presses.
    channel_->setMethodCallHandler({});
    return;
  }
  // The callback owns the handler and does not refer to this object. Each way through it that
  // returns has answered the host once.
  channel_->setMethodCallHandler([handler = std::move(handler)](const MethodCall& call, const MethodResult& result) {
    if (call.method != QLatin1String("event")) {
      result.success();
      return;
    }
    const ParsedEvent event = parseEvent(call.argument);
    if (!event.problem.isEmpty()) {
      result.error(QStringLiteral("bad-event"), event.problem);
      return;
    }
    // The press is handled before the answer goes out, so a success tells the host that the
    // handler has returned.
    handler(event.name, event.value);
    result.success();
  });
}

QCoro::Task<void> ChannelMediaControls::setMetadata(QString title, QString artist, std::optional<QString> coverPath) {
  ChannelMap argument;
  argument.emplace(QStringLiteral("title"), title);
  argument.emplace(QStringLiteral("artist"), artist);
  // The key is present in each call: without a cover a default QString takes its place instead of
  // the entry being left out.
  argument.emplace(QStringLiteral("coverPath"), coverPath.value_or(QString()));
  co_await send(QStringLiteral("metadata"), ChannelValue(std::move(argument)));
}

QCoro::Task<void> ChannelMediaControls::setPlayback(std::chrono::milliseconds duration, bool playing,
                                                    std::chrono::milliseconds position, double rate,
                                                    double volume) {
  ChannelMap argument;
  argument.emplace(QStringLiteral("playing"), playing);
  // Times cross the channel as whole milliseconds in 64 bits: a position of 90 s is sent as 90000.
  argument.emplace(QStringLiteral("positionMs"), static_cast<std::int64_t>(position.count()));
  argument.emplace(QStringLiteral("durationMs"), static_cast<std::int64_t>(duration.count()));
  argument.emplace(QStringLiteral("rate"), rate);
  argument.emplace(QStringLiteral("volume"), volume);
  co_await send(QStringLiteral("playback"), ChannelValue(std::move(argument)));
}

QCoro::Task<void> ChannelMediaControls::setSkipIntervals(int back, int forward) {
  // Completing quietly lets the bridge push the steps on either platform without asking which one
  // it has.
  if (!sendsSkipIntervals_) co_return;
  ChannelMap argument;
  argument.emplace(QStringLiteral("back"), back);
  argument.emplace(QStringLiteral("forward"), forward);
  co_await send(QStringLiteral("skipIntervals"), ChannelValue(std::move(argument)));
}

QCoro::Task<void> ChannelMediaControls::clear() { co_await send(QStringLiteral("clear"), ChannelValue()); }

std::shared_ptr<MediaControlsPlatform> mediaControlsPlatformFor(platform::VnPlatform platform,
                                                                std::shared_ptr<embedding::Messenger> messenger) {
  // One test decides both the channel and whether skip intervals are sent, so the two cannot
  // disagree. Each platform other than macOS gets the general media controls channel.
  const bool mac = platform == platform::VnPlatform::macos;
  const QString channel = QString::fromLatin1(mac ? kMacNowPlayingChannel : embedding::kMediaControlsChannel);
  auto* controls = new ChannelMediaControls(*messenger, channel, mac);
  // The channel leaves the messenger when the controls go, so the messenger
  // goes after them.
  return std::shared_ptr<MediaControlsPlatform>(controls, [messenger](MediaControlsPlatform* c) { delete c; });
}

}  // namespace vn::mediacontrols
