// Reading a test's application log.
#include "tests/support/data_folder/app_log_lines.h"

#include "shared/core/diagnostics/app_log.h"

#include <QDir>
#include <QFile>

namespace vn::test {

// Reads a test's log from disk once pending writes are done, and splits it into parsed lines;
// appLogLines builds on appLogText, so it waits too.
QByteArray appLogText(const QString& folder) {
  diagnostics::AppLog::waitForWrites();
  QFile file(QDir(folder).filePath(QStringLiteral("diagnostics/app.log.ndjson")));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<nlohmann::json> appLogLines(const QString& folder) {
  std::vector<nlohmann::json> out;
  for (const QByteArray& line : appLogText(folder).split('\n')) {
    // The newline ending the last line leaves an empty piece, skipped here.
    if (!line.isEmpty()) out.push_back(nlohmann::json::parse(line.toStdString(), nullptr, false));
  }
  return out;
}

}  // namespace vn::test
