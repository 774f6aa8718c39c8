// The fixture of the crew tests: a fresh log in a test folder, the fake
// bridge behind the bindings, and, at the end, every worker released and gone.
#pragma once

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/util/worker/worker.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/varnolet_ffi.h"
#include "tests/shared/core/whisper/crew/fake_bridge_control.h"
#include "tests/support/scoped_app_log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <optional>

namespace vn::whisper::test {

class CrewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.emplace(dir_.filePath(QStringLiteral("support")));
    DesktopEngine::resetForTests();
    FakeBridge::use();
  }
  void TearDown() override {
    FakeBridge::use();
    FakeBridge::release();
    EXPECT_TRUE(QTest::qWaitFor([] { return util::Worker::running() == 0; }, 20000)) << "a worker did not end";
    drainEvents();
    DesktopEngine::resetForTests();
    log_.reset();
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
    diagnostics::AppLog::waitForWrites();
    QStringList out;
    QFile file(diagnostics::AppLog::filePath().value_or(QString()));
    if (!file.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
      const auto json = nlohmann::json::parse(line.toStdString(), nullptr, false);
      if (json.is_object() && json.value("feature", "") == feature.toStdString()) {
        out << QString::fromStdString(json.value("error", ""));
      }
    }
    return out;
  }

  QTemporaryDir dir_;
  std::optional<vn::test::ScopedAppLog> log_;
};

}  // namespace vn::whisper::test
