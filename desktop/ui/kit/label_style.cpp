// Styling and placing kit labels.
#include "desktop/ui/kit/label_style.h"

#include <QBoxLayout>
#include <QLabel>

namespace vn::kit {

void applyTextStyle(QLabel& label, const theme::VnTextStyle& style) {
  label.setFont(style.font());
  QPalette pal = label.palette();
  pal.setColor(QPalette::WindowText, style.color);
  label.setPalette(pal);
}

void addCentredText(QBoxLayout& column, QLabel& label, int maximumWidth) {
  label.setWordWrap(true);
  label.setAlignment(Qt::AlignHCenter);
  label.setMaximumWidth(maximumWidth);
  // Centred by stretches, not by the layout's alignment: an aligned item gets
  // its size hint, whose height is for another width than the one it is
  // given, and the wrapped lines past that height were cut.
  QSizePolicy grows = label.sizePolicy();
  grows.setHorizontalPolicy(QSizePolicy::Expanding);
  label.setSizePolicy(grows);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The label takes the room first, up to its maximum; the stretches share the rest.
  row->addStretch();
  row->addWidget(&label, 1);
  row->addStretch();
  column.addLayout(row);
}

}  // namespace vn::kit
