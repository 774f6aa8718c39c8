// The recent phone uploads.
#include "desktop/services/phone/phone_uploads.h"

#include <algorithm>

namespace vn::phone {

// Keeps the ids of recently active uploads, each with a timer of its own. chunkStored restarts the
// timer and publishes the id if it is new; expire removes it. Chunks at 0 s and 100 s keep an id
// until 220 s. dispose stops the timers, whose callbacks hold a bare `this`, and can run twice:
// from the provider and from the destructor.
PhoneUploadsNotifier::PhoneUploadsNotifier(std::shared_ptr<clock::Clock> clock)
    : Notifier({}), clock_(std::move(clock)) {}

PhoneUploadsNotifier::~PhoneUploadsNotifier() { dispose(); }

void PhoneUploadsNotifier::chunkStored(const QString& jobId) {
  if (disposed_) return;
  auto& timer = timers_[jobId];
  if (!timer) timer = clock_->createTimer();
  timer->start(kKeepFor, [this, jobId] { expire(jobId); });
  // A repeated chunk only moves the deadline; the list is unchanged, so nothing is published.
  if (std::find(state().begin(), state().end(), jobId) != state().end()) return;
  std::vector<QString> next = state();
  next.push_back(jobId);
  setState(std::move(next));
}

// A clock timer may be destroyed by its own callback.
void PhoneUploadsNotifier::expire(const QString& jobId) {
  timers_.erase(jobId);
  std::vector<QString> next = state();
  next.erase(std::remove(next.begin(), next.end(), jobId), next.end());
  setState(std::move(next));
}

void PhoneUploadsNotifier::dispose() {
  disposed_ = true;
  for (auto& [id, timer] : timers_) timer->stop();
  timers_.clear();
}

const services::NotifierProvider<PhoneUploadsNotifier> phoneUploadsProvider{
    "phoneUploadsProvider", [](services::Ref& ref) {
      auto uploads = std::make_shared<PhoneUploadsNotifier>();
      ref.onDispose([uploads] { uploads->dispose(); });
      return uploads;
    }};

}  // namespace vn::phone
