// A case that runs this test program again as a child, lets it leave its data
// folder behind and stops it there (killed, or ended by a crash of its own),
// so the parent can start over from what a stopped program leaves.
#pragma once

#include <QString>

#include <utility>

namespace vn::test {

enum class ChildStop { kill, itEndsItself };

// Starts this program with `variable` set to `value`, running only the cases
// `filter` names. The child prints "folder <path>" once its data is in place;
// then it is killed, or (itEndsItself) waited for until it crashes. Answers
// that path, or an empty one (with the child's output reported as a failure)
// when the child never told it.
QString stoppedChildFolder(const char* variable, const char* value, const QString& filter, ChildStop stop);

// Removes a child's data folder when the case ends.
struct RemovedAtEnd {
  explicit RemovedAtEnd(QString folder) : path(std::move(folder)) {}
  RemovedAtEnd(const RemovedAtEnd&) = delete;
  RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;
  ~RemovedAtEnd();

  QString path;
};

}  // namespace vn::test
