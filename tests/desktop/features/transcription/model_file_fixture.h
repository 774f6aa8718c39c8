// Model files for tests: a 48-byte ggml header followed by a sparse tail up
// to the size wanted, so catalogue-sized files cost no disk.
#pragma once

#include "shared/core/whisper/ggml_signature.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>

namespace vn::transcription::test {

inline QByteArray header(const whisper::GgmlSignature& s, qint32 fileTypeWord, quint32 magic = 0x67676d6c) {
  QByteArray bytes(whisper::GgmlSignature::kHeaderBytes, '\0');
  auto put = [&bytes](int offset, qint32 value) { qToLittleEndian<qint32>(value, bytes.data() + offset); };
  qToLittleEndian<quint32>(magic, bytes.data());
  put(4, s.vocabulary);
  put(8, 7);  // words between the read ones carry other values
  put(12, s.audioState);
  put(20, s.audioLayers);
  put(36, s.textLayers);
  put(44, fileTypeWord);
  return bytes;
}

inline QString writeModel(const QString& path, const QByteArray& head, qint64 size) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(head.left(static_cast<int>(std::min<qint64>(size, head.size()))));
  EXPECT_TRUE(file.resize(size));
  file.close();
  return path;
}

}  // namespace vn::transcription::test
