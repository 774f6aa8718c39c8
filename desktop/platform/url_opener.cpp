// The URL opener over xdg-open.
#include "desktop/platform/url_opener.h"

#include <QCoro/QCoroProcess>
#include <QProcess>
#include <QStandardPaths>

namespace vn::platform {

bool isOpenableUrl(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("file")) return url.isLocalFile();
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
  co_await running.waitForFinished(-1);
  co_return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace vn::platform
