// Crash keys of a transcription and the audio classifiers they carry.
#include "shared/core/diagnostics/crash_keys.h"
#include "tests/support/await_task.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace vn::diagnostics {
namespace {

// Checks the keys that describe a running transcription and the two functions that reduce a MIME
// type or a file path to a short label. A CrashKeysContext follows one active book from start
// through its stages to the end, and lastSent() shows the latest batch of keys it sent.
TEST(CrashKeys, KeysComeInTheirFixedOrder) {
  const TelemetryKeys keys = transcriptionCrashKeys({"b1", "turbo", "m4b", "audio/mp4", 12, "1-3h"});
  std::vector<std::string> names;
  for (auto& [k, v] : keys.items()) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"tx_active", "tx_book_id", "tx_active_model", "tx_stage",
                                             "tx_book_format", "tx_book_mime", "tx_book_chapters",
                                             "tx_duration_bucket"}));
  EXPECT_EQ(keys["tx_book_chapters"], 12);
  EXPECT_EQ(keys["tx_stage"], "starting");
}

TEST(CrashKeys, StagesFollowOnlyTheActiveBookAndOnlyWhenTheyChange) {
  CrashKeysContext keys;
  EXPECT_EQ(keys.activeBookId(), std::nullopt);
  EXPECT_EQ(keys.lastSent(), TelemetryKeys::object()) << "a new context has sent nothing";
  test::await(keys.transcriptionStarted({"b1", "base", "mp3", "audio/mpeg", 3, "<1h"}));
  EXPECT_EQ(keys.activeBookId(), "b1");
  EXPECT_EQ(keys.lastSent()["tx_stage"], "starting");
  keys.transcriptionStage("b1", "decode");
  // The batch replaces the previous one: a stage change sends tx_stage alone, without the keys
  // from the start.
  EXPECT_EQ(keys.lastSent(), (TelemetryKeys{{"tx_stage", "decode"}}));
  keys.transcriptionStage("b1", "decode");
  // Calls for "b2" are ignored while "b1" is active, so a late report from another book cannot
  // alter or end this one.
  keys.transcriptionStage("b2", "other");
  keys.transcriptionEnded("b2", "done");
  EXPECT_EQ(keys.lastSent(), (TelemetryKeys{{"tx_stage", "decode"}}));
  keys.transcriptionEnded("b1", "cancelled");
  EXPECT_EQ(keys.lastSent(), (TelemetryKeys{{"tx_active", false}, {"tx_stage", "ended:cancelled"}}));
  EXPECT_EQ(keys.activeBookId(), std::nullopt);

  CrashKeysContext other;
  EXPECT_EQ(other.activeBookId(), std::nullopt) << "each context keeps its own keys";
}

TEST(CrashKeys, ClassifiesMimeTypesAndFormats) {
  struct Case {
    std::optional<QString> in;
    const char* want;
  };
  // Outer spaces are trimmed and case is lowered, but a space inside the type makes it "unknown".
  for (const Case& c : {Case{QString("  Audio/MPEG "), "audio/mpeg"}, Case{QString("audio/ mpeg"), "unknown"},
                        Case{QString("audio/x-m4b+tag"), "audio/x-m4b+tag"}, Case{std::nullopt, "unknown"},
                        Case{QString(""), "unknown"}}) {
    EXPECT_EQ(audioMimeOf(c.in), c.want);
  }
  for (const Case& c : {Case{QString("C:\\Books\\Dune\\part1.FLAC"), "flac"}, Case{QString("/x/.hidden"), "unknown"},
                        Case{QString("/x/name."), "unknown"}, Case{QString("/x/a.opusxx"), "unknown"},
                        Case{QString("/x.dir/noext"), "unknown"}, Case{std::nullopt, "unknown"},
                        Case{QString("a.b/c.mp3"), "mp3"}}) {
    EXPECT_EQ(audioFormatOf(c.in), c.want) << c.in.value_or("<none>").toStdString();
  }
}

}  // namespace
}  // namespace vn::diagnostics
