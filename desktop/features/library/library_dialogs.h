// The library's confirmations: the shared frame, the presenter that shows a
// dialog above the window (a click on the barrier closes it with no answer),
// the delete confirmation and the different-size confirmation.
#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/data/library/library_records.h"

class QVariantAnimation;
class QScrollArea;

namespace vn::platform {
enum class VnPlatform;
}

namespace vn::libraryscreen {

using desktoplibrary::DeletePreview;
using desktoplibrary::RelocationMatch;

// Title, body elements and right-aligned actions in a panel at most 520 wide
// (key "library-dialog").
class LibraryDialogFrame final : public QWidget {
 public:
  static constexpr int kInner = 28;
  LibraryDialogFrame(const QString& title, std::vector<QWidget*> body, std::vector<QWidget*> actions, QWidget* parent = nullptr);
  // The frame is as tall as its content (up to 600 px, or `room` less its
  // buttons when given, then it scrolls); a part of the body that appears or
  // goes asks for the height again.
  void fitContent(int room = 0);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  int room_ = 0;  // the height the window leaves the dialog; 0 until it is placed
};

// Covers the window with the scrim and centres a dialog; a press outside the
// dialog dismisses it. The scrim and the dialog fade in, the dialog growing
// from 96 %, over kTransition, and out the same way when it closes (at once
// under reduced motion); a closing barrier takes no more input.
class LibraryDialogBarrier final : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kTransition{180};
  LibraryDialogBarrier(QWidget* window, QWidget* dialog, std::function<void()> dismiss);
  QWidget* dialog() const { return dialog_; }
  // Fades out, then goes; the focus goes back where it was at once.
  void leave();
  bool leaving() const { return leaving_; }
  // Sizes the dialog to its content again, after a part of it appeared or went.
  void refit();
  // 0 (not shown) .. 1 (fully in), before easing; tests step it by hand.
  QVariantAnimation* transition() const { return transition_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  // Escape dismisses the dialog as a press outside it does; no key goes on
  // to the page behind.
  void keyPressEvent(QKeyEvent*) override;
  void hideEvent(QHideEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  void applyTransition();
  void restoreFocus();
  QWidget* dialog_;
  std::function<void()> dismiss_;
  QVariantAnimation* transition_;
  class Reveal;
  Reveal* reveal_ = nullptr;
  bool leaving_ = false;
  // Where the focus was before the dialog took it; it goes back there.
  QPointer<QWidget> focusBefore_;
};

// A dialog that answers with a T, or none when dismissed.
template <class T>
class LibraryDialog : public QWidget {
 public:
  using Result = T;
  using QWidget::QWidget;
  void setOnClose(std::function<void(std::optional<T>)> onClose) { onClose_ = std::move(onClose); }
  void close(std::optional<T> result) {
    if (auto done = std::exchange(onClose_, {})) done(std::move(result));
  }

 private:
  std::function<void(std::optional<T>)> onClose_;
};

namespace detail {
template <class T>
struct DialogOutcome {
  bool done = false;
  std::optional<T> result;
  std::coroutine_handle<> waiting;
};
template <class T>
struct DialogAwaiter {
  std::shared_ptr<DialogOutcome<T>> outcome;
  bool await_ready() const { return outcome->done; }
  void await_suspend(std::coroutine_handle<> h) { outcome->waiting = h; }
  std::optional<T> await_resume() { return outcome->result; }
};
// Puts the barrier over the window of `context` (or a window of its own
// without one) and answers with the barrier.
QWidget* presentLibraryDialog(QWidget* context, QWidget* dialog, std::function<void()> dismiss);
// Takes the barrier (or the dialog's own window) away.
void leaveLibraryDialog(QWidget* shown);
// Resumes the waiting step on the next turn of the event loop, after the
// click that closed the dialog has been handled.
void resumeLater(std::coroutine_handle<> h);
}  // namespace detail

// Shows `dialog` over the window of `context` and answers with its result;
// none when the barrier was clicked.
template <class D>
QCoro::Task<std::optional<typename D::Result>> showLibraryDialog(QWidget* context, D* dialog) {
  using T = typename D::Result;
  auto outcome = std::make_shared<detail::DialogOutcome<T>>();
  QPointer<QWidget> barrier = detail::presentLibraryDialog(context, dialog, [dialog] { dialog->close(std::nullopt); });
  dialog->setOnClose([outcome, barrier](std::optional<T> result) {
    outcome->result = std::move(result);
    outcome->done = true;
    if (barrier) detail::leaveLibraryDialog(barrier);
    if (auto h = std::exchange(outcome->waiting, {})) detail::resumeLater(h);
  });
  detail::DialogAwaiter<T> awaiter{outcome};
  auto result = co_await awaiter;
  co_return result;
}

struct DeleteChoice {
  bool recycle = false;
  bool operator==(const DeleteChoice&) const = default;
};

class RoundCheckRow;

class DeleteConfirmDialog final : public LibraryDialog<DeleteChoice> {
 public:
  DeleteConfirmDialog(DeletePreview preview, std::optional<QString> singleTitle, int offline, platform::VnPlatform platform,
                      QWidget* parent = nullptr);
  bool recycle() const { return recycle_; }

 private:
  void setRecycle(bool recycle);
  bool recycle_ = false;
  RoundCheckRow* check_ = nullptr;
  QWidget* files_ = nullptr;
  LibraryDialogFrame* frame_ = nullptr;
};

class NameOnlyDialog final : public LibraryDialog<bool> {
 public:
  NameOnlyDialog(std::vector<RelocationMatch> matches, std::function<QString(const QString&)> titleOf, QWidget* parent = nullptr);
  // Windows-looking paths by Windows rules, others by the host's: at most 4
  // components whole, else root, "...", the folder and the file.
  static QString shortPath(const QString& path);
  // "1024.0 MB" below 1 GiB, "1.00 GB" from it on.
  static QString sizeText(qint64 bytes);
};

}  // namespace vn::libraryscreen
