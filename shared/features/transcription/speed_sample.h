// The material the speed test transcribes: a short recording bundled with
// the application and the words spoken in it.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/core/whisper/speed/speed_test_runner.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace vn::transcription {

inline constexpr char kSpeedSampleAudioAsset[] = "assets/transcription/benchmark_sample.s16le";
inline constexpr char kSpeedSampleTextAsset[] = "assets/transcription/benchmark_sample.txt";

using SpeedSampleLoader = std::function<QCoro::Task<whisper::SpeedSample>()>;

// The loader the test reads its sample with. The default fails: the desktop
// application binds loadSpeedSample in its real set.
extern const services::Provider<SpeedSampleLoader> speedTestSampleProvider;

// 16-bit little-endian samples (each divided by 32768) and the text split on
// runs of white space.
whisper::SpeedSample speedSampleFrom(const QByteArray& pcm, const QString& text);

// Reads the two sample assets through `assetFile` (an asset path to a
// readable file name; the application's resources by default). Throws when
// either cannot be read.
QCoro::Task<whisper::SpeedSample> loadSpeedSample(std::function<QString(const QString&)> assetFile = {});

}  // namespace vn::transcription
