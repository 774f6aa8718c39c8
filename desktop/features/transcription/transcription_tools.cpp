// The printed form of a speed-test offer.
#include "desktop/features/transcription/transcription_tools.h"

namespace vn::transcription {

QString SpeedAsk::toString() const {
  return offered() ? QStringLiteral("SpeedAsk(") + QString::number(minutes) + QStringLiteral(" min)")
                   : QStringLiteral("SpeedAsk.none");
}

}  // namespace vn::transcription
