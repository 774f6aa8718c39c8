// The application's side of the session channel: "endSession" from the host
// runs the end action (the close) and is answered once it has finished.
#pragma once

#include "host/embedding/method_channel.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace vn::close {

class SessionEndBridge {
 public:
  using EndAction = std::function<QCoro::Task<void>()>;

  SessionEndBridge(embedding::Messenger& messenger, EndAction endAction);
  // Sets the handler on the session channel: "endSession" runs the end action
  // and answers null after it; any other method is answered null at once.
  void start();
  void stop();

 private:
  std::unique_ptr<embedding::MethodChannel> channel_;
  EndAction endAction_;
};

}  // namespace vn::close
