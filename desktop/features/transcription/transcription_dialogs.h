// The transcription dialogs' host, shown over a barrier in the window of the
// calling view, and the dialogs the start flow shows: the speed-test offer,
// the start notice and the transcribe-again question.
#pragma once

#include "desktop/features/transcription/engine_catalog.h"
#include "desktop/features/transcription/speed_estimate.h"
#include "desktop/features/transcription/speed_test/speed_test_dialog.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace vn::transcription {

// What the start dialog tells before a start.
struct StartNotice {
  bool isLong = false;
  bool needsDownload = false;
  std::chrono::milliseconds duration{0};
  EngineModelInfo model;
  QString folder;  // empty unless a download is needed
  bool online = true;
  std::optional<std::chrono::microseconds> estimate;
  std::optional<SpeedSource> source;
  std::optional<QString> label;
  bool operator==(const StartNotice&) const = default;
};

// The dialog's side of its host: close with an answer, and what a click on
// the barrier does instead of dismissing the dialog.
class DialogControl {
 public:
  virtual ~DialogControl() = default;
  virtual void close(int answer) = 0;
  // Runs instead of closing on a barrier click.
  virtual void setBarrierAction(std::function<void()> action) = 0;
};

// Keyed "transcription-dialog"; its card is the builder's widget.
class TranscriptionDialogHost final : public QWidget, public DialogControl {
 public:
  static constexpr std::chrono::milliseconds kOpen{180};

  TranscriptionDialogHost(QWidget* window, std::function<void(std::optional<int>)> done);
  ~TranscriptionDialogHost() override;
  void setCard(QWidget* card);
  QWidget* card() const { return card_; }
  void close(int answer) override { finish(answer); }
  void setBarrierAction(std::function<void()> action) override { barrierAction_ = std::move(action); }
  QVariantAnimation* entrance() const { return entrance_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void finish(std::optional<int> answer);
  void place();

  std::function<void(std::optional<int>)> done_;
  QWidget* card_ = nullptr;
  std::function<void()> barrierAction_;
  QGraphicsOpacityEffect* fade_;
  QVariantAnimation* entrance_;
  bool finished_ = false;
};

using DialogBuilder = std::function<QWidget*(QWidget* parent, DialogControl& control)>;

// The dialog's answer, or none when it was dismissed or its window went away.
QCoro::Task<std::optional<int>> showTranscriptionDialog(QWidget* context, DialogBuilder builder);

// The dialogs as the start flow shows them; tests put their own here.
struct TranscriptionDialogs {
  // The speed-test offer, which follows the test it starts to its result;
  // `start` starts the book with the test first and tells whether a job
  // took the test.
  std::function<QCoro::Task<std::optional<SpeedAskAnswer>>(QWidget* context, QString title, int minutes,
                                                           std::function<QCoro::Task<bool>()> start)>
      speedTest;
  // True only from its start action.
  std::function<QCoro::Task<bool>(QWidget* context, StartNotice notice)> startNotice;
  // Transcribe the whole book again? True from "Transcribe again".
  std::function<QCoro::Task<bool>(QWidget* context, std::optional<QString> estimate)> retranscribe;
  // Transcribe this chapter again? True from "Transcribe again".
  std::function<QCoro::Task<bool>(QWidget* context, QString chapterTitle, std::optional<QString> estimate)>
      retranscribeChapter{};
};
extern const services::Provider<TranscriptionDialogs> transcriptionDialogsProvider;

}  // namespace vn::transcription
