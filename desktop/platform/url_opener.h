// Opening a folder or a web page with the desktop's own handler: only file,
// http and https URLs, handed to xdg-open (found by absolute path) as one
// argument, never through a shell.
#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

namespace vn::platform {

// Whether the URL is one we hand to the desktop (file, http or https).
bool isOpenableUrl(const QUrl& url);

// Opens the URL and waits for the opener to exit; false when the URL is not
// allowed, no opener exists, or it could not start or failed.
QCoro::Task<bool> openUrl(QUrl url);

}  // namespace vn::platform
