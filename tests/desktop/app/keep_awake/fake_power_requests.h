// A PowerRequestApi and execution-state setter that record every call and
// answer as a test tells them to.
#pragma once

#include "desktop/platform/power/execution_state.h"
#include "desktop/platform/power/power_request_api.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

namespace vn::keepawake::test {

struct FakeSetter {
  std::vector<quint32> calls;
  std::vector<quint32> answers;  // taken front first; afterwards every call succeeds

  power::ExecutionStateSetter setter() {
    return [this](quint32 flags) -> quint32 {
      calls.push_back(flags);
      if (answers.empty()) return power::kEsContinuous;
      const quint32 answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    };
  }
};

// Every call is recorded as "create <reason>", "set <h>", "clear <h>",
// "close <h>". A step can be told to answer something else once.
class FakePowerRequests : public power::PowerRequestApi {
 public:
  enum class Fault { none, refuse, invalidHandle, fail, throwError };

  std::vector<QString> calls;
  Fault nextCreate = Fault::none;
  Fault nextSet = Fault::none;
  Fault nextClear = Fault::none;
  Fault nextClose = Fault::none;
  std::map<qintptr, QString> open;  // handle -> reason, while not closed

  qintptr create(const QString& reason) override {
    calls.push_back("create " + reason);
    switch (std::exchange(nextCreate, Fault::none)) {
      case Fault::refuse:
        return 0;
      case Fault::invalidHandle:
        return -1;
      case Fault::throwError:
        throw std::runtime_error("create failed");
      default:
        break;
    }
    const qintptr handle = ++lastHandle_;
    open[handle] = reason;
    return handle;
  }
  bool setExecutionRequired(qintptr handle) override {
    calls.push_back("set " + QString::number(handle));
    return answer(std::exchange(nextSet, Fault::none));
  }
  bool clearExecutionRequired(qintptr handle) override {
    calls.push_back("clear " + QString::number(handle));
    return answer(std::exchange(nextClear, Fault::none));
  }
  void close(qintptr handle) override {
    calls.push_back("close " + QString::number(handle));
    if (std::exchange(nextClose, Fault::none) == Fault::throwError) throw std::logic_error("close");
    open.erase(handle);
  }

  QStringList openReasons() const {
    QStringList reasons;
    for (const auto& [handle, reason] : open) reasons << reason;
    return reasons;
  }

 private:
  static bool answer(Fault fault) {
    if (fault == Fault::throwError) throw std::out_of_range("power call failed");
    return fault != Fault::fail;
  }
  qintptr lastHandle_ = 100;
};

}  // namespace vn::keepawake::test
