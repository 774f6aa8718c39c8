// UUID version 4 from the system's random source.
#include "shared/core/util/uuid/uuid_v4.h"

#include <QUuid>

namespace vn::uuid {

QString uuidV4() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace vn::uuid
