// startup_bench: times real starts of varnolet_desktop until the first
// painted frame of the Library page, on a data folder with no books and on
// one with N books (default 10,000), and reads each start's peak resident
// memory from the kernel's accounting of the finished process.
//
// The start runs in the app's capture mode: as soon as the window is shown
// it goes to the Library page, waits out the page transition, renders the
// page, writes the picture and ends, printing "CAPTURED <file>". The first
// frame is the time from the start of the process to that line less the
// fixed wait for the transition; the rendering and the picture's encoding
// are included, so the figure errs on the slow side. Each size runs once
// unmeasured, then --runs times (default 5); one JSON line per size with the
// median and largest first frame and the largest peak RSS.
// The window is offscreen unless --xvfb asks for a real X server (Xvfb).
// --page home starts on Home instead; --settle MS waits that long more
// before the picture, so that a page whose books arrive after the window
// shows is drawn with them: the main thread is busy while it builds the
// page, so the picture is late by that time, and the figure (less both
// waits) is the time until the page with its books was drawn.
//
//   startup_bench [--books N] [--runs N] [--xvfb] [--program FILE] [--page library|home] [--settle MS]
#include "bench/bench_support.h"
#include "bench/library_fill.h"

#include "desktop/shell/page_host.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

extern char** environ;

namespace vn::bench {

namespace {

constexpr int kStartLimitMs = 60'000;
// The page transition's longer half, and a few frames more.
constexpr qint64 kTransitionWaitMs =
    std::max(shell::PageHost::kPageEnter, shell::PageHost::kExit).count() + 60;
const char kCapturedMark[] = "CAPTURED ";

struct Options {
  int books = 10'000;
  int runs = 5;
  bool xvfb = false;
  QString program;
  QString page = QStringLiteral("library");
  int settleMs = 0;
};

Options parse(const QCoreApplication& app) {
  QCommandLineParser parser;
  parser.addOptions({{QStringLiteral("books"), QStringLiteral("Books of the larger library."), QStringLiteral("N")},
                     {QStringLiteral("runs"), QStringLiteral("Measured starts per library."), QStringLiteral("N")},
                     {QStringLiteral("xvfb"), QStringLiteral("Start under a private Xvfb server.")},
                     {QStringLiteral("program"), QStringLiteral("The varnolet_desktop to start."), QStringLiteral("FILE")},
                     {QStringLiteral("page"), QStringLiteral("The page to draw: library or home."), QStringLiteral("NAME")},
                     {QStringLiteral("settle"), QStringLiteral("More time before the picture."), QStringLiteral("MS")}});
  parseArguments(parser, app);
  Options o;
  o.books = positiveOption(parser, QStringLiteral("books"), o.books);
  o.runs = positiveOption(parser, QStringLiteral("runs"), o.runs);
  o.xvfb = parser.isSet(QStringLiteral("xvfb"));
  if (parser.isSet(QStringLiteral("page"))) o.page = parser.value(QStringLiteral("page"));
  if (o.page != QLatin1String("library") && o.page != QLatin1String("home")) throw Unavailable("--page is library or home");
  if (parser.isSet(QStringLiteral("settle"))) o.settleMs = positiveOption(parser, QStringLiteral("settle"), 1);
  o.program = parser.isSet(QStringLiteral("program"))
                  ? parser.value(QStringLiteral("program"))
                  : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("varnolet_desktop"));
  if (!QFileInfo(o.program).isExecutable()) {
    throw Unavailable(("cannot find the program " + o.program).toStdString());
  }
  return o;
}

struct Start {
  double ms = 0;
  long peakRssKb = 0;
};

// The environment of a start: ours, with the folders and switches replaced.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& replaced) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (!replaced.count(name)) out.push_back(entry);
  }
  for (const auto& [name, value] : replaced) out.push_back(name + "=" + value);
  return out;
}

// Starts the program, waits for the capture line and for its end; the
// process's own rusage gives its peak RSS.
Start startOnce(const QString& program, const std::vector<std::string>& environment) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string path = program.toStdString();
  std::vector<char*> argv{const_cast<char*>(path.c_str()), nullptr};
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  QElapsedTimer timer;
  timer.start();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + path + ": " + std::strerror(spawned));
  }
  std::string seen;
  double ms = -1;
  const QDeadlineTimer deadline(kStartLimitMs);
  while (ms < 0 && !deadline.hasExpired()) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, int(std::max<qint64>(deadline.remainingTime(), 1))) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, size_t(n));
    if (seen.find(kCapturedMark) != std::string::npos) ms = double(timer.nsecsElapsed()) / 1e6;
  }
  close(out[0]);
  if (ms < 0) kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (ms < 0) throw std::runtime_error("the app drew no frame of its page within 60 s");
  return {ms, usage.ru_maxrss};
}

// A private X server for the run, on the display it picks itself.
class PrivateXServer {
 public:
  PrivateXServer() {
    const QString xvfb = findProgram(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) throw Unavailable("cannot find Xvfb (Debian package xvfb)");
    server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
    QByteArray number;
    const QDeadlineTimer deadline(10'000);
    while (!number.contains('\n') && !deadline.hasExpired() && server_.state() != QProcess::NotRunning) {
      server_.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
      number += server_.readAllStandardOutput();
    }
    if (!number.contains('\n')) throw Unavailable("Xvfb gave no display");
    display_ = ":" + number.trimmed().toStdString();
  }
  ~PrivateXServer() {
    server_.terminate();
    if (!server_.waitForFinished(5000)) server_.kill();
    server_.waitForFinished(5000);
  }
  const std::string& display() const { return display_; }

 private:
  QProcess server_;
  std::string display_;
};

QCoro::Task<void> writeLibrary(const QString& folder, int books) {
  const QString path = QDir(folder).filePath(QStringLiteral("varnolet.sqlite"));
  std::unique_ptr<db::AppDatabase> database =
      std::make_unique<db::AppDatabase>(std::make_unique<db::WorkerConnection>([path] { return path; }));
  co_await fillLibrary(*database, books, nullptr);
  co_await database->close();
}

QCoro::Task<int> benchmark(Options options) {
  std::optional<PrivateXServer> x;
  if (options.xvfb) x.emplace();
  for (const int books : {0, options.books}) {
    QTemporaryDir scratch;
    if (!scratch.isValid()) throw std::runtime_error("cannot make a temporary folder");
    const QDir root(scratch.path());
    for (const char* sub : {"data", "runtime", "home", "config", "cache", "capture"}) root.mkpath(sub);
    QFile::setPermissions(root.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (books > 0) co_await writeLibrary(root.filePath("data"), books);
    std::map<std::string, std::string> env{
        {"VARNOLET_DATA_DIR", root.filePath("data").toStdString()},
        {"XDG_RUNTIME_DIR", root.filePath("runtime").toStdString()},
        {"XDG_DATA_HOME", root.filePath("home").toStdString()},
        {"XDG_CONFIG_HOME", root.filePath("config").toStdString()},
        {"XDG_CACHE_HOME", root.filePath("cache").toStdString()},
        {"VN_CAPTURE", "first-frame"},
        {"VN_CAPTURE_ACTION", options.page.toStdString()},
        {"VN_CAPTURE_TEST_TIMING", "0,0," + std::to_string(kTransitionWaitMs + options.settleMs)},
        {"VN_CAPTURE_DIR", root.filePath("capture").toStdString()},
    };
    if (x) {
      env["DISPLAY"] = x->display();
      env["QT_QPA_PLATFORM"] = "xcb";
    } else {
      env["QT_QPA_PLATFORM"] = "offscreen";
    }
    const std::vector<std::string> environment = environmentWith(env);
    startOnce(options.program, environment);
    std::vector<double> ms;
    long peak = 0;
    for (int i = 0; i < options.runs; ++i) {
      const Start start = startOnce(options.program, environment);
      ms.push_back(start.ms - double(kTransitionWaitMs + options.settleMs));
      peak = std::max(peak, start.peakRssKb);
    }
    const Spread spread = spreadOf(ms);
    printLine({{"books", books},
               {"page", options.page.toStdString()},
               {"platform", x ? "xvfb" : "offscreen"},
               {"settleMs", options.settleMs},
               {"runs", options.runs},
               {"transitionWaitMs", kTransitionWaitMs},
               {"firstFrameP50Ms", hundredths(spread.p50)},
               {"firstFrameMaxMs", hundredths(spread.max)},
               {"peakRssMb", hundredths(double(peak) / 1024.0)}});
  }
  co_return 0;
}

}  // namespace

}  // namespace vn::bench

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return vn::bench::runBench(app, "startup_bench", [&app]() -> QCoro::Task<int> {
    const vn::bench::Options options = vn::bench::parse(app);
    co_return co_await vn::bench::benchmark(options);
  });
}
