// The speed test dialog's three faces and its answer.
#include "desktop/features/transcription/speed_test/speed_test_dialog.h"

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/layout/clear_layout.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "shared/features/transcription/transcription_copy.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace vn::transcription {

namespace {

using desktoptheme::VnTypeContext;

// How often the bar follows the time gone by, and how much of the bar that
// time may fill before the test itself says it is further on.
constexpr std::chrono::milliseconds kProgressTick{500};
constexpr double kEstimatedShare = 0.9;

QLabel* textLabel(const QString& text, const theme::VnTextStyle& style, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setFont(style.font());
  QPalette palette = label->palette();
  // Only the text colour changes; the rest of the label's own palette is kept.
  palette.setColor(QPalette::WindowText, style.color);
  label->setPalette(palette);
  return label;
}

// The speed alone, for a dialog given no result lines.
QWidget* speedLine(const SpeedResultView& result, const QString&, QWidget* parent) {
  // One decimal below 10, whole numbers from there: 4.26 gives "4.3× real time" and 12.6 gives
  // "13× real time".
  const QString times = result.speed < 10 ? QString::number(result.speed, 'f', 1) : QString::number(qRound(result.speed));
  auto* label = textLabel(times + QStringLiteral("× real time"),
                          VnTypeContext::type(parent).h1().withSize(SpeedTestDialog::kResultSize), parent);
  label->setObjectName(QStringLiteral("speed-result"));
  return label;
}

// Adds a named button to the actions row.
template <class Button>
Button* action(QHBoxLayout* row, QWidget* parent, const QString& label, const char* name, std::function<void()> run) {
  auto* button = new Button(label, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAction(std::move(run));
  row->addWidget(button);
  return button;
}

// The phase done alone is not enough: without a result, with noSetup set or with a speed of 0,
// showResult says that the test could not finish. The result is checked before it is dereferenced.
bool measured(const SpeedTestView& view) {
  return view.phase == SpeedTestPhase::done && view.result && !view.result->noSetup && view.result->speed > 0;
}

}  // namespace

// Builds the lasting frame once: the heading, the body and the actions row. Later faces only
// replace what is inside body_ and actions_. render() comes last because it needs all three, and
// the fallback for resultLines is set before any result can be drawn.
SpeedTestDialog::SpeedTestDialog(SpeedTestDialogParts parts, std::function<void(std::optional<SpeedAskAnswer>)> onClose,
                                 QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("speed-test-dialog"));
  setMaximumWidth(kMaxWidth);
  if (!parts_.resultLines) parts_.resultLines = speedLine;
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(24, 24, 24, 24);
  frame->setSpacing(16);
  heading_ = textLabel(QString(), VnTypeContext::type(this).modalTitle(), this);
  heading_->setObjectName(QStringLiteral("dialog-title"));
  frame->addWidget(heading_);
  body_ = new QVBoxLayout();
  body_->setSpacing(12);
  frame->addLayout(body_);
  actions_ = new QHBoxLayout();
  actions_->setSpacing(8);
  frame->addLayout(actions_);
  render();
}

// Ends the runs that begin() and the watch callback hold, so a start that finishes later, or a
// late view, returns before it touches this destroyed dialog.
SpeedTestDialog::~SpeedTestDialog() { liveness_.end(); }

void SpeedTestDialog::clearBodyAndActions() {
  kit::clearLayout(body_, kit::LayoutWidgets::retire);
  kit::clearLayout(actions_, kit::LayoutWidgets::retire);
  // Both pointers are dropped with the old face, so the timer and render() cannot update widgets
  // that have left the layout.
  bar_.clear();
  status_.clear();
}

void SpeedTestDialog::render() {
  // Until accept() the face is the ask. After it, done and failed show the result, and every other
  // phase, idle included, shows progress.
  const Face face = !testing_ ? Face::ask
                    : view_.phase == SpeedTestPhase::done || view_.phase == SpeedTestPhase::failed ? Face::result
                                                                                                    : Face::progress;
  // The progress face is updated in place. Rebuilding it for each view would replace the Stop
  // button and take the keyboard focus again.
  if (face == Face::progress && face_ == Face::progress) {
    bar_->setValue(shownProgress());
    const QString line = TranscriptionCopy::speedStatus(view_).value_or(QString());
    status_->setText(line);
    status_->setAccessibleName(line);
    return;
  }
  face_ = face;
  clearBodyAndActions();
  switch (face) {
    case Face::ask: showAsk(); break;
    case Face::progress: showProgress(); break;
    case Face::result: showResult(); break;
  }
}

void SpeedTestDialog::showAsk() {
  const QString computer = platform::VnWords::thisComputer(parts_.platform);
  heading_->setText(QStringLiteral("Test ") + computer + QStringLiteral(" first?"));
  // A length of 0 or less is shown as 1 minute.
  const int minutes = std::max(1, parts_.minutes);
  const QString about = minutes == 1 ? QStringLiteral("About 1 minute, then ")
                                     : QStringLiteral("About %1 minutes, then ").arg(minutes);
  // The label reads its text as HTML, so the title is escaped: a book called "A <b> C" keeps its
  // angle brackets instead of turning bold.
  auto* text = textLabel(about.toHtmlEscaped() + QStringLiteral("<i>") + parts_.title.toHtmlEscaped() +
                             QStringLiteral("</i>") +
                             (QStringLiteral(" starts at ") + computer + QStringLiteral("'s fastest speed.")).toHtmlEscaped(),
                         VnTypeContext::type(this).body(), this);
  text->setTextFormat(Qt::RichText);
  text->setObjectName(QStringLiteral("speed-ask-body"));
  body_->addWidget(text);

  actions_->addStretch();
  action<kit::VnSecondaryButton>(actions_, this, QStringLiteral("Transcribe now"), "speed-now",
                                 [this] { close(SpeedAskAnswer::now); });
  action<kit::VnPrimaryButton>(actions_, this, QStringLiteral("Test, then transcribe"), "speed-test",
                               [this] { accept(); });
}

void SpeedTestDialog::showProgress() {
  heading_->setText(QStringLiteral("Speed test"));
  bar_ = new kit::VnProgressBar(this);
  bar_->setObjectName(QStringLiteral("speed-progress"));
  bar_->setValue(shownProgress());
  body_->addWidget(bar_);
  const QString line = TranscriptionCopy::speedStatus(view_).value_or(QString());
  status_ = textLabel(line, VnTypeContext::type(this).helper(), this);
  status_->setObjectName(QStringLiteral("speed-status"));
  status_->setAccessibleName(line);
  body_->addWidget(status_);
  // Takes the keyboard focus, so no button is pressed by a stray Return.
  auto* focus = new QWidget(this);
  focus->setObjectName(QStringLiteral("speed-focus"));
  focus->setFocusPolicy(Qt::StrongFocus);
  focus->setFixedSize(0, 0);
  body_->addWidget(focus);
  focus->setFocus();

  actions_->addStretch();
  // Stopping the test still answers `test`, because the start was already requested in begin() and
  // the caller must not start the book a second time.
  action<kit::VnSecondaryButton>(actions_, this, QStringLiteral("Stop"), "speed-stop", [this] {
    if (parts_.stop) parts_.stop();
    close(SpeedAskAnswer::test);
  });
}

void SpeedTestDialog::showResult() {
  heading_->setText(TranscriptionCopy::benchmarkTitle(parts_.platform));
  // measured() also guarantees that view_.result holds a value for the dereference below.
  if (measured(view_)) {
    body_->addWidget(parts_.resultLines(*view_.result, TranscriptionCopy::modelName(view_.result->model), this));
  } else {
    auto* text = textLabel(QStringLiteral("The test could not finish."), VnTypeContext::type(this).body(), this);
    text->setObjectName(QStringLiteral("speed-could-not-finish"));
    body_->addWidget(text);
    if (const std::optional<QString> why = TranscriptionCopy::speedCause(view_)) {
      auto* reason = textLabel(*why, VnTypeContext::type(this).helper(), this);
      reason->setObjectName(QStringLiteral("speed-why"));
      body_->addWidget(reason);
    }
  }
  actions_->addStretch();
  action<kit::VnPrimaryButton>(actions_, this, QStringLiteral("Done"), "speed-done",
                               [this] { close(SpeedAskAnswer::test); })
      ->setFocus();
}

// Only differences between two readings are used, so the clock's starting point does not matter.
// The steady clock is not moved by changes to the system time.
qint64 SpeedTestDialog::now() const {
  if (parts_.nowMs) return parts_.nowMs();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Shows the larger of the reported progress and the estimate by time. With 2 minutes expected and
// 60 s gone, the estimate is 0.5 × 0.9 = 0.45: a reported 0.3 shows 0.45, a reported 0.6 shows
// 0.6. When the test overruns, the estimate stays at 0.9.
double SpeedTestDialog::shownProgress() const {
  const double expected = std::max(1, parts_.minutes) * 60'000.0;
  const double gone = std::clamp(static_cast<double>(now() - testedSinceMs_) / expected, 0.0, 1.0);
  return std::max(view_.progress, gone * kEstimatedShare);
}

// The order matters. testing_ is set before subscribing because onView ignores views until then,
// and the start time is set before anything draws the bar. The subscription comes before begin(),
// so the first view delivered is the state from before this test.
void SpeedTestDialog::accept() {
  if (testing_ || closed_) return;
  testing_ = true;
  testedSinceMs_ = now();
  tick_ = new QTimer(this);
  tick_->setInterval(kProgressTick);
  connect(tick_, &QTimer::timeout, this, [this] {
    // The timer keeps running after the progress face is gone, so the face and the bar are checked
    // at each tick.
    if (bar_ && face_ == Face::progress) bar_->setValue(shownProgress());
  });
  tick_->start();
  const auto run = liveness_.run();
  if (parts_.watch) {
    subscription_ = parts_.watch([this, run](const SpeedTestView& view) {
      if (!run.ended()) onView(view);
    });
  }
  // onView may have ignored the first view without drawing, so the change from the ask to the
  // progress face is drawn here.
  render();
  begin();
}

// Starts the book and handles only the outcomes that end the dialog. When a job took the test
// request, the dialog stays open and the views from onView drive it.
QCoro::Task<void> SpeedTestDialog::begin() {
  const auto run = liveness_.run();
  bool took = true;
  std::exception_ptr failure;
  try {
    if (parts_.start) {
      QCoro::Task<bool> starting = parts_.start();
      took = co_await std::move(starting);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Must come before any use of a member: the dialog may have been destroyed while the start was
  // awaited. The failure is kept in a local until this check has passed.
  if (run.ended()) co_return;
  if (failure) {
    if (parts_.report) parts_.report(QStringLiteral("while starting a book with the test"), failure);
    close(std::nullopt);
  } else if (!took) {
    // The book started but no job took the test, so there is no progress to follow.
    close(SpeedAskAnswer::test);
  }
}

void SpeedTestDialog::onView(const SpeedTestView& view) {
  if (!testing_ || closed_) return;
  // Used up even by an idle view. If the first view is idle, the next one counts as belonging to
  // this test, whatever its phase.
  const bool first = std::exchange(firstView_, false);
  if (view.phase == SpeedTestPhase::idle) return;
  // A first view that is not under way is what an earlier test left.
  if (first && view.phase != SpeedTestPhase::downloading && view.phase != SpeedTestPhase::trying) return;
  // A test stopped elsewhere (its job was cancelled) leaves nothing to show.
  if (view.phase == SpeedTestPhase::failed && view.trouble == SpeedTestTrouble::stopped) {
    close(SpeedAskAnswer::test);
    return;
  }
  view_ = view;
  render();
}

// Before the test this means cancelled, with no answer. Once testing, the start has been
// requested, so the answer has to be `test`.
void SpeedTestDialog::dismiss() { close(testing_ ? std::optional(SpeedAskAnswer::test) : std::nullopt); }

void SpeedTestDialog::keyPressEvent(QKeyEvent* event) {
  // Escape does not close a transcription dialog.
  if (event->key() == Qt::Key_Escape) {
    // Accepting the event keeps Qt from passing the key on to the parent widget.
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Stop, Done, dismiss(), a stopped view and the end of begin() can all lead here. closed_ is set
// before the callback, so the first answer wins and a nested or later call does nothing. The
// subscription is released first, and onClose_ runs last.
void SpeedTestDialog::close(std::optional<SpeedAskAnswer> answer) {
  if (closed_) return;
  closed_ = true;
  subscription_.reset();
  if (onClose_) onClose_(answer);
}

}  // namespace vn::transcription
