// AppLog's line building, breadcrumbs, pending lines and console echo, and
// the one line for the first failure let go at each place.
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/ignored_failure.h"

#include "shared/core/diagnostics/log_writer.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/path_source.h"
#include "shared/core/util/log/log_sink.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace vn::diagnostics {

namespace {

// Process-wide logger state. Logging may come from any thread (error hooks),
// so it sits behind a mutex; the file work itself is the writer's.
struct LoggerState {
  // Guards the fields below and the writer slot. It is not recursive, so code that holds it must
  // not call a logging method.
  std::mutex mutex;
  QStringList crumbs;
  // Filled only while `file` is empty; init moves the lines to the writer in one batch.
  std::deque<QByteArray> pending;
  std::optional<QString> file;
  // A flag of its own, because an empty folder list is also a valid result and must not start
  // another lookup.
  bool redactionGathered = false;
  QStringList redactionFolders;
  std::set<std::string> ignoredPlaces;  // places whose let-go failure is logged
};

LoggerState& logger() {
  static LoggerState* state = new LoggerState;  // outlives every static destructor
  return *state;
}

// The writer of the log; a log that starts over gets a new one. Reached
// under the logger's mutex. At exit it finishes the lines handed to it.
std::shared_ptr<LogWriter>& writerSlot() {
  static std::shared_ptr<LogWriter> writer = std::make_shared<LogWriter>();
  return writer;
}

// Copies the shared pointer under the lock, so the caller can wait on the writer without holding
// the mutex, even if a reset replaces it meanwhile.
std::shared_ptr<LogWriter> currentWriter() {
  std::lock_guard lock(logger().mutex);
  return writerSlot();
}

void printConsole(const QString& label, const QString& text) {
  std::fprintf(stderr, "[AppLog:%s] %s\n", label.toLocal8Bit().constData(),
               text.toLocal8Bit().constData());
}

// Asks in a fixed order and stops at the first failure: if applicationSupport() throws, only the
// documents folder is returned and temporary() is not asked.
QStringList foldersOf(const storage::PathSource& source) {
  QStringList found;
  try {
    found << source.documents();
    found << source.applicationSupport();
    found << source.temporary();
  } catch (...) {
    // The folders found so far are used.
  }
  return found;
}

// The folders scrubbed from what leaves the process: the platform's until
// init names the run's own.
QStringList redactionFolders() {
  auto& s = logger();
  {
    std::lock_guard lock(s.mutex);
    if (s.redactionGathered) return s.redactionFolders;
  }
  // The lookup runs without the lock, so slow platform calls do not hold up other threads that
  // log.
  const QStringList found = foldersOf(storage::PlatformPaths());
  std::lock_guard lock(s.mutex);
  // Checked again because init or another thread may have stored folders during the lookup. Those
  // win; otherwise the platform's folders would overwrite the ones init chose.
  if (s.redactionGathered) return s.redactionFolders;
  s.redactionGathered = true;
  s.redactionFolders = found;
  return found;
}

// Builds the entry, echoes it, and hands it to the file or the pending lines.
void record(const QString& feature, const QString& consoleLabel, const QString& text,
            const std::optional<QString>& stack) {
  auto& s = logger();
  LogEntry entry;
  entry.ts = AppLog::timestamp(std::chrono::system_clock::now());
  entry.feature = feature;
  entry.error = AppLog::truncate(text, AppLog::kErrorLimit);
  if (stack) entry.stack = AppLog::truncate(*stack, AppLog::kStackLimit);
  {
    // Copies the crumbs and lets go of the lock, so formatting and console output happen outside
    // it.
    std::lock_guard lock(s.mutex);
    entry.crumbs = s.crumbs;
  }
  printConsole(consoleLabel, entry.error);
  QByteArray line = entry.toJsonLine();
  // The file check and the hand-over share one lock with init. A line therefore lands either in
  // the batch init passes on or behind it in the writer, never in a pending list that has already
  // been emptied.
  std::lock_guard lock(s.mutex);
  if (s.file) {
    writerSlot()->append(std::move(line));
    return;
  }
  // Past the limit the oldest lines go first: with 200 allowed, the 201st line pushes out the
  // first.
  s.pending.push_back(std::move(line));
  while (static_cast<int>(s.pending.size()) > AppLog::kMaxPendingLines) s.pending.pop_front();
}

// Runs scrubbing and the sink call so that what they throw does not reach the code that logged.
// The failure is only printed, since logging it would enter the sink again.
template <class Fn>
void toSink(const char* what, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[AppLog] %s telemetry error: %s\n", what, e.what());
  } catch (...) {
    std::fprintf(stderr, "[AppLog] %s telemetry error: unknown\n", what);
  }
}

}  // namespace

QByteArray LogEntry::toJsonLine() const {
  // The ordered type keeps keys in the order they are set; plain nlohmann::json would sort them by
  // name.
  nlohmann::ordered_json line;
  line["ts"] = ts.toStdString();
  line["feature"] = feature.toStdString();
  line["error"] = error.toStdString();
  if (stack) line["stack"] = stack->toStdString();
  if (!crumbs.isEmpty()) {
    auto list = nlohmann::ordered_json::array();
    for (const QString& crumb : crumbs) list.push_back(crumb.toStdString());
    line["crumbs"] = std::move(list);
  }
  // Indent -1 and the escaping of line breaks inside strings keep the entry on one line, as NDJSON
  // needs. The replace handler substitutes invalid UTF-8, where the default handler would throw.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString AppLog::truncate(const QString& text, int limit) {
  if (text.size() <= limit) return text;
  // The mark is added on top of the limit: at 120, a text of 121 units becomes 120 units plus the
  // ellipsis, while one of exactly 120 is unchanged.
  return text.left(limit) + QChar(0x2026);
}

QString AppLog::timestamp(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const auto micros = duration_cast<microseconds>(at.time_since_epoch()).count();
  // Rounds down for times before 1970 too, so the remainder stays within 0 to 999. For -1
  // microsecond, (-1 - 999) / 1000 gives -1 ms and a remainder of 999; plain division would give 0
  // and -1.
  const qint64 ms = micros >= 0 ? micros / 1000 : (micros - 999) / 1000;
  const int extra = static_cast<int>(micros - ms * 1000);
  QString text = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  // Padded to three digits to follow the milliseconds directly: 1234567 microseconds end in
  // "01.234567Z", and a remainder of 7 is written "007".
  if (extra != 0) text += QStringLiteral("%1").arg(extra, 3, 10, QChar(u'0'));
  return text + u'Z';
}

// An exception_ptr can only be inspected by throwing it again, so the handlers sort it by type. A
// thrown QString is its own text; other types that are not std::exception give the fixed text.
QString AppLog::errorText(std::exception_ptr error) {
  if (!error) return QStringLiteral("Unknown error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (const QString& text) {
    return text;
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

QString AppLog::errorTypeName(std::exception_ptr error) {
  if (!error) return QStringLiteral("unknown");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    int status = 0;
    // With a null buffer the function allocates the result with malloc, hence the free below,
    // which also accepts the null of a failed call. In that case the raw type name is used.
    char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : typeid(e).name());
    std::free(demangled);
    return name;
  } catch (...) {
    return QStringLiteral("unknown");
  }
}

void AppLog::error(const QString& feature, const QString& error,
                   const std::optional<QString>& stack) {
  fatal(feature, error, ErrorOrigin::caught, stack);
}

void AppLog::error(const QString& feature, const std::exception& error,
                   const std::optional<QString>& stack) {
  fatal(feature, QString::fromUtf8(error.what()), ErrorOrigin::caught, stack);
}

void AppLog::error(const QString& feature, std::exception_ptr error,
                   const std::optional<QString>& stack) {
  fatal(feature, errorText(error), ErrorOrigin::caught, stack);
}

// Ends no process, despite the name: it records the error and passes it to the sink. The local
// line keeps the full paths; only the sink's copy is scrubbed.
void AppLog::fatal(const QString& feature, const QString& error, ErrorOrigin origin,
                   const std::optional<QString>& stack) {
  record(feature, feature, error, stack);
  toSink("error", [&] {
    const QStringList folders = redactionFolders();
    TelemetrySink::error(scrubText(error, folders), scrubText(stack.value_or(QString()), folders),
                         origin);
  });
}

void AppLog::toolkitFatal(const ToolkitErrorDetails& details) {
  record(QStringLiteral("toolkit"), QStringLiteral("toolkit"), details.exception, details.stack);
  toSink("error", [&] {
    const QStringList folders = redactionFolders();
    // The exception text stays in the local log; the sink gets an empty text and the scrubbed
    // stack.
    TelemetrySink::error(QString(), scrubText(details.stack.value_or(QString()), folders),
                         ErrorOrigin::uiToolkit);
  });
}

void AppLog::event(const QString& feature, const QString& message, AppLogLevel level,
                   const std::optional<QString>& tag) {
  // The message fills the entry's `error` field. Level and tag go to the sink alone, so the file
  // line does not show them.
  record(feature, QStringLiteral("event:") + feature, message, std::nullopt);
  toSink("event", [&] { TelemetrySink::event(level, scrubText(message, redactionFolders()), tag); });
}

void AppLog::installAsSink() {
  log::installSink([](log::Level level, const QString& feature, const QString& message) {
    switch (level) {
      case log::Level::error: AppLog::error(feature, message); return;
      case log::Level::warning: AppLog::event(feature, message, AppLogLevel::warning); return;
      case log::Level::info: AppLog::event(feature, message, AppLogLevel::info); return;
    }
  });
}

void AppLog::signal(const QString& name, const QString& message) {
  // Passes an empty object, because a default-constructed JSON value would be null.
  signal(name, message, TelemetryKeys::object());
}

void AppLog::signal(const QString& name, const QString& message, const TelemetryKeys& keys,
                    const std::optional<QString>& stack) {
  record(name, QStringLiteral("signal:") + name, message, stack);
  toSink("signal", [&] {
    auto task = TelemetrySink::signal(name, scrubText(message, redactionFolders()), keys);
    Q_UNUSED(task);
  });
}

void AppLog::breadcrumb(const QString& text) {
  auto& s = logger();
  {
    // Room is made before the append, so the ring never holds more than kMaxCrumbs. The ring keeps
    // the shortened text, while the sink gets the whole text, scrubbed.
    std::lock_guard lock(s.mutex);
    while (s.crumbs.size() >= kMaxCrumbs) s.crumbs.removeFirst();
    s.crumbs.append(truncate(text, kCrumbLimit));
  }
  toSink("breadcrumb", [&] { TelemetrySink::breadcrumb(scrubText(text, redactionFolders())); });
}

QCoro::Task<void> AppLog::init(const storage::AppPaths& paths) {
  auto& s = logger();
  QFuture<QString> opened;
  try {
    const QStringList redacted = foldersOf(*paths.source());
    const QString folder = QDir(paths.source()->applicationSupport()).filePath(QStringLiteral("diagnostics"));
    // Thrown before `file` is set, so after a failure here lines go on collecting in memory and
    // init can be called again.
    if (!QDir().mkpath(folder)) throw std::runtime_error(("Cannot create " + folder).toStdString());
    const QString path = QDir(folder).filePath(QStringLiteral("app.log.ndjson"));
    // Held only to the end of the try block. It must be free before the co_await, or other threads
    // would block on logging while this coroutine is suspended.
    std::lock_guard lock(s.mutex);
    // Once a file is set, a further init changes nothing, neither path nor folders.
    if (s.file) co_return;
    s.redactionGathered = true;
    s.redactionFolders = redacted;
    // Set before the file is known to be open: from here on lines go to the writer instead of the
    // pending list.
    s.file = path;
    std::vector<QByteArray> pending(s.pending.begin(), s.pending.end());
    s.pending.clear();
    // Handed over under the lock, so every later line queues behind these.
    opened = writerSlot()->open(path, std::move(pending));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[AppLog] init error: %s\n", e.what());
    co_return;
  }
  // An empty string means success.
  const QString failure = co_await opened;
  if (!failure.isEmpty()) {
    std::fprintf(stderr, "[AppLog] init error: %s\n", failure.toLocal8Bit().constData());
  }
}

QStringList AppLog::breadcrumbs() {
  auto& s = logger();
  std::lock_guard lock(s.mutex);
  return s.crumbs;
}

std::optional<QString> AppLog::filePath() {
  auto& s = logger();
  std::lock_guard lock(s.mutex);
  return s.file;
}

void AppLog::waitForWrites() { currentWriter()->drain(); }

void AppLog::resetForTests() {
  auto& s = logger();
  std::shared_ptr<LogWriter> finished;
  {
    std::lock_guard lock(s.mutex);
    // Swapped under the lock, so later lines reach only the new writer while `finished` keeps the
    // old one alive for the drain.
    finished = std::exchange(writerSlot(), std::make_shared<LogWriter>());
    s.crumbs.clear();
    s.pending.clear();
    s.file.reset();
    s.redactionGathered = false;
    s.redactionFolders.clear();
    s.ignoredPlaces.clear();
  }
  // The old writer finishes its lines into the old file, outside the lock.
  finished->drain();
}

// Call it inside a catch block: elsewhere there is no current exception and the text becomes
// "Unknown error". Each place is logged once until a reset; a null place counts as the empty name.
void ignoreFailure(const char* where) noexcept {
  try {
    const std::exception_ptr error = std::current_exception();
    const std::string place = where ? where : "";
    {
      auto& s = logger();
      std::lock_guard lock(s.mutex);
      // The lock ends with this block, before AppLog::event takes the same mutex; holding it
      // longer would deadlock.
      if (!s.ignoredPlaces.insert(place).second) return;
    }
    AppLog::event(QString::fromStdString(place), QStringLiteral("Ignored: ") + AppLog::errorText(error),
                  AppLogLevel::info);
  } catch (...) {
    std::fprintf(stderr, "[AppLog] ignored failure at %s not logged\n", where ? where : "");
  }
}

QString scrubText(const QString& text, const QStringList& redactionFolders) {
  // A match runs up to white space, a colon, a comma or a double quote, so "/sdcard/a.mp3: denied"
  // becomes "<user-file>: denied".
  static const QRegularExpression userFile(
      QStringLiteral(R"((/storage/emulated/\d+|/sdcard|/data/(?:user/\d+|data))/[^\s:,"]*)"));
  static const QRegularExpression contentUri(QStringLiteral(R"(content://[^\s:,"]*)"));
  QString out = text;
  // Folders are replaced before the patterns run. With the folder /data/user/0/x/files, the path
  // /data/user/0/x/files/a.db becomes "<app-dir>/a.db"; the other order would turn all of it into
  // "<user-file>".
  for (const QString& folder : redactionFolders) {
    // Replacing an empty string would insert the mark between all characters.
    if (!folder.isEmpty()) out.replace(folder, QStringLiteral("<app-dir>"));
  }
  out.replace(userFile, QStringLiteral("<user-file>"));
  out.replace(contentUri, QStringLiteral("<user-file>"));
  return out;
}

void TelemetrySink::error(const QString&, const QString&, ErrorOrigin) {}
void TelemetrySink::breadcrumb(const QString&) {}
void TelemetrySink::event(AppLogLevel, const QString&, const std::optional<QString>&) {}
QCoro::Task<void> TelemetrySink::signal(const QString&, const QString&, const TelemetryKeys&) {
  co_return;
}

}  // namespace vn::diagnostics
