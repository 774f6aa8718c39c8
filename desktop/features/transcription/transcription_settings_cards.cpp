// The speed card and the model files card.
#include "desktop/features/transcription/transcription_settings_cards.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/transcription/model_import.h"
#include "desktop/features/transcription/speed_result_lines.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "desktop/platform/url_opener.h"
#include "desktop/features/transcription/transcription_texts.h"
#include "desktop/features/transcription/transcription_widgets.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/layout/scroll_keeper.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/prefs/engine_models/model_host.h"
#include "shared/features/transcription/transcription_copy.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vn::transcription {

using desktoptheme::VnContext;
using desktoptheme::VnType;
using kit::makeStyledLabel;

namespace {

constexpr kit::VnIcon kBolt{0x26A1};
constexpr kit::VnIcon kFolderIcon{0x1F4C1};

// Has no co_await: the dialog runs its own event loop and blocks until it closes. Other events are
// still handled meanwhile, so the calling card can be gone on return, which importFile checks for.
// Qt returns an empty string on cancel, turned into none here.
QCoro::Task<std::optional<QString>> pickModelFile() {
  const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), QStringLiteral("Choose a model file"),
                                                      QString(), QStringLiteral("Model files (*.bin)"));
  if (chosen.isEmpty()) co_return std::nullopt;
  co_return chosen;
}

// The key becomes the object name, by which a label can be found again; importFile looks up
// "import-result" that way.
QLabel* keyedLabel(const QString& key, const QString& text, const theme::VnTextStyle& style, QWidget* parent) {
  QLabel* label = makeStyledLabel(text, style, parent, true);
  label->setObjectName(key);
  return label;
}

QString troubleText(SpeedTestTrouble trouble) {
  switch (trouble) {
    case SpeedTestTrouble::busy: return QStringLiteral("A transcription is running. Try again when it has finished.");
    case SpeedTestTrouble::couldNotFinish: return QStringLiteral("The test could not finish.");
    case SpeedTestTrouble::stopped: return QStringLiteral("Stopped.");
  }
  return {};
}

// Takes the path by value so that the coroutine frame owns it. The button that started it can be
// deleted by a rebuild while the folder is still being opened.
QCoro::Task<void> openModelFolder(QString path) {
  auto revealing = desktopplatform::revealInFolder(path);
  co_await std::move(revealing);
}

// A finished test can still hold no usable answer: either no setup worked or the speed is 0.
// buildResult and rebuild both ask here, so that they agree on when the result area itself reports
// the failure.
bool hasUsableSetup(const SpeedResultView& result) { return !result.noSetup && result.speed > 0; }

}  // namespace

// The picker is reached through a provider so that a registry can supply another one in place of
// the system dialog, which blocks.
const services::Provider<ModelFilePicker> modelFilePickerProvider{
    "modelFilePickerProvider", [](services::Ref&) -> ModelFilePicker { return pickModelFile; }};

// ---- speed card ----

SpeedCard::SpeedCard(services::Registry& registry, QWidget* parent)
    : QWidget(parent), registry_(registry), tools_(registry.read(transcriptionToolsProvider)), layout_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("speed-card"));
  layout_->setContentsMargins(0, 0, 0, 0);
  // The plan provider is disposed when unwatched, so this watch also keeps alive the plan that
  // rebuild only reads.
  registry_.watch(enginePlanProvider, this, [this](const auto&) { rebuild(); });
  speedViews_ = tools_->watchSpeedTest();
  services::listen<SpeedTestView>(speedViews_, this, [this](const SpeedTestView& v) { onView(v); });
  rebuild();
}

// Turns the stream of test views into the card's own flags. A running view sets watching_ even
// when the test was not started from this card, so its failure is reported here too. Every view
// ends in a full rebuild.
void SpeedCard::onView(const SpeedTestView& view) {
  view_ = view;
  // An idle view leaves starting_ alone: it can arrive between the press and the first sign of
  // work, and clearing the flag then would make the run button active again too early.
  if (view.phase != SpeedTestPhase::idle) starting_ = false;
  if (view.phase == SpeedTestPhase::downloading || view.phase == SpeedTestPhase::trying) {
    watching_ = true;
    trouble_.reset();
  } else if (view.phase == SpeedTestPhase::failed && watching_) {
    watching_ = false;
    // A failed view without a reason is reported as "could not finish", so a failure never goes
    // without a text.
    trouble_ = view.trouble.value_or(SpeedTestTrouble::couldNotFinish);
  } else if (view.phase == SpeedTestPhase::done) {
    watching_ = false;
  }
  rebuild();
}

// The flags are set before the test starts. With watching_ already true, a failure that arrives
// without any running view before it is still recorded, and the rebuild with starting_ set leaves
// the run button without an action, so a second press starts nothing.
void SpeedCard::run() {
  watching_ = true;
  trouble_.reset();
  starting_ = true;
  rebuild();
  diagnostics::runDetached(runTest(QPointer<SpeedCard>(this), tools_));
}

// Static, with a guarded pointer, because the card can be deleted while the test runs. The shared
// pointer keeps the tools alive until the test returns, and no member may be touched before self
// has been checked again.
QCoro::Task<void> SpeedCard::runTest(QPointer<SpeedCard> self, std::shared_ptr<TranscriptionTools> tools) {
  bool failed = false;
  try {
    auto task = tools->runSpeedTest();
    co_await std::move(task);
  } catch (...) {
    failed = true;
  }
  if (!self) co_return;
  if (failed) {
    self->watching_ = false;
    self->trouble_ = SpeedTestTrouble::couldNotFinish;
  }
  // The test may return without any view other than idle having arrived. Without this the run
  // button would stay without its action.
  if (self->starting_) self->starting_ = false;
  // Also needed after success: the rebuild reads speedResult() again and so shows the new
  // measurement.
  self->rebuild();
}

// The order of the tests matters. An existing result is shown even while the plan loads; only
// without one does loading matter, and then an empty placeholder stands in so that "Not measured
// yet." isn't claimed too early.
QWidget* SpeedCard::buildResult(QWidget* parent, bool planLoading, const std::optional<SpeedResultView>& result) {
  const VnType type(VnContext::vn(this));
  if (!result && planLoading) {
    auto* empty = new QWidget(parent);
    empty->setObjectName(QStringLiteral("speed-checking"));
    return empty;
  }
  if (!result) return keyedLabel(QStringLiteral("speed-none"), QStringLiteral("Not measured yet."), type.body(), parent);
  if (!hasUsableSetup(*result)) {
    return keyedLabel(QStringLiteral("speed-could-not-finish"), troubleText(SpeedTestTrouble::couldNotFinish),
                      type.body(), parent);
  }
  QWidget* box = makeSpeedResultLines(*result, TranscriptionCopy::modelName(result->model), parent, type.paneTitle());
  box->setObjectName(QStringLiteral("speed-result"));
  return box;
}

// Builds the whole content anew from the members, the plan and the saved result. Nothing may keep
// a pointer to a child widget across calls, and whatever must survive belongs in a member.
void SpeedCard::rebuild() {
  content_ = replaceContent(layout_, this, content_);
  const auto& palette = VnContext::vn(this);
  const VnType type(palette);
  const bool planLoading = registry_.read(enginePlanProvider).isLoading();
  const std::optional<SpeedResultView> result = tools_->speedResult();
  const bool running = view_.phase == SpeedTestPhase::downloading || view_.phase == SpeedTestPhase::trying;
  const bool available = registry_.read(repositories::transcriptionServiceProvider)->available();

  // The result area already says the test could not finish.
  const bool saidByResult = result && !hasUsableSetup(*result);
  // With trouble_ at couldNotFinish and a result whose speed is 0, buildResult already shows that
  // sentence, so it isn't repeated in red. Busy and stopped are always shown, as the result area
  // says nothing of them.
  const bool showTrouble = trouble_.has_value() && !(*trouble_ == SpeedTestTrouble::couldNotFinish && saidByResult);

  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  auto* head = new QHBoxLayout;
  head->addWidget(makeStyledLabel(TranscriptionCopy::benchmarkTitle(platform::vnPlatformOf(this)), type.bodyLargeStrong(),
                                  content_),
                  1);
  if (running) {
    auto* stop = new kit::VnSecondaryButton(QStringLiteral("Stop"), content_);
    stop->setObjectName(QStringLiteral("stop-speed-test"));
    // Captures the tools rather than the card, so the action does not depend on the card's
    // lifetime.
    stop->setAction([tools = tools_] { tools->stopSpeedTest(); });
    head->addWidget(stop);
  } else {
    auto* runButton = new kit::VnSecondaryButton(QStringLiteral("Run speed test"), content_);
    runButton->setObjectName(QStringLiteral("run-speed-test"));
    runButton->setIcon(kBolt);
    // The button is always there, but gets an action only when the service is available and no
    // start is pending.
    if (available && !starting_) runButton->setAction([this] { run(); });
    head->addWidget(runButton);
  }
  column->addLayout(head);
  column->addWidget(buildResult(content_, planLoading, result));
  if (running) {
    auto* bar = new kit::VnProgressBar(content_);
    bar->setObjectName(QStringLiteral("speed-progress"));
    bar->setValue(view_.progress);
    column->addWidget(bar);
    column->addWidget(makeStyledLabel(TranscriptionCopy::speedStatus(view_).value_or(QString()),
                                      type.caption().withColor(palette.textSecondary), content_, true));
  }
  if (showTrouble) {
    column->addWidget(keyedLabel(QStringLiteral("speed-problem"), troubleText(*trouble_),
                                 type.body().withColor(palette.danger), content_));
  }
  // Tests trouble_ and not showTrouble: the cause is still worth showing when the result area has
  // taken over the message itself. The phase must still be failed, because the cause is read from
  // the current view.
  if (trouble_ && view_.phase == SpeedTestPhase::failed) {
    if (const std::optional<QString> why = TranscriptionCopy::speedCause(view_)) {
      column->addWidget(keyedLabel(QStringLiteral("speed-why"), *why, type.body().withColor(palette.textSecondary),
                                   content_));
    }
  }
  // Qt keeps a widget created under an already visible parent hidden until it is told to show,
  // which matters on every rebuild after the first.
  content_->show();
}

// ---- model files card ----

ModelFilesCard::ModelFilesCard(services::Registry& registry, QWidget* parent)
    : QWidget(parent), registry_(registry), layout_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("model-files"));
  layout_->setContentsMargins(0, 0, 0, 0);
  // Both values are only read in rebuild, so these watches are what bring a found folder or a
  // change of connection onto the card.
  registry_.watch(modelFolderProvider, this, [this](const auto&) { rebuild(); });
  registry_.watch(repositories::onlineProvider, this, [this](const auto&) { rebuild(); });
  rebuild();
}

// Runs one import from picker to answer. The card may be deleted during either wait, so self is
// checked after each and inside the progress callback.
QCoro::Task<void> ModelFilesCard::importFile(QPointer<ModelFilesCard> self) {
  if (!self) co_return;
  // A local copy, so the function object lives in the coroutine frame for as long as its task is
  // awaited.
  const ModelFilePicker picker = self->registry_.read(modelFilePickerProvider);
  auto picking = picker();
  const std::optional<QString> path = co_await std::move(picking);
  // Leaves before anything is changed, so cancelling the picker keeps the answer of an earlier
  // import on the card.
  if (!path || !self) co_return;
  // Zero, not empty: having a value is what marks an import as running, and it makes rebuild show
  // the bar and the busy button.
  self->importProgress_ = 0.0;
  self->resultText_.reset();
  self->rebuild();
  auto tools = self->registry_.read(transcriptionToolsProvider);
  auto importing = importModelFile(tools, *path, [self](double progress) {
    if (!self) return;
    self->importProgress_ = progress;
    self->rebuild();
  });
  const std::optional<ModelImportResult> result = co_await std::move(importing);
  if (!self) co_return;
  // The state of this model was worked out before its file was copied in, so it is dropped and
  // must be computed again. Other models keep theirs.
  if (!result->problem && result->row) self->registry_.invalidate(modelStateProvider(result->row->id()));
  // Progress, failed_ and the text change together before the one rebuild, so the bar goes as the
  // answer appears, in the colour that belongs to it.
  self->importProgress_.reset();
  self->failed_ = result->problem.has_value();
  self->resultText_ = result->problem ? copy::importProblem(*result)
                                      : copy::importedOk(result->row ? result->row->label : QStringLiteral("The"),
                                                         platform::vnPlatformOf(self));
  self->rebuild();
  // The answer stands below the button the user pressed: it is brought into view.
  if (QWidget* shown = self->content_->findChild<QWidget*>(QStringLiteral("import-result"))) kit::bringIntoView(shown);
}

void ModelFilesCard::rebuild() {
  // Made before the old content is replaced and destroyed only at the end of the function, so it
  // spans the whole exchange. The order matters, as progress reports rebuild the card again and
  // again while the user may have scrolled.
  const kit::ScrollKeeper keep(this);
  content_ = replaceContent(layout_, this, content_);
  const auto& palette = VnContext::vn(this);
  const VnType type(palette);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);

  column->addWidget(keyedLabel(
      QStringLiteral("model-files-intro"),
      QStringLiteral("The first transcription downloads its model once from Hugging Face (") +
          QString::fromLatin1(whisper::kModelDownloadHost) +
          QStringLiteral("). After that everything runs offline. Without a connection, import a model file you already have."),
      type.body().withColor(palette.textSecondary), content_));

  const auto folder = registry_.read(modelFolderProvider);
  QWidget* folderRow = nullptr;
  // The path is dereferenced only in the other branch, where the value is known to be there. Until
  // then a waiting row stands in under the same object name.
  if (folder.kind != services::AsyncValue<QString>::Kind::data) {
    auto* ring = new WaitRing(16, content_);
    ring->setObjectName(QStringLiteral("model-folder-ring"));
    folderRow = new kit::SettingRow(QStringLiteral("Looking for the model folder"), QString(), ring, true, content_);
  } else {
    const auto online = registry_.read(repositories::onlineProvider);
    // Offline is said only when it is known. Comparing with false is deliberate: an empty value
    // doesn't equal false, whereas "!online.value" would test whether a value is present.
    const bool offline = online.kind == services::AsyncValue<bool>::Kind::data && online.value == false;
    auto* open = new kit::VnSecondaryButton(QStringLiteral("Open folder"), content_);
    open->setObjectName(QStringLiteral("open-model-folder"));
    open->setIcon(kFolderIcon);
    // Shown in the file manager through the URL-opener layer; failures are ignored.
    open->setAction([path = *folder.value] { diagnostics::runDetached(openModelFolder(path)); });
    folderRow = new kit::SettingRow(
        *folder.value,
        offline ? QStringLiteral("Where the models are kept. You are offline.") : QStringLiteral("Where the models are kept."),
        open, true, content_);
  }
  folderRow->setObjectName(QStringLiteral("model-folder"));
  column->addWidget(folderRow);

  auto* choose = new kit::VnSecondaryButton(QStringLiteral("Choose file"), content_);
  choose->setObjectName(QStringLiteral("import-model"));
  choose->setIcon(kFolderIcon);
  choose->setBusy(importProgress_.has_value());
  choose->setAction([this] { diagnostics::runDetached(importFile(QPointer<ModelFilesCard>(this))); });
  auto* importRow = new kit::SettingRow(
      QStringLiteral("Import a model file"),
      QStringLiteral("Pick a ggml model file (.bin), such as ggml-large-v3-turbo-q5_0.bin. Varnolet checks it and copies "
                     "it into the models folder."),
      choose, true, content_);
  importRow->setObjectName(QStringLiteral("model-import-row"));
  column->addWidget(importRow);

  if (importProgress_) {
    auto* progress = new QWidget(content_);
    progress->setObjectName(QStringLiteral("import-progress"));
    auto* stack = new QVBoxLayout(progress);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* bar = new kit::VnProgressBar(progress);
    bar->setValue(*importProgress_);
    stack->addWidget(bar);
    stack->addWidget(makeStyledLabel(QStringLiteral("Copying the model file"), type.caption(), progress));
    column->addWidget(progress);
  }
  // failed_ has a meaning only beside a text, and importFile sets the two together.
  if (resultText_) {
    column->addWidget(keyedLabel(QStringLiteral("import-result"), *resultText_,
                                 type.body().withColor(failed_ ? palette.danger : palette.success), content_));
  }
  content_->show();
}

}  // namespace vn::transcription
