// The cover pieces shared by the home rows and the library screens: the page
// and row headings, the captions, the cover card and the horizontal row of
// cards with its scroll arrows.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "desktop/ui/kit/controls/vn_pressable.h"

namespace vn::kit {
struct VnIcon;
class EdgeFadeEffect;
class FadeToggle;
class VnFadeRise;
}  // namespace vn::kit

class QGraphicsEffect;
class QScrollArea;

namespace vn::repositories {
struct Book;
}

namespace vn::libraryscreen {

// The card width of a row whose inner width is `inner`: n whole cards and
// 0.4 of the next fill the inner width plus one gap, clamped to 240..280.
double carouselCardWidth(double inner);

// The title in the large page-heading style and, 2 px below, the subtitle.
class PageTitle final : public QWidget {
 public:
  PageTitle(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
  QString title() const { return title_; }
  QString subtitle() const { return subtitle_; }

 private:
  QString title_;
  QString subtitle_;
};

// A row heading with an optional subtitle and trailing action.
class SectionHeader final : public QWidget {
 public:
  SectionHeader(const QString& title, const QString& subtitle = {}, QWidget* trailing = nullptr, QWidget* parent = nullptr);
};

// The text alone, or the text, 6 px and the glyph.
QWidget* withTrailing(QWidget* text, QWidget* glyph, QWidget* parent);

class MetaCaption final : public QWidget {
 public:
  MetaCaption(const QString& title, const QStringList& lines, QWidget* glyph = nullptr, QWidget* parent = nullptr);
};

// Title, a 4-px progress bar of the listened share and the time left.
class ProgressCaption final : public QWidget {
 public:
  ProgressCaption(const repositories::Book& book, QWidget* glyph = nullptr, QWidget* parent = nullptr);
};

// Draws a cover grey and faded, as for a book whose audio files are gone.
QGraphicsEffect* makeMissingCoverEffect(QObject* parent);
// A pill with an icon and a label laid over a cover.
kit::VnPressable* makeCoverPill(const QString& key, const kit::VnIcon& icon, const QString& label, qreal height,
                                qreal inset, bool danger, QWidget* parent);
// The "Missing" mark at a cover's lower left, which lets clicks through.
QWidget* makeMissingPill(QWidget* parent);

struct CoverCardSpec {
  QString title;
  QString author;
  std::optional<QString> templateId;
  std::optional<QString> coverPath;
  std::optional<QString> coverUrl;
  std::function<void()> open;
  // The book's audio files are gone: the cover is grey with the Missing mark.
  bool missing = false;
};

// A pressable cover and its caption; `playButton` (when given) sits 14 px
// from the cover's right and bottom edges while the card is hovered or focused.
class CoverCard final : public kit::VnPressable {
 public:
  static constexpr qreal kRaisedScale = 1.015, kPressedScale = 0.985, kLiftShare = 0.015;
  // A row keeps this much room above its cards.
  static constexpr int kMaxTopOverhang = 8;

  CoverCard(CoverCardSpec spec, qreal width, QWidget* caption, QWidget* playButton = nullptr, QWidget* parent = nullptr);
  // The room a card of this size needs around it to grow and lift without
  // being cut at its edges (the top capped at the row's room above the cards).
  static QMargins overhangFor(qreal width, qreal height);
  // The scale the card is drawn at now: 1.015 hovered or focused, 0.985 pressed.
  // The card's widget is its content plus the overhang; contentRect() is the card.
  qreal scale() const;
  // How far it is lifted now: 1.5 % of its height while hovered or focused.
  qreal lift() const;
  QWidget* playButton() const { return play_; }

 protected:
  QSizeF contentSizeHint() const override;
  void statesChanged() override;

 private:
  qreal width_;
  qreal captionHeight_;
  QWidget* play_;
  kit::FadeToggle* playFade_ = nullptr;
  class Motion;
  QPointer<Motion> motion_;
};

// A horizontal row of cards with scroll arrows.
class BookCarousel final : public QWidget {
 public:
  using CardBuilder = std::function<QWidget*(QWidget* parent, int index, qreal width)>;
  BookCarousel(int count, CardBuilder builder, qreal captionHeight, const QString& semanticsLabel, QWidget* parent = nullptr);

  qreal cardWidth() const { return cardWidth_; }
  bool canBack() const { return canBack_; }
  bool canForward() const { return canForward_; }
  int offset() const;
  int maxOffset() const;
  void setOffset(int offset);
  // The offset to take once the cards are laid out (a rebuilt row keeps its place).
  void restoreOffset(int offset) { pendingOffset_ = offset; }
  // Builds the card at `index` again in its place (a book of the row changed
  // while the row's books stayed the same); the other cards stay as they are.
  void refreshCard(int index);
  // Moves by whole cards: -1 back, +1 forward.
  void page(int direction);
  // The list is faded at the edges it can scroll towards.
  bool edgeFaded() const;
  // How many cards are built: those near the visible part of the row.
  int builtCards() const;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void rebuild();
  void buildCard(int index, int maxAnimated);
  void buildNearView();
  void sync();
  void placeArrows();
  int count_;
  CardBuilder builder_;
  qreal captionHeight_;
  qreal cardWidth_ = 0;
  qreal gutter_ = 24;
  bool hovered_ = false;
  std::optional<int> pendingOffset_;
  bool canBack_ = false;
  bool canForward_ = true;
  QScrollArea* scroll_ = nullptr;
  // Each card's place, and its holder once built, by index.
  std::vector<QPointer<QWidget>> slots_;
  std::vector<QPointer<kit::VnFadeRise>> cards_;
  kit::EdgeFadeEffect* fade_ = nullptr;
  QWidget* back_ = nullptr;
  QWidget* forward_ = nullptr;
  kit::FadeToggle* backFade_ = nullptr;
  kit::FadeToggle* forwardFade_ = nullptr;
};

}  // namespace vn::libraryscreen
