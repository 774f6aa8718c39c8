// Keep-awake events into the application log.
#include "desktop/app/keep_awake/keep_awake_log.h"

#include <QDebug>

namespace vn::keepawake {

void logKeepAwakeEvent(const QString& message) {
  qWarning().noquote() << "[AppLog:event:keep-awake]" << message;
}

}  // namespace vn::keepawake
