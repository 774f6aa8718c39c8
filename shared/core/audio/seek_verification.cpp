// Verified seeks and the settling flag.
#include "shared/core/audio/seek_verification.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/ignored_failure.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace vn::audio {

using diagnostics::AppLog;
using std::chrono::milliseconds;

namespace {

// With no wait after the last poll, one attempt waits at most 7 x 50 = 350 ms, so three attempts
// add about 1.05 s to the time the seek calls take.
constexpr int kAttempts = 3;
constexpr int kPollsPerAttempt = 8;
constexpr milliseconds kPollInterval{50};
const QString kSeekTag = QStringLiteral("audio-seek");

// A throwing read becomes none, which fails the item check when an index was asked for and has no
// effect when none was.
std::optional<int> readCurrentIndex(const AudioPlayer& player) {
  try {
    return player.currentIndex();
  } catch (...) {
    return std::nullopt;
  }
}

// The engine position as its current playback event holds it.
milliseconds readEventPosition(const AudioPlayer& player) {
  // Falls back to position() while no event exists. Either read may throw, and the caller then
  // stops polling and retrying.
  const auto event = player.playbackEvent();
  return event ? event->updatePosition : player.position();
}

QString orMinusOne(const std::optional<int>& value) { return QString::number(value.value_or(-1)); }

}  // namespace

bool SeekVerificationResult::verified() const {
  // The tolerance is inclusive: for a target of 5000 ms, 5100 passes and 5101 does not. Without a
  // requested index, whichever item is current is accepted.
  return !error && (!index || index == actualIndex) && std::llabs(deltaMs()) <= toleranceMs;
}

bool SeekVerificationResult::hasLanding() const {
  // With a target of 30000 an actual of 80 means the engine stayed at the start, so there is no
  // landing. With a target of 60 the same 80 counts, because the start is where the seek was meant
  // to go.
  return seekAccepted && !(actual.count() <= toleranceMs && target.count() > toleranceMs);
}

int SeekSettlingNotifier::begin() {
  // If a second seek begins while the first runs, they hold tokens 1 and 2. end(1) then changes
  // nothing and the flag stays set until end(2).
  ++counter_;
  setState(true);
  return counter_;
}

void SeekSettlingNotifier::end(int token) {
  if (token == counter_) setState(false);
}

bool isLoading(const AudioPlayer& player) {
  try {
    return player.processingState() == ProcessingState::loading;
  } catch (...) {
    return false;
  }
}

QCoro::Task<SeekVerificationResult> seekAndVerify(std::shared_ptr<AudioPlayer> player, milliseconds target,
                                                  std::shared_ptr<SeekSettlingNotifier> settling,
                                                  SeekVerifyOptions options) {
  auto wait = options.wait;
  if (!wait) wait = [](milliseconds delay) { return QCoro::sleepFor(delay); };

  std::optional<qint64> durationMs;
  try {
    const auto event = player->playbackEvent();
    if (event && event->duration) durationMs = event->duration->count();
  } catch (...) {
    // Without a length the target is only kept from going below zero.
    diagnostics::ignoreFailure("audio.seek.duration");
  }
  qint64 t = std::max<qint64>(target.count(), 0);
  // The inner max keeps the upper bound from dropping below 0, since std::clamp is undefined when
  // its bounds are reversed. A target of 9000 in a 7000 ms item becomes 7000.
  if (durationMs) t = std::clamp<qint64>(t, 0, std::max<qint64>(*durationMs, 0));
  const milliseconds seekTarget{t};

  std::optional<int> token;
  if (settling) token = settling->begin();
  // Both the verified and the unverified exit call this before they return, so the flag is cleared
  // by the time the caller has the result.
  auto endSettling = [&] {
    if (settling && token) settling->end(*token);
  };

  // These first readings are what the result reports if the position can't be read in the first
  // poll either.
  milliseconds lastPosition{0};
  try {
    lastPosition = player->position();
  } catch (...) {
    diagnostics::ignoreFailure("audio.seek.position");
  }
  std::optional<int> lastIndex = readCurrentIndex(*player);
  std::exception_ptr error;
  bool accepted = false;
  bool readFailed = false;
  int attempts = 0;

  while (attempts < kAttempts && !readFailed) {
    ++attempts;
    // Read before the seek, because the state may have changed by the time the call completes. A
    // seek made during loading is not counted as accepted by itself.
    const bool wasLoading = isLoading(*player);
    bool seekFailed = false;
    try {
      co_await player->seek(seekTarget, options.index);
    } catch (...) {
      seekFailed = true;
      error = std::current_exception();
      AppLog::error(kSeekTag, error);
    }
    if (!seekFailed) {
      // A completed seek clears the failure of an earlier attempt; otherwise the polls below could
      // never verify this one.
      error = nullptr;
      if (!wasLoading) accepted = true;
    }
    // The polls also run after a failed seek. The error then blocks success, but they refresh the
    // last readings and space out the next attempt.
    for (int poll = 0; poll < kPollsPerAttempt; ++poll) {
      try {
        lastPosition = readEventPosition(*player);
      } catch (...) {
        error = std::current_exception();
        AppLog::error(kSeekTag, error);
        // An unreadable position ends the outer loop as well, so no further seek is sent and this
        // error is the one reported.
        readFailed = true;
        break;
      }
      lastIndex = readCurrentIndex(*player);
      const bool indexMatches = !options.index || lastIndex == options.index;
      if (!error && indexMatches && std::llabs(lastPosition.count() - t) <= SeekVerificationResult::kToleranceMs) {
        endSettling();
        // Landing on the target is proof enough, so the result says accepted even if the engine
        // was loading when the seek was sent.
        co_return SeekVerificationResult{seekTarget, lastPosition, options.index, lastIndex,
                                         SeekVerificationResult::kToleranceMs, nullptr, true};
      }
      if (poll + 1 < kPollsPerAttempt) co_await wait(kPollInterval);
    }
  }

  endSettling();
  // Reaching here without an error means the last seek completed but never read back on target.
  // The result needs an error regardless, as verified() and callers go by it.
  if (!error) error = std::make_exception_ptr(std::runtime_error("Native seek exceeded ±100ms"));
  SeekVerificationResult result{seekTarget, lastPosition, options.index, lastIndex,
                                SeekVerificationResult::kToleranceMs, error, accepted};
  // In this line an unknown duration shows as 0 and a missing index as -1.
  QString text = QStringLiteral("seek_unverified targetMs=%1 actualMs=%2 deltaMs=%3 durationMs=%4 index=%5 "
                                "actualIndex=%6 attempts=%7")
                     .arg(t)
                     .arg(lastPosition.count())
                     .arg(lastPosition.count() - t)
                     .arg(durationMs.value_or(0))
                     .arg(orMinusOne(options.index), orMinusOne(lastIndex))
                     .arg(attempts);
  if (options.fileType) text += QStringLiteral(" ext=") + *options.fileType;
  AppLog::event(kSeekTag, text);
  co_return result;
}

}  // namespace vn::audio
