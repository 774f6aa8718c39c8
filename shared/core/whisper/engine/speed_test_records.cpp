// Ids and text forms of the speed-test records.
#include "shared/core/whisper/engine/speed_test_records.h"

#include <charconv>
#include <cmath>

namespace vn::whisper {

QString candidateId(EngineModel model, const HardwareDevice& device, qint64 pieces) {
  const QString where = device.onProcessor ? QStringLiteral("cpu") : QStringLiteral("gpu%1").arg(device.gpuOrdinal);
  // The bad lists and the marker keep this text on disk, and planFor() compares against it. With
  // another format, stored entries would no longer match their candidates.
  return engineModelId(model) + u'|' + where + u'|' + QString::number(pieces);
}

QString SpeedSetup::id() const { return candidateId(model, device, pieces); }

QString shortestDouble(double value) {
  // Infinity and NaN leave here, so they do not get the decimal added below.
  if (!std::isfinite(value)) return QString::number(value);
  char buffer[64];
  // to_chars writes no terminating zero, so the length is taken from end. The value 10 comes out
  // as 10 and becomes 10.0.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  QString text = QString::fromLatin1(buffer, end - buffer);
  // A whole number keeps one decimal, as a double's text does.
  if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
  return text;
}

QString SpeedSetup::toString() const {
  // The shift by 20 gives whole MiB, cut down: 314572800 bytes read as 300.
  return QStringLiteral("SpeedSetup(%1, %2x, %3 threads, %4 MiB per state)")
      .arg(id(), shortestDouble(speed), QString::number(threads), QString::number(stateBytes >> 20));
}

QString SpeedKey::id() const {
  return fingerprint + u'#' + model + u'#' + (gpu ? QStringLiteral("gpu") : QStringLiteral("nogpu")) +
         QStringLiteral("#e") + QString::number(edition);
}

SpeedKey SpeedKey::of(const HardwareRead& hardware, const DesktopEnginePrefs& prefs, bool forcedCpu) {
  SpeedKey key;
  key.gpu = prefs.gpuAllowed && !forcedCpu;
  // Without the card the key rests on the processor alone, so a changed card or a failed probe
  // does not alter it. The edition keeps its default, kEdition.
  key.fingerprint = key.gpu ? hardware.fingerprint() : hardware.processorFingerprint();
  key.model = prefs.model ? engineModelId(*prefs.model) : QStringLiteral("auto");
  return key;
}

}  // namespace vn::whisper
