// The title-bar scheme as an X11 window property.
#include "host/platform/title_bar_theme.h"

#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

namespace vn::host {

namespace {

// Waits for a server round trip. The 0 (only_if_exists) has the server create a missing name, so
// XCB_ATOM_NONE here means the request failed.
xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  // xcb allocates replies with malloc and leaves them to the caller, so the atom is copied out
  // first.
  std::free(reply);
  return atom;
}

}  // namespace

void applyTitleBarScheme(QWidget& window, portal::ColorScheme scheme) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  // winId() below would force a native window into being, hence the created check first.
  if (!x11 || !x11->connection() || !window.testAttribute(Qt::WA_WState_Created)) return;
  xcb_connection_t* connection = x11->connection();
  const xcb_atom_t variant = internAtom(connection, QByteArrayLiteral("_GTK_THEME_VARIANT"));
  const xcb_atom_t utf8 = internAtom(connection, QByteArrayLiteral("UTF8_STRING"));
  if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
  const QByteArray value = scheme == portal::ColorScheme::dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
  // Format 8 counts bytes: 4 for "dark", 5 for "light", without a terminating null.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), variant, utf8, 8,
                      static_cast<uint32_t>(value.size()), value.constData());
  // xcb buffers requests, and no reply is awaited here to push this one out.
  xcb_flush(connection);
}

}  // namespace vn::host
