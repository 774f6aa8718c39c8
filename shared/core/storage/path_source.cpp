// The platform path source and the data-folder override's source.
#include "shared/core/storage/path_source.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace vn::storage {

// Answers where the standard folders are, either from Qt or through a wrapper that replaces the
// support folder and passes the other questions on. Nothing is cached, so each call asks again,
// and a failure to find or create the platform's support folder surfaces in the call that asked.
QString PlatformPaths::applicationSupport() const {
  const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (home.isEmpty()) throw std::runtime_error("The application-support folder is unknown");
  // With a data home of "/home/u/.local/share" this gives "/home/u/.local/share/varnolet".
  const QString folder = QDir(home).filePath(QStringLiteral("varnolet"));
  // mkpath also succeeds when the folder already exists, so repeated calls are harmless.
  if (!QDir().mkpath(folder)) {
    throw std::runtime_error(("Cannot create the application-support folder " + folder).toStdString());
  }
  return folder;
}

QString PlatformPaths::temporary() const { return QDir::tempPath(); }

QString PlatformPaths::documents() const {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString PlatformPaths::downloads() const {
  return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

OverridingPaths::OverridingPaths(std::shared_ptr<const PathSource> wrapped, QString overridePath,
                                 std::optional<QString> realSupport)
    : wrapped_(std::move(wrapped)), overridePath_(std::move(overridePath)), realSupport_(std::move(realSupport)) {}

// Returned as given, without creating it; DataDirOverride::apply makes the folder before it builds
// this object.
QString OverridingPaths::applicationSupport() const { return overridePath_; }
QString OverridingPaths::temporary() const { return wrapped_->temporary(); }
QString OverridingPaths::documents() const { return wrapped_->documents(); }
QString OverridingPaths::downloads() const { return wrapped_->downloads(); }

}  // namespace vn::storage
