// The main window's life: creation with the engine, the reveal, the instance,
// window and session channels, and teardown.
#include "host/host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QVBoxLayout>
#include <QtEndian>

#include "host/app_icon.h"
#include "host/embedding/engine_api.h"
#include "host/plugin_registrant.h"
#include "host/platform/title_bar_theme.h"
#include "host/single_instance.h"
#include "host/smtc_bridge.h"
#include "host/window_cloak.h"

namespace vn::host {

using embedding::ChannelValue;
using embedding::MethodCall;
using embedding::MethodChannel;
using embedding::MethodResult;

namespace {

constexpr char kReady[] = "ready";
constexpr char kOpenFiles[] = "openFiles";
constexpr char kPlaced[] = "placed";
constexpr char kEndSession[] = "endSession";

}  // namespace

QString timerName(quint32 id) {
  char chars[4];
  qToBigEndian(id, chars);
  return QString::fromLatin1(chars, 4);
}

HostWindow::HostWindow(EngineProject project, EngineFactory engineFactory, ForwardedFiles& forwardedFiles,
                       HostServices services, Timings timings)
    : project_(std::move(project)),
      engineFactory_(std::move(engineFactory)),
      forwardedFiles_(forwardedFiles),
      services_(std::move(services)),
      timings_(timings) {
  // Children only now: adding one sends this window an event, which reads
  // members that must all exist by then.
  firstReveal_ = new QTimer(this);
  placedReveal_ = new QTimer(this);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  for (auto [timer, id, delay] : {std::tuple{firstReveal_, kFirstRevealTimer, timings_.firstReveal},
                                  std::tuple{placedReveal_, kPlacedRevealTimer, timings_.placedReveal}}) {
    timer->setObjectName(timerName(id));
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(delay);
    connect(timer, &QTimer::timeout, this, [this] { reveal(); });
  }
}

HostWindow::~HostWindow() { teardown(); }

bool HostWindow::open(const QString& title, QPoint origin, QSize size) {
  setWindowTitle(title);
  setWindowIcon(appIcon());
  move(origin);
  resize(size);
  return created();
}

QString HostWindow::engineError() const {
  if (!engine_) return QStringLiteral("the engine was not created");
  return engine_->error();
}

bool HostWindow::created() {
  cloakWindow(*this);
  engine_ = engineFactory_(project_, EngineWindow{this, [this] { windowDestroyed(); }});
  if (!engine_ || !engine_->view()) {
    // Whatever the module did to the window, it never reached the screen.
    hide();
    return false;
  }
  // Present but cloaked: the module's view lays out and paints off screen.
  show();
  if (services_.theme) services_.theme->watch([this](portal::ColorScheme scheme) { applyTitleBar(scheme); });
  registerPlugins(*engine_);
  createChannels();
  mediaBridge_ = std::make_unique<SmtcBridge>(this, engine_->hostMessenger(), services_.mediaControls);
  forwardedFiles_.setHandler([this](const QStringList& paths) { openFiles(paths); });
  embedContent(engine_->view());
  engine_->setNextFrameCallback([this] { reveal(); });
  engine_->forceRedraw();
  if (!revealed_) firstReveal_->start();
  return true;
}

void HostWindow::createChannels() {
  embedding::Messenger& messenger = engine_->hostMessenger();
  instanceChannel_ = std::make_unique<MethodChannel>(messenger, QString::fromLatin1(embedding::kInstanceChannel));
  instanceChannel_->setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
    if (call.method != QLatin1String(kReady)) {
      result.notImplemented();
      return;
    }
    // From now on forwarded paths go out at once; this answer takes the ones
    // held so far, in arrival order.
    ready_ = true;
    result.success(ChannelValue::fromTexts(std::exchange(pendingPaths_, {})));
  });
  // The host only calls on the session channel; it sets no handler there.
  sessionChannel_ = std::make_unique<MethodChannel>(messenger, QString::fromLatin1(embedding::kSessionChannel));
  windowChannel_ = std::make_unique<MethodChannel>(messenger, QString::fromLatin1(embedding::kWindowChannel));
  windowChannel_->setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
    if (call.method != QLatin1String(kPlaced)) {
      result.notImplemented();
      return;
    }
    // Arming again restarts the wait.
    if (!revealed_ && !tornDown_) placedReveal_->start();
    result.success();
  });
}

void HostWindow::embedContent(QWidget* view) {
  layout_->addWidget(view);
  view->setFocus();
}

void HostWindow::reveal() {
  if (revealed_ || tornDown_) return;
  revealed_ = true;
  firstReveal_->stop();
  placedReveal_->stop();
  const bool wasVisible = isVisible();
  uncloakWindow(*this);
  if (!wasVisible) showNormal();
  if (bringToFront_) {
    raise();
    activateWindow();
  }
  if (engine_) engine_->forceRedraw();
}

void HostWindow::openFiles(const QStringList& paths) {
  if (!revealed_) {
    bringToFront_ = true;
  } else {
    // Back from minimised or from the tray, then to the front; even for an
    // empty list, which is how a bare second launch says "show me".
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
  }
  if (paths.isEmpty()) return;
  if (ready_ && instanceChannel_) {
    instanceChannel_->invokeMethod(QString::fromLatin1(kOpenFiles), ChannelValue::fromTexts(paths));
    return;
  }
  pendingPaths_.append(paths);
}

bool HostWindow::sendEndSession() {
  if (endSessionSent_ || tornDown_ || !sessionChannel_) return false;
  endSessionSent_ = true;
  sessionChannel_->invokeMethod(QString::fromLatin1(kEndSession), ChannelValue());
  // The module's close runs on this thread; keep serving it. A quit that the
  // module causes meanwhile ends this loop and, because exit() reaches every
  // running loop, the main loop as well.
  QEventLoop pump;
  QTimer::singleShot(timings_.sessionEndPump, Qt::PreciseTimer, &pump, &QEventLoop::quit);
  pump.exec();
  return true;
}

bool HostWindow::event(QEvent* event) {
  if (!tornDown_ && engine_ && engine_->offerWindowEvent(*event)) {
    if (event->type() == QEvent::Close) event->ignore();
    return true;
  }
  if (event->type() == kMediaEventsQueued) {
    if (mediaBridge_) mediaBridge_->drainEvents();
    return true;
  }
  return QWidget::event(event);
}

void HostWindow::closeEvent(QCloseEvent* event) {
  // The window goes when the run ends, in dispose(): whatever the module's
  // widgets do as they are hidden then happens under the exit watchdog.
  event->ignore();
  windowDestroyed();
}

void HostWindow::windowDestroyed() {
  teardown();
  if (quitWhenDestroyed_) QCoreApplication::exit(0);
}

void HostWindow::dispose() {
  teardown();
  hide();
  destroy();
}

void HostWindow::teardown() {
  if (tornDown_ || !engine_ || !engine_->view()) return;
  tornDown_ = true;
  firstReveal_->stop();
  placedReveal_->stop();
  // The tray icon is the module's status-notifier item; it goes away with
  // the process's bus connection, so there is nothing to remove here.
  forwardedFiles_.setHandler({});
  mediaBridge_.reset();
  instanceChannel_.reset();
  sessionChannel_.reset();
  windowChannel_.reset();
  // Dropped, not destroyed: the engine is never shut down, the process ends.
  (void)engine_.release();
}

void HostWindow::applyTitleBar(portal::ColorScheme scheme) {
  if (tornDown_) return;
  applyTitleBarScheme(*this, scheme);
  titleBarScheme_ = scheme;
}

}  // namespace vn::host
