// Applying the live holds: the execution state first, then one power request
// per distinct reason. Refusals and failures are logged and retried at the
// next change; they never reach the holder.
#include "desktop/app/keep_awake/pc_keep_awake.h"

#include "shared/core/diagnostics/app_log.h"

#include <QStringList>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace vn::keepawake {
namespace {

// The name of the exception being handled, for "power request failed: ".
QString currentExceptionTypeName() {
  // Reads the exception being handled, so it has to be called inside a catch block; with none in
  // progress the type is null and the answer is "unknown".
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (!type) return QStringLiteral("unknown");
  int status = 0;
  char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  QString name = QString::fromUtf8(status == 0 && demangled ? demangled : type->name());
  // __cxa_demangle allocates with malloc, hence free and not delete. The text has been copied into
  // name by now, and after a failed demangling the pointer is null, which free accepts.
  std::free(demangled);
  return name;
}

}  // namespace

KeepAwakeLog keepAwakeAppLog() {
  return [](const QString& message) {
    diagnostics::AppLog::event(QStringLiteral("keep-awake"), message);
  };
}

void PcKeepAwakeHold::release() {
  // The owner is held weakly: releasing a hold that has outlived the service, or was made after
  // close(), does nothing.
  if (auto owner = owner_.lock()) owner->releaseHold(this);
}

std::shared_ptr<PcKeepAwake> PcKeepAwake::create(power::ExecutionStateSetter setter,
                                                 std::shared_ptr<power::PowerRequestApi> api,
                                                 KeepAwakeLog log) {
  // The object must be owned by a shared_ptr before hold() is called, because weak_from_this()
  // would otherwise be empty and the holds could never be released.
  return std::shared_ptr<PcKeepAwake>(
      new PcKeepAwake(std::move(setter), std::move(api), std::move(log)));
}

PcKeepAwake::PcKeepAwake(power::ExecutionStateSetter setter,
                         std::shared_ptr<power::PowerRequestApi> api, KeepAwakeLog log)
    : setter_(std::move(setter)), api_(std::move(api)), log_(std::move(log)) {}

HoldPtr PcKeepAwake::hold(const QString& reason) {
  // After close() the caller still gets a hold it can release, but it has no owner and is not
  // listed, so it keeps nothing awake.
  if (closed_) return std::make_shared<PcKeepAwakeHold>(std::weak_ptr<PcKeepAwake>{}, reason);
  auto made = std::make_shared<PcKeepAwakeHold>(weak_from_this(), reason);
  holds_.push_back(made);
  apply();
  return made;
}

void PcKeepAwake::close() {
  // Set first, so that no new hold can be listed any more. With the list empty, apply() asks for
  // the no-hold state and ends the open requests.
  closed_ = true;
  holds_.clear();
  apply();
}

std::vector<QString> PcKeepAwake::openReasons() const {
  std::vector<QString> reasons;
  for (const auto& [reason, handle] : requests_) reasons.push_back(reason);
  return reasons;
}

void PcKeepAwake::releaseHold(const PcKeepAwakeHold* hold) {
  auto it = std::find_if(holds_.begin(), holds_.end(),
                         [hold](const HoldPtr& live) { return live.get() == hold; });
  // A hold released twice, or after close(), is no longer listed and causes no system call.
  if (it == holds_.end()) return;
  holds_.erase(it);
  apply();
}

void PcKeepAwake::apply() {
  applyExecutionState();
  if (api_) applyPowerRequests();
}

void PcKeepAwake::applyExecutionState() {
  const bool wanted = !holds_.empty();
  if (wanted == flagApplied_) return;
  const quint32 answer =
      setter_(wanted ? power::kExecutionStateHold : power::kExecutionStateNoHold);
  // Zero means refused. flagApplied_ keeps the last accepted state, so the next apply() still sees
  // a difference and tries again.
  if (answer == 0) {
    log_(QStringLiteral("SetThreadExecutionState refused"));
    return;
  }
  flagApplied_ = wanted;
}

void PcKeepAwake::applyPowerRequests() {
  // Holds that share a reason share one request: "A", "A" and "B" open two. Releasing one "A"
  // changes nothing, and releasing the other ends the request for "A".
  QStringList wanted;
  for (const auto& hold : holds_) {
    if (!wanted.contains(hold->reason())) wanted.push_back(hold->reason());
  }
  std::vector<qintptr> ending;
  std::erase_if(requests_, [&](const std::pair<QString, qintptr>& entry) {
    if (wanted.contains(entry.first)) return false;
    ending.push_back(entry.second);
    return true;
  });
  for (qintptr handle : ending) endRequest(handle);
  for (const QString& reason : wanted) {
    const bool open = std::any_of(requests_.begin(), requests_.end(),
                                  [&](const auto& entry) { return entry.first == reason; });
    if (open) continue;
    // A refused reason is not recorded as open, which is what makes the next apply() try it again.
    if (auto handle = beginRequest(reason)) requests_.emplace_back(reason, *handle);
  }
}

std::optional<qintptr> PcKeepAwake::beginRequest(const QString& reason) {
  qintptr handle = 0;
  try {
    handle = api_->create(reason);
    // Both failure values become 0, so that from here on 0 alone means there is no handle to
    // close.
    if (handle == power::kInvalidPowerRequest) handle = 0;
    if (handle == 0) {
      log_(QStringLiteral("PowerCreateRequest refused"));
      return std::nullopt;
    }
    if (api_->setExecutionRequired(handle)) return handle;
    log_(QStringLiteral("PowerSetRequest refused"));
  } catch (...) {
    log_(QStringLiteral("power request failed: ") + currentExceptionTypeName());
  }
  // Reached with a handle when setting the request was refused or threw; it is closed here because
  // no caller will learn of it. If create() itself threw, the handle is still 0.
  if (handle != 0) {
    try {
      api_->close(handle);
    } catch (...) {
      log_(QStringLiteral("power request failed: ") + currentExceptionTypeName());
    }
  }
  return std::nullopt;
}

void PcKeepAwake::endRequest(qintptr handle) {
  try {
    if (!api_->clearExecutionRequired(handle)) log_(QStringLiteral("PowerClearRequest refused"));
  } catch (...) {
    log_(QStringLiteral("power request failed: ") + currentExceptionTypeName());
  }
  // A separate try block, so that a failed clear does not keep the handle from being closed.
  try {
    api_->close(handle);
  } catch (...) {
    log_(QStringLiteral("power request failed: ") + currentExceptionTypeName());
  }
}

}  // namespace vn::keepawake
