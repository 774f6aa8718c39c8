// AsyncGate: a one-time "done" signal that coroutines can await with
// qCoro(gate, &AsyncGate::done, limit).
#pragma once

#include <QObject>

namespace vn::async {

class AsyncGate : public QObject {
  Q_OBJECT
 public:
  bool isOpen() const { return open_; }
  // Opens the gate once; later calls do nothing.
  void open();

 signals:
  void done();

 private:
  bool open_ = false;
};

}  // namespace vn::async
