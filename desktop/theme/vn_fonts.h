// The typefaces the app bundles beside its module (the companion's Newsreader);
// Inter and the heading fallback serif come from the system's fonts.
#pragma once

#include <QString>

namespace vn::desktoptheme {

// The "fonts" folder beside the loaded app module.
QString bundledFontsFolder();
// Registers every font file (.ttf, .otf, .woff, .woff2) in `folder` with Qt;
// answers how many files loaded. A missing folder loads none.
int loadBundledFonts(const QString& folder);

}  // namespace vn::desktoptheme
