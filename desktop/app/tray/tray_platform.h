// The tray as the application sees it: its menu entries, the events it
// reports and the platform interface behind it, with the platform that has
// no tray at all.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <vector>

namespace vn::tray {

struct TrayMenuEntry {
  bool separator = false;
  QString key;
  QString label;

  static TrayMenuEntry item(QString key, QString label) { return {false, std::move(key), std::move(label)}; }
  static TrayMenuEntry divider() { return {true, {}, {}}; }
  bool operator==(const TrayMenuEntry&) const = default;
  // "---" for a separator, else "key:label".
  QString toString() const { return separator ? QStringLiteral("---") : key + u':' + label; }
};

struct TrayEvent {
  enum class Kind { clicked, rightClicked, menuChosen };
  Kind kind = Kind::clicked;
  QString key;  // the chosen entry's key, for menuChosen

  static TrayEvent clicked() { return {Kind::clicked, {}}; }
  static TrayEvent rightClicked() { return {Kind::rightClicked, {}}; }
  static TrayEvent menuChosen(QString key) { return {Kind::menuChosen, std::move(key)}; }
  bool operator==(const TrayEvent&) const = default;
};

// Every operation may throw; the tray service decides what a failure means.
// `event` is the broadcast stream of tray events: each connection is a listener.
class TrayPlatform : public QObject {
  Q_OBJECT
 public:
  // Shows the icon with its tooltip; true when it is shown.
  virtual QCoro::Task<bool> show(QString tooltip) = 0;
  virtual void setToolTip(const QString& text) = 0;
  virtual void popUpMenu(const std::vector<TrayMenuEntry>& entries) = 0;
  virtual void remove() = 0;

 signals:
  void event(const vn::tray::TrayEvent& event);
};

// No icon: show answers false, the rest does nothing, and no event comes.
class NoTrayPlatform final : public TrayPlatform {
 public:
  QCoro::Task<bool> show(QString) override { co_return false; }
  void setToolTip(const QString&) override {}
  void popUpMenu(const std::vector<TrayMenuEntry>&) override {}
  void remove() override {}
};

}  // namespace vn::tray
