// A folder that does not answer, as a share that stopped answering or a
// stalled disk: every read under it blocks until the test lets it go (or
// a cap passes, so no thread is left behind for good), and a watch of the
// event loop that says how long the loop was held at most.
#pragma once

#include "desktop/data/library/file_reads.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vn::test {

class StalledFolder {
 public:
  explicit StalledFolder(QString folder) : gate_(std::make_shared<Gate>()), folder_(std::move(folder)) {}
  ~StalledFolder() { release(); }

  // The disk, except below the folder, where every read blocks.
  desktoplibrary::FileReads reads() const {
    desktoplibrary::FileReads disk = desktoplibrary::FileReads::disk();
    auto stalls = [gate = gate_, folder = folder_](const QString& path) {
      if (path.startsWith(folder)) gate->block();
    };
    desktoplibrary::FileReads reads;
    reads.isFile = [disk, stalls](const QString& p) {
      stalls(p);
      return disk.isFile(p);
    };
    reads.size = [disk, stalls](const QString& p) {
      stalls(p);
      return disk.size(p);
    };
    reads.isDir = [disk, stalls](const QString& p) {
      stalls(p);
      return disk.isDir(p);
    };
    return reads;
  }
  // Blocks like a read below the folder; for stand-ins of other reads.
  void block() const { gate_->block(); }
  void release() { gate_->release(); }
  int blocked() const { return gate_->entered(); }

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable woken;
    bool released = false;
    int count = 0;
    void block() {
      std::unique_lock lock(mutex);
      ++count;
      woken.wait_for(lock, std::chrono::seconds(20), [this] { return released; });
    }
    void release() {
      {
        std::lock_guard lock(mutex);
        released = true;
      }
      woken.notify_all();
    }
    int entered() {
      std::lock_guard lock(mutex);
      return count;
    }
  };
  std::shared_ptr<Gate> gate_;
  QString folder_;
};

// The longest time the event loop went without running a 10 ms timer.
class LoopWatch {
 public:
  LoopWatch() {
    since_.start();
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, since_.restart());
      ++ticks_;
    });
    timer_.start();
  }
  qint64 longestMs() const { return std::max(longest_, since_.elapsed()); }
  int ticks() const { return ticks_; }

 private:
  QTimer timer_;
  QElapsedTimer since_;
  qint64 longest_ = 0;
  int ticks_ = 0;
};

}  // namespace vn::test
