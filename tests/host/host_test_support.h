// Helpers for the host's tests: private runtime folders, a temp install
// folder with the real host and a fake module, child processes with raw
// arguments and their own environment, the fake module's journal, and a
// private session bus.
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "tests/support/test_env.h"
#include <optional>
#include <sys/types.h>
#include <vector>

#include "tests/support/private_bus.h"

class QProcess;

namespace vn::test::host {

using nlohmann::json;

// A temp folder that only this user may enter, like $XDG_RUNTIME_DIR.
class PrivateFolder {
 public:
  PrivateFolder();
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

// A folder laid out like an installation: varnolet_desktop and, unless
// told otherwise, data/app.so (the given module file).
class InstallFolder {
 public:
  explicit InstallFolder(const std::optional<QString>& module);
  QString binary() const;
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

// The staged host program and the fake app modules it can load.
QString hostBinary();
QString fakeAppModule();
QString noEntryModule();

// Environment changes for a child: a value sets the variable, nullopt unsets it.
using EnvChanges = QMap<QString, std::optional<QByteArray>>;

// A child process started with raw argument bytes. Killed at destruction
// if still running.
class Child {
 public:
  Child(const QString& program, const std::vector<QByteArray>& args, const EnvChanges& env);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The exit code once it ended within timeout; nothing otherwise (or when
  // it died from a signal). Runs the test's event loop while waiting.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  bool running();
  void signal(int signalNumber);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The fake module's journal, one JSON object per line.
std::vector<json> readJournal(const QString& path);
std::vector<json> entries(const QString& path, const std::string& event);
// Waits (running the event loop) until the journal holds an entry of that
// event; the entry, or nothing on time-out.
std::optional<json> waitForEntry(const QString& path, const std::string& event, std::chrono::milliseconds timeout);

using vn::test::PrivateBus;

// A D-Bus call from this process that keeps the event loop running while it
// waits, so a service in this same process can answer it.
QDBusMessage callAndWait(const QDBusConnection& connection, const QDBusMessage& message,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

}  // namespace vn::test::host
