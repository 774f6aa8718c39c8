// A temp log folder for the close tests and a reader of its lines.
#pragma once

#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace vn::close::test {

struct LogFixture : ::testing::Test {
  void SetUp() override { log_.emplace(dir_.path()); }
  void TearDown() override { log_.reset(); }
  // (feature, error) of every line so far.
  std::vector<std::pair<std::string, std::string>> logLines() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& line : vn::test::appLogLines(dir_.path())) out.emplace_back(line["feature"], line["error"]);
    return out;
  }
  QTemporaryDir dir_;
  std::optional<vn::test::ScopedAppLog> log_;
};

}  // namespace vn::close::test
