// The editable model behind the review step: one item per proposed book with
// the values the user may change (title, author, narrator, picture, file
// order, inclusion, duplicate choice, merges and splits) and the analyzer's
// findings; at confirmation it yields the candidates to import and the books
// left out with their reasons. Lives on the UI thread; nothing is cached.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "desktop/services/add/import_preflight/import_preflight.h"
#include "desktop/services/add/import_scanner/scan_result.h"
#include "desktop/services/add/review/review_findings.h"

namespace vn::review {

enum class DupChoice {
  skip,      // not imported, reported as skipped
  addAgain,  // imported like any other book
};

// The review's groups, in the order shown.
enum class ReviewGroup { needsDecision, ready, cantAdd };

enum class SkipReason { protected_, unreadable, notAudio, duplicate, leftOut };  // `protected` is a keyword

// One proposed book under review. A mutable record; the set compares items by
// identity.
struct ReviewItem {
  importscanner::ScanCandidate candidate;
  QString title;
  QString author;    // empty: none given
  QString narrator;  // empty: none given
  bool titleEdited = false;
  bool authorEdited = false;
  bool narratorEdited = false;
  std::vector<importscanner::ScanFile> files;  // in import order
  bool reordered = false;
  std::optional<QString> picture;
  std::optional<QString> embeddedCover;  // a picture file of the cover inside the audio
  bool included = true;
  std::optional<DuplicateInfo> duplicate;
  DupChoice dupChoice = DupChoice::skip;
  std::optional<SplitSuggestion> splitSuggestion;
  std::optional<int> splitAt;
  std::optional<QString> secondTitle;
  QStringList mergeWith;               // candidate ids proposed for joining
  std::optional<QString> mergedInto;   // on a member: the primary's candidate id
  std::optional<PeekInfo> peek;
  std::optional<importpreflight::CandidateCheck> check;
  bool inspected = false;

  // An item with the initial values for a scanned candidate.
  static ReviewItem fromCandidate(const importscanner::ScanCandidate& candidate,
                                  std::optional<importpreflight::CandidateCheck> check = std::nullopt);

  const QString& id() const { return candidate.id; }
  // No audio and at least one protected file.
  bool isProtected() const;
  // Audio, and every audio file is among the preflight's bad paths, or the
  // book's one file could not be read as audio.
  bool isUnreadable() const;
  // The book's one audio file was read and is no audio the app can play.
  bool isNotAudio() const;
  // A duplicate, a split proposal or a merge proposal; stays true after a choice.
  bool hasDecision() const;
  ReviewGroup group() const;
};

struct SkippedBook {
  std::shared_ptr<ReviewItem> item;
  SkipReason reason = SkipReason::leftOut;
};

class ReviewSet {
 public:
  std::vector<std::shared_ptr<ReviewItem>> items;

  static ReviewSet fromScan(const std::vector<importscanner::ScanCandidate>& candidates,
                            const importpreflight::PreflightReport* report = nullptr);

  // Queries.
  std::shared_ptr<ReviewItem> byId(const QString& id) const;
  std::vector<std::shared_ptr<ReviewItem>> inGroup(ReviewGroup group) const;
  std::vector<std::shared_ptr<ReviewItem>> membersOf(const ReviewItem& item) const;
  bool isMergedPrimary(const ReviewItem& item) const;
  std::vector<importscanner::ScanCandidate> buildCandidates() const;
  int addCount() const { return static_cast<int>(buildCandidates().size()); }
  std::vector<SkippedBook> skipped() const;

  // Changes; the booleans tell whether anything changed.
  void toggleIncluded(ReviewItem& item);
  void setTitle(ReviewItem& item, const QString& text);
  void setAuthor(ReviewItem& item, const QString& text);
  void setNarrator(ReviewItem& item, const QString& text);
  // The others join the primary's book. Members of an other that was itself a
  // primary follow it into the new book, so no files are left behind.
  void merge(ReviewItem& primary, const std::vector<std::shared_ptr<ReviewItem>>& others);
  bool mergeIds(const QStringList& ids);
  void unmerge(ReviewItem& primary);
  bool split(ReviewItem& item, int at, std::optional<QString> secondTitle = std::nullopt);
  void unsplit(ReviewItem& item);
  // Divides the item at every change of part folder; the parts take its place.
  bool splitByPart(ReviewItem& item);
  // `to` counts the moved file's old slot (a drop position).
  void moveFile(ReviewItem& item, int from, int to);

 private:
  int indexOf(const ReviewItem& item) const;
};

}  // namespace vn::review
