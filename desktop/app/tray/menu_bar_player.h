// The macOS menu-bar player: a tray platform over the channel
// "varnolet/menu_bar_player", and the bridge that tells the menu-bar player
// about the book that plays. Only a macOS build selects them.
#pragma once

#include "desktop/app/tray/tray_platform.h"
#include "desktop/data/repositories/library_models.h"
#include "host/embedding/method_channel.h"

#include <QMetaMethod>

#include <memory>
#include <optional>

namespace vn::tray {

inline constexpr char kMenuBarPlayerChannel[] = "varnolet/menu_bar_player";

struct MenuBarNowPlaying {
  bool bookLoaded = false;
  bool playing = false;
  std::optional<QString> title;
  std::optional<QString> author;
  std::optional<QString> coverPath;

  bool operator==(const MenuBarNowPlaying&) const = default;
  static MenuBarNowPlaying from(const repositories::PlaybackSnapshot& snapshot);
  // {"bookLoaded", "playing", "title", "author", "coverPath"}, null where none.
  embedding::ChannelValue toArgs() const;
  // "MenuBarNowPlaying" followed by the map of toArgs.
  QString toString() const;
};

// The tray key of a menu-bar player event name, or none.
std::optional<QString> trayKeyForMenuBarEvent(const QString& name);

class MenuBarPlayerPlatform final : public TrayPlatform {
  Q_OBJECT
 public:
  explicit MenuBarPlayerPlatform(std::shared_ptr<embedding::Messenger> messenger);

  // False when the native side has no handler or answers an error.
  QCoro::Task<bool> show(QString tooltip) override;
  void setToolTip(const QString& text) override;
  // The menu-bar player never asks for a menu.
  void popUpMenu(const std::vector<TrayMenuEntry>&) override {}
  void remove() override;
  void update(const MenuBarNowPlaying& nowPlaying);

  // Whether the handler for the native side's calls is installed: from the
  // first listener on, until the turn after the last one has gone.
  bool listening() const { return listening_; }

 protected:
  void connectNotify(const QMetaMethod& signal) override;
  void disconnectNotify(const QMetaMethod& signal) override;

 private:
  void onCall(const embedding::MethodCall& call);
  void followListeners();

  std::shared_ptr<embedding::Messenger> messenger_;
  std::unique_ptr<embedding::MethodChannel> channel_;
  bool listening_ = false;
};

class MenuBarPlayerBridge final : public QObject {
  Q_OBJECT
 public:
  MenuBarPlayerBridge(std::shared_ptr<MenuBarPlayerPlatform> platform,
                      std::shared_ptr<repositories::NowPlayingController> controller);
  void start();
  void stop();
  const std::optional<MenuBarNowPlaying>& lastSent() const { return lastSent_; }

 private:
  void onSnapshot(const repositories::PlaybackSnapshot& snapshot);

  std::shared_ptr<MenuBarPlayerPlatform> platform_;
  std::shared_ptr<repositories::NowPlayingController> controller_;
  QMetaObject::Connection subscription_;
  std::optional<MenuBarNowPlaying> lastSent_;
};

}  // namespace vn::tray
