// Importing a whisper model file that is already on disk: the file is
// recognised by its ggml header, matched against the model catalogue, its
// size and its tensor table checked, and copied into the models folder under
// the catalogue's file name. Every expected failure is a result, never an
// exception.
#pragma once

#include "desktop/features/transcription/transcription_tools.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vn::transcription {

// What a file is, as far as the catalogue can tell: missing, unreadable, not
// a model, a model the app does not use, the right model in the wrong form or
// size, or usable (no problem).
ModelFileCheck checkModelFile(const QString& path,
                              const std::vector<EngineModelInfo>& catalogue = EngineCatalog::all());

class ModelImporter {
 public:
  static constexpr qint64 kChunkBytes = 4 * 1024 * 1024;
  static constexpr qint64 kHeadroomBytes = 256LL * 1024 * 1024;

  ModelImporter(std::function<QString()> modelsFolder,
                std::function<std::optional<qint64>(const QString&)> freeBytes,
                std::vector<EngineModelInfo> catalogue = EngineCatalog::all(), qint64 chunkBytes = kChunkBytes);

  // `downloading`: whether a model download runs (nothing is copied then);
  // `onProgress` gets the copied fraction 0..1. Runs on the main loop and
  // yields after every chunk.
  QCoro::Task<ModelImportResult> import(QString path, bool downloading, std::function<void(double)> onProgress);

 private:
  std::function<QString()> modelsFolder_;
  std::function<std::optional<qint64>(const QString&)> freeBytes_;
  std::vector<EngineModelInfo> catalogue_;
  qint64 chunkBytes_;
};

// The tools' import as the screens run it: an import that breaks off with an
// error changed nothing, so it is the result `copyFailed`.
QCoro::Task<ModelImportResult> importModelFile(std::shared_ptr<TranscriptionTools> tools, QString path,
                                               std::function<void(double)> onProgress);

}  // namespace vn::transcription
