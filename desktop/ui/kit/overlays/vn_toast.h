// In-window toasts: a card at the top centre of the window that fades in,
// stays for its lifetime, can carry one action and can be dismissed.
#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace vn::kit {

enum class VnToastTone { success, error, info };

// Builds the card; `dismiss` closes this toast.
using ToastCardBuilder = std::function<QWidget*(QWidget* parent, std::function<void()> dismiss)>;

// One inserted toast; a child of the window, deleted once removed.
class VnToastEntry final : public QWidget {
 public:
  // The kit theme's medium duration; the fades do not follow reduced motion.
  static constexpr std::chrono::milliseconds kFade{200};
  static constexpr int kMarginLeft = 16, kMarginTop = 64, kMarginRight = 16, kMarginBottom = 24;

  VnToastEntry(QWidget* window, const ToastCardBuilder& builder, std::chrono::milliseconds lifetime);
  ~VnToastEntry() override;

  bool cardHidden() const { return hidden_; }
  bool removed() const { return removed_; }
  QWidget* card() const { return card_; }
  // Fades out and removes; a close after removal does nothing.
  void close();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Clicks that no button of the card took (on its text, its icon, its
  // frame) go to what lies under the card: a toast is read, not pressed, and
  // must not take a click meant for the page or a dialog beneath it.
  void mousePressEvent(QMouseEvent* event) override { passOn(event); }
  void mouseReleaseEvent(QMouseEvent* event) override { passOn(event); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { passOn(event); }

 private:
  void passOn(QMouseEvent* event);
  // Where the window's margins and what it keeps clear of leave room; out of sight where none.
  void place();
  void setHidden(bool hidden);
  bool gone() const { return removed_ || parentWidget() == nullptr; }

  QWidget* card_ = nullptr;
  QGraphicsOpacityEffect* opacity_ = nullptr;
  QPropertyAnimation* fade_ = nullptr;
  std::chrono::milliseconds lifetime_;
  bool hidden_ = true;
  bool started_ = false;
  bool removed_ = false;
  bool closing_ = false;
};

// The frame every toast card is drawn in: popover fill, border, rounded
// corners, at most 460 wide.
class VnToastCardFrame final : public QWidget {
 public:
  explicit VnToastCardFrame(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// How long a toast shows; a finished notice with nothing left to choose goes
// after the same time.
inline constexpr std::chrono::milliseconds kToastDuration = std::chrono::seconds(4);

// Inserts a toast with a card of the caller's own into the window of `context`.
VnToastEntry* showVnToastCard(QWidget* context, const ToastCardBuilder& builder,
                              std::chrono::milliseconds duration = kToastDuration);

struct VnToastOptions {
  QString actionLabel;
  bool announce = true;
  std::chrono::milliseconds duration = kToastDuration;
  bool error = false;
  QString fileName;
  QString message;
  std::function<void()> onAction;
  std::optional<VnToastTone> tone;
};

// The standard card: tone icon, title, optional file name and message, an
// optional action (key "toast-action") and the "Dismiss" button.
VnToastEntry* showVnToast(QWidget* context, const QString& title, VnToastOptions options = {});

// How wide the standard card's title is at the card's widest, without an
// action: for fitting a name from outside into one line of it.
double vnToastTitleWidth();

// The standard card in the error tone with a title and a message.
VnToastEntry* showVnErrorToast(QWidget* context, const QString& title, const QString& message);

// The announcement text: present, non-empty parts joined by ". " (only " " after
// a part that already ends with ".", "!", "?" or "…").
QString spokenToastText(const std::vector<std::optional<QString>>& parts);

}  // namespace vn::kit
