// The phone job lines.
#include "desktop/features/phone/parts/phone_job_lines.h"

#include "desktop/data/phone/link/phone_link_names.h"

#include <algorithm>
#include <stdexcept>

namespace vn::phonescreen {

using sync::WireJobState;

// Picks a sentence by job state and returns it as text before the title, the title, and text after
// it.
NamedLine phoneJobLine(const phonelink::PhoneJobView& job) {
  const QString title = phonelink::stripDisplayControls(job.title);
  switch (job.state) {
    case WireJobState::waitingUpload:
      return {QStringLiteral("Waiting for "), title, QStringLiteral(" from your phone")};
    case WireJobState::queued:
      // Only this stage has its own wording; a queued job in another stage gets the general line
      // below.
      if (job.stage == QStringLiteral("waiting_model")) {
        return {QString(), title, QStringLiteral(" starts when the model download finishes")};
      }
      return {QStringLiteral("Queued: "), title, QStringLiteral(" for your phone")};
    case WireJobState::processing:
      // The lower bound matters too: -5 shows as 0, and 100 shows as 99 while the state is still
      // processing.
      return PhoneCopy::jobLineTranscribing(title, std::clamp(job.pct, 0, 99));
    case WireJobState::ready:
      return {QStringLiteral("Ready for your phone: "), title, QString()};
    case WireJobState::failed:
      return {QStringLiteral("Couldn't finish "), title, QStringLiteral(" for your phone")};
    case WireJobState::cancelled:
    case WireJobState::expired:
      // Leaves the switch for the throw below, where a value outside the listed states also ends
      // up.
      break;
  }
  throw std::invalid_argument(("no line for a " + sync::wireName(job.state) + " job").toStdString());
}

}  // namespace vn::phonescreen
