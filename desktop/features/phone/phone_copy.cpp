// The phone screens' texts.
#include "desktop/features/phone/phone_copy.h"

namespace vn::phonescreen {

// Builds texts around the phone's name; in a step the emphasised runs have odd indexes, as "+" at
// 1 and "From your computer" at 3.
std::vector<QStringList> PhoneCopy::sendSteps(const QString& phoneName) {
  return {{QStringLiteral("Open Varnolet on "), phoneName, QStringLiteral(".")},
          {QStringLiteral("Tap "), QStringLiteral("+"), QStringLiteral(", then "), QStringLiteral("From your computer"),
           QStringLiteral(".")}};
}

QString PhoneCopy::sendUpdate(const QString& phoneName) {
  return QStringLiteral("Update Varnolet on ") + phoneName + QStringLiteral(" to send books.");
}

}  // namespace vn::phonescreen
