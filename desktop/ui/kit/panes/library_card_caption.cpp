// The library card caption built from the kit's pieces.
#include "desktop/ui/kit/panes/library_card_caption.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/text/vn_text.h"

namespace vn::kit {

using desktoptheme::VnContext;
using desktoptheme::VnType;

namespace {
// Builds the text block under a library card: title, author, a progress bar where there is
// progress to show, and a status row. The constructor lays these out from one data record, while
// two free functions decide the status wording and the bar's value. A missing file outranks the
// entry's status in the wording, the colours and the icons, but not in the choice of the bar.
constexpr int kStatusRow = 20;
constexpr qreal kWarningIcon = 12;

// Works on its own copy, so the style passed in keeps its line height.
theme::VnTextStyle withLineHeight(theme::VnTextStyle s, double lh) {
  s.lineHeight = lh;
  return s;
}
}  // namespace

QString libraryCardStatusText(const LibraryCardCaptionData& d) {
  // Comes before the status because a missing file hides it. An unreachable folder counts only
  // when the file is missing as well.
  if (d.fileMissing) return d.folderUnreachable ? QStringLiteral("Can't reach this folder") : d.missingFileLine;
  switch (d.status) {
    case LibraryEntryStatus::importing:
      return QStringLiteral("Adding, ") + formatting::formatPercent(d.importFraction.value_or(0));
    case LibraryEntryStatus::importFailed:
      return QStringLiteral("Couldn't be added");
    case LibraryEntryStatus::finished:
      return QStringLiteral("Finished");
    case LibraryEntryStatus::inProgress:
      return formatting::formatRemaining(d.duration - d.position);
    case LibraryEntryStatus::notStarted:
      return formatting::formatLength(d.duration);
  }
  return {};
}

// No value means no bar at all, while 0 means an empty one. An import without a known fraction yet
// gives 0, so its bar is there from the start.
std::optional<double> libraryCardProgress(const LibraryCardCaptionData& d) {
  if (d.status == LibraryEntryStatus::importing) return d.importFraction.value_or(0);
  if (d.status == LibraryEntryStatus::inProgress) return d.progress;
  return std::nullopt;
}

LibraryCardCaption::LibraryCardCaption(const LibraryCardCaptionData& d, QWidget* parent) : QWidget(parent) {
  const auto& p = VnContext::vn(parent);
  const VnType type(p);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto titleStyle = withLineHeight(type.bodyStrong(), 1.4).withColor(d.fileMissing ? p.textTertiary : p.textPrimary);
  col->addWidget(new VnEllipsisText(d.title, titleStyle, this));
  col->addSpacing(2);
  col->addWidget(new VnEllipsisText(d.author, withLineHeight(type.helper(), 1.4).withColor(p.textTertiary), this));
  // Tests whether there is a value, not whether it is above zero, so progress of 0 still gets its
  // bar and spacing.
  if (const auto value = libraryCardProgress(d)) {
    col->addSpacing(6);
    auto* bar = new VnProgressBar(this);
    bar->setThickness(4);
    bar->setValue(*value);
    nameListeningProgress(bar, *value);
    col->addWidget(bar);
  }
  col->addSpacing(4);
  auto* status = new QWidget(this);
  status->setObjectName(QStringLiteral("library-card-status"));
  // A fixed height keeps the row the same with or without the warning icon and the transcript
  // glyph.
  status->setFixedHeight(kStatusRow);
  auto* row = new QHBoxLayout(status);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto meta = withLineHeight(type.meta(), 1.4).withColor(p.textTertiary);
  if (d.fileMissing) {
    auto* icon = new PaintLayer(
        QStringLiteral("library-card-warning"),
        [color = p.danger](QPainter& painter, const QRectF& r) { paintIcon(painter, icons::warning, r, kWarningIcon, color); },
        status);
    icon->setFixedSize(static_cast<int>(kWarningIcon), static_cast<int>(kWarningIcon));
    row->addWidget(icon);
    row->addSpacing(5);
  }
  // With the file missing the line speaks of the file, not the failed import, so it keeps the
  // quiet colour and leaves the red to the icon.
  if (!d.fileMissing && d.status == LibraryEntryStatus::importFailed) meta = meta.withColor(p.danger);
  // The stretch gives the text all spare width, which pushes the glyph to the right edge.
  row->addWidget(new VnEllipsisText(libraryCardStatusText(d), meta, status), 1);
  if (!d.fileMissing && d.transcriptGlyph) {
    row->addSpacing(6);
    row->addWidget(d.transcriptGlyph(status));
  }
  col->addWidget(status);
}

}  // namespace vn::kit
