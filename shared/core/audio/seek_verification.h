// seekAndVerify: the one way the player session seeks. Every seek is read
// back from the engine, retried when it did not land within 100 ms of the
// target on the right item, and reported as a SeekVerificationResult.
#pragma once

#include "shared/core/audio/audio_player.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vn::audio {

struct SeekVerificationResult {
  static constexpr int kToleranceMs = 100;

  std::chrono::milliseconds target{0};  // after clamping
  std::chrono::milliseconds actual{0};  // the engine position last read
  std::optional<int> index;             // the item asked for; none: the current one
  std::optional<int> actualIndex;       // the engine's item last read
  int toleranceMs = kToleranceMs;
  std::exception_ptr error;             // why the seek is unverified
  bool seekAccepted = false;            // a seek call completed while the engine was not loading

  qint64 deltaMs() const { return actual.count() - target.count(); }
  bool verified() const;
  // The engine took the seek and did not simply stay at the start of the item.
  bool hasLanding() const;
};

// Tells other parts of the program (the reader's live alignment) that a
// verified seek is running. Overlapping seeks each take a token; only the
// newest one's end clears the flag.
class SeekSettlingNotifier : public services::Notifier<bool> {
 public:
  SeekSettlingNotifier() : Notifier<bool>(false) {}
  int begin();
  void end(int token);

 private:
  int counter_ = 0;
};

struct SeekVerifyOptions {
  std::optional<int> index{};
  // Logged with an unverified seek (" ext=" + the file type).
  std::optional<QString> fileType{};
  // Waits between two position reads; a timer by default.
  std::function<QCoro::Task<void>(std::chrono::milliseconds)> wait{};
};

// Up to 3 seek attempts, each read back up to 8 times 50 ms apart. Never
// throws for an engine failure: failures end up in the result's error.
QCoro::Task<SeekVerificationResult> seekAndVerify(std::shared_ptr<AudioPlayer> player,
                                                  std::chrono::milliseconds target,
                                                  std::shared_ptr<SeekSettlingNotifier> settling,
                                                  SeekVerifyOptions options = {});

// Whether the engine is loading; false when that cannot be read.
bool isLoading(const AudioPlayer& player);

}  // namespace vn::audio
