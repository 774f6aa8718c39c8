// The reader's four layouts, with the ids they are stored under and their labels.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vn::reader {

enum class ReaderLayout { twoPages, onePage, scroll, stage };

inline constexpr std::array<ReaderLayout, 4> kReaderLayouts{ReaderLayout::twoPages, ReaderLayout::onePage,
                                                            ReaderLayout::scroll, ReaderLayout::stage};

QString readerLayoutId(ReaderLayout layout);     // "two_pages", "one_page", "scroll", "stage"
QString readerLayoutLabel(ReaderLayout layout);  // "Two pages", "One page", "Scroll", "Stage"
// The layout whose id equals `id` exactly, or none.
std::optional<ReaderLayout> readerLayoutFromId(const std::optional<QString>& id);

}  // namespace vn::reader
