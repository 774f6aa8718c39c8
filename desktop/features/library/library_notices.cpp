// The missing-files banner, the framed notice and the empty library.
#include "desktop/features/library/library_notices.h"

#include "desktop/ui/kit/layout/clear_layout.h"
#include "desktop/ui/kit/paint/library_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/library/jump_rail.h"
#include "desktop/features/library/library_copy.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/text/label_style.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/services/registry.h"

namespace vn::libraryscreen {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

namespace {


// Labels wrap, so their height depends on the width the layout gives them. The key becomes the
// object name only when one is passed; without it the name stays unset.
QLabel* label(const QString& text, const theme::VnTextStyle& style, QWidget* parent, const QString& key = {}) {
  auto* l = kit::makeStyledLabel(text, style, parent);
  l->setWordWrap(true);
  if (!key.isEmpty()) l->setObjectName(key);
  return l;
}

// Opens a painter on the widget, so it may run only inside that widget's paintEvent. The palette
// is looked up at each paint rather than stored, so the surface and border follow the one in force
// at that moment.
void frame(QWidget* w, qreal radius) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = VnContext::vn(w);
  kit::drawBox(p, QRectF(w->rect()), radius, palette.surface, palette.border);
}

// One free book of the empty library: a press leads to Discover.
class Pick final : public kit::VnPressable {
 public:
  // The whole row is one press target: the cover and the texts are plain children that take no
  // mouse input, and the semantic label carries the title because the row is announced as one
  // control. Width may grow with the layout, while the vertical policy is fixed.
  Pick(const repositories::Book& book, std::function<void()> onPressed, QWidget* parent) : VnPressable(parent) {
    setObjectName(QStringLiteral("library-pick"));
    setBorderRadius(12);
    setFocusRingOutside(false);
    setSemanticLabel(book.title + QStringLiteral(", in Discover"));
    setOnPressed(std::move(onPressed));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const auto type = VnTypeContext::type(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto* cover = new covers::BookCover({book.title, book.author, std::nullopt, std::nullopt, std::nullopt, 56, 12}, this);
    // Lets presses and hover pass through to the Pick below; without it the cover would be the
    // widget under the mouse. The texts get the same attribute.
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(cover);
    auto* texts = new QWidget(this);
    texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* col = new QVBoxLayout(texts);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new kit::VnEllipsisText(book.title, type.bodyStrong(), texts));
    col->addWidget(new kit::VnEllipsisText(book.author + QStringLiteral(", ") + formatting::formatLength(book.duration),
                                           type.helper(), texts));
    row->addWidget(texts, 1);
    // The painter captures `this`, which holds because the layer is a child of the Pick and is
    // destroyed with it. The colour is read at each paint.
    auto* chevron = new kit::PaintLayer(
        QStringLiteral("pick-chevron"),
        [this](QPainter& p, const QRectF& r) { kit::paintIcon(p, icons::chevronRight, r, 16, VnContext::vn(this).textSecondary); },
        this);
    chevron->setFixedSize(16, 16);
    // Takes 4 off the row's spacing of 12, so the chevron stands 8 from the texts.
    row->addSpacing(-4);
    row->addWidget(chevron);
  }

 protected:
  // Of the height of 80, the row's margins take 12 above and 12 below, which leaves 56 for the
  // cover and the texts. Change the margins and this height together.
  QSizeF contentSizeHint() const override { return {240, 80}; }
  // Paints only the background and border; the cover, texts and chevron are child widgets and so
  // appear on top of it. Hover changes the fill and keeps the border.
  void paintContent(QPainter& p, const QRectF& content, const desktoptheme::VnStates& states) override {
    const auto& palette = VnContext::vn(this);
    kit::drawBox(p, content, 12, states.hovered ? palette.hoverFill : palette.surface, palette.border);
  }
};

}  // namespace

// Everything shown is settled here: the entries are read once to form the text and are not kept,
// and `busy` is handed to the locate button. The class has no setters, so a change in either needs
// a new notice.
MissingNotice::MissingNotice(const std::vector<LibraryEntry>& entries, bool compact, bool busy, std::function<void()> onLocate,
                             std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("missing-notice"));
  // Style and palette come from the parent, or from the widget itself when there is none, so a
  // null pointer is not passed on.
  const auto type = VnTypeContext::type(parent ? parent : this);
  const auto& palette = VnContext::vn(parent ? parent : this);
  const NoticeText text = LibraryCopy::missingNotice(entries);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(12);
  // The colour is copied into the painter, since `palette` is a local reference that ends with the
  // constructor. The icon therefore keeps the colour it was built with, while the frame looks its
  // palette up at each paint.
  auto* icon = new kit::PaintLayer(
      QStringLiteral("missing-notice-icon"),
      [color = palette.danger](QPainter& p, const QRectF& r) { kit::paintIcon(p, kit::icons::warning, r, 20, color); }, this);
  icon->setFixedSize(20, 20);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QWidget(this);
  auto* col = new QVBoxLayout(texts);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  col->addWidget(label(text.title, type.bodyStrong().withSize(14), texts, QStringLiteral("missing-notice-title")));
  // With an empty body no label is made at all, so the column holds the title alone and adds no
  // spacing below it.
  if (!text.body.isEmpty()) col->addWidget(label(text.body, type.body().withSize(14), texts, QStringLiteral("missing-notice-body")));
  row->addWidget(texts, 1);
  auto* locate = new kit::VnSecondaryButton(QStringLiteral("Locate folder"), this);
  locate->setObjectName(QStringLiteral("missing-locate"));
  locate->setIcon(icons::folder);
  locate->setAction(std::move(onLocate));
  locate->setRunning(busy);
  row->addWidget(locate, 0, Qt::AlignVCenter);
  // In the compact form `onRemove` is not stored anywhere, so removing is not offered from this
  // notice.
  if (!compact) {
    auto* remove = new kit::VnTextButton(QStringLiteral("Remove from library"), this);
    remove->setObjectName(QStringLiteral("missing-remove"));
    remove->setOnPressed(std::move(onRemove));
    row->addWidget(remove, 0, Qt::AlignVCenter);
  }
}

void MissingNotice::paintEvent(QPaintEvent*) { frame(this, 12); }

// Stacks the parts from top to bottom with a column spacing of 0, so each gap is an explicit
// addSpacing. The notice takes over the action widgets and shows them in the order of the vector.
LibraryNotice::LibraryNotice(kit::VnIcon icon, const QString& title, const QString& body, std::vector<QWidget*> actions,
                             QWidget* parent)
    : QWidget(parent) {
  const auto type = VnTypeContext::type(parent ? parent : this);
  const auto& palette = VnContext::vn(parent ? parent : this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(32, 40, 32, 40);
  col->setSpacing(0);
  // Captures the whole palette by value; a captured reference would outlive the constructor's
  // local one. The circle and icon thus keep the colours of construction time.
  auto* circle = new kit::PaintLayer(
      QStringLiteral("library-notice-icon"),
      [icon, palette](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.accentTint);
        p.drawEllipse(r);
        kit::paintIcon(p, icon, r, 24, palette.accent);
      },
      this);
  circle->setFixedSize(56, 56);
  col->addWidget(circle, 0, Qt::AlignHCenter);
  col->addSpacing(14);
  auto* t = label(title, type.modalTitle(), this, QStringLiteral("library-notice-title"));
  t->setAlignment(Qt::AlignHCenter);
  col->addWidget(t);
  col->addSpacing(8);
  auto* b = label(body, type.body().withSize(14).withColor(palette.textSecondary), this, QStringLiteral("library-notice-body"));
  kit::addCentredText(*col, *b, 560);
  // Without actions both the gap of 20 and the row are left out, so the block ends at the body.
  // Otherwise the equal stretches on either side keep the buttons centred.
  if (!actions.empty()) {
    col->addSpacing(20);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    for (QWidget* a : actions) row->addWidget(a);
    row->addStretch(1);
    // Joining the row to the column is what makes the action widgets children of the notice; until
    // then the row has no parent widget to give them.
    col->addLayout(row);
  }
}

void LibraryNotice::paintEvent(QPaintEvent*) { frame(this, 12); }

// Builds two stacked parts: `frame_`, whose content is fixed from here on, and `picks_`, which
// showPicks empties and fills again as the home feed changes. The registry is kept by reference
// and must outlive the widget.
EmptyLibrary::EmptyLibrary(services::Registry& registry, bool compact, EmptyLibraryActions actions, QWidget* parent)
    : QWidget(parent), registry_(registry), compact_(compact), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("library-empty"));
  const auto type = VnTypeContext::type(parent ? parent : this);
  const auto platform = registry_.read(platform::vnPlatformProvider);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  frame_ = new QWidget(this);
  frame_->setObjectName(QStringLiteral("library-empty-frame"));
  auto* col = new QVBoxLayout(frame_);
  col->setContentsMargins(compact ? 28 : 48, compact ? 24 : 32, compact ? 28 : 48, compact ? 24 : 32);
  col->setSpacing(0);
  const int circleSize = compact ? 48 : 64;
  // `compact` is captured by value because the parameter is gone by the time of painting. `this`
  // stays valid, as the layer sits inside `frame_`, a child of this widget.
  auto* circle = new kit::PaintLayer(
      QStringLiteral("library-empty-icon"),
      [this, compact](QPainter& p, const QRectF& r) {
        const auto& palette = VnContext::vn(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.accentTint);
        p.drawEllipse(r);
        kit::paintIcon(p, icons::upload, r, compact ? 24 : 28, palette.accent);
      },
      frame_);
  circle->setFixedSize(circleSize, circleSize);
  col->addWidget(circle, 0, Qt::AlignHCenter);
  col->addSpacing(compact ? 14 : 16);
  auto* title = label(QStringLiteral("Add your first audiobook"), type.h1(), frame_, QStringLiteral("library-empty-title"));
  title->setAlignment(Qt::AlignHCenter);
  col->addWidget(title);
  col->addSpacing(8);
  auto* body = label(LibraryCopy::emptyBody(platform), type.bodyLarge(), frame_, QStringLiteral("library-empty-body"));
  kit::addCentredText(*col, *body, 560);
  col->addSpacing(compact ? 16 : 20);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  auto* add = new kit::VnPrimaryButton(QStringLiteral("Add audiobook"), frame_);
  add->setObjectName(QStringLiteral("empty-add"));
  add->setIcon(icons::plus);
  // The callbacks are read from `actions_`, because the parameter was moved from in the
  // initialiser list.
  add->setAction(actions_.onAdd);
  auto* import = new kit::VnSecondaryButton(QStringLiteral("Import a library folder"), frame_);
  import->setObjectName(QStringLiteral("empty-import-folder"));
  import->setIcon(icons::folder);
  import->setAction(actions_.onImportFolder);
  buttons->addWidget(add);
  buttons->addWidget(import);
  buttons->addStretch(1);
  col->addLayout(buttons);
  outer->addWidget(frame_);
  // The picks are a sibling of `frame_`, not a part of it, so the dashed outline drawn round
  // `frame_` leaves them outside.
  picks_ = new QWidget(this);
  picks_->setObjectName(QStringLiteral("library-empty-picks"));
  // Passing `picks_` as the parent installs the layout on it. This must come before the first
  // showPicks, which fetches the layout from the widget and uses it unchecked.
  new QVBoxLayout(picks_);
  picks_->layout()->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(picks_);
  // The callback ignores the value it is given, since showPicks reads the feed itself. The direct
  // call after it covers a feed that is already loaded.
  registry_.watch(repositories::homeFeedProvider, this, [this](const auto&) { showPicks(); });
  showPicks();
}

// Rebuilds the picks from nothing, so it can run any number of times without doubling them.
void EmptyLibrary::showPicks() {
  auto* layout = picks_->layout();
  // Clearing comes before the check of the feed, so picks shown earlier also go when the feed
  // loses its value or its free books.
  kit::clearLayout(layout, kit::LayoutWidgets::retire);
  const auto feed = registry_.read(repositories::homeFeedProvider);
  if (!feed.value || feed.value->freeAudiobooks.empty()) return;
  const auto type = VnTypeContext::type(this);
  // Heading, gap and row share one holder. Its top margin of 28 is the distance to the frame, so
  // with no picks that distance is gone too.
  auto* holder = new QWidget(picks_);
  auto* col = new QVBoxLayout(holder);
  col->setContentsMargins(0, 28, 0, 0);
  col->setSpacing(0);
  col->addWidget(label(QStringLiteral("Free to download from Discover"), type.modalTitle(), holder, QStringLiteral("library-empty-free")));
  col->addSpacing(16);
  auto* row = new QHBoxLayout;
  row->setSpacing(24);
  // Never more than the feed has: with 5 books this gives 2 when compact and 3 otherwise, with 1
  // book it gives 1.
  const size_t n = std::min<size_t>(compact_ ? 2 : 3, feed.value->freeAudiobooks.size());
  for (size_t i = 0; i < n; ++i) {
    const repositories::Book& book = feed.value->freeAudiobooks[i];
    std::function<void()> open;
    // The handler copies the callback and the book's id, because `book` refers into the local
    // `feed`, which ends with this method. Without an onPick the Pick gets an empty function.
    if (actions_.onPick) open = [pick = actions_.onPick, key = book.id] { pick(key); };
    row->addWidget(new Pick(book, std::move(open), holder), 1);
  }
  col->addLayout(row);
  layout->addWidget(holder);
}

void EmptyLibrary::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = VnContext::vn(this);
  const QRectF r = frame_->geometry();
  kit::drawBox(p, r, 12, palette.surface);
  // The border is painted from the origin for a given size, so the painter is first moved to the
  // frame's corner. `frame_` is a direct child, so its geometry is already in this widget's
  // coordinates.
  p.translate(r.topLeft());
  DashedBorder{palette.textDisabled}.paint(p, r.size());
}

}  // namespace vn::libraryscreen
