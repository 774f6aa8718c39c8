// File names from safe ids, and the capped readers.
#include "shared/core/transcripts/transcript_files.h"

#include "shared/core/storage/app_paths.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace vn::transcripts {

bool isTranscriptBookId(const QString& bookId) {
  static const QRegularExpression pattern(
      QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
  return pattern.match(bookId).hasMatch();
}

std::optional<QString> chapterTranscriptFile(const storage::AppPaths& paths, const QString& bookId, int chapterIndex) {
  // The id is checked before any path is built from it, because it becomes part of a file name.
  if (!isTranscriptBookId(bookId) || chapterIndex < 0) return std::nullopt;
  return paths.chapterTranscript(bookId, chapterIndex);
}

std::optional<QString> chapterStateFile(const storage::AppPaths& paths, const QString& bookId, int chapterIndex) {
  if (!isTranscriptBookId(bookId) || chapterIndex < 0) return std::nullopt;
  return paths.chapterTranscriptState(bookId, chapterIndex);
}

std::optional<QString> bookStateFile(const storage::AppPaths& paths, const QString& bookId) {
  if (!isTranscriptBookId(bookId)) return std::nullopt;
  return paths.bookTranscriptState(bookId);
}

// Cuts at the position found, so "x.3.transcript.state.json" becomes "x.3.transcript.json" and a
// later repeat of the suffix stays. A path without the suffix comes back unchanged.
QString transcriptFileForState(const QString& statePath) {
  static const QString state = QStringLiteral(".transcript.state.json");
  const qsizetype at = statePath.indexOf(state);
  if (at < 0) return statePath;
  QString out = statePath;
  return out.replace(at, state.size(), QStringLiteral(".transcript.json"));
}

std::optional<nlohmann::ordered_json> readJsonFile(const QString& path, qint64 maxBytes) {
  const QFileInfo info(path);
  // Folders are turned away along with missing files, and an oversized file is refused before any
  // of it is loaded. A file of exactly maxBytes still passes.
  if (!info.isFile() || info.size() > maxBytes) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // The file can grow after the size check. Asking for one byte above the cap lets such a file
  // show up as too large, where a read of maxBytes would hand on a cut-off beginning as if it were
  // the whole.
  const QByteArray bytes = file.read(maxBytes + 1);
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  auto result = cappedjson::readCappedOrderedJson(bytes, cappedjson::JsonCaps{maxBytes, kMaxFileDepth});
  if (!result.ok()) return std::nullopt;
  return std::move(result.value);
}

std::optional<TranscriptCoverage> readCoverageFile(const QString& path) {
  const auto decoded = readJsonFile(path, kMaxStateFileBytes);
  // A file that holds valid JSON of another kind, such as an array, also reads as none.
  if (!decoded || !decoded->is_object()) return std::nullopt;
  return TranscriptCoverage::fromJson(*decoded);
}

bool isUsableCoverage(const TranscriptCoverage& coverage) {
  // Coverage from another state or timing version still decodes through readCoverageFile but is
  // refused here, so progress treats that chapter as having no state.
  return coverage.version == TranscriptCoverage::kVersion &&
         coverage.timingVersion == TranscriptCoverage::kTimingVersion && coverage.totalMs > 0 &&
         !coverage.hadInvalidRanges;
}

std::optional<TranscriptCoverage> readUsableCoverageFile(const QString& path) {
  auto coverage = readCoverageFile(path);
  if (!coverage || !isUsableCoverage(*coverage)) return std::nullopt;
  return coverage;
}

}  // namespace vn::transcripts
