// The speed test's crash hook's reading of the environment value.
#include "shared/features/transcription/speed_test_crash.h"

#include <gtest/gtest.h>

namespace vn::transcription {
namespace {

// Feeds pairs of environment value and run label to speedTestCrashWanted and expects true just
// when the value, with surrounding white space ignored, is a positive whole number equal to the
// label's last field.
TEST(SpeedTestCrashTest, CrashWantedOnlyForTheMatchingPieceCount) {
  struct Case {
    const char* value;
    const char* label;
    bool wanted;
  };
  // The value 12 against 2 pieces rules out a match on the last digit.
  const std::vector<Case> cases{
      {"2", "large|cpu|2", true},   {" 2 \t", "large|gpu0|2", true}, {"2", "large|cpu|1", false},
      {"1", "large|cpu|1", true},   {"0", "large|cpu|0", false},     {"-2", "large|cpu|-2", false},
      {"two", "large|cpu|2", false}, {"", "large|cpu|2", false},     {"2.0", "large|cpu|2", false},
      {"12", "large|cpu|2", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(speedTestCrashWanted(QString::fromLatin1(c.label), QByteArray(c.value)), c.wanted)
        << c.value << " " << c.label;
  }
}

}  // namespace
}  // namespace vn::transcription
