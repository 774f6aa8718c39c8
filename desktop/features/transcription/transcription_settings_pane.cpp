// The transcription pane and the choice card.
#include "desktop/features/transcription/transcription_settings_pane.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/transcription/engine_catalog.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "desktop/features/transcription/transcription_screen_texts.h"
#include "desktop/features/transcription/transcription_settings_cards.h"
#include "desktop/features/transcription/transcription_widgets.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/layout/scroll_keeper.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/controls/vn_toggle.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace vn::transcription {

using desktoptheme::VnContext;
using desktoptheme::VnType;
using services::AsyncValue;

namespace {

// Builds the settings page where the user picks the speech model and the processor or graphics
// card, and the card widget those picks are drawn with. Settings, engine plan, download and model
// file changes lead to rebuild, which reads the registry afresh and replaces the widgets, so a
// card's selection is never changed in place. A press goes the other way: it edits the stored
// settings through change, and the settings watch brings the new state back to the page.
constexpr kit::VnIcon kCloudDownload{0x2601};

// The key becomes the label's object name, by which it can be found in the widget tree. An empty
// key leaves the label unnamed.
QLabel* text(const QString& value, const theme::VnTextStyle& style, QWidget* parent, const QString& key = {}) {
  QLabel* label = kit::makeStyledLabel(value, style, parent, true);
  if (!key.isEmpty()) label->setObjectName(key);
  return label;
}

// Starts from the body style and replaces size and color. The weight is replaced only when it is
// positive, so the default of -1 keeps the body weight.
theme::VnTextStyle sized(const VnType& type, qreal size, const QColor& color, int weight = -1) {
  theme::VnTextStyle style = type.body().withSize(size).withColor(color);
  if (weight > 0) style = style.withWeight(weight);
  return style;
}

// A titled group of the pane.
QVBoxLayout* group(QVBoxLayout* into, QWidget* parent, const QString& title) {
  // The parent decides how long the title lives: groups made with content_ go away with it on a
  // rebuild, while those made with the pane itself stay. The returned column is where the caller
  // adds its rows, 10 apart.
  const auto& palette = VnContext::vn(parent);
  into->addSpacing(24);
  into->addWidget(text(title, VnType(palette).bodyLargeStrong(), parent));
  auto* column = new QVBoxLayout;
  column->setSpacing(10);
  into->addSpacing(10);
  into->addLayout(column);
  return column;
}

// The title and description column of a card, with a check at the end when selected.
void titled(ChoiceCard* card, const QString& title, const QString& description, bool selected) {
  // The check mark is created or left out here and not toggled later, which is enough because a
  // changed choice produces new cards.
  const auto& palette = VnContext::vn(card);
  const VnType type(palette);
  auto* row = new QHBoxLayout;
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  words->addWidget(text(title, sized(type, 14, palette.textPrimary, QFont::Medium), card));
  words->addWidget(text(description, sized(type, 13, palette.textSecondary), card));
  row->addLayout(words, 1);
  if (selected) row->addWidget(new IconMark(kCheckCircle, 18, palette.accent, card), 0, Qt::AlignVCenter);
  card->body()->addLayout(row);
}

std::shared_ptr<settings::SettingsNotifier> settingsOf(services::Registry& registry) {
  return registry.notifier(settings::settingsProvider);
}

// Stores one edit of the settings without waiting for the result. The edit is copied into the
// callback and applied to the settings handed to it there, so it should touch only its own field
// and capture by value: it may run after the caller's locals are gone.
void change(services::Registry& registry, std::function<void(settings::AppSettings&)> edit) {
  auto notifier = settingsOf(registry);
  diagnostics::runDetached(notifier->update([edit](settings::AppSettings s) {
    edit(s);
    return s;
  }));
}

// Dynamic property that marks a widget as the container of one choice. The accessible factory
// reads it to report a grouping, and the arrow keys read it to find the cards that belong
// together.
constexpr const char* kChoiceGroup = "vnChoiceGroup";

// Returning null for other objects lets Qt go on to its remaining factories, so unmarked widgets
// keep their usual accessible interface.
QAccessibleInterface* choiceAccessible(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget && widget->property(kChoiceGroup).toBool()) return new QAccessibleWidget(widget, QAccessible::Grouping);
  return nullptr;
}

// Before anything asks for a card's or a group's accessible interface, which is then kept.
void installChoiceAccessible() {
  // The static initializer runs once per process, however many cards and groups call this.
  static const bool installed = [] {
    QAccessible::installFactory(choiceAccessible);
    return true;
  }();
  (void)installed;
}

// Finds the nearest marked ancestor, starting at the parent, so a card is not its own group. Null
// means the card stands alone, and its arrow keys then get the ordinary pressable handling.
QWidget* choiceGroupOf(const QWidget* card) {
  for (QWidget* w = card->parentWidget(); w; w = w->parentWidget()) {
    if (w->property(kChoiceGroup).toBool()) return w;
  }
  return nullptr;
}

}  // namespace

// ---- choice card ----

ChoiceCard::ChoiceCard(bool selected, std::function<void()> onTap, const QString& label, QWidget* parent)
    : VnPressable(parent), selected_(selected), raised_(this, selected ? 1.0 : 0.0), body_(new QVBoxLayout(this)) {
  // Comes ahead of the semantic setters below, so the factory is in place before they touch this
  // widget's accessibility. By now raised_ already holds its end value, so a card built as
  // selected shows raised at once instead of animating up from 0.
  installChoiceAccessible();
  // A card spans its column and is as tall as its wrapped lines need there;
  // a pressable's own fixed size would squeeze them to their narrowest.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  body_->setContentsMargins(18, 14, 18, 14);
  body_->setSpacing(0);
  setBorderRadius(kRadius);
  setSemanticLabel(label);
  kit::setSemanticRole(this, QAccessible::RadioButton);
  kit::setSemanticChecked(this, selected);
  setOnPressed(std::move(onTap));
}

// The layout's hint includes the margins set in the constructor: content of 200 by 40 asks for 236
// by 68.
QSizeF ChoiceCard::contentSizeHint() const { return QSizeF(body_->totalSizeHint()); }

// Only a card with wrapped lines has a height for its width. One without
// them keeps the height its content asks for: a containing layout asks the
// card's own layout, whose answer there is none (-1), and gave it no height.
bool ChoiceCard::hasHeightForWidth() const { return body_->hasHeightForWidth(); }

// Falls back to the hinted height when nothing wraps, so a caller gets a usable number instead of
// the layout's -1.
int ChoiceCard::heightForWidth(int width) const {
  if (!body_->hasHeightForWidth()) return body_->totalSizeHint().height();
  return body_->totalHeightForWidth(width);
}

// Call this before anything asks for the group's accessible interface, since the role is chosen
// when that interface is created. The name is what assistive technology reads for the whole
// choice.
void ChoiceCard::markGroup(QWidget* group, const QString& name) {
  installChoiceAccessible();
  group->setProperty(kChoiceGroup, true);
  group->setAccessibleName(name);
}

// Up and Left step back, Down and Right step forward. Any other key, a card outside a group and a
// card without an action are passed on to the base class.
void ChoiceCard::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  const bool back = k == Qt::Key_Up || k == Qt::Key_Left;
  const bool forward = k == Qt::Key_Down || k == Qt::Key_Right;
  QWidget* group = choiceGroupOf(this);
  if (!(back || forward) || !group || !isActionable()) return VnPressable::keyPressEvent(e);
  // The card has no meta-object of its own: find it among the group's widgets.
  QList<ChoiceCard*> cards;
  // The builders create their cards from top to bottom, and the search follows the child order, so
  // stepping through this list matches the order on screen. Disabled and inert cards are skipped,
  // but this card is let in unconditionally so that the index lookup below cannot come back as -1.
  for (QWidget* w : group->findChildren<QWidget*>()) {
    auto* card = dynamic_cast<ChoiceCard*>(w);
    if (card && (card == this || (card->isActionable() && card->isEnabled()))) cards.append(card);
  }
  const qsizetype at = cards.indexOf(this);
  const qsizetype count = cards.size();
  // Stepping back adds count - 1 instead of subtracting 1, which keeps the operand of % from going
  // negative. With 4 cards, back from index 0 gives (0 + 3) % 4 = 3, and forward from index 3
  // gives 4 % 4 = 0.
  ChoiceCard* next = cards[(at + (forward ? 1 : count - 1)) % count];
  // A lone usable card wraps to itself. The key is used up, but the card is not activated again.
  if (next == this) return;
  // Keyboard navigation: the focus border follows the choice.
  next->setFocus(Qt::TabFocusReason);
  // Comes after the focus change because activating can lead to a rebuild, and rebuild notes the
  // focused card to restore. In the other order it would note the card being left.
  next->activate();
}

void ChoiceCard::paintContent(QPainter& p, const QRectF& content, const kit::VnStates&) {
  const auto& palette = VnContext::vn(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal width = selected_ ? 1.5 : 1.0;
  p.setPen(QPen(selected_ ? palette.accent : palette.border, width));
  // Blends each channel, alpha included, from the surface to the hover fill. At t = 0.25 a channel
  // going from 0.2 to 0.6 is painted as 0.3.
  const qreal t = raised_.value();
  const QColor from = palette.surface;
  const QColor to = palette.hoverFill;
  p.setBrush(QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                              from.blueF() + (to.blueF() - from.blueF()) * t,
                              from.alphaF() + (to.alphaF() - from.alphaF()) * t));
  // A pen is centered on its path, so the rectangle is moved in by half the pen width to keep the
  // border inside the content: 0.75 for the selected border of 1.5, 0.5 for the plain one.
  p.drawRoundedRect(content.adjusted(width / 2, width / 2, -width / 2, -width / 2), kRadius, kRadius);
}

void ChoiceCard::statesChanged() {
  // A selected card stays raised whatever the pointer does. Hover raises an unselected card only
  // when a press would do something.
  const bool raised = selected_ || (states().hovered && isActionable());
  raised_.animateTo(raised ? 1.0 : 0.0, desktoptheme::VnMotion::of(this, std::chrono::milliseconds(150)));
  update();
}

// ---- pane ----

SettingsTranscriptionPane::SettingsTranscriptionPane(services::Registry& registry, QWidget* parent)
    : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("settings-transcription"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Holds the part that rebuild replaces. It is added before the fixed groups so that its content
  // stays above them each time it is replaced.
  dynamic_ = new QVBoxLayout;
  dynamic_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(dynamic_);

  QVBoxLayout* speed = group(column, this, QStringLiteral("Speed"));
  speed->addWidget(new SpeedCard(registry_, this));
  // A slot of its own under the speed card: the automatic transcription row can then be rebuilt
  // while the speed card beside it stays the same widget.
  automatic_ = new QVBoxLayout;
  automatic_->setContentsMargins(0, 0, 0, 0);
  speed->addLayout(automatic_);
  QVBoxLayout* files = group(column, this, QStringLiteral("Model files"));
  files->addWidget(new ModelFilesCard(registry_, this));
  column->addStretch(1);

  registry_.watch(settings::settingsProvider, this, [this](const settings::AppSettings&) { rebuild(); });
  registry_.watch(enginePlanProvider, this, [this](const AsyncValue<EnginePlan>&) { rebuild(); });
  // The download is recorded before the rebuild, so that a model file state invalidated there is
  // already marked for reading when the cards are built. An update without a value leaves
  // downloading_ alone but still rebuilds.
  registry_.watch(modelDownloadProvider, this, [this](const AsyncValue<ModelDownloadView>& view) {
    if (view.value) onDownload(*view.value);
    rebuild();
  });
  // One watch per catalog row, so a change in the file state of any listed model refreshes the
  // page.
  for (const EngineModelInfo& row : EngineCatalog::all()) {
    registry_.watch(modelStateProvider(row.id()), this, [this](const AsyncValue<ModelFileState>&) { rebuild(); });
  }
  // Picks up a download that was already running when the pane opened. Without it downloading_
  // would stay empty until the next update, and an ending reported by that update would go
  // unnoticed.
  if (const AsyncValue<ModelDownloadView> view = registry_.read(modelDownloadProvider); view.value) onDownload(*view.value);
  rebuild();
}

void SettingsTranscriptionPane::onDownload(const ModelDownloadView& view) {
  const std::optional<QString> before = downloading_;
  // The old value is kept in before, as the comparison below needs both. If model A was active and
  // the view now reports B, or reports no download, A's file state is invalidated. Further
  // progress of A changes nothing.
  downloading_ = view.downloading ? view.modelId : std::nullopt;
  // A download of a model that ended: read that model's file again.
  if (before && (!view.downloading || view.modelId != before)) registry_.invalidate(modelStateProvider(*before));
}

void SettingsTranscriptionPane::rebuild() {
  // The page stays where the reader had it while this part is built again.
  const kit::ScrollKeeper keep(this);
  // A choice card with focus keeps it across the rebuild, as a choice made
  // with the keyboard rebuilds the cards.
  QString focusedCard;
  bool focusBorder = false;
  // Must run before content_ is replaced below, while the old card still exists. The ancestor
  // check limits this to cards in the rebuilt part, and the object name is what carries over to
  // the new card.
  if (auto* card = dynamic_cast<ChoiceCard*>(window()->focusWidget()); card && content_ && content_->isAncestorOf(card)) {
    focusedCard = card->objectName();
    focusBorder = card->focusBorderVisible();
  }
  content_ = replaceContent(dynamic_, this, content_);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const auto& palette = VnContext::vn(this);
  const VnType type(palette);
  const platform::VnPlatform platform = registry_.read(platform::vnPlatformProvider);

  column->addWidget(text(QStringLiteral("Transcription"), type.paneTitle(), content_));
  column->addSpacing(4);
  column->addWidget(text(copy::settingsIntro(platform), sized(type, 13, palette.textSecondary), content_));
  column->addSpacing(20);

  auto service = registry_.read(repositories::transcriptionServiceProvider);
  // The notice does not end the build: the choices below still appear and can be changed. Only the
  // download buttons are held back, by the same test in buildModelCard.
  if (!service || !service->available()) {
    auto* notice = new QWidget(content_);
    notice->setObjectName(QStringLiteral("transcription-unavailable"));
    // A plain widget does not fill its own background, so the window color set below would not
    // show without this.
    notice->setAutoFillBackground(true);
    QPalette fill = notice->palette();
    fill.setColor(QPalette::Window, palette.hoverFill);
    notice->setPalette(fill);
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new IconMark(kExclamationCircle, 20, palette.danger, notice), 0, Qt::AlignTop);
    // The fallback sentence covers both a missing service and a service that gives no reason.
    row->addWidget(text((service ? service->unavailableReason() : std::nullopt)
                            .value_or(QStringLiteral("Transcription is not available.")),
                        type.body().withSize(14), notice),
                   1);
    column->addWidget(notice);
    column->addSpacing(20);
  }

  QVBoxLayout* hardware = group(column, content_, copy::hardwareGroup(platform));
  hardware->addWidget(buildHardware(content_));
  const QString modelTitle = QStringLiteral("Model");
  QVBoxLayout* models = group(column, content_, modelTitle);
  models->addWidget(buildModels(content_, modelTitle));
  const QString deviceTitle = QStringLiteral("Graphics card");
  QVBoxLayout* devices = group(column, content_, deviceTitle);
  devices->addWidget(buildDevices(content_, deviceTitle));
  // With nothing to restore the lookup is skipped, since searching for an empty name could return
  // an unrelated widget. A card that is no longer actionable does not get the focus back.
  if (auto* card = focusedCard.isEmpty() ? nullptr : dynamic_cast<ChoiceCard*>(content_->findChild<QWidget*>(focusedCard));
      card && card->isActionable()) {
    // The reason carries the look of the focus: the Tab reason brings the border back for a
    // keyboard user, and the other one avoids showing it after a mouse press.
    card->setFocus(focusBorder ? Qt::TabFocusReason : Qt::OtherFocusReason);
  }

  automaticContent_ = replaceContent(automatic_, this, automaticContent_);
  auto* automaticRow = new QVBoxLayout(automaticContent_);
  automaticRow->setContentsMargins(0, 0, 0, 0);
  automaticRow->addWidget(buildAutomatic(automaticContent_));
}

QWidget* SettingsTranscriptionPane::buildHardware(QWidget* parent) {
  const auto& palette = VnContext::vn(parent);
  const VnType type(palette);
  const platform::VnPlatform platform = registry_.read(platform::vnPlatformProvider);
  const AsyncValue<EnginePlan> plan = registry_.read(enginePlanProvider);
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("engine-plan"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  QString title;
  QString description;
  bool loading = false;
  // An error is tested first and so wins over any value. What is neither an error nor a finished
  // plan counts as still checking and gets the wait ring.
  if (plan.hasError()) {
    title = QStringLiteral("Using the processor");
    description = QStringLiteral("The graphics card check did not finish.");
  } else if (plan.kind == AsyncValue<EnginePlan>::Kind::data && plan.value) {
    title = copy::gpuHeadline(*plan.value);
    description = copy::gpuHelper(*plan.value);
  } else {
    loading = true;
    title = copy::hardwareChecking(platform);
    description = QStringLiteral("Looking for a graphics card. This takes a moment.");
  }
  words->addWidget(text(title, sized(type, 14, palette.textPrimary, QFont::Medium), row, QStringLiteral("engine-plan-title")));
  words->addWidget(text(description, sized(type, 13, palette.textSecondary), row, QStringLiteral("engine-plan-description")));
  line->addLayout(words, 1);
  if (loading) line->addWidget(new WaitRing(20, row), 0, Qt::AlignVCenter);
  return row;
}

QWidget* SettingsTranscriptionPane::buildModels(QWidget* parent, const QString& groupName) {
  const platform::VnPlatform platform = registry_.read(platform::vnPlatformProvider);
  const settings::AppSettings settings = settingsOf(registry_)->state();
  const AsyncValue<EnginePlan> plan = registry_.read(enginePlanProvider);
  // Without a plan (loading or failed) the card counts as usable.
  const bool usableCard = !(plan.kind == AsyncValue<EnginePlan>::Kind::data && plan.value) || plan.value->onCard;
  // The automatic choice follows the hardware: the card's default model when the card counts as
  // usable, otherwise the processor's. While the plan is loading this names the card's default,
  // and the rebuild after the plan arrives corrects it if needed.
  const EngineModelInfo automatic = usableCard ? EngineCatalog::defaultOnCard() : EngineCatalog::defaultOnProcessor();
  // Automatic is chosen for any stored id the catalog does not know, not just for "auto". An
  // unrecognized value therefore still leaves one card selected.
  const bool autoSelected = !EngineCatalog::byId(settings.engineModel).has_value();
  const AsyncValue<ModelDownloadView> download = registry_.read(modelDownloadProvider);
  const bool anyDownload = download.value && download.value->downloading;

  auto* box = new QWidget(parent);
  ChoiceCard::markGroup(box, groupName);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // The press handlers capture this pointer and not the pane, as they need only the registry,
  // which must outlive the cards.
  services::Registry* registry = &registry_;
  auto* autoCard = new ChoiceCard(
      autoSelected, [registry] { change(*registry, [](settings::AppSettings& s) { s.engineModel = QStringLiteral("auto"); }); },
      QStringLiteral("Automatic model"), box);
  autoCard->setObjectName(QStringLiteral("model-auto"));
  titled(autoCard, QStringLiteral("Automatic"), copy::modelAutomaticHelper(automatic.label, usableCard, platform),
         autoSelected);
  column->addWidget(autoCard);
  for (const EngineModelInfo& row : EngineCatalog::all()) {
    // Without a usable card only the model that is the card's default is switched off. Selection
    // is worked out separately, so a stored choice of that model still shows as selected while
    // dimmed.
    const bool enabled = usableCard || row.model != EngineCatalog::defaultOnCard().model;
    column->addWidget(buildModelCard(box, row.id(), settings.engineModel == row.id(), enabled, anyDownload));
  }
  return box;
}

QWidget* SettingsTranscriptionPane::buildModelCard(QWidget* parent, const QString& id, bool selected, bool enabled,
                                                   bool anyDownload) {
  const auto& palette = VnContext::vn(parent);
  const VnType type(palette);
  const platform::VnPlatform platform = registry_.read(platform::vnPlatformProvider);
  // The lookup is dereferenced unchecked, so the id must come from the catalog. The caller passes
  // ids taken from its rows.
  const EngineModelInfo info = *EngineCatalog::byId(id);
  const AsyncValue<ModelFileState> state = registry_.read(modelStateProvider(id));
  // Loading and failed reads both leave this false. The model then reads as not installed, but no
  // download is offered, because whether the file is there is not known yet.
  const bool stateLoaded = state.kind == AsyncValue<ModelFileState>::Kind::data && state.value;
  const bool installed = stateLoaded && state.value->installed;
  const AsyncValue<ModelDownloadView> download = registry_.read(modelDownloadProvider);
  const bool mine = download.value && download.value->modelId == id;
  const bool downloading = mine && download.value->downloading;
  // A failure stops showing once the model is installed, for instance when a file was imported
  // after the download failed.
  const bool failed = mine && !download.value->downloading && download.value->failed && !installed;

  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  services::Registry* registry = &registry_;
  std::function<void()> choose;
  // A disabled model gets an empty handler, which makes the card inert and keeps it out of the
  // arrow key order.
  if (enabled) choose = [registry, id] { change(*registry, [id](settings::AppSettings& s) { s.engineModel = id; }); };
  auto* card = new ChoiceCard(selected, choose, info.label + QStringLiteral(" model"), box);
  card->setObjectName(QStringLiteral("model-") + id);
  if (!enabled) {
    auto* dim = new QGraphicsOpacityEffect(card);
    dim->setOpacity(0.5);
    card->setGraphicsEffect(dim);
    card->setEnabled(false);
  }
  auto* row = new QHBoxLayout;
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  words->addWidget(text(info.label, sized(type, 14, palette.textPrimary, QFont::Medium), card));
  words->addWidget(text(info.summaryFor(platform), sized(type, 13, palette.textSecondary), card));
  if (!enabled) {
    words->addSpacing(2);
    words->addWidget(text(QStringLiteral("Needs a graphics card"), sized(type, 13, palette.danger), card,
                          QStringLiteral("model-") + id + QStringLiteral("-needs-card")));
  }
  row->addLayout(words, 1);
  auto* side = new QVBoxLayout;
  side->setSpacing(2);
  theme::VnTextStyle figures = sized(type, 13, palette.textSecondary);
  // Digits of equal width keep the sizes aligned from card to card.
  figures.tabularFigures = true;
  QLabel* size = text(formatting::formatBytes(info.size), figures, card);
  size->setAlignment(Qt::AlignRight);
  side->addWidget(size);
  const QString status = downloading ? copy::modelDownloading(download.value->progress)
                         : failed    ? QStringLiteral("Download failed")
                                     : copy::modelStatus(platform, installed);
  QLabel* statusLabel = text(status, sized(type, 13, failed ? palette.danger : palette.textSecondary), card,
                             QStringLiteral("model-") + id + QStringLiteral("-status"));
  statusLabel->setAlignment(Qt::AlignRight);
  side->addWidget(statusLabel);
  row->addLayout(side);
  if (selected) row->addWidget(new IconMark(kCheckCircle, 18, palette.accent, card), 0, Qt::AlignVCenter);
  card->body()->addLayout(row);
  column->addWidget(card);

  if (downloading) {
    column->addSpacing(8);
    auto* bar = new kit::VnProgressBar(box);
    bar->setObjectName(QStringLiteral("model-") + id + QStringLiteral("-download-progress"));
    bar->setValue(download.value->progress);
    column->addWidget(bar);
  }
  auto service = registry_.read(repositories::transcriptionServiceProvider);
  // The button needs a working service, a known and absent file, no running download of this model
  // and hardware that can use it.
  if (service && service->available() && stateLoaded && !installed && !downloading && enabled) {
    column->addSpacing(4);
    auto* line = new QHBoxLayout;
    line->addStretch(1);
    auto* button = new kit::VnTextButton(failed ? QStringLiteral("Try again") : QStringLiteral("Download ") + info.label, box);
    button->setObjectName(QStringLiteral("model-") + id + QStringLiteral("-download"));
    button->setIcon(kCloudDownload);
    // While another model downloads, the button stays visible but has no press handler, so a
    // second download cannot be started from here.
    if (!anyDownload) {
      button->setOnPressed([registry, id] {
        auto tools = registry->read(transcriptionToolsProvider);
        diagnostics::runDetached(tools->downloadModel(id));
      });
    }
    line->addWidget(button);
    column->addLayout(line);
  }
  return box;
}

QWidget* SettingsTranscriptionPane::buildDevices(QWidget* parent, const QString& groupName) {
  const auto& palette = VnContext::vn(parent);
  const VnType type(palette);
  const platform::VnPlatform platform = registry_.read(platform::vnPlatformProvider);
  const bool useGpu = settingsOf(registry_)->state().useGpu;
  services::Registry* registry = &registry_;
  auto* box = new QWidget(parent);
  ChoiceCard::markGroup(box, groupName);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // Called only inside this function, so it may capture by reference. The press handler it creates
  // lives on with the card and therefore copies the registry pointer and the flag.
  auto device = [&](bool gpu, const char* key, const QString& title, const QString& description) {
    auto* card = new ChoiceCard(
        useGpu == gpu, [registry, gpu] { change(*registry, [gpu](settings::AppSettings& s) { s.useGpu = gpu; }); }, title,
        box);
    card->setObjectName(QString::fromLatin1(key));
    titled(card, title, description, useGpu == gpu);
    column->addWidget(card);
  };
  device(true, "device-automatic", QStringLiteral("Automatic"),
         QStringLiteral("Uses the graphics card when it can, and the processor if it cannot or if it fails."));
  device(false, "device-processor", QStringLiteral("Processor only"), copy::deviceProcessorHelper(platform));
  column->addWidget(text(QStringLiteral("A change applies to the next book or chapter you transcribe. Chapters already "
                                        "done keep their transcript."),
                         sized(type, 13, palette.textSecondary), box));
  return box;
}

QWidget* SettingsTranscriptionPane::buildAutomatic(QWidget* parent) {
  const auto& palette = VnContext::vn(parent);
  const VnType type(palette);
  const QString title = QStringLiteral("Transcribe new books automatically");
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 10, 0, 0);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  words->addWidget(text(title, sized(type, 14, palette.textPrimary, QFont::Medium), row));
  words->addWidget(text(QStringLiteral("Starts when a book is added, one at a time."),
                        sized(type, 13, palette.textSecondary), row));
  line->addLayout(words, 1);
  auto* toggle = new kit::VnToggle(row);
  toggle->setObjectName(QStringLiteral("auto-transcribe"));
  toggle->setLabel(title);
  // The stored value is set before the change handler is attached, so filling in the toggle cannot
  // write back to the settings.
  toggle->setValue(settingsOf(registry_)->state().autoTranscribe);
  services::Registry* registry = &registry_;
  toggle->setOnChanged([registry](bool on) { change(*registry, [on](settings::AppSettings& s) { s.autoTranscribe = on; }); });
  line->addWidget(toggle, 0, Qt::AlignVCenter);
  return row;
}

}  // namespace vn::transcription
