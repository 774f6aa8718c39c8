// The book page's one way to change a book: marking it finished or
// unfinished, and listing, reordering, renaming and removing its chapters.
// Each change refreshes what shows the book once it has succeeded.
#pragma once

#include "desktop/data/library/library_records.h"
#include "desktop/services/book/manage/chapter_editor.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace vn::bookmanage {

class BookActions {
 public:
  explicit BookActions(services::Registry& registry) : registry_(registry) {}

  QCoro::Task<desktoplibrary::BulkItem> markFinished(QString bookId);
  // Through the handoff: a book that was playing plays on, unless its place went back to the start.
  QCoro::Task<desktoplibrary::BulkItem> markUnfinished(QString bookId);
  QCoro::Task<std::vector<ManagedChapter>> chapters(QString bookId);
  QCoro::Task<ChapterEditResult> reorderChapters(QString bookId, QStringList order);
  QCoro::Task<ChapterEditResult> removeChapter(QString bookId, QString chapterId);
  QCoro::Task<void> renameChapter(QString bookId, QString chapterId, QString title);

 private:
  // Throws "Chapters can't be edited on demo data." without an editor.
  std::shared_ptr<ChapterEditor> editor();
  void refresh(const QString& bookId);

  services::Registry& registry_;
};

extern const services::Provider<std::shared_ptr<BookActions>> bookActionsProvider;

}  // namespace vn::bookmanage
