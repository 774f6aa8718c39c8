// The waiting helpers of the job queue fixture.
#include "tests/support/transcription_jobs/transcribe_jobs_fixture.h"

namespace vn::transcription::test {

bool eventually(const std::function<bool()>& done) {
  QDeadlineTimer deadline(5000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void settle() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

}  // namespace vn::transcription::test
