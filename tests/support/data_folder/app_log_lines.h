// What the application log in a test's data folder holds, read after its
// pending writes.
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <vector>

namespace vn::test {

// The whole log file under `folder` (the support folder the test's paths
// answer), empty when there is none.
QByteArray appLogText(const QString& folder);
// Its lines, each parsed; a line that is not JSON becomes a discarded value.
std::vector<nlohmann::json> appLogLines(const QString& folder);

}  // namespace vn::test
