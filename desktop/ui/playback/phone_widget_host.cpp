// The phone-view theme around a shared element.
#include "desktop/ui/playback/phone_widget_host.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "shared/theme/vn_colors.h"

namespace vn::playback {

namespace {
// Wraps one child in a layout and provides it with a phone theme chosen from the desktop's
// brightness. A palette or parent change enters through changeEvent, which grabs the current look,
// lets applyTheme replace the theme and hands the picture to fadeFrom. A veil then paints that
// picture over the child while one reusable animation takes its opacity from 1 to 0.
constexpr std::chrono::milliseconds kThemeFade{200};

// The old look laid over the new one while it fades out.
class Veil final : public QWidget {
 public:
  // Picture and opacity stay owned by the host and are read afresh at each paint, so one veil
  // serves every later fade.
  Veil(const QPixmap* picture, const qreal* opacity, QWidget* parent)
      : QWidget(parent), picture_(picture), opacity_(opacity) {
    // Clicks reach the child underneath even in mid-fade.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setOpacity(*opacity_);
    p.drawPixmap(0, 0, *picture_);
  }

 private:
  const QPixmap* picture_;
  const qreal* opacity_;
};
}  // namespace

PhoneWidgetHost::PhoneWidgetHost(QWidget* child, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("phone-widget-host"));
  fade_ = new QVariantAnimation(this);
  fade_->setStartValue(1.0);
  fade_->setEndValue(0.0);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    veilOpacity_ = v.toReal();
    if (veil_) veil_->update();
  });
  connect(fade_, &QVariantAnimation::finished, this, [this] {
    if (veil_) veil_->hide();
    before_ = QPixmap();
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  applyTheme();
  if (child) setChild(child);
}

void PhoneWidgetHost::setChild(QWidget* child) {
  // The previous child is destroyed at once and the layout makes the new one a child of the host.
  // The argument must be neither null nor the current child.
  delete child_;
  child_ = child;
  setSizePolicy(child_->sizePolicy());
  layout()->addWidget(child_);
}

bool PhoneWidgetHost::hasHeightForWidth() const { return child_ && child_->hasHeightForWidth(); }

int PhoneWidgetHost::heightForWidth(int width) const { return child_ ? child_->heightForWidth(width) : 0; }

void PhoneWidgetHost::applyTheme() {
  dark_ = desktoptheme::VnContext::vn(this).brightness == theme::Brightness::dark;
  theme::AppTheme phone = dark_ ? theme::AppTheme::dark() : theme::AppTheme::light();
  phone.fontFamily = QStringLiteral("Inter");
  theme::provideAppTheme(this, phone);
}

void PhoneWidgetHost::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::PaletteChange && event->type() != QEvent::ParentChange) return;
  const bool wasDark = dark_;
  const bool brightnessChanged =
      (desktoptheme::VnContext::vn(this).brightness == theme::Brightness::dark) != wasDark;
  // The old look, taken before the new theme is in place.
  QPixmap before;
  // Without a child, on a hidden host or with a zero motion duration no picture is taken, and the
  // new theme shows at once.
  if (brightnessChanged && child_ && isVisible() && desktoptheme::VnMotion::of(this, kThemeFade).count() > 0)
    before = grab();
  applyTheme();
  // applyTheme has just refreshed dark_, so this compares old with new; the theme itself is
  // provided again even when the brightness stays the same.
  if (wasDark == dark_ || !child_) return;
  child_->update();
  if (!before.isNull()) fadeFrom(std::move(before));
}

void PhoneWidgetHost::fadeFrom(QPixmap before) {
  // start() does nothing on a running animation, so a change in mid-fade has to stop the earlier
  // run before the next can begin from full opacity.
  fade_->stop();
  before_ = std::move(before);
  if (!veil_) veil_ = new Veil(&before_, &veilOpacity_, this);
  veil_->setGeometry(rect());
  veil_->raise();
  veil_->show();
  veilOpacity_ = 1;
  fade_->setDuration(static_cast<int>(desktoptheme::VnMotion::of(this, kThemeFade).count()));
  fade_->start();
}

}  // namespace vn::playback
