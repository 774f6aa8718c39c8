// The frame every modal window of the app sits in, and the carrier of the
// modal layer's switch animation that the frame follows.
//
// The frame is a scrim ("modal-scrim") over the window and a centred card
// ("vn-modal") of the preferred size, at most 90 % of the room each way. A
// card with sections shows them in a 280-wide column with an optional search
// while it is at least 860 wide, and as a row of tabs ("modal-compact-nav")
// below the title when narrower. The content area cross-fades when the
// section changes and, when it scrolls, shows a cue ("modal-scroll-cue")
// while there is more below. Escape, the close button ("modal-close") and a
// press on the scrim run the close action.
#pragma once

#include <QPointer>
#include <QSize>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "desktop/ui/kit/paint/vn_icon.h"

class QGraphicsOpacityEffect;
class QLabel;
class QScrollArea;

namespace vn::kit {
class EdgeFadeEffect;
class VnIconButton;
class VnSearchField;
}  // namespace vn::kit

namespace vn::modal {

// The modal layer's switch animation (0 hidden … 1 shown) for the modal below
// `scope`. Outside a modal layer the animation counts as complete.
struct VnModalAnimation {
  QPointer<QVariantAnimation> animation;

  double value() const;
  static void provide(QObject* scope, QVariantAnimation* animation);
  static VnModalAnimation of(const QObject* context);
};

// A section of a modal: its label, and its icon when not selected and when selected.
struct VnModalNavItem {
  QString label;
  kit::VnIcon icon;
  kit::VnIcon selectedIcon;
};

class VnModal : public QWidget {
 public:
  static constexpr qreal kRadius = 12;
  static constexpr int kHeaderHeight = 64;
  static constexpr double kMaxShare = 0.9;
  static constexpr int kWideFrom = 860;
  static constexpr int kNavWidth = 280;
  static constexpr int kNavRowHeight = 40;
  static constexpr int kLineHeight = 40;
  static constexpr int kCueHeight = 40;
  static constexpr int kFadeInMs = 150;
  static constexpr int kFadeOutMs = 120;
  static constexpr int kCenterMs = 200;
  // The narrow tab row fades out over its leftmost 28 and rightmost 56, down
  // to 0x14 of full at the very edge, on the sides it can scroll towards.
  static constexpr qreal kTabFadeLeft = 28;
  static constexpr qreal kTabFadeRight = 56;
  static constexpr qreal kTabFadeEdge = 0x14 / 255.0;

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

  // Gives the frame its sections; `onSelect` (none: they cannot be picked)
  // hears the index of a picked one. A search field shows above them when
  // `searchHint` is given; `searchTexts` holds further words per index.
  void setSections(std::vector<VnModalNavItem> items, std::function<void(int)> onSelect,
                   std::optional<QString> searchHint = std::nullopt, QStringList searchTexts = {});
  // Marks `index` selected and shows `body` in a new content area.
  void showSection(int index, const BodyBuilder& body);
  // Whether the content area scrolls (true unless set otherwise).
  void setScrollable(bool scrollable);
  int selectedIndex() const { return selected_; }
  bool wideLayout() const;
  // The sections the search leaves, by index in order.
  std::vector<int> visibleSections() const;
  // There is more of the body below the visible part.
  bool moreBelow() const { return moreBelow_; }
  // The narrow tab row is scrolled away from its start, or short of its end.
  bool moreLeft() const;
  bool moreRight() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void follow();
  void applyProgress();
  void placeCard();
  void layoutCard();
  void fillContentHost();
  void rebuildNav();
  void restyle();
  void refilter();
  void mountContent(QWidget* body, bool animate);
  void measureMore();
  void measureTabs();
  void centerSelectedTab(bool animate);

  QString title_;
  std::function<void()> close_;
  QWidget* body_ = nullptr;
  QSize size_;
  QWidget* scrim_;
  QWidget* card_;
  QGraphicsOpacityEffect* fade_;
  kit::VnIconButton* closeButton_;
  QMetaObject::Connection following_;

  std::vector<VnModalNavItem> items_;
  std::function<void(int)> onSelect_;
  std::optional<QString> searchHint_;
  QStringList searchTexts_;
  int selected_ = -1;
  bool scrollable_ = true;
  bool moreBelow_ = false;

  QWidget* navColumn_ = nullptr;
  QLabel* navTitle_ = nullptr;
  kit::VnSearchField* search_ = nullptr;
  QWidget* navList_ = nullptr;
  QLabel* noMatch_ = nullptr;
  QWidget* divider_ = nullptr;
  QLabel* compactTitle_ = nullptr;
  QScrollArea* compactNav_ = nullptr;
  kit::EdgeFadeEffect* tabFade_ = nullptr;
  QWidget* compactDivider_ = nullptr;
  QWidget* contentHost_ = nullptr;
  QPointer<QWidget> content_;
  QPointer<QScrollArea> scroll_;
  QWidget* cue_ = nullptr;
};

}  // namespace vn::modal
