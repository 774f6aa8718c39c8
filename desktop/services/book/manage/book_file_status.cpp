// The book's file status.
#include "desktop/services/book/manage/book_file_status.h"

#include "desktop/data/library/file_health_index.h"
#include "desktop/data/library/library_providers.h"
#include "shared/core/diagnostics/error_hooks.h"

#include <QPointer>

#include <algorithm>

namespace vn::bookmanage {

using desktoplibrary::FileProblem;
using desktoplibrary::FileProblemKind;
using desktoplibrary::MissingReason;

// Builds a fresh vector of copies on each call, which the three queries below go through, so
// changed files count in none of them.
std::vector<FileProblem> BookFileStatus::missing() const {
  std::vector<FileProblem> out;
  std::copy_if(problems.begin(), problems.end(), std::back_inserter(out),
               [](const FileProblem& p) { return p.kind == FileProblemKind::missing; });
  return out;
}

// A non-empty source id marks the user's own file. A book that lost files of both sorts answers
// true here and in ownCopyGone().
bool BookFileStatus::canLocate() const {
  const auto gone = missing();
  return std::any_of(gone.begin(), gone.end(), [](const FileProblem& p) { return p.sourceId && !p.sourceId->isEmpty(); });
}

bool BookFileStatus::ownCopyGone() const {
  const auto gone = missing();
  return std::any_of(gone.begin(), gone.end(), [](const FileProblem& p) { return !p.sourceId || p.sourceId->isEmpty(); });
}

// The first missing file speaks for the whole book; with none missing the answer is unknown.
MissingReason BookFileStatus::reason() const {
  const auto gone = missing();
  return gone.empty() ? MissingReason::unknown : gone.front().reason;
}

namespace {

QCoro::Task<void> checkNow(QPointer<BookFileStatusNotifier> self, std::shared_ptr<desktoplibrary::FileHealthIndex> health,
                           QString bookId, std::function<void(services::AsyncValue<BookFileStatus>)> publish) {
  // Held outside the try so that publish runs after it, and an error thrown by publish is not
  // taken for a failed check.
  std::optional<services::AsyncValue<BookFileStatus>> outcome;
  try {
    QCoro::Task<std::map<QString, desktoplibrary::FileState>> checking = health->checkIds(QStringList{bookId});
    co_await std::move(checking);
    outcome = services::AsyncValue<BookFileStatus>::data(BookFileStatus{health->problemsOf(bookId)});
  } catch (...) {
    outcome = services::AsyncValue<BookFileStatus>::failure(std::current_exception());
  }
  // publish holds a bare pointer to the notifier, which may have gone while the disk was checked,
  // so self must be tested first.
  if (self) publish(std::move(*outcome));
}

}  // namespace

BookFileStatusNotifier::BookFileStatusNotifier(std::shared_ptr<desktoplibrary::FileHealthIndex> health, QString bookId)
    : Notifier(services::AsyncValue<BookFileStatus>::loading()), health_(std::move(health)), bookId_(std::move(bookId)) {
  auto publish = [this](services::AsyncValue<BookFileStatus> value) {
    // Set after a failed check too, so a later index change can replace the error with data.
    checked_ = true;
    setState(std::move(value));
  };
  // Later changes of the index are shown as they are, without a new check.
  connect(health_.get(), &desktoplibrary::FileHealthIndex::changes, this, [this, publish] {
    // Changes raised while the first check still runs are ignored, and the state stays loading
    // until that check publishes.
    if (checked_) publish(services::AsyncValue<BookFileStatus>::data(BookFileStatus{health_->problemsOf(bookId_)}));
  });
  // Started last, once the state and the connection that publish and the check rely on are in
  // place.
  diagnostics::runDetached(checkNow(QPointer<BookFileStatusNotifier>(this), health_, bookId_, publish));
}

const services::NotifierProviderFamily<BookFileStatusNotifier, QString> bookFileStatusProvider{
    "bookFileStatusProvider",
    [](services::Ref& ref, const QString& bookId) {
      return std::make_shared<BookFileStatusNotifier>(ref.watch(desktoplibrary::fileHealthProvider), bookId);
    },
    services::Lifetime::autoDispose};

}  // namespace vn::bookmanage
