// The root view: holds the registry's scope for the window, lets the
// composition root start its services with it, reports its drawn frames,
// chooses the light or dark theme, and shows the shell (framed for capture
// when screenshot capture is on).
#pragma once

#include "desktop/dev/capture.h"
#include "shared/core/db/connection/write_refusals.h"
#include "shared/core/services/registry.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vn::shell {

// Builds the main window's shell for a registry (the AppShell by default).
using ShellFactory = std::function<QWidget*(services::Registry& registry)>;
extern const services::Provider<ShellFactory> appShellFactoryProvider;

// The notice for a library that cannot be written: its title and its text,
// which names the folder and what still works.
struct WriteRefusalNotice {
  QString title;
  QString message;
};
WriteRefusalNotice writeRefusalNotice(db::WriteRefusal kind, const QString& folder);

class VarnoletApp : public QWidget {
  Q_OBJECT
 public:
  // What the composition root runs with the view before the shell is built:
  // the services it keeps alive for the view's run, scoped to the view.
  using Start = std::function<void(VarnoletApp& view)>;
  // Takes the registry; it lives as long as the root view.
  VarnoletApp(std::unique_ptr<services::Registry> registry, std::optional<dev::CaptureConfig> capture,
              QWidget* parent = nullptr, const Start& start = {});
  ~VarnoletApp() override;
  services::Registry& registry() { return *registry_; }
  QWidget* shell() const { return shell_; }
  dev::CaptureFrame* captureFrame() const { return frame_; }

 signals:
  // Once a paint of the view has finished (one report per queued paint).
  void frameDrawn();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyTheme(int themePreference);
  void tellWriteRefusal(db::WriteRefusal kind, const QString& databasePath);

  std::unique_ptr<services::Registry> registry_;
  // The library file's refused writes, told as one notice each.
  std::shared_ptr<db::WriteRefusals> writeRefusals_;
  QWidget* shell_ = nullptr;
  dev::CaptureFrame* frame_ = nullptr;
  bool frameQueued_ = false;
  int themePreference_ = -1;
  services::Subscription systemBrightness_;
};

// What the window shows when the service set could not be built: the
// failure and where the log is.
class StartupErrorView : public QWidget {
  Q_OBJECT
 public:
  StartupErrorView(const QString& failure, const QString& logPath, QWidget* parent = nullptr);
};

}  // namespace vn::shell
