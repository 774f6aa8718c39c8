// A test folder of its own (support, books and temporary folders under it)
// with a fresh application log and an audio processing lease of its own,
// helpers to await ingest work, and runners that answer from a script or
// share repeated probes.
#pragma once

#include "shared/core/audio_ingest/audio_ingest_service.h"
#include "shared/core/ingest/ingest_exceptions.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/scoped_app_log.h"

#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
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
  // The paths of the support folder, whose books folder is books().
  std::shared_ptr<storage::AppPaths> paths() const { return log_->paths(); }
  // The test's real FFmpeg runner, in the test's lease.
  AudioCommandRunner realRunner(FfmpegProcessOptions options = {}) const { return ffmpegProcessRunner(lease_, std::move(options)); }
  // Options of a service over the test's real runner.
  AudioIngestService::Options realOptions() const {
    AudioIngestService::Options options;
    options.lease = lease_;
    return options;
  }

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
  std::shared_ptr<AudioProcessingLease> lease_ = std::make_shared<AudioProcessingLease>();
};

// A runner that answers every command with one result, recording the commands.
inline AudioCommandRunner cannedRunner(AudioCommandResult result, std::vector<AudioCommand>* seen = nullptr) {
  return [result, seen](AudioCommand command) -> QCoro::Task<AudioCommandResult> {
    if (seen) seen->push_back(command);
    return [](AudioCommandResult r) -> QCoro::Task<AudioCommandResult> { co_return r; }(result);
  };
}

// `real`, except that a probe of a file it probed before, with the same
// arguments and the same bytes, gets the answer it had: for cases that probe
// an unchanged file again only on their way to what they test.
inline AudioCommandRunner sharingProbes(AudioCommandRunner real) {
  auto answers = std::make_shared<std::map<QByteArray, AudioCommandResult>>();
  return [real, answers](AudioCommand command) -> QCoro::Task<AudioCommandResult> {
    QByteArray key;
    QFile file(command.arguments.isEmpty() ? QString() : command.arguments.last());
    if (command.probe && file.open(QIODevice::ReadOnly)) {
      key = command.arguments.join(QChar(0)).toUtf8() + '\0' +
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
    return [](AudioCommandRunner run, AudioCommand c, QByteArray k,
              std::shared_ptr<std::map<QByteArray, AudioCommandResult>> seen) -> QCoro::Task<AudioCommandResult> {
      if (const auto known = seen->find(k); !k.isEmpty() && known != seen->end()) {
        AudioCommandResult answer = known->second;  // a copy: co_return moves from what it is given
        co_return answer;
      }
      QCoro::Task<AudioCommandResult> running = run(std::move(c));
      AudioCommandResult result = co_await std::move(running);
      if (!k.isEmpty() && result.success) seen->emplace(k, result);
      co_return result;
    }(real, std::move(command), std::move(key), answers);
  };
}

inline AudioIngestService::Options withRunner(AudioCommandRunner runner) {
  AudioIngestService::Options options;
  options.runner = std::move(runner);
  return options;
}

// Options of a service over real FFprobe and FFmpeg in `lease`.
inline AudioIngestService::Options withLease(std::shared_ptr<AudioProcessingLease> lease) {
  AudioIngestService::Options options;
  options.lease = std::move(lease);
  return options;
}

inline AudioCommand command(QStringList arguments, bool probe = false, CancelToken token = {}) {
  return AudioCommand{std::move(arguments), probe, std::move(token), LeaseHold{}};
}

}  // namespace vn::audioingest::test
