// The fixture of the crew tests: a fresh log in a test folder, the fake
// bridge behind the bindings, and, at the end, every worker released and gone.
#pragma once

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/util/worker/worker.h"
#include "shared/core/whisper/crew/crew_messages.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/varnolet_ffi.h"
#include "tests/shared/core/whisper/crew/fake_bridge_control.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace vn::whisper::test {

class CrewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    freshLog(QStringLiteral("support"));
    engine_ = std::make_shared<DesktopEngine>();
    FakeBridge::use();
  }
  void TearDown() override {
    FakeBridge::use();
    FakeBridge::release();
    EXPECT_TRUE(vn::test::waitUntil([] { return worker::Worker::running() == 0; }, std::chrono::seconds(20)))
        << "a worker did not end";
    drainEvents();
    engine_.reset();
    log_.reset();
  }

  // Marks the fixture's engine, as the transcription service wires a crew.
  MarkCardUnhealthy markCard() const {
    return [engine = engine_](const QString& reason, const QString& device) {
      engine->markGpuUnhealthy(reason, device);
    };
  }

  // Lets every queued step on the main thread run (no waiting for time).
  static void drainEvents() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }

  // The breadcrumb as the log keeps it (cut to its limit).
  static bool hasCrumb(const QString& text) {
    return diagnostics::AppLog::breadcrumbs().contains(
        diagnostics::AppLog::truncate(text, diagnostics::AppLog::kCrumbLimit));
  }

  // The texts of the log's lines under `feature` (a signal's name).
  QStringList logTexts(const QString& feature) const {
    QStringList out;
    for (const auto& json : vn::test::appLogLines(logFolder_)) {
      if (json.is_object() && json.value("feature", "") == feature.toStdString()) {
        out << QString::fromStdString(json.value("error", ""));
      }
    }
    return out;
  }
  // A fresh log in the test folder `name`.
  void freshLog(const QString& name) {
    logFolder_ = dir_.filePath(name);
    log_.emplace(logFolder_);
  }

  QTemporaryDir dir_;
  QString logFolder_;
  std::optional<vn::test::ScopedAppLog> log_;
  std::shared_ptr<DesktopEngine> engine_;
};

}  // namespace vn::whisper::test
