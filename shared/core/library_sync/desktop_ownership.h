// DesktopOwnership: whether a paired desktop owns a book's transcription, so
// this installation must not transcribe it itself.
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace vn::db {
class DesktopSyncDao;
}

namespace vn::sync {

class DesktopOwnership {
 public:
  virtual ~DesktopOwnership() = default;
  virtual QCoro::Task<bool> ownsBook(QString bookId) = 0;
};

// Owned while the desktop-jobs table has a live job for the book; a
// database failure reaches the caller.
class DaoDesktopOwnership : public DesktopOwnership {
 public:
  explicit DaoDesktopOwnership(std::shared_ptr<db::DesktopSyncDao> dao) : dao_(std::move(dao)) {}
  QCoro::Task<bool> ownsBook(QString bookId) override;

 private:
  std::shared_ptr<db::DesktopSyncDao> dao_;
};

// The desktop's answer: no book ever belongs to a paired desktop.
class NeverOwns : public DesktopOwnership {
 public:
  QCoro::Task<bool> ownsBook(QString) override { co_return false; }
};

// DaoDesktopOwnership over desktopSyncDaoProvider; the desktop's real
// service set overrides it with NeverOwns.
extern const services::Provider<std::shared_ptr<DesktopOwnership>> desktopOwnershipProvider;

}  // namespace vn::sync
