// The layout table.
#include "desktop/features/reading/typeset/reader_layout.h"

namespace vn::reader {

namespace {

// Ties each layout to its id and label in one table that is searched in both directions. Lookups
// compare values rather than positions, so the rows need not follow the enum's order.
struct LayoutEntry {
  ReaderLayout layout;
  const char* id;
  const char* label;
};
constexpr std::array<LayoutEntry, 4> kLayoutEntries{{{ReaderLayout::twoPages, "two_pages", "Two pages"},
                                                     {ReaderLayout::onePage, "one_page", "One page"},
                                                     {ReaderLayout::scroll, "scroll", "Scroll"},
                                                     {ReaderLayout::stage, "stage", "Stage"}}};

const LayoutEntry& entryOf(ReaderLayout layout) {
  for (const LayoutEntry& e : kLayoutEntries)
    if (e.layout == layout) return e;
  // A value without a row is treated as two pages, so the id and label functions have a row to
  // read.
  return kLayoutEntries[0];
}

}  // namespace

QString readerLayoutId(ReaderLayout layout) { return QString::fromLatin1(entryOf(layout).id); }
QString readerLayoutLabel(ReaderLayout layout) { return QString::fromLatin1(entryOf(layout).label); }

// A missing id and an unknown one both give none, which leaves the choice of a default to the
// caller.
std::optional<ReaderLayout> readerLayoutFromId(const std::optional<QString>& id) {
  if (!id) return std::nullopt;
  for (const LayoutEntry& e : kLayoutEntries)
    if (*id == QLatin1String(e.id)) return e.layout;
  return std::nullopt;
}

}  // namespace vn::reader
