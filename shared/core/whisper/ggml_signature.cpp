// Reading a model file's header and checking a file against its expectation.
#include "shared/core/whisper/ggml_signature.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <array>
#include <cmath>

namespace vn::whisper {

namespace {

// Decodes the 48-byte header of a model file and compares a file with the size and header expected
// of its model. The check goes from the cheapest test to the dearest: existence, size, then the
// header through readFile and fromHeader, so a file of the wrong size is never opened.
constexpr quint32 kGgmlMagic = 0x67676d6c;

qint32 int32At(const QByteArray& bytes, int offset) {
  return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

}  // namespace

QString GgmlSignature::quantName() const {
  // These are file type numbers, not tensor type numbers: 8 is q5_0 here, while a single tensor of
  // type 8 is q8_0.
  switch (fileType) {
    case 0: return QStringLiteral("f32");
    case 1: return QStringLiteral("f16");
    case 7: return QStringLiteral("q8_0");
    case 8: return QStringLiteral("q5_0");
    case 9: return QStringLiteral("q5_1");
    default: return QStringLiteral("quant %1").arg(fileType);
  }
}

std::optional<GgmlSignature> GgmlSignature::fromHeader(const QByteArray& header) {
  if (header.size() < kHeaderBytes) return std::nullopt;
  if (qFromLittleEndian<quint32>(header.constData()) != kGgmlMagic) return std::nullopt;
  GgmlSignature s;
  s.vocabulary = int32At(header, 4);
  s.audioState = int32At(header, 12);
  s.audioLayers = int32At(header, 20);
  s.textLayers = int32At(header, 36);
  // 0..999 also for a negative word: -992 is file type 8, as 2008 is.
  s.fileType = ((int32At(header, 44) % 1000) + 1000) % 1000;
  return s;
}

std::optional<GgmlSignature> GgmlSignature::readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // A shorter file yields fewer bytes, which fromHeader turns into none.
  return fromHeader(file.read(kHeaderBytes));
}

namespace {

qint64 slackOf(const ModelFileExpectation& e) {
  // For 59721011 bytes the slack is round(1791630.33) = 1791630, the same above and below.
  return e.exactSize ? 0 : static_cast<qint64>(std::llround(static_cast<double>(e.sizeBytes) * 0.03));
}

}  // namespace

bool ModelFileExpectation::sizeMatches(qint64 size) const { return std::llabs(size - sizeBytes) <= slackOf(*this); }

qint64 ModelFileExpectation::largestSize() const { return sizeBytes + slackOf(*this); }

std::optional<QString> ModelFileExpectation::checkFile(const QString& path) const {
  const QFileInfo info(path);
  if (!info.isFile()) return QStringLiteral("the file is missing");
  const qint64 size = info.size();
  if (!sizeMatches(size)) {
    return QStringLiteral("size %1 does not match the expected %2").arg(size).arg(sizeBytes);
  }
  const auto found = GgmlSignature::readFile(path);
  if (!found) return QStringLiteral("not a whisper model file");
  // Compares all five fields, so a file of the right size but another quantization fails here.
  if (*found != signature) return QStringLiteral("the model header does not match");
  return std::nullopt;
}

const ModelFileExpectation& modelFileExpectation(EngineModel model) {
  // The files' sizes and headers as the model repository serves them; no
  // digest is pinned yet, so size and header stand guard.
  static const std::array<ModelFileExpectation, 5> expectations{{
      {32166155, false, {51864, 384, 4, 4, 9}, std::nullopt},     // tiny
      {59721011, false, {51864, 512, 6, 6, 9}, std::nullopt},     // base
      {190098681, true, {51864, 768, 12, 12, 9}, std::nullopt},   // large (small.en)
      {59707625, false, {51865, 512, 6, 6, 9}, std::nullopt},     // multilingual
      {574041195, true, {51866, 1280, 32, 4, 8}, std::nullopt},   // turbo
  }};
  // The enumerator's value is the row index, so the rows must keep the order in which EngineModel
  // declares its models.
  return expectations[static_cast<std::size_t>(model)];
}

}  // namespace vn::whisper
