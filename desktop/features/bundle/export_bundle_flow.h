// The export of one book to a .varnolet file, as the book page starts it.
// Until this library can write bundles it says where export works.
#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "desktop/data/repositories/library_models.h"

namespace vn::services {
class Registry;
}

namespace vn::bundlescreen {

QCoro::Task<void> exportBundleFlow(QPointer<QWidget> context, services::Registry& registry, repositories::Book book);

}  // namespace vn::bundlescreen
