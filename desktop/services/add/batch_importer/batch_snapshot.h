// What a batch of books being added looks like from outside: the options of
// a run, each book's item with its state and progress, and the snapshot that
// listeners receive with its derived counts.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/services/add/import_preflight/file_issue.h"
#include "desktop/services/add/import_preflight/storage_plan.h"
#include "desktop/services/add/import_scanner/scan_result.h"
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

// A batch's items, each shared between the lists copied from one another
// until one of them edits it: a snapshot of a batch of thousands of books
// costs a pointer a book, not a copy of every book, so publishing after
// every change stays cheap however large the batch.
class BatchItems {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = BatchItem;
    using difference_type = std::ptrdiff_t;
    using pointer = const BatchItem*;
    using reference = const BatchItem&;
    const_iterator() = default;
    explicit const_iterator(std::vector<std::shared_ptr<BatchItem>>::const_iterator at) : at_(at) {}
    reference operator*() const { return **at_; }
    pointer operator->() const { return at_->get(); }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) { return const_iterator(at_++); }
    const_iterator& operator--() {
      --at_;
      return *this;
    }
    const_iterator& operator+=(difference_type n) {
      at_ += n;
      return *this;
    }
    const_iterator operator+(difference_type n) const { return const_iterator(at_ + n); }
    difference_type operator-(const const_iterator& other) const { return at_ - other.at_; }
    reference operator[](difference_type n) const { return *at_[n]; }
    bool operator==(const const_iterator&) const = default;
    auto operator<=>(const const_iterator&) const = default;

   private:
    std::vector<std::shared_ptr<BatchItem>>::const_iterator at_;
  };
  using iterator = const_iterator;

  BatchItems() = default;
  BatchItems(std::vector<BatchItem> items);  // NOLINT: a list of items is a BatchItems
  BatchItems(std::initializer_list<BatchItem> items);

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const BatchItem& operator[](std::size_t i) const { return *items_[i]; }
  const BatchItem& front() const { return *items_.front(); }
  const BatchItem& back() const { return *items_.back(); }
  const_iterator begin() const { return const_iterator(items_.begin()); }
  const_iterator end() const { return const_iterator(items_.end()); }

  // The item to change, this list's own: another list that shares it keeps
  // the item as it was. Valid until this list is next copied.
  BatchItem& edit(std::size_t i);
  void push_back(BatchItem item);
  void clear() { items_.clear(); }

  // Items that are the same shared item are equal without a look inside.
  bool operator==(const BatchItems& other) const;

 private:
  std::vector<std::shared_ptr<BatchItem>> items_;
};

struct BatchSnapshot {
  BatchItems items;  // the batch's order, each as it was when the snapshot was made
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
