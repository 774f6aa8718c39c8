// The Add audiobook dialog's plain rules.
#include "desktop/features/add/dialog/add_dialog_rules.h"

#include <algorithm>
#include <cmath>

#include <QSet>

#include "desktop/ui/formatting/format.h"
#include "shared/core/storage/path_name.h"

namespace vn::add {

AddStep addStepOf(const AddState& state) {
  if (stateAs<AddReview>(state)) return AddStep::review;
  if (stateAs<AddImporting>(state) || stateAs<AddDone>(state) || stateAs<AddSummary>(state) ||
      stateAs<AddRescanned>(state))
    return AddStep::add;
  return AddStep::choose;
}

QString addStepName(AddStep step) {
  switch (step) {
    case AddStep::choose: return QStringLiteral("Choose");
    case AddStep::review: return QStringLiteral("Review");
    case AddStep::add: return QStringLiteral("Add");
  }
  return QString();
}

QString addStepLabel(AddStep step) {
  return QStringLiteral("Step %1 of 3: %2").arg(static_cast<int>(step) + 1).arg(addStepName(step));
}

StepDotState stepDotState(int dot, AddStep current) {
  const int index = static_cast<int>(current);
  if (dot == index) return StepDotState::current;
  return dot < index ? StepDotState::done : StepDotState::todo;
}

AddDialogGeometry addDialogGeometry(QSize available) {
  const int width = std::clamp(static_cast<int>(std::floor(available.width() * 0.9)), 0, 1140);
  const int height = std::clamp(static_cast<int>(std::floor(available.height() * 0.9)), 0, 720);
  return {QSize(width, height), width < 960};
}

QString formatSize(qint64 bytes) {
  constexpr qint64 kMb = 1024 * 1024;
  constexpr qint64 kGb = kMb * 1024;
  if (bytes < kMb) return QStringLiteral("%1 KB").arg(std::max<qint64>(1, (bytes + 1023) / 1024));
  if (bytes < kGb) return QStringLiteral("%1 MB").arg((bytes + kMb / 2) / kMb);
  return QStringLiteral("%1 GB").arg(static_cast<double>(bytes) / static_cast<double>(kGb), 0, 'f', 1);
}

namespace {

QString couldNotBeAdded(int failed) { return QStringLiteral("%1 could not be added").arg(failed); }

// The files an added book left out (unreadable ones among good ones).
int filesLeftOut(const AddDone& done) {
  if (!done.snapshot) return 0;
  int n = 0;
  for (const auto& item : done.snapshot->items) {
    if (item.state == batchimporter::BatchItemState::done) n += static_cast<int>(item.issues.size());
  }
  return n;
}

FlyoutContent doneContent(const AddDone& done) {
  FlyoutContent content;
  const int failed = done.snapshot ? done.snapshot->failed() : 0;
  if (done.snapshot) {
    const int added = done.snapshot->added();
    content.headline = QStringLiteral("Added %1 %2").arg(added).arg(added == 1 ? QStringLiteral("audiobook")
                                                                                : QStringLiteral("audiobooks"));
  } else {
    content.headline = QStringLiteral("Added ") + done.book.title;
  }
  QStringList parts;
  if (!done.skipped.empty()) parts << QStringLiteral("%1 skipped").arg(done.skipped.size());
  if (failed > 0) parts << couldNotBeAdded(failed);
  // The dialog has closed by now: a file left out of a book is told here.
  const int leftOut = filesLeftOut(done);
  if (leftOut > 0) parts << (leftOut == 1 ? QStringLiteral("1 file left out") : QStringLiteral("%1 files left out").arg(leftOut));
  content.detail = parts.join(QStringLiteral(", "));
  if (done.askTranscribe) {
    content.actions.push_back({QStringLiteral("flyout-transcribe-now"), QStringLiteral("Transcribe now")});
    content.actions.push_back({QStringLiteral("flyout-transcribe-later"), QStringLiteral("Later")});
    if (leftOut > 0) content.actions.push_back({QStringLiteral("flyout-see-why"), QStringLiteral("See why")});
  } else if (!done.skipped.empty() || failed > 0 || leftOut > 0) {
    content.actions.push_back({QStringLiteral("flyout-see-why"), QStringLiteral("See why")});
  }
  content.actions.push_back({QStringLiteral("flyout-dismiss"), QStringLiteral("Dismiss")});
  return content;
}

}  // namespace

std::optional<FlyoutContent> flyoutContent(const AddState& state) {
  if (const auto* importing = stateAs<AddImporting>(state)) {
    FlyoutContent content;
    content.importing = true;
    const auto& snapshot = importing->snapshot;
    const int n = snapshot ? static_cast<int>(snapshot->items.size()) : 0;
    if (!snapshot || n < 2) {
      content.headline = QStringLiteral("Adding ") + importing->title;
    } else {
      const int k = std::clamp(snapshot->finishedCount(), 0, n);
      content.headline = QStringLiteral("Adding %1 of %2").arg(k).arg(n);
    }
    content.detail = snapshot && snapshot->currentTitle ? *snapshot->currentTitle : importing->title;
    if (snapshot) content.fraction = snapshot->fraction();
    content.actions.push_back({QStringLiteral("flyout-show"), QStringLiteral("Show")});
    content.actions.push_back({QStringLiteral("flyout-stop"), QStringLiteral("Stop adding")});
    return content;
  }
  if (const auto* done = stateAs<AddDone>(state)) return doneContent(*done);
  if (const auto* failed = stateAs<AddFailed>(state)) {
    // The dialog has closed once the add started: a book that could not be
    // added is told here, or nobody would know.
    FlyoutContent content;
    content.headline = QStringLiteral("Nothing was added");
    content.nothingAdded = true;
    content.detail = failed->error.title();
    content.actions.push_back({QStringLiteral("flyout-see-why"), QStringLiteral("See why")});
    content.actions.push_back({QString(), QStringLiteral("Dismiss")});
    return content;
  }
  if (const auto* summary = stateAs<AddSummary>(state)) {
    FlyoutContent content;
    content.headline = QStringLiteral("Nothing was added");
    content.nothingAdded = true;
    content.detail = couldNotBeAdded(summary->snapshot.failed());
    content.actions.push_back({QStringLiteral("flyout-see-why"), QStringLiteral("See why")});
    content.actions.push_back({QString(), QStringLiteral("Dismiss")});
    return content;
  }
  return std::nullopt;
}

bool flyoutLingers(const AddState& state, bool visible) {
  const auto* done = stateAs<AddDone>(state);
  if (!visible || !done || done->askTranscribe || !done->skipped.empty() || filesLeftOut(*done) > 0) return false;
  return !done->snapshot || done->snapshot->failed() == 0;
}

}  // namespace vn::add

namespace vn::add {

QString groupedCount(qint64 count) {
  QString digits = QString::number(count < 0 ? -count : count);
  for (int i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
  return count < 0 ? QStringLiteral("-") + digits : digits;
}

QString scanCountLine(const std::optional<importscanner::ScanProgress>& progress) {
  if (!progress || progress->filesSeen <= 0) return QStringLiteral("Listing files");
  return groupedCount(progress->filesSeen) + QStringLiteral(" files so far");
}

}  // namespace vn::add

namespace vn::add {

using batchimporter::BatchItemState;

QString RowStatus::shown() const {
  if (kind != StatusKind::progress) return text;
  // Halves round up.
  const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100 + 0.5));
  return text + QLatin1Char(' ') + QString::number(percent) + QLatin1Char('%');
}

RowStatus batchItemStatus(const batchimporter::BatchItem& item) {
  switch (item.state) {
    case BatchItemState::done: return {StatusKind::ok, QStringLiteral("Added")};
    case BatchItemState::failed: return {StatusKind::bad, QStringLiteral("Couldn't add")};
    case BatchItemState::skipped:
      return {StatusKind::muted, item.note && !item.note->isEmpty() ? *item.note : QStringLiteral("Skipped")};
    case BatchItemState::cancelled: return {StatusKind::muted, QStringLiteral("Stopped")};
    case BatchItemState::queued: return {StatusKind::muted, QStringLiteral("Waiting")};
    case BatchItemState::copying: return {StatusKind::progress, QStringLiteral("Copying"), item.progress};
    case BatchItemState::reading:
    case BatchItemState::adding: return {StatusKind::progress, QStringLiteral("Reading chapters"), item.progress};
  }
  return {};
}

QString batchRowTitle(const batchimporter::BatchItem& item) {
  if (item.title && !item.title->isEmpty()) return *item.title;
  if (item.candidate.editedTitle && !item.candidate.editedTitle->isEmpty()) return *item.candidate.editedTitle;
  return item.candidate.title;
}

QString batchRowAuthor(const batchimporter::BatchItem& item) {
  if (item.candidate.editedAuthor) return *item.candidate.editedAuthor;
  return item.candidate.author.value_or(QString());
}

std::optional<QString> batchCoverPicture(const std::vector<importscanner::ScanFile>& images) {
  for (const auto& image : images) {
    const QString name = storage::lastPathComponent(image.path).toLower();
    if (name.startsWith(QLatin1String("cover")) || name.startsWith(QLatin1String("folder")) ||
        name.startsWith(QLatin1String("front")))
      return image.path;
  }
  return std::nullopt;
}

QString skipReasonText(review::SkipReason reason) {
  switch (reason) {
    case review::SkipReason::protected_: return QStringLiteral("Protected files can't be added. Use DRM-free copies.");
    case review::SkipReason::unreadable: return QStringLiteral("The files are missing or empty.");
    case review::SkipReason::notAudio: return QStringLiteral("The file looks damaged or isn't an audio recording.");
    case review::SkipReason::duplicate: return QStringLiteral("Already in your library, so it was skipped.");
    case review::SkipReason::leftOut: return QStringLiteral("Left out by you.");
  }
  return QString();
}

QString addedHeadline(int added) {
  if (added <= 0) return QStringLiteral("Nothing was added");
  return QStringLiteral("Added %1 %2").arg(added).arg(added == 1 ? QStringLiteral("audiobook") : QStringLiteral("audiobooks"));
}

QString summaryLines(int added, int skipped) {
  QStringList lines;
  if (added > 0) lines << QStringLiteral("They're in Library, marked New.");
  if (skipped > 0) lines << QStringLiteral("%1 skipped. They're listed below with the reason.").arg(skipped);
  return lines.join(QLatin1Char(' '));
}

RescannedTexts rescannedTexts(const rescan::RescanResult& result) {
  if (result.healedFiles <= 0) {
    const QString name = storage::lastPathComponent(result.root.path);
    const int known = result.alreadyKnown;
    return {QStringLiteral("Nothing new in ") + name,
            QString::number(known) + (known == 1 ? QStringLiteral(" book is already in your library.")
                                                 : QStringLiteral(" books are already in your library."))};
  }
  const int found = result.healedFiles;
  return {QStringLiteral("Found %1 moved %2 again").arg(found).arg(found == 1 ? QStringLiteral("file") : QStringLiteral("files")),
          QStringLiteral("They are attached to their books again. Nothing new to add.")};
}

}  // namespace vn::add

namespace vn::add {

QString reviewRowStatus(const review::ReviewItem& item, const review::ReviewSet& set) {
  return reviewRowStatus(item, set.isMergedPrimary(item));
}

QString reviewRowStatus(const review::ReviewItem& item, bool mergedPrimary) {
  if (!item.included) return QStringLiteral("Left out of this import");
  if (item.isProtected()) return QStringLiteral("Protected, can't be added");
  if (item.isNotAudio()) return QStringLiteral("Can't be read as audio");
  if (item.isUnreadable()) return QStringLiteral("Files can't be read");
  if (item.mergedInto) return QStringLiteral("Merged into another book");
  if (mergedPrimary) return QStringLiteral("Merged into one book");
  if (item.splitAt) return QStringLiteral("Split into 2 books");
  if (item.duplicate) {
    return item.dupChoice == review::DupChoice::addAgain ? QStringLiteral("Will be added again")
                                                         : QStringLiteral("Already in your library");
  }
  if (item.splitSuggestion) return QStringLiteral("Looks like 2 books");
  if (!item.mergeWith.isEmpty()) return QStringLiteral("Looks like 1 book");
  QString text = fileCountText(static_cast<int>(item.files.size()));
  if (item.peek && item.peek->probeFailed) return text + QStringLiteral(", one can't be read as audio");
  if (const size_t repeats = item.peek ? item.peek->repeats.size() : 0; repeats > 0) {
    text += repeats == 1 ? QStringLiteral(", 1 left out as a copy")
                         : QStringLiteral(", %1 left out as copies").arg(repeats);
  }
  if (const auto length = reviewLengthOf(item)) text += QStringLiteral(", ") + reviewFormatLength(length->ms, length->approximate);
  return text;
}

QString reviewAddLabel(int count) {
  return QStringLiteral("Add %1 audiobook%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

// ---- the review editor ----

QString reviewFormatLength(qint64 milliseconds, bool approximate) {
  const QString text = formatting::formatLength(formatting::Duration(milliseconds * 1000));
  return approximate && text.contains(QLatin1Char('h')) ? QStringLiteral("about ") + text : text;
}

std::optional<ReviewLength> reviewLengthOf(const review::ReviewItem& item) {
  if (!item.peek) return std::nullopt;
  if (item.peek->exactMs && *item.peek->exactMs > 0) return ReviewLength{*item.peek->exactMs, false};
  if (item.peek->estimatedMs && *item.peek->estimatedMs > 0) return ReviewLength{*item.peek->estimatedMs, true};
  return std::nullopt;
}

QString fileCountText(int count) {
  return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

std::optional<QString> reviewFolderPicture(const std::vector<importscanner::ScanFile>& images) {
  if (auto named = batchCoverPicture(images)) return named;
  if (images.size() == 1) return images.front().path;
  return std::nullopt;
}

std::optional<QString> reviewCoverPath(const review::ReviewItem& item) {
  if (item.picture) return item.picture;
  if (auto folder = reviewFolderPicture(item.candidate.images)) return folder;
  return item.embeddedCover;
}

ReviewRowIcon reviewRowIcon(const review::ReviewItem& item, const review::ReviewSet& set) {
  return reviewRowIcon(item, set.isMergedPrimary(item));
}

ReviewRowIcon reviewRowIcon(const review::ReviewItem& item, bool mergedPrimary) {
  if (item.isProtected() || item.isUnreadable()) return ReviewRowIcon::padlock;
  if (!item.included) return ReviewRowIcon::leftOut;
  if (!item.hasDecision()) return ReviewRowIcon::tick;
  if (mergedPrimary || item.splitAt || (item.duplicate && item.dupChoice == review::DupChoice::addAgain))
    return ReviewRowIcon::tick;
  if (item.splitSuggestion) return ReviewRowIcon::scissors;
  if (!item.mergeWith.isEmpty()) return ReviewRowIcon::joining;
  return ReviewRowIcon::info;
}

QString reviewShownPath(const review::ReviewItem& item) {
  if (item.candidate.has(importscanner::ScanFlag::pickedFiles) && item.files.size() == 1) return item.files.front().path;
  return item.candidate.folder;
}

QStringList reviewPartFolders(const review::ReviewItem& item) {
  QStringList folders;
  for (const auto& file : item.files) {
    if (file.part == 0) continue;
    const QStringList segments = file.name.split(QLatin1Char('/'));
    if (segments.size() < 2) continue;
    const QString& folder = segments.at(segments.size() - 2);
    if (!folders.contains(folder)) folders << folder;
  }
  return folders;
}

std::vector<ReviewNote> reviewNotes(const review::ReviewItem& item) {
  using importscanner::ScanFlag;
  std::vector<ReviewNote> notes;
  const auto& candidate = item.candidate;
  const int audio = static_cast<int>(candidate.audio.size());
  if (item.check) {
    const auto& check = *item.check;
    const int online = check.onlineOnlyCount;
    if (online > 0 && online == audio) {
      notes.push_back({QStringLiteral("Downloads from OneDrive when played"), false});
    } else if (online > 0) {
      notes.push_back(
          {QStringLiteral("%1 of %2 files are online-only. They download from OneDrive when played.").arg(online).arg(audio),
           false});
    }
    if (check.onNetworkShare) {
      notes.push_back({QStringLiteral("On a network share. Varnolet copies this book into your library, because the "
                                      "player can't open it there."),
                       true});
    }
    if (check.onNetworkDrive && !check.onNetworkShare) {
      notes.push_back({QStringLiteral("On a network drive. It shows as missing while the drive is unreachable."), false});
    }
    if (check.onRemovableDrive && !check.onNetworkDrive) {
      notes.push_back({QStringLiteral("On a removable drive. It shows as missing while the drive is unplugged."), false});
    }
    if (check.hasLongPath && !check.onNetworkShare) {
      notes.push_back({QStringLiteral("The folder path is over 240 characters. Moving it closer to the top of the drive "
                                      "avoids problems."),
                       false});
    }
  }
  if (candidate.has(ScanFlag::drmSkipped)) {
    const int n = static_cast<int>(candidate.drm.size());
    notes.push_back({n == 1 ? QStringLiteral("1 protected file is left out.")
                            : QStringLiteral("%1 protected files are left out.").arg(n),
                     true});
  }
  if (candidate.has(ScanFlag::mixedFormats)) notes.push_back({QStringLiteral("Mixed audio formats. All of them play."), false});
  if (candidate.has(ScanFlag::looksLikeParts)) {
    notes.push_back({QStringLiteral("Looks like parts of one book, joined as one."), false});
  }
  if (candidate.has(ScanFlag::hasCue)) {
    notes.push_back({QStringLiteral("A CUE chapter list is here. It is not used yet."), false});
  }
  if (candidate.has(ScanFlag::alsoHere)) notes.push_back({QStringLiteral("Loose files beside a whole-book file."), false});
  if (item.check) {
    QSet<QString> protectedPaths;
    for (const auto& file : candidate.drm) protectedPaths.insert(file.path);
    QStringList bad;
    for (const auto& issue : item.check->issues) {
      if (!protectedPaths.contains(issue.path)) bad << issue.fileName();
    }
    if (bad.size() == 1) {
      notes.push_back({bad.front() + QStringLiteral(" is missing or empty and is left out."), true});
    } else if (!bad.isEmpty()) {
      notes.push_back({QStringLiteral("%1 files are missing or empty and are left out: %2.")
                           .arg(bad.size())
                           .arg(bad.join(QStringLiteral(", "))),
                       true});
    }
  }
  // A book of several files whose first file is no audio: that file will be
  // left out, and the others are read when the book is added.
  if (item.peek && item.peek->probeFailed && !item.isNotAudio() && item.peek->failedFile) {
    notes.push_back({storage::lastPathComponent(*item.peek->failedFile) +
                         QStringLiteral(" can't be read as audio and will be left out. The other files are read "
                                        "when the book is added."),
                     true});
  }
  // Files with the same bytes as an earlier file of the book: it plays each once.
  if (item.peek) {
    for (const auto& [repeat, earlier] : item.peek->repeats) {
      notes.push_back({QStringLiteral("%1 has the same bytes as %2 and is left out, so the book plays it once.")
                           .arg(storage::lastPathComponent(repeat), storage::lastPathComponent(earlier)),
                       true});
    }
  }
  return notes;
}

std::optional<CoverNote> reviewCoverNote(const review::ReviewItem& item) {
  if (!item.candidate.images.empty() || item.picture || !item.inspected) return std::nullopt;
  if (item.peek && item.peek->hasCover) return CoverNote{QStringLiteral("The cover comes from the files."), true};
  return CoverNote{QStringLiteral("No cover found. Varnolet makes one."), false};
}

QString reviewLengthBox(const review::ReviewItem& item) {
  const auto length = reviewLengthOf(item);
  if (!length) return QStringLiteral("Read when added");
  return reviewFormatLength(length->ms, length->approximate) + QStringLiteral(", ") +
         fileCountText(static_cast<int>(item.files.size()));
}

QString protectedDecisionBody(const review::ReviewItem& item) {
  QStringList extensions;
  for (const auto& file : item.candidate.drm) {
    const QString ext = QLatin1Char('.') + file.extension();
    if (!extensions.contains(ext)) extensions << ext;
  }
  return QStringLiteral("This is an Audible or Apple Books file with copy protection (") +
         extensions.join(QStringLiteral(", ")) +
         QStringLiteral("). Varnolet can't play protected files and never removes the protection, so it is skipped. Use "
                        "a DRM-free copy instead.");
}

QString notAudioDecisionBody(const review::ReviewItem& item) {
  const QString name = item.candidate.audio.empty() ? QStringLiteral("The file")
                                                    : storage::lastPathComponent(item.candidate.audio.front().path);
  return name + QStringLiteral(" looks damaged or isn't an audio recording, so there is nothing to add. Try playing "
                               "it in another app first.");
}

QString splitDecisionBody(const review::ReviewItem& item) {
  if (!item.splitSuggestion) return QString();
  const auto& s = *item.splitSuggestion;
  return QStringLiteral("The tags name two titles: %1 (files 1 to %2) and %3 (files %4 to %5).")
      .arg(s.firstTitle, QString::number(s.at), s.secondTitle, QString::number(s.at + 1), QString::number(item.files.size()));
}

QString mergeDecisionBody(const review::ReviewItem& item, const review::ReviewSet& set) {
  QStringList names;
  for (const auto& id : item.mergeWith) {
    if (auto other = set.byId(id)) names << other->candidate.folderName();
  }
  QString text = QStringLiteral("Same title and author");
  if (!names.isEmpty()) text += QStringLiteral(" as ") + names.join(QStringLiteral(", "));
  return text + QStringLiteral(", and the folder names carry on from one another.");
}

namespace {

// The item and the proposed items still in the set, in set order.
std::vector<std::shared_ptr<review::ReviewItem>> mergeGroup(const review::ReviewSet& set, const review::ReviewItem& item) {
  std::vector<std::shared_ptr<review::ReviewItem>> group;
  for (const auto& other : set.items) {
    if (other->id() == item.id() || item.mergeWith.contains(other->id())) group.push_back(other);
  }
  return group;
}

}  // namespace

void mergeByDecision(review::ReviewSet& set, const QString& itemId) {
  const auto item = set.byId(itemId);
  if (!item) return;
  auto group = mergeGroup(set, *item);
  if (group.size() < 2) return;
  const auto primary = group.front();
  set.merge(*primary, std::vector<std::shared_ptr<review::ReviewItem>>(group.begin() + 1, group.end()));
}

void keepSeparateByDecision(review::ReviewSet& set, const QString& itemId) {
  const auto item = set.byId(itemId);
  if (!item) return;
  auto primary = item->mergedInto ? set.byId(*item->mergedInto) : item;
  if (!primary) {
    // Joined to a book that is no longer under review: the item would be
    // neither imported nor listed, so it leaves that join too.
    item->mergedInto.reset();
    const auto group = mergeGroup(set, *item);
    if (group.empty()) return;
    primary = group.front();
  }
  set.unmerge(*primary);
}

FilesHeader filesHeader(const review::ReviewItem& item, const review::ReviewSet& set) {
  const int files = static_cast<int>(item.files.size());
  if (const auto members = set.membersOf(item); !members.empty()) {
    int total = files;
    for (const auto& member : members) total += static_cast<int>(member->files.size());
    return {FilesHeader::Kind::merged, QStringLiteral("%1 folders joined").arg(members.size() + 1),
            QStringLiteral("%1 files, in the order of the list").arg(total)};
  }
  if (const QStringList parts = reviewPartFolders(item); parts.size() >= 2) {
    return {FilesHeader::Kind::partFolders, QStringLiteral("%1 part folders joined").arg(parts.size()),
            QStringLiteral("%1 to %2, %3 files, in folder then track order").arg(parts.front(), parts.back(), QString::number(files))};
  }
  return {FilesHeader::Kind::plain, fileCountText(files),
          item.reordered ? QStringLiteral("in the order you set") : QStringLiteral("in track order")};
}

QString fileRowName(const importscanner::ScanFile& file) {
  QString name = file.name;
  return name.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

}  // namespace vn::add
