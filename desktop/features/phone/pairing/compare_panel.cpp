// The number comparison panel, its digits and its time left.
#include "desktop/features/phone/pairing/compare_panel.h"

#include "desktop/data/phone/link/pairing_controller.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/phone/parts/named_text.h"
#include "desktop/features/phone/parts/phone_copy.h"
#include "desktop/features/phone/parts/phone_frames.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/access/announcer.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/layout/vn_wrap_layout.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/text/vn_text_scale.h"
#include "shared/core/services/registry.h"
#include "shared/core/sync/link/pairing_proofs.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace vn::phone {

using desktoptheme::VnContext;
using desktoptheme::VnType;
using phonescreen::PhoneCopy;
using namespace std::chrono_literals;

namespace {

// Shows the code to compare with the phone, the two answer buttons and the time left. ComparePanel
// builds its widgets once; refresh() then switches between them and a progress ring, as over()
// decides from the expiry timer and the clock. New inputs come in through setInputs(), which
// passes them on to the digits, the name line and the countdown. CompareTimeLeft ticks each second
// on its own and announces thresholds, while SasDigits paints into cells whose measures also give
// its size hints.
constexpr int kWrapGap = 8;
constexpr int kWrapRunGap = 4;
constexpr int kHeadingGap = 6;
constexpr int kDigitsGap = 22;
constexpr int kWhyGap = 18;
constexpr int kLastTryGap = 6;
constexpr int kButtonsGap = 20;
constexpr int kButtonsApart = 12;
constexpr int kButtonsWrapped = 8;
constexpr int kTimeGap = 16;
constexpr qreal kOverRing = 24;
constexpr qreal kRingStroke = 2;
constexpr qint64 kThirty = 30;
constexpr qint64 kSixty = 60;
constexpr auto kTick = 1s;

// The countdown and the expiry check both read this clock, so they judge the deadline by the same
// time.
QDateTime nowOf(services::Registry& registry) { return registry.read(repositories::clockProvider)(); }

theme::VnTextStyle digitStyle(const QObject* context) {
  theme::VnTextStyle s;
  s.families = {QStringLiteral("AtkinsonHyperlegible")};
  // Uses the same factor as the cell measures, so glyphs and cells grow together.
  s.size = SasDigits::kSize * SasDigits::scaleFactor();
  s.weight = 700;
  s.lineHeight = SasDigits::kLineHeight;
  s.color = VnContext::vn(context).textPrimary;
  return s;
}

// Screen readers hear the digits one by one; a code the link never publishes
// (not six ASCII digits) is read as it is rather than refused.
QString spokenDigits(const QString& code) {
  try {
    return sync::sasSemanticsLabel(code);
  } catch (const std::exception&) {
    return code;
  }
}

}  // namespace

// ---- the digits

SasDigits::SasDigits(const QString& code, QWidget* parent) : QWidget(parent), code_(code) {
  setObjectName(QStringLiteral("phone-sas-digits"));
  setAccessibleName(spokenDigits(code));
  kit::setSemanticRole(this, QAccessible::StaticText);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag a layout would not ask heightForWidth(), and the second line of a narrow
  // panel would get no room.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void SasDigits::setCode(const QString& code) {
  if (code == code_) return;
  code_ = code;
  setAccessibleName(spokenDigits(code));
  // A repaint is enough: the cells do not depend on the code, so the size stays the same.
  update();
}

// The text scaling at kSize, as a ratio. If scaledText() makes kSize half as large again, the
// factor is 1.5 and every cell and gap grows by it too.
qreal SasDigits::scaleFactor() { return kit::scaledText(kSize) / kSize; }
qreal SasDigits::cellWidth() const { return kSize * kCellShare * scaleFactor(); }
qreal SasDigits::cellGap() const { return kSize * kCellGapShare * scaleFactor(); }
qreal SasDigits::groupGap() const { return kSize * kGroupGapShare * scaleFactor(); }
qreal SasDigits::groupWidth() const { return 3 * cellWidth() + 2 * cellGap(); }
qreal SasDigits::lineHeight() const { return kSize * scaleFactor() * kLineHeight; }
// True when two groups and their gap do not fit on one line. The 0.01 absorbs rounding: if 300 is
// needed, 299.995 still counts as fitting and 299.98 wraps.
bool SasDigits::wraps(qreal width) const { return width + 0.01 < 2 * groupWidth() + groupGap(); }

// Places six cells in two groups of three. Index 4 is group 1, place 1: on one line it is shifted
// right by a group and the group gap; wrapped, it keeps the x of index 1 and moves down a line.
std::vector<QRectF> SasDigits::cellRects() const {
  std::vector<QRectF> cells;
  const bool wrapped = wraps(width());
  for (int i = 0; i < 6; ++i) {
    const int group = i / 3;
    const int inGroup = i % 3;
    qreal x = inGroup * (cellWidth() + cellGap());
    qreal y = 0;
    if (group == 1) {
      if (wrapped) {
        y = lineHeight() + kRunGap * scaleFactor();
      } else {
        x += groupWidth() + groupGap();
      }
    }
    cells.emplace_back(x, y, cellWidth(), lineHeight());
  }
  return cells;
}

// The width for one line, rounded up so that wraps() is false at exactly this width.
QSize SasDigits::sizeHint() const {
  return {static_cast<int>(std::ceil(2 * groupWidth() + groupGap())), static_cast<int>(std::ceil(lineHeight()))};
}

// As narrow as one group, with the height that heightForWidth() gives for that width.
QSize SasDigits::minimumSizeHint() const {
  return {static_cast<int>(std::ceil(groupWidth())), heightForWidth(static_cast<int>(std::ceil(groupWidth())))};
}

// Works from the width passed in, not the widget's own, because layouts ask about widths they have
// not applied yet.
int SasDigits::heightForWidth(int width) const {
  const qreal h = wraps(width) ? 2 * lineHeight() + kRunGap * scaleFactor() : lineHeight();
  return static_cast<int>(std::ceil(h));
}

void SasDigits::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const theme::VnTextStyle style = digitStyle(this);
  const std::vector<QRectF> cells = cellRects();
  // A code shorter than six leaves the last cells empty; characters past the sixth are not drawn.
  for (int i = 0; i < 6 && i < code_.size(); ++i) {
    kit::drawText(p, cells[static_cast<size_t>(i)], Qt::AlignCenter, code_.mid(i, 1), style, false);
  }
}

// ---- the time left

CompareTimeLeft::CompareTimeLeft(services::Registry& registry, QDateTime deadline, bool canExtend,
                                 std::function<void()> onMoreTime, QWidget* parent)
    : QWidget(parent), registry_(registry), deadline_(std::move(deadline)), canExtend_(canExtend) {
  const auto& palette = VnContext::vn(parent);
  const VnType type(palette);
  auto* host = new QWidget(this);
  auto* wrap = new kit::VnWrapLayout(kWrapGap, kWrapRunGap, host);
  wrap->setContentsMargins(0, 0, 0, 0);
  theme::VnTextStyle timeStyle = type.body();
  // Digits of equal width keep the text from shifting as the seconds change.
  timeStyle.tabularFigures = true;
  time_ = kit::makeStyledLabel({}, timeStyle, host);
  time_->setObjectName(QStringLiteral("phone-time-left"));
  wrap->addWidget(time_);
  still_ = kit::makeStyledLabel(PhoneCopy::stillChecking, type.body(), host);
  wrap->addWidget(still_);
  more_ = new kit::VnTextButton(PhoneCopy::moreTime, host);
  more_->setObjectName(QStringLiteral("phone-more-time"));
  more_->setOnPressed(std::move(onMoreTime));
  wrap->addWidget(more_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(host);
  // Behind the texts, a 1 by 1 live region that repeats the warnings.
  live_ = new QWidget(this);
  live_->setObjectName(QStringLiteral("phone-time-left-live"));
  live_->setGeometry(0, 0, 1, 1);
  live_->lower();
  kit::setLiveRegion(live_);
  tick_.setTimerType(Qt::PreciseTimer);
  tick_.setInterval(kTick);
  connect(&tick_, &QTimer::timeout, this, [this] { rebuild(); });
  tick_.start();
  // Fills in the time at once instead of after the first tick. primed_ is still false, so a
  // threshold already reached is noted in the live region but not announced.
  rebuild();
}

// lastSpoken_ is kept. If more time moves the countdown from 20 to 50 seconds, the one-minute text
// is announced, and the thirty-second text can follow again later.
void CompareTimeLeft::setInputs(QDateTime deadline, bool canExtend) {
  deadline_ = std::move(deadline);
  canExtend_ = canExtend;
  rebuild();
}

// Rounds up, so 0 appears only once the deadline is reached: 1 ms and 1000 ms give 1, 1001 ms
// gives 2.
int CompareTimeLeft::secondsLeft(const QDateTime& deadline, const QDateTime& now) {
  const qint64 ms = now.msecsTo(deadline);
  if (ms <= 0) return 0;
  return static_cast<int>((ms + 999) / 1000);
}

// 31 to 60 seconds give the one-minute text and 1 to 30 the thirty-second one, worded by whether
// more time can be had. Zero and anything above 60 give nothing.
std::optional<QString> CompareTimeLeft::thresholdText(int seconds, bool canExtend) {
  if (seconds >= 1 && seconds <= kThirty) return canExtend ? PhoneCopy::thirtySecondsMoreTime : PhoneCopy::thirtySecondsLeft;
  if (seconds > kThirty && seconds <= kSixty) return PhoneCopy::oneMinuteLeft;
  return std::nullopt;
}

void CompareTimeLeft::rebuild() {
  const int seconds = secondsLeft(deadline_, nowOf(registry_));
  // The tick comes each second, so a text is used only when it differs from the last one;
  // otherwise it would be repeated throughout its range.
  if (const std::optional<QString> threshold = thresholdText(seconds, canExtend_); threshold && *threshold != lastSpoken_) {
    lastSpoken_ = *threshold;
    live_->setAccessibleName(lastSpoken_);
    const std::shared_ptr<kit::Announcer> announcer = kit::announcerOf(registry_);
    if (primed_ && announcer->supported()) {
      // Copied because lastSpoken_ may have changed by the time the frame is done; the widget may
      // be gone by then too, hence the QPointer.
      const QString text = lastSpoken_;
      QPointer<QWidget> self = this;
      afterFrame(registry_, this, [self, text, announcer] {
        if (self) announcer->announce(self->window(), text);
      });
    }
  }
  primed_ = true;
  time_->setText(PhoneCopy::timeLeft(seconds));
  // The question and the button appear together from 30 seconds down, and only while an extension
  // is possible.
  const bool offer = seconds <= kThirty && canExtend_;
  still_->setVisible(offer);
  more_->setVisible(offer);
}

// ---- the panel

ComparePanel::ComparePanel(services::Registry& registry, CompareInputs inputs, std::function<void()> onMatch,
                           std::function<void()> onDiffer, std::function<void()> onMoreTime, QWidget* parent)
    : QWidget(parent), registry_(registry), inputs_(std::move(inputs)), onMoreTime_(std::move(onMoreTime)) {
  setObjectName(QStringLiteral("phone-compare"));
  kit::setSemanticRole(this, QAccessible::Grouping);
  // Lets the panel hold the keyboard focus itself, which the setFocus() at the end relies on.
  setFocusPolicy(Qt::StrongFocus);
  setMaximumWidth(kMaxWidth);
  const auto& palette = VnContext::vn(parent);
  const VnType type(palette);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  auto* ring = new kit::VnProgressRing(kOverRing, kRingStroke, this);
  ring->setColor(palette.textMuted);
  ring_ = ring;
  outer->addWidget(ring_, 0, Qt::AlignLeft | Qt::AlignTop);

  running_ = new QWidget(this);
  outer->addWidget(running_);
  column_ = new QVBoxLayout(running_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  column_->addWidget(kit::makeStyledLabel(PhoneCopy::compareNumbers, type.modalTitle(), running_, true));
  column_->addSpacing(kHeadingGap);
  // The name comes from the phone and NamedText shows it as given, so it is cleaned first, here
  // and in setInputs().
  check_ = new NamedText(PhoneCopy::checkSameNumbers(phonelink::cleanPhoneName(inputs_.phoneName)), type.bodyLarge(),
                         running_);
  column_->addWidget(check_);
  column_->addSpacing(kDigitsGap);
  digits_ = new SasDigits(inputs_.code, running_);
  column_->addWidget(digits_);
  column_->addSpacing(kWhyGap);
  column_->addWidget(kit::makeStyledLabel(PhoneCopy::compareWhy, type.body(), running_, true));
  lastTry_ = new QWidget(running_);
  auto* lastTryColumn = new QVBoxLayout(lastTry_);
  // The gap is a margin inside the hidden part, so it disappears along with the text. timeHolder_
  // does the same.
  lastTryColumn->setContentsMargins(0, kLastTryGap, 0, 0);
  auto* lastTryText = kit::makeStyledLabel(PhoneCopy::tryOnceMore, type.body().withColor(palette.textPrimary), lastTry_, true);
  lastTryText->setObjectName(QStringLiteral("phone-last-try"));
  lastTryColumn->addWidget(lastTryText);
  column_->addWidget(lastTry_);
  column_->addSpacing(kButtonsGap);
  auto* buttons = new QWidget(running_);
  auto* wrap = new kit::VnWrapLayout(kButtonsApart, kButtonsWrapped, buttons);
  wrap->setContentsMargins(0, 0, 0, 0);
  auto* match = new kit::VnSecondaryButton(PhoneCopy::numbersMatch, buttons);
  match->setObjectName(QStringLiteral("phone-codes-match"));
  match->setIcon(kit::icons::check);
  match->setAction(std::move(onMatch));
  auto* differ = new kit::VnSecondaryButton(PhoneCopy::dontMatch, buttons);
  differ->setObjectName(QStringLiteral("phone-codes-differ"));
  differ->setIcon(kit::icons::close);
  differ->setAction(std::move(onDiffer));
  // Both answers get the same kind of button and the same minimum width, so neither stands out as
  // the expected one.
  for (kit::VnSecondaryButton* b : {match, differ}) {
    b->setMinimumWidth(kButtonMinWidth);
    wrap->addWidget(b);
  }
  column_->addWidget(buttons);
  timeHolder_ = new QWidget(running_);
  auto* timeColumn = new QVBoxLayout(timeHolder_);
  timeColumn->setContentsMargins(0, kTimeGap, 0, 0);
  column_->addWidget(timeHolder_);

  deadlineTimer_.setSingleShot(true);
  // A coarse timer may be off by about 5 percent, which is 3 seconds on a one-minute deadline.
  deadlineTimer_.setTimerType(Qt::PreciseTimer);
  connect(&deadlineTimer_, &QTimer::timeout, this, [this] {
    // Remembered because the timer may fire just before the clock reaches the deadline; over()
    // would then still say no, and no later timeout would refresh the panel.
    expired_ = true;
    refresh();
  });
  arm();
  refresh();
  // The panel itself takes the focus, not a button: a stray Enter decides nothing.
  QPointer<ComparePanel> self = this;
  afterFrame(registry_, this, [self] {
    if (self) self->setFocus(Qt::OtherFocusReason);
  });
}

void ComparePanel::setInputs(CompareInputs inputs) {
  // Compared before inputs_ is replaced. Only a changed deadline clears expired_ and restarts the
  // timer, so setting the same inputs again does not reopen an expired panel.
  const bool newDeadline = inputs.deadline != inputs_.deadline;
  inputs_ = std::move(inputs);
  if (newDeadline) {
    expired_ = false;
    arm();
  }
  check_->setLine(PhoneCopy::checkSameNumbers(phonelink::cleanPhoneName(inputs_.phoneName)));
  digits_->setCode(inputs_.code);
  refresh();
}

void ComparePanel::arm() {
  deadlineTimer_.stop();
  if (!inputs_.deadline) return;
  // A deadline already past gives 0, not a negative interval, and the timer fires on the next pass
  // of the event loop. Without a deadline the timer stays stopped.
  const qint64 ms = std::max<qint64>(0, nowOf(registry_).msecsTo(*inputs_.deadline));
  deadlineTimer_.start(std::chrono::milliseconds(ms));
}

// The clock is asked as well as the flag, so a refresh after the deadline shows the ring even if
// the timeout has not been delivered yet.
bool ComparePanel::over() const {
  return expired_ || (inputs_.deadline && nowOf(registry_) >= *inputs_.deadline);
}

// Brings every changing part in line with inputs_. The countdown is created when a deadline first
// appears, updated while there is one, and deleted when it goes away.
void ComparePanel::refresh() {
  const bool isOver = over();
  ring_->setVisible(isOver);
  running_->setVisible(!isOver);
  lastTry_->setVisible(inputs_.failures >= 2);
  if (inputs_.deadline && !timeLeft_) {
    timeLeft_ = new CompareTimeLeft(registry_, *inputs_.deadline, inputs_.canExtend, onMoreTime_, timeHolder_);
    timeHolder_->layout()->addWidget(timeLeft_);
  } else if (inputs_.deadline && timeLeft_) {
    timeLeft_->setInputs(*inputs_.deadline, inputs_.canExtend);
  } else if (!inputs_.deadline && timeLeft_) {
    delete timeLeft_;
    timeLeft_ = nullptr;
  }
  timeHolder_->setVisible(timeLeft_ != nullptr);
}

void ComparePanel::keyPressEvent(QKeyEvent* event) {
  // Enter is taken only while the panel itself has the focus, and accepting it keeps it from
  // reaching a parent widget. With the focus on a button this branch is skipped.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && hasFocus()) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace vn::phone
