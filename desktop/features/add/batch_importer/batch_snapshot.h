// What a batch of books being added looks like from outside: the options of
// a run, each book's item with its state and progress, and the snapshot that
// listeners receive with its derived counts.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "desktop/features/add/import_preflight/file_issue.h"
#include "desktop/features/add/import_preflight/storage_plan.h"
#include "desktop/features/add/import_scanner/scan_result.h"
#include "shared/features/library/import_errors/import_exception.h"

namespace vn::batchimporter {

// The choices one run is made with.
struct BatchOptions {
  importpreflight::ImportStorageSettings storage;
  std::optional<bool> copy;  // none: the settings decide per book
  bool transcribeAfter = false;
  QString category = QStringLiteral("audiobook");
  bool operator==(const BatchOptions&) const = default;
};

enum class BatchItemState { queued, reading, adding, copying, done, failed, skipped, cancelled };

bool isFinal(BatchItemState state);

// The note of a book that was not added because its files are already there.
inline constexpr char kAlreadyInLibraryNote[] = "Already in your library";

struct BatchItem {
  importscanner::ScanCandidate candidate;
  BatchItemState state = BatchItemState::queued;
  double progress = 0;  // 0..1
  std::optional<QString> bookId;
  std::optional<QString> title;  // the draft's
  std::optional<importerrors::ImportException> error;
  std::optional<importpreflight::StoragePlan> plan;
  std::vector<importpreflight::FileIssue> issues;
  std::optional<QString> note;  // why it was skipped, or which of its files were left out
  QStringList warnings;
  std::optional<QString> duplicateOf;  // another live book with the same audio
  bool failedEarly = false;            // failed before or while its rows were written

  // The draft's title, else the candidate's.
  QString displayTitle() const { return title.value_or(candidate.title); }
  bool operator==(const BatchItem&) const = default;
};

struct BatchSnapshot {
  std::vector<BatchItem> items;  // the batch's order, each as it was when the snapshot was made
  bool running = false;
  std::optional<QString> currentTitle;
  std::optional<QString> status;

  int added() const;
  int failed() const;
  // The failed books and the added ones with a file issue, a duplicate or a note.
  int needAttention() const;
  int finishedCount() const;
  // 1 without items; else the mean of 1 per finished item and of the
  // others' progress held in 0..0.99.
  double fraction() const;
  bool operator==(const BatchSnapshot&) const = default;
};

}  // namespace vn::batchimporter
