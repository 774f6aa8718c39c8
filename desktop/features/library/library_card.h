// The cards of the library wall and their small pieces: the card with its
// cover area and caption, the cover picture, the transcript glyphs, the
// cover's play button, the loading placeholders and the round check row.
#pragma once

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "desktop/data/library/library_records.h"
#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/controls/vn_pressable.h"

namespace vn::services {
class Registry;
}

namespace vn::kit {
class AnimatedValue;
class FadeToggle;
}  // namespace vn::kit

namespace vn::libraryscreen {

using desktoplibrary::LibraryEntry;
using repositories::Book;
using repositories::TranscriptionJob;

// A card's caption sits 10 px below the cover and is 74 px high. Its widget
// keeps a margin of kCardBleed around the card so that the overlays (the
// selected ring, the hover lift) are never clipped: the wall places a card's
// widget kCardBleed up and left of its slot.
inline constexpr qreal kCardCaptionGap = 10;
inline constexpr qreal kCardCaptionHeight = 74;
inline constexpr qreal kCardBleed = 10;

// What a transcript glyph shows: nothing, the quotation mark, a progress
// ring, the waiting clock or the failure mark.
struct GlyphSpec {
  enum class Kind { none, quote, ring, clock, failed };
  Kind kind = Kind::none;
  QString key;
  QString tooltip;
  double fraction = 0;
  int percent = 0;
  bool operator==(const GlyphSpec&) const = default;
};

struct ActiveTranscriptGlyph {
  // The glyph of a running, paused, queued, failed or synced job; none otherwise.
  static GlyphSpec mark(const TranscriptionJob& job);
  // The active job when it is for `bookId`.
  static std::optional<TranscriptionJob> watchFor(const std::optional<TranscriptionJob>& active, const QString& bookId);
};

struct TranscriptGlyph {
  // First match wins: a ready transcript, the active job for the book, a
  // partial transcript (with the book's own job, if any), queued by the library.
  static GlyphSpec of(const LibraryEntry& entry, const std::optional<TranscriptionJob>& activeForBook,
                      const std::optional<TranscriptionJob>& bookJob, bool queued);
};

// Draws a glyph, keyed and tooltipped by what it shows; empty for none.
class GlyphView final : public QWidget {
 public:
  explicit GlyphView(QWidget* parent = nullptr);
  void setSpec(const GlyphSpec& spec);
  const GlyphSpec& spec() const { return spec_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  GlyphSpec spec_;
};

// The glyph of a library card, following the active job, the book's own job
// and the library's queued ids.
QWidget* makeTranscriptGlyph(services::Registry& registry, const LibraryEntry& entry, QWidget* parent);
// The mark of the active job while it is for `bookId`; keeps the last value
// while the active transcription reloads or fails.
QWidget* makeActiveTranscriptGlyph(services::Registry& registry, const QString& bookId, QWidget* parent);

// "Pause" while the book plays, "Resume" when it has a position or is the
// current book, else "Play".
QString coverPlayLabel(const Book& book, const repositories::PlaybackSnapshot& snapshot);

// The 44-px play button on covers (key "cover-play"): loads the book, or
// toggles it when it is the current one; disabled while it is being added.
class CoverPlayButton final : public kit::VnPressable {
 public:
  static constexpr qreal kPressedScale = 0.94;

  CoverPlayButton(services::Registry& registry, Book book, QWidget* parent = nullptr);
  QString label() const { return label_; }
  bool busy() const;
  bool playing() const { return playing_; }
  // The drawn size as a share of the full button: eased to 0.94 while pressed.
  qreal scale() const { return scale_.value(); }

 protected:
  void paintContent(QPainter& p, const QRectF& content, const desktoptheme::VnStates& states) override;
  QSizeF contentSizeHint() const override { return {44, 44}; }
  void statesChanged() override;

 private:
  void follow(const repositories::PlaybackSnapshot& snapshot);
  services::Registry& registry_;
  Book book_;
  QString label_;
  bool playing_ = false;
  kit::AnimatedValue scale_;
};

// The cover picture: the cover file unless a built-in template is named,
// else the generated cover; a file that cannot be decoded gives the
// generated cover without a template.
QWidget* makeLibraryCover(const Book& book, qreal size, QWidget* parent);

struct CardCallbacks {
  std::function<void(int index)> onActivate;
  std::function<void(int index)> onCircle;
  std::function<void(const LibraryEntry&)> onLocate;
  std::function<void(const LibraryEntry&, QPoint globalPos)> onMenu;
  std::function<void(int index, QWidget* node, bool attached)> onFocusNode;
  std::function<bool(int index, QKeyEvent* event)> onKey;
  std::function<void(int index)> onFocused;
};

struct CardInputs {
  LibraryEntry entry;
  int index = 0;
  qreal size = 160;
  bool selected = false;
  bool selecting = false;
  bool tabStop = false;
  bool unreachable = false;
  // Whether the card this one replaces showed its selection circle; the
  // circle fades from there to its own state.
  std::optional<bool> circleWasShown;
};

class CoverArea;

// One book of the wall (key "library-card-" + id): cover area, 10 px, and the
// 74-px caption; it reports presses, menu requests, keys and focus.
class LibraryCoverCard final : public kit::VnPressable {
 public:
  LibraryCoverCard(services::Registry& registry, CardInputs inputs, CardCallbacks callbacks, QWidget* parent = nullptr);
  ~LibraryCoverCard() override;
  // Rebuilt with another index: the focus node moves to it.
  void setIndex(int index);
  bool hot() const;
  CoverArea* coverArea() const { return area_; }
  QString bookId() const { return inputs_.entry.book.id; }
  // The selection circle shows, or is fading in.
  bool circleShown() const;

 protected:
  QSizeF contentSizeHint() const override;
  void statesChanged() override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

 private:
  CardInputs inputs_;
  CardCallbacks callbacks_;
  CoverArea* area_ = nullptr;
};

// The square cover with its overlays.
class CoverArea final : public QWidget {
 public:
  CoverArea(services::Registry& registry, const CardInputs& inputs, std::function<void()> onCircle,
            std::function<void()> onLocate, QWidget* parent);
  void setHot(bool hot);
  bool hot() const { return hot_; }
  bool circleShown() const;
  qreal lift() const;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void place();
  // Where the "New" badge stands in the cover area, before the lift.
  QPointF newBadgeSpot(const QSizeF& badge) const;
  void refresh();
  bool playShown() const;
  services::Registry& registry_;
  CardInputs inputs_;
  bool hot_ = false;
  QWidget* cover_ = nullptr;
  QWidget* ring_ = nullptr;
  QWidget* badge_ = nullptr;
  QWidget* pill_ = nullptr;
  QWidget* locate_ = nullptr;
  QWidget* circle_ = nullptr;
  QWidget* play_ = nullptr;
  // The circle fades both ways; the play button fades in each time it shows.
  kit::FadeToggle* circleFade_ = nullptr;
  kit::FadeToggle* playFade_ = nullptr;
  class LiftValue;
  std::unique_ptr<LiftValue> lift_;
};

// Placeholders of the same outer size as a card.
QWidget* makeLibraryCardSkeleton(qreal size, QWidget* parent = nullptr);
// Two rows of card placeholders (key "library-loading").
QWidget* makeLoadingWall(int columns, qreal size, qreal columnGap, qreal rowGap, QWidget* parent = nullptr);

// A round check box with a label; reports the opposite of its value. The
// check fills and empties over kCheckChange.
class RoundCheckRow final : public kit::VnPressable {
 public:
  static constexpr std::chrono::milliseconds kCheckChange{150};
  RoundCheckRow(const QString& label, bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
  ~RoundCheckRow() override;
  void setValue(bool value);
  bool value() const { return value_; }
  // How far the drawn check is from empty (0) to filled (1).
  qreal checkProgress() const;

 protected:
  void paintContent(QPainter& p, const QRectF& content, const desktoptheme::VnStates& states) override;
  QSizeF contentSizeHint() const override;

 private:
  QString label_;
  bool value_;
  std::function<void(bool)> onChanged_;
  std::unique_ptr<kit::AnimatedValue> check_;
};

}  // namespace vn::libraryscreen
