// SpeedTestDialog: offers the speed test before a book is transcribed and,
// once the user accepts, follows the test: its progress with a Stop, then its
// result. While the test runs the dialog cannot be dismissed; an attempt
// closes it with the answer `test`, and the test and the job go on.
#pragma once

#include "shared/core/platform/platform_caps.h"
#include "shared/core/util/async/liveness.h"
#include "shared/features/transcription/speed_test_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QHBoxLayout;
class QVBoxLayout;

namespace vn::kit {
class VnProgressBar;
}

namespace vn::transcription {

enum class SpeedAskAnswer { now, test };

struct SpeedTestDialogParts {
  QString title;    // the book's
  int minutes = 1;  // the expected test length, at least 1
  // Starts the book's transcription with the test first; whether a job took
  // the test request.
  std::function<QCoro::Task<bool>()> start;
  // Subscribes to the test's views (the current one first); the subscription
  // ends when the handle goes.
  std::function<std::shared_ptr<void>(std::function<void(const SpeedTestView&)>)> watch;
  // Stops the test.
  std::function<void()> stop;
  // Shows a failure of the start to the user.
  std::function<void(const QString& doing, std::exception_ptr error)> report;
  // The result lines of a measured result with the model's name; none: the speed alone.
  std::function<QWidget*(const SpeedResultView& result, const QString& modelName, QWidget* parent)> resultLines;
  platform::VnPlatform platform = platform::VnPlatform::windows;
  // Milliseconds of a steady clock; none: the system's monotonic clock.
  std::function<qint64()> nowMs;
};

class SpeedTestDialog final : public QWidget {
 public:
  static constexpr int kMaxWidth = 520;
  static constexpr qreal kResultSize = 30;

  // `onClose` gets the answer once: `now`, `test`, or none when the dialog
  // was dismissed before the test began or the start failed.
  SpeedTestDialog(SpeedTestDialogParts parts, std::function<void(std::optional<SpeedAskAnswer>)> onClose,
                  QWidget* parent = nullptr);
  ~SpeedTestDialog() override;

  // The barrier or a back gesture (Escape does not dismiss it).
  void dismiss();

  bool testing() const { return testing_; }
  const SpeedTestView& view() const { return view_; }
  bool closed() const { return closed_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void showAsk();
  void showProgress();
  void showResult();
  void clearBodyAndActions();
  void accept();
  QCoro::Task<void> begin();
  void onView(const SpeedTestView& view);
  void render();
  void close(std::optional<SpeedAskAnswer> answer);
  // What the bar shows: the test's own progress, or while that lags (a
  // model loads, a first try warms up) the share of the expected length
  // gone by, held short of the end.
  double shownProgress() const;
  qint64 now() const;

  SpeedTestDialogParts parts_;
  std::function<void(std::optional<SpeedAskAnswer>)> onClose_;
  bool testing_ = false;
  bool firstView_ = true;
  bool closed_ = false;
  SpeedTestView view_;
  std::shared_ptr<void> subscription_;
  async::Liveness liveness_;

  enum class Face { ask, progress, result };
  std::optional<Face> face_;
  QLabel* heading_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  QHBoxLayout* actions_ = nullptr;
  QPointer<kit::VnProgressBar> bar_;
  QPointer<QLabel> status_;
  qint64 testedSinceMs_ = 0;
  QTimer* tick_ = nullptr;
};

}  // namespace vn::transcription
