// The engine as the host window drives it: the app module running inside a
// view, with its message transport, frame notice and window-event offer.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "host/embedding/messenger.h"

class QEvent;
class QWidget;

namespace vn::host {

// What the engine is started from: the "data" folder beside the executable
// (absolute, never taken from the working directory) and the entry
// arguments handed to the module unfiltered.
struct EngineProject {
  QString dataFolder;
  QStringList entryArguments;

  QString moduleFile() const;
};

// The per-plug-in view of the engine that a plug-in registers itself with.
struct PluginRegistrar {
  QString name;
  embedding::Messenger& messenger;
  QWidget* view;
};

class Engine {
 public:
  virtual ~Engine() = default;

  // The view that holds the module's root view; null when the engine did not
  // start (module missing or broken, entry point missing or failed, no root
  // view).
  virtual QWidget* view() const = 0;
  // Why the engine did not start; empty when it did.
  virtual QString error() const = 0;

  // The host's end of the message transport.
  virtual embedding::Messenger& hostMessenger() = 0;

  // Called once, after the next frame the module's view presents. Setting a
  // new callback replaces a pending one.
  virtual void setNextFrameCallback(std::function<void()> callback) = 0;
  // Schedules a repaint of the view.
  virtual void forceRedraw() = 0;

  // Offers a top-level window event to the module; true when it handled it.
  virtual bool offerWindowEvent(QEvent& event) = 0;

  virtual PluginRegistrar& registrarForPlugin(const QString& name) = 0;
};

// What the engine needs of the window it runs in.
struct EngineWindow {
  QWidget* window = nullptr;              // the top-level window; the view's parent
  std::function<void()> destroyWindow;    // ends the run as a user's close would
};

using EngineFactory = std::function<std::unique_ptr<Engine>(const EngineProject&, const EngineWindow&)>;

// The real engine: loads the module from the project's data folder and runs
// its entry point.
std::unique_ptr<Engine> startModuleEngine(const EngineProject& project, const EngineWindow& window);

}  // namespace vn::host
