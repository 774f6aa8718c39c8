// The lower half of a book's page: the framed tabs (Chapters, Characters,
// Insights, Details) and the chapter table, where a row plays the book from
// its chapter, pauses or resumes it.
#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>
#include <vector>

#include "desktop/data/repositories/library_models.h"
#include "desktop/state/navigation.h"
#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/controls/vn_pressable.h"

class QVBoxLayout;

namespace vn::services {
class Registry;
}
namespace vn::kit {
class LazyRows;
}

namespace vn::bookscreen {

using repositories::Book;
using repositories::Chapter;
using repositories::PlaybackSnapshot;
using state::BookTab;

// None below 520, 160 below 720, else 220.
std::optional<int> transcriptColumnWidth(int tableWidth);

// What one row of the table shows and does.
struct ChapterRowInput {
  bool current = false;
  bool playing = false;
  std::optional<std::chrono::milliseconds> elapsed;
  enum class Action { toggle, resume, playChapter } action = Action::playChapter;
  bool operator==(const ChapterRowInput&) const = default;

  // "Playing", "Paused at 4:05", or none.
  std::optional<QString> subLine() const;
  QString tooltip(const QString& title) const;
};
// The row inputs of every chapter for the book and the player's snapshot.
std::vector<ChapterRowInput> chapterRowInputs(const Book& book, const std::vector<Chapter>& chapters,
                                              const PlaybackSnapshot& snapshot);

// Keyed "chapter-<index>".
class ChapterRow final : public kit::VnPressable {
 public:
  static constexpr int kHeight = 56;
  ChapterRow(services::Registry& registry, const Book& book, const Chapter& chapter, std::optional<int> transcriptWidth,
             const ChapterRowInput& input, std::function<void()> action, QWidget* parent = nullptr);
  const ChapterRowInput& input() const { return input_; }

 protected:
  void paintContent(QPainter& p, const QRectF& content, const kit::VnStates& states) override;
  void statesChanged() override;
  QSizeF contentSizeHint() const override { return {200, kHeight}; }

 private:
  ChapterRowInput input_;
  kit::AnimatedValue hover_;
};

// The chapters' table, the edit list while editing, or their loading,
// empty and error views.
class ChapterTable final : public QWidget {
 public:
  ChapterTable(services::Registry& registry, Book book, bool editing, QWidget* parent = nullptr);
  // A newer record of the same book: the rows follow its saved place.
  void setBook(Book book);

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  void follow(const PlaybackSnapshot& snapshot);
  void press(int index);

  services::Registry& registry_;
  Book book_;
  bool editing_;
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
  // Rows are widgets only while in view: a book may hold thousands.
  kit::LazyRows* rows_ = nullptr;
  std::vector<Chapter> chapters_;
  std::vector<ChapterRowInput> inputs_;
  std::optional<int> columnWidth_;
};

// The framed tabs (key "book-tabs").
class BookTabs final : public QWidget {
 public:
  BookTabs(services::Registry& registry, Book book, BookTab initial, QWidget* parent = nullptr);
  BookTab current() const { return current_; }
  bool editing() const { return editing_; }
  void select(BookTab tab);
  void setEditing(bool editing);
  // A newer record of the same book.
  void setBook(Book book);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuildHeader();
  void showContent(bool fade = true);

  services::Registry& registry_;
  Book book_;
  BookTab current_;
  bool editing_ = false;
  QWidget* header_;
  QVBoxLayout* contentLayout_;
  QPointer<QWidget> content_;
};

}  // namespace vn::bookscreen
