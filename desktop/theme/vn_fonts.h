// The typefaces the app bundles beside its module (the companion's Newsreader
// and the reader's Lexend, Atkinson Hyperlegible and Libre Caslon Text); Inter,
// OpenDyslexic, Andika, Comic Neue and the heading fallback serif come from
// the system's fonts.
#pragma once

#include <QString>

namespace vn::desktoptheme {

// The "fonts" folder beside the loaded app module.
QString bundledFontsFolder();
// Registers every font file (.ttf, .otf, .woff, .woff2) in `folder` with Qt;
// answers how many files loaded. A missing folder loads none.
int loadBundledFonts(const QString& folder);
// Lets the family names the reading fonts are known by ("ComicNeue",
// "AtkinsonHyperlegible", "LibreCaslonText") find the families their files
// register ("Comic Neue", ...).
void addFamilySubstitutes();
// Whether `family` or one of its substitutes is installed or bundled.
bool familyAvailable(const QString& family);
// Both of the above for the bundled folder, once per process; answers the
// number of files loaded.
int installAppFonts();

}  // namespace vn::desktoptheme
