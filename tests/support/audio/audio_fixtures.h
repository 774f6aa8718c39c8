// Audio files made at test time with ffmpeg's sine source.
#pragma once

#include <QString>

namespace vn::test {

// Writes a mono sine tone of `durationMs` to `path` (the format follows the
// extension: .wav, .mp3, .m4a, ...); throws std::runtime_error when ffmpeg
// fails.
void makeSineFile(const QString& path, int durationMs, int frequencyHz = 440);

}  // namespace vn::test
