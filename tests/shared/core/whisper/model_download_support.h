// The fixture of the model download tests: a TLS server on 127.0.0.1 with a
// certificate this process trusts, a model folder of its own, and a tiny
// "model" (a whisper header and filler) of a known size.
#pragma once

#include "shared/core/whisper/models/model_manager.h"
#include "tests/support/await_task.h"
#include "tests/support/file_bytes.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/test_tls.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <memory>
#include <optional>
#include <vector>

namespace vn::whisper {

class DownloadFixture : public ::testing::Test {
 protected:
  static constexpr qint64 kSize = 10000;

  void SetUp() override {
    pem_ = vn::test::makeSelfSigned(QStringLiteral("127.0.0.1"), true);
    ASSERT_FALSE(pem_.cert.isEmpty());
    trust_.emplace(pem_.cert);
    expected_ = ModelFileExpectation{kSize, true, {51864, 384, 4, 4, 9}, std::nullopt};
  }

  // A fresh server answering with `script`; the download addresses point at it.
  void serve(vn::test::LoopbackHttpServer::Script script) {
    server_ = std::make_unique<vn::test::LoopbackHttpServer>(std::move(script), vn::test::serverConfiguration(pem_));
    ASSERT_TRUE(server_->isListening());
    urls_ = {server_->url(QStringLiteral("/files/ggml-tiny.en-q5_1.bin")).toString()};
  }

  ModelSources sources() {
    ModelSources s = ModelSources::application([this] {
      QDir().mkpath(folder());
      return folder();
    });
    s.urls = [this](EngineModel) { return urls_; };
    s.expectation = [this](EngineModel) { return expected_; };
    s.assetFile = [this](const QString& asset) { return dir_.filePath(QStringLiteral("bundle/") + asset); };
    s.retryDelays = {std::chrono::milliseconds(5), std::chrono::milliseconds(10)};
    return s;
  }

  // Every event of one tiny download, up to its end.
  std::vector<ModelDownload> download() {
    ModelManager manager(sources());
    auto run = manager.download(EngineModel::tiny);
    std::vector<ModelDownload> events;
    QObject::connect(run.get(), &ModelDownloadRun::event, [&](const ModelDownload& e) { events.push_back(e); });
    EXPECT_TRUE(waitUntil([&] { return run->isEnded(); })) << "the download did not end";
    return events;
  }

  static bool waitUntil(const std::function<bool()>& done, int limitMs = 30000) {
    return vn::test::waitUntil(done, std::chrono::milliseconds(limitMs));
  }
  // A few turns of the event loop, for what must not happen.
  static void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  // A whisper header and filler, kSize bytes.
  static QByteArray modelBytes();
  static vn::test::ScriptedAnswer whole() { return vn::test::ScriptedAnswer(200, {}, modelBytes()); }

  QString folder() const { return dir_.filePath(QStringLiteral("models")); }
  QString inFolder(const QString& name) const { return QDir(folder()).filePath(name); }
  QString target() const { return inFolder(QStringLiteral("ggml-tiny.en-q5_1.bin")); }
  QString part() const { return target() + QStringLiteral(".part"); }
  void resetFolder() { QDir(folder()).removeRecursively(); }

  static void write(const QString& path, const QByteArray& bytes) { vn::test::writeFile(path, bytes); }
  static QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir dir_;
  vn::test::PemPair pem_;
  std::optional<vn::test::ScopedTrust> trust_;
  std::unique_ptr<vn::test::LoopbackHttpServer> server_;
  QStringList urls_;
  ModelFileExpectation expected_;
};

}  // namespace vn::whisper
