// The library page's header, pinned bar, section headers, rail host and row keys.
#include "desktop/features/library_page/wall/library_wall.h"
#include "shared/core/services/inert_defaults.h"

#include "desktop/ui/kit/paint/library_icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <numeric>

#include "desktop/state/navigation.h"
#include "desktop/features/library/cover_pieces.h"
#include "desktop/features/library/jump_rail.h"
#include "desktop/features/library/library_copy.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/controls/vn_pressable.h"

namespace vn::libraryscreen {

using desktoplibrary::LibraryFilter;
using desktoplibrary::LibraryListState;
using desktoplibrary::LibraryLoad;
using desktoplibrary::LibrarySection;
using desktoplibrary::LibrarySectionKind;
using desktoplibrary::LibrarySort;
using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

namespace {

// Folders that cannot be read count as none: no Rescan.
QCoro::Task<QStringList> readFolders(LibraryFolderAccess access) {
  // `access` is taken by value, so the callbacks live in the coroutine's own frame and stay valid
  // while it is suspended. An unset `folders` ends at once with an empty list.
  if (!access.folders) co_return QStringList();
  try {
    QCoro::Task<QStringList> reading = access.folders();
    // Awaited inside the try, so a throw from the call itself and an error raised while reading
    // both end as an empty list.
    QStringList folders = co_await std::move(reading);
    co_return folders;
  } catch (...) {
    co_return QStringList();
  }
}

}  // namespace

const services::Provider<LibraryFolderAccess> libraryFolderAccessProvider{
    "libraryFolderAccessProvider", [](services::Ref&) {
      // The lambda captures nothing, which matters for a coroutine: captures live in the closure,
      // not in the frame, and would dangle if the closure went first.
      return LibraryFolderAccess{[]() -> QCoro::Task<QStringList> { co_return QStringList(); },
                                 [](const QString&) {}};
    }};
VN_INERT_DEFAULT(libraryFolderAccessProvider)

const services::NotifierProvider<services::FutureNotifier<QStringList>> libraryRootsProvider{
    "libraryRootsProvider",
    [](services::Ref& ref) {
      return std::make_shared<services::FutureNotifier<QStringList>>(readFolders(ref.watch(libraryFolderAccessProvider)));
    },
    services::Lifetime::autoDispose};

QStringList knownLibraryRoots(services::Registry& registry) {
  // Loading and "no folders" look the same to callers, who get an empty list for both.
  return registry.read(libraryRootsProvider).value.value_or(QStringList());
}

void openAdd(services::Registry& registry, bool pick) { state::openAddAudiobook(registry, pick); }

void rescanLibrary(services::Registry& registry) {
  // The dialog opens first and whatever the folder count, so a press shows something even when the
  // steps after it stop early.
  openAdd(registry, false);
  const QStringList roots = knownLibraryRoots(registry);
  // With none or with two and more folders only the dialog opens.
  if (roots.size() != 1) return;
  const auto access = registry.read(libraryFolderAccessProvider);
  if (access.rescan) access.rescan(roots.front());
}

QString rescanTooltip(const QStringList& roots) {
  // For "/a" and "/b" this ends in "/a and /b". An empty list would leave the sentence hanging, so
  // the header calls it only when there are folders.
  return QStringLiteral("Look for new books in ") + roots.join(QStringLiteral(" and "));
}

bool railShown(const LibraryListState& state) {
  const auto& q = state.query;
  if (q.sort != LibrarySort::title && q.sort != LibrarySort::author) return false;
  if (q.hasSearch() || q.filter != LibraryFilter::all) return false;
  const auto& sections = state.sections.sections;
  const auto letters = std::count_if(sections.begin(), sections.end(),
                                     [](const LibrarySection& s) { return s.kind == LibrarySectionKind::letter; });
  if (letters < 2) return false;
  // The sum runs over sections of every kind, not just the letters. With A 3 and B 5, a total of 8
  // shows the rail and a total of 9 hides it.
  const int sum = std::accumulate(sections.begin(), sections.end(), 0, [](int a, const LibrarySection& s) { return a + s.count; });
  return sum == state.total;
}

std::optional<QString> railCurrentKey(const WallLayout& layout, double scrollOffset, double pinnedHeight, double wallStart) {
  // Turns the scroll position into wall coordinates, one pixel beneath the pinned edge. Scrolled
  // to 500 with an 80 px bar and a wall starting at 200, it asks for the section at 381.
  const auto section = layout.sectionAtOffset(scrollOffset + pinnedHeight - wallStart + 1);
  if (!section) return std::nullopt;
  return section->key;
}

WallHeader::WallHeader(const LibrarySection& section, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("wall-header"));
  const auto type = VnTypeContext::type(parent ? parent : this);
  const auto& palette = VnContext::vn(parent ? parent : this);
  auto labelStyle = section.kind == LibrarySectionKind::letter ? type.modalTitle()
                                                                : type.bodyStrong().withSize(16).withColor(palette.textPrimary);
  labelStyle.lineHeight = section.kind == LibrarySectionKind::letter ? 1.3 : 1.4;
  auto countStyle = type.helper().withSize(13).withColor(palette.textMuted);
  countStyle.lineHeight = 1.4;
  auto* row = new QHBoxLayout(this);
  // The 16 px gap to the rows beneath belongs to the header's own height, so whoever measures
  // headers must count it.
  row->setContentsMargins(0, 0, 0, 16);
  row->setSpacing(10);
  auto* label = kit::makeStyledLabel(section.label, labelStyle, this);
  label->setObjectName(QStringLiteral("wall-header-") + section.key);
  auto* count = kit::makeStyledLabel(LibraryCopy::count(section.count), countStyle, this);
  count->setObjectName(QStringLiteral("wall-header-count"));
  row->addWidget(label, 0, Qt::AlignLeft | Qt::AlignBottom);
  row->addWidget(count, 0, Qt::AlignLeft | Qt::AlignBottom);
  row->addStretch(1);
}

LibraryHeader::LibraryHeader(services::Registry& registry, const LibraryListState& state, bool compact, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("library-header"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const bool ready = state.load == LibraryLoad::ready;
  // A single blank keeps the height while the size is not known.
  const QString subtitle = ready ? LibraryCopy::subtitle(state.counts.libraryTotal) : QStringLiteral(" ");
  row->addWidget(new PageTitle(QStringLiteral("Library"), subtitle, this), 1, Qt::AlignBottom);
  // Read once, at construction. Nothing here updates the roots or the state later, so a change
  // needs a new header.
  const QStringList roots = knownLibraryRoots(registry);
  // While the library is still loading, known folders are enough to show Rescan. Once it is ready
  // with 0 books the button is left out.
  if (!roots.isEmpty() && (!ready || state.counts.libraryTotal > 0)) {
    // Held as the common base so the name, tooltip and placing are written once for both button
    // kinds.
    kit::VnPressable* rescan = nullptr;
    if (compact) {
      auto* icon = new kit::VnIconButton(icons::refresh, QStringLiteral("Rescan"), this);
      icon->setButtonSize(36);
      icon->setIconSize(20);
      // The registry is captured by reference, so it must outlive the button.
      icon->setOnPressed([&registry] { rescanLibrary(registry); });
      rescan = icon;
    } else {
      auto* button = new kit::VnSecondaryButton(QStringLiteral("Rescan"), this);
      button->setIcon(icons::refresh);
      button->setAction([&registry] { rescanLibrary(registry); });
      rescan = button;
    }
    rescan->setObjectName(QStringLiteral("library-rescan"));
    rescan->setToolTip(rescanTooltip(roots));
    row->addWidget(rescan, 0, Qt::AlignBottom);
    row->addSpacing(8);
  }
  auto* add = new kit::VnPrimaryButton(QStringLiteral("Add audiobook"), this);
  add->setObjectName(QStringLiteral("library-add"));
  add->setIcon(icons::plus);
  add->setAction([&registry] { openAdd(registry, true); });
  row->addWidget(add, 0, Qt::AlignBottom);
}

PinnedBar::PinnedBar(qreal height, QWidget* toolbar, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("library-pinned-bar"));
  // The fraction is cut off, not rounded: 79.5 gives 79.
  setFixedHeight(int(height));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  // The layout makes the toolbar a child of this bar, which then owns it. Null leaves an empty bar
  // of the same height.
  if (toolbar) col->addWidget(toolbar);
}

RailHost::RailHost(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("library-rail-host"));
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  std::map<QString, int> counts;
  for (const auto& s : inputs_.railSections) {
    if (s.kind == LibrarySectionKind::letter) counts[s.key] = s.count;
  }
  auto* holder = new QWidget(this);
  holder->setObjectName(QStringLiteral("library-rail"));
  rail_ = new JumpRail(counts, std::nullopt, inputs_.onLetter, holder);
  // The scroll bar is a plain pointer that `place()` reads each time, so it must outlive this
  // host.
  if (inputs_.scroll) connect(inputs_.scroll, &QScrollBar::valueChanged, this, [this] { place(); });
  // Must come after `rail_` is made, since `place()` uses it without a check.
  place();
}

void RailHost::tick() { place(); }

void RailHost::resizeEvent(QResizeEvent*) { place(); }

void RailHost::place() {
  auto* holder = rail_->parentWidget();
  const double offset = inputs_.scroll ? inputs_.scroll->value() : 0;
  const double start = inputs_.wallStart ? inputs_.wallStart() : 0;
  // The rail scrolls with the wall until it meets the bar, then sticks. With the wall at 200 and
  // an 80 px bar, offset 50 gives 150, while offset 300 gives max(-100, 80) = 80.
  const double top = std::max(start - offset, double(inputs_.pinnedHeight));
  const auto key = railCurrentKey(inputs_.layout, offset, inputs_.pinnedHeight, start);
  // The wall may be at a section the rail doesn't list. Then no letter is marked.
  const bool known = key && std::any_of(inputs_.railSections.begin(), inputs_.railSections.end(),
                                        [&](const LibrarySection& s) { return s.key == *key; });
  rail_->setCurrent(known ? key : std::nullopt);
  const int boxTop = int(top + 16);
  const int boxHeight = height() - 16 - boxTop;
  // 16 px stay free above and beneath. With top 80, a 600 px host leaves 600 - 16 - 96 = 488, and
  // a 200 px host leaves 88, too little, so the rail hides until a later call finds room.
  if (boxHeight < 96) {
    holder->hide();
    // A mask outside the host: nothing of it takes the pointer.
    setMask(QRegion(-2, -2, 1, 1));
    return;
  }
  holder->setGeometry(width() - 8 - int(JumpRailLayout::kWidth), boxTop, int(JumpRailLayout::kWidth), boxHeight);
  // Relative to the holder, which already carries the offset within the host.
  rail_->setGeometry(0, 0, int(JumpRailLayout::kWidth), boxHeight);
  holder->show();
  // Only the rail takes the pointer; the rest of the host lets it through.
  setMask(QRegion(holder->geometry()));
}

namespace {

// One filter serves the row and its descendants. It acts on the application's focus widget, not on
// the watched one, and its parent must be the row. Returning true consumes the press, false lets
// it go on.
class RowKeys final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is let through because keypad Enter carries it, as do the arrow keys on
    // macOS. Shift+Left, for one, is left alone.
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    QWidget* focused = QApplication::focusWidget();
    const bool text = qobject_cast<QLineEdit*>(focused) || qobject_cast<QTextEdit*>(focused);
    auto* row = static_cast<QWidget*>(parent());
    switch (key->key()) {
      case Qt::Key_Left:
      case Qt::Key_Right: {
        if (text) return false;
        const bool next = key->key() == Qt::Key_Right;
        // Along the row's own focusable children, ordered by position.
        std::vector<QWidget*> stops;
        // Collected afresh on every press, so controls hidden, disabled or added since are
        // accounted for.
        for (QWidget* w : row->findChildren<QWidget*>()) {
          if (w->isVisible() && w->focusPolicy() & Qt::TabFocus && w->isEnabled()) stops.push_back(w);
        }
        // Children may sit in nested containers, where `x()` is relative to their own parent, so
        // positions are compared in the row's coordinates.
        std::sort(stops.begin(), stops.end(), [row](QWidget* a, QWidget* b) {
          return a->mapTo(row, QPoint()).x() < b->mapTo(row, QPoint()).x();
        });
        const auto it = std::find(stops.begin(), stops.end(), focused);
        if (it == stops.end()) return false;
        if (next && it + 1 != stops.end()) (*(it + 1))->setFocus(Qt::TabFocusReason);
        if (!next && it != stops.begin()) (*(it - 1))->setFocus(Qt::BacktabFocusReason);
        // Consumed at the ends too, without wrapping: with three stops, Right on the third keeps
        // the focus there.
        return true;
      }
      case Qt::Key_Space:
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Null or another kind of widget fails the cast and the key passes on, so Space still
        // types in a text field.
        if (auto* pressable = dynamic_cast<kit::VnPressable*>(focused)) {
          pressable->activate();
          return true;
        }
        return false;
      default: return false;
    }
    (void)watched;
  }
};

}  // namespace

void installRowKeys(QWidget* row) {
  auto* keys = new RowKeys(row);
  row->installEventFilter(keys);
  // Covers only the children that exist now, so call this once the row is filled. The row owns the
  // filter and deletes it with itself.
  for (QWidget* child : row->findChildren<QWidget*>()) child->installEventFilter(keys);
}

}  // namespace vn::libraryscreen
