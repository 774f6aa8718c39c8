// DesktopOwnership: whether a paired desktop owns a book's transcription, so
// this installation must not transcribe it itself.
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace vn::sync {

class DesktopOwnership {
 public:
  virtual ~DesktopOwnership() = default;
  virtual QCoro::Task<bool> ownsBook(QString bookId) = 0;
};

// The desktop's answer: no book ever belongs to a paired desktop.
class NeverOwns : public DesktopOwnership {
 public:
  QCoro::Task<bool> ownsBook(QString) override { co_return false; }
};

// NeverOwns by default.
extern const services::Provider<std::shared_ptr<DesktopOwnership>> desktopOwnershipProvider;

}  // namespace vn::sync
