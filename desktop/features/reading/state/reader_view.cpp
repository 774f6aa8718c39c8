// The view link and the marks' text form.
#include "desktop/features/reading/state/reader_view.h"

#include <QPointer>

namespace vn::reader {

namespace {

// Gives the marks their text form and runs the link between a reader page and its current view.
// One view at a time owns the way back, menus are counted rather than flagged, and disposal
// silences both.
QLatin1String flag(bool v) { return v ? QLatin1String("true") : QLatin1String("false"); }

}  // namespace

QString ReaderMarks::toString() const {
  return QStringLiteral("ReaderMarks(word: %1, dimUnread: %2, sentence: %3)")
      .arg(flag(word), flag(dimUnread), flag(sentence));
}

void ReaderViewLink::setReturnToNow(QObject* view, std::function<void()> action) {
  // The guard turns null once the view is destroyed, so a late call does nothing instead of
  // running captures that refer to it.
  returnToNow = [guard = QPointer<QObject>(view), action = std::move(action)] {
    if (guard) action();
  };
  returnToNowOwner = view;
}

void ReaderViewLink::releaseReturnToNow(const QObject* view) {
  // A new view may install its action before the old one leaves; the old view's release must not
  // clear it.
  if (returnToNowOwner != view) return;
  returnToNow = nullptr;
  returnToNowOwner = nullptr;
}

void ReaderViewLink::menuOpened() {
  if (disposed_) return;
  menus.set(menus.value() + 1);
}

void ReaderViewLink::menuClosed() {
  if (disposed_ || menus.value() <= 0) return;
  menus.set(menus.value() - 1);
}

void ReaderViewLink::dispose() {
  disposed_ = true;
  following.blockSignals(true);
  pageLabel.blockSignals(true);
  bookRect.blockSignals(true);
  menus.blockSignals(true);
  returnToNow = nullptr;
  returnToNowOwner = nullptr;
}

}  // namespace vn::reader
