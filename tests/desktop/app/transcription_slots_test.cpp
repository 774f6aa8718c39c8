// The transcription queue's places in the start-up recovery and the close:
// the pending list emptied once, the restore, and a stop that never starts a
// queue that was not running.
#include "desktop/app/service_slots.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/services/registry.h"
#include "shared/features/transcription/job_store.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

namespace vn::app {
namespace {

using vn::test::await;

TEST(TranscriptionSlotsTest, TheRecoveryEmptiesThePendingListAndTheCloseLeavesAnUnstartedQueueAlone) {
  auto prefs = prefs::PreferenceStore::inMemory();
  const QString pending = QString::fromLatin1(transcription::job_key::kPending);
  await(prefs->setStringList(pending, {"11111111-1111-4111-8111-111111111111"}));
  services::Registry registry({prefs::sharedPrefsProvider.overrideWithValue(prefs)});

  auto close = registry.read(closeServicesProvider);
  ASSERT_TRUE(close->stopTranscriptionForShutdown);
  await(close->stopTranscriptionForShutdown());
  EXPECT_FALSE(registry.exists(transcription::transcribeJobsControllerProvider))
      << "quitting does not start a queue that never ran";

  auto recovery = registry.read(bootRecoveryServicesProvider);
  ASSERT_TRUE(recovery->forgetPersistedPending);
  ASSERT_TRUE(recovery->restoreAtBoot);
  await(recovery->forgetPersistedPending());
  EXPECT_EQ(prefs->getStringList(pending), QStringList{});
}

}  // namespace
}  // namespace vn::app
