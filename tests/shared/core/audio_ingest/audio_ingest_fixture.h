// A test folder of its own (support, books and temporary folders under it)
// with a fresh application log, and helpers to await ingest work.
#pragma once

#include "shared/core/audio_ingest/audio_ingest_service.h"
#include "shared/core/ingest/ingest_exceptions.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/scoped_app_log.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vn::audioingest::test {

class AudioIngestFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    log_.emplace(at("support"));
    QDir().mkpath(at("media"));
  }
  void TearDown() override { log_.reset(); }

  QString at(const QString& name) const { return dir_.filePath(name); }
  QString media(const QString& name) const { return dir_.filePath("media/" + name); }
  QString books() const { return dir_.filePath("support/books"); }

  // The text of the ingest exception `run` throws, or "no error".
  static QString errorOf(const std::function<void()>& run) {
    try {
      run();
    } catch (const ingest::AudioNormalizationException& e) {
      return e.message();
    } catch (const ingest::AudioDecodeException& e) {
      return e.message();
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return QStringLiteral("no error");
  }

  QTemporaryDir dir_;
  std::optional<vn::test::ScopedAppLog> log_;
};

// A runner that answers every command with one result, recording the commands.
inline AudioCommandRunner cannedRunner(AudioCommandResult result, std::vector<AudioCommand>* seen = nullptr) {
  return [result, seen](AudioCommand command) -> QCoro::Task<AudioCommandResult> {
    if (seen) seen->push_back(command);
    return [](AudioCommandResult r) -> QCoro::Task<AudioCommandResult> { co_return r; }(result);
  };
}

inline AudioIngestService::Options withRunner(AudioCommandRunner runner) {
  AudioIngestService::Options options;
  options.runner = std::move(runner);
  return options;
}

inline AudioCommand command(QStringList arguments, bool probe = false, CancelToken token = {}) {
  return AudioCommand{std::move(arguments), probe, std::move(token), LeaseHold{}};
}

}  // namespace vn::audioingest::test
