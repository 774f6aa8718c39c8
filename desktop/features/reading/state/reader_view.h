// What the reader page hands its views, panel and panes: the view data of a
// rebuild, the link a view and the page share, the read-along marks, and the
// alignment entry of the Aa pane.
#pragma once

#include "desktop/data/repositories/library_models.h"
#include "desktop/features/reading/state/reader_clock.h"
#include "desktop/features/reading/state/reader_value.h"
#include "desktop/features/reading/typeset/reader_typography.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vn::reader {

// Which read-along marks show: the spoken word, the unread text dimmed, the
// spoken sentence.
struct ReaderMarks {
  bool word = true;
  bool dimUnread = true;
  bool sentence = false;
  bool operator==(const ReaderMarks&) const = default;
  // "ReaderMarks(word: true, dimUnread: false, sentence: true)"
  QString toString() const;
};

// One per reader page, disposed with it. The views set `following`,
// `pageLabel` and `bookRect`; the panel counts its open menus.
class ReaderViewLink {
 public:
  ReaderValue<bool> following{true};
  ReaderValue<std::optional<QString>> pageLabel{std::nullopt};
  ReaderValue<std::optional<QRectF>> bookRect{std::nullopt};
  ReaderValue<int> menus{0};
  // The current view's way back to the narrator's place; each view installs its
  // own and clears it on leaving only while the owner is still itself.
  std::function<void()> returnToNow;
  const void* returnToNowOwner = nullptr;

  // `action` becomes the way back, run only while `view` lives.
  void setReturnToNow(QObject* view, std::function<void()> action);
  // Clears the way back while it is still `view`'s.
  void releaseReturnToNow(const QObject* view);

  void menuOpened();
  // Never below 0.
  void menuClosed();
  // After this the menu counters ignore calls and the values tell nobody.
  void dispose();
  bool disposed() const { return disposed_; }

 private:
  bool disposed_ = false;
};

// The Aa pane's alignment row: given only while this book is loaded and its text has words.
struct AaAlignNarration {
  qint64 offsetMs = 0;
  std::function<void()> onAlign;
  std::function<void()> onReset;
};

// Built anew at every rebuild of the reader page.
struct ReaderViewData {
  std::shared_ptr<const ReaderText> text;
  ReaderTypography typography;
  ReaderPalette palette = ReaderPalette::of(ReaderTheme::dark);
  std::shared_ptr<ReaderClock> clock;
  std::shared_ptr<ReaderViewLink> link;
  QString bookTitle;
  // Only while this book is the one loaded in the player.
  std::optional<QString> chapterTitle;
  std::function<void(int word, bool play)> onSeekWord;
  bool reducedMotion = false;
  // Only for the true-paper theme once the tile has loaded.
  std::optional<QImage> paperTile;
  repositories::Book book;
  bool immersive = false;
  ReaderMarks marks;
  bool playFromHere = false;
  bool aligning = false;
};

// What a view's layout is made from, compared element by element: the view
// typesets again only when it changes. `variant` is the view's form (stage,
// or two pages).
struct ViewLayoutKey {
  QSizeF size;
  bool variant = false;
  ReaderTypeStyle style;
  std::shared_ptr<const ReaderText> text;
  ReaderPalette palette = ReaderPalette::of(ReaderTheme::dark);
  std::optional<QString> chapterTitle;
  bool operator==(const ViewLayoutKey& o) const {
    return size == o.size && variant == o.variant && style == o.style &&
           (text == o.text || (text && o.text && *text == *o.text)) && palette == o.palette &&
           chapterTitle == o.chapterTitle;
  }
};

}  // namespace vn::reader
