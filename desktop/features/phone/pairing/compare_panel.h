// The number comparison: while a phone compares numbers, the pairing view's
// slot shows the six digits, "Numbers match" and "Don't match", and the time
// left with its spoken warnings and "More time". Once the time is up the
// panel shows only a ring until the phone link leaves the comparison.
#pragma once

#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace vn::services {
class Registry;
}
namespace vn::kit {
class VnTextButton;
}

namespace vn::phone {

class NamedText;

// The six digits in two groups of three, one element for screen readers
// ("phone-sas-digits") that reads them one by one.
class SasDigits final : public QWidget {
 public:
  static constexpr qreal kSize = 44;
  static constexpr qreal kLineHeight = 1.15;
  static constexpr qreal kCellShare = 0.66;
  static constexpr qreal kCellGapShare = 0.12;
  static constexpr qreal kGroupGapShare = 0.6;
  static constexpr qreal kRunGap = 4;

  explicit SasDigits(const QString& code, QWidget* parent = nullptr);
  void setCode(const QString& code);
  const QString& code() const { return code_; }
  // The system text scale, as the text scaler gives it for 44 px.
  static qreal scaleFactor();
  qreal cellWidth() const;
  qreal cellGap() const;
  qreal groupGap() const;
  // The box of each of the six digits at the current width.
  std::vector<QRectF> cellRects() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  qreal groupWidth() const;
  qreal lineHeight() const;
  bool wraps(qreal width) const;
  QString code_;
};

// "Time left m:ss" with the warnings at one minute and at 30 seconds, each
// spoken once it first holds (never the one current when the view first
// builds), and "Still checking?" with "More time" in the last 30 seconds.
class CompareTimeLeft final : public QWidget {
 public:
  CompareTimeLeft(services::Registry& registry, QDateTime deadline, bool canExtend, std::function<void()> onMoreTime,
                  QWidget* parent = nullptr);
  void setInputs(QDateTime deadline, bool canExtend);
  // Whole seconds left, rounded up; 0 once the deadline passed.
  static int secondsLeft(const QDateTime& deadline, const QDateTime& now);
  // The warning for that many seconds, or none.
  static std::optional<QString> thresholdText(int seconds, bool canExtend);
  const QString& lastSpoken() const { return lastSpoken_; }
  // Builds again from the clock (the one-second tick does this).
  void rebuild();

 private:
  services::Registry& registry_;
  QDateTime deadline_;
  bool canExtend_;
  QLabel* time_ = nullptr;
  QLabel* still_ = nullptr;
  kit::VnTextButton* more_ = nullptr;
  QWidget* live_ = nullptr;
  QTimer tick_;
  QString lastSpoken_;
  bool primed_ = false;
};

struct CompareInputs {
  QString phoneName;
  QString code;
  std::optional<QDateTime> deadline;
  bool canExtend = false;
  int failures = 0;
};

class ComparePanel final : public QWidget {
 public:
  static constexpr int kMaxWidth = 420;
  static constexpr int kButtonMinWidth = 180;

  ComparePanel(services::Registry& registry, CompareInputs inputs, std::function<void()> onMatch,
               std::function<void()> onDiffer, std::function<void()> onMoreTime, QWidget* parent = nullptr);
  void setInputs(CompareInputs inputs);
  // Running: digits and buttons; over: the ring alone.
  bool over() const;
  CompareTimeLeft* timeLeft() const { return timeLeft_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void arm();
  void refresh();

  services::Registry& registry_;
  CompareInputs inputs_;
  std::function<void()> onMoreTime_;
  QWidget* running_ = nullptr;
  QWidget* ring_ = nullptr;
  NamedText* check_ = nullptr;
  SasDigits* digits_ = nullptr;
  QWidget* lastTry_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* timeHolder_ = nullptr;
  CompareTimeLeft* timeLeft_ = nullptr;
  QTimer deadlineTimer_;
  bool expired_ = false;
};

}  // namespace vn::phone
