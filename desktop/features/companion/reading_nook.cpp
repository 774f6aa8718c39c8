// The nook's room, companion, shelf and line, rebuilt when the profile, the
// finished books, the listening total or the reading profile change.
#include "desktop/features/companion/reading_nook.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "desktop/data/library/library_controller.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/companion/keepsake_shelf.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/text/label_style.h"
#include "shared/core/assets/app_assets.h"
#include "shared/core/assets/box_fit.h"
#include "shared/core/db/analytics_providers.h"
#include "shared/core/db/book_providers.h"
#include "shared/core/lifecycle/blink_clock.h"
#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/services/ambient.h"
#include "shared/l10n/app_localizations.h"
#include "shared/theme/font_preview.h"
#include "shared/theme/vn_colors.h"

namespace vn::desktopcompanion {

namespace {

// Lays out a scene with a companion and a shelf of finished books, and a line of text beneath it.
// Watched data and palette changes lead to rebuild(), which replaces the shelf, restyles the line,
// drops the avatar and ends in placeScene(). A resize calls placeScene() alone, which sets the
// geometry and creates an avatar only when there is none or its size or brightness no longer fits.
// The shelf and avatar are children of the scene, so their positions are relative to it.
constexpr qreal kAvatarMost = 96;
constexpr qreal kAvatarMostVision = 120;
constexpr qreal kAvatarHeightShare = 0.55;
constexpr qreal kAvatarLeftShare = 0.22;
constexpr qreal kAvatarBottomShare = 0.10;
constexpr qreal kLineSize = 14;
constexpr qreal kLineSizeVision = 16;
constexpr qint64 kHourMs = 3'600'000;

bool visionProfile(services::Registry& registry) {
  return registry.read(prefs::accessibilityProfileProvider) == prefs::AccessibilityProfile::vision;
}

const theme::VnColors& nookColors(const QObject* context) {
  const theme::AppTheme* host = services::lookupAmbient<theme::AppTheme>(context);
  return host ? host->colors : theme::VnColors::light();
}

std::vector<Keepsake> keepsakesOf(const services::AsyncValue<std::vector<db::Book>>& finished) {
  std::vector<Keepsake> out;
  // While the books are loading or have failed to load, the shelf is simply empty.
  if (finished.kind != services::AsyncValue<std::vector<db::Book>>::Kind::data) return out;
  for (const db::Book& book : *finished.value) out.push_back({book.id, book.title});
  return out;
}

void openFinishedInLibrary(services::Registry& registry) {
  // The filter is set before navigating, so the Library is already narrowed to finished books when
  // it opens.
  registry.notifier(desktoplibrary::libraryControllerProvider)->setFilter(desktoplibrary::LibraryFilter::finished);
  registry.notifier(state::navigationProvider)->go(state::Destination::library);
}

}  // namespace

theme::VnTextStyle companionProseStyle(services::Registry& registry, theme::VnTextStyle style) {
  // Every other profile gets its style back unchanged.
  if (registry.read(prefs::accessibilityProfileProvider) != prefs::AccessibilityProfile::dyslexia) return style;
  const std::optional<QString> family =
      theme::transcriptFontFamily(registry.read(prefs::effectiveTranscriptFontProvider));
  style.families = {family.value_or(QStringLiteral("OpenDyslexic"))};
  style.italic = false;
  return style;
}

QString togetherSinceLine(const QObject* context, const QDateTime& since, qint64 listenedMs) {
  const auto strings = l10n::l10n(context);
  const QString date = QLocale().toString(since.date(), QStringLiteral("d MMM yyyy"));
  // A negative total counts as zero, and the division drops the started hour: 3,599,999 ms gives 0
  // and the "less than an hour" text, 7,199,999 ms gives 1.
  const qint64 hours = std::max<qint64>(0, listenedMs) / kHourMs;
  return hours == 0 ? strings->companionLessThanHour(date) : strings->companionTogetherSince(date, static_cast<int>(hours));
}

// The room: the scene colour, the picture covering it from the bottom up,
// its corners rounded.
class ReadingNook::Scene final : public QWidget {
 public:
  explicit Scene(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("reading-nook-scene")); }
  void setDark(bool dark) {
    // Skips loading when the brightness is unchanged, but tries again if there is still no
    // picture.
    if (picture_ && dark == dark_) return;
    dark_ = dark;
    picture_ = assets::AppAssets::loadSvg(
        dark ? QStringLiteral("assets/companions/nook_dark.svg") : QStringLiteral("assets/companions/nook_light.svg"),
        CompanionPaperMapper(dark));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath round;
    round.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // The clip must be set before the fill and the picture, as it is what rounds the corners of
    // both.
    p.setClipPath(round);
    p.fillRect(rect(), nookColors(this).surfaceAlt);
    // Without a picture the scene colour alone remains.
    if (picture_) {
      picture_->render(&p, assets::fittedRect(picture_->defaultSize(), QRectF(rect()), assets::BoxFit::cover,
                                              Qt::AlignBottom | Qt::AlignHCenter));
    }
  }

 private:
  std::shared_ptr<QSvgRenderer> picture_;
  bool dark_ = false;
};

ReadingNook::ReadingNook(services::Registry& registry, ReadingNookOptions options, QWidget* parent)
    : QWidget(parent), registry_(registry), options_(std::move(options)) {
  setObjectName(QStringLiteral("reading-nook"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The height follows from the width, so the layout has to ask heightForWidth() instead of
  // relying on the hint alone.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  scene_ = new Scene(this);
  line_ = new QLabel(this);
  line_->setObjectName(QStringLiteral("companion-together-since"));
  line_->setWordWrap(true);
  const auto again = [this](const auto&) { rebuild(); };
  registry_.watch(prefs::userProfileProvider, this, again);
  registry_.watch(db::finishedBooksProvider, this, again);
  registry_.watch(db::totalPlayedMsProvider, this, again);
  registry_.watch(prefs::accessibilityProfileProvider, this, again);
  // The empty callback is enough: the watch keeps the clock running, while the avatar receives the
  // ticks through the notifier given to it. Calling rebuild() here would recreate the shelf and
  // avatar at each tick.
  registry_.watch(lifecycle::blinkClockProvider, this, [](int) {});
  rebuild();
}

QWidget* ReadingNook::scene() const { return scene_; }

bool ReadingNook::dark() const {
  // The host's phone-view theme wins; the desktop theme decides only when there is none.
  if (const theme::AppTheme* host = services::lookupAmbient<theme::AppTheme>(this)) {
    return host->brightness == theme::Brightness::dark;
  }
  return desktoptheme::VnContext::vn(this).brightness == theme::Brightness::dark;
}

qreal ReadingNook::avatarSizeFor(qreal sceneHeight) const {
  const qreal most = visionProfile(registry_) ? kAvatarMostVision : kAvatarMost;
  // A scene 189 high gives floor(103.95) = 103, which is capped at 96, or stays 103 under the
  // vision profile with its limit of 120. Rounding down keeps the edge a whole number.
  return std::min(most, std::floor(sceneHeight * kAvatarHeightShare));
}

int ReadingNook::heightForWidth(int width) const {
  // Must use the same rounding and gap as placeScene(), or the line would be cut off or leave a
  // space below. A width of 336 gives a scene of 189, then the scaled gap and the wrapped text.
  const int scene = static_cast<int>(std::lround(width / kAspect));
  const int gap = static_cast<int>(std::lround(options_.scale.h(kLineGap)));
  return scene + gap + line_->heightForWidth(width);
}

QSize ReadingNook::sizeHint() const { return {336, heightForWidth(336)}; }

void ReadingNook::rebuild() {
  const QDateTime now = registry_.read(repositories::clockProvider)();
  const bool vision = visionProfile(registry_);
  scene_->setDark(dark());

  delete shelf_;
  // Copied rather than moved, because each later rebuild needs the option again.
  std::function<void()> onTap = options_.onShelfTap;
  if (!onTap) onTap = [registry = &registry_] { openFinishedInLibrary(*registry); };
  shelf_ = new KeepsakeShelf(keepsakesOf(registry_.read(db::finishedBooksProvider)), std::move(onTap),
                             options_.celebrateNewest, options_.scale, scene_);
  // A child created after its parent is already on screen stays hidden until it is shown
  // explicitly.
  shelf_->show();

  theme::VnTextStyle style;
  style.families = desktoptheme::VnType::companionFamilies();
  style.italic = true;
  style.size = options_.scale.sp(vision ? kLineSizeVision : kLineSize);
  style.color = nookColors(this).textPrimary;
  kit::applyTextStyle(*line_, companionProseStyle(registry_, style));
  const auto companion = registry_.read(prefs::userProfileProvider).companionOr(now);
  // Until the total is known it counts as 0, which gives the "less than an hour" text.
  line_->setText(togetherSinceLine(this, companion.since, registry_.read(db::totalPlayedMsProvider).value.value_or(0)));
  // placeScene() compares only size and brightness, so a changed companion would go unnoticed if
  // the old avatar stayed.
  delete avatar_;
  avatar_ = nullptr;
  placeScene();
  // The new text or font size may wrap to another height, so the parent layout has to ask again.
  updateGeometry();
}

void ReadingNook::placeScene() {
  const int sceneHeight = static_cast<int>(std::lround(width() / kAspect));
  scene_->setGeometry(0, 0, width(), sceneHeight);
  const int gap = static_cast<int>(std::lround(options_.scale.h(kLineGap)));
  line_->setGeometry(0, sceneHeight + gap, width(), line_->heightForWidth(width()));
  if (shelf_) {
    shelf_->setGeometry(static_cast<int>(kShelfInset), static_cast<int>(kShelfInset),
                        std::max(0, width() - 2 * static_cast<int>(kShelfInset)), KeepsakeShelf::kHeight);
  }
  const qreal edge = avatarSizeFor(sceneHeight);
  // Edges are whole numbers or the fixed limit, so the exact comparison is stable, and resizing a
  // large nook keeps the same avatar and only moves it.
  if (!avatar_ || avatar_->avatarSize() != edge || avatar_->dark() != dark()) {
    delete avatar_;
    CompanionAvatarOptions options;
    options.pose = options_.pose;
    options.fx = options_.fx;
    options.blanket = options_.blanket;
    options.blinkTicks = registry_.notifier(lifecycle::blinkClockProvider).get();
    options.dark = dark();
    options.art = registry_.read(companionArtProvider);
    const QDateTime now = registry_.read(repositories::clockProvider)();
    avatar_ = new CompanionAvatar(registry_.read(prefs::userProfileProvider).companionOr(now), edge, options, scene_);
    avatar_->setObjectName(QStringLiteral("nook-companion"));
    avatar_->show();
  }
  // At width 336 and edge 96 the avatar goes to x = 74 and y = 189 * 0.9 - 96, rounded to 74, so
  // its lower edge stays about a tenth of the scene above the bottom.
  avatar_->move(static_cast<int>(std::lround(width() * kAvatarLeftShare)),
                static_cast<int>(std::lround(sceneHeight * (1 - kAvatarBottomShare) - edge)));
  // A newly created avatar is stacked above its siblings, so the shelf is lifted again to stay
  // visible and tappable where they overlap.
  if (shelf_) shelf_->raise();
}

void ReadingNook::resizeEvent(QResizeEvent*) { placeScene(); }

void ReadingNook::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The colours of the line, the shelf and the avatar are fixed when they are built, so a new
  // palette needs a full rebuild and not just a repaint.
  if (event->type() == QEvent::PaletteChange) rebuild();
}

}  // namespace vn::desktopcompanion
