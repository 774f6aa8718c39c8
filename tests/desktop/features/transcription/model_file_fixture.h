// Model files for tests: a 48-byte ggml header followed by a sparse tail up
// to the size wanted, so catalogue-sized files cost no disk; or a whole
// tensor table of that size whose weights are holes.
#pragma once

#include "shared/core/whisper/ggml_signature.h"

#include <QByteArray>
#include <QList>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vn::transcription::test {

// Writes little-endian ggml model files at three levels of detail. header() gives just the leading
// words, writeModel() puts such bytes in front of an empty tail, enough for checks of header and
// size, and writeLoadableModel() adds the vocabulary and tensor table that a check of the contents
// needs. Both writers return the path, so a call can stand inside another, and they report file
// errors through EXPECT, which lets the test run on.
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

// A model file whisper could load, of exactly `size` bytes: the header of
// `s`, zero mel filters, a vocabulary padded to make up the size, and every
// tensor the dimensions call for in the types whisper.cpp's quantiser writes,
// their weights left as holes (zeros) so large files cost no disk.
inline QString writeLoadableModel(const QString& path, const whisper::GgmlSignature& s, qint32 fileTypeWord,
                                  qint64 size) {
  // These go into the header words as well as the tensor shapes, and the two must agree for the
  // file to be loadable.
  constexpr qint32 kAudioContext = 1500, kTextContext = 448, kMels = 80, kBins = 201;
  // The tensor type follows the signature's file type, not fileTypeWord. A caller that passes 2009
  // therefore needs a signature with file type 9.
  const qint32 weight = s.fileType == 9 ? 7 : s.fileType == 8 ? 6 : s.fileType == 0 ? 0 : 1;
  // Convolution kernels are not quantised: they stay 16-bit unless the whole model is 32-bit.
  const qint32 conv = weight == 0 ? 0 : 1;
  // Quantised types store blocks of 32 values in 22 or 24 bytes, so the count must be a multiple
  // of 32. A 384 x 384 weight of type 7 has 4608 blocks and takes 110'592 bytes.
  auto bytesOf = [](qint32 type, qint64 values) {
    switch (type) {
      case 0: return values * 4;
      case 1: return values * 2;
      case 6: return values / 32 * 22;
      default: return values / 32 * 24;
    }
  };
  struct Tensor {
    QByteArray name;
    qint32 type;
    std::vector<qint32> shape;
  };
  std::vector<Tensor> tensors;
  // One width serves encoder and decoder; the header below writes it for both.
  const qint32 w = s.audioState;
  auto block = [&](const QByteArray& prefix, bool cross) {
    tensors.push_back({prefix + ".mlp_ln.weight", 0, {w}});
    tensors.push_back({prefix + ".mlp_ln.bias", 0, {w}});
    tensors.push_back({prefix + ".mlp.0.weight", weight, {w, 4 * w}});
    tensors.push_back({prefix + ".mlp.0.bias", 0, {4 * w}});
    tensors.push_back({prefix + ".mlp.2.weight", weight, {4 * w, w}});
    tensors.push_back({prefix + ".mlp.2.bias", 0, {w}});
    // Decoder blocks have a second attention, which looks at the encoder's output.
    for (const QByteArray& a : cross ? QList<QByteArray>{".attn", ".cross_attn"} : QList<QByteArray>{".attn"}) {
      tensors.push_back({prefix + a + "_ln.weight", 0, {w}});
      tensors.push_back({prefix + a + "_ln.bias", 0, {w}});
      tensors.push_back({prefix + a + ".query.weight", weight, {w, w}});
      tensors.push_back({prefix + a + ".query.bias", 0, {w}});
      // The key has no bias, unlike query, value and out.
      tensors.push_back({prefix + a + ".key.weight", weight, {w, w}});
      tensors.push_back({prefix + a + ".value.weight", weight, {w, w}});
      tensors.push_back({prefix + a + ".value.bias", 0, {w}});
      tensors.push_back({prefix + a + ".out.weight", weight, {w, w}});
      tensors.push_back({prefix + a + ".out.bias", 0, {w}});
    }
  };
  tensors.push_back({"encoder.positional_embedding", 0, {w, kAudioContext}});
  tensors.push_back({"encoder.conv1.weight", conv, {3, kMels, w}});
  tensors.push_back({"encoder.conv1.bias", 0, {1, w}});
  tensors.push_back({"encoder.conv2.weight", conv, {3, w, w}});
  tensors.push_back({"encoder.conv2.bias", 0, {1, w}});
  tensors.push_back({"encoder.ln_post.weight", 0, {w}});
  tensors.push_back({"encoder.ln_post.bias", 0, {w}});
  for (int i = 0; i < s.audioLayers; ++i) block("encoder.blocks." + QByteArray::number(i), false);
  tensors.push_back({"decoder.positional_embedding", 0, {w, kTextContext}});
  tensors.push_back({"decoder.token_embedding.weight", weight, {w, s.vocabulary}});
  tensors.push_back({"decoder.ln.weight", 0, {w}});
  tensors.push_back({"decoder.ln.bias", 0, {w}});
  for (int i = 0; i < s.textLayers; ++i) block("decoder.blocks." + QByteArray::number(i), true);

  // All bytes that don't depend on the padding: magic, eleven header words, two filter extents and
  // the filters, the vocabulary count and one length word per entry.
  qint64 fixed = 4 + 11 * 4 + 8 + qint64{kMels} * kBins * 4 + 4 + qint64{s.vocabulary} * 4;
  for (const Tensor& t : tensors) {
    qint64 values = 1;
    for (const qint32 d : t.shape) values *= d;
    // Three words (number of extents, name length, type), one word per extent, then the name and
    // the weights.
    fixed += 12 + 4 * qint64(t.shape.size()) + t.name.size() + bytesOf(t.type, values);
  }
  const qint64 padding = size - fixed;
  // If the size asked for is too small, the test fails here, and the padding is taken as 0 below
  // so that no length goes negative.
  EXPECT_GE(padding, 0) << "a loadable model of these dimensions needs " << fixed << " bytes";
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  auto put = [&file](qint32 value) {
    char bytes[4];
    qToLittleEndian<qint32>(value, bytes);
    file.write(bytes, 4);
  };
  put(static_cast<qint32>(0x67676d6c));
  // The same word order as the offsets in header(): audioState is the word at 12 and the file type
  // the one at 44.
  for (const qint32 v : {s.vocabulary, kAudioContext, s.audioState, 6, s.audioLayers, kTextContext, s.audioState, 6,
                         s.textLayers, kMels, fileTypeWord}) {
    put(v);
  }
  put(kMels);
  put(kBins);
  file.write(QByteArray(kMels * kBins * 4, '\0'));
  put(s.vocabulary);
  for (qint32 i = 0; i < s.vocabulary; ++i) {
    // The first padding % vocabulary entries get one byte more, so the sum is exact: 10 bytes over
    // 4 entries make 3, 3, 2 and 2.
    const qint64 length = std::max<qint64>(padding, 0) / s.vocabulary + (i < std::max<qint64>(padding, 0) % s.vocabulary ? 1 : 0);
    put(static_cast<qint32>(length));
    file.write(QByteArray(static_cast<int>(length), 'w'));
  }
  for (const Tensor& t : tensors) {
    put(static_cast<qint32>(t.shape.size()));
    put(static_cast<qint32>(t.name.size()));
    put(t.type);
    qint64 values = 1;
    for (const qint32 d : t.shape) {
      put(d);
      values *= d;
    }
    file.write(t.name);
    // Skips the weights without writing them, which leaves the hole.
    file.seek(file.pos() + bytesOf(t.type, values));
  }
  // Seeking past the end doesn't lengthen a file, so without this the last tensor's weights would
  // be missing.
  EXPECT_TRUE(file.resize(file.pos()));
  file.close();
  return path;
}

inline QString writeModel(const QString& path, const QByteArray& head, qint64 size) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // A size below the header's cuts the header too, which is how a 47-byte file is made.
  file.write(head.left(static_cast<int>(std::min<qint64>(size, head.size()))));
  EXPECT_TRUE(file.resize(size));
  file.close();
  return path;
}

}  // namespace vn::transcription::test
