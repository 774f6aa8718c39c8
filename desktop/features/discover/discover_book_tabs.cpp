// The tabs of a catalogue book's page.
#include "desktop/features/discover/discover_book_tabs.h"

#include "desktop/features/discover/discover_controls.h"
#include "desktop/features/discover/discover_copy.h"
#include "desktop/features/discover/discover_downloads.h"
#include "desktop/features/discover/discover_rows.h"
#include "desktop/features/discover/discover_sample.h"
#include "desktop/features/discover/discover_state.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/layout/clear_layout.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "desktop/ui/kit/layout/vn_wrap_layout.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vn::discover {

using namespace std::chrono_literals;
using desktopstore::StoreRecording;
using desktopstore::StoreRecordingGroup;
using desktoptheme::VnContext;
using desktoptheme::VnMotion;
using desktoptheme::VnTypeContext;

namespace {

QWidget* rule(QWidget* parent) {
  auto* line = new kit::PaintLayer(
      QStringLiteral("discover-rule"),
      [parent](QPainter& p, const QRectF& r) { p.fillRect(r, VnContext::vn(parent).divider); }, parent);
  line->setFixedHeight(1);
  return line;
}

QLabel* mutedText(const QString& text, qreal size, QWidget* parent) {
  const auto type = VnTypeContext::type(parent);
  theme::VnTextStyle style = type.body().withColor(VnContext::vn(parent).textMuted);
  style = style.withSize(size);
  return kit::makeStyledLabel(text, style, parent, true);
}

// A one-line cell whose width comes from its column, not from its text.
kit::VnEllipsisText* cell(const QString& text, const theme::VnTextStyle& style, QWidget* parent) {
  auto* label = new kit::VnEllipsisText(text, style, parent);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// A fixed-width cell with its text aligned as the column wants it.
QLabel* fixedCell(const QString& text, const theme::VnTextStyle& style, int width, Qt::Alignment align, QWidget* parent) {
  auto* label = kit::makeStyledLabel(text, style, parent);
  label->setFixedWidth(width);
  label->setAlignment(align | Qt::AlignVCenter);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

theme::VnTextStyle tabular(theme::VnTextStyle style) {
  style.tabularFigures = true;
  return style;
}

QString clockOf(const std::optional<std::chrono::seconds>& duration) {
  if (!duration) return {};
  return formatting::formatClock(std::chrono::duration_cast<formatting::Duration>(*duration));
}

// ---- sections

constexpr int kSectionGap = 16;
constexpr int kNumberWidth = 44;
constexpr int kSectionLength = 72;

QWidget* sectionHeader(bool compact, QWidget* parent) {
  const auto type = VnTypeContext::type(parent);
  const theme::VnTextStyle muted = type.helper().withColor(VnContext::vn(parent).textMuted);
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("discover-sections-header"));
  header->setFixedHeight(36);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(kSectionGap);
  const auto named = [](QWidget* w, const char* key) {
    w->setObjectName(QString::fromLatin1(key));
    return w;
  };
  row->addWidget(named(fixedCell(QStringLiteral("#"), muted, kNumberWidth, Qt::AlignHCenter, header), "sections-col-number"));
  row->addWidget(named(cell(QStringLiteral("Title"), muted, header), "sections-col-title"), 10);
  if (!compact) row->addWidget(named(cell(QStringLiteral("Read by"), muted, header), "sections-col-reader"), 7);
  row->addWidget(named(fixedCell(QStringLiteral("Length"), muted, kSectionLength, Qt::AlignRight, header), "sections-col-length"));
  return header;
}

QWidget* sectionRow(const store::StoreChapter& chapter, int position, const QString& author, bool compact,
                    QWidget* parent) {
  const auto type = VnTypeContext::type(parent);
  const auto& palette = VnContext::vn(parent);
  auto* rowWidget = new QWidget(parent);
  rowWidget->setObjectName(QStringLiteral("discover-section-") + QString::number(position));
  rowWidget->setFixedHeight(56);
  auto* row = new QHBoxLayout(rowWidget);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(kSectionGap);
  row->addWidget(fixedCell(QString::number(position), tabular(type.body().withColor(palette.textMuted)), kNumberWidth,
                           Qt::AlignHCenter, rowWidget));
  const QString title =
      chapter.title.trimmed().isEmpty() ? QStringLiteral("Section ") + QString::number(position) : chapter.title;
  const QString reader = DiscoverCopy::sectionReader(chapter.narrator, author);
  auto* name = cell(title, type.bodyStrong().withColor(palette.textPrimary), rowWidget);
  name->setObjectName(QStringLiteral("discover-section-title"));
  name->setAttribute(Qt::WA_TransparentForMouseEvents, false);  // its tooltip shows the whole title
  if (compact) {
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addStretch(1);
    texts->addWidget(name);
    auto* who = cell(reader, type.meta().withColor(palette.textMuted), rowWidget);
    who->setObjectName(QStringLiteral("discover-section-reader"));
    texts->addWidget(who);
    texts->addStretch(1);
    row->addLayout(texts, 10);
  } else {
    row->addWidget(name, 10);
    auto* who = cell(reader, type.body().withColor(palette.textMuted), rowWidget);
    who->setObjectName(QStringLiteral("discover-section-reader"));
    row->addWidget(who, 7);
  }
  auto* length = fixedCell(clockOf(chapter.duration), tabular(type.body().withColor(palette.textMuted)), kSectionLength,
                           Qt::AlignRight, rowWidget);
  length->setObjectName(QStringLiteral("discover-section-length"));
  row->addWidget(length);
  return rowWidget;
}

// ---- recordings

constexpr int kRecordingGap = 12;
constexpr int kSampleColumn = 40;
constexpr int kLengthColumn = 64;
constexpr int kAddedColumn = 56;
int downloadColumn(bool wide) { return wide ? 168 : 136; }

QString kindOf(const StoreRecording& recording) {
  QString kind;
  switch (recording.readerKind()) {
    case store::StoreReaderKind::solo: kind = QStringLiteral("Solo"); break;
    case store::StoreReaderKind::group: kind = QStringLiteral("Group"); break;
    case store::StoreReaderKind::unknown: kind = QStringLiteral("Not listed"); break;
  }
  if (recording.item.ref.providerId == QLatin1String("internet_archive")) kind += QStringLiteral(", IA");
  return kind;
}

QWidget* recordingHeader(bool wide, QWidget* parent) {
  const auto type = VnTypeContext::type(parent);
  const theme::VnTextStyle muted = type.caption();
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("discover-recordings-header"));
  header->setFixedHeight(36);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(kRecordingGap);
  auto* sample = new QWidget(header);
  sample->setFixedWidth(kSampleColumn);
  row->addWidget(sample);
  const auto named = [](QWidget* w, const char* key) {
    w->setObjectName(QString::fromLatin1(key));
    return w;
  };
  row->addWidget(named(cell(QStringLiteral("Read by"), muted, header), "recordings-col-reader"), 15);
  if (wide) row->addWidget(named(cell(QStringLiteral("Kind"), muted, header), "recordings-col-kind"), 10);
  row->addWidget(named(fixedCell(QStringLiteral("Length"), muted, kLengthColumn, Qt::AlignLeft, header), "recordings-col-length"));
  if (wide) {
    row->addWidget(named(fixedCell(QStringLiteral("Added"), muted, kAddedColumn, Qt::AlignLeft, header), "recordings-col-added"));
  }
  row->addWidget(named(fixedCell(QStringLiteral("Download"), muted, downloadColumn(wide), Qt::AlignRight, header),
                       "recordings-col-download"));
  return header;
}

// One recording: its sample, who reads it and how, its length and year and
// its download control. Another recording opens when pressed; the open one
// stands on the highlight and does nothing.
class RecordingRow final : public kit::VnPressable {
 public:
  RecordingRow(services::Registry& registry, const StoreRecording& recording, bool wide, QWidget* parent)
      : VnPressable(parent), current_(recording.isCurrent) {
    setObjectName(QStringLiteral("recording-") + recording.key());
    setBorderRadius(8);
    setFocusRingOutside(false);
    const auto type = VnTypeContext::type(parent);
    const auto& palette = VnContext::vn(parent);
    const QString who = DiscoverCopy::recordingWho(recording);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(kRecordingGap);
    const std::optional<store::StoreSample> sample = recording.sample();
    auto* sampleBox = new QWidget(this);
    sampleBox->setFixedWidth(kSampleColumn);
    auto* sampleRow = new QHBoxLayout(sampleBox);
    sampleRow->setContentsMargins(0, 0, 0, 0);
    sampleRow->addWidget(new SampleButton(registry, recording.item.ref, sample, sampleBox), 0, Qt::AlignLeft);
    row->addWidget(sampleBox, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = cell(who, type.bodyStrong().withColor(palette.textPrimary), this);
    name->setObjectName(QStringLiteral("recording-who"));
    texts->addWidget(name);
    auto* kind = cell(DiscoverCopy::recordingKind(recording), type.meta().withColor(palette.textMuted), this);
    kind->setObjectName(QStringLiteral("recording-kind"));
    texts->addWidget(kind);
    auto* status = new SampleStatusLine(registry, recording.item.ref, type.meta().withColor(palette.textMuted), this);
    status->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(status);
    row->addLayout(texts, 15);
    if (wide) {
      auto* kindCell = cell(kindOf(recording), type.body(), this);
      kindCell->setObjectName(QStringLiteral("recording-kind-column"));
      row->addWidget(kindCell, 10);
    }
    const std::optional<std::chrono::seconds> duration =
        recording.detail && recording.detail->duration ? recording.detail->duration : recording.item.duration;
    auto* length = fixedCell(DiscoverCopy::lengthOf(duration).value_or(QString()), tabular(type.body()), kLengthColumn,
                             Qt::AlignLeft, this);
    length->setObjectName(QStringLiteral("recording-length"));
    row->addWidget(length);
    if (wide) {
      const std::optional<qint64> year =
          recording.detail && recording.detail->releaseYear ? recording.detail->releaseYear : recording.item.releaseYear;
      auto* added = fixedCell(year ? QString::number(*year) : QString(), tabular(type.body()), kAddedColumn, Qt::AlignLeft,
                              this);
      added->setObjectName(QStringLiteral("recording-added"));
      row->addWidget(added);
    }
    auto* downloadBox = new QWidget(this);
    downloadBox->setObjectName(QStringLiteral("recording-download"));
    downloadBox->setFixedWidth(downloadColumn(wide));
    auto* downloadRow = new QHBoxLayout(downloadBox);
    downloadRow->setContentsMargins(0, 0, 0, 0);
    downloadRow->addStretch(1);
    downloadRow->addWidget(new DownloadInline(registry, recording.item, recording.detail, {false, true, !wide, 44}, downloadBox));
    row->addWidget(downloadBox, 0, Qt::AlignVCenter);
    setMinimumHeight(60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    if (current_) return;
    setToolTip(QStringLiteral("Open this recording"));
    setSemanticLabel(who + QStringLiteral(", open this recording"));
    services::Registry* r = &registry;
    const store::StoreItem item = recording.item;
    setOnPressed([r, item] { r->notifier(discoverOpenProvider)->open(item.ref, item); });
    hover_ = new QVariantAnimation(this);
    hover_->setEasingCurve(QEasingCurve::OutCubic);
    connect(hover_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      amount_ = v.toReal();
      update();
    });
  }

 protected:
  QSizeF contentSizeHint() const override { return layout()->sizeHint(); }
  void paintContent(QPainter& p, const QRectF& content, const desktoptheme::VnStates&) override {
    const auto& palette = VnContext::vn(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette.hoverFill;
    if (!current_) fill.setAlphaF(fill.alphaF() * 0.6 * amount_);
    if (fill.alpha() == 0) return;
    kit::drawBox(p, content, 8, fill);
  }
  void statesChanged() override {
    if (!hover_) return;
    const qreal target = states().hovered ? 1.0 : 0.0;
    const auto duration = VnMotion::of(this, 150ms);
    hover_->stop();
    if (duration.count() == 0) {
      amount_ = target;
      update();
      return;
    }
    hover_->setStartValue(amount_);
    hover_->setEndValue(target);
    hover_->setDuration(int(duration.count()));
    hover_->start();
  }

 private:
  bool current_;
  qreal amount_ = 0;
  QVariantAnimation* hover_ = nullptr;
};

// ---- about

QStringList paragraphsOf(const std::optional<QString>& description) {
  static const QRegularExpression between(QStringLiteral("\\n[^\\S\\n]*\\n"));
  static const QRegularExpression lineBreak(QStringLiteral("\\s*\\n\\s*"));
  QString text = description.value_or(QString());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList paragraphs;
  for (QString piece : text.split(between)) {
    piece.replace(lineBreak, QStringLiteral(" "));
    piece = piece.trimmed();
    if (!piece.isEmpty()) paragraphs << piece;
  }
  return paragraphs;
}

QWidget* aboutTab(const store::StoreDetail& detail, QWidget* parent) {
  const auto type = VnTypeContext::type(parent);
  const auto& palette = VnContext::vn(parent);
  auto* tab = new QWidget(parent);
  tab->setObjectName(QStringLiteral("discover-about"));
  auto* column = new QVBoxLayout(tab);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(0);
  const QStringList paragraphs = paragraphsOf(detail.description);
  if (paragraphs.isEmpty()) {
    auto* none = mutedText(QStringLiteral("The catalogue gives no description for this recording."), 14, tab);
    none->setObjectName(QStringLiteral("discover-about-none"));
    column->addWidget(none);
  }
  for (int i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) column->addSpacing(10);
    auto* text = kit::makeStyledLabel(paragraphs[i], type.body().withColor(palette.textPrimary), tab, true);
    text->setObjectName(QStringLiteral("discover-about-paragraph"));
    text->setMaximumWidth(640);
    column->addWidget(text);
  }
  column->addSpacing(14);
  column->addWidget(rule(tab));
  for (const store::StoreFact& fact : detail.facts()) {
    auto* rowWidget = new QWidget(tab);
    rowWidget->setObjectName(QStringLiteral("discover-fact"));
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(12);
    auto* label = kit::makeStyledLabel(fact.label, type.body().withColor(palette.textMuted), rowWidget);
    label->setFixedWidth(120);
    row->addWidget(label, 0, Qt::AlignTop);
    row->addWidget(kit::makeStyledLabel(fact.value, type.body().withColor(palette.textPrimary), rowWidget, true), 1);
    column->addWidget(rowWidget);
    column->addWidget(rule(tab));
  }
  column->addStretch(1);
  return tab;
}

// A tab's content with its insets.
QWidget* inset(QWidget* content, QMargins margins, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(margins);
  column->addWidget(content);
  column->addStretch(1);
  return box;
}

}  // namespace

// ---- sections table

SectionsTable::SectionsTable(store::StoreDetail detail, QWidget* parent) : QWidget(parent), detail_(std::move(detail)) {
  setObjectName(QStringLiteral("discover-sections"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  build(false);
}

void SectionsTable::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool compact = width() < kCompactBelow;
  if (compact != compact_) build(compact);
}

void SectionsTable::build(bool compact) {
  compact_ = compact;
  kit::clearLayout(column_, kit::LayoutWidgets::retire);
  if (detail_.chapters.empty()) {
    column_->addWidget(mutedText(QStringLiteral("The catalogue lists no audio files for this recording."), 14, this));
    return;
  }
  column_->addWidget(rule(this));
  column_->addWidget(sectionHeader(compact, this));
  column_->addWidget(rule(this));
  column_->addSpacing(4);
  const QString author = detail_.author.value_or(QString());
  for (size_t i = 0; i < detail_.chapters.size(); ++i) {
    column_->addWidget(sectionRow(detail_.chapters[i], int(i) + 1, author, compact, this));
  }
}

// ---- recordings table

RecordingsTable::RecordingsTable(services::Registry& registry, store::StoreDetail detail, QWidget* parent)
    : QWidget(parent), registry_(registry), detail_(std::move(detail)) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  build();
}

void RecordingsTable::setGroup(const services::AsyncValue<StoreRecordingGroup>& group) {
  // Loading, or an error of the provider: the placeholders.
  std::optional<StoreRecordingGroup> next;
  if (group.kind == services::AsyncValue<StoreRecordingGroup>::Kind::data) next = group.value;
  if (next == group_ && column_->count() > 0) return;
  group_ = std::move(next);
  build();
}

void RecordingsTable::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool wide = width() >= kWideFrom;
  if (wide != wide_) {
    wide_ = wide;
    build();
  }
}

void RecordingsTable::build() {
  kit::clearLayout(column_, kit::LayoutWidgets::retire);
  setObjectName(group_ ? QStringLiteral("discover-recordings") : QStringLiteral("discover-recordings-loading"));
  auto* intro = mutedText(
      QStringLiteral("The same book, recorded by different readers. Play 30 seconds of each before you choose."), 13, this);
  intro->setObjectName(QStringLiteral("discover-recordings-intro"));
  column_->addWidget(intro);
  column_->addSpacing(12);
  if (!group_) {
    auto* blocks = new QWidget;
    auto* list = new QVBoxLayout(blocks);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(12);
    for (int i = 0; i < 3; ++i) list->addWidget(new kit::Skeleton(std::nullopt, 44, 8, blocks));
    column_->addWidget(new kit::SkeletonScope(blocks, this));
    return;
  }
  std::vector<StoreRecording> recordings = group_->recordings;
  if (recordings.empty()) {
    // The current recording alone, made from its detail.
    store::StoreItem item;
    item.ref = detail_.ref;
    item.title = detail_.title;
    item.author = detail_.author;
    item.coverUrl = detail_.coverUrl;
    item.duration = detail_.duration;
    item.releaseYear = detail_.releaseYear;
    recordings.push_back(StoreRecording{item, true, detail_});
  }
  const bool wide = this->wide();
  column_->addWidget(recordingHeader(wide, this));
  column_->addWidget(rule(this));
  for (const StoreRecording& recording : recordings) {
    column_->addWidget(new RecordingRow(registry_, recording, wide, this));
    if (!recording.isCurrent) column_->addWidget(rule(this));
  }
  if (group_->others() == 0) {
    column_->addSpacing(12);
    auto* none = mutedText(QStringLiteral("No other recordings of this book in LibriVox or Internet Archive."), 14, this);
    none->setObjectName(QStringLiteral("discover-recordings-none"));
    column_->addWidget(none);
  }
}

// ---- the panel

DiscoverBookTabs::DiscoverBookTabs(services::Registry& registry, store::StoreDetail detail, QWidget* parent)
    : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("discover-book-tabs"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* strip = new QWidget(this);
  strip->setObjectName(QStringLiteral("discover-book-tab-strip"));
  strip->setAccessibleName(QStringLiteral("Book page sections"));
  auto* wrap = new kit::VnWrapLayout(8, 8, strip);
  wrap->setContentsMargins(16, 12, 16, 12);
  const std::vector<std::pair<DiscoverBookTab, QString>> tabs{{DiscoverBookTab::sections, QStringLiteral("sections")},
                                                              {DiscoverBookTab::about, QStringLiteral("about")},
                                                              {DiscoverBookTab::recordings, QStringLiteral("recordings")}};
  const QStringList labels{QStringLiteral("Sections and readers"), QStringLiteral("About"),
                           QStringLiteral("Other recordings")};
  for (size_t i = 0; i < tabs.size(); ++i) {
    const DiscoverBookTab tab = tabs[i].first;
    auto* button = new CategoryTab(labels[int(i)], i == 0, [this, tab] { select(tab); }, strip);
    button->setObjectName(QStringLiteral("discover-tab-") + tabs[i].second);
    wrap->addWidget(button);
    tabs_.push_back(button);
  }
  installDiscoverKeys(strip, false);
  column->addWidget(strip);

  auto* recordings = new RecordingsTable(registry_, detail, this);
  pages_ = {inset(new SectionsTable(detail, this), {8, 0, 8, 8}, this), inset(aboutTab(detail, this), {24, 0, 24, 20}, this),
            inset(recordings, {16, 0, 16, 16}, this)};
  for (QWidget* page : pages_) column->addWidget(page);
  select(DiscoverBookTab::sections);

  // The search for other recordings starts with the panel, whichever tab is shown.
  const auto provider = desktopstore::storeOtherRecordingsProvider(detail.ref);
  QPointer<CategoryTab> recordingsTab = tabs_.back();
  auto show = [recordings, recordingsTab](const services::AsyncValue<StoreRecordingGroup>& value) {
    recordings->setGroup(value);
    const int others = value.kind == services::AsyncValue<StoreRecordingGroup>::Kind::data ? value.value->others() : 0;
    if (recordingsTab) {
      recordingsTab->setLabel(others > 0 ? QStringLiteral("Other recordings (%1)").arg(others)
                                         : QStringLiteral("Other recordings"));
    }
  };
  show(registry_.read(provider));
  registry_.watch(provider, recordings, show);
}

void DiscoverBookTabs::select(DiscoverBookTab tab) {
  current_ = tab;
  for (size_t i = 0; i < tabs_.size(); ++i) {
    if (tabs_[i]) tabs_[i]->setSelected(int(i) == int(tab));
  }
  for (size_t i = 0; i < pages_.size(); ++i) pages_[i]->setVisible(int(i) == int(tab));
  // The new content fades in.
  QWidget* page = pages_[size_t(tab)];
  const auto duration = VnMotion::of(this, 150ms);
  if (duration.count() == 0) return;
  auto* fade = new QGraphicsOpacityEffect(page);
  page->setGraphicsEffect(fade);
  auto* animation = new QVariantAnimation(page);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  animation->setDuration(int(duration.count()));
  animation->setEasingCurve(QEasingCurve::OutCubic);
  QPointer<QWidget> guarded(page);
  connect(animation, &QVariantAnimation::valueChanged, fade, [fade](const QVariant& v) { fade->setOpacity(v.toReal()); });
  connect(animation, &QVariantAnimation::finished, page, [guarded] {
    if (guarded) guarded->setGraphicsEffect(nullptr);
  });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void DiscoverBookTabs::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = VnContext::vn(this);
  kit::drawBox(p, rect(), 12, palette.surface, palette.border);
}

}  // namespace vn::discover
