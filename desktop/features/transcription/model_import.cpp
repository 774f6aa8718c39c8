// The model file check and the copy into the models folder.
#include "desktop/features/transcription/model_import.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/util/async/worker_task.h"
#include "shared/core/whisper/ggml_tensor_table.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

namespace vn::transcription {

namespace {

ModelFileCheck problemCheck(ImportProblem problem) {
  ModelFileCheck check;
  check.problem = problem;
  return check;
}

// Carries over the row the check found, if any, so a caller can still tell which model was
// refused.
ModelImportResult failure(ImportProblem problem, const ModelFileCheck& check) {
  ModelImportResult result;
  result.row = check.row;
  result.problem = problem;
  result.check = check;
  return result;
}

ModelImportResult success(const EngineModelInfo& row, const QString& path) {
  ModelImportResult result;
  result.row = row;
  result.destination = path;
  return result;
}

// Looks at the model's shape alone. checkModelFile() uses it to recognise a known model whose full
// signature differs.
bool sameFourValues(const whisper::GgmlSignature& a, const whisper::GgmlSignature& b) {
  return a.vocabulary == b.vocabulary && a.audioState == b.audioState && a.audioLayers == b.audioLayers &&
         a.textLayers == b.textLayers;
}

// Errors are ignored because the file is often not there at all.
void quietDelete(const QString& path) {
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(path.toStdString()), ignored);
}

// True when `source` is `target` itself: equal absolute paths, or equal once
// links are resolved. A missing target, or any file-system error, is false.
bool samePath(const QString& source, const QString& target) {
  const QFileInfo targetInfo(target);
  if (!targetInfo.exists()) return false;
  const QFileInfo sourceInfo(source);
  if (QDir::cleanPath(sourceInfo.absoluteFilePath()) == QDir::cleanPath(targetInfo.absoluteFilePath())) return true;
  const QString a = sourceInfo.canonicalFilePath();
  const QString b = targetInfo.canonicalFilePath();
  // An unresolved path comes back empty, and two empty paths must not count as the same file.
  return !a.isEmpty() && a == b;
}

// Puts `from` in place of `to` in one step: the old file stays whole until the
// new one has replaced it, so a failed rename leaves the installed model as
// it was.
bool renameOver(const QString& from, const QString& to) {
  std::error_code error;
  std::filesystem::rename(std::filesystem::path(from.toStdString()), std::filesystem::path(to.toStdString()), error);
  return !error;
}

}  // namespace

// Goes from the cheapest test to the loosest match. An empty `problem` in the answer means the
// file was accepted, and then `row` is set.
ModelFileCheck checkModelFile(const QString& path, const std::vector<EngineModelInfo>& catalogue) {
  const QFileInfo info(path);
  if (!info.exists()) return problemCheck(ImportProblem::missing);
  // A folder exists but is not a file, so it is reported as unreadable.
  if (!info.isFile() || !info.isReadable()) return problemCheck(ImportProblem::unreadable);
  const qint64 length = info.size();

  const std::optional<whisper::GgmlSignature> signature = whisper::GgmlSignature::readFile(path);
  if (!signature) {
    // A file with at least a full header but no valid signature is some other format. One byte
    // short of the header, it is called unreadable instead.
    return problemCheck(length > whisper::GgmlSignature::kHeaderBytes - 1 ? ImportProblem::notWhisper
                                                                          : ImportProblem::unreadable);
  }

  ModelFileCheck check;
  check.signature = signature;
  check.size = length;
  for (const EngineModelInfo& row : catalogue) {
    // Full signatures are compared over the whole catalogue before the looser pass below, so a
    // near match in an early row cannot hide an exact one further down.
    if (row.signature != *signature) continue;
    check.row = row;
    if (!row.sizeMatches(length)) check.problem = ImportProblem::wrongSize;
    return check;
  }
  for (const EngineModelInfo& row : catalogue) {
    // The same shape under a different signature means a known model in a compression the
    // catalogue does not list.
    if (!sameFourValues(row.signature, *signature)) continue;
    check.row = row;
    check.problem = ImportProblem::wrongCompression;
    return check;
  }
  check.problem = ImportProblem::unknownModel;
  return check;
}

// `freeBytes` may be empty, which skips the space check. A chunk size of zero or less becomes
// kChunkBytes, since reading 0 bytes returns an empty chunk and the copy loop would take it for
// the end of the file.
ModelImporter::ModelImporter(std::function<QString()> modelsFolder,
                             std::function<std::optional<qint64>(const QString&)> freeBytes,
                             std::vector<EngineModelInfo> catalogue, qint64 chunkBytes)
    : modelsFolder_(std::move(modelsFolder)),
      freeBytes_(std::move(freeBytes)),
      catalogue_(std::move(catalogue)),
      chunkBytes_(chunkBytes > 0 ? chunkBytes : kChunkBytes) {}

QCoro::Task<ModelImportResult> ModelImporter::import(QString path, bool downloading,
                                                      std::function<void(double)> onProgress) {
  // Capturing by reference holds across the waits because onProgress is a parameter kept in the
  // coroutine's frame.
  auto report = [&onProgress](double fraction) {
    if (onProgress) onProgress(fraction);
  };

  ModelFileCheck check = checkModelFile(path, catalogue_);
  if (check.problem) co_return failure(*check.problem, check);
  // The header and the size may be right over weights whisper cannot load;
  // taken in, such a file fails only at the first transcription.
  QCoro::Task<std::optional<QString>> reading =
      async::onWorker([path] { return whisper::ggmlTensorTableProblem(path); });
  // The table is read on a worker while this coroutine waits. The exact damage goes to the log and
  // the caller learns only that the file is damaged.
  if (const std::optional<QString> damage = co_await std::move(reading)) {
    diagnostics::AppLog::event(QStringLiteral("model-import"), QStringLiteral("damaged: ") + *damage);
    check.problem = ImportProblem::damaged;
    co_return failure(ImportProblem::damaged, check);
  }
  // Tested after the file checks, so a bad file is refused for its own fault even while a download
  // is running.
  if (downloading) co_return failure(ImportProblem::downloading, check);

  // The row is present here, as checkModelFile() leaves `problem` empty only after an exact
  // signature match.
  const EngineModelInfo row = *check.row;
  const QString folder = modelsFolder_();
  const QString target = QDir(folder).filePath(whisper::engineModelFileName(row.model));
  // Sits beside the target so that the final rename stays within one folder.
  const QString temporary = target + QStringLiteral(".import");

  // Choosing the installed file itself succeeds without copying. This has to come before any step
  // that writes to or replaces the target.
  if (samePath(path, target)) co_return success(row, target);

  if (!QDir().mkpath(folder)) co_return failure(ImportProblem::copyFailed, check);
  if (freeBytes_) {
    const std::optional<qint64> free = freeBytes_(folder);
    const QFileInfo existing(target);
    const qint64 existingBytes = existing.isFile() ? existing.size() : 0;
    // An unknown amount of free space does not refuse the import; a copy that runs out of room is
    // caught by the write checks below.
    if (free && *free + existingBytes < check.size + kHeadroomBytes) {
      co_return failure(ImportProblem::noSpace, check);
    }
  }

  quietDelete(temporary);
  bool copied = false;
  {
    // Both files live in this inner block so they are closed before the size check and the rename,
    // as Windows may refuse to rename an open file.
    QFile source(path);
    QFile sink(temporary);
    if (source.open(QIODevice::ReadOnly) && sink.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      qint64 total = 0;
      bool failed = false;
      for (;;) {
        const QByteArray chunk = source.read(chunkBytes_);
        if (chunk.isEmpty()) {
          // An empty chunk means either the end of the file or a failed read, and only the
          // source's error state tells them apart.
          failed = source.error() != QFileDevice::NoError;
          break;
        }
        if (sink.write(chunk) != chunk.size()) {
          failed = true;
          break;
        }
        total += chunk.size();
        report(check.size > 0 ? static_cast<double>(total) / static_cast<double>(check.size) : 1.0);
        // Lets the event loop run between chunks, so the window keeps responding during a large
        // copy.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
      }
      // Buffered data may fail to reach the disk as late as the flush or the close, so both count
      // towards success.
      copied = !failed && sink.flush();
      sink.close();
      copied = copied && sink.error() == QFileDevice::NoError;
    }
  }
  // Comparing with the size taken at the check also catches a source that grew or shrank while it
  // was being copied.
  if (!copied || QFileInfo(temporary).size() != check.size) {
    quietDelete(temporary);
    co_return failure(ImportProblem::copyFailed, check);
  }

  if (!renameOver(temporary, target)) {
    quietDelete(temporary);
    co_return failure(ImportProblem::copyFailed, check);
  }
  // Removed only after the rename has succeeded, so a failed import leaves the .part file alone.
  quietDelete(target + QStringLiteral(".part"));
  report(1.0);
  co_return success(row, target);
}

// Taking `tools` by value keeps them alive until the import has finished.
QCoro::Task<ModelImportResult> importModelFile(std::shared_ptr<TranscriptionTools> tools, QString path,
                                               std::function<void(double)> onProgress) {
  ModelImportResult result;
  try {
    auto importing = tools->importModel(path, std::move(onProgress));
    result = co_await std::move(importing);
  } catch (...) {
    // Any exception becomes an ordinary copyFailed answer with no row, so callers have one kind of
    // failure to handle.
    result = ModelImportResult{};
    result.problem = ImportProblem::copyFailed;
  }
  co_return result;
}

}  // namespace vn::transcription
