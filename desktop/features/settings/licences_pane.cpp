// The notices pane and its sections.
#include "desktop/features/settings/licences_pane.h"

#include "desktop/features/settings/settings_layout.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/access/vn_semantics.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vn::settingspanes {

using desktoptheme::VnContext;
using desktoptheme::VnType;

// Reads the licence texts that come with the app and shows them in two panes. LicencesPane stacks
// fixed sections, two of them read from the given paths, and offers a button towards the software
// notices. SoftwareNoticesPane reads an index from a folder, lists its packages and shows the text
// of the selected one. The readers return no value when a file cannot be read, which the panes
// turn into a visible message instead of an empty space. Moving between panes is left to the
// callbacks the caller passes in.
std::optional<QString> readLicence(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return QString::fromUtf8(bytes).trimmed();
}

// Asks the dynamic loader which binary holds this very function and looks for "notices" beside it,
// so the result does not depend on the working directory. The result is empty when the loader
// cannot name the binary.
QString softwareNoticesFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&softwareNoticesFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(QStringLiteral("notices"));
}

// Each line holds five tab-separated fields: title, version, uses split by commas, licence file
// name, and files split by spaces. No value means the index could not be read, while an empty list
// means it held no usable line.
std::optional<std::vector<SoftwareNotice>> readSoftwareNotices(const QString& folder) {
  QFile file(QDir(folder).filePath(QStringLiteral("index.tsv")));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QString text = QString::fromUtf8(file.readAll());
  // Checked after reading because readAll has no way to report a failure itself; without it a
  // partly read index would pass for a whole one.
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  std::vector<SoftwareNotice> notices;
  for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    // A line that is too short or has no title is skipped without failing the rest; fields past
    // the fifth are ignored.
    if (fields.size() < 5 || fields[0].isEmpty()) continue;
    // A licence file name never leaves the notices folder.
    const QString licence = fields[3].contains(QLatin1Char('/')) ? QString() : fields[3];
    // A package whose licence name was blanked above stays in the list, and noticeText then shows
    // the missing-notice message for it.
    notices.push_back({fields[0], fields[1], fields[2].split(QLatin1Char(','), Qt::SkipEmptyParts), licence,
                       fields[4].split(QLatin1Char(' '), Qt::SkipEmptyParts)});
  }
  return notices;
}

// Words keep the order of the index and unknown uses are dropped: "linked", "shipped" gives
// "Linked, shipped with the program". The result is empty when no use is known.
QString noticeUseText(const QStringList& uses) {
  QStringList words;
  for (const QString& use : uses) {
    if (use == QLatin1String("shipped")) words << QStringLiteral("shipped with the program");
    else if (use == QLatin1String("linked")) words << QStringLiteral("linked");
    else if (use == QLatin1String("loaded")) words << QStringLiteral("loaded while it runs");
    else if (use == QLatin1String("runs")) words << QStringLiteral("run by the program");
    else if (use == QLatin1String("compiled")) words << QStringLiteral("compiled in");
  }
  // Must come before the capital letter is set, since that line needs a first word.
  if (words.isEmpty()) return {};
  words[0][0] = words[0][0].toUpper();
  return words.join(QStringLiteral(", "));
}

namespace {

// `key` becomes the object name, by which the button can be found; `label` names the place the
// button leads back to.
QWidget* backButton(const QString& label, const QString& key, std::function<void()> back, QWidget* parent) {
  auto* button = new kit::VnTextButton(QStringLiteral("\u2039 ") + label, parent);
  button->setObjectName(key);
  button->setOnPressed(std::move(back));
  return button;
}

// The text shown for one package: what it is and how the program uses it,
// then its licence as the package gives it.
QString noticeText(const QString& folder, const SoftwareNotice& notice) {
  // The version, the uses and the files are each left out when empty, so the head can shrink to
  // the title alone.
  QStringList head{notice.version.isEmpty() ? notice.title : notice.title + QLatin1Char(' ') + notice.version};
  if (const QString use = noticeUseText(notice.uses); !use.isEmpty()) head << use + QLatin1Char(':');
  if (!notice.files.isEmpty()) head << notice.files.join(QStringLiteral(", "));
  std::optional<QString> licence;
  // Read when the text is asked for, not when the index is. An empty name skips the read and ends
  // in the same message as an unreadable file.
  if (!notice.licenceFile.isEmpty()) licence = readLicence(QDir(folder).filePath(notice.licenceFile));
  return head.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
         licence.value_or(QStringLiteral("This notice is missing from this build."));
}

// Text that is present but empty still counts as present; only an absent value gives the missing
// message.
QWidget* section(const QString& title, const QString& key, const std::optional<QString>& text, QWidget* parent) {
  const VnType type(VnContext::vn(parent));
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 24, 0, 0);
  column->setSpacing(8);
  auto* heading = kit::makeStyledLabel(title, type.body().withSize(16).withWeight(500), box);
  kit::markHeading(heading, title);
  column->addWidget(heading);
  QLabel* body = nullptr;
  if (text) {
    body = kit::makeStyledLabel(*text, type.caption(), box, true);
    body->setObjectName(key);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
  } else {
    body = kit::makeStyledLabel(QStringLiteral("This notice is missing from this build."),
                                type.caption().withColor(type.palette().textSecondary), box, true);
    // The different object name lets a lookup tell a missing notice from a shown one.
    body->setObjectName(key + QStringLiteral("-missing"));
  }
  column->addWidget(body);
  return box;
}

}  // namespace

// Builds everything once from `folder`; a later change to the index does not reach an open pane,
// though licence files are read again on each selection.
SoftwareNoticesPane::SoftwareNoticesPane(std::function<void()> back, QWidget* parent, QString folder)
    : QWidget(parent) {
  setObjectName(QStringLiteral("software-notices-pane"));
  const VnType type(VnContext::vn(parent));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(backButton(QStringLiteral("Third-party licences"), QStringLiteral("software-notices-back"),
                               std::move(back), this),
                    0, Qt::AlignLeft);
  column->addSpacing(8);
  column->addWidget(new kit::PaneHeader(QStringLiteral("Qt and packages"),
                                        QStringLiteral("Every package this build ships, links, loads or runs, with "
                                                       "its licence."),
                                        this));
  const auto notices = readSoftwareNotices(folder);
  // An unreadable index and one without usable lines look the same to the user. The early return
  // leaves just the header and the message, so the code below can rely on at least one notice.
  if (!notices || notices->empty()) {
    auto* missing = kit::makeStyledLabel(QStringLiteral("The notices are missing from this build."),
                                         type.caption().withColor(type.palette().textSecondary), this, true);
    missing->setObjectName(QStringLiteral("software-notices-missing"));
    column->addWidget(missing);
    column->addStretch(1);
    return;
  }
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* list = new QListWidget(this);
  list->setObjectName(QStringLiteral("software-notices-list"));
  list->setAccessibleName(QStringLiteral("Packages"));
  list->setFont(type.caption().font());
  list->setMinimumWidth(200);
  // The list's width is bounded and the text has the row's stretch, so extra width goes to the
  // licence.
  list->setMaximumWidth(260);
  auto* text = new QPlainTextEdit(this);
  text->setObjectName(QStringLiteral("software-notices-text"));
  text->setAccessibleName(QStringLiteral("Licence"));
  text->setReadOnly(true);
  text->setFont(type.caption().font());
  text->setMinimumHeight(420);
  // Rows are added in the order of the notices, and the handler below uses the row number as the
  // index. Sorting the list would show the wrong licence.
  for (const SoftwareNotice& notice : *notices) {
    // Passing the list to the constructor appends the item and gives the list ownership of it.
    auto* item = new QListWidgetItem(notice.title, list);
    item->setToolTip(notice.version);
  }
  QObject::connect(list, &QListWidget::currentRowChanged, text,
                   [text, folder, notices = *notices](int index) {
                     // Qt reports -1 when no row is current; the shown text then stays.
                     if (index < 0 || index >= static_cast<int>(notices.size())) return;
                     text->setPlainText(noticeText(folder, notices[static_cast<std::size_t>(index)]));
                   });
  // Has to follow the connection: the change to row 0 is what fills the text view at first.
  list->setCurrentRow(0);
  row->addWidget(list);
  row->addWidget(text, 1);
  column->addSpacing(16);
  column->addLayout(row, 1);
}

// `paths` holds the companion art's licence file first and the Open Peeps one second; swapping
// them would put each text under the other's heading.
LicencesPane::LicencesPane(std::function<void()> back, std::function<void()> showSoftware, QWidget* parent,
                           std::pair<QString, QString> paths)
    : QWidget(parent) {
  setObjectName(QStringLiteral("licences-pane"));
  const VnType type(VnContext::vn(parent));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(backButton(QStringLiteral("About"), QStringLiteral("licences-back"), std::move(back), this), 0,
                    Qt::AlignLeft);
  column->addSpacing(8);
  column->addWidget(new kit::PaneHeader(QStringLiteral("Third-party licences"),
                                        QStringLiteral("The art, fonts and software this app is built with."), this));
  // Both files are read while the pane is built, and a failure affects only its own section.
  column->addWidget(section(QStringLiteral("Companion art"), QStringLiteral("licence-text-companions"),
                            readLicence(paths.first), this));
  column->addWidget(section(QStringLiteral("Open Peeps"), QStringLiteral("licence-text-peeps"), readLicence(paths.second), this));
  // This text and the next are written in the code, so they cannot be missing, but they have to be
  // edited by hand when the fonts or the art change.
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
  // The pane does not open the notices itself; the caller decides what the button shows.
  notices->setOnPressed(std::move(showSoftware));
  column->addWidget(new SettingsGroup(
      QStringLiteral("Software"),
      {new kit::SettingRow(QStringLiteral("Qt and packages"),
                           QStringLiteral("The notices of the Qt toolkit and of every package in this build."), notices,
                           true, this)},
      false, this));
  // Takes up the spare height, so the sections stay together at the top.
  column->addStretch(1);
}

// Makes the row that leads to this pane from elsewhere. It uses no state of a pane; `onShow` is
// all that ties the button to what it opens.
QWidget* LicencesPane::aboutRow(std::function<void()> onShow, QWidget* parent) {
  auto* button = new kit::VnTextButton(QStringLiteral("Show licences"), parent);
  button->setObjectName(QStringLiteral("about-licences"));
  button->setOnPressed(std::move(onShow));
  return new kit::SettingRow(QStringLiteral("Third-party licences"),
                             QStringLiteral("Art, fonts and the open-source software in this app."), button, true, parent);
}

}  // namespace vn::settingspanes
