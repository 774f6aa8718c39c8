// Tooltips of names, titles and paths.
#pragma once

#include <QString>

namespace vn::kit {

// `text` as a tooltip shows it: the same text, or, when Qt would take it for
// markup, that text escaped into a paragraph, so a title like "<img src=…>"
// stays words.
QString plainToolTip(const QString& text);

}  // namespace vn::kit
