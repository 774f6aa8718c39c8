#include "desktop/features/add/dialog/add_dialog_rules.h"

#include <algorithm>
#include <cmath>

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
  if (bytes < kGb) return QStringLiteral("%1 MB").arg(bytes / kMb);
  return QStringLiteral("%1 GB").arg(static_cast<double>(bytes) / static_cast<double>(kGb), 0, 'f', 1);
}

namespace {

QString couldNotBeAdded(int failed) { return QStringLiteral("%1 could not be added").arg(failed); }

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
  content.detail = parts.join(QStringLiteral(", "));
  if (done.askTranscribe) {
    content.actions.push_back({QStringLiteral("flyout-transcribe-now"), QStringLiteral("Transcribe now")});
    content.actions.push_back({QStringLiteral("flyout-transcribe-later"), QStringLiteral("Later")});
  } else if (!done.skipped.empty() || failed > 0) {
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
  if (const auto* summary = stateAs<AddSummary>(state)) {
    FlyoutContent content;
    content.headline = QStringLiteral("Nothing was added");
    content.detail = couldNotBeAdded(summary->snapshot.failed());
    content.actions.push_back({QStringLiteral("flyout-see-why"), QStringLiteral("See why")});
    content.actions.push_back({QString(), QStringLiteral("Dismiss")});
    return content;
  }
  return std::nullopt;
}

bool flyoutLingers(const AddState& state, bool visible) {
  const auto* done = stateAs<AddDone>(state);
  if (!visible || !done || done->askTranscribe || !done->skipped.empty()) return false;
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
  if (item.isProtected()) return QStringLiteral("Protected, can't be added");
  if (item.isUnreadable()) return QStringLiteral("Files can't be read");
  if (!item.included) return QStringLiteral("Left out of this import");
  if (item.mergedInto) return QStringLiteral("Merged into another book");
  if (set.isMergedPrimary(item)) return QStringLiteral("Merged into one book");
  if (item.splitAt) return QStringLiteral("Split into 2 books");
  if (item.duplicate) {
    return item.dupChoice == review::DupChoice::addAgain ? QStringLiteral("Will be added again")
                                                         : QStringLiteral("Already in your library");
  }
  if (item.splitSuggestion) return QStringLiteral("Looks like 2 books");
  if (!item.mergeWith.isEmpty()) return QStringLiteral("Looks like 1 book");
  const auto n = item.files.size();
  return n == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(n);
}

QString reviewAddLabel(int count) {
  return QStringLiteral("Add %1 audiobook%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace vn::add
