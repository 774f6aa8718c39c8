// The contract between the host program and the app module it loads: the one
// C entry point and the services the host offers the module.
#pragma once

#include <QStringList>
#include <functional>

#include "host/embedding/messenger.h"

class QEvent;
class QWidget;

namespace vn::embedding {

// Bumped whenever the layout of EngineHost changes; the module refuses a host
// of another version instead of calling into a mismatched table.
inline constexpr int kAbiVersion = 2;

// Name of the module's entry point, resolved with QLibrary::resolve.
inline constexpr char kEntryPointSymbol[] = "vn_app_main";

// The channels between host and app. Each side creates a MethodChannel of
// the same name on its own messenger end (method_channel.h).
inline constexpr char kInstanceChannel[] = "com.varnolet.desktop/instance";
inline constexpr char kWindowChannel[] = "com.varnolet.desktop/window";
inline constexpr char kSessionChannel[] = "com.varnolet.desktop/session";
inline constexpr char kMediaControlsChannel[] = "com.varnolet.desktop/smtc";

// Sees an event of the host's top-level window before the host does. Returns
// true when it has handled the event: the host then does nothing more with it,
// and a handled close event keeps the window open (the host ignores it).
using WindowEventHandler = std::function<bool(QEvent& event)>;

// What the host gives the module. Everything here is main-thread only and
// lives until the process ends: the host never shuts the module down, it ends
// the process instead.
//
// The window. contentParent()->window() is the host's top-level window; the
// module may move, resize, show, maximise, focus and hide it with plain Qt
// calls. The host keeps it off the screen ("cloaked") until it reveals it, at
// the first of: the root view's first paint, 3 s after the module calls
// "placed" on the window channel, 20 s after the window was created. The root
// view paints only while it is visible, so a module that wants the window to
// appear with its first screen keeps the root view hidden until that screen
// is built, and shows it then.
class EngineHost {
 public:
  virtual ~EngineHost() = default;

  // The program's arguments after the program name, in order, unfiltered; an
  // argument that was not valid UTF-8 is an empty text.
  virtual QStringList entryArguments() const = 0;

  // The absolute path of the "data" folder beside the executable, which
  // holds the module and its assets.
  virtual QString dataFolder() const = 0;

  // The widget the module's root view goes into.
  virtual QWidget* contentParent() = 0;

  // Hands the module's root view to the host, which lays it out to fill the
  // content area. Passing nullptr counts as "no root view"; the entry point
  // must have set one by the time it returns.
  virtual void setRootView(QWidget* view) = 0;

  // The module's end of the message transport; create MethodChannels on it.
  virtual Messenger& messenger() = 0;

  // Adds a handler that sees top-level window events first (close, minimise,
  // activation, ...); handlers run in the order added. Returns a token for
  // removeWindowEventHandler.
  virtual int addWindowEventHandler(WindowEventHandler handler) = 0;
  virtual void removeWindowEventHandler(int token) = 0;

  // Destroys the top-level window the way a user's close would, without
  // offering the close to the window event handlers first; the host then
  // ends its event loop and the process exits with 0.
  virtual void destroyWindow() = 0;
};

// The entry point: returns 0 when the module has started and set a root view.
// Called once, on the main thread, inside the running QApplication, before
// the event loop starts.
using EntryPoint = int (*)(int abiVersion, EngineHost* host);

}  // namespace vn::embedding
