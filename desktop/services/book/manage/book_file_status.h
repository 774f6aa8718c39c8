// A book's audio files as the file notice sees them: the shared file-health
// index's problems of the book, checked on the disk when first asked for.
#pragma once

#include "desktop/data/library/library_records.h"
#include "shared/core/services/async_value.h"

#include <QString>

#include <vector>

namespace vn::desktoplibrary {
class FileHealthIndex;
}

namespace vn::bookmanage {

struct BookFileStatus {
  std::vector<desktoplibrary::FileProblem> problems;

  // The missing ones, in order; changed files raise no notice.
  std::vector<desktoplibrary::FileProblem> missing() const;
  bool hasMissing() const { return !missing().empty(); }
  // Some missing file is the user's, kept in place, which a folder search can find.
  bool canLocate() const;
  // Some missing file was the app's own copy.
  bool ownCopyGone() const;
  desktoplibrary::MissingReason reason() const;
  bool operator==(const BookFileStatus&) const = default;
};

// Checks the book on the disk when built (again whenever it is invalidated)
// and follows every later change of the shared index. Disposed when nobody
// watches it.
class BookFileStatusNotifier final : public services::Notifier<services::AsyncValue<BookFileStatus>> {
 public:
  BookFileStatusNotifier(std::shared_ptr<desktoplibrary::FileHealthIndex> health, QString bookId);
  // A status known at once, for views that are handed one.
  explicit BookFileStatusNotifier(services::AsyncValue<BookFileStatus> settled) : Notifier(std::move(settled)) {}

 private:
  std::shared_ptr<desktoplibrary::FileHealthIndex> health_;
  QString bookId_;
  bool checked_ = false;
};

extern const services::NotifierProviderFamily<BookFileStatusNotifier, QString> bookFileStatusProvider;

}  // namespace vn::bookmanage
