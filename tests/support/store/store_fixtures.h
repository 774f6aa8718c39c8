// Shared by the store and catalogue suites: a library database in a real
// SQLite file under a temporary folder, the Archive sources over a scripted
// loopback server with retries cut to one try, and a hand-driven clock.
#pragma once

#include "shared/core/catalog/archive_sources.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/daos/store_cache_dao.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/support/await_task.h"
#include "tests/support/loopback_http_server.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vn::store::test {

using vn::test::await;
using vn::test::ReceivedRequest;
using vn::test::ScriptedAnswer;

// In memory where the system has a memory folder, so the schema's many small
// commits do not wait for the disk; a real SQLite file either way.
class ScratchDir : public QTemporaryDir {
 public:
  ScratchDir();
};

inline std::shared_ptr<db::AppDatabase> fileDatabase(const QTemporaryDir& dir) {
  return std::make_shared<db::AppDatabase>(std::make_unique<db::InlineConnection>(dir.filePath("library.sqlite")));
}

inline nlohmann::json archiveDoc(const QString& id, const QString& title, std::optional<QString> runtime = "1:00:00") {
  nlohmann::json doc{{"identifier", id.toStdString()}, {"title", title.toStdString()}, {"creator", "Some Author"}};
  if (runtime) doc["runtime"] = runtime->toStdString();
  return doc;
}

inline QByteArray searchAnswer(const nlohmann::json& docs, std::optional<qint64> numFound = std::nullopt) {
  nlohmann::json response{{"docs", docs}};
  if (numFound) response["numFound"] = *numFound;
  return QByteArray::fromStdString(nlohmann::json{{"response", response}}.dump());
}

// Which source a search request is for, by its fixed first clause.
inline bool isLibriVoxSearch(const ReceivedRequest& r) {
  return r.target.startsWith("/advancedsearch.php?q=collection%3Alibrivoxaudio");
}

class ArchiveFixture : public ::testing::Test {
 protected:
  std::function<ScriptedAnswer(const ReceivedRequest&)> script = [](const ReceivedRequest&) {
    return ScriptedAnswer{404, {}, "no"};
  };
  vn::test::LoopbackHttpServer server{[this](const ReceivedRequest& r) { return script(r); }};
  net::HttpClient client;
  ScratchDir dir;
  std::shared_ptr<db::AppDatabase> database = fileDatabase(dir);
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(1'700'000'000'000);
  std::shared_ptr<catalog::CatalogHttp> http = std::make_shared<catalog::PlainCatalogHttp>(client);
  // Where the sources are asked; none: the scripted server.
  std::optional<QUrl> host;

  // One try, so a 503 is an outage at once.
  std::shared_ptr<catalog::ArchiveAccess> access(std::shared_ptr<catalog::CatalogHttp> through = nullptr) {
    catalog::ArchiveSettings settings;
    settings.host = host.value_or(server.url("/"));
    catalog::CatalogTimings timings;
    timings.tries = 1;
    timings.requestTimeout = std::chrono::milliseconds(3000);
    return std::make_shared<catalog::ArchiveAccess>(settings, timings, clock, through ? through : http);
  }
  std::vector<db::StoreCacheEntry> rows() { return await(database->select(database->storeCacheEntries())); }
};

}  // namespace vn::store::test
