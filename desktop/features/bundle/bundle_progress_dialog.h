// The modal progress dialog of opening and saving .varnolet files: a
// heading, a bar that is indeterminate until the work has measured itself,
// and Cancel, which turns into a disabled "Cancelling…" once pressed. It
// covers the window until the work ends; neither a click beside it nor
// Escape closes it.
#pragma once

#include "desktop/services/bundle/bundle_progress.h"
#include "shared/core/util/async/promise.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vn::kit {
class VnProgressBar;
class VnSecondaryButton;
}  // namespace vn::kit

namespace vn::bundle {

class BundleProgressDialog final : public QWidget {
 public:
  static constexpr int kMaxWidth = 480;

  BundleProgressDialog(QWidget* window, QString title, std::function<void()> onCancel,
                       std::shared_ptr<BundleProgress> progress, std::shared_ptr<BundleCancellable> cancellable);

  bool cancelling() const { return cancelling_; }
  QWidget* card() const { return card_; }
  void finish();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void follow();
  void place();
  void pressCancel();

  std::function<void()> onCancel_;
  std::shared_ptr<BundleProgress> progress_;
  std::shared_ptr<BundleCancellable> cancellable_;
  QWidget* card_ = nullptr;
  QWidget* busyBar_ = nullptr;
  kit::VnProgressBar* bar_ = nullptr;
  kit::VnSecondaryButton* cancel_ = nullptr;
  bool cancelling_ = false;
};

// Shows the dialog over the window of `context` and closes it when `done`
// completes (with a value or an error). Without `cancellable` Cancel is
// always offered.
QPointer<BundleProgressDialog> showBundleProgressDialog(QWidget* context, std::function<void()> onCancel,
                                                        std::shared_ptr<BundleProgress> progress, QString title,
                                                        async::Promise<std::monostate> done,
                                                        std::shared_ptr<BundleCancellable> cancellable = {});

}  // namespace vn::bundle
