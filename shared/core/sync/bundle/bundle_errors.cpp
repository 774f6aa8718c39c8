// Names of the bundle enumerations and the damaged error's text.
#include "shared/core/sync/bundle/bundle_errors.h"

#include <array>

namespace vn::sync {

namespace {

// The order must be that of BundleProblem: problemName uses the enum value as the index and find
// casts the index back, so "damaged" at index 2 stands for the third enumerator. A new enumerator
// needs its name at the same position and a larger array size.
constexpr std::array<const char*, 10> kProblems{"notBundle",      "incomplete", "damaged",      "newer",
                                                "chaptersDiffer", "pcJobLive",  "bookImporting", "noAudioNoBook",
                                                "noSpace",        "busy"};
constexpr std::array<const char*, 4> kNotes{"keptLocalEbook", "ebookSyncNotUsed", "bookChanged", "keptLocalTranscript"};

// The comparison respects case, and an unknown name gives none. "busy" is found at index 9 and
// becomes BundleProblem::busy.
template <class Enum, std::size_t N>
std::optional<Enum> find(const std::array<const char*, N>& names, const QString& name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (name == QLatin1String(names[i])) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

std::string damagedText(BundleProblem problem, const QString& where) {
  QString text = QStringLiteral("BundleDamaged(") + problemName(problem);
  if (!where.isEmpty()) text += QStringLiteral(": ") + where;
  return (text + QLatin1Char(')')).toStdString();
}

}  // namespace

// There is no range check, so the value must be one of the enumerators.
QString problemName(BundleProblem problem) { return QLatin1String(kProblems[static_cast<std::size_t>(problem)]); }
QString toString(BundleProblem problem) { return QStringLiteral("BundleProblem.") + problemName(problem); }
std::optional<BundleProblem> bundleProblemFromName(const QString& name) { return find<BundleProblem>(kProblems, name); }

QString noteName(BundleNote note) { return QLatin1String(kNotes[static_cast<std::size_t>(note)]); }
QString toString(BundleNote note) { return QStringLiteral("BundleNote.") + noteName(note); }
std::optional<BundleNote> bundleNoteFromName(const QString& name) { return find<BundleNote>(kNotes, name); }

// The base class is initialised first, so damagedText reads `where` before it is moved into the
// member.
BundleDamaged::BundleDamaged(BundleProblem problem, QString where)
    : std::runtime_error(damagedText(problem, where)), problem_(problem), where_(std::move(where)) {}

// The text passes through std::string as UTF-8 both ways, so it comes back unchanged.
QString BundleDamaged::toString() const { return QString::fromStdString(what()); }

}  // namespace vn::sync
