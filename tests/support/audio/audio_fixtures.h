// Audio files made at test time: PCM WAVs written directly, everything else
// by ffmpeg once per test run and copied out of a cache the test programs share.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vn::test {

// Writes the file ffmpeg makes from `arguments` (after "-hide_banner -nostdin
// -v error -y"), whose last one is the output path. Identical arguments and
// inputs give identical bytes, so ffmpeg runs once per test run for them: the
// file is kept in the run's temporary folder, shared by the test programs
// running side by side, and copied to the path asked for. Throws
// std::runtime_error when ffmpeg fails.
void makeFfmpegFile(const QStringList& arguments);

// One output of makeFfmpegFiles: its own arguments and its path.
struct FfmpegOutput {
  QStringList arguments;
  QString path;
};

// Like makeFfmpegFile for each output, `inputs` then its arguments and path,
// with one ffmpeg run for all those not yet cached (ffmpeg writes each output
// as it would alone).
void makeFfmpegFiles(const QStringList& inputs, const std::vector<FfmpegOutput>& outputs);

// Writes a mono 22,050 Hz sine tone of `durationMs` to `path` (the format
// follows the extension: .wav, .mp3, .m4a, ...), the samples of ffmpeg's sine
// source; throws std::runtime_error when it cannot. A WAV is written here as
// 16-bit PCM, any other format comes from makeFfmpegFile.
void makeSineFile(const QString& path, int durationMs, int frequencyHz = 440);

// Writes a mono 16-bit PCM WAV of `seconds` at `sampleRate` whose sample n is
// `wave` at n × (1 / sampleRate) seconds, clipped and rounded as ffmpeg turns
// floating-point samples into 16-bit ones: the bytes ffmpeg's aevalsrc source
// gives for the same expression. Throws std::runtime_error when it cannot.
void writeWaveFile(const QString& path, int sampleRate, double seconds, const std::function<double(double)>& wave);

}  // namespace vn::test
