// The generic modal frame every modal window of the app sits in, and the
// carrier of the modal layer's switch animation that the frame follows.
#pragma once

#include <QPointer>
#include <QSize>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;

namespace vn::modal {

// The modal layer's switch animation (0 hidden … 1 shown) for the modal below
// `scope`. Outside a modal layer the animation counts as complete.
struct VnModalAnimation {
  QPointer<QVariantAnimation> animation;

  double value() const;
  static void provide(QObject* scope, QVariantAnimation* animation);
  static VnModalAnimation of(const QObject* context);
};

// A card of `size` (at most the room there is, less a margin) centred over a
// scrim, with the title and a close button above the body. Esc inside it runs
// the close action. Its entrance and exit follow VnModalAnimation.
class VnModal : public QWidget {
 public:
  static constexpr int kMargin = 24;
  static constexpr qreal kRadius = 12;
  static constexpr int kHeaderHeight = 64;

  // Builds the body below the frame, so it finds the window's theme.
  using BodyBuilder = std::function<QWidget*(QWidget* parent)>;
  VnModal(const QString& title, std::function<void()> close, const BodyBuilder& body, QSize size,
          QWidget* parent = nullptr);

  QString title() const { return title_; }
  QWidget* body() const { return body_; }
  QWidget* card() const { return card_; }
  // How far in the frame is (the switch animation's value).
  double shown() const;
  void close();
  // The card's wanted size, still limited to the room there is.
  void setCardSize(QSize size);
  QSize cardSize() const { return size_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void follow();
  void applyProgress();
  void placeCard();

  QString title_;
  std::function<void()> close_;
  QWidget* body_;
  QSize size_;
  QWidget* card_;
  QGraphicsOpacityEffect* fade_;
  QMetaObject::Connection following_;
};

}  // namespace vn::modal
