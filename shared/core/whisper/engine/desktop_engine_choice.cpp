// The text form of an engine choice, as log breadcrumbs show it.
#include "shared/core/whisper/engine/desktop_engine_choice.h"

namespace vn::whisper {

// Appends the fields in a fixed order, with card details only for a card and threads only from 1
// up, and ends with the reason.
QString DesktopEngineChoice::toString() const {
  QString text = QStringLiteral("DesktopEngineChoice(") + engineModelId(model) + QStringLiteral(", ");
  if (gpu) {
    // The three texts are filled in by one call, so a percent sign in the device name is not taken
    // for a placeholder.
    text += QStringLiteral("gpu%1 %2, vk=%3").arg(QString::number(gpuOrdinal), device, QString::number(vk));
  } else {
    text += QStringLiteral("cpu");
  }
  text += QStringLiteral(", pieces=%1").arg(pieces);
  if (threads >= 1) text += QStringLiteral(", threads=%1").arg(threads);
  text += QStringLiteral(", dtw=") + (dtw ? QStringLiteral("true") : QStringLiteral("false"));
  return text + QStringLiteral(": ") + reason + QStringLiteral(")");
}

}  // namespace vn::whisper
