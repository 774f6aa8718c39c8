// The add-chapters flyout at the bottom right of the main window, which
// follows the one add of the application, and the list of left-out files.
#pragma once

#include "desktop/services/book/add_chapters/add_chapters_controller.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace vn::services {
class Registry;
}

namespace vn::addchapters {

class AddChaptersFlyout final : public QWidget {
 public:
  static constexpr int kMinWidth = 320;
  static constexpr int kMaxWidth = 460;
  static constexpr int kRight = 32;
  static constexpr int kBottom = 24;
  static constexpr int kAboveDock = 32;

  // Opens the flyout in the window of `context` unless the registry's one is
  // open.
  static void show(QWidget* context, services::Registry& registry);
  // The registry's open flyout, or none.
  static AddChaptersFlyout* current(services::Registry& registry);

  AddChaptersFlyout(QWidget* window, services::Registry& registry);
  ~AddChaptersFlyout() override;

  // The title and second line as shown.
  QString titleText() const;
  QString detailText() const;
  // The timer that closes a finished add with nothing left to choose after
  // the toast time; running only then.
  QTimer* linger() const { return linger_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void place();

  services::Registry& registry_;
  QVBoxLayout* column_;
  QWidget* content_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* detail_ = nullptr;
  QTimer* linger_;
  bool failed_ = false;
  bool leaving_ = false;
};

// The modal list of left-out files (key "chapters-skipped").
QCoro::Task<void> showSkippedChapters(QWidget* context, std::vector<SkippedChapterFile> files);

}  // namespace vn::addchapters
