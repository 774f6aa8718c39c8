// The volume flyout content.
#include "desktop/ui/playback/volume_panel.h"

#include "desktop/ui/playback/playback_rules.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_follow.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/controls/vn_slider.h"
#include "desktop/ui/kit/text/vn_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vn::playback {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

namespace {

// Lays out a heading row, a slider row and a note, and joins them through one callback that steps
// the raw slider position, refreshes the percentage label and the spoken value, then passes the
// volume on. Label and slider work in percent, while the constructor's argument and the value
// given to setVolume are fractions.
constexpr kit::VnIcon kMutedSpeaker{0x2298};
constexpr kit::VnIcon kLoudSpeaker{0x266A};
constexpr int kPadding = 20;
constexpr int kSliderHeight = 32;
constexpr int kSpeakerSize = 16;

// A speaker glyph beside the slider.
class Speaker final : public QWidget {
 public:
  // With these constants the widget is 20 by 32 pixels: 4 wider than the glyph and exactly as tall
  // as the slider.
  Speaker(kit::VnIcon icon, QWidget* parent) : QWidget(parent), icon_(icon) { setFixedSize(kSpeakerSize + 4, kSliderHeight); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The colour is looked up on each paint instead of being stored, so a repaint uses what the
    // context gives at that time.
    kit::paintIcon(p, icon_, rect(), kSpeakerSize, VnContext::vn(this).textSecondary);
  }

 private:
  kit::VnIcon icon_;
};

}  // namespace

QLabel* styledLabel(QWidget* parent, const QString& text, const theme::VnTextStyle& style) {
  auto* l = new QLabel(text, parent);
  l->setFont(style.font());
  // Changes a copy of the label's palette, so every role but WindowText, which QLabel draws plain
  // text with, stays as it was.
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, style.color);
  l->setPalette(pal);
  return l;
}

int dockTextWidth(const QString& text, const theme::VnTextStyle& style) {
  // Rounds up because truncating would cut the line short: a measured 41.2 gives 42, not 41.
  return int(std::ceil(kit::layoutMeasurer(style.font())->width(text)));
}

VolumePanel::VolumePanel(double volume, std::function<void(double)> setVolume, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("volume-panel"));
  desktoptheme::markDockStrip(this);
  const auto& pal = VnContext::vn(this);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  l->setSpacing(0);
  auto* head = new QHBoxLayout;
  const theme::VnTextStyle medium = VnTypeContext::type(this).body().withSize(13).withWeight(500);
  head->addWidget(styledLabel(this, QStringLiteral("Volume"), medium.withColor(pal.textPrimary)));
  head->addStretch();
  auto* percent = styledLabel(this, QStringLiteral("%1%").arg(volumePercent(volume)),
                            VnTypeContext::type(this).tabular().withColor(pal.textPrimary));
  percent->setObjectName(QStringLiteral("volume-percent"));
  head->addWidget(percent);
  l->addLayout(head);
  l->addSpacing(4);
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  row->addWidget(new Speaker(kMutedSpeaker, this));
  auto* slider = new kit::VnSlider(this);
  slider->setObjectName(QStringLiteral("volume-slider"));
  slider->setSliderHeight(kSliderHeight);
  // In percent, so the top of the slider reaches setVolume as 2.0.
  slider->setMaximum(200);
  slider->setStep(5);
  slider->setValue(volumePercent(volume));
  slider->setSemantics(QStringLiteral("Volume"), percent->text());
  // Captures setVolume by copy, since the callback runs long after the constructor has returned.
  // If the step comes out as 85, the label shows 85% and setVolume receives 0.85.
  const auto change = [slider, percent, setVolume](double v) {
    const double stepped = volumeSliderStep(v);
    percent->setText(QStringLiteral("%1%").arg(int(stepped)));
    // Reads the label back, so it must follow setText; otherwise the spoken value would lag one
    // change behind.
    slider->setSemantics(QStringLiteral("Volume"), percent->text());
    setVolume(stepped / 100.0);
  };
  slider->setOnChanged(change);
  slider->setOnChangeStart(change);
  row->addWidget(slider, 1);
  row->addWidget(new Speaker(kLoudSpeaker, this));
  l->addLayout(row);
  l->addWidget(styledLabel(this, QStringLiteral("Above 100% boosts quiet recordings."),
                         VnTypeContext::type(this).helper().withSize(12).withColor(pal.textSecondary)));
}

}  // namespace vn::playback
