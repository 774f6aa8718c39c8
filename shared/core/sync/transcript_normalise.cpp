// Normalising and stamping transcript files.
#include "shared/core/sync/transcript_normalise.h"

#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/canonical_json.h"
#include "shared/core/sync/transcript_fit.h"
#include "shared/core/util/async/worker_task.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QFile>
#include <QFileInfo>

namespace vn::sync {

namespace {

cappedjson::JsonCaps transcriptCaps() { return {kMaxTranscriptFileBytes, cappedjson::JsonCaps::kDefaultMaxDepth}; }

}  // namespace

std::optional<NormalisedTranscript> normaliseTranscriptJson(const QByteArray& bytes, qint64 sourceMs, qint64 targetMs) {
  const auto decoded = cappedjson::readCappedOrderedJson(bytes, transcriptCaps());
  if (!decoded.ok()) return std::nullopt;
  const FitResult fit = fitTranscriptToDuration(decoded.value, sourceMs, targetMs);
  const auto* fitted = std::get_if<Fitted>(&fit);
  if (!fitted) return std::nullopt;
  // The input is passed on as it came, not serialised again, so its spacing survives and the
  // digest matches the bytes received.
  if (!fitted->changed) return NormalisedTranscript{bytes, storage::sha256Hex(QByteArrayView(bytes))};
  // lines is set only when changed is true, so this dereference depends on the return above.
  const std::string text = compactJson(*fitted->lines);
  QByteArray rewritten(text.data(), qsizetype(text.size()));
  // Hashed before the array is moved into the result; afterwards it would be read in a moved-from
  // state.
  QString digest = storage::sha256Hex(QByteArrayView(rewritten));
  return NormalisedTranscript{std::move(rewritten), std::move(digest)};
}

std::optional<TranscriptStamp> transcriptFileStampNow(const QString& path, std::optional<int> words) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > kMaxTranscriptFileBytes) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Asks for one byte more than the cap, so a file that grew after the size check gives a buffer
  // over the cap instead of passing for one that ends exactly there.
  const QByteArray bytes = file.read(kMaxTranscriptFileBytes + 1);
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  const auto decoded = cappedjson::readCappedOrderedJson(bytes, transcriptCaps());
  if (!decoded.ok()) return std::nullopt;
  return bundleTranscriptStamp(decoded.value, words);
}

QCoro::Task<std::optional<TranscriptStamp>> transcriptFileStamp(QString path, std::optional<int> words) {
  const QFileInfo info(path);
  // Oversized files are turned away without starting a worker. A missing file goes on and is
  // rejected by isFile() in transcriptFileStampNow.
  if (info.exists() && info.size() > kMaxTranscriptFileBytes) co_return std::nullopt;
  // A named task: GCC 12 destroys temporaries of a co_await expression twice.
  QCoro::Task<std::optional<TranscriptStamp>> work =
      async::onWorker([path = std::move(path), words] { return transcriptFileStampNow(path, words); });
  // Turns an exception from the worker into an absent stamp, so callers have one failure result to
  // handle.
  try {
    co_return co_await work;
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace vn::sync
