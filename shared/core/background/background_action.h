// Actions that a platform progress display queues for a job (cancel,
// timeout), kept until the job's owner takes them.
#pragma once

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vn::background {

enum class BackgroundActionType { cancel, timeout };

struct BackgroundAction {
  QString jobId;
  BackgroundActionType type = BackgroundActionType::cancel;

  bool operator==(const BackgroundAction&) const = default;
};

// At most one queued action per job id; a newer one replaces it.
class BackgroundActionInbox {
 public:
  void put(const BackgroundAction& action);
  // Removes and answers the queued action of one job.
  std::optional<BackgroundAction> take(const QString& jobId);
  // Removes and answers every queued action that passes `test`, by job id.
  std::vector<BackgroundAction> takeWhere(const std::function<bool(const BackgroundAction&)>& test);
  bool empty() const { return actions_.empty(); }

 private:
  std::map<QString, BackgroundAction> actions_;
};

}  // namespace vn::background
