// A tray platform, window and notifier that record what the tray service does.
#pragma once

#include "desktop/app/tray/tray_service.h"

#include <QStringList>

#include <stdexcept>

namespace vn::tray::test {

// Calls are recorded before the failure flags are checked, so a throwing call still appears in the
// list.
class FakeTrayPlatform final : public TrayPlatform {
 public:
  bool answerShown = true;
  bool failShow = false;
  bool failToolTip = false;
  QStringList calls;
  std::vector<TrayMenuEntry> lastMenu;

  QCoro::Task<bool> show(QString tooltip) override {
    calls << "show:" + tooltip;
    // Thrown inside a coroutine, so the caller meets it at co_await.
    if (failShow) throw std::runtime_error("no tray plug-in");
    co_return answerShown;
  }
  void setToolTip(const QString& text) override {
    calls << "tooltip:" + text;
    if (failToolTip) throw std::runtime_error("tooltip refused");
  }
  void popUpMenu(const std::vector<TrayMenuEntry>& entries) override {
    calls << "menu";
    lastMenu = entries;
  }
  void remove() override { calls << "remove"; }
  // Directly connected slots have run before this returns.
  void send(const TrayEvent& e) { emit event(e); }
  int listeners() const;
};

class FakeTrayWindow final : public TrayWindow {
 public:
  // Not owned; must be non-null and outlive the window.
  QStringList* log;
  bool failHide = false;
  explicit FakeTrayWindow(QStringList* sharedLog) : log(sharedLog) {}
  void show() override { *log << "window:show"; }
  void hide() override;
};

class FakeNotifier final : public notifications::DesktopNotifier {
 public:
  // One value answers init, showWithTarget and isReady, so the notifier starts out not ready.
  bool answer = false;
  QStringList shown;
  QCoro::Task<bool> init() override { co_return answer; }
  QCoro::Task<bool> showWithTarget(QString title, QString body, std::optional<QString>) override {
    // Title "A" and body "B" record "A|B", even when answer is false; the target is ignored.
    shown << title + "|" + body;
    co_return answer;
  }
  std::optional<QString> unavailableReason() const override { return std::nullopt; }
  bool isReady() const override { return answer; }
};

}  // namespace vn::tray::test
