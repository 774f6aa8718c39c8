// A temp log folder for the close tests and a reader of its lines.
#pragma once

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/path_source.h"
#include "tests/support/await_task.h"
#include "tests/support/fixed_paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vn::close::test {

struct LogFixture : ::testing::Test {
  void SetUp() override {
    diagnostics::AppLog::resetForTests();
    storage::setCurrentPathSource(std::make_shared<vn::test::FixedPaths>(dir_.path()));
    vn::test::await(diagnostics::AppLog::init());
  }
  void TearDown() override {
    diagnostics::AppLog::resetForTests();
    storage::setCurrentPathSource(std::make_shared<storage::PlatformPaths>());
  }
  // (feature, error) of every line so far.
  std::vector<std::pair<std::string, std::string>> logLines() {
    diagnostics::AppLog::waitForWrites();
    std::vector<std::pair<std::string, std::string>> out;
    QFile f(dir_.filePath("diagnostics/app.log.ndjson"));
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& l : f.readAll().split('\n')) {
      if (l.isEmpty()) continue;
      const auto line = nlohmann::json::parse(l.toStdString());
      out.emplace_back(line["feature"], line["error"]);
    }
    return out;
  }
  QTemporaryDir dir_;
};

}  // namespace vn::close::test
