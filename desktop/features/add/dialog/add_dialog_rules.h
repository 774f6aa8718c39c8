// The Add audiobook dialog's plain rules: which step an add state shows, the
// dialog's size, the step indicator's label, file sizes in the review, and
// what the progress flyout says and offers for a state.
#pragma once

#include <QSize>
#include <QString>

#include <vector>

#include "desktop/services/add/add_controller.h"

namespace vn::add {

enum class AddStep { choose = 0, review = 1, add = 2 };

AddStep addStepOf(const AddState& state);
// "Choose", "Review", "Add".
QString addStepName(AddStep step);
// "Step 2 of 3: Review".
QString addStepLabel(AddStep step);

enum class StepDotState { done, current, todo };
StepDotState stepDotState(int dot, AddStep current);

struct AddDialogGeometry {
  QSize size;
  bool compact = false;
};
// 0.9 of the room, at most 1140 by 720; compact below 960 wide.
AddDialogGeometry addDialogGeometry(QSize available);

// "1 KB" below a megabyte (rounded up), "N MB" below a gigabyte, "N.N GB" above.
QString formatSize(qint64 bytes);

struct FlyoutAction {
  QString key;   // empty for an action without a control key
  QString text;
};

struct FlyoutContent {
  QString headline;
  QString detail;  // empty when there is no second line
  std::vector<FlyoutAction> actions;
  bool importing = false;
  bool nothingAdded = false;  // marked as trouble, not with the tick of an outcome that added books
  std::optional<double> fraction;  // the progress bar, while importing with a snapshot
};

// None for the states in which the flyout leaves.
std::optional<FlyoutContent> flyoutContent(const AddState& state);
// Whether a visible flyout counts down to resetting the flow in this state.
bool flyoutLingers(const AddState& state, bool visible);

}  // namespace vn::add

namespace vn::add {

// 1234567 → "1,234,567".
QString groupedCount(qint64 count);
// "12,480 files so far", or "Listing files" before the first files are seen.
QString scanCountLine(const std::optional<importscanner::ScanProgress>& progress);

}  // namespace vn::add

namespace vn::add {

// How a row of the progress step shows where its book is.
enum class StatusKind { ok, bad, muted, progress };
struct RowStatus {
  StatusKind kind = StatusKind::muted;
  QString text;
  double fraction = 0;
  // The text as shown: a progress status adds its per cent ("Copying 95%").
  QString shown() const;
  bool operator==(const RowStatus&) const = default;
};
RowStatus batchItemStatus(const batchimporter::BatchItem& item);

// Built title, else the confirmed, else the scanned one.
QString batchRowTitle(const batchimporter::BatchItem& item);
QString batchRowAuthor(const batchimporter::BatchItem& item);
// The first picture named "cover…", "folder…" or "front…" (in any case).
std::optional<QString> batchCoverPicture(const std::vector<importscanner::ScanFile>& images);

QString skipReasonText(review::SkipReason reason);

// "Added 1 audiobook", "Added 3 audiobooks", or "Nothing was added".
QString addedHeadline(int added);
// The summary's sentences under its headline.
QString summaryLines(int added, int skipped);

struct RescannedTexts {
  QString headline;
  QString text;
};
RescannedTexts rescannedTexts(const rescan::RescanResult& result);

}  // namespace vn::add

namespace vn::add {

// A review row's line under its title.
QString reviewRowStatus(const review::ReviewItem& item, const review::ReviewSet& set);
// The same, told whether the item is a merge's primary.
QString reviewRowStatus(const review::ReviewItem& item, bool mergedPrimary);
// "Add 1 audiobook", "Add 3 audiobooks".
QString reviewAddLabel(int count);

}  // namespace vn::add

namespace vn::add {

// The review's length text: the kit's duration text, with "about " in front
// of an approximate one that holds hours.
QString reviewFormatLength(qint64 milliseconds, bool approximate);
// The length the analyzer gave, exact first; none when it gave none above 0.
struct ReviewLength {
  qint64 ms = 0;
  bool approximate = false;
};
std::optional<ReviewLength> reviewLengthOf(const review::ReviewItem& item);
// "1 file", "3 files".
QString fileCountText(int count);

// The folder picture of a candidate: the first picture named "cover…",
// "folder…" or "front…" (any case), else the only picture, else none.
std::optional<QString> reviewFolderPicture(const std::vector<importscanner::ScanFile>& images);
// The picked picture, else the folder picture.
std::optional<QString> reviewCoverPath(const review::ReviewItem& item);

// The icon at the right end of a review row.
enum class ReviewRowIcon { padlock, leftOut, tick, scissors, joining, info };
ReviewRowIcon reviewRowIcon(const review::ReviewItem& item, const review::ReviewSet& set);
ReviewRowIcon reviewRowIcon(const review::ReviewItem& item, bool mergedPrimary);

// The path the editor shows under the title: a lone picked file's own path,
// else the book's folder.
QString reviewShownPath(const review::ReviewItem& item);
// The part folders the item's files came from, in order of first appearance.
QStringList reviewPartFolders(const review::ReviewItem& item);

struct ReviewNote {
  QString text;
  bool warning = false;
  bool operator==(const ReviewNote&) const = default;
};
std::vector<ReviewNote> reviewNotes(const review::ReviewItem& item);
// Shown after the notes when the cover will come from the files or be made.
struct CoverNote {
  QString text;
  bool goodNews = false;
};
std::optional<CoverNote> reviewCoverNote(const review::ReviewItem& item);
// The read-only "Length" box.
QString reviewLengthBox(const review::ReviewItem& item);

// The bodies of the decision boxes that name the item's own facts.
QString protectedDecisionBody(const review::ReviewItem& item);
// The body of the decision shown for a book whose one file is no audio.
QString notAudioDecisionBody(const review::ReviewItem& item);
QString splitDecisionBody(const review::ReviewItem& item);
QString mergeDecisionBody(const review::ReviewItem& item, const review::ReviewSet& set);
// What the merge decision's "Merge" and "Keep separate" do to the set.
void mergeByDecision(review::ReviewSet& set, const QString& itemId);
void keepSeparateByDecision(review::ReviewSet& set, const QString& itemId);

// The header line of the editor's files section.
struct FilesHeader {
  enum class Kind { merged, partFolders, plain };
  Kind kind = Kind::plain;
  QString summary;
  QString detail;
};
FilesHeader filesHeader(const review::ReviewItem& item, const review::ReviewSet& set);
// A file's name as the file rows show it, with backslashes between folders.
QString fileRowName(const importscanner::ScanFile& file);

}  // namespace vn::add
