// Sine files through ffmpeg, started with an argument list.
#include "tests/support/audio/audio_fixtures.h"

#include "tests/support/test_env.h"

#include <stdexcept>

namespace vn::test {

void makeSineFile(const QString& path, int durationMs, int frequencyHz) {
  const QString source = QStringLiteral("sine=frequency=%1:sample_rate=22050:duration=%2")
                             .arg(frequencyHz)
                             .arg(durationMs / 1000.0, 0, 'f', 3);
  const ProcessResult result = run(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                                                             QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                             QStringLiteral("-y"), QStringLiteral("-f"),
                                                             QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                                                             QStringLiteral("-ac"), QStringLiteral("1"), path});
  if (result.exitCode != 0 || result.crashed || result.timedOut) {
    throw std::runtime_error(("ffmpeg could not write " + path + ": " + QString::fromUtf8(result.err)).toStdString());
  }
}

}  // namespace vn::test
