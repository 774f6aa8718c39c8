// Two cards of Settings > Transcription: the speed card (the saved speed-test
// result for this computer, running the test and following it) and the model
// files card (where the models are kept, and importing a model file).
#pragma once

#include "desktop/features/transcription/transcription_tools.h"
#include "shared/core/services/registry.h"
#include "shared/features/transcription/speed_test_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vn::transcription {

// Opens the system's picker for one ".bin" file; none when cancelled.
using ModelFilePicker = std::function<QCoro::Task<std::optional<QString>>()>;
extern const services::Provider<ModelFilePicker> modelFilePickerProvider;

// Keyed "speed-card".
class SpeedCard final : public QWidget {
 public:
  explicit SpeedCard(services::Registry& registry, QWidget* parent = nullptr);

  const SpeedTestView& view() const { return view_; }
  bool watching() const { return watching_; }
  bool starting() const { return starting_; }
  std::optional<SpeedTestTrouble> trouble() const { return trouble_; }

 private:
  void onView(const SpeedTestView& view);
  void run();
  static QCoro::Task<void> runTest(QPointer<SpeedCard> self, std::shared_ptr<TranscriptionTools> tools);
  void rebuild();
  QWidget* buildResult(QWidget* parent, bool planLoading, const std::optional<SpeedResultView>& result);

  services::Registry& registry_;
  std::shared_ptr<TranscriptionTools> tools_;
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
  // Kept here: a listener holds the stream only weakly.
  ToolStream<SpeedTestView> speedViews_;
  SpeedTestView view_;
  bool watching_ = false;
  std::optional<SpeedTestTrouble> trouble_;
  bool starting_ = false;
};

// Keyed "model-files".
class ModelFilesCard final : public QWidget {
 public:
  explicit ModelFilesCard(services::Registry& registry, QWidget* parent = nullptr);

  std::optional<double> importProgress() const { return importProgress_; }
  std::optional<QString> resultText() const { return resultText_; }
  bool failed() const { return failed_; }

 private:
  static QCoro::Task<void> importFile(QPointer<ModelFilesCard> self);
  void rebuild();

  services::Registry& registry_;
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
  std::optional<double> importProgress_;
  std::optional<QString> resultText_;
  bool failed_ = false;
};

}  // namespace vn::transcription
