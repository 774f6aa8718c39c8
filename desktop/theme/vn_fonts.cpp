// Registration of the bundled font files.
#include "desktop/theme/vn_fonts.h"

#include <dlfcn.h>

#include <QDir>
#include <QFont>
#include <QFileInfo>
#include <QFontDatabase>

#include <algorithm>

namespace vn::desktoptheme {

QString bundledFontsFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&bundledFontsFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(QStringLiteral("fonts"));
}

int loadBundledFonts(const QString& folder) {
  if (folder.isEmpty()) return 0;
  const QDir dir(folder);
  int loaded = 0;
  const QStringList filters{QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.woff"),
                            QStringLiteral("*.woff2")};
  for (const QFileInfo& f : dir.entryInfoList(filters, QDir::Files, QDir::Name)) {
    // Web fonts come split by script: the extended-Latin part registers the
    // same family and style as the basic part, and the font matcher may pick
    // it for every text, so plain letters fell back to another family. The
    // basic part alone serves; characters beyond it fall back as any missing one.
    const QString name = f.fileName();
    if (name.contains(QLatin1String("-latin-ext-")) &&
        dir.exists(QString(name).replace(QLatin1String("-latin-ext-"), QLatin1String("-latin-")))) {
      continue;
    }
    if (QFontDatabase::addApplicationFont(f.absoluteFilePath()) >= 0) ++loaded;
  }
  return loaded;
}

void addFamilySubstitutes() {
  struct Substitute {
    const char* name;
    const char* family;
  };
  static constexpr Substitute kSubstitutes[] = {{"ComicNeue", "Comic Neue"},
                                                {"AtkinsonHyperlegible", "Atkinson Hyperlegible"},
                                                {"LibreCaslonText", "Libre Caslon Text"}};
  for (const Substitute& s : kSubstitutes) {
    const QString name = QString::fromLatin1(s.name);
    if (!QFont::substitutes(name).contains(QString::fromLatin1(s.family), Qt::CaseInsensitive))
      QFont::insertSubstitution(name, QString::fromLatin1(s.family));
  }
}

bool familyAvailable(const QString& family) {
  if (QFontDatabase::hasFamily(family)) return true;
  const QStringList substitutes = QFont::substitutes(family);
  return std::any_of(substitutes.begin(), substitutes.end(),
                     [](const QString& s) { return QFontDatabase::hasFamily(s); });
}

int installAppFonts() {
  static const int loaded = [] {
    addFamilySubstitutes();
    return loadBundledFonts(bundledFontsFolder());
  }();
  return loaded;
}

}  // namespace vn::desktoptheme
