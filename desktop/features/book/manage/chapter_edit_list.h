// The editing form of a book's chapter list: rows that can be dragged by
// their handle, moved with Alt+Up and Alt+Down, renamed and removed, each
// change shown at once and run one after another in the background, with one
// reload of the real state once the last change has finished. Only the rows
// in view exist as widgets, so a book of thousands of chapters opens as fast
// as a short one.
#pragma once

#include "desktop/data/repositories/library_models.h"
#include "desktop/services/book/manage/chapter_editor.h"
#include "desktop/features/library/library_dialogs.h"
#include "shared/core/storage/async_queue.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QLineEdit;
class QVBoxLayout;

namespace vn::services {
class Registry;
}
namespace vn::kit {
class LazyRows;
class VnPrimaryButton;
}

namespace vn::bookmanage {

// What the chapters allow.
struct ChapterEditRules {
  bool canReorder = false;
  bool canRemove = false;
  std::optional<QString> note;
  static ChapterEditRules of(const std::vector<ManagedChapter>& chapters);
  bool operator==(const ChapterEditRules&) const = default;
};

class ChapterEditRow;

class ChapterEditList final : public QWidget {
 public:
  static constexpr int kPlaceholders = 5;
  static constexpr qreal kBusyOpacity = 0.6;

  ChapterEditList(services::Registry& registry, repositories::Book book, QWidget* parent = nullptr);
  ~ChapterEditList() override;

  const std::optional<std::vector<ManagedChapter>>& chapters() const { return chapters_; }
  bool busy() const { return busy_; }
  int pending() const { return pending_; }
  bool loadFailed() const { return loadFailed_; }
  // The row of a chapter while it is built (in or near the view), or none.
  ChapterEditRow* rowOf(const QString& chapterId) const;

  // What the row's keys, menu and accessibility actions do.
  void reorder(int from, int to, bool withFocus);
  void rename(int position);
  void remove(int position);
  // True when the key was handled.
  bool onKey(int position, QKeyEvent* event);
  void focusRow(int position);
  void openMenu(int position, std::optional<QPoint> at);
  bool canReorder() const;
  bool canRemove() const;

 private:
  void load();
  void showState();
  void showChapters();
  void setBusy(bool busy);
  // Runs `change` after the ones queued before it; reloads when the last one ends.
  void enqueue(std::function<QCoro::Task<void>()> change);
  bool transcribing() const;
  QString noteText() const;

  services::Registry& registry_;
  repositories::Book book_;
  std::optional<std::vector<ManagedChapter>> chapters_;
  bool loadFailed_ = false;
  bool busy_ = false;
  int pending_ = 0;
  storage::AsyncQueue queue_;
  QVBoxLayout* column_;
  QWidget* content_ = nullptr;
  kit::LazyRows* list_ = nullptr;
  QPointer<QWidget> note_;
  std::optional<repositories::TranscriptStatus> jobStatus_;
};

// One chapter row (key "chapter-edit-<id>").
class ChapterEditRow final : public QWidget {
 public:
  static constexpr int kHeight = 48;
  static constexpr int kHandle = 32;

  ChapterEditRow(ChapterEditList* list, QWidget* parent);
  void setChapter(const ManagedChapter& chapter, int position, int count, bool canReorder, bool canRemove);
  // Where a row dragged to `y` (in the list's terms) lands among `count`
  // rows: how many rows' middles lie above it, the dragged one included.
  static int dropSlotAt(int y, int count);
  const ManagedChapter& chapter() const { return chapter_; }
  int position() const { return position_; }
  bool dragging() const { return dragging_; }
  // The accessibility actions this row offers now.
  QStringList actionNames() const;
  void doAction(const QString& name);

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  friend class ChapterEditList;
  void beginDrag();
  void moveDrag(QPoint global);
  void endDrag(QPoint global);

  ChapterEditList* list_;
  ManagedChapter chapter_;
  int position_ = 0;
  int count_ = 0;
  bool canReorder_ = false;
  bool canRemove_ = false;
  bool hovered_ = false;
  bool pressed_ = false;
  bool dragging_ = false;
  int dropSlot_ = -1;
  QWidget* handle_;
  QWidget* gap_;
  QWidget* number_;
  QWidget* title_;
  QWidget* duration_;
  QWidget* more_;
};

// "Rename chapter <n>" with the title field; gives the trimmed title.
class RenameChapterDialog final : public libraryscreen::LibraryDialog<QString> {
 public:
  RenameChapterDialog(const ManagedChapter& chapter, int position, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void save();
  QLineEdit* field_;
  kit::VnPrimaryButton* save_;
};

// "Remove <title> from this book?"; true for Remove, false for Cancel.
class RemoveChapterDialog final : public libraryscreen::LibraryDialog<bool> {
 public:
  RemoveChapterDialog(const ManagedChapter& chapter, platform::VnPlatform platform, QWidget* parent = nullptr);
};

}  // namespace vn::bookmanage
