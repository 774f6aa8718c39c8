// PcKeepAwake: turns the live keep-awake holds into system calls, one power
// request per distinct reason and an execution state that is held while any
// hold lives. Main thread only.
#pragma once

#include "desktop/platform/power/execution_state.h"
#include "desktop/platform/power/power_request_api.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vn::keepawake {

class PcKeepAwake;

// Receives the messages of the "keep-awake" log events.
using KeepAwakeLog = std::function<void(const QString& message)>;
// The default: AppLog events tagged "keep-awake".
KeepAwakeLog keepAwakeAppLog();

// One hold with its reason. A hold without owner (handed out after close) is
// inert. Holds are compared by identity.
class PcKeepAwakeHold {
 public:
  PcKeepAwakeHold(std::weak_ptr<PcKeepAwake> owner, QString reason)
      : owner_(std::move(owner)), reason_(std::move(reason)) {}

  const QString& reason() const { return reason_; }
  bool hasOwner() const { return !owner_.expired(); }
  // Gives the hold up; a second release does nothing.
  void release();

 private:
  std::weak_ptr<PcKeepAwake> owner_;
  QString reason_;
};

using HoldPtr = std::shared_ptr<PcKeepAwakeHold>;

class PcKeepAwake : public std::enable_shared_from_this<PcKeepAwake> {
 public:
  static std::shared_ptr<PcKeepAwake> create(power::ExecutionStateSetter setter,
                                             std::shared_ptr<power::PowerRequestApi> api,
                                             KeepAwakeLog log = keepAwakeAppLog());

  // A new live hold; after close() an inert one, and nothing changes.
  HoldPtr hold(const QString& reason);
  // Drops every hold, so the execution state falls back and every request
  // is cleared and closed; later holds are inert.
  void close();

  bool closed() const { return closed_; }
  bool flagApplied() const { return flagApplied_; }
  int liveHolds() const { return static_cast<int>(holds_.size()); }
  // The reasons with an open request, in the order they were opened.
  std::vector<QString> openReasons() const;

 private:
  friend class PcKeepAwakeHold;
  PcKeepAwake(power::ExecutionStateSetter setter, std::shared_ptr<power::PowerRequestApi> api,
              KeepAwakeLog log);

  void releaseHold(const PcKeepAwakeHold* hold);
  void apply();
  void applyExecutionState();
  void applyPowerRequests();
  std::optional<qintptr> beginRequest(const QString& reason);
  void endRequest(qintptr handle);

  power::ExecutionStateSetter setter_;
  std::shared_ptr<power::PowerRequestApi> api_;
  KeepAwakeLog log_;
  std::vector<HoldPtr> holds_;
  std::vector<std::pair<QString, qintptr>> requests_;
  bool flagApplied_ = false;
  bool closed_ = false;
};

}  // namespace vn::keepawake
