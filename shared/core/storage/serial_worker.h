// One background thread that runs the jobs handed to it strictly in order:
// the writers of the log and the preference store use one each, so their file
// work never overlaps and never blocks the main thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vn::storage {

class SerialWorker {
 public:
  SerialWorker() = default;
  // Runs what is still queued, then stops the thread.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Queues a job; the thread starts with the first one. Jobs must not throw.
  void post(std::function<void()> job);
  // Blocks until every job queued so far has run.
  void drain();

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vn::storage
