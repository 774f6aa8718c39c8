// The Listening section: the streak, this month's hours and the finished
// books, the reading nook beside them when there is a companion, the recent
// badges and the way to Insights.
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "desktop/features/badges/badges_pane.h"
#include "desktop/features/companion/reading_nook.h"
#include "desktop/features/modal/profile_modal.h"
#include "desktop/features/modal/profile_panes.h"
#include "desktop/ui/playback/phone_widget_host.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/text/vn_clamped_text.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "shared/core/db/book_providers.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/l10n/app_localizations.h"

namespace vn::modal {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

namespace {

// Reads the profile, the month's hours and the finished books from three watched providers and
// rebuilds the whole section when one of them changes. The numbers become Figure values, which
// statsColumn stacks beside the nook or statsRow spreads out when there is none. NookBlock holds
// the nook and lays ShelfKeys over its upper edge, and both open the finished books through one
// shared action. The nook's width follows from the pane's, so sizeNook has to run after a rebuild
// as well as on a resize.
constexpr int kStatPad = 14;
constexpr int kRowPad = 20;
constexpr qreal kShelfKeysInset = 12;
constexpr int kShelfKeysHeight = 40;
constexpr qreal kShelfKeysRadius = 8;
constexpr kit::VnIcon kChevronRight{0x203A};

// The key goes only into the stat's object name, as in profile-stat-streak; value and caption
// arrive as finished text with unit and wording included.
struct Figure {
  QString key;
  QString value;
  QString caption;
};

// The English catalogue with the two companion captions ending " on " and the
// words for this computer.
class OnThisComputerL10n final : public l10n::AppLocalizationsEn {
 public:
  explicit OnThisComputerL10n(QString words) : words_(std::move(words)) {}
  QString companionLessThanHour(const QString& since) const override {
    // The words are added after the finished base sentence, which suits only a language where the
    // place may come last. NookBlock therefore installs this catalogue for English locales alone.
    return AppLocalizationsEn::companionLessThanHour(since) + QStringLiteral(" on ") + words_;
  }
  QString companionTogetherSince(const QString& since, int hours) const override {
    return AppLocalizationsEn::companionTogetherSince(since, hours) + QStringLiteral(" on ") + words_;
  }

 private:
  QString words_;
};

QWidget* statWidget(const Figure& f, QWidget* parent) {
  const auto type = VnTypeContext::type(parent);
  const auto& palette = VnContext::vn(parent);
  auto* stat = new QWidget(parent);
  stat->setObjectName(QStringLiteral("profile-stat-") + f.key);
  // Assistive technology gets caption and value as one name, caption first, so the number is not
  // announced without its meaning.
  stat->setAccessibleName(f.caption + QStringLiteral(", ") + f.value);
  auto* column = new QVBoxLayout(stat);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* value = new kit::VnClampedText(f.value, type.h1(), 1, stat);
  value->setObjectName(QStringLiteral("profile-stat-value"));
  column->addWidget(value);
  auto* caption = new kit::VnClampedText(f.caption, type.caption().withSize(13).withColor(palette.textSecondary), 2, stat);
  caption->setObjectName(QStringLiteral("profile-stat-caption"));
  column->addWidget(caption);
  // Takes up spare height, so value and caption stay at the top when a neighbour in the row is
  // taller.
  column->addStretch(1);
  return stat;
}

// Only the thickness is fixed; the layout stretches the other direction. The colour is looked up
// at each paint, so a changed palette shows with the next one.
class Rule final : public QWidget {
 public:
  Rule(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    if (orientation == Qt::Vertical) {
      setFixedWidth(1);
    } else {
      setFixedHeight(1);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), VnContext::vn(this).divider); }
};

// The figures stacked: each padded below, and from the second on padded
// above under a rule.
QWidget* statsColumn(const std::vector<Figure>& figures, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("profile-stats-column"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (std::size_t i = 0; i < figures.size(); ++i) {
    if (i > 0) {
      column->addWidget(new Rule(Qt::Horizontal, box));
      column->addSpacing(kStatPad);
    }
    column->addWidget(statWidget(figures[i], box));
    // The last figure gets this space too. Three figures make five spaces of 14 and two rules of
    // 1, so 72 pixels besides the stats themselves.
    column->addSpacing(kStatPad);
  }
  column->addStretch(1);
  return box;
}

// The figures side by side in equal widths, rules between them.
QWidget* statsRow(const std::vector<Figure>& figures, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("profile-stats-row"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (std::size_t i = 0; i < figures.size(); ++i) {
    if (i > 0) {
      row->addSpacing(kRowPad);
      row->addWidget(new Rule(Qt::Vertical, box));
      row->addSpacing(kRowPad);
    }
    // The equal stretch shares what the gaps leave. Each gap takes 20 + 1 + 20 = 41 pixels, so
    // three figures in a width of 600 share 518, about 172 each, as long as no minimum width asks
    // for more.
    row->addWidget(statWidget(figures[i], box), 1);
  }
  return box;
}

// An invisible, focusable area over the shelf: a tap, Enter or Space opens
// the finished books; its tooltip says so.
class ShelfKeys final : public QWidget {
 public:
  ShelfKeys(std::function<void()> action, const QString& tooltip, QWidget* parent)
      : QWidget(parent), action_(std::move(action)) {
    setObjectName(QStringLiteral("nook-shelf-keys"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tooltip);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Acts on release and only inside the area, so a press can be called off by dragging away
    // before letting go.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) action_();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
      action_();
      // Returns without the base class, which would ignore the event and let it travel on to the
      // parent widgets, where Enter could set off something else.
      return;
    }
    QWidget::keyPressEvent(e);
  }
  void focusInEvent(QFocusEvent* e) override {
    // StrongFocus also gives focus on a click, so the reason is kept: the ring is drawn only after
    // Tab or Shift+Tab. Focus that returns with the window's activation has another reason and
    // shows no ring.
    keyboard_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    update();
    QWidget::focusInEvent(e);
  }
  void focusOutEvent(QFocusEvent* e) override {
    keyboard_ = false;
    update();
    QWidget::focusOutEvent(e);
  }
  void paintEvent(QPaintEvent*) override {
    if (!hasFocus() || !keyboard_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::drawBox(p, QRectF(rect()), kShelfKeysRadius, Qt::transparent, VnContext::vn(this).accent, 2);
  }

 private:
  std::function<void()> action_;
  bool keyboard_ = false;
};

// The nook with its shelf keys, in the phone-view host.
class NookBlock final : public QWidget {
 public:
  NookBlock(services::Registry& registry, int finished, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("profile-nook"));
    // The width is set from outside by sizeNook and the height follows from it, hence a fixed
    // width together with height for width.
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    host_ = new playback::PhoneWidgetHost(nullptr, this);
    // Only in English do the captions say where the hours were listened.
    if (l10n::l10n(this)->localeName().startsWith(QLatin1String("en"))) {
      // Installed on host_ rather than on a wider parent, and before the nook is created inside
      // it, so that the altered captions are in place for the nook and for nothing else in the
      // pane.
      l10n::installAppLocalizations(
          host_, std::make_shared<OnThisComputerL10n>(platform::VnWords::thisComputer(platform::vnPlatformOf(this))));
    }
    // Holds the registry's address and no widget. The nook and ShelfKeys each get a copy, so a tap
    // and a key press do the same thing.
    const auto open = [registry = &registry] { openFinishedBooks(*registry); };
    desktopcompanion::ReadingNookOptions options;
    options.onShelfTap = open;
    nook_ = new desktopcompanion::ReadingNook(registry, options, host_);
    host_->setChild(nook_);
    layout->addWidget(host_);
    // Left out of the layout on purpose: the layout would put it below the host, while it has to
    // lie on top. resizeEvent places it by hand.
    keys_ = new ShelfKeys(open, shelfKeysTooltip(finished), this);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return nook_->heightForWidth(width); }
  QSize sizeHint() const override { return {width(), heightForWidth(width())}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // A block 300 wide gives keys 300 - 2 * 12 = 276 wide; below 24 the width stops at 0 instead
    // of turning negative.
    keys_->setGeometry(static_cast<int>(kShelfKeysInset), static_cast<int>(kShelfKeysInset),
                       std::max(0, width() - 2 * static_cast<int>(kShelfKeysInset)), kShelfKeysHeight);
    // Keeps the area above its sibling host_, which would otherwise cover it and take its clicks.
    keys_->raise();
    setMinimumHeight(heightForWidth(width()));
  }

 private:
  playback::PhoneWidgetHost* host_;
  desktopcompanion::ReadingNook* nook_;
  ShelfKeys* keys_;
};

}  // namespace

ProfileListeningPane::ProfileListeningPane(services::Registry& registry, QWidget* parent)
    : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("profile-listening"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The three providers hand over different types; the generic parameter lets one callback serve
  // them all, and rebuild reads the values afresh.
  const auto again = [this](const auto&) { rebuild(); };
  registry_.watch(settings::userProfileProvider, this, again);
  registry_.watch(hoursThisMonthProvider, this, again);
  registry_.watch(db::finishedBooksProvider, this, again);
  rebuild();
}

void ProfileListeningPane::rebuild() {
  const settings::UserProfile profile = registry_.read(settings::userProfileProvider);
  const auto hours = registry_.read(hoursThisMonthProvider);
  const auto finished = registry_.read(db::finishedBooksProvider);
  // The live figures of the library; the profile's own while they load.
  const double hoursThisMonth = hours.value.value_or(profile.hoursThisMonth);
  // Tests whether a list has arrived, not whether it holds books: a loaded empty list shows 0, and
  // the profile's number appears only when there is no list.
  const int booksFinished = finished.value ? static_cast<int>(finished.value->size()) : profile.booksFinished;
  const QString here = platform::VnWords::thisComputer(platform::vnPlatformOf(this));
  const std::vector<Figure> figures{
      {QStringLiteral("streak"), streakFigure(profile.streakDays), QStringLiteral("Current streak on ") + here},
      {QStringLiteral("hours"), QString::number(hoursThisMonth, 'f', 1) + QStringLiteral(" h"),
       QStringLiteral("Listened this month on ") + here},
      {QStringLiteral("books"), QString::number(booksFinished), QStringLiteral("Books finished on ") + here},
  };
  bool companionStored = false;
  try {
    companionStored = registry_.read(prefs::sharedPrefsProvider)->containsKey(QStringLiteral("profile_companion"));
  } catch (const std::exception&) {
    // Without a preference store there is no stored companion.
  }

  QVBoxLayout* column = freshPane(this, built_, QStringLiteral("Listening"));
  QWidget* built = built_;
  // Both conditions count: a companion in the profile without the stored preference key still gets
  // the plain row of figures.
  if (profile.companion && companionStored) {
    auto* line = new QHBoxLayout;
    line->setSpacing(kNookGap);
    auto* nook = new NookBlock(registry_, booksFinished, built);
    // freshPane has deleted the previous block together with its page, so both branches set nook_
    // anew before sizeNook uses it.
    nook_ = nook;
    line->addWidget(nook, 0, Qt::AlignTop);
    line->addWidget(statsColumn(figures, built), 1);
    column->addLayout(line);
  } else {
    nook_ = nullptr;
    column->addWidget(statsRow(figures, built));
  }
  column->addSpacing(24);
  column->addWidget(new badges::RecentBadgesStrip(registry_, built));
  column->addSpacing(32);
  auto* insights = new kit::VnTextButton(QStringLiteral("Open Insights"), built);
  insights->setObjectName(QStringLiteral("profile-open-insights"));
  insights->setIcon(kChevronRight);
  // Uses the registry and not this, because close() ends the modal that the pane belongs to.
  insights->setOnPressed([registry = &registry_] {
    registry->notifier(state::modalProvider)->close();
    registry->notifier(state::navigationProvider)->go(state::Destination::insights);
  });
  column->addWidget(insights, 0, Qt::AlignLeft);
  column->addStretch(1);
  // A rebuild need not bring a resize event, so the new nook is given its width here.
  sizeNook();
}

void ProfileListeningPane::sizeNook() {
  if (!nook_) return;
  const int width = std::min(kNookMost, static_cast<int>(std::floor(this->width() * kNookShare)));
  // Before the first layout the pane may have no usable width; the nook is then left alone until
  // resizeEvent calls again.
  if (width <= 0) return;
  nook_->setFixedWidth(width);
  // Asks for the height that belongs to the width just set, so the layout cannot squeeze the nook
  // below it.
  nook_->setMinimumHeight(nook_->heightForWidth(width));
}

void ProfileListeningPane::resizeEvent(QResizeEvent*) { sizeNook(); }

}  // namespace vn::modal
