// The Aa pane's header, rows and controls.
#include "desktop/features/reading/aa/aa_panel.h"

#include "desktop/features/reading/state/reader_state.h"
#include "desktop/features/reading/state/reader_text_styles.h"
#include "desktop/features/reading/typeset/reader_typography.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_fonts.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/controls/vn_segmented.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "shared/core/audio/transcript_offset/transcript_time.h"
#include "shared/core/db/book_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/player/player_session_providers.h"
#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/theme/font_preview.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vn::reader {

using prefs::AccessibilityProfile;
using prefs::TranscriptFont;
using prefs::TranscriptFontSize;

namespace {

// Builds the Aa pane as a header above a scrolled body of theme, layout, text, highlighting and
// read-along controls. A preference chosen in a control goes to its notifier in the registry; the
// change comes back through the watches, which schedule a single rebuild for a later turn of the
// event loop. The rebuild makes the whole body anew from what the providers then hold, so the
// controls need no updating in place. Parts keeps what outlives a rebuild, such as the colours,
// the callbacks and the watched book.
constexpr int kSidePadding = 20;
constexpr int kRowHeight = 40;
constexpr int kRowGap = 16;
constexpr int kSectionGap = 24;
constexpr int kCaptionGap = 8;
constexpr std::chrono::milliseconds kSwitchMotion{150};
// How often a rebuild waiting on an open font list looks again.
constexpr std::chrono::milliseconds kOpenListRecheck{250};

theme::VnTextStyle aaText(qreal size, int weight, const QColor& c, std::optional<qreal> lineHeight = std::nullopt) {
  theme::VnTextStyle s = chromeText(size, weight, c);
  // The line height is replaced even when none is given, so leaving it out clears whatever
  // chromeText had set.
  s.lineHeight = lineHeight;
  return s;
}

double textWidthOf(const QString& t, const theme::VnTextStyle& s) { return kit::layoutMeasurer(s.font())->width(t); }

QLabel* label(QWidget* parent, const QString& t, const theme::VnTextStyle& s, const QString& key = {}) {
  auto* l = new QLabel(t, parent);
  if (!key.isEmpty()) l->setObjectName(key);
  l->setFont(s.font());
  QPalette pal = l->palette();
  // QLabel draws plain text in the palette's WindowText role, so the style's colour goes there.
  pal.setColor(QPalette::WindowText, s.color);
  l->setPalette(pal);
  return l;
}

// A text button in the accent colour.
class AaTextButton final : public kit::VnPressable {
 public:
  AaTextButton(const QString& key, QString labelText, const QString& tooltip, const AaColors& colors, QWidget* parent)
      : VnPressable(parent), label_(std::move(labelText)), colors_(colors) {
    setObjectName(key);
    setToolTip(tooltip);
    // Reads the member, because labelText was moved from in the initialiser list and must not be
    // used here.
    setSemanticLabel(label_);
    setBorderRadius(8);
    resize(sizeHint());
  }

 protected:
  // Ten pixels of padding on each side, rounded up so that a fractional text width is not cut:
  // 38.4 becomes 58.4 and then 59.
  QSizeF contentSizeHint() const override { return {std::ceil(textWidthOf(label_, style()) + 20), 32}; }
  void paintContent(QPainter& p, const QRectF& r, const kit::VnStates& s) override {
    p.setRenderHint(QPainter::Antialiasing);
    if (s.hovered || s.pressed) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors_.choice.hoverFill);
      p.drawRoundedRect(r, 8, 8);
    }
    p.setFont(style().font());
    p.setPen(colors_.accent);
    p.drawText(r, Qt::AlignCenter, label_);
  }

 private:
  theme::VnTextStyle style() const { return aaText(14, 500, colors_.accent, 1.2); }
  QString label_;
  AaColors colors_;
};

// A rounded pill with a border (the alignment button).
class AaPillButton final : public kit::VnPressable {
 public:
  AaPillButton(const QString& key, QString labelText, const QString& tooltip, const AaColors& colors, QWidget* parent)
      : VnPressable(parent), label_(std::move(labelText)), colors_(colors) {
    setObjectName(key);
    setToolTip(tooltip);
    // The visible label may be just an offset, which says little when spoken alone, so the spoken
    // label puts the purpose in front of it.
    setSemanticLabel(QStringLiteral("Align narration, ") + label_);
    setBorderRadius(16);
    resize(sizeHint());
  }
  const QString& text() const { return label_; }

 protected:
  // Short labels still give a pill 64 px wide: a 30 px text would need only 54. A 45.5 px text
  // needs 69.5, which rounds up to 70.
  QSizeF contentSizeHint() const override { return {std::max(64.0, std::ceil(textWidthOf(label_, style()) + 24)), 32}; }
  void paintContent(QPainter& p, const QRectF& r, const kit::VnStates& s) override {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors_.choice.outline, 1));
    p.setBrush(s.hovered || s.pressed ? colors_.choice.hoverFill : QColor(Qt::transparent));
    // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the widget.
    // A radius of half the height makes the ends fully round.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
    p.setFont(style().font());
    p.setPen(colors_.text);
    p.drawText(r, Qt::AlignCenter, label_);
  }

 private:
  theme::VnTextStyle style() const {
    theme::VnTextStyle s = aaText(13, 500, colors_.text);
    // Digits of equal width keep the label from changing width when only the digits of the offset
    // change.
    s.tabularFigures = true;
    return s;
  }
  QString label_;
  AaColors colors_;
};

// The header's close cross.
class AaIconButton final : public kit::VnPressable {
 public:
  AaIconButton(const AaColors& colors, QWidget* parent) : VnPressable(parent), colors_(colors) {
    setObjectName(QStringLiteral("reader-pane-close"));
    setToolTip(QStringLiteral("Close (Esc)"));
    setSemanticLabel(QStringLiteral("Close (Esc)"));
    setBorderRadius(8);
    resize(sizeHint());
  }

 protected:
  QSizeF contentSizeHint() const override { return {36, 36}; }
  void paintContent(QPainter& p, const QRectF& r, const kit::VnStates& s) override {
    p.setRenderHint(QPainter::Antialiasing);
    if (s.hovered || s.pressed) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors_.choice.hoverFill);
      p.drawRoundedRect(r, 8, 8);
    }
    kit::paintIcon(p, kit::icons::close, r, 18, colors_.secondary);
  }

 private:
  AaColors colors_;
};

// The pane's switch, in the pane's colours.
class AaToggle final : public kit::VnPressable {
 public:
  // The value is fixed for the widget's life. A press does not flip it but reports the opposite
  // value to onChanged; the new state appears when the pane is rebuilt with a new toggle. The
  // knob's position therefore starts at its final place, 0 for off or 1 for on.
  AaToggle(const QString& key, bool value, const QString& labelText, const AaColors& colors,
           std::function<void(bool)> onChanged, QWidget* parent)
      : VnPressable(parent), value_(value), colors_(colors), position_(this, value ? 1 : 0), knob_(this, 12) {
    setObjectName(key);
    setSemanticLabel(labelText);
    setAccessibleDescription(value ? QStringLiteral("on") : QStringLiteral("off"));
    kit::setSemanticRole(this, QAccessible::CheckBox);
    kit::setSemanticChecked(this, value);
    setBorderRadius(16);
    setOnPressed([this, onChanged = std::move(onChanged)] {
      if (onChanged) onChanged(!value_);
    });
    resize(sizeHint());
  }
  bool value() const { return value_; }

 protected:
  QSizeF contentSizeHint() const override { return {48, 32}; }
  void statesChanged() override {
    const kit::VnStates s = states();
    knob_.animateTo(s.hovered || s.pressed ? 14 : 12, desktoptheme::VnMotion::of(this, kSwitchMotion));
    update();
  }
  void paintContent(QPainter& p, const QRectF& r, const kit::VnStates&) override {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(r.center().x() - 20, r.center().y() - 10, 40, 20);
    const QColor outline = value_ ? colors_.accent : colors_.choice.outline;
    p.setPen(QPen(outline, 1));
    p.setBrush(value_ ? colors_.accent : QColor(Qt::transparent));
    p.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const qreal d = knob_.value();
    // The knob's centre travels 40 - 8 - 12 = 20 px, from 10 px inside the track's left end to 10
    // px inside its right end. The resting diameter of 12 is used rather than the animated one, so
    // the knob grows around a fixed centre when hovered.
    const qreal travel = track.width() - 2 * 4 - 12;
    const qreal cx = track.left() + 4 + 6 + travel * position_.value();
    p.setPen(Qt::NoPen);
    p.setBrush(value_ ? colors_.onAccent : colors_.choice.outline);
    p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
  }

 private:
  bool value_;
  AaColors colors_;
  kit::AnimatedValue position_;
  kit::AnimatedValue knob_;
};

// One theme's tile, ring and label.
class ThemeSwatch final : public kit::VnPressable {
 public:
  ThemeSwatch(ReaderTheme theme, bool selected, const AaColors& colors, std::function<void()> choose, QWidget* parent)
      : VnPressable(parent), theme_(theme), selected_(selected), colors_(colors) {
    setObjectName(QStringLiteral("reader-theme-") + readerThemeId(theme));
    setSemanticLabel(readerThemeLabel(theme) + QStringLiteral(" theme"));
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    kit::setSemanticRole(this, QAccessible::RadioButton);
    kit::setSemanticChecked(this, selected);
    setFocusPolicy(Qt::NoFocus);  // the row is the one focus stop
    setFocusRingEnabled(false);
    setCursor(Qt::PointingHandCursor);
    setOnPressed(std::move(choose));
    setMinimumHeight(sizeHint().height());
  }
  bool selected() const { return selected_; }

 protected:
  // The height adds up to 62: a 36 px tile, 3 px above and below it for the ring, a 4 px gap and a
  // 16 px label.
  QSizeF contentSizeHint() const override { return {72, 36 + 6 + 4 + 16}; }
  void paintContent(QPainter& p, const QRectF& r, const kit::VnStates& s) override {
    p.setRenderHint(QPainter::Antialiasing);
    // The tile is painted in the palette of the theme it offers, while the ring and the label use
    // the pane's colours. Each swatch thus previews its own theme whichever one is current.
    const ReaderPalette& own = ReaderPalette::of(theme_);
    const QRectF ring(r.left(), r.top(), r.width(), 36 + 6);
    const QRectF tile = ring.adjusted(3, 3, -3, -3);
    // Selection wins over hover. With neither, the ring is still drawn but transparent, and the
    // tile keeps its place because the ring's room is always reserved.
    QColor ringColour = selected_ ? colors_.accent : s.hovered ? colors_.secondary : QColor(Qt::transparent);
    p.setPen(QPen(ringColour, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(ring.adjusted(1, 1, -1, -1), 12, 12);
    p.setPen(QPen(own.paperEdge, 1));
    p.setBrush(own.paper);
    p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    theme::VnTextStyle sample;
    sample.families = QStringList{theme_ == ReaderTheme::truePaper ? kCaslonFamily : QStringLiteral("Inter")};
    sample.size = 16;
    p.setFont(sample.font());
    p.setPen(own.ink);
    p.drawText(tile, Qt::AlignCenter, QStringLiteral("Aa"));
    const theme::VnTextStyle labelStyle = aaText(12, selected_ ? 500 : 400, selected_ ? colors_.text : colors_.secondary);
    p.setFont(labelStyle.font());
    p.setPen(labelStyle.color);
    const QRectF labelBox(r.left(), ring.bottom() + 4, r.width(), 16);
    // The row shares its width among the swatches, so a long theme name may not fit and is
    // shortened with an ellipsis.
    p.drawText(labelBox, Qt::AlignCenter, QFontMetricsF(labelStyle.font()).elidedText(readerThemeLabel(theme_), Qt::ElideRight, labelBox.width()));
  }

 private:
  ReaderTheme theme_;
  bool selected_;
  AaColors colors_;
};

// The theme row: one keyboard-operable choice group.
class ThemeRow final : public QWidget {
 public:
  // The row takes the keyboard focus for the whole group, and its swatches take only the pointer.
  // They share the width equally through the same stretch of 1. Like the toggle, the row does not
  // change its own selection: it calls choose_ and is replaced by the rebuild that follows.
  ThemeRow(ReaderTheme current, const AaColors& colors, std::function<void(ReaderTheme)> choose, QWidget* parent)
      : QWidget(parent), current_(current), colors_(colors), choose_(std::move(choose)) {
    setObjectName(QStringLiteral("aa-theme"));
    setAccessibleName(QStringLiteral("Reader theme"));
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (ReaderTheme t : kReaderThemes)
      row->addWidget(new ThemeSwatch(t, t == current, colors, [this, t] { choose_(t); }, this), 1);
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const int index = int(std::find(kReaderThemes.begin(), kReaderThemes.end(), current_) - kReaderThemes.begin());
    const std::optional<int> next = kit::choiceKeyTarget(e->key(), index, int(kReaderThemes.size()));
    if (!next) {
      // A key that picks nothing goes to the base class, which leaves it unaccepted, so it can
      // travel on to the parents. Swallowing it here would keep keys such as Esc from the pane
      // around the row.
      QWidget::keyPressEvent(e);
      return;
    }
    e->accept();
    // A key that leads back to the current theme is still accepted, but sets nothing.
    if (*next != index) choose_(kReaderThemes[size_t(*next)]);
  }
  // paintEvent draws the outline only while the row has the focus, so gaining or losing it must
  // ask for a repaint.
  void focusInEvent(QFocusEvent*) override { update(); }
  void focusOutEvent(QFocusEvent*) override { update(); }
  void paintEvent(QPaintEvent*) override {
    if (!hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors_.accent, 2));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
  }

 private:
  ReaderTheme current_;
  AaColors colors_;
  std::function<void(ReaderTheme)> choose_;
};

// A row: label taking the free width, 16 px, the control.
QWidget* row(QWidget* parent, const QString& labelText, QWidget* control, const AaColors& colors) {
  auto* w = new QWidget(parent);
  w->setMinimumHeight(kRowHeight);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(kRowGap);
  // The stretch of 1 gives the label all the spare width, which pushes the controls to a common
  // right edge.
  l->addWidget(label(w, labelText, aaText(14, 400, colors.text, 1.55)), 1);
  // Callers may make the control as a child of another widget, usually the body; it moves into the
  // row here.
  control->setParent(w);
  l->addWidget(control, 0, Qt::AlignVCenter);
  return w;
}

QLabel* caption(QWidget* parent, const QString& t, const AaColors& colors) {
  return label(parent, t, aaText(13, 500, colors.secondary));
}

// Starts a holder's write without waiting for it; a failure is only logged.
void write(QCoro::Task<void> task) { diagnostics::runDetached(std::move(task)); }

// The same, then `after` once the write is done (what depends on stored keys).
void writeThen(QCoro::Task<void> task, QPointer<QObject> guard, std::function<void()> after) {
  // The lambda captures nothing on purpose. A coroutine keeps its parameters in its own frame, but
  // captures live in the lambda object, a temporary that is gone once this call returns, while the
  // task may still be waiting.
  diagnostics::runDetached([](QCoro::Task<void> t, QPointer<QObject> g, std::function<void()> a) -> QCoro::Task<void> {
    co_await std::move(t);
    // The guarded object may be destroyed while the write is under way, and then the follow-up is
    // dropped. It is also skipped when the write throws, because the co_await above passes the
    // exception on.
    if (g) a();
  }(std::move(task), std::move(guard), std::move(after)));
}

}  // namespace

// The pane's state and the code that builds its widgets. It is not a QObject itself, so self
// serves as the context object for its timers and watches and as the guard for its writes.
struct AaPanel::Parts {
  AaPanel* self;
  services::Registry& registry;
  AaColors colors;
  std::optional<AaAlignNarration> align;
  std::function<void()> close;
  // The most the pane may grow to. When it is unset, fitHeight does nothing and the surrounding
  // layout decides the height.
  std::optional<int> maxHeight;
  QVBoxLayout* column = nullptr;
  QWidget* header = nullptr;
  QScrollArea* scroll = nullptr;
  QWidget* body = nullptr;
  // True from the moment a rebuild is asked for until it starts, including the time it waits for
  // the font list to close.
  bool pending = false;
  bool sourceShown = false;  // the read-along source row is built
  std::vector<std::unique_ptr<kit::VnSegmented<int>>> segmented;
  std::unique_ptr<kit::VnComboBox<TranscriptFont>> fonts;
  services::Subscription bookWatch;
  // The book that bookWatch is on, unset when the session has none. The two change together in
  // sessionBook, and the session watch compares against this to notice a new book.
  std::optional<QString> watchedBook;

  Parts(AaPanel* s, services::Registry& r, AaColors c, std::optional<AaAlignNarration> a, std::function<void()> cl,
        std::optional<int> m)
      : self(s), registry(r), colors(std::move(c)), align(std::move(a)), close(std::move(cl)), maxHeight(m) {}

  AccessibilityProfile profile() { return registry.read(prefs::accessibilityProfileProvider); }
  // A pane without a close callback counts as being in a flyout. This decides the header's margin
  // and cross, whether Change closes the window first, and whether the alignment row is built.
  bool inFlyout() const { return !close; }

  // Merges requests: a change that notifies three watches in one turn still causes one rebuild.
  // The zero timer also lets the handler of the pressed control finish before that control is
  // replaced. The timer is bound to self, so it does not fire once the panel is destroyed.
  void schedule() {
    if (pending) return;
    pending = true;
    QTimer::singleShot(0, self, [this] { rebuild(); });
  }

  void watchAll() {
    // One generic callback fits providers of different types. The value it is handed is ignored,
    // since the rebuild reads everything afresh.
    const auto again = [this](const auto&) { schedule(); };
    registry.watch(prefs::accessibilityProfileProvider, self, again);
    registry.watch(readerThemeProvider, self, again);
    registry.watch(readerLayoutProvider, self, again);
    registry.watch(prefs::visionLineSpacingProvider, self, again);
    try {
      registry.watch(player::playerSessionProvider, self, [this](const player::PlayerSessionState& s) {
        if (s.bookId != watchedBook) schedule();
      });
    } catch (const std::exception&) {
      // No player in this registry (a screenshot rig): no source row to follow.
    }
    // These profiles are watched from the start, whichever one is current, so switching profile
    // needs no new watches. A change to a profile that is not shown only builds the same rows
    // again.
    for (AccessibilityProfile p : {AccessibilityProfile::readingComprehension, AccessibilityProfile::dyslexia,
                                   AccessibilityProfile::vision}) {
      registry.watch(prefs::lyricsAppearanceProvider(p), self, again);
      registry.watch(prefs::profileReaderLineSpacingProvider(p), self, again);
      registry.watch(prefs::emphasizeCurrentTextProvider(p), self, again);
      registry.watch(prefs::highlightCurrentTextProvider(p), self, again);
      registry.watch(prefs::sentenceHighlightProvider(p), self, again);
    }
  }

  // Runs at construction and again when the colours change. Deleting the old header also takes it
  // out of the column, so the new one goes in at index 0, above the scroll area. On the first call
  // header is null, which delete accepts.
  void buildHeader() {
    delete header;
    header = new QWidget(self);
    auto* l = new QHBoxLayout(header);
    l->setContentsMargins(kSidePadding, 12, close ? 8 : 12, 8);
    l->setSpacing(0);
    theme::VnTextStyle title = chromeText(22, 600, colors.text);
    title.families = desktoptheme::VnType::headingFamilies();
    title.lineHeight = 1.3;
    title.letterSpacing = -0.2;
    l->addWidget(label(header, QStringLiteral("Panel"), title, QStringLiteral("aa-title")), 1);
    auto* reset = new AaTextButton(QStringLiteral("aa-reset"), QStringLiteral("Reset"),
                                   QStringLiteral("Reset text size and font for this profile"), colors, header);
    reset->setOnPressed([this] {
      // The header is not rebuilt with the body, so the profile is read at the press and not when
      // the button is made. The rebuild is asked for explicitly because the font row also depends
      // on whether a font key is stored, which can change while the appearance value stays the
      // same.
      writeThen(registry.notifier(prefs::lyricsAppearanceProvider(profile()))->reset(), self, [this] { schedule(); });
    });
    l->addWidget(reset);
    if (close) {
      l->addSpacing(8);
      auto* x = new AaIconButton(colors, header);
      x->setOnPressed([this] { close(); });
      l->addWidget(x);
    }
    column->insertWidget(0, header);
  }

  // The combo's list view is visible only while its popup is open. The null checks cover the first
  // build, before textRows has made the combo.
  bool fontListOpen() const { return fonts && fonts->view()->view() && fonts->view()->view()->isVisible(); }

  // The order of the steps matters. The focus is noted while the old body still stands and given
  // back only after the new one is in the scroll area; the height is fitted in between, when the
  // new rows can be measured.
  void rebuild() {
    // An open font list stays open: a rebuild would close it under the
    // pointer and the next click would land on the row beneath.
    if (fontListOpen()) {
      // Keeps schedule from starting a second timer while this one looks again every 250 ms.
      // Changes made in the meantime are not lost, as the rebuild reads the providers when it
      // finally runs.
      pending = true;
      QTimer::singleShot(kOpenListRecheck, self, [this] { rebuild(); });
      return;
    }
    pending = false;
    const FocusSpot spot = focusSpot();
    segmented.clear();
    fonts.reset();
    if (body) body->deleteLater();
    body = new QWidget;
    body->setObjectName(QStringLiteral("aa-body"));
    auto* l = new QVBoxLayout(body);
    l->setContentsMargins(kSidePadding, 0, kSidePadding, kSidePadding);
    l->setSpacing(0);
    // Read once and handed to the row builders, so that one build shows the settings of a single
    // profile.
    const AccessibilityProfile p = profile();
    profileLine(l, p);
    l->addSpacing(16);
    themeAndLayout(l);
    l->addSpacing(kSectionGap);
    l->addWidget(caption(body, QStringLiteral("Text"), colors));
    l->addSpacing(kCaptionGap);
    textRows(l, p);
    l->addSpacing(kSectionGap);
    l->addWidget(caption(body, QStringLiteral("Highlighting"), colors));
    l->addSpacing(kCaptionGap);
    highlightRows(l, p);
    readAlong(l);
    l->addStretch();
    // The scroll area takes ownership of the new body and deletes the one it held. The layout has
    // to be on the body before this call for the area to size it properly.
    scroll->setWidget(body);
    // This must follow setWidget, which switches the background fill on; turned off earlier, it
    // would come back and cover the pane's own background.
    body->setAutoFillBackground(false);
    fitHeight();
    restoreFocus(spot);
  }

  // The control the user was on when the rows are built again: a Sepia press
  // or a font choice rebuilds them under it, and the focus would otherwise
  // fall out of the reader, where Esc closes the whole reader, not the pane.
  struct FocusSpot {
    // False when the focus was outside the body; restoreFocus then leaves it where it is. When
    // true with an empty key, the focus was inside but on nothing that could be found again by
    // name.
    bool held = false;
    QString key;
    Qt::FocusReason reason = Qt::OtherFocusReason;
  };
  // Remembers the focus by object name, because the widgets themselves are about to be replaced.
  // It climbs from the focused widget to the nearest named one below the body, so a focused inner
  // part is remembered by the control around it.
  FocusSpot focusSpot() const {
    QWidget* focused = QApplication::focusWidget();
    if (!body || !focused || !body->isAncestorOf(focused)) return {};
    FocusSpot spot{true, {}, Qt::OtherFocusReason};
    for (QWidget* w = focused; w && w != body; w = w->parentWidget()) {
      if (w->objectName().isEmpty()) continue;
      spot.key = w->objectName();
      break;
    }
    auto* pressable = dynamic_cast<kit::VnPressable*>(focused);
    // A pressable that shows its focus border gets the focus back with the Tab reason, so a
    // keyboard user's focus is restored as a keyboard focus and a pointer user's is not.
    if (pressable && pressable->focusBorderVisible()) spot.reason = Qt::TabFocusReason;
    return spot;
  }
  void restoreFocus(const FocusSpot& spot) {
    if (!spot.held) return;
    // findChild without a name would match any child widget, so an empty key skips the search.
    QWidget* again = spot.key.isEmpty() ? nullptr : body->findChild<QWidget*>(spot.key);
    // The name may belong to a container that takes no focus itself. The first descendant that
    // does is used instead, and if there is none the focus goes up to the parents below.
    if (again && again->focusPolicy() == Qt::NoFocus) {
      QWidget* inside = nullptr;
      for (QWidget* w : again->findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus) continue;
        inside = w;
        break;
      }
      again = inside;
    }
    if (again) return again->setFocus(spot.reason);
    // The control is gone: the page under the pane keeps the keys.
    for (QWidget* w = self; w; w = w->parentWidget()) {
      if (w->focusPolicy() == Qt::NoFocus) continue;
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  }

  // Fits a capped pane to its content. With a cap of 600 and a 50 px header, a 400 px body gives a
  // height of 450, while a 700 px body gives 600 and scrolls. It runs on every rebuild because
  // rows such as the read-along source come and go.
  void fitHeight() {
    if (!maxHeight) return;
    const int wanted = header->sizeHint().height() + body->sizeHint().height();
    self->setFixedHeight(std::min(*maxHeight, wanted));
  }

  void profileLine(QVBoxLayout* l, AccessibilityProfile p) {
    auto* w = new QWidget(body);
    w->setObjectName(QStringLiteral("aa-profile"));
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(4);
    r->addWidget(label(w, QStringLiteral("For the ") + prefs::labelOf(p) + QStringLiteral(" profile"),
                       aaText(13, 400, colors.secondary, 1.4)),
                 1);
    auto* change = new AaTextButton(QStringLiteral("aa-change-profile"), QStringLiteral("Change"),
                                    QStringLiteral("Choose a reading profile in Settings"), colors, w);
    change->setOnPressed([this] {
      // The flyout is closed before the settings open, so that it does not stay up over them. If
      // the window turns out not to be a flyout, nothing is closed.
      if (inFlyout()) {
        if (auto* flyout = qobject_cast<kit::VnFlyout*>(self->window())) flyout->close();
      }
      registry.notifier(state::modalProvider)->open(state::SettingsModalRequest{state::SettingsSection::readingProfile});
    });
    r->addWidget(change);
    l->addWidget(w);
  }

  kit::VnSegmentedView* segments(std::vector<kit::SegmentSpec> specs, int selected, std::function<void(int)> onChanged,
                                 const QString& key, const QString& spoken, std::optional<qreal> segmentWidth) {
    auto* view = new kit::VnSegmentedView(body);
    view->setObjectName(key);
    view->setColors(colors.choice);
    view->setGroupLabel(spoken);
    if (segmentWidth) view->setSegmentWidth(*segmentWidth);
    view->setSegments(std::move(specs), selected);
    // Attached after the segments and their selection are set, so that building the control cannot
    // call it and write a preference back.
    view->setOnChanged(std::move(onChanged));
    return view;
  }

  void themeAndLayout(QVBoxLayout* l) {
    auto* w = new QWidget(body);
    w->setObjectName(QStringLiteral("reader-aa-sections"));
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    c->addWidget(caption(w, QStringLiteral("Theme"), colors));
    c->addSpacing(kCaptionGap);
    c->addWidget(new ThemeRow(registry.read(readerThemeProvider), colors,
                              [this](ReaderTheme t) { registry.notifier(readerThemeProvider)->set(t); }, w));
    c->addSpacing(kSectionGap);
    c->addWidget(caption(w, QStringLiteral("Layout"), colors));
    c->addSpacing(kCaptionGap);
    std::vector<kit::SegmentSpec> specs;
    const ReaderLayout current = registry.read(readerLayoutProvider);
    // The first layout stays selected if the current one is not in the list.
    int selected = 0;
    for (size_t i = 0; i < kReaderLayouts.size(); ++i) {
      const ReaderLayout layout = kReaderLayouts[i];
      kit::SegmentSpec spec;
      spec.label = readerLayoutLabel(layout);
      spec.key = QStringLiteral("reader-layout-") + readerLayoutId(layout);
      spec.style = aaText(13, 500, colors.text);
      specs.push_back(spec);
      if (layout == current) selected = int(i);
    }
    auto* selector = segments(specs, selected,
                              [this](int i) { registry.notifier(readerLayoutProvider)->set(kReaderLayouts[size_t(i)]); },
                              QStringLiteral("reader-layout-selector"), QStringLiteral("Layout"), std::nullopt);
    // segments makes its view a child of the body, so it is moved into this section's widget
    // before it joins the layout there.
    selector->setParent(w);
    c->addWidget(selector);
    c->addSpacing(8);
    auto* note = label(w, QStringLiteral("Two pages needs a window 1200 px wide with no pane open; otherwise it shows one page."),
                       aaText(12, 400, colors.secondary));
    note->setWordWrap(true);
    c->addWidget(note);
    l->addWidget(w);
  }

  // Builds the size, font and line spacing rows for one profile. The handlers capture that
  // profile, so a press writes to the profile the row was showing, even if another has become
  // current and the rebuild is still due.
  void textRows(QVBoxLayout* l, AccessibilityProfile p) {
    const prefs::LyricsAppearance appearance = registry.read(prefs::lyricsAppearanceProvider(p));
    // Size.
    std::vector<kit::SegmentSpec> sizes;
    // The pixel sizes are those of the sample letter in each segment, not of the transcript text.
    // The handler captures a copy of this table, since the local one is gone when a segment is
    // pressed.
    const std::array<std::tuple<TranscriptFontSize, qreal, const char*, const char*>, 3> sizeRows{
        {{TranscriptFontSize::small, 12, "Small", "aa-size-small"},
         {TranscriptFontSize::normal, 14, "Default", "aa-size-normal"},
         {TranscriptFontSize::large, 18, "Large", "aa-size-large"}}};
    // Index 1 is the normal size, which stays selected when the stored size matches no row.
    int selectedSize = 1;
    for (size_t i = 0; i < sizeRows.size(); ++i) {
      const auto& [size, px, spoken, key] = sizeRows[i];
      kit::SegmentSpec spec;
      spec.label = QStringLiteral("A");
      spec.tooltip = QString::fromLatin1(spoken);
      spec.key = QString::fromLatin1(key);
      spec.style = aaText(px, 500, colors.text, px > 12 ? std::optional<qreal>(1.2) : std::nullopt);
      spec.sample = true;
      sizes.push_back(spec);
      if (size == appearance.size) selectedSize = int(i);
    }
    auto* size = segments(sizes, selectedSize,
                          [this, p, sizeRows](int i) {
                            const TranscriptFontSize chosen = std::get<0>(sizeRows[size_t(i)]);
                            write(registry.notifier(prefs::lyricsAppearanceProvider(p))->setSize(chosen));
                            // The vision profile also has a text scale of its own, which is set
                            // along with the size so that the two agree. The writes are started
                            // one after the other, and neither waits for the other to finish.
                            if (p == AccessibilityProfile::vision)
                              write(registry.notifier(prefs::visionTextScaleProvider)->set(visionTextScaleFor(chosen)));
                          },
                          QStringLiteral("aa-size"), QStringLiteral("Text size"), 48);
    l->addWidget(row(body, QStringLiteral("Size"), size, colors));
    l->addSpacing(8);

    // Font.
    fonts = std::make_unique<kit::VnComboBox<TranscriptFont>>(body);
    auto* box = fonts->view();
    box->setObjectName(QStringLiteral("aa-font"));
    box->setFixedWidth(184);
    const auto prefsStore = registry.read(prefs::sharedPrefsProvider);
    // Whether a font was ever stored is asked separately, because the appearance holds a font
    // either way and cannot tell a default from a choice.
    const bool fontStored = prefsStore && prefsStore->containsKey(prefs::PrefsKeys::transcriptFontFor(p));
    const bool serif = usesBookSerif(p, appearance, fontStored, registry.read(readerThemeProvider));
    std::vector<kit::VnComboBox<TranscriptFont>::Item> items;
    // The items and the preview loop below both go by this list, so index i means the same font in
    // each.
    const std::vector<TranscriptFont> offered = offeredReaderFonts(desktoptheme::familyAvailable);
    for (TranscriptFont f : offered) items.push_back({f, prefs::labelOf(f)});
    // While the book serif is in use no item is selected, and the box shows its name as a
    // placeholder instead. The serif is not among the choices; it gives way once usesBookSerif
    // answers no.
    fonts->set(items, serif ? std::nullopt : std::optional<TranscriptFont>(appearance.font),
               [this, p](const TranscriptFont& f) {
                 // The rebuild waits for the write, because it asks the store whether the key
                 // exists. Picking the font that was already the default changes no value but does
                 // store the key, and that alone can end the use of the book serif.
                 writeThen(registry.notifier(prefs::lyricsAppearanceProvider(p))->setFont(f), self, [this] { schedule(); });
               },
               serif ? QStringLiteral("Book serif") : QString());
    for (size_t i = 0; i < offered.size(); ++i) {
      // Each entry in the list is drawn in the font it stands for, all at 14 px whatever size the
      // preview style had.
      const theme::VnTextStyle preview = theme::appearanceFontPreviewStyle(offered[i]).withSize(14);
      box->setItemData(int(i), preview.font(), Qt::FontRole);
    }
    if (serif) {
      theme::VnTextStyle caslon;
      caslon.families = QStringList{kCaslonFamily};
      caslon.size = 14;
      box->setFont(caslon.font());
    }
    l->addWidget(row(body, QStringLiteral("Font"), box, colors));
    l->addSpacing(8);

    // Line spacing.
    const double spacing = p == AccessibilityProfile::vision ? registry.read(prefs::visionLineSpacingProvider)
                                                             : registry.read(prefs::profileReaderLineSpacingProvider(p));
    // The stored spacing can be any number, so it is first turned into a step. The loop compares
    // with ==, which works only if that step is exactly one of kSpacingSteps; otherwise the first
    // segment stays selected.
    const double step = spacingStepFor(spacing);
    std::vector<kit::SegmentSpec> steps;
    int selectedStep = 0;
    for (size_t i = 0; i < kSpacingSteps.size(); ++i) {
      kit::SegmentSpec spec;
      // QString::number ignores the locale, so the decimal mark is a point everywhere and the keys
      // stay stable: 1.5 gives the label 1.5× and the key aa-spacing-1.5.
      const QString value = QString::number(kSpacingSteps[i], 'f', 1);
      spec.label = value + QStringLiteral("×");
      spec.tooltip = QStringLiteral("Line spacing ") + value;
      spec.key = QStringLiteral("aa-spacing-") + value;
      steps.push_back(spec);
      if (kSpacingSteps[i] == step) selectedStep = int(i);
    }
    auto* spacingControl = segments(steps, selectedStep,
                                    [this, p](int i) {
                                      const double v = kSpacingSteps[size_t(i)];
                                      // The vision profile keeps its line spacing in a provider of
                                      // its own. The read above makes the same distinction, and
                                      // the two must agree or the row would show one value and
                                      // change another.
                                      if (p == AccessibilityProfile::vision) {
                                        write(registry.notifier(prefs::visionLineSpacingProvider)->set(v));
                                      } else {
                                        write(registry.notifier(prefs::profileReaderLineSpacingProvider(p))->set(v));
                                      }
                                    },
                                    QStringLiteral("aa-spacing"), QStringLiteral("Line spacing"), 52);
    l->addWidget(row(body, QStringLiteral("Line spacing"), spacingControl, colors));
  }

  void highlightRows(QVBoxLayout* l, AccessibilityProfile p) {
    struct Switch {
      const char* label;
      // Points to a family of providers; calling it with a profile gives the provider that holds
      // this switch for that profile.
      const services::NotifierProviderFamily<prefs::ProfileReadAlongToggleNotifier, AccessibilityProfile>* family;
      const char* key;
    };
    for (const Switch& s : {Switch{"Emphasize current text", &prefs::emphasizeCurrentTextProvider, "aa-emphasize"},
                            Switch{"Highlight current text", &prefs::highlightCurrentTextProvider, "aa-highlight"},
                            Switch{"Sentence highlight", &prefs::sentenceHighlightProvider, "aa-sentence"}}) {
      // The handler captures this provider by value. It could not refer to s, whose table lasts
      // only as long as the loop.
      const auto provider = (*s.family)(p);
      auto* toggle = new AaToggle(QString::fromLatin1(s.key), registry.read(provider), QString::fromLatin1(s.label),
                                  colors, [this, provider](bool v) { write(registry.notifier(provider)->set(v)); }, body);
      l->addWidget(row(body, QString::fromLatin1(s.label), toggle, colors));
    }
  }

  // The player session's book row, watched while it is that book.
  std::optional<db::Book> sessionBook() {
    const player::PlayerSessionState session = registry.read(player::playerSessionProvider);
    // A rebuild for the same book keeps the watch it has. For another book the old watch is
    // cancelled first, and when the session has no book, watchedBook becomes unset and no new
    // watch is made.
    if (session.bookId != watchedBook) {
      bookWatch.cancel();
      watchedBook = session.bookId;
      if (watchedBook) {
        // The row changes with every saved position; only the source row's
        // facts call for a rebuild.
        bookWatch = registry.watch(db::bookByIdStreamProvider(*watchedBook), self, [this](const auto& row) {
          // A row that is loading, failed or missing counts as not showing the source. When a
          // transcript becomes ready, this turns true while sourceShown is still false, and the
          // rebuild adds the row.
          const bool shows = row.kind == std::decay_t<decltype(row)>::Kind::data && *row.value && showsSource(**row.value);
          if (shows != sourceShown) schedule();
        });
      }
    }
    if (!watchedBook) return std::nullopt;
    const auto row = registry.read(db::bookByIdStreamProvider(*watchedBook));
    // On the first build the row may not have loaded yet. The result is then empty and the source
    // row is left out, until the watch above reports the data and schedules another build.
    if (row.kind != decltype(row)::Kind::data || !*row.value) return std::nullopt;
    return **row.value;
  }

  // The choice of source needs a book that is not a podcast and has both an e-book path and a
  // finished transcript. The watch and readAlong share this test, so they cannot disagree about
  // when the row is due.
  static bool showsSource(const db::Book& book) {
    return book.category != QLatin1String("podcast") && book.ebookPath && !book.ebookPath->isEmpty() &&
           book.transcriptReady;
  }

  void readAlong(QVBoxLayout* l) {
    std::optional<db::Book> book;
    try {
      book = sessionBook();
    } catch (...) {
      book.reset();  // no library here (the demo data): no source row
    }
    const bool source = book && showsSource(*book);
    // Recorded before the early return below, so that the watch compares with the truth even when
    // the section is not built at all.
    sourceShown = source;
    const bool alignRow = align.has_value() && !inFlyout();
    // The caption and its spacing belong to the rows, so with neither row the section leaves no
    // gap.
    if (!source && !alignRow) return;
    l->addSpacing(kSectionGap);
    l->addWidget(caption(body, QStringLiteral("Read along"), colors));
    l->addSpacing(kCaptionGap);
    if (source) {
      std::vector<kit::SegmentSpec> specs(2);
      specs[0].label = QStringLiteral("Transcript");
      specs[0].key = QStringLiteral("aa-source-transcript");
      specs[1].label = QStringLiteral("E-book");
      specs[1].tooltip = QStringLiteral("E-book, Coming soon");
      specs[1].enabled = false;
      specs[1].key = QStringLiteral("aa-source-ebook");
      const QString bookId = book->id;
      auto* control = segments(specs, 0,
                               [this, bookId](int i) {
                                 if (i == 0) return;
                                 // The dao and the id are passed as parameters, so the coroutine's
                                 // frame owns both while the write waits. The panel may be gone by
                                 // then.
                                 write([](std::shared_ptr<db::BookDao> dao, QString id) -> QCoro::Task<void> {
                                   co_await dao->setReadAlongSource(id, QStringLiteral("ebook"));
                                 }(registry.read(db::bookDaoProvider), bookId));
                               },
                               QStringLiteral("aa-source"), QStringLiteral("Read-along source"), 92);
      l->addWidget(row(body, QStringLiteral("Text from"), control, colors));
      auto* soon = label(body, QStringLiteral("Coming soon"), aaText(12, 400, colors.secondary), QStringLiteral("aa-source-soon"));
      soon->setAlignment(Qt::AlignCenter);
      // Right-aligned and about as wide as one 92 px segment, the note sits under the E-book
      // segment it explains.
      soon->setFixedWidth(94);
      soon->setAccessibleName(QString());
      l->addWidget(soon, 0, Qt::AlignRight);
    }
    if (source && alignRow) l->addSpacing(8);
    if (alignRow) {
      auto* controls = new QWidget(body);
      auto* h = new QHBoxLayout(controls);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(8);
      // The offset is judged in the form it would be saved in. If that is 0, there is no Reset
      // button and the pill reads Align; otherwise the pill shows the offset.
      const qint64 o = transcriptoffset::transcriptOffsetToSave(align->offsetMs);
      if (o != 0) {
        auto* reset = new AaTextButton(QStringLiteral("aa-align-reset"), QStringLiteral("Reset"),
                                       QStringLiteral("Back to the transcript's own timing"), colors, controls);
        reset->setOnPressed(align->onReset);
        h->addWidget(reset);
      }
      auto* pill = new AaPillButton(QStringLiteral("aa-align-narration"), o != 0 ? alignOffsetLabel(o) : QStringLiteral("Align"),
                                    QStringLiteral("Align the highlight with the narration"), colors, controls);
      pill->setOnPressed(align->onAlign);
      h->addWidget(pill);
      l->addWidget(row(body, QStringLiteral("Align narration"), controls, colors));
    }
  }
};

// The column and the scroll area come first, since buildHeader inserts into the one and rebuild
// fills the other. The header must also precede the rebuild, because fitHeight measures it.
AaPanel::AaPanel(services::Registry& registry, AaColors colors, std::optional<AaAlignNarration> align,
                 std::function<void()> close, std::optional<int> maxHeight, QWidget* parent)
    : QWidget(parent),
      parts_(std::make_unique<Parts>(this, registry, std::move(colors), std::move(align), std::move(close), maxHeight)) {
  setObjectName(QStringLiteral("aa-panel"));
  setFixedWidth(kWidth);
  if (maxHeight) setMaximumHeight(*maxHeight);
  parts_->column = new QVBoxLayout(this);
  parts_->column->setContentsMargins(0, 0, 0, 0);
  parts_->column->setSpacing(0);
  parts_->scroll = new QScrollArea(this);
  parts_->scroll->setObjectName(QStringLiteral("aa-scroll"));
  // The body follows the viewport's width, so with the horizontal bar switched off below, the rows
  // have to fit the pane's fixed width.
  parts_->scroll->setWidgetResizable(true);
  parts_->scroll->setFrameShape(QFrame::NoFrame);
  parts_->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  parts_->scroll->viewport()->setAutoFillBackground(false);
  parts_->scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  parts_->column->addWidget(parts_->scroll, 1);
  parts_->buildHeader();
  parts_->rebuild();
  // Watching starts after the first build, when sessionBook has already set watchedBook, so the
  // session watch has the right book to compare with.
  parts_->watchAll();
}

// Defined here, where Parts is a complete type; the unique_ptr that holds it cannot be destroyed
// without that.
AaPanel::~AaPanel() = default;

// Equal colours cost nothing. Otherwise the header is replaced at once and the body at the next
// rebuild, as the rebuild does not touch the header and its widgets hold copies of the colours.
void AaPanel::setColors(const AaColors& colors) {
  if (colors == parts_->colors) return;
  parts_->colors = colors;
  parts_->buildHeader();
  parts_->schedule();
}

// Each call schedules a rebuild, even for an unchanged offset, because the buttons hold copies of
// the callbacks and go on calling the old ones until they are made again.
void AaPanel::setAlign(std::optional<AaAlignNarration> align) {
  parts_->align = std::move(align);
  parts_->schedule();
}

bool AaPanel::inFlyout() const { return parts_->inFlyout(); }

// Builds at once instead of on the next turn, though an open font list still postpones it. A
// rebuild that was already scheduled runs as well.
void AaPanel::rebuildNow() { parts_->rebuild(); }

}  // namespace vn::reader
