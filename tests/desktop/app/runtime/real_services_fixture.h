// The real service set over the fixture's library file and transcription
// queue, for the suites that try the set's bindings.
#pragma once

#include "desktop/app/runtime/real_services.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/services/registry.h"
#include "shared/core/transcripts/lines/transcript_line_providers.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"
#include "tests/support/audio/fake_audio_player.h"
#include "tests/support/transcription_jobs/transcribe_jobs_fixture.h"

#include <memory>

namespace vn::runtime {

class RealServicesTest : public transcription::test::TranscribeJobsTest {
 protected:
  void TearDown() override {
    registry_.reset();
    TranscribeJobsTest::TearDown();
  }
  // The real set over the fixture's library file, with the fixture's queue
  // (its engine is scripted, so nothing transcribes for real) and a player
  // that plays nothing.
  // The real set's overrides over the fixture's library file and queue.
  OverrideList realOverFixture() {
    controller();
    auto jobs = controller_;
    OverrideList overrides = realDataOverrides(paths_, prefs_);
    overrides.push_back(db::databaseProvider.overrideWithValue(db_));
    overrides.push_back(
        transcription::transcribeJobsControllerProvider.overrideWith([jobs](services::Ref&) { return jobs; }));
    return overrides;
  }
  services::Registry& real() {
    if (!registry_) {
      OverrideList overrides = realOverFixture();
      overrides.push_back(audio::audioPlayerProvider.overrideWithValue(
          std::shared_ptr<audio::AudioPlayer>(std::make_shared<vn::test::FakeAudioPlayer>())));
      registry_ = std::make_unique<services::Registry>(std::move(overrides));
    }
    return *registry_;
  }
  // The words of chapter 0 of book A as the reader reads them; -1 while
  // they load or when they failed.
  int chapterWords() {
    const auto lines = real().read(transcriptlines::chapterTranscriptProvider({transcription::test::kA, 0}));
    if (!lines.value) return -1;
    int words = 0;
    for (const auto& line : *lines.value) words += int(line.words.size());
    return words;
  }
  std::unique_ptr<services::Registry> registry_;
};

}  // namespace vn::runtime
