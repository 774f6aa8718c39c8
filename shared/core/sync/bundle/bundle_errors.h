// Why a bundle can't be opened or applied, the remarks an import attaches to
// its outcome, and the three errors of reading and writing bundles.
#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace vn::sync {

enum class BundleProblem {
  notBundle,
  incomplete,
  damaged,
  newer,
  chaptersDiffer,
  pcJobLive,
  bookImporting,
  noAudioNoBook,
  noSpace,
  busy,
};
QString problemName(BundleProblem problem);  // "damaged"
QString toString(BundleProblem problem);     // "BundleProblem.damaged"
std::optional<BundleProblem> bundleProblemFromName(const QString& name);

enum class BundleNote { keptLocalEbook, ebookSyncNotUsed, bookChanged, keptLocalTranscript };
QString noteName(BundleNote note);
QString toString(BundleNote note);  // "BundleNote.keptLocalEbook"
std::optional<BundleNote> bundleNoteFromName(const QString& name);

// A container or entry that breaks a rule, found while reading. `where` is a
// short fixed text ("crc", "cd gap", ...), never a path.
class BundleDamaged : public std::runtime_error {
 public:
  BundleDamaged(BundleProblem problem, QString where);
  BundleProblem problem() const { return problem_; }
  const QString& where() const { return where_; }
  // "BundleDamaged(damaged: crc)", or "BundleDamaged(notBundle)" without where.
  QString toString() const;

 private:
  BundleProblem problem_;
  QString where_;
};

// A source file vanished or changed while it was written into a bundle, or
// since it was planned.
class BundleSourceChanged : public std::runtime_error {
 public:
  BundleSourceChanged() : std::runtime_error("BundleSourceChanged") {}
};

// The caller asked to stop.
class BundleCancelled : public std::runtime_error {
 public:
  BundleCancelled() : std::runtime_error("BundleCancelled") {}
};

// A call the bundle writer does not allow in its state.
class BundleStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace vn::sync
