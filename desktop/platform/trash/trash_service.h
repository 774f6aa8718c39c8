// Moving files to the trash. A path the trash did not take is reported as
// not moved and left where it is: the trash never falls back to deleting.
#pragma once

#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace vn::trash {

class TrashService {
 public:
  virtual ~TrashService() = default;
  // The paths that were not moved to the trash; empty when all went. Paths
  // that no longer exist are dropped silently.
  virtual QCoro::Task<QStringList> moveToTrash(QStringList paths) = 0;
};

// The freedesktop trash ($XDG_DATA_HOME/Trash, or the trash folder of the
// file's own volume), one move per path, in path order. Only absolute paths
// are trashed; a relative one is refused and reported as not moved.
class DesktopTrashService : public TrashService {
 public:
  QCoro::Task<QStringList> moveToTrash(QStringList paths) override;
};

// The synchronous step behind `DesktopTrashService`.
QStringList moveToDesktopTrash(const QStringList& paths);

std::shared_ptr<TrashService> createTrashService();

}  // namespace vn::trash
