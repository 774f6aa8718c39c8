// Book actions over the bulk actions, the chapter editor and the handoff.
#include "desktop/services/book/manage/book_actions.h"

#include "desktop/data/library/db_library_bulk_actions.h"
#include "desktop/data/library/file_health_index.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/services/book/manage/player_handoff.h"
#include "shared/core/diagnostics/ignored_failure.h"

namespace vn::bookmanage {

namespace {

using desktoplibrary::BulkItem;
using desktoplibrary::BulkResult;

// The result's one item, or a not-found skip when the book was not there.
BulkItem singleItem(const BulkResult& result, const QString& bookId) {
  if (!result.items.empty()) return result.items.front();
  BulkItem item;
  item.bookId = bookId;
  item.outcome = desktoplibrary::BulkOutcome::skipped;
  item.skip = desktoplibrary::BulkSkip::notFound;
  return item;
}

}  // namespace

std::shared_ptr<ChapterEditor> BookActions::editor() {
  std::shared_ptr<ChapterEditor> editor = registry_.read(chapterEditorProvider);
  if (!editor) {
    throw ChapterEditException(ChapterEditProblem::failed, QStringLiteral("Chapters can't be edited on demo data."));
  }
  return editor;
}

void BookActions::refresh(const QString& bookId) {
  registry_.invalidate(repositories::homeFeedProvider);
  registry_.invalidate(repositories::chaptersProvider(bookId));
}

QCoro::Task<BulkItem> BookActions::markFinished(QString bookId) {
  auto bulk = registry_.read(desktoplibrary::libraryBulkActionsProvider);
  QCoro::Task<BulkResult> marking = bulk->markFinished({bookId});
  const BulkResult result = co_await std::move(marking);
  refresh(bookId);
  co_return singleItem(result, bookId);
}

QCoro::Task<BulkItem> BookActions::markUnfinished(QString bookId) {
  auto handoff = registry_.read(playerHandoffProvider);
  services::Registry* registry = &registry_;
  auto action = [registry, bookId](std::optional<ChapterAnchor>) -> QCoro::Task<BulkItem> {
    auto bulk = registry->read(desktoplibrary::libraryBulkActionsProvider);
    QCoro::Task<BulkResult> marking = bulk->markUnfinished({bookId});
    const BulkResult result = co_await std::move(marking);
    co_return singleItem(result, bookId);
  };
  QCoro::Task<BulkItem> running =
      handoff->run<BulkItem>(bookId, action, [](const BulkItem& item) { return !item.rewound; });
  BulkItem item = co_await std::move(running);
  refresh(bookId);
  co_return item;
}

QCoro::Task<std::vector<ManagedChapter>> BookActions::chapters(QString bookId) {
  std::shared_ptr<ChapterEditor> chapterEditor = editor();
  QCoro::Task<std::vector<ManagedChapter>> loading = chapterEditor->load(bookId);
  std::vector<ManagedChapter> list = co_await std::move(loading);
  co_return list;
}

QCoro::Task<ChapterEditResult> BookActions::reorderChapters(QString bookId, QStringList order) {
  auto handoff = registry_.read(playerHandoffProvider);
  BookActions* self = this;
  auto action = [self, bookId, order](std::optional<ChapterAnchor> anchor) -> QCoro::Task<ChapterEditResult> {
    std::shared_ptr<ChapterEditor> chapterEditor = self->editor();
    QCoro::Task<ChapterEditResult> editing = chapterEditor->reorder(bookId, order, anchor);
    ChapterEditResult result = co_await std::move(editing);
    co_return result;
  };
  QCoro::Task<ChapterEditResult> running = handoff->run<ChapterEditResult>(bookId, action);
  ChapterEditResult result = co_await std::move(running);
  refresh(bookId);
  co_return result;
}

QCoro::Task<ChapterEditResult> BookActions::removeChapter(QString bookId, QString chapterId) {
  auto handoff = registry_.read(playerHandoffProvider);
  BookActions* self = this;
  auto action = [self, bookId, chapterId](std::optional<ChapterAnchor> anchor) -> QCoro::Task<ChapterEditResult> {
    std::shared_ptr<ChapterEditor> chapterEditor = self->editor();
    QCoro::Task<ChapterEditResult> editing = chapterEditor->remove(bookId, chapterId, anchor);
    ChapterEditResult result = co_await std::move(editing);
    co_return result;
  };
  QCoro::Task<ChapterEditResult> running = handoff->run<ChapterEditResult>(bookId, action);
  ChapterEditResult result = co_await std::move(running);
  try {
    auto health = registry_.read(desktoplibrary::fileHealthProvider);
    QCoro::Task<std::map<QString, desktoplibrary::FileState>> checking = health->checkIds({bookId});
    co_await std::move(checking);
  } catch (...) {
    // The removal stands; the notice catches up at its next check.
    diagnostics::ignoreFailure("book.fileHealth");
  }
  refresh(bookId);
  co_return result;
}

QCoro::Task<void> BookActions::renameChapter(QString bookId, QString chapterId, QString title) {
  std::shared_ptr<ChapterEditor> chapterEditor = editor();
  QCoro::Task<void> renaming = chapterEditor->rename(bookId, chapterId, title);
  co_await std::move(renaming);
  refresh(bookId);
}

const services::Provider<std::shared_ptr<BookActions>> bookActionsProvider{
    "bookActionsProvider", [](services::Ref& ref) { return std::make_shared<BookActions>(ref.registry()); }};

}  // namespace vn::bookmanage
