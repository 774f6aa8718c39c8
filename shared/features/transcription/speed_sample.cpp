// Reading the speed test's sample.
#include "shared/features/transcription/speed_sample.h"

#include "shared/core/assets/app_assets.h"
#include "shared/core/whisper/pcm_samples.h"

#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

namespace vn::transcription {

namespace {

// Builds the speed test's sample from two assets, the raw audio and its text. loadSpeedSample
// reads both through readAsset, which throws for a file it cannot open, and hands the bytes to
// speedSampleFrom for conversion. The provider at the end holds only a failing default.
QByteArray readAsset(const std::function<QString(const QString&)>& assetFile, const char* asset) {
  QFile file(assetFile(QString::fromLatin1(asset)));
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error(std::string("the speed test sample is missing: ") + asset);
  }
  return file.readAll();
}

}  // namespace

whisper::SpeedSample speedSampleFrom(const QByteArray& pcm, const QString& text) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  // Skipping empty parts drops what white space at either end would add: " one  two " gives "one"
  // and "two".
  return whisper::SpeedSample{whisper::pcmFromS16le(pcm), text.split(space, Qt::SkipEmptyParts)};
}

QCoro::Task<whisper::SpeedSample> loadSpeedSample(std::function<QString(const QString&)> assetFile) {
  if (!assetFile) assetFile = [](const QString& asset) { return assets::AppAssets::resolve(asset); };
  const QByteArray pcm = readAsset(assetFile, kSpeedSampleAudioAsset);
  const QByteArray text = readAsset(assetFile, kSpeedSampleTextAsset);
  co_return speedSampleFrom(pcm, QString::fromUtf8(text));
}

const services::Provider<SpeedSampleLoader> speedTestSampleProvider{
    "speedTestSampleProvider", [](services::Ref&) -> SpeedSampleLoader {
      return []() -> QCoro::Task<whisper::SpeedSample> {
        throw std::logic_error("the client binds the speed test sample");
        // Not reached, but it makes the lambda a coroutine, so the error arrives through the task
        // and not from the call.
        co_return whisper::SpeedSample{};
      };
    }};

}  // namespace vn::transcription
