// What a whisper model file's header says about it, and what each engine
// model's file is expected to be: the checks a file must pass before it is
// put in place as that model.
#pragma once

#include "shared/core/prefs/engine_models/engine_model.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace vn::whisper {

// Five little-endian 32-bit integers after the magic 0x67676d6c: vocabulary
// size (byte 4), audio state width (12), audio layers (20), text layers (36)
// and file type (44, modulo 1000).
struct GgmlSignature {
  static constexpr int kHeaderBytes = 48;

  qint32 vocabulary = 0;
  qint32 audioState = 0;
  qint32 audioLayers = 0;
  qint32 textLayers = 0;
  qint32 fileType = 0;

  bool operator==(const GgmlSignature&) const = default;

  // "f32", "f16", "q8_0", "q5_0", "q5_1", else "quant <n>".
  QString quantName() const;

  // None when the bytes are fewer than kHeaderBytes or do not start with the magic.
  static std::optional<GgmlSignature> fromHeader(const QByteArray& header);
  // The signature of a file's first bytes; none when unreadable or not a model.
  static std::optional<GgmlSignature> readFile(const QString& path);
};

// What a model's file must be. A file matches when its size equals `sizeBytes`
// (exact) or differs by at most round(sizeBytes × 0.03) bytes (not exact), its
// header has `signature`, and, where a digest is pinned, its SHA-256 equals it.
struct ModelFileExpectation {
  qint64 sizeBytes = 0;
  bool exactSize = false;
  GgmlSignature signature;
  std::optional<QByteArray> sha256;  // 32 raw bytes, where the file's digest is known

  bool operator==(const ModelFileExpectation&) const = default;

  bool sizeMatches(qint64 size) const;
  // The largest size that matches.
  qint64 largestSize() const;
  // None when the file passes, else why not ("size 12 is not 4096", ...). The
  // digest is not checked here (the download checks it as the bytes arrive).
  std::optional<QString> checkFile(const QString& path) const;
};

// The expectation of each model's current file.
const ModelFileExpectation& modelFileExpectation(EngineModel model);

}  // namespace vn::whisper
