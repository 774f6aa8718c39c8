// Derived values and copies of scan candidates and results.
#include "desktop/services/add/import_scanner/scan_result.h"

#include <algorithm>

namespace vn::importscanner {

// Counts the audio files only; a candidate without any gives 0.
qint64 ScanCandidate::totalBytes() const {
  qint64 total = 0;
  for (const ScanFile& file : audio) total += file.size;
  return total;
}

QString ScanCandidate::folderName() const { return storage::lastPathComponent(folder, kNativeSeparators); }

// An argument left out keeps the field, while a given but empty value replaces it. The id is not
// worked out again when only the audio changes.
ScanCandidate ScanCandidate::copy(std::optional<std::vector<ScanFile>> newAudio, std::optional<QString> newId,
                                  std::optional<QString> newTitle) const {
  ScanCandidate out = *this;
  if (newAudio) out.audio = std::move(*newAudio);
  if (newId) out.id = std::move(*newId);
  if (newTitle) out.title = std::move(*newTitle);
  return out;
}

QString ScanCandidate::toString() const {
  // Both values go in with one call, so a "%2" inside a title is left as it is.
  return QStringLiteral("ScanCandidate(%1, %2 files)").arg(title, QString::number(audio.size()));
}

bool ScanResult::isEmpty() const {
  // Also true when there are candidates but none of them is importable.
  return std::none_of(candidates.begin(), candidates.end(), [](const ScanCandidate& c) { return c.importable(); });
}

std::vector<ScanCandidate> ScanResult::selected() const {
  std::vector<ScanCandidate> out;
  for (const ScanCandidate& c : candidates) {
    if (c.selected && c.importable()) out.push_back(c);
  }
  return out;
}

}  // namespace vn::importscanner
