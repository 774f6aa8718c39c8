// The notices pane and its sections.
#include "desktop/features/settings/licences_pane.h"

#include "desktop/features/settings/settings_layout.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/vn_buttons.h"
#include "desktop/ui/kit/vn_panes.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QVBoxLayout>

namespace vn::settingspanes {

using desktoptheme::VnContext;
using desktoptheme::VnType;

std::optional<QString> readLicence(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return QString::fromUtf8(bytes).trimmed();
}

namespace {

QWidget* section(const QString& title, const QString& key, const std::optional<QString>& text, QWidget* parent) {
  const VnType type(VnContext::vn(parent));
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 24, 0, 0);
  column->setSpacing(8);
  auto* heading = kit::makeStyledLabel(title, type.body().withSize(16).withWeight(500), box);
  heading->setAccessibleDescription(QStringLiteral("heading"));
  column->addWidget(heading);
  QLabel* body = nullptr;
  if (text) {
    body = kit::makeStyledLabel(*text, type.caption(), box, true);
    body->setObjectName(key);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
  } else {
    body = kit::makeStyledLabel(QStringLiteral("This notice is missing from this build."),
                                type.caption().withColor(type.palette().textSecondary), box, true);
    body->setObjectName(key + QStringLiteral("-missing"));
  }
  column->addWidget(body);
  return box;
}

}  // namespace

LicencesPane::LicencesPane(std::function<void()> back, QWidget* parent, std::pair<QString, QString> paths)
    : QWidget(parent) {
  setObjectName(QStringLiteral("licences-pane"));
  const VnType type(VnContext::vn(parent));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* backButton = new kit::VnTextButton(QStringLiteral("\u2039 About"), this);
  backButton->setObjectName(QStringLiteral("licences-back"));
  backButton->setOnPressed(std::move(back));
  column->addWidget(backButton, 0, Qt::AlignLeft);
  column->addSpacing(8);
  column->addWidget(new kit::PaneHeader(QStringLiteral("Third-party licences"),
                                        QStringLiteral("The art, fonts and software this app is built with."), this));
  column->addWidget(section(QStringLiteral("Companion art"), QStringLiteral("licence-text-companions"),
                            readLicence(paths.first), this));
  column->addWidget(section(QStringLiteral("Open Peeps"), QStringLiteral("licence-text-peeps"), readLicence(paths.second), this));
  column->addWidget(section(
      QStringLiteral("Fonts"), QStringLiteral("licence-text-fonts"),
      QStringLiteral("Inter, Tienne, Newsreader, Kameron, Libre Caslon Text and Playfair Display: SIL Open Font License 1.1.\n"
                     "The reading fonts OpenDyslexic, Lexend, Atkinson Hyperlegible, Andika and Comic Neue: SIL Open Font "
                     "License 1.1.\n"
                     "TeX Gyre Pagella: GUST Font License."),
      this));
  column->addWidget(section(QStringLiteral("Illustrations"), QStringLiteral("licence-text-art"),
                            QStringLiteral("Brain line art: \"Human Brain\" by an anonymous artist, from the Openclipart "
                                           "collection, dedicated to the public domain under CC0 1.0."),
                            this));
  auto* notices = new kit::VnTextButton(QStringLiteral("Show notices"), this);
  notices->setObjectName(QStringLiteral("licences-software"));
  notices->setOnPressed([this] { QMessageBox::aboutQt(window(), QStringLiteral("Qt and packages")); });
  column->addWidget(new SettingsGroup(
      QStringLiteral("Software"),
      {new kit::SettingRow(QStringLiteral("Qt and packages"),
                           QStringLiteral("The notices of the Qt toolkit and of every package in this build."), notices,
                           true, this)},
      false, this));
  column->addStretch(1);
}

QWidget* LicencesPane::aboutRow(std::function<void()> onShow, QWidget* parent) {
  auto* button = new kit::VnTextButton(QStringLiteral("Show licences"), parent);
  button->setObjectName(QStringLiteral("about-licences"));
  button->setOnPressed(std::move(onShow));
  return new kit::SettingRow(QStringLiteral("Third-party licences"),
                             QStringLiteral("Art, fonts and the open-source software in this app."), button, true, parent);
}

}  // namespace vn::settingspanes
