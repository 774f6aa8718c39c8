// The About pane's version row, the whole face of updating: the running
// version, the check and its outcome, the download with its progress and
// cancel, and one short line when something failed. On macOS it sends the
// user to the App Store instead. Also the URL opener it and the phone screens use.
#pragma once

#include "desktop/features/updates/update_state.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vn::kit {
class VnSecondaryButton;
}

namespace vn::updates {

// The row's texts.
struct UpdatesCopy {
  // "1.0.1 for Linux" here; "1.0.1 for Windows", "1.0.1 for Mac" elsewhere.
  static QString version(const QString& v, platform::VnPlatform platform);
  static QString upToDate(const QString& v, platform::VnPlatform platform);
  static QString ready(const QString& v);
  // Where no installer of the release can run: "1.0.2 is available".
  static QString available(const QString& v);
  static QString downloading(const QString& v, int percent);
};

// Hands an address to the system; true once it was handed over.
using UrlOpener = std::function<QCoro::Task<bool>(QUrl)>;
// Over the desktop's URL opener (file, http and https only, never a shell).
extern const services::Provider<UrlOpener> urlOpenerProvider;

// The app's page in the Mac App Store: the store's own scheme, then the web form.
inline constexpr char kAppStoreUrl[] = "macappstore://apps.apple.com/app/varnolet";
inline constexpr char kAppStoreWebUrl[] = "https://apps.apple.com/app/varnolet";

enum class VersionRowAction { none, check, install, cancel, openStore };

// What the row shows in one state.
struct VersionRowContent {
  QString main;
  QString button;
  VersionRowAction action = VersionRowAction::none;  // none: the button is disabled
  bool busy = false;
  std::optional<QString> note;
  std::optional<int> percent;
  bool operator==(const VersionRowContent&) const = default;
};

VersionRowContent versionRowContent(const UpdateState& state, bool transcriptionBusy, platform::VnPlatform platform,
                                    const QString& running, const QString& host);

class AboutVersionRow final : public QWidget {
 public:
  static constexpr int kLabelWidth = 140;
  static constexpr int kButtonGap = 16;
  static constexpr int kRingSize = 16;
  static constexpr int kRingGap = 8;
  // A press of Cancel this soon after the download started is taken as the
  // second half of a double press on "Update and restart".
  static constexpr int kCancelGuardMs = 400;

  explicit AboutVersionRow(services::Registry& registry, QWidget* parent = nullptr);

  const VersionRowContent& content() const { return content_; }
  bool cancelGuarded() const { return guard_.isActive(); }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void restyle();
  void press();
  QCoro::Task<void> openStore();

  services::Registry& registry_;
  platform::VnPlatform platform_;
  VersionRowContent content_;
  bool wasDownloading_ = false;
  QTimer guard_;
  QLabel* label_;
  QWidget* ringBox_;
  QWidget* ring_;
  QLabel* main_;
  kit::VnSecondaryButton* button_;
  QLabel* note_;
};

}  // namespace vn::updates
