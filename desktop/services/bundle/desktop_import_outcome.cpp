// The texts of bundle problems and import notes.
#include "desktop/services/bundle/desktop_import_outcome.h"

namespace vn::bundle::importcopy {

// Turns problem and note codes into the sentences the user reads, with the book's title worked in
// for some problems. Both switches lack a default, so a compiler can warn when a new code has no
// text.
QString problemText(sync::BundleProblem problem, const QString& title) {
  using P = sync::BundleProblem;
  switch (problem) {
    case P::notBundle: return kNotBundle;
    case P::incomplete: return kIncomplete;
    case P::damaged: return kDamaged;
    case P::newer: return kNewer;
    case P::pcJobLive: return pcJobLive(title);
    case P::bookImporting: return bookImporting(title);
    case P::noAudioNoBook: return kNoAudioNoBook;
    case P::chaptersDiffer: return chaptersDiffer(title);
    case P::noSpace: return kNoSpace;
    case P::busy: return kBusy;
  }
  // Reached only by a value outside the listed codes, which then reads as a damaged file.
  return kDamaged;
}

QString noteText(sync::BundleNote note) {
  using N = sync::BundleNote;
  switch (note) {
    case N::keptLocalEbook: return QStringLiteral("Kept the e-book that's already on this computer.");
    case N::ebookSyncNotUsed:
      return QStringLiteral("The synced e-book in this file doesn't match this computer's e-book, so it wasn't added.");
    case N::bookChanged: return QStringLiteral("The book changed during the import, so some parts weren't added.");
    case N::keptLocalTranscript: return QStringLiteral("Kept this computer's transcript where it was as good or better.");
  }
  // An unlisted note gives an empty string, so here there is no fallback sentence.
  return {};
}

}  // namespace vn::bundle::importcopy
