// The dialog host and the start flow's dialogs.
#include "desktop/features/transcription/transcription_dialogs.h"

#include "desktop/features/transcription/model_import.h"
#include "desktop/features/transcription/speed_result_lines.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "desktop/features/transcription/transcription_screen_texts.h"
#include "desktop/features/transcription/transcription_settings_cards.h"
#include "desktop/features/transcription/transcription_texts.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/overlays/window_dialogs.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/util/async/promise.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vn::transcription {

using desktoptheme::VnContext;
using desktoptheme::VnType;
using kit::makeStyledLabel;

namespace {

// Shows modal transcription dialogs as a widget laid over the whole window of the calling view,
// and gives each one's answer to a waiting coroutine. showTranscriptionDialog makes the host, lets
// a builder fill its card and then waits on a promise; a button, a barrier click or the host's
// destruction settles that promise once. The speed-test offer, the start notice and the
// transcribe-again question each pass in a builder and turn the integer that comes back into their
// own result. The provider at the end binds these functions to the current tools and file picker.
constexpr int kMaxWidth = 520;
// Used twice: as the least gap between card and window edge, and as the card's inner padding.
constexpr int kMargin = 24;

}  // namespace

// Covers the window at once and takes the focus, before there is a card. Until setCard runs,
// painting shows just the scrim, and place() does nothing.
TranscriptionDialogHost::TranscriptionDialogHost(QWidget* window, std::function<void(std::optional<int>)> done)
    : QWidget(window), done_(std::move(done)), fade_(new QGraphicsOpacityEffect(this)), entrance_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("transcription-dialog"));
  kit::markWindowDialog(this);
  // paintEvent draws the scrim and the card's frame itself, so no style sheet background is wanted
  // here.
  setAttribute(Qt::WA_StyledBackground, false);
  setFocusPolicy(Qt::StrongFocus);
  setGraphicsEffect(fade_);
  // The duration may come back as zero. Then the host starts fully opaque and the animation is
  // never started; otherwise it starts at opacity 0 and the animation carries it to 1.
  const auto duration = desktoptheme::VnMotion::of(window, kOpen);
  entrance_->setStartValue(0.0);
  entrance_->setEndValue(1.0);
  entrance_->setDuration(static_cast<int>(duration.count()));
  connect(entrance_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { fade_->setOpacity(v.toDouble()); });
  fade_->setOpacity(duration.count() == 0 ? 1.0 : 0.0);
  // The host is a plain child and does not follow its window's size by itself; eventFilter copies
  // each resize.
  window->installEventFilter(this);
  setGeometry(window->rect());
  show();
  raise();
  setFocus(Qt::PopupFocusReason);
  if (duration.count() > 0) entrance_->start();
}

// Settles the promise with no answer if finish() has not run, so the coroutine that waits on the
// dialog is not left hanging. After finish() the flag keeps done_ from being called a second time.
TranscriptionDialogHost::~TranscriptionDialogHost() {
  // A window that closes under the dialog dismisses it.
  if (!finished_ && done_) done_(std::nullopt);
}

// Call it with the finished card: the first placement measures the content that is already in it.
void TranscriptionDialogHost::setCard(QWidget* card) {
  card_ = card;
  // The card is placed again whenever its content changes (a progress bar,
  // a problem line), so it always fits its wrapped text.
  card_->installEventFilter(this);
  place();
}

// Sizes and centres the card for the host's present size. It runs from setCard, after a window
// resize and on each layout request of the card.
void TranscriptionDialogHost::place() {
  if (!card_) return;
  // A 1000 pixel wide window gives 520, a 400 pixel one gives 400 - 48 = 352, and one narrower
  // than 48 gives 0 rather than a negative width.
  const int width = std::min(kMaxWidth, std::max(0, this->width() - 2 * kMargin));
  card_->setFixedWidth(width);
  // Wrapped lines need the height for this width; the size hint guesses a
  // width of its own and cuts them.
  const int tall = card_->hasHeightForWidth() ? card_->heightForWidth(width) : card_->sizeHint().height();
  // The height for the width can fall below what the card's layout needs at least, so the larger
  // of the two wins.
  const int cardHeight = std::max(tall, card_->minimumSizeHint().height());
  // In a 1000 by 700 window a card of 520 by 300 lands at x 240, y 200. A card 680 high would get
  // y 10, so the margin lifts that to 24 and its title stays clear of the window's top edge.
  card_->setGeometry(QRect(QPoint((this->width() - width) / 2, std::max(kMargin, (height() - cardHeight) / 2)),
                           QSize(width, cardHeight)));
}

void TranscriptionDialogHost::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& palette = VnContext::vn(this);
  p.fillRect(rect(), palette.scrim);
  if (card_) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette.border);
    p.setBrush(palette.popover);
    // Half a pixel outward on each side puts the one pixel border just outside the card's
    // geometry, where the card's own widgets do not cover it, and keeps its straight edges sharp.
    p.drawRoundedRect(QRectF(card_->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5), 12, 12);
  }
}

void TranscriptionDialogHost::mousePressEvent(QMouseEvent* event) {
  // A press that no widget in the card took travels up to the host. It is not a barrier click and
  // must not dismiss the dialog.
  if (card_ && card_->geometry().contains(event->position().toPoint())) return;
  event->accept();
  // With a barrier action set, the host does not close by itself; the action has to lead to
  // close() if the dialog is to go.
  if (barrierAction_) {
    barrierAction_();
    return;
  }
  finish(std::nullopt);
}

// Keys that the focused widget leaves unhandled end here. Accepting them keeps them from
// travelling on to the window behind the dialog.
void TranscriptionDialogHost::keyPressEvent(QKeyEvent* event) {
  // Escape does not close a transcription dialog.
  event->accept();
}

// Watches two objects: the window for its size, and the card for changes in its content. The
// events are only observed and still reach their targets.
bool TranscriptionDialogHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    place();
  }
  if (watched == card_ && event->type() == QEvent::LayoutRequest) place();
  return QWidget::eventFilter(watched, event);
}

// The single way out for buttons and barrier clicks. The flag is set first, so a second click or
// the destructor finds the dialog already answered.
void TranscriptionDialogHost::finish(std::optional<int> answer) {
  if (finished_) return;
  finished_ = true;
  hide();
  // The call often comes from a button inside the card. Deleting the host at once would destroy
  // that button while its handler is still running.
  deleteLater();
  if (done_) done_(answer);
}

// Without a context there is no window to cover, so the answer is none right away and the builder
// never runs. The host belongs to the window and deletes itself once answered.
QCoro::Task<std::optional<int>> showTranscriptionDialog(QWidget* context, DialogBuilder builder) {
  if (!context) co_return std::nullopt;
  async::Promise<std::optional<int>> answer;
  // The callback keeps its own copy of the promise, so the host can still settle it from its
  // destructor.
  auto* host = new TranscriptionDialogHost(context->window(), [answer](std::optional<int> a) { answer.complete(a); });
  auto* card = new QWidget(host);
  card->setObjectName(QStringLiteral("transcription-dialog-card"));
  auto* frame = new QVBoxLayout(card);
  frame->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  // The builder gets the card as parent and the host as its control, which its buttons use to
  // close the dialog.
  frame->addWidget(builder(card, *host));
  host->setCard(card);
  // The host is already visible, and Qt leaves a child added to a visible parent hidden until it
  // is shown.
  card->show();
  auto waiting = answer.wait();
  co_return co_await std::move(waiting);
}

namespace {

// A title, the body's lines and the actions at the end, as every
// transcription dialog is laid out.
struct Action {
  // Becomes the button's object name, by which showStartNotice finds its start button again.
  QString key;
  QString label;
  bool primary = false;
  std::function<void()> run;  // none: disabled
};

// Puts title, body and buttons into one column. Actions appear in the order given, pushed to the
// end of the row by the stretch before them.
QWidget* dialogFrame(QWidget* parent, const QString& title, const std::vector<QWidget*>& body,
                     const std::vector<Action>& actions) {
  const auto& palette = VnContext::vn(parent);
  const VnType type(palette);
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* heading = makeStyledLabel(title, type.modalTitle(), box, true);
  heading->setObjectName(QStringLiteral("dialog-title"));
  column->addWidget(heading);
  for (QWidget* w : body) {
    // The body parts were made as children of the card; from here the box owns them and they go
    // when it goes.
    w->setParent(box);
    column->addWidget(w);
  }
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (const Action& a : actions) {
    // The two button classes need a common type for the conditional, hence the cast of the first
    // arm to the base.
    kit::VnButtonBase* button = a.primary ? static_cast<kit::VnButtonBase*>(new kit::VnPrimaryButton(a.label, box))
                                          : new kit::VnSecondaryButton(a.label, box);
    button->setObjectName(a.key);
    if (a.run) button->setAction(a.run);
    row->addWidget(button);
  }
  column->addLayout(row);
  return box;
}

QLabel* bodyText(QWidget* parent, const QString& key, const QString& text, bool rich = false) {
  const VnType type(VnContext::vn(parent));
  auto* label = makeStyledLabel(text, type.body(), parent, true);
  if (rich) label->setTextFormat(Qt::RichText);
  label->setObjectName(key);
  return label;
}

// The host is known here as a QWidget, so the cast crosses over to its DialogControl side. A host
// that is already gone gives a null pointer, and nothing happens.
void closeHost(const QPointer<QWidget>& host, int answer) {
  if (auto* control = dynamic_cast<DialogControl*>(host.data())) control->close(answer);
}

// The test's views for the dialog, the current one first, until the handle
// goes. The handle keeps the stream: a listener holds it only weakly.
std::shared_ptr<void> watchViews(const std::shared_ptr<TranscriptionTools>& tools,
                                 std::function<void(const SpeedTestView&)> onView) {
  // Members are destroyed from last to first: the context goes before the stream, so the listener
  // is cut off before its source is released.
  struct Watch {
    ToolStream<SpeedTestView> stream;
    QObject context;
  };
  auto watch = std::make_shared<Watch>();
  watch->stream = tools->watchSpeedTest();
  services::listen<SpeedTestView>(watch->stream, &watch->context, std::move(onView));
  // As a shared_ptr<void> the handle hides its type but still destroys the Watch correctly when
  // the last copy goes.
  return watch;
}

void reportStartFailure(const QString& doing, std::exception_ptr error) {
  diagnostics::AppLog::error(QStringLiteral("transcription: ") + doing, error);
}

// The enum answer crosses the host as an integer, with -1 for a dialog that ended without a
// choice, and is cast back after the wait.
QCoro::Task<std::optional<SpeedAskAnswer>> showSpeedTestOffer(std::shared_ptr<TranscriptionTools> tools,
                                                              QWidget* context, QString title, int minutes,
                                                              std::function<QCoro::Task<bool>()> start) {
  const platform::VnPlatform platform = platform::vnPlatformOf(context);
  // Captures by value, because the parts built here go on using the tools and the start function
  // after the builder has returned.
  auto shown = showTranscriptionDialog(context, [=](QWidget* parent, DialogControl& control) {
    SpeedTestDialogParts parts;
    parts.title = title;
    parts.minutes = minutes;
    parts.start = start;
    parts.watch = [tools](std::function<void(const SpeedTestView&)> onView) { return watchViews(tools, std::move(onView)); };
    parts.stop = [tools] { tools->stopSpeedTest(); };
    parts.report = reportStartFailure;
    parts.resultLines = [](const SpeedResultView& result, const QString& modelName, QWidget* linesParent) {
      const desktoptheme::VnType type(VnContext::vn(linesParent));
      return makeSpeedResultLines(result, modelName, linesParent, type.modalTitle().withSize(SpeedTestDialog::kResultSize));
    };
    parts.platform = platform;
    // Points at the host, whose child tree holds the dialog, so the answer callback can reach it
    // for as long as the dialog is up.
    DialogControl* ctl = &control;
    auto* dialog = new SpeedTestDialog(std::move(parts), [ctl](std::optional<SpeedAskAnswer> answer) {
      ctl->close(answer ? static_cast<int>(*answer) : -1);
    }, parent);
    // Before the test the barrier dismisses the offer; once it runs, the
    // barrier closes the dialog with `test` and the test goes on.
    QPointer<SpeedTestDialog> guarded(dialog);
    control.setBarrierAction([guarded] {
      if (guarded) guarded->dismiss();
    });
    return dialog;
  });
  const std::optional<int> answer = co_await std::move(shown);
  // No answer arrives in two forms: an empty optional when the host itself was dismissed or
  // destroyed, and -1 when the dialog reported none. Both become an empty result.
  if (!answer || *answer < 0) co_return std::nullopt;
  co_return static_cast<SpeedAskAnswer>(*answer);
}

constexpr kit::VnIcon kFolder{0x1F4C1};

// The start dialog's model import: the "Import a model file" button, the copy
// progress while a copy runs, and the message of the last import. While a
// copy runs the start button waits.
class StartImport final : public QWidget {
 public:
  explicit StartImport(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(10);
    button_ = new kit::VnSecondaryButton(QStringLiteral("Import a model file"), this);
    button_->setObjectName(QStringLiteral("start-import"));
    button_->setIcon(kFolder);
    auto* row = new QHBoxLayout;
    row->addWidget(button_);
    row->addStretch(1);
    layout_->addLayout(row);
  }

  void setImport(std::function<void()> import) { button_->setAction(std::move(import)); }
  // Called after the constructor, because the start button is made later, with the dialog's frame.
  // It may be null when the dialog offers no start.
  void setStartButton(QWidget* start) { start_ = start; }

  // Also drops the message of an earlier import, so progress and message are never shown together.
  void copying(double fraction) {
    message_.reset();
    progress_ = fraction;
    show();
  }

  // Ends the busy state and frees the start button. An empty message leaves the space below the
  // button blank.
  void finished(QString message) {
    progress_.reset();
    message_ = std::move(message);
    show();
  }

 private:
  // Rebuilds what stands below the button from progress_ and message_. Inside this class the name
  // hides QWidget::show(), so a plain show() here means this rebuild.
  void show() {
    // The test is whether a value is present, not how large it is: copying(0.0) already counts as
    // a running copy.
    button_->setBusy(progress_.has_value());
    if (start_) start_->setEnabled(!progress_);
    // The old part is thrown away on every progress step. The QPointer makes the first call, with
    // nothing to delete, harmless.
    delete extra_;
    extra_ = new QWidget(this);
    auto* column = new QVBoxLayout(extra_);
    column->setContentsMargins(0, 0, 0, 0);
    const auto& palette = VnContext::vn(this);
    const VnType type(palette);
    if (progress_) {
      auto* bar = new kit::VnProgressBar(extra_);
      bar->setObjectName(QStringLiteral("start-import-progress"));
      bar->setValue(*progress_);
      column->addWidget(bar);
      column->addWidget(makeStyledLabel(QStringLiteral("Copying the model file"), type.caption(), extra_, true));
    }
    if (message_ && !message_->isEmpty()) {
      auto* text = makeStyledLabel(*message_, type.body().withColor(palette.danger), extra_, true);
      text->setObjectName(QStringLiteral("start-import-problem"));
      column->addWidget(text);
    }
    layout_->addWidget(extra_);
    // Added to a section that may already be on screen, the new part would otherwise stay hidden.
    extra_->show();
  }

  QVBoxLayout* layout_;
  kit::VnButtonBase* button_ = nullptr;
  // The dialog's frame owns this button; the guarded pointer turns null if it goes first.
  QPointer<QWidget> start_;
  QPointer<QWidget> extra_;
  std::optional<double> progress_;
  std::optional<QString> message_;
};

// Runs detached from the click that began it, so it takes everything by value. The user can close
// the dialog during either wait, which is why the section is checked again after each one.
QCoro::Task<void> importFromStart(QPointer<StartImport> section, QPointer<QWidget> host,
                                  std::shared_ptr<TranscriptionTools> tools, ModelFilePicker picker,
                                  EngineModelInfo wanted, platform::VnPlatform platform) {
  if (!picker || !tools) co_return;
  auto picking = picker();
  const std::optional<QString> path = co_await std::move(picking);
  // No path means that nothing was picked, and the dialog stays as it was.
  if (!path || !section) co_return;
  // Shows the bar and blocks the start button before the first progress report arrives.
  section->copying(0.0);
  auto importing = importModelFile(tools, *path, [section](double fraction) {
    if (section) section->copying(fraction);
  });
  const ModelImportResult result = co_await std::move(importing);
  if (!section) co_return;
  if (!result.problem && result.row && result.row->id() == wanted.id()) {
    // The model the book needs is in place: the start goes ahead.
    closeHost(host, 1);
    co_return;
  }
  // Two cases end here: the import failed, or it brought in a model other than the wanted one. The
  // dialog stays open for both, with the matching message.
  section->finished(result.problem
                        ? copy::importProblem(result)
                        : copy::importedOther(platform, result.row ? result.row->label : QStringLiteral("That model"),
                                              wanted.label));
}

QCoro::Task<bool> showStartNotice(QWidget* context, StartNotice notice, std::shared_ptr<TranscriptionTools> tools,
                                  ModelFilePicker picker) {
  const platform::VnPlatform platform = platform::vnPlatformOf(context);
  auto shown = showTranscriptionDialog(context, [notice, platform, tools, picker](QWidget* parent, DialogControl& control) {
    std::vector<QWidget*> body;
    // Only a long book gets the time estimate and the tips; a short one that needs a download
    // shows just the model note and the import.
    if (notice.isLong) {
      body.push_back(bodyText(parent, QStringLiteral("start-estimate"),
                              copy::timeEstimate(platform, notice.duration, notice.label, notice.estimate,
                                                 notice.model.label, notice.source)));
      for (const QString& tip : copy::longBullets(platform)) {
        body.push_back(bodyText(parent, QStringLiteral("start-tip"), QStringLiteral("\u2022 ") + tip));
      }
    }
    DialogControl* ctl = &control;
    // Lets a detached import find out that the host is gone before it tries to close it.
    QPointer<QWidget> host(dynamic_cast<QWidget*>(ctl));
    StartImport* import = nullptr;
    if (notice.needsDownload) {
      body.push_back(bodyText(parent, QStringLiteral("start-model-note"),
                              copy::modelNote(platform, notice.model.size, notice.folder, notice.model.label, notice.online)));
      import = new StartImport(parent);
      QPointer<StartImport> section(import);
      import->setImport([=] {
        // A button's action cannot wait for a coroutine, so the import is started and left to run
        // by itself.
        diagnostics::runDetached(importFromStart(section, host, tools, picker, notice.model, platform));
      });
      body.push_back(import);
    }
    std::vector<Action> actions{{QStringLiteral("start-cancel"), QStringLiteral("Not now"), false, [ctl] { ctl->close(0); }}};
    // Download needed while offline leaves "Not now" alone. In the other three combinations the
    // start button is there too.
    if (!(notice.needsDownload && !notice.online)) {
      actions.push_back({QStringLiteral("start-go"),
                         notice.needsDownload ? QStringLiteral("Download and transcribe") : QStringLiteral("Start transcribing"),
                         true, [ctl] { ctl->close(1); }});
    }
    QWidget* frame = dialogFrame(parent, copy::startTitle(notice.isLong, notice.needsDownload), body, actions);
    // The search finds nothing when the start action was left out; the section accepts that null.
    if (import) import->setStartButton(frame->findChild<QWidget*>(QStringLiteral("start-go")));
    return frame;
  });
  const std::optional<int> answer = co_await std::move(shown);
  // An empty optional does not equal 1, so a dismissed dialog counts as no, just as the 0 from
  // "Not now" does.
  co_return answer == 1;
}

// Without a chapter title the whole book's form, else the chapter's.
QCoro::Task<bool> showRetranscribeOf(QWidget* context, std::optional<QString> chapterTitle,
                                     std::optional<QString> estimate) {
  auto shown = showTranscriptionDialog(context, [chapterTitle, estimate](QWidget* parent, DialogControl& control) {
    const QString body = chapterTitle ? QStringLiteral("This chapter's transcript is replaced. Other chapters are not "
                                                       "touched. Read along skips this chapter until it is done.")
                                      : QStringLiteral("The transcript is erased and made again from the start. The audio "
                                                       "is kept. Read along waits until the new transcript is ready.");
    std::vector<QWidget*> parts{bodyText(parent, QStringLiteral("retranscribe-body"), body)};
    // Without an estimate the line is left out altogether.
    if (estimate) parts.push_back(bodyText(parent, QStringLiteral("retranscribe-estimate"), *estimate));
    DialogControl* ctl = &control;
    const QString title = chapterTitle ? copy::retranscribeChapterTitle(*chapterTitle)
                                       : QStringLiteral("Transcribe this audiobook again?");
    return dialogFrame(parent, title, parts,
                       {{QStringLiteral("retranscribe-cancel"), QStringLiteral("Cancel"), false, [ctl] { ctl->close(0); }},
                        {QStringLiteral("retranscribe-confirm"), QStringLiteral("Transcribe again"), true,
                         [ctl] { ctl->close(1); }}});
  });
  const std::optional<int> answer = co_await std::move(shown);
  co_return answer == 1;
}

QCoro::Task<bool> showRetranscribe(QWidget* context, std::optional<QString> estimate) {
  return showRetranscribeOf(context, std::nullopt, std::move(estimate));
}

QCoro::Task<bool> showRetranscribeChapter(QWidget* context, QString chapterTitle, std::optional<QString> estimate) {
  // A title that is present selects the chapter's form, even if its text is empty.
  return showRetranscribeOf(context, std::move(chapterTitle), std::move(estimate));
}

}  // namespace

const services::Provider<TranscriptionDialogs> transcriptionDialogsProvider{
    "transcriptionDialogsProvider",
    [](services::Ref& ref) {
      // The closures below keep their own shared pointer to the tools, so a dialog that is open
      // holds on to the tools it started with.
      std::shared_ptr<TranscriptionTools> tools = ref.watch(transcriptionToolsProvider);
      ModelFilePicker picker = ref.watch(modelFilePickerProvider);
      auto startNotice = [tools, picker](QWidget* context, StartNotice notice) {
        return showStartNotice(context, std::move(notice), tools, picker);
      };
      auto speedTest = [tools](QWidget* context, QString title, int minutes, std::function<QCoro::Task<bool>()> start) {
        return showSpeedTestOffer(tools, context, std::move(title), minutes, std::move(start));
      };
      return TranscriptionDialogs{speedTest, startNotice, showRetranscribe, showRetranscribeChapter};
    }};

}  // namespace vn::transcription
