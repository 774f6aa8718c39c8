// The capture frame and its timed run.
#include "desktop/dev/capture.h"

#include "desktop/platform/environment_switches.h"
#include "desktop/state/navigation.h"

#include "shared/core/storage/atomic_file.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTimer>

#include <cstdio>

namespace vn::dev {

using desktopplatform::vnEnv;

// Turns the VN_CAPTURE settings into one timed screenshot of the application. The configuration is
// read from the environment, and the frame takes over the application's widget, fixes it at the
// capture size and starts on its first show. Nested timers then load the logo, navigate through
// the registry and render the widget into an image. The write's result goes out with `finished`,
// so a failed capture still ends the run.
CaptureTiming CaptureTiming::fromText(const QString& text) {
  const QStringList pieces = text.split(u',');
  if (pieces.size() != 3) return {};
  int ms[3];
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    ms[i] = pieces[i].trimmed().toInt(&ok);
    // One bad piece drops all three: "10,-5,20" gives 300, 1500 and 2200, never a mix of given and
    // default waits.
    if (!ok || ms[i] < 0) return {};
  }
  return CaptureTiming{ms[0], ms[1], ms[2]};
}

std::optional<QSize> CaptureConfig::parseSize(const QString& text) {
  const QStringList pieces = text.split(u'x');
  if (pieces.size() < 2) return std::nullopt;
  bool okW = false;
  bool okH = false;
  const double w = pieces[0].trimmed().toDouble(&okW);
  const double h = pieces[1].trimmed().toDouble(&okH);
  // The upper limit bounds the image that writeImage allocates. Fractions pass and are cut below,
  // so "1440.9x900" gives 1440 x 900.
  if (!okW || !okH || w < 1 || h < 1 || w > 16384 || h > 16384) return std::nullopt;
  return QSize(static_cast<int>(w), static_cast<int>(h));
}

std::optional<CaptureConfig> CaptureConfig::fromEnvironment() {
  const QString name = vnEnv("VN_CAPTURE");
  if (name.isEmpty()) return std::nullopt;
  CaptureConfig config;
  config.name = name;
  if (auto size = parseSize(vnEnv("VN_CAPTURE_SIZE", QStringLiteral("1440x900")))) config.size = *size;
  config.action = vnEnv("VN_CAPTURE_ACTION", QStringLiteral("home"));
  config.folder = vnEnv("VN_CAPTURE_DIR", QStringLiteral("."));
  config.timing = CaptureTiming::fromText(vnEnv("VN_CAPTURE_TEST_TIMING"));
  return config;
}

QString CaptureConfig::filePath() const { return QDir(folder).filePath(name + QStringLiteral(".png")); }

void navigateByCaptureAction(services::Registry& registry, const QString& action) {
  using namespace state;
  if (action.startsWith(QLatin1String("book:"))) {
    // "book:<id>" or "book:<id>/<tab>".
    const QString rest = action.mid(5);
    // The last slash splits the id from the tab, so "book:a/b/insights" opens "a/b" at insights.
    // An unknown tab name is cut off all the same and leaves the chapters tab.
    const qsizetype slash = rest.lastIndexOf(u'/');
    BookTab tab = BookTab::chapters;
    if (slash >= 0) {
      for (BookTab t : {BookTab::chapters, BookTab::characters, BookTab::insights, BookTab::details}) {
        if (bookTabName(t) == rest.mid(slash + 1)) tab = t;
      }
    }
    registry.notifier(navigationProvider)->push(BookRoute{slash >= 0 ? rest.left(slash) : rest, tab});
  } else if (auto destination = destinationFromName(action); destination && *destination != Destination::home) {
    // Home is kept out of this branch and matches none of the later ones, so it leaves the
    // navigation as it is.
    registry.notifier(navigationProvider)->go(*destination);
  } else if (action == QLatin1String("settings")) {
    registry.notifier(modalProvider)->open(SettingsModalRequest{SettingsSection::readingProfile});
  } else if (action.startsWith(QLatin1String("profile"))) {
    // "profile", or "profile:" and a section: account, stats, badges, notifications.
    static const std::pair<const char*, ProfileSection> kSections[] = {
        {"account", ProfileSection::account}, {"stats", ProfileSection::stats},
        {"badges", ProfileSection::badges}, {"notifications", ProfileSection::notifications}};
    ProfileSection section = ProfileSection::account;
    for (const auto& [name, value] : kSections) {
      // Skips the eight characters of "profile:". Plain "profile" leaves an empty text, which
      // matches no section and keeps account.
      if (action.mid(8) == QLatin1String(name)) section = value;
    }
    registry.notifier(modalProvider)->open(ProfileModalRequest{section});
  }
}

// The frame becomes the widget's Qt parent and so deletes it with itself. The waits come from the
// `timing` argument; config_.timing is not read here.
CaptureFrame::CaptureFrame(CaptureConfig config, services::Registry& registry, QWidget* app, QWidget* parent,
                           Timing timing)
    : QWidget(parent), config_(std::move(config)), registry_(registry), app_(app), timing_(timing) {
  setObjectName(QStringLiteral("capture-frame"));
  app_->setParent(this);
  app_->setFixedSize(config_.size);
}

void CaptureFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgba(0xFF202020));
}

void CaptureFrame::resizeEvent(QResizeEvent* event) {
  // A 1920 x 1080 frame puts a 1440 x 900 application at (240, 90). In a smaller frame the offsets
  // turn negative and the application keeps its size.
  app_->move((width() - app_->width()) / 2, (height() - app_->height()) / 2);
  QWidget::resizeEvent(event);
}

void CaptureFrame::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget gets a show event each time it is shown again; the flag keeps it to one capture.
  if (started_) return;
  started_ = true;
  run();
}

void CaptureFrame::run() {
  // Each timer starts inside the step before it, so the waits add up (4000 ms by default) and the
  // event loop can lay out and paint in between. With `this` as context, no step runs once the
  // frame is gone.
  QTimer::singleShot(timing_.beforeLogoMs, this, [this] {
    QImage logo;
    if (!logo.load(logoPath_)) {
      // A missing logo is only reported; the capture goes on.
      std::fprintf(stderr, "LOGO FAILED: cannot load %s\n", qUtf8Printable(logoPath_));
    }
    QTimer::singleShot(timing_.beforeActionMs, this, [this] {
      navigate();
      QTimer::singleShot(timing_.beforeCaptureMs, this, [this] { emit finished(writeImage()); });
    });
  });
}

void CaptureFrame::navigate() { navigateByCaptureAction(registry_, config_.action); }

bool CaptureFrame::writeImage() {
  const QString path = config_.filePath();
  QImage image(config_.size, QImage::Format_ARGB32_Premultiplied);
  // One image pixel per layout unit, so the PNG has exactly the configured size whatever the
  // screen's scaling.
  image.setDevicePixelRatio(1);
  image.fill(QColor::fromRgba(0xFF202020));
  {
    // The inner scope ends the painter before the image is encoded.
    QPainter painter(&image);
    app_->render(&painter);
  }
  const QString folder = QFileInfo(path).absolutePath();
  QString error;
  // The PNG is encoded in memory first, so an encoding error leaves the file at `path` untouched.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("cannot create ") + folder;
  } else if (QImageWriter writer(&buffer, "png"); !writer.write(image)) {
    error = writer.errorString();
  } else {
    try {
      storage::writeFileAtomically(path, png);
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
  }
  if (!error.isEmpty()) {
    std::fprintf(stderr, "CAPTURE FAILED: %s\n", qUtf8Printable(error));
    std::fflush(stderr);
    return false;
  }
  std::fprintf(stdout, "CAPTURED %s\n", qUtf8Printable(path));
  std::fflush(stdout);
  return true;
}

}  // namespace vn::dev
