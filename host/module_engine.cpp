// The real engine: runs the app module inside a view of the host window and
// gives it the services of EngineHost.
#include <QDir>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <map>
#include <vector>

#include "host/app_module.h"
#include "host/embedding/engine_api.h"
#include "host/embedding/message_transport.h"
#include "host/engine.h"

namespace vn::host {

QString EngineProject::moduleFile() const { return QDir(dataFolder).filePath(QStringLiteral("app.so")); }

namespace {

// Reports the root view's paints: each is a frame the module presented.
class FrameWatcher final : public QObject {
 public:
  explicit FrameWatcher(std::function<void()> onFrame) : onFrame_(std::move(onFrame)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      // Told after the paint has gone through, so the frame is complete.
      QTimer::singleShot(0, this, [this] { onFrame_(); });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onFrame_;
};

class ModuleEngine final : public Engine, public embedding::EngineHost {
 public:
  ModuleEngine(const EngineProject& project, const EngineWindow& window)
      : project_(project), window_(window), module_(project.moduleFile()) {
    container_ = new QWidget(window.window);
    container_->setObjectName(QStringLiteral("engine-view"));
    layout_ = new QVBoxLayout(container_);
    layout_->setContentsMargins(0, 0, 0, 0);
  }

  bool start() {
    if (!module_.start(*this)) {
      error_ = module_.error();
    } else if (!rootView_) {
      error_ = QStringLiteral("the app module set no root view");
    }
    return error_.isEmpty();
  }

  // Engine
  QWidget* view() const override { return error_.isEmpty() ? container_.data() : nullptr; }
  QString error() const override { return error_; }
  embedding::Messenger& hostMessenger() override { return transport_.hostEnd(); }

  void setNextFrameCallback(std::function<void()> callback) override { nextFrame_ = std::move(callback); }

  void forceRedraw() override {
    if (container_) container_->update();
    if (rootView_) rootView_->update();
  }

  bool offerWindowEvent(QEvent& event) override {
    // A handler may add or remove handlers while it runs; the offer goes to
    // the ones present when it started.
    const auto handlers = windowHandlers_;
    for (const auto& [token, handler] : handlers) {
      if (handler(event)) return true;
    }
    return false;
  }

  PluginRegistrar& registrarForPlugin(const QString& name) override {
    auto it = registrars_.find(name);
    if (it == registrars_.end()) {
      it = registrars_.emplace(name, std::make_unique<PluginRegistrar>(PluginRegistrar{name, transport_.hostEnd(), container_}))
               .first;
    }
    return *it->second;
  }

  // EngineHost
  QStringList entryArguments() const override { return project_.entryArguments; }
  QString dataFolder() const override { return project_.dataFolder; }
  QWidget* contentParent() override { return container_; }

  void setRootView(QWidget* view) override {
    if (rootView_) rootView_->removeEventFilter(&watcher_);
    rootView_ = view;
    if (!view) return;
    if (view->parentWidget() != container_) view->setParent(container_);
    layout_->addWidget(view);
    view->installEventFilter(&watcher_);
  }

  embedding::Messenger& messenger() override { return transport_.appEnd(); }

  int addWindowEventHandler(embedding::WindowEventHandler handler) override {
    const int token = ++lastToken_;
    windowHandlers_.emplace(token, std::move(handler));
    return token;
  }

  void removeWindowEventHandler(int token) override { windowHandlers_.erase(token); }

  void destroyWindow() override {
    if (window_.destroyWindow) window_.destroyWindow();
  }

 private:
  void frameDone() {
    if (!nextFrame_) return;
    auto callback = std::move(nextFrame_);
    nextFrame_ = nullptr;
    callback();
  }

  EngineProject project_;
  EngineWindow window_;
  AppModule module_;
  embedding::MessageTransport transport_;
  QPointer<QWidget> container_;
  QVBoxLayout* layout_ = nullptr;
  QPointer<QWidget> rootView_;
  FrameWatcher watcher_{[this] { frameDone(); }};
  std::function<void()> nextFrame_;
  std::map<int, embedding::WindowEventHandler> windowHandlers_;
  int lastToken_ = 0;
  std::map<QString, std::unique_ptr<PluginRegistrar>> registrars_;
  QString error_;
};

}  // namespace

std::unique_ptr<Engine> startModuleEngine(const EngineProject& project, const EngineWindow& window) {
  auto engine = std::make_unique<ModuleEngine>(project, window);
  engine->start();
  return engine;
}

}  // namespace vn::host
