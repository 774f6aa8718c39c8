// Screenshot capture mode: VN_CAPTURE names a screenshot that the run writes
// and then ends.
#pragma once

#include "shared/core/services/registry.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vn::dev {

// The capture's waits: 300 ms, the logo, 1500 ms, the action, 2200 ms, the
// picture.
struct CaptureTiming {
  int beforeLogoMs = 300;
  int beforeActionMs = 1500;
  int beforeCaptureMs = 2200;

  // Tests of whole capture runs shorten the waits through
  // VN_CAPTURE_TEST_TIMING, three comma-separated milliseconds in the order
  // above; anything else keeps these.
  static CaptureTiming fromText(const QString& text);
};

struct CaptureConfig {
  QString name;
  QSize size{1440, 900};
  QString action = QStringLiteral("home");
  QString folder = QStringLiteral(".");
  CaptureTiming timing{};

  // None unless VN_CAPTURE holds a value. A size without two numbers keeps
  // the default 1440 x 900.
  static std::optional<CaptureConfig> fromEnvironment();
  // "1440x900": the first two numbers between "x"s; none without two.
  static std::optional<QSize> parseSize(const QString& text);
  // <folder>/<name>.png.
  QString filePath() const;
};

// Fills the window with FF202020 and holds the application laid out at
// exactly the capture size, centred. On first show it runs the capture (see
// CaptureTiming), then the PNG, "CAPTURED <path>" on stdout (or "CAPTURE
// FAILED: " on stderr), then `finished`.
class CaptureFrame : public QWidget {
  Q_OBJECT
 public:
  using Timing = CaptureTiming;
  CaptureFrame(CaptureConfig config, services::Registry& registry, QWidget* app, QWidget* parent = nullptr,
               Timing timing = CaptureTiming());
  QWidget* app() const { return app_; }
  // The logo file the run loads first.
  void setLogoPath(const QString& path) { logoPath_ = path; }

 signals:
  // After the capture, whatever its outcome; the process then ends with 0.
  void finished(bool captured);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void run();
  void navigate();
  bool writeImage();

  CaptureConfig config_;
  services::Registry& registry_;
  QWidget* app_;
  Timing timing_;
  QString logoPath_ = QStringLiteral(":/assets/branding/varnolet_mark.png");
  bool started_ = false;
};

// Navigates by a capture action: "book:<id>" pushes that book's page on its
// chapters tab, "book:<id>/<tab>" on the tab of that name ("insights");
// "library", "discover", "insights" go there; "settings" opens the settings
// at the reading profile; "profile" or "profile:<section>" (account, stats,
// badges, notifications) opens the profile there; anything else stays home.
void navigateByCaptureAction(services::Registry& registry, const QString& action);

}  // namespace vn::dev
