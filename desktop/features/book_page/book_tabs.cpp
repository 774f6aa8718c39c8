// The book's tabs and chapter table.
#include "desktop/features/book_page/book_tabs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/book/book_icons.h"
#include "desktop/features/book/manage/chapter_edit_list.h"
#include "desktop/services/book/manage/chapter_editor.h"
#include "desktop/features/book/manage/manage_copy.h"
#include "desktop/features/insights/books/book_insights_panel.h"
#include "desktop/ui/kit/layout/clear_layout.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/features/transcription/transcription_board.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/layout/lazy_rows.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "desktop/ui/kit/overlays/vn_tooltip.h"
#include "desktop/ui/kit/layout/vn_wrap_layout.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/services/registry.h"

namespace vn::bookscreen {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;
using formatting::Duration;
using std::chrono::milliseconds;

namespace {

// Both times go through VnMotion::of before use, so the duration that applies can differ from the
// 150 ms here; showContent() handles a result of zero.
constexpr std::chrono::milliseconds kFill{150};
constexpr std::chrono::milliseconds kTabFade{150};
// These two widths are the steps of transcriptColumnWidth(): below the first the table has no
// transcript column, and from the second on it has the wide one.
constexpr int kNarrowTable = 520;
constexpr int kWideTable = 720;
constexpr int kNumberColumn = 44;
constexpr int kColumnGap = 16;
constexpr int kLengthColumn = 72;
constexpr int kRowInset = 12;
constexpr int kFramePadding = 16;
constexpr int kTabHeight = 36;
constexpr int kTabPaddingX = 14;
constexpr int kDetailsLabel = 160;
constexpr int kDetailsGap = 18;

// comingSoon only adds the badge and the spoken suffix. The button can still be pressed, and its
// tab then shows the placeholder view.
struct TabSpec {
  BookTab tab;
  const char* label;
  bool comingSoon;
};
// The order here is the order of the buttons in the tab row.
constexpr TabSpec kTabs[] = {{BookTab::chapters, "Chapters", false},
                             {BookTab::characters, "Characters", true},
                             {BookTab::insights, "Insights", false},
                             {BookTab::details, "Details", false}};

QString clock(milliseconds d) { return formatting::formatClock(std::chrono::duration_cast<Duration>(d)); }

// One button of the tab row. Its selection and text colour are fixed at construction, so
// BookTabs::rebuildHeader() makes new buttons whenever the selected tab changes; only the hover
// fill moves during its life.
class TabButton final : public kit::VnPressable {
 public:
  TabButton(const TabSpec& spec, bool selected, std::function<void()> press, QWidget* parent)
      : VnPressable(parent), spec_(spec), selected_(selected), hover_(this, 0) {
    setObjectName(QStringLiteral("tab-") + state::bookTabName(spec.tab));
    const QString label = QString::fromLatin1(spec.label);
    setSemanticLabel(spec.comingSoon ? label + QStringLiteral(", Coming soon") : label);
    kit::setSemanticRole(this, QAccessible::PageTab);
    kit::setSemanticSelected(this, selected);
    setBorderRadius(8);
    setFixedHeight(kTabHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kTabPaddingX, 0, kTabPaddingX, 0);
    row->setSpacing(8);
    const auto& palette = VnContext::vn(parent);
    const auto style = VnTypeContext::type(parent).label().withColor(selected ? palette.textPrimary : palette.textMuted);
    auto* text = kit::makeStyledLabel(label, style, this);
    // Mouse events pass through the label, and through the badge below, so hover and press belong
    // to the button as a whole.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text);
    if (spec.comingSoon) {
      auto* badge = kit::makeVnBadge(QStringLiteral("Coming soon"), this);
      badge->setAttribute(Qt::WA_TransparentForMouseEvents);
      row->addWidget(badge);
    }
    setOnPressed(std::move(press));
  }
  // The width comes from the row layout, so a badge widens the button; the height stays at the
  // fixed tab height whatever the text measures.
  QSize sizeHint() const override { return {layout()->sizeHint().width(), kTabHeight}; }

 protected:
  void statesChanged() override {
    hover_.animateTo(states().hovered ? 1 : 0, desktoptheme::VnMotion::of(this, kFill));
  }
  void paintContent(QPainter& p, const QRectF& content, const kit::VnStates&) override {
    const auto& palette = VnContext::vn(this);
    // A selected tab has the full fill and ignores hover. For the others the strength follows the
    // animation up to 0.6: halfway through, at a hover value of 0.5, it is 0.3.
    const QColor fill = selected_ ? palette.pressedFill : kit::faded(palette.pressedFill, 0.6 * hover_.value());
    p.setRenderHint(QPainter::Antialiasing);
    kit::drawBox(p, content, 8, fill);
  }

 private:
  TabSpec spec_;
  bool selected_;
  kit::AnimatedValue hover_;
};

QWidget* comingSoonTab(QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName(QStringLiteral("characters-coming-soon"));
  auto* col = new QVBoxLayout(view);
  col->setContentsMargins(0, 32, 0, 32);
  col->setSpacing(14);
  const auto& palette = VnContext::vn(parent);
  auto* icon = new kit::PaintLayer(
      QStringLiteral("characters-icon"),
      [view](QPainter& p, const QRectF& r) { kit::paintIcon(p, icons::people, r, 32, VnContext::vn(view).textMuted); }, view);
  icon->setFixedSize(32, 32);
  col->addWidget(icon, 0, Qt::AlignHCenter);
  col->addWidget(kit::makeStyledLabel(QStringLiteral("Coming soon"),
                                      VnTypeContext::type(parent).body().withColor(palette.textMuted), view),
                 0, Qt::AlignHCenter);
  return view;
}

QString sourceText(const Book& book, platform::VnPlatform platform) {
  switch (book.source) {
    case repositories::BookSource::internetArchive: return QStringLiteral("Internet Archive");
    case repositories::BookSource::librivox: return QStringLiteral("LibriVox");
    // Added books leave the switch and get the text that names the computer, which depends on the
    // platform. Having no default lets a compiler warn when a new source is not handled.
    case repositories::BookSource::added: break;
  }
  return QStringLiteral("Added from ") + platform::VnWords::thisComputer(platform);
}

// The distinct files of the chapters, in chapter order.
QStringList chapterFiles(const std::vector<bookmanage::ManagedChapter>& chapters) {
  QStringList files;
  for (const auto& chapter : chapters) {
    // Chapters without a file name are skipped, so they don't count towards the two files that
    // listChapterFiles() needs. Names a.mp3, a.mp3, empty, b.mp3 give a.mp3 and b.mp3.
    if (!chapter.fileName.isEmpty() && !files.contains(chapter.fileName)) files << chapter.fileName;
  }
  return files;
}

// A book of several files names them all, one a line, under "Files".
QCoro::Task<void> listChapterFiles(std::shared_ptr<bookmanage::ChapterEditor> editor, QString bookId,
                                   QPointer<QLabel> label, QPointer<QLabel> value) {
  // The editor, the id and the label pointers are parameters by value, so the coroutine holds its
  // own copies while it waits. References to the caller's objects could dangle by the time the
  // load finishes.
  const QStringList files = chapterFiles(co_await editor->load(bookId));
  // The details view may have been replaced during the wait, for example by a switch of tab; the
  // QPointers are then null and nothing is written. With fewer than two files the row keeps the
  // "File" label and the value it was built with.
  if (!label || !value || files.size() < 2) co_return;
  label->setText(QStringLiteral("Files"));
  value->setText(files.join(QLatin1Char('\n')));
}

// Builds the rows once from the given book. Nothing here follows later changes, so
// BookTabs::setBook() builds the whole view again when the book changes. Only the file row can be
// updated afterwards, by the detached listing.
QWidget* detailsTab(services::Registry& registry, const Book& book, platform::VnPlatform platform, QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName(QStringLiteral("details-tab"));
  auto* col = new QVBoxLayout(view);
  col->setContentsMargins(0, 4, 0, 4);
  col->setSpacing(kDetailsGap);
  const auto type = VnTypeContext::type(parent);
  const auto& palette = VnContext::vn(parent);
  // Adds one row and returns its two labels, so that the file row can be rewritten later. The key
  // becomes part of the value label's object name. The lambda captures locals by reference and
  // must not outlive this function.
  const auto add = [&](const QString& label, const QString& value, const QString& key) -> std::pair<QLabel*, QLabel*> {
    auto* row = new QWidget(view);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto* name = kit::makeStyledLabel(label, type.caption().withColor(palette.textSecondary), row);
    name->setFixedWidth(kDetailsLabel);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->addWidget(name, 0, Qt::AlignTop);
    auto* text = kit::makeStyledLabel(value, type.body().withColor(palette.textPrimary), row, true);
    text->setObjectName(QStringLiteral("details-") + key);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    line->addWidget(text, 1);
    col->addWidget(row);
    return {name, text};
  };
  const auto [fileLabel, fileValue] = add(QStringLiteral("File"), book.fileName.value_or(QString()), QStringLiteral("file"));
  fileLabel->setObjectName(QStringLiteral("details-file-label"));
  // Without an editor the row keeps the book's own file name. The task is started only after both
  // labels exist, since it holds pointers to them.
  if (auto editor = registry.read(bookmanage::chapterEditorProvider)) {
    diagnostics::runDetached(listChapterFiles(std::move(editor), book.id, fileLabel, fileValue));
  }
  add(QStringLiteral("Format"), book.formatLabel.value_or(QString()), QStringLiteral("format"));
  // Size and fingerprint have no row at all when the book lacks them, whereas a missing file name
  // or format still gets its row, with an empty value.
  if (book.fileSizeBytes) add(QStringLiteral("Size"), formatting::formatBytes(*book.fileSizeBytes), QStringLiteral("size"));
  add(QStringLiteral("Length"), formatting::formatLength(std::chrono::duration_cast<Duration>(book.duration)),
      QStringLiteral("length"));
  add(QStringLiteral("Chapters"), QString::number(book.chapterCount), QStringLiteral("chapters"));
  add(QStringLiteral("Added"), bookmanage::ManageCopy::date(book.addedAt), QStringLiteral("added"));
  if (book.fingerprint) add(QStringLiteral("Fingerprint"), *book.fingerprint, QStringLiteral("fingerprint"));
  add(QStringLiteral("Source"), sourceText(book, platform), QStringLiteral("source"));
  return view;
}

QWidget* inlineError(std::function<void()> retry, QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName(QStringLiteral("chapter-error"));
  auto* row = new QHBoxLayout(view);
  row->setContentsMargins(0, 8, 0, 8);
  row->setSpacing(10);
  auto* icon = new kit::PaintLayer(
      QStringLiteral("chapter-error-icon"),
      [view](QPainter& p, const QRectF& r) { kit::paintIcon(p, kit::icons::exclamation, r, 20, VnContext::vn(view).danger); },
      view);
  icon->setFixedSize(20, 20);
  row->addWidget(icon);
  row->addWidget(kit::makeStyledLabel(QStringLiteral("Chapters didn't load."), VnTypeContext::type(parent).body(), view), 1);
  auto* again = new kit::VnTextButton(QStringLiteral("Try again"), view);
  again->setObjectName(QStringLiteral("chapter-retry"));
  again->setOnPressed(std::move(retry));
  row->addWidget(again);
  return view;
}

QWidget* loadingBars(QWidget* parent) {
  auto* bars = new QWidget;
  auto* col = new QVBoxLayout(bars);
  col->setContentsMargins(0, 8, 0, 8);
  // Bars 20 high with a gap of 16 start 36 apart.
  col->setSpacing(36 - 20);
  for (int i = 0; i < 5; ++i) col->addWidget(new kit::Skeleton(std::nullopt, 20, 8));
  // The bars are made without a parent and handed to the scope, which is the widget the caller
  // places in its layout.
  auto* scope = new kit::SkeletonScope(bars, parent);
  scope->setObjectName(QStringLiteral("chapter-loading"));
  return scope;
}

}  // namespace

// Gives no value when the table is too narrow for the column. A width of 519 gives none, 520 to
// 719 give 160, and 720 or more gives 220. resizeEvent() compares these results to decide on a
// rebuild, so the few steps also keep rebuilds rare.
std::optional<int> transcriptColumnWidth(int tableWidth) {
  if (tableWidth < kNarrowTable) return std::nullopt;
  return tableWidth < kWideTable ? 160 : 220;
}

// The second line of a row, which only the current chapter can have. Playing is tested before the
// elapsed time, because a playing chapter has an elapsed time too and would otherwise read as
// paused. A book that was never started has neither, so its current row shows no second line.
std::optional<QString> ChapterRowInput::subLine() const {
  if (!current) return std::nullopt;
  if (playing) return QStringLiteral("Playing");
  if (elapsed) return QStringLiteral("Paused at ") + clock(*elapsed);
  return std::nullopt;
}

// Names what a press will do, in step with the action chosen in chapterRowInputs(). An elapsed
// time separates "Resume" from "Play": a book that isn't loaded and stands at position zero has
// none, so its first chapter says "Play".
QString ChapterRowInput::tooltip(const QString& title) const {
  if (!current) return QStringLiteral("Play from ") + title;
  if (playing) return QStringLiteral("Pause");
  return elapsed ? QStringLiteral("Resume") : QStringLiteral("Play");
}

// Works out the look and the action of each row, in the order of the chapters. If the player holds
// this book, the snapshot decides; otherwise the book's saved position does. The result is plain
// data that follow() can compare with the previous one to find the rows that changed.
std::vector<ChapterRowInput> chapterRowInputs(const Book& book, const std::vector<Chapter>& chapters,
                                              const PlaybackSnapshot& snapshot) {
  const bool loaded = snapshot.book && snapshot.book->id == book.id;
  std::optional<int> currentIndex;
  if (loaded) {
    // A loaded book whose snapshot has no chapter leaves no row current; the saved position is not
    // used as a substitute.
    if (snapshot.chapter) currentIndex = snapshot.chapter->index;
  } else {
    for (const Chapter& c : chapters) {
      // The first chapter that contains the position wins, so at most one index is chosen even if
      // chapters overlap. If none contains it, no row is current and every action is playChapter.
      if (c.contains(book.position)) {
        currentIndex = c.index;
        break;
      }
    }
  }
  // The player may be playing another book, so its playing flag counts only when this book is the
  // loaded one.
  const bool playing = loaded && snapshot.playing;
  std::vector<ChapterRowInput> inputs;
  inputs.reserve(chapters.size());
  for (const Chapter& c : chapters) {
    ChapterRowInput in;
    in.current = currentIndex && *currentIndex == c.index;
    in.playing = playing && in.current;
    if (in.current) {
      if (loaded) {
        in.elapsed = snapshot.chapterElapsed();
      } else if (book.position.count() > 0) {
        in.elapsed = book.position - c.start;
      }
    }
    // The current row toggles the player if the book is loaded and loads the book if it isn't; any
    // other row starts its own chapter. press() carries these out.
    in.action = !in.current ? ChapterRowInput::Action::playChapter
                : loaded    ? ChapterRowInput::Action::toggle
                            : ChapterRowInput::Action::resume;
    inputs.push_back(in);
  }
  return inputs;
}

// Builds a row for one fixed input. A change of state is shown by making the row again, not by
// updating it, which is why ChapterTable asks for a remake when an input differs.
ChapterRow::ChapterRow(services::Registry& registry, const Book& book, const Chapter& chapter,
                       std::optional<int> transcriptWidth, const ChapterRowInput& input, std::function<void()> action,
                       QWidget* parent)
    : VnPressable(parent), input_(input), hover_(this, 0) {
  // Object names use the index as stored, while the shown and spoken numbers add one: index 0 is
  // "chapter-0" by name and "Chapter 1" to the listener.
  const QString index = QString::number(chapter.index);
  setObjectName(QStringLiteral("chapter-") + index);
  setBorderRadius(8);
  // The same height is given to LazyRows as the row height, so a row must not grow when it has a
  // second line.
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setToolTip(kit::plainToolTip(input.tooltip(chapter.title)));
  const auto sub = input.subLine();
  QStringList spoken{QStringLiteral("Chapter ") + QString::number(chapter.index + 1) + QStringLiteral(", ") + chapter.title};
  if (input.current) spoken << QStringLiteral("current chapter");
  if (sub) spoken << *sub;
  setSemanticLabel(spoken.join(QStringLiteral(", ")));

  const auto type = VnTypeContext::type(parent);
  const auto& palette = VnContext::vn(parent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kRowInset, 0, kRowInset, 0);
  row->setSpacing(0);
  // The current chapter shows a glyph in place of its number: pause while playing, play otherwise,
  // so it pictures what a press does. Both variants get the same fixed width, which keeps the
  // titles aligned.
  QWidget* leading = nullptr;
  if (input.current) {
    const kit::VnIcon glyph = input.playing ? icons::pause : icons::play;
    leading = new kit::PaintLayer(
        QStringLiteral("chapter-current-glyph"),
        [this, glyph](QPainter& p, const QRectF& r) { kit::paintIcon(p, glyph, r, 14, VnContext::vn(this).accent); }, this);
  } else {
    auto* number = kit::makeStyledLabel(QString::number(chapter.index + 1), type.body().withColor(palette.textMuted), this);
    number->setAlignment(Qt::AlignCenter);
    number->setObjectName(QStringLiteral("chapter-number-") + index);
    leading = number;
  }
  leading->setFixedWidth(kNumberColumn);
  row->addWidget(leading);
  row->addSpacing(kColumnGap);
  auto* texts = new QWidget(this);
  auto* col = new QVBoxLayout(texts);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  // The stretches above and below centre the text, whether the row has one line or two.
  col->addStretch(1);
  auto* title = new kit::VnEllipsisText(chapter.title, type.label(), texts);
  title->setObjectName(QStringLiteral("chapter-title-") + index);
  col->addWidget(title);
  if (sub) {
    auto style = type.meta().withColor(palette.textSecondary);
    // Digits of equal width keep the times lined up from row to row and steady as they change.
    style.tabularFigures = true;
    auto* line = new kit::VnEllipsisText(*sub, style, texts);
    line->setObjectName(QStringLiteral("chapter-sub-") + index);
    col->addWidget(line);
  }
  col->addStretch(1);
  row->addWidget(texts, 1);
  if (transcriptWidth) {
    row->addSpacing(kColumnGap);
    auto* cell = new transcription::ChapterTranscriptCell(registry, book, chapter, input.current, this);
    cell->setFixedWidth(*transcriptWidth);
    row->addWidget(cell);
  }
  row->addSpacing(kColumnGap);
  auto lengthStyle = type.body().withColor(palette.textSecondary);
  lengthStyle.tabularFigures = true;
  auto* length = kit::makeStyledLabel(clock(chapter.duration), lengthStyle, this);
  length->setObjectName(QStringLiteral("chapter-length-") + index);
  length->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  length->setFixedWidth(kLengthColumn);
  row->addWidget(length);
  // These parts let the mouse through so that the row itself gets hover and press. The transcript
  // cell is left out of the list and keeps its own mouse events.
  for (QWidget* w : {leading, texts, static_cast<QWidget*>(length)}) w->setAttribute(Qt::WA_TransparentForMouseEvents);
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  setOnPressed(std::move(action));
}

void ChapterRow::statesChanged() { hover_.animateTo(states().hovered ? 1 : 0, desktoptheme::VnMotion::of(this, kFill)); }

void ChapterRow::paintContent(QPainter& p, const QRectF& content, const kit::VnStates&) {
  const auto& palette = VnContext::vn(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The current row keeps its tint whether hovered or not; the others fade the hover fill in and
  // out.
  const QColor fill = input_.current ? palette.accentTint : kit::faded(palette.hoverFill, hover_.value());
  kit::drawBox(p, content, 8, fill);
}

// Two watches drive the table: a change in the chapters rebuilds everything, while playback goes
// through follow(), which touches only the affected rows. Both are tied to this widget.
ChapterTable::ChapterTable(services::Registry& registry, Book book, bool editing, QWidget* parent)
    : QWidget(parent), registry_(registry), book_(std::move(book)), editing_(editing), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  registry_.watch(repositories::chaptersProvider(book_.id), this, [this](const auto&) { rebuild(); });
  registry_.watch(repositories::playbackProvider, this, [this](const PlaybackSnapshot& s) { follow(s); });
  rebuild();
}

void ChapterTable::rebuild() {
  // The pointers are cleared along with the layout. A null rows_ is how follow() and resizeEvent()
  // know that no playable list is shown, as in the editing, empty, loading and error states.
  kit::clearLayout(layout_, kit::LayoutWidgets::retire);
  inputs_.clear();
  rows_ = nullptr;
  content_ = nullptr;
  const auto chapters = registry_.read(repositories::chaptersProvider(book_.id));
  if (chapters.kind == services::AsyncValue<std::vector<Chapter>>::Kind::data) {
    chapters_ = *chapters.value;
    // Editing is tested before emptiness, so a book without chapters still gets the edit list
    // instead of the hint.
    if (editing_) {
      content_ = new bookmanage::ChapterEditList(registry_, book_, this);
      content_->setObjectName(QStringLiteral("chapter-list"));
    } else if (chapters_.empty()) {
      auto* empty = kit::makeStyledLabel(QStringLiteral("This book has no chapters yet. Add audio files to it with Add more "
                                                        "chapters in the More options menu."),
                                         VnTypeContext::type(this).body().withColor(VnContext::vn(this).textMuted), this, true);
      empty->setObjectName(QStringLiteral("chapter-empty"));
      content_ = empty;
    } else {
      content_ = new QWidget(this);
      content_->setObjectName(QStringLiteral("chapter-list"));
      auto* col = new QVBoxLayout(content_);
      col->setContentsMargins(0, 0, 0, 0);
      col->setSpacing(0);
      // During construction the table may have no width yet, so the wide layout is assumed.
      // resizeEvent() rebuilds once the real width calls for another column.
      columnWidth_ = transcriptColumnWidth(width() > 0 ? width() : kWideTable);
      col->addWidget(new kit::ChapterTableHeader(columnWidth_, content_));
      col->addSpacing(4);
      // The builder reads chapters_, inputs_ and columnWidth_ from the table at the moment a row
      // is made, not when the list is created. Those members must therefore match each other
      // whenever a row can be built.
      rows_ = new kit::LazyRows(
          ChapterRow::kHeight,
          [this](int i, QWidget* parent) -> QWidget* {
            return new ChapterRow(registry_, book_, chapters_[size_t(i)], columnWidth_, inputs_[size_t(i)],
                                  [this, i] { press(i); }, parent);
          },
          content_);
      col->addWidget(rows_);
      // The inputs must be filled before setCount(), since a row made from then on indexes into
      // them.
      inputs_ = chapterRowInputs(book_, chapters_, registry_.read(repositories::playbackProvider));
      rows_->setCount(int(chapters_.size()));
    }
  } else if (chapters.hasError()) {
    // Retrying invalidates the provider that the constructor watches; rebuild() then picks up
    // whatever state it reports.
    content_ = inlineError([this] { registry_.invalidate(repositories::chaptersProvider(book_.id)); }, this);
  } else {
    content_ = loadingBars(this);
  }
  layout_->addWidget(content_);
}

void ChapterTable::follow(const PlaybackSnapshot& snapshot) {
  if (!rows_) return;
  std::vector<ChapterRowInput> inputs = chapterRowInputs(book_, chapters_, snapshot);
  // Playback snapshots that change nothing visible in the rows end here, without touching a
  // widget.
  if (inputs == inputs_) return;
  // Only the built rows whose look changed are made again; the others take
  // the new inputs when they come into view.
  std::swap(inputs_, inputs);
  for (const int i : rows_->built()) {
    if (size_t(i) >= inputs.size() || inputs[size_t(i)] != inputs_[size_t(i)]) rows_->remake(i);
  }
}

// Takes a new copy of the book and recomputes the inputs, since the saved position decides the
// current chapter while the book isn't loaded. Rows whose input stays the same are not remade.
void ChapterTable::setBook(Book book) {
  book_ = std::move(book);
  follow(registry_.read(repositories::playbackProvider));
}

// The action is read from inputs_ at the time of the press, so it follows the latest playback
// state. The range checks cover an index that no longer fits the lists, and without a controller
// the press does nothing.
void ChapterTable::press(int index) {
  if (index < 0 || size_t(index) >= chapters_.size() || size_t(index) >= inputs_.size()) return;
  auto controller = registry_.read(repositories::nowPlayingControllerProvider);
  if (!controller) return;
  switch (inputs_[size_t(index)].action) {
    case ChapterRowInput::Action::toggle: controller->toggle(); break;
    // Resuming loads the book without naming a chapter; the case below passes the pressed chapter
    // as well.
    case ChapterRowInput::Action::resume: controller->load(book_); break;
    case ChapterRowInput::Action::playChapter: controller->load(book_, chapters_[size_t(index)]); break;
  }
}

void ChapterTable::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Compares column widths, not table widths. Going from 600 to 700 keeps the 160 column and
  // rebuilds nothing; going on to 720 changes it to 220 and rebuilds.
  if (rows_ && transcriptColumnWidth(width()) != columnWidth_) rebuild();
}

// The header widget and the content layout stay for the life of the tabs; rebuildHeader() and
// showContent() only replace what is inside them.
BookTabs::BookTabs(services::Registry& registry, Book book, BookTab initial, QWidget* parent)
    : QWidget(parent), registry_(registry), book_(std::move(book)), current_(initial) {
  setObjectName(QStringLiteral("book-tabs"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(kFramePadding, kFramePadding, kFramePadding, kFramePadding);
  col->setSpacing(16);
  header_ = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header_);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(12);
  col->addWidget(header_);
  contentLayout_ = new QVBoxLayout;
  contentLayout_->setContentsMargins(0, 0, 0, 0);
  col->addLayout(contentLayout_);
  rebuildHeader();
  showContent();
}

// Editing mode is not reset here, so returning to the chapters while it is on shows the edit list
// again. Selecting the current tab also builds its view anew.
void BookTabs::select(BookTab tab) {
  current_ = tab;
  rebuildHeader();
  showContent();
}

void BookTabs::setEditing(bool editing) {
  if (editing == editing_) return;
  editing_ = editing;
  rebuildHeader();
  showContent();
}

void BookTabs::rebuildHeader() {
  auto* row = static_cast<QHBoxLayout*>(header_->layout());
  kit::clearLayout(row, kit::LayoutWidgets::retire);
  auto* tabs = new QWidget(header_);
  tabs->setObjectName(QStringLiteral("book-tab-row"));
  auto* wrap = new kit::VnWrapLayout(8, 8, tabs);
  for (const TabSpec& spec : kTabs) {
    // The tab is copied into the lambda, because the press happens long after the loop variable is
    // gone.
    wrap->addWidget(new TabButton(spec, spec.tab == current_, [this, tab = spec.tab] { select(tab); }, tabs));
  }
  row->addWidget(tabs, 1);
  // The toggle belongs to the chapters tab and appears only if there is an editor to work with.
  // That is why the header is rebuilt on a change of tab as well as of mode.
  if (current_ == BookTab::chapters && registry_.read(bookmanage::chapterEditorProvider)) {
    auto* toggle = new kit::VnTextButton(editing_ ? QStringLiteral("Done") : QStringLiteral("Edit chapters"), header_);
    toggle->setObjectName(QStringLiteral("chapters-edit-toggle"));
    if (!editing_) toggle->setIcon(icons::pencil);
    toggle->setOnPressed([this] { setEditing(!editing_); });
    row->addWidget(toggle, 0, Qt::AlignTop);
  }
}

void BookTabs::setBook(Book book) {
  // An equal book would only cause needless work, such as rebuilding the details view and listing
  // its files again.
  if (book == book_) return;
  book_ = std::move(book);
  if (auto* table = qobject_cast<QWidget*>(content_.data()); table && current_ == BookTab::chapters) {
    // The table takes the new book in place, so it isn't built and faded in again.
    if (auto* chapters = dynamic_cast<ChapterTable*>(table)) chapters->setBook(book_);
    return;
  }
  // Details are built again without a fade, since the user didn't change tabs. The insights panel
  // is given only the book's id and the placeholder uses no book data, so neither is touched.
  if (current_ == BookTab::details) showContent(false);
}

void BookTabs::showContent(bool fadeIn) {
  if (content_) {
    // Deletion waits for the event loop, so the old view is hidden at once; a hidden widget takes
    // no room in the layout beside its successor.
    content_->hide();
    content_->deleteLater();
  }
  QWidget* view = nullptr;
  switch (current_) {
    case BookTab::chapters: view = new ChapterTable(registry_, book_, editing_, this); break;
    case BookTab::characters: view = comingSoonTab(this); break;
    case BookTab::insights: view = new insightsscreen::BookInsightsPanel(registry_, book_.id, this); break;
    case BookTab::details: view = detailsTab(registry_, book_, registry_.read(platform::vnPlatformProvider), this); break;
  }
  content_ = view;
  contentLayout_->addWidget(view);
  const auto fade = desktoptheme::VnMotion::of(this, kTabFade);
  // With a zero duration the view simply appears; no effect or animation is created.
  if (!fadeIn || fade.count() == 0) return;
  auto* effect = new kit::OffsetFadeEffect(view);
  view->setGraphicsEffect(effect);
  // Starts the view at zero opacity before it is first painted, so that it doesn't flash at full
  // strength.
  effect->set(0, 0);
  auto* animation = new QVariantAnimation(view);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  animation->setDuration(int(fade.count()));
  QObject::connect(animation, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& v) { effect->set(v.toReal(), 0); });
  // Removing the effect also deletes it, which Qt does when a widget's effect is replaced, and the
  // view then paints directly again. The animation is a child of the view, so replacing the view
  // halfway ends the fade with it.
  QObject::connect(animation, &QAbstractAnimation::finished, view, [view] { view->setGraphicsEffect(nullptr); });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void BookTabs::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = VnContext::vn(this);
  // The half pixel inset puts a thin border on pixel centres, so it stays sharp and isn't cut off
  // at the widget's edge.
  kit::drawBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, palette.surface, palette.border);
}

}  // namespace vn::bookscreen
