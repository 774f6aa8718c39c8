// The application's side of the single-instance hand-over: the files of its
// own command line, the ones other instances forwarded before it was ready,
// and each later forward, all opened through the Add audiobook flow.
#pragma once

#include "host/embedding/method_channel.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>

namespace vn::singleinstance {

// Every argument, in order, that is not empty and does not begin with "-".
QStringList filesFromArgs(const QStringList& args);
// The files of this start: filled at the very start of the application and
// emptied when the bridge starts.
QStringList& startupFiles();

// Opens the given paths; a failure becomes the error answer of the forward.
using OpenAction = std::function<QCoro::Task<void>(QStringList paths)>;

class SingleInstanceBridge {
 public:
  SingleInstanceBridge(embedding::Messenger& messenger, OpenAction open);
  SingleInstanceBridge(const SingleInstanceBridge&) = delete;
  SingleInstanceBridge& operator=(const SingleInstanceBridge&) = delete;

  // Handles forwards from now on, takes the start-up files, asks the host for
  // the queued ones ("ready") and opens them all as one list.
  QCoro::Task<void> start();
  // Forwards are no longer handled.
  void stop();

 private:
  std::unique_ptr<embedding::MethodChannel> channel_;
  OpenAction open_;
};

}  // namespace vn::singleinstance
