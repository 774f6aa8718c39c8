// Opening a folder or a web page with the desktop's own handler: only file,
// http and https URLs, handed to xdg-open (found by absolute path) as one
// argument, never through a shell. Revealing a file asks the desktop's file
// manager to show it selected in its folder.
#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QUrl>

namespace vn::desktopplatform {

// Whether the URL is one we hand to the desktop: a local file (no host other
// than localhost), or http or https with a host.
bool isOpenableUrl(const QUrl& url);

// Opens the URL and waits for the opener to exit; false when the URL is not
// allowed, no opener exists, or it could not start or failed.
QCoro::Task<bool> openUrl(QUrl url);

inline const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// Shows `path` selected in its folder through the file manager's ShowItems
// call on `bus`. Where no file manager answers, opens the containing folder
// with openUrl instead. False when neither worked or the path is empty.
QCoro::Task<bool> revealInFolder(QString path, QDBusConnection bus = QDBusConnection::sessionBus());

}  // namespace vn::desktopplatform
