// The caption under a library card: title, author, progress and the status line.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "desktop/ui/formatting/format.h"

namespace vn::kit {

enum class LibraryEntryStatus { importFailed, importing, finished, notStarted, inProgress };

// What the caption reads of a library entry.
struct LibraryCardCaptionData {
  QString title;
  QString author;
  LibraryEntryStatus status = LibraryEntryStatus::notStarted;
  std::optional<double> importFraction;  // while the book is being added; none when not known yet
  double progress = 0;                   // listening fraction
  formatting::Duration duration{0};
  formatting::Duration position{0};
  bool fileMissing = false;
  bool folderUnreachable = false;
  QString missingFileLine;  // the library's line for a missing file
  // The library's transcript glyph, shown after the status unless the file is missing.
  std::function<QWidget*(QWidget* parent)> transcriptGlyph;
};

// The status line's text for an entry.
QString libraryCardStatusText(const LibraryCardCaptionData& data);
// Whether the caption shows a progress bar, and its value.
std::optional<double> libraryCardProgress(const LibraryCardCaptionData& data);

class LibraryCardCaption final : public QWidget {
 public:
  explicit LibraryCardCaption(const LibraryCardCaptionData& data, QWidget* parent = nullptr);
};

}  // namespace vn::kit
