// Worker: a named thread of its own that runs an entry function, then its
// event loop for as long as it keeps a receiving port open; closing its last
// port ends it. A worker shares no memory with the code that spawned it:
// hand it plain values and message ports only.
//
// Its end, and an error that escapes its entry or one of its listeners, are
// reported on the ports given at the spawn; such an error ends the worker,
// and its error report comes before its end report.
#pragma once

#include "shared/core/util/worker/message_port.h"

#include <QString>

#include <functional>
#include <variant>

namespace vn::worker {

struct WorkerReports {
  MessagePort<std::monostate> exit;  // posted once the worker has ended
  MessagePort<QString> error;        // the text of an escaped error
};

class Worker {
 public:
  // Starts the thread `name` running `entry`. Throws std::runtime_error when
  // the thread cannot start. The thread's object frees itself once it ends.
  static void spawn(const QString& name, std::function<void()> entry, WorkerReports reports);

  // True on a worker's thread.
  static bool insideWorker();
  // Workers spawned and not yet ended, in this process.
  static int running();
};

}  // namespace vn::worker
