// The waiting helpers of the job queue fixture.
#include "tests/support/transcription_jobs/transcribe_jobs_fixture.h"

#include "tests/support/wait_until.h"

namespace vn::transcription::test {

// Sleeps between events instead of turning the loop round and round.
bool eventually(const std::function<bool()>& done) { return vn::test::waitUntil(done, std::chrono::seconds(5)); }

void settle() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

}  // namespace vn::transcription::test
