// The fixture of the engine tests: a fresh DesktopEngine, the fake probe
// staged beside the test programs, and the variables that steer both.
#pragma once

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace vn::whisper {

class ProbeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.emplace(dir_.filePath(QStringLiteral("support")), false);
    freshEngine();
    for (const char* name : {"VARNOLET_FORCE_CPU", "VARNOLET_PROBE_TIMEOUT_MS", "VN_FAKE_PROBE_OUT",
                             "VN_FAKE_PROBE_EXIT", "VN_FAKE_PROBE_HANG", "VN_FAKE_PROBE_DELAY_MS"}) {
      env_.unset(name);
    }
    env_.set("VN_FAKE_PROBE_RUNS", runsFile().toUtf8());
  }
  void TearDown() override {
    engine_.reset();
    log_.reset();
  }

  // The engine of a new run of the application: nothing chosen, probed or
  // marked yet.
  void freshEngine() { engine_ = std::make_shared<DesktopEngine>(); }

  QString runsFile() const { return dir_.filePath(QStringLiteral("probe-runs.txt")); }
  void fakeOutput(const QString& text) { env_.set("VN_FAKE_PROBE_OUT", text.toUtf8()); }

  // A success line with the processor "Fake CPU" and, when given, one card.
  static QString cardLine(const QString& card = {}, qint64 totalBytes = 0, int logical = 16, int physical = 8) {
    QString line = QStringLiteral(
                       "{\"ok\":true,\"cpu\":{\"logical\":%1,\"physical\":%2},\"devices\":[{\"name\":\"CPU\","
                       "\"desc\":\"Fake CPU\",\"type\":0,\"vk\":-1,\"freeBytes\":1,\"totalBytes\":1}")
                       .arg(logical)
                       .arg(physical);
    if (!card.isEmpty()) {
      line += QStringLiteral(",{\"name\":\"Vulkan0\",\"desc\":\"%1\",\"type\":1,\"vk\":0,\"freeBytes\":%2,"
                             "\"totalBytes\":%2}")
                  .arg(card)
                  .arg(totalBytes);
    }
    return line + QStringLiteral("],\"elapsedMs\":1}\n");
  }

  std::vector<int> pids() const {
    std::vector<int> out;
    QFile f(runsFile());
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
      if (!line.isEmpty()) out.push_back(line.toInt());
    }
    return out;
  }
  int runs() const { return static_cast<int>(pids().size()); }

  // The breadcrumb as the log keeps it (cut to its limit).
  static bool hasCrumb(const QString& text) {
    return diagnostics::AppLog::breadcrumbs().contains(
        diagnostics::AppLog::truncate(text, diagnostics::AppLog::kCrumbLimit));
  }

  QTemporaryDir dir_;
  test::ScopedEnv env_;
  std::shared_ptr<DesktopEngine> engine_;
  std::optional<test::ScopedAppLog> log_;
};

}  // namespace vn::whisper
