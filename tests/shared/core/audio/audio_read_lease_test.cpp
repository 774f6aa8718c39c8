// Read leases on their own: inputs, one-shot inputs, fingerprints, the
// memoised close and `use`; and the stored texts of kinds and states.
#include "shared/core/audio/audio_read_lease.h"
#include "shared/core/audio/audio_source_access.h"

#include "tests/support/await_task.h"

#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vn::audio {
namespace {

using namespace std::chrono_literals;

// Builds leases straight from their Parts, without a resolver, and takes them through opening,
// fingerprinting and closing. openFfmpegInput() hands out initialInput once if there is one, then
// asks the inputProvider, and with neither returns the plain input every time. close() marks the
// lease closed at once and runs the releaser a single time, with later calls sharing its outcome;
// use() runs a body on the open lease and closes it afterwards. The last cases cover the stored
// texts, where an unknown kind throws but an unknown state falls back.
AudioReadLease::Parts desktopParts(int* fingerprints = nullptr) {
  AudioReadLease::Parts parts;
  parts.uri = QUrl::fromLocalFile("/books/a.mp3");
  parts.input = "/books/a.mp3";
  parts.path = "/books/a.mp3";
  // The pointer is copied into the callback, so the counter has to outlive the lease; null means
  // nobody is counting.
  parts.fingerprinter = [fingerprints]() -> QCoro::Task<std::optional<QString>> {
    if (fingerprints) ++*fingerprints;
    co_return QStringLiteral("reference-v2:abc");
  };
  return parts;
}

TEST(AudioReadLease, DesktopInputIsTheFileEveryTime) {
  auto lease = AudioReadLease::create(desktopParts());
  EXPECT_EQ(test::await(lease->openFfmpegInput()), "/books/a.mp3");
  EXPECT_EQ(test::await(lease->openFfmpegInput()), "/books/a.mp3");
  EXPECT_EQ(lease->uri(), QUrl::fromLocalFile("/books/a.mp3"));
  EXPECT_EQ(lease->path(), QStringLiteral("/books/a.mp3"));
  EXPECT_EQ(test::await(lease->fingerprint()), QStringLiteral("reference-v2:abc"));
}

TEST(AudioReadLease, InitialInputOnceThenTheProvider) {
  AudioReadLease::Parts parts;
  parts.input = "fd:3";
  parts.initialInput = "fd:3";
  int fresh = 0;
  // The count goes up before it is used, so the first text from the provider is fd:11.
  parts.inputProvider = [&]() -> QCoro::Task<QString> { co_return QStringLiteral("fd:%1").arg(10 + ++fresh); };
  auto lease = AudioReadLease::create(parts);
  EXPECT_EQ(test::await(lease->openFfmpegInput()), "fd:3");
  EXPECT_EQ(test::await(lease->openFfmpegInput()), "fd:11");
  EXPECT_EQ(test::await(lease->openFfmpegInput()), "fd:12");
}

TEST(AudioReadLease, ClosedLeaseRefusesInputAndFingerprintsNothing) {
  int fingerprints = 0;
  auto lease = AudioReadLease::create(desktopParts(&fingerprints));
  test::await(lease->close());
  EXPECT_TRUE(lease->closed());
  try {
    test::await(lease->openFfmpegInput());
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Audio read lease is closed");
  }
  EXPECT_EQ(test::await(lease->fingerprint()), std::nullopt);
  // The count shows that the fingerprinter was not even started, so the empty answer comes from
  // the closed state.
  EXPECT_EQ(fingerprints, 0);
  EXPECT_EQ(test::await(AudioReadLease::create({})->fingerprint()), std::nullopt) << "no fingerprinter";
}

TEST(AudioReadLease, CloseIsMemoised) {
  int releases = 0;
  AudioReadLease::Parts parts = desktopParts();
  parts.releaser = [&]() -> QCoro::Task<void> {
    // The pause keeps the first release unfinished while the second close() arrives, so both calls
    // meet the same release under way.
    co_await QCoro::sleepFor(5ms);
    ++releases;
  };
  auto lease = AudioReadLease::create(parts);
  auto first = lease->close();
  auto second = lease->close();
  EXPECT_TRUE(lease->closed()) << "closed at the first call";
  // The second task is awaited first: each caller must be able to wait for the release on its own.
  test::await(std::move(second));
  test::await(std::move(first));
  test::await(lease->close());
  EXPECT_EQ(releases, 1);
}

TEST(AudioReadLease, AFailedReleaseReachesEveryCloser) {
  int releases = 0;
  AudioReadLease::Parts parts;
  parts.releaser = [&]() -> QCoro::Task<void> {
    ++releases;
    throw std::runtime_error("release refused");
    // Never reached, but it makes the lambda a coroutine, so the exception travels in the task and
    // does not leave the call itself.
    co_return;
  };
  auto lease = AudioReadLease::create(parts);
  EXPECT_THROW(test::await(lease->close()), std::runtime_error);
  // The release is not tried again; the second caller gets the failure of the first attempt, and
  // the count stays at 1.
  EXPECT_THROW(test::await(lease->close()), std::runtime_error);
  EXPECT_EQ(releases, 1);
}

TEST(AudioReadLease, UseClosesAfterTheBodyAlsoWhenItThrows) {
  auto lease = AudioReadLease::create(desktopParts());
  const int value = test::await(lease->use<int>([](AudioReadLease& l) -> QCoro::Task<int> {
    EXPECT_FALSE(l.closed());
    co_return 7;
  }));
  EXPECT_EQ(value, 7);
  EXPECT_TRUE(lease->closed());

  auto other = AudioReadLease::create(desktopParts());
  // The body's own error still reaches the caller, with the lease already closed by then.
  EXPECT_THROW(test::await(other->use<void>([](AudioReadLease&) -> QCoro::Task<void> {
                 throw std::runtime_error("decode failed");
                 co_return;
               })),
               std::runtime_error);
  EXPECT_TRUE(other->closed());
}

TEST(AudioSourceTexts, KindsRoundTripAndUnknownKindsAreRefused) {
  for (auto kind : {LocalAudioSourceKind::androidSaf, LocalAudioSourceKind::iosBookmark, LocalAudioSourceKind::desktopPath}) {
    EXPECT_EQ(localAudioSourceKindFromText(localAudioSourceKindText(kind)), kind);
  }
  // A round trip would also pass if two texts were swapped in both directions, so the stored texts
  // are fixed one by one.
  EXPECT_EQ(localAudioSourceKindText(LocalAudioSourceKind::androidSaf), "android_saf");
  EXPECT_EQ(localAudioSourceKindText(LocalAudioSourceKind::iosBookmark), "ios_bookmark");
  EXPECT_EQ(localAudioSourceKindText(LocalAudioSourceKind::desktopPath), "desktop_path");
  try {
    localAudioSourceKindFromText("network_share");
    FAIL();
  } catch (const SourceFormatError& e) {
    EXPECT_STREQ(e.what(), "Unknown local audio source kind: network_share");
  }
}

TEST(AudioSourceTexts, StatesRoundTripAndUnknownTextsAreTemporarilyUnavailable) {
  const std::vector<std::pair<AudioSourceAccessState, QString>> table = {
      {AudioSourceAccessState::available, "available"},
      {AudioSourceAccessState::temporarilyUnavailable, "temporarily_unavailable"},
      {AudioSourceAccessState::permissionRevoked, "permission_revoked"},
      {AudioSourceAccessState::missing, "missing"},
      {AudioSourceAccessState::changed, "changed"},
  };
  for (const auto& [state, text] : table) {
    EXPECT_EQ(audioSourceAccessStateText(state), text);
    EXPECT_EQ(audioSourceAccessStateFromText(text), state);
  }
  // The match is exact, so a capital letter is enough to make the text unknown.
  EXPECT_EQ(audioSourceAccessStateFromText("Available"), AudioSourceAccessState::temporarilyUnavailable);
  EXPECT_EQ(audioSourceAccessStateFromText(""), AudioSourceAccessState::temporarilyUnavailable);
}

}  // namespace
}  // namespace vn::audio
