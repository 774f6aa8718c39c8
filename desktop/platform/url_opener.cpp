// The URL opener over xdg-open, and revealing over the FileManager1 interface.
#include "desktop/platform/url_opener.h"

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace vn::desktopplatform {

// Checks a URL's scheme and host, hands an accepted one to xdg-open and judges success by its exit
// code. revealInFolder tries a D-Bus call to the file manager first and falls back to openUrl on
// the parent folder, so that route passes the same check. The waits for the process and for the
// reply suspend the coroutine instead of blocking the thread.
bool isOpenableUrl(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  // A file URL naming another host is a network share, not a local file.
  if (scheme == QLatin1String("file")) {
    return url.isLocalFile() && (url.host().isEmpty() || url.host() == QLatin1String("localhost"));
  }
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QCoro::Task<bool> openUrl(QUrl url) {
  if (!isOpenableUrl(url)) co_return false;
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) co_return false;
  QProcess process;
  process.setProgram(opener);
  process.setArguments({url.toString(QUrl::FullyEncoded)});
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  auto running = qCoro(process);
  if (!co_await running.start()) co_return false;
  // -1 waits without a time limit. The process is a local of this coroutine, and destroying a
  // QProcess kills a child that is still running.
  co_await running.waitForFinished(-1);
  co_return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

namespace {

// A file manager that is activated on demand can take a while to start.
constexpr int kShowItemsTimeoutMs = 10000;

// The path is a reference used inside a coroutine; it stays valid because revealInFolder keeps the
// string in its own frame while it awaits this call.
QCoro::Task<bool> showItems(const QString& path, QDBusConnection bus) {
  if (!bus.isConnected()) co_return false;
  QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                     kFileManagerService, QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
  auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call, kShowItemsTimeoutMs));
  if (!watcher->isFinished()) co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
  co_return !watcher->isError();
}

}  // namespace

QCoro::Task<bool> revealInFolder(QString path, QDBusConnection bus) {
  if (path.isEmpty()) co_return false;
  // Both the file URL and the fallback folder derive from this: for /a/b.txt the fallback opens
  // /a.
  const QString absolute = QFileInfo(path).absoluteFilePath();
  if (co_await showItems(absolute, bus)) co_return true;
  co_return co_await openUrl(QUrl::fromLocalFile(QFileInfo(absolute).absolutePath()));
}

}  // namespace vn::desktopplatform
