// The speed test's crash hook: with VARNOLET_SPEED_TEST_CRASH set to a piece
// count, the first candidate with that many pieces crashes the process right
// after its marker is written, so the next start's recovery can be exercised.
#pragma once

#include <QByteArray>
#include <QString>

namespace vn::transcription {

inline constexpr char kSpeedTestCrashVariable[] = "VARNOLET_SPEED_TEST_CRASH";

// True when `value`, trimmed, is a whole number of at least 1 that equals the
// last "|" field of the candidate id `label`.
bool speedTestCrashWanted(const QString& label, const QByteArray& value);

// Crashes through the bridge when the environment asks for `label`; leaves a
// breadcrumb first.
void crashIfAsked(const QString& label);

}  // namespace vn::transcription
