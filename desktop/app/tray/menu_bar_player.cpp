// The menu-bar player's channel protocol and its now-playing bridge.
#include "desktop/app/tray/menu_bar_player.h"
#include "shared/core/diagnostics/ignored_failure.h"

#include <QPointer>
#include <QStringList>

#include <stdexcept>

namespace vn::tray {

using embedding::ChannelMap;
using embedding::ChannelValue;

namespace {

// Carries the menu-bar player's traffic over a method channel in both directions.
// MenuBarPlayerBridge turns playback snapshots into MenuBarNowPlaying values and sends those that
// changed through MenuBarPlayerPlatform. Coming back, channel events are translated into tray keys
// and emitted as TrayPlatform events, but only while something is connected to that signal.
std::optional<QString> presentText(const QString& text) {
  if (text.trimmed().isEmpty()) return std::nullopt;
  return text;
}

std::optional<QString> presentText(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return presentText(*text);
}

ChannelValue orNull(const std::optional<QString>& text) { return text ? ChannelValue(*text) : ChannelValue(); }

// Covers the kinds toArgs() produces: null, bool and text. Other kinds print as "?".
QString textOf(const ChannelValue& value) {
  if (value.isNull()) return QStringLiteral("null");
  if (const auto b = value.boolean()) return *b ? QStringLiteral("true") : QStringLiteral("false");
  if (const QString* t = value.text()) return *t;
  return QStringLiteral("?");
}

ChannelValue singleEntry(const QString& key, const QString& value) {
  ChannelMap map;
  map.emplace(key, value);
  return map;
}

}  // namespace

// Without a book the default value is returned. A blank author or cover path becomes null, so an
// author of two spaces is sent as null, while the title is passed on as it is.
MenuBarNowPlaying MenuBarNowPlaying::from(const repositories::PlaybackSnapshot& snapshot) {
  if (!snapshot.book) return {};
  const repositories::Book& book = *snapshot.book;
  return {true, snapshot.playing, book.title, presentText(book.author), presentText(book.coverPath)};
}

ChannelValue MenuBarNowPlaying::toArgs() const {
  return ChannelMap{{QStringLiteral("bookLoaded"), bookLoaded},
                    {QStringLiteral("playing"), playing},
                    {QStringLiteral("title"), orNull(title)},
                    {QStringLiteral("author"), orNull(author)},
                    {QStringLiteral("coverPath"), orNull(coverPath)}};
}

// Built from toArgs(), so the text shows the values the channel would carry; the key list fixes
// their order.
QString MenuBarNowPlaying::toString() const {
  const ChannelValue args = toArgs();
  QStringList parts;
  for (const char* key : {"bookLoaded", "playing", "title", "author", "coverPath"}) {
    const QString name = QString::fromLatin1(key);
    const ChannelValue* value = args.find(name);
    parts << name + QStringLiteral(": ") + (value ? textOf(*value) : QStringLiteral("null"));
  }
  return QStringLiteral("MenuBarNowPlaying{") + parts.join(QStringLiteral(", ")) + u'}';
}

// "playPause" gives "play-pause". An unknown name gives none, and onCall() then drops the event.
std::optional<QString> trayKeyForMenuBarEvent(const QString& name) {
  static const std::pair<const char*, const char*> kKeys[] = {{"open", "show"},
                                                              {"playPause", "play-pause"},
                                                              {"skipBack", "skip-back"},
                                                              {"skipForward", "skip-forward"},
                                                              {"quit", "quit"}};
  for (const auto& [event, key] : kKeys) {
    if (name == QLatin1String(event)) return QString::fromLatin1(key);
  }
  return std::nullopt;
}

// The channel is built on a reference to the messenger, so the shared pointer is kept to hold the
// messenger alive.
MenuBarPlayerPlatform::MenuBarPlayerPlatform(std::shared_ptr<embedding::Messenger> messenger)
    : messenger_(std::move(messenger)),
      channel_(std::make_unique<embedding::MethodChannel>(*messenger_, QString::fromLatin1(kMenuBarPlayerChannel))) {}

// True only when the host answers true. An unsuccessful call or a null answer counts as not shown,
// while a value of another kind throws.
QCoro::Task<bool> MenuBarPlayerPlatform::show(QString tooltip) {
  const ChannelValue args = singleEntry(QStringLiteral("tooltip"), tooltip);
  const QString method = QStringLiteral("show");
  const embedding::MethodResponse response = co_await channel_->call(method, args);
  if (!response.isSuccess()) co_return false;
  if (response.value.isNull()) co_return false;
  if (const auto answer = response.value.boolean()) co_return *answer;
  throw std::runtime_error("menu-bar player: \"show\" answered with a value that is not a bool");
}

void MenuBarPlayerPlatform::setToolTip(const QString& text) {
  channel_->invokeMethod(QStringLiteral("tooltip"), singleEntry(QStringLiteral("text"), text));
}

void MenuBarPlayerPlatform::remove() { channel_->invokeMethod(QStringLiteral("remove")); }

void MenuBarPlayerPlatform::update(const MenuBarNowPlaying& nowPlaying) {
  channel_->invokeMethod(QStringLiteral("update"), nowPlaying.toArgs());
}

void MenuBarPlayerPlatform::connectNotify(const QMetaMethod& signal) {
  if (signal == QMetaMethod::fromSignal(&TrayPlatform::event)) followListeners();
}

void MenuBarPlayerPlatform::disconnectNotify(const QMetaMethod& signal) {
  // An invalid method stands for "every signal" (a disconnect of all). Qt
  // holds its connection lock here, so the count is read on the next turn.
  if (!signal.isValid() || signal == QMetaMethod::fromSignal(&TrayPlatform::event)) {
    QMetaObject::invokeMethod(this, &MenuBarPlayerPlatform::followListeners, Qt::QueuedConnection);
  }
}

// Matches the channel handler to whether the signal has listeners. listening_ remembers the last
// state, so a second listener does not install the handler again. A disconnect followed at once by
// a new connect changes nothing, because the queued call sees the signal connected.
void MenuBarPlayerPlatform::followListeners() {
  const bool wanted = isSignalConnected(QMetaMethod::fromSignal(&TrayPlatform::event));
  if (wanted == listening_) return;
  listening_ = wanted;
  if (!wanted) {
    channel_->setMethodCallHandler({});
    return;
  }
  // The handler may be called after this object is gone; the call is then still answered, but no
  // event is emitted.
  QPointer<MenuBarPlayerPlatform> self(this);
  channel_->setMethodCallHandler([self](const embedding::MethodCall& call, const embedding::MethodResult& result) {
    if (self) self->onCall(call);
    result.success();  // every call is answered with null
  });
}

// Expects a call to "event" whose map argument holds a text under "name"; everything else is
// ignored.
void MenuBarPlayerPlatform::onCall(const embedding::MethodCall& call) {
  if (call.method != QLatin1String("event") || !call.argument.isMap()) return;
  const ChannelValue* name = call.argument.find(QStringLiteral("name"));
  if (!name || !name->text()) return;
  if (const auto key = trayKeyForMenuBarEvent(*name->text())) emit event(TrayEvent::menuChosen(*key));
}

MenuBarPlayerBridge::MenuBarPlayerBridge(std::shared_ptr<MenuBarPlayerPlatform> platform,
                                         std::shared_ptr<repositories::NowPlayingController> controller)
    : platform_(std::move(platform)), controller_(std::move(controller)) {}

void MenuBarPlayerBridge::start() {
  if (subscription_) return;
  // Connected before the current snapshot is sent, so the bridge starts from the present state and
  // follows each change after it. The check above keeps a repeated start() from connecting twice.
  subscription_ = connect(controller_.get(), &repositories::NowPlayingController::changes, this,
                          &MenuBarPlayerBridge::onSnapshot);
  onSnapshot(controller_->current());
}

// lastSent_ is kept, so a later start() with an unchanged snapshot sends nothing.
void MenuBarPlayerBridge::stop() {
  disconnect(subscription_);
  subscription_ = {};
}

void MenuBarPlayerBridge::onSnapshot(const repositories::PlaybackSnapshot& snapshot) {
  const MenuBarNowPlaying next = MenuBarNowPlaying::from(snapshot);
  // Snapshots that reduce to an equal value are not sent again.
  if (lastSent_ == next) return;
  // Stored before the send, so an update that throws is not repeated until the value changes.
  lastSent_ = next;
  try {
    platform_->update(next);
  } catch (...) {
    diagnostics::ignoreFailure("tray.menuBar");
  }
}

}  // namespace vn::tray
