// The host's main window: runs the engine with the app module, owns the
// host's channels, stays cloaked until it is revealed, and tears down at the
// end of the run.
#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

#include "host/embedding/method_channel.h"
#include "host/engine.h"
#include "host/platform/media_controls.h"
#include "shared/core/portal/system_color_scheme.h"

class QVBoxLayout;

namespace vn::host {

class ForwardedFiles;
class SmtcBridge;

// The platform services the window hangs off itself; each may be absent.
struct HostServices {
  // Null: the title bar keeps the desktop's default.
  portal::SystemColorScheme* theme = nullptr;
  // Empty: the media-controls bridge answers its channel as unavailable.
  MediaControlsFactory mediaControls;
};

// The reveal timers, named by their four characters read as a big-endian
// number: VNR1 reveals 20 s after creation, VNR2 3 s after "placed".
inline constexpr quint32 kFirstRevealTimer = 0x564E5231;
inline constexpr quint32 kPlacedRevealTimer = 0x564E5232;
// The four characters of such an id, e.g. "VNR1"; the timers' object names.
QString timerName(quint32 id);

// Fixed in the program; tests shorten them.
struct HostWindowTimings {
  std::chrono::milliseconds firstReveal{20000};
  std::chrono::milliseconds placedReveal{3000};
  std::chrono::milliseconds sessionEndPump{4000};
};

class HostWindow final : public QWidget {
 public:
  using Timings = HostWindowTimings;

  HostWindow(EngineProject project, EngineFactory engineFactory, ForwardedFiles& forwardedFiles,
             HostServices services = {}, Timings timings = {});
  ~HostWindow() override;

  // Creates the window hidden with the title, origin and size (in
  // device-independent pixels; Qt maps them to the screen's scale), starts
  // the engine and everything that hangs off it. False when the engine did
  // not start; nothing is left running then and the window was never shown.
  bool open(const QString& title, QPoint origin, QSize size);
  QString engineError() const;

  // Ends the event loop when the window is destroyed (a close that nothing
  // intercepts, or the module's destroyWindow()).
  void setQuitWhenDestroyed(bool quit) { quitWhenDestroyed_ = quit; }

  // Teardown, then the native window goes away.
  void dispose();

  // Puts the window on the screen, once.
  void reveal();

  // The forwarded-files handler: brings the window forward and passes the
  // paths to the module (or holds them until it is ready).
  void openFiles(const QStringList& paths);

  // Tells the module the session ends, once, and keeps the event loop
  // running while it closes, up to the pump time. False when nothing was sent.
  bool sendEndSession();

  bool isRevealed() const { return revealed_; }
  bool isTornDown() const { return tornDown_; }
  bool isReady() const { return ready_; }
  bool bringsToFrontOnReveal() const { return bringToFront_; }
  QStringList pendingPaths() const { return pendingPaths_; }
  // The title-bar scheme last applied; none while the desktop's is unknown.
  std::optional<portal::ColorScheme> titleBarScheme() const { return titleBarScheme_; }
  SmtcBridge* mediaBridge() const { return mediaBridge_.get(); }

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool created();
  void createChannels();
  void embedContent(QWidget* view);
  void windowDestroyed();
  void teardown();
  void applyTitleBar(portal::ColorScheme scheme);

  EngineProject project_;
  EngineFactory engineFactory_;
  ForwardedFiles& forwardedFiles_;
  HostServices services_;
  Timings timings_;
  QVBoxLayout* layout_ = nullptr;
  QTimer* firstReveal_ = nullptr;
  QTimer* placedReveal_ = nullptr;

  bool quitWhenDestroyed_ = false;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<embedding::MethodChannel> instanceChannel_;
  std::unique_ptr<SmtcBridge> mediaBridge_;
  bool ready_ = false;
  bool tornDown_ = false;
  QStringList pendingPaths_;
  bool revealed_ = false;
  bool bringToFront_ = false;
  std::unique_ptr<embedding::MethodChannel> windowChannel_;
  std::unique_ptr<embedding::MethodChannel> sessionChannel_;
  bool endSessionSent_ = false;
  std::optional<portal::ColorScheme> titleBarScheme_;
};

}  // namespace vn::host
