// AppLog: the one application log. Every part of the app writes to it with a
// short lower-case feature tag; lines go as JSON objects to
// diagnostics/app.log.ndjson in the support folder.
//
// Calls return at once: lines are formatted on the caller's thread and written
// by one background writer that also does the trims, so appends and trims
// never overlap and nothing is lost to a rewrite. Lines logged before init()
// wait in memory (the most recent kMaxPendingLines of them) and land in the
// file after its start-up trim. Never log a secret.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <exception>
#include <optional>

namespace vn::storage {
class AppPaths;
}

namespace vn::diagnostics {

enum class AppLogLevel { info, warning, error };

// Where an error came from; only the telemetry sink sees it.
enum class ErrorOrigin { caught, uiToolkit, uncaughtAsync, uncaughtWorker };

// What the UI toolkit reports about an error it caught.
struct ToolkitErrorDetails {
  QString exception;
  std::optional<QString> stack;
  QString context;  // where the toolkit saw it (e.g. the message category)
};

// Keys handed to the telemetry sink with a signal, in order.
using TelemetryKeys = nlohmann::ordered_json;

// One line of the log file.
struct LogEntry {
  QString ts;
  QString feature;
  QString error;
  std::optional<QString> stack;
  QStringList crumbs;

  // One JSON object, keys ts, feature, error, then stack and crumbs only when
  // present; no whitespace; UTF-8.
  QByteArray toJsonLine() const;
};

class AppLog {
 public:
  static constexpr int kErrorLimit = 600;
  static constexpr int kStackLimit = 2000;
  static constexpr int kCrumbLimit = 120;
  static constexpr int kMaxCrumbs = 20;
  static constexpr int kKeepLines = 200;
  static constexpr qint64 kMaxBytes = 262144;
  static constexpr int kTrimEvery = 30;
  static constexpr int kMaxPendingLines = kKeepLines;

  static void error(const QString& feature, const QString& error,
                    const std::optional<QString>& stack = std::nullopt);
  static void error(const QString& feature, const std::exception& error,
                    const std::optional<QString>& stack = std::nullopt);
  static void error(const QString& feature, std::exception_ptr error,
                    const std::optional<QString>& stack = std::nullopt);
  static void fatal(const QString& feature, const QString& error, ErrorOrigin origin,
                    const std::optional<QString>& stack);
  static void toolkitFatal(const ToolkitErrorDetails& details);
  static void event(const QString& feature, const QString& message,
                    AppLogLevel level = AppLogLevel::warning,
                    const std::optional<QString>& tag = std::nullopt);
  static void signal(const QString& name, const QString& message);  // no keys
  static void signal(const QString& name, const QString& message, const TelemetryKeys& keys,
                     const std::optional<QString>& stack = std::nullopt);
  static void breadcrumb(const QString& text);

  // Makes this log the sink of log::report(), so the areas below it (files,
  // the platform layer, the helpers) write their let-go failures here: an
  // error line for an error, an event for the others.
  static void installAsSink();

  // Opens diagnostics/app.log.ndjson in the support folder of `paths`, trims
  // it, and appends the lines logged so far; from then on the folders of
  // `paths` are the ones scrubbed from what leaves the process. Completes
  // when that is done; a failure is printed as "[AppLog] init error: " and
  // the lines keep waiting.
  static QCoro::Task<void> init(const storage::AppPaths& paths);

  // The breadcrumb ring, oldest first.
  static QStringList breadcrumbs();
  // The log file once init() found its folder.
  static std::optional<QString> filePath();
  // Blocks until every line handed to the writer so far is in the file (or
  // failed). For shutdown and tests.
  static void waitForWrites();

  // The text form of an error object.
  static QString errorText(std::exception_ptr error);
  // The type name of an error object ("std::runtime_error"), for breadcrumbs.
  static QString errorTypeName(std::exception_ptr error);

  // Cuts `text` to `limit` UTF-16 code units followed by "…".
  static QString truncate(const QString& text, int limit);
  // UTC, ISO 8601, milliseconds (plus microseconds when not zero), "Z".
  static QString timestamp(std::chrono::system_clock::time_point at);

  // Forgets every process-wide state (file, pending lines, crumbs); for tests.
  static void resetForTests();
};

// Replaces user folders in a text before it would leave the process.
QString scrubText(const QString& text, const QStringList& redactionFolders);

// The telemetry sink: this system sends nothing anywhere, so every call drops
// what it is given.
class TelemetrySink {
 public:
  static void error(const QString& text, const QString& stack, ErrorOrigin origin);
  static void breadcrumb(const QString& text);
  static void event(AppLogLevel level, const QString& text, const std::optional<QString>& tag);
  static QCoro::Task<void> signal(const QString& name, const QString& text,
                                  const TelemetryKeys& keys);
};

}  // namespace vn::diagnostics
